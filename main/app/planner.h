#pragma once
// Plans: what a cleanup will do, what it leaves alone and why, and the work itself. Built from
// one snapshot; shown before anything runs.
#include "core/types.h"
#include "storage/trashcontents.h"

#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>

namespace kv {

struct StorageItem;

struct Plan {
    QString title;
    QStringList lines;
    QStringList skips;
    double mem = 0;
    double disk = 0;
    std::function<QStringList()> run = [] { return QStringList{}; };

    bool isEmpty() const { return lines.isEmpty() && skips.isEmpty(); }
};

// A process a plan will ask to quit, as it was when the plan was built.
struct PlanTarget {
    qint32 pid = 0;
    QString comm;
    qint64 startTicks = 0;
};

// The Android debug bridge and Gradle, where the usual installs put them (Mac and Linux).
QStringList adbCandidates();
QStringList gradleCandidates();
std::optional<QString> firstExecutable(const QStringList& paths);
std::optional<double> gradleDaemonLogTime(qint32 pid);

QString durationText(qint64 seconds);
QString localizedDurationText(qint64 seconds);

namespace Planner {

QString resultText(bool ok, std::optional<int> status = std::nullopt);

Plan sims(const Snapshot& snapshot);
QStringList simsRun(bool shutdownAll, bool deleteUnavailable);

Plan procs(const Snapshot& snapshot);
QStringList procsRun(const QList<PlanTarget>& targets);

Plan devs(const Snapshot& snapshot);
struct DevsWork {
    std::optional<QString> adb;
    QStringList serials;
    QList<PlanTarget> idleDaemons;
    bool allIdle = true;
    std::optional<QString> gradle;
};
QStringList devsRun(const DevsWork& work);

QList<Plan> memoryPlans(const Snapshot& snapshot);

Plan storage(const QList<StorageItem>& items);
QStringList storageRun(const QList<StorageItem>& chosen);

// The freedesktop Trash of the home folder: files/ with their info/ entries.
QString trashDir();
Plan trash();
using Storage::TrashEntry;
QStringList trashRun(const QList<TrashEntry>& entries);
QStringList finderTrashRun();

QString advice(const Snapshot& snapshot, int kind);

// The running build-queue jobs and every process below them, as they are now.
QSet<qint32> protectedNow();
// Signals target with SIGTERM only while it is the same process instance as when the plan was
// built and is not protected. Returns whether it was sent.
bool terminateTarget(const PlanTarget& target, const QSet<qint32>& protectedPids);
// Whether the target process is still the one the plan listed.
bool targetAlive(const PlanTarget& target);

} // namespace Planner
} // namespace kv
