// When the periodic record is written: the first one of a run, then one every sampleInterval,
// and a boot record instead when the machine was started since the last one. The state is the
// process's own, shared by every thread that samples.
#include "core/history.h"

#include "core/clock.h"
#include "core/historyfile.h"
#include "core/runner.h"
#include "core/snapshot.h"
#include "platform/ownfiles.h"

#include <QMutex>
#include <cmath>

namespace kv::History {
namespace {

QMutex sampleMutex;
bool sampledThisLaunch = false;
double lastSampleAt = -1e300; // the distant past

} // namespace

void sampleIfDue(const Snapshot& snapshot) {
    QMutexLocker guard(&sampleMutex);
    const double now = Clock::now();
    if (sampledThisLaunch && now - lastSampleAt <= sampleInterval) return;
    sampledThisLaunch = true;

    historyfile::makeSupportDir();
    const QString lockPath = historyfile::lockPath();
    // Held from the read to the rewrite, so a record another process appends in between is
    // neither overwritten by the trim nor lost.
    platform::FileLock lock(lockPath, platform::FileLock::exclusive, historyfile::writerLockWaitMs);
    if (!lock.held()) {
        log(QStringLiteral("history: the lock could not be had, sample record not written: ") + lockPath);
        return;
    }
    const historyfile::LoadedHistory loaded = historyfile::loadUnlocked();
    if (!loaded.readable) {
        log(QStringLiteral("history: not a readable file, sample record not written: ") + History::path());
        return;
    }
    const QList<HistoryRecord>& records = loaded.records;
    const double boot = kv::bootTime();

    HistoryRecord record = HistoryRecord::makeAt(now, boot, snapshot, historyKindSample, QString());
    if (records.isEmpty()) {
        record.note = QStringLiteral("첫 기록");
    } else {
        const double lastBoot = records.last().bootTime;
        // A boot time of 0 means its source failed; that is no evidence of a reboot.
        if (boot > 0 && lastBoot > 0 && std::fabs(lastBoot - boot) > 5) {
            record.kind = historyKindBoot;
            record.note = QStringLiteral("재부팅 직후 첫 값");
        }
    }
    const bool appended = historyfile::appendUnlocked(record);
    lastSampleAt = now;
    if (!appended) log(QStringLiteral("history: sample record not written: ") + History::path());

    const bool plainSample = !records.isEmpty() && record.kind == historyKindSample;
    if (appended && plainSample) historyfile::trimIfDue(loaded, record);
}

void resetForTest() {
    QMutexLocker guard(&sampleMutex);
    sampledThisLaunch = false;
    lastSampleAt = -1e300;
    historyfile::forgetReadCache();
}

} // namespace kv::History
