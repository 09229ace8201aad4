// The chosen total, the plan lines and the cleanup, which only ever moves items to the Trash.
#include "storage/storage.h"

#include "core/globals.h"
#include "core/levels.h"
#include "core/runner.h"
#include "core/text/text.h"
#include "platform/trash.h"

namespace kv::Storage {

// Totals, describes and carries out a cleanup over one list of scanned items. selectedBytes and
// planLines go by the include flag and change nothing, while clean puts each item through
// trashCheck before its path goes to the Trash. The total from selectedBytes can exceed what clean
// reports, since a selected item may still be refused or fail there.
double selectedBytes(const QList<StorageItem>& items) {
    double total = 0;
    for (const StorageItem& item : items) {
        if (item.include) total += item.bytes;
    }
    return total;
}

QStringList planLines(const QList<StorageItem>& items) {
    const QString dot = QStringLiteral(" · ");
    const bool korean = isKorean();
    QStringList lines;
    lines.reserve(items.size());
    // Unselected items get a line too, so the plan has as many lines as the list, in the same
    // order.
    for (const StorageItem& item : items) {
        QString line = (item.include ? L(QStringLiteral("비움"), QStringLiteral("Clean"))
                                     : L(QStringLiteral("목록"), QStringLiteral("List only"))) +
                       dot + formatBytes(item.bytes) + dot + storageItemTitle(item.title);
        if (korean) line += QStringLiteral(" [") + item.rebuildLabel() + QStringLiteral("] — ") + item.note;
        lines.append(line);
    }
    return lines;
}

QString clean(const QList<StorageItem>& items) {
    qint64 moved = 0;
    qint64 failed = 0;
    double movedBytes = 0;
    for (const StorageItem& item : items) {
        const TrashCheck check = trashCheck(item, home);
        // A refused item is passed over without a count or a log line; the closing sentence speaks
        // only of moved and failed ones.
        if (check == TrashCheck::refused) continue;
        if (check == TrashCheck::changed) {
            ++failed;
            log(QStringLiteral("휴지통으로 못 옮김 ") + item.path +
                QStringLiteral(": it leads elsewhere than when it was scanned (") + item.realPath +
                QStringLiteral("), so it was left alone"));
            continue;
        }
        const platform::TrashOutcome outcome = platform::moveToTrash(item.path);
        if (outcome.ok()) {
            ++moved;
            // Sizes are those recorded in the item and count only after a successful move: items
            // of 100 and 50 bytes with the second failing give 100.
            movedBytes += item.bytes;
        } else {
            ++failed;
            log(QStringLiteral("휴지통으로 못 옮김 ") + item.path + QStringLiteral(": ") + outcome.reason);
        }
    }
    const QString count = QString::number(moved);
    const QString size = formatBytes(movedBytes);
    QString sentence =
        isKorean()
            ? QStringLiteral("휴지통으로 옮김 ") + count + QStringLiteral("개 (") + size + QLatin1Char(')')
            : localizedFormat(QStringLiteral("Moved %@ items to the Trash (%@)"), count, size);
    if (failed > 0) {
        const QString failures = QString::number(failed);
        sentence += isKorean()
                        ? QStringLiteral(", 못 옮김 ") + failures + QStringLiteral("개(기록 참고)")
                        : localizedFormat(QStringLiteral(", %@ could not be moved (see the log)"), failures);
    }
    return sentence;
}

} // namespace kv::Storage
