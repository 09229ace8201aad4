#pragma once
// The records of the storage cleanup list.
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <optional>

namespace kv {

// What a row of the list stands for: a file or folder (measured, moved to the Trash), or what only
// the simulator tool deletes and the list only shows: the unavailable simulator devices, or one
// simulator runtime.
enum class StorageKind { file, unavailableSimulators, simulatorRuntime };

// One row of the storage cleanup list. category, title and note are Korean: they are also keys
// (grouping, title translation) and are translated only for display.
struct StorageItem {
    QString category;
    QString title;
    QString path; // absolute; empty for what the simulator tool deletes
    double bytes = 0;
    double lastUsed = 0; // seconds since 1970
    bool rebuildable = false;
    bool include = false; // chosen for cleaning by default
    QString note;
    // Where path led, every link resolved, when the scan found the item: the move takes the item
    // only while its path still leads there. Empty for an item no scan found.
    QString realPath = {};
    StorageKind kind = StorageKind::file;
    QString runtimeId = {}; // a simulator runtime's identifier

    QString rebuildLabel() const {
        return rebuildable ? QStringLiteral("다시 만들 수 있음") : QStringLiteral("되살릴 수 없음");
    }
    bool isFilePath() const { return kind == StorageKind::file; }
    // Where the item is, as a question about it names it: its path, or the simulator tool's name
    // for what it deletes.
    QString place() const {
        switch (kind) {
        case StorageKind::file:
            break;
        case StorageKind::unavailableSimulators:
            return QStringLiteral("simctl:unavailable");
        case StorageKind::simulatorRuntime:
            return QStringLiteral("simctl:runtime:") + runtimeId;
        }
        return path;
    }
};

// One installer build considered by the keep-newest rule.
struct FileCand {
    QString path; // empty for a file whose name is not text: it holds its place, is never listed
    QString group;
    double mtime = 0;
    double bytes = 0;
};

// The badge of a listed item.
enum class ItemSafety { safe, caution, viewOnly };
inline size_t qHash(ItemSafety safety, size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(safety), seed);
}

struct ItemExplanation {
    ItemSafety safety = ItemSafety::safe;
    QString text;
};

} // namespace kv
