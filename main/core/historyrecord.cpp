/*
 * Builds history records from snapshots and judges from a stored record whether a cleanup freed
 * memory. make reads the clock and the boot time and hands them to makeAt, which only copies what
 * it is given, so equal arguments give equal records. isMemoryCleanup goes by the plan words when
 * there are any and searches the note only when there are none.
 */
#include "core/historyrecord.h"

#include "core/clock.h"
#include "core/snapshot.h"
#include "core/text/text.h"

namespace kv {

HistoryRecord HistoryRecord::make(const Snapshot& after, const QString& kind, const QString& note,
                                  const Snapshot* before, const QStringList& plans) {
    return makeAt(Clock::now(), kv::bootTime(), after, kind, note, before, plans);
}

HistoryRecord HistoryRecord::makeAt(double now, double boot, const Snapshot& after, const QString& kind,
                                    const QString& note, const Snapshot* before, const QStringList& plans) {
    HistoryRecord r;
    r.t = now;
    r.kind = kind;
    r.swapUsed = after.swapUsed;
    r.swapTotal = after.swapTotal;
    r.compressed = after.compressed;
    r.diskFree = after.disk;
    r.kernel = after.kernel;
    r.bootTime = boot;
    r.note = note;
    // The four pre values are set together or not at all; a null before leaves them absent, and
    // toJsonLine then omits their keys.
    if (before) {
        r.preSwapUsed = before->swapUsed;
        r.preCompressed = before->compressed;
        r.preDiskFree = before->disk;
        r.preKernel = before->kernel;
    }
    r.plans = plans;
    return r;
}

bool isMemoryCleanup(const HistoryRecord& record) {
    if (record.kind != historyKindClean) return false;
    // Once there are plan words they decide alone: a record with only "storage" returns false
    // here, whatever its note says.
    if (!record.plans.isEmpty())
        return record.plans.contains(cleanupPlanSims) || record.plans.contains(cleanupPlanProcs) ||
               record.plans.contains(cleanupPlanDevs);
    // Older records carry only the note: the plan titles joined by " + " in the UI language of
    // the run, or the command line's kind followed by " (명령줄)".
    static const QStringList koreanWords{QStringLiteral("시뮬레이터"), QStringLiteral("놀고 있는"),
                                         QStringLiteral("작동하지 않는"), QStringLiteral("안드로이드")};
    static const QStringList englishTitles{QStringLiteral("Shut down and tidy iOS simulators"),
                                           QStringLiteral("End build and test tools idle for over 2 hours"),
                                           QStringLiteral("Stop Android emulators and Gradle")};
    static const QStringList commandLineNotes{
        QStringLiteral("sims (명령줄)"), QStringLiteral("procs (명령줄)"), QStringLiteral("devs (명령줄)")};
    const QString& note = record.note;
    // A note may join several titles, so one matching word anywhere in it is enough.
    for (const QString& word : koreanWords)
        if (note.contains(word)) return true;
    for (const QString& title : englishTitles)
        if (note.contains(title) || note.contains(translate(title))) return true;
    // This list is compared with the whole note, unlike the searches above, so a note with further
    // text around such an entry does not match.
    return commandLineNotes.contains(note);
}

} // namespace kv
