#pragma once
// A fixture home for the storage tests: a fixed clock, a /proc tree of scripted command lines,
// scripted xcrun (du stays real, so sizes come from the blocks the tests allocate), and small
// builders for folders of a given size and age.
#include "core/clock.h"
#include "core/globals.h"
#include "core/runner.h"
#include "platform/procfs.h"
#include "storage/storage.h"
#include "testutil.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QMutex>
#include <memory>

namespace kst {

// A round "now" for every scan of the tests.
inline constexpr double now = 1700000000;
inline constexpr double day = 86400;
inline constexpr qint64 mib = 1024 * 1024;
// du of a folder holding a file of this size is 50 MiB and more; of under, less.
inline constexpr qint64 over = 50 * mib;
inline constexpr qint64 under = 50 * mib - 64 * 1024;

struct Tools {
    QString simctlUnavailable;
    QString simctlRuntimes;
    QHash<QString, QString> du; // path -> du's output, in place of the real du
    QStringList calls;
};

// A process's command line as /proc/[pid]/cmdline holds it: each argument ended by a NUL.
inline QByteArray cmdlineOf(const QString& commandLine) {
    QByteArray text;
    for (const QString& arg : commandLine.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        text += arg.toUtf8() + '\0';
    return text;
}

// Installs the clock, the scripted runner and a /proc tree of its own for its lifetime.
class ScriptedHome {
public:
    ScriptedHome() : tools_(std::make_shared<Tools>()), savedProcRoot_(kv::platform::procRoot()) {
        kv::platform::setProcRoot(proc_.path());
        kv::Clock::setForTest([] { return now; });
        auto tools = tools_;
        auto lock = std::make_shared<QMutex>();
        kv::setRunnerForTest([tools, lock](const QString& path, const QStringList& args, double timeout) {
            {
                QMutexLocker locker(lock.get());
                tools->calls.append(path + QLatin1Char(' ') + args.join(QLatin1Char(' ')));
            }
            if (path == QLatin1String("/usr/bin/xcrun")) {
                if (args.value(1) == QLatin1String("list")) return kv::RunResult{0, tools->simctlUnavailable};
                if (args.value(1) == QLatin1String("runtime")) return kv::RunResult{0, tools->simctlRuntimes};
                return kv::RunResult{1, {}};
            }
            if (path == QLatin1String("/usr/bin/du") && tools->du.contains(args.last()))
                return kv::RunResult{0, tools->du.value(args.last())};
            return kv::runProcess(path, args, timeout, kv::ToolOutput::stdoutOnly);
        });
    }
    ~ScriptedHome() {
        kv::platform::setProcRoot(savedProcRoot_);
        kv::setRunnerForTest({});
        kv::Clock::setForTest({});
        kv::hasSimctl = false;
    }
    ScriptedHome(const ScriptedHome&) = delete;
    ScriptedHome& operator=(const ScriptedHome&) = delete;

    Tools& tools() { return *tools_; }
    QString path() const { return home_.path(); }
    QString file(const QString& relative) const { return home_.file(relative); }
    bool isValid() const { return home_.isValid(); }

    // A folder holding one file of bytes, last modified ageDays before now.
    bool folder(const QString& relative, qint64 bytes, double ageDays) const {
        const QString dir = file(relative);
        if (!QDir().mkpath(dir) || !kt::makeSizedFile(dir + QStringLiteral("/blob"), bytes)) return false;
        return kt::setMtime(dir, now - ageDays * day);
    }
    // A file of bytes, last modified ageDays before now.
    bool sizedFile(const QString& relative, qint64 bytes, double ageDays) const {
        return kt::makeSizedFile(file(relative), bytes) && kt::setMtime(file(relative), now - ageDays * day);
    }
    bool age(const QString& relative, double ageDays) const {
        return kt::setMtime(file(relative), now - ageDays * day);
    }
    // A process of the fixture /proc tree running commandLine (arguments split at spaces).
    bool running(const QString& commandLine) {
        return kt::writeFile(proc_.filePath(QStringLiteral("%1/cmdline").arg(nextPid_++)), cmdlineOf(commandLine));
    }

private:
    kt::TempHome home_;
    std::shared_ptr<Tools> tools_;
    QTemporaryDir proc_;
    QString savedProcRoot_;
    int nextPid_ = 1000;
};

// Points the /proc root at a fixture tree for its lifetime.
class ProcRoot {
public:
    explicit ProcRoot(const QString& root) : saved_(kv::platform::procRoot()) {
        kv::platform::setProcRoot(root);
    }
    ~ProcRoot() { kv::platform::setProcRoot(saved_); }
    ProcRoot(const ProcRoot&) = delete;
    ProcRoot& operator=(const ProcRoot&) = delete;

private:
    QString saved_;
};

inline QList<kv::StorageItem> itemsAt(const QList<kv::StorageItem>& items, const QString& path) {
    QList<kv::StorageItem> found;
    for (const kv::StorageItem& item : items) {
        if (item.path == path) found.append(item);
    }
    return found;
}

inline QList<kv::StorageItem> itemsOf(const QList<kv::StorageItem>& items, const QString& category) {
    QList<kv::StorageItem> found;
    for (const kv::StorageItem& item : items) {
        if (item.category == category) found.append(item);
    }
    return found;
}

} // namespace kst
