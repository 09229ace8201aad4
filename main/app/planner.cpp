/*
 * Turns a snapshot into plans for simulators, idle build tools, and Android emulators with Gradle,
 * and does the work once a plan is run. Each builder asks the system what is there, writes the
 * lines to show and the skipped ones, and stores a closure with what its run function needs. Time
 * passes between the two, so the process-ending runs read the protected jobs again and check each
 * target's identity before signalling it. Doubtful cases count as in use. Builders and runs start
 * external tools or sleep, so they should stay off the main thread.
 */
#include "app/planner.h"

#include "core/clock.h"
#include "core/cputrack.h"
#include "core/endprocess.h"
#include "core/globals.h"
#include "core/groups.h"
#include "core/levels.h"
#include "core/queue.h"
#include "core/runner.h"
#include "core/text/text.h"
#include "platform/procfs.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

namespace kv {

namespace {

QStringList nonEmptyLines(const QString& text) { return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

QString num(qint64 n) { return QString::number(n); }

// Keeps the pid with its path and start ticks, because the pid alone may belong to another process
// by the time the plan runs.
PlanTarget targetOf(const ProcInfo& p) { return PlanTarget{p.pid, p.comm, p.startTicks}; }

} // namespace

// The order is the preference, as firstExecutable stops at the first hit. Full paths make the
// lookup independent of PATH.
QStringList adbCandidates() {
    return {home + QStringLiteral("/Library/Android/sdk/platform-tools/adb"), QStringLiteral("/opt/homebrew/bin/adb"),
            QStringLiteral("/usr/local/bin/adb"), home + QStringLiteral("/Android/Sdk/platform-tools/adb"),
            QStringLiteral("/usr/bin/adb")};
}

QStringList gradleCandidates() {
    return {QStringLiteral("/opt/homebrew/bin/gradle"), QStringLiteral("/usr/local/bin/gradle"),
            home + QStringLiteral("/.sdkman/candidates/gradle/current/bin/gradle"), QStringLiteral("/usr/bin/gradle")};
}

std::optional<QString> firstExecutable(const QStringList& paths) {
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // Directories usually carry the execute bit too, so the file test is needed. QFileInfo
        // follows symbolic links, so a linked launcher counts.
        if (info.isFile() && info.isExecutable())
            return path;
    }
    return std::nullopt;
}

// Gives the modification time of the daemon's own log, a trace of its last activity. The log sits
// in a folder per Gradle version, and the version of a pid is unknown here, so each folder is
// tried. No folder or no log gives nullopt, and the caller then needs another time to go by.
std::optional<double> gradleDaemonLogTime(qint32 pid) {
    const QDir daemons(home + QStringLiteral("/.gradle/daemon"));
    if (!daemons.exists())
        return std::nullopt;
    const QString logName = QStringLiteral("daemon-%1.out.log").arg(pid);
    for (const QString& version : daemons.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (const auto t = modificationTime(daemons.filePath(version) + QLatin1Char('/') + logName))
            return t;
    }
    return std::nullopt;
}

// Whole units, rounded down: 59 gives seconds, 3599 gives 59 minutes, and 7384 gives 2 hours and
// (7384 % 3600) / 60 = 3 minutes.
QString durationText(qint64 s) {
    if (s < 60)
        return num(s) + QStringLiteral("초");
    if (s < 3600)
        return num(s / 60) + QStringLiteral("분");
    return num(s / 3600) + QStringLiteral("시간 ") + num((s % 3600) / 60) + QStringLiteral("분");
}

// Uses the same limits and rounding as durationText, so 7384 reads 2h 3m.
QString localizedDurationText(qint64 s) {
    if (isKorean())
        return durationText(s);
    if (s < 60)
        return localizedFormat(QStringLiteral("%@s"), num(s));
    if (s < 3600)
        return localizedFormat(QStringLiteral("%@m"), num(s / 60));
    return localizedFormat(QStringLiteral("%@h %@m"), num(s / 3600), num((s % 3600) / 60));
}

namespace Planner {

// The status appears for failures alone, as in "failed(1)"; a success ignores it.
QString resultText(bool ok, std::optional<int> status) {
    if (ok)
        return L(QStringLiteral("완료"), QStringLiteral("done"));
    QString word = L(QStringLiteral("실패"), QStringLiteral("failed"));
    if (status)
        word += QLatin1Char('(') + QString::number(*status) + QLatin1Char(')');
    return word;
}

bool targetAlive(const PlanTarget& target) {
    // Pids 0 and 1 and negative values are never targets: to kill, 0 and negative numbers mean
    // process groups or all processes, and 1 is the init process.
    if (target.pid < 2)
        return false;
    const auto now = platform::processIdentity(target.pid);
    if (!now)
        return false;
    if (now->exe != target.comm)
        return false;
    // Start ticks of 0 mean the start was not known, so the matching executable alone decides.
    // Otherwise a different start means the pid was reused and the target is gone.
    return target.startTicks == 0 || now->startTicks == target.startTicks;
}

QSet<qint32> protectedNow() {
    // Read afresh at run time: a job may have started while the plan waited for its answer.
    QList<ProcInfo> procs;
    // Parent links are all that is filled in, as the tree below a job is what is wanted.
    for (const platform::ProcEntry& e : platform::listProcesses(false)) {
        ProcInfo p;
        p.pid = e.pid;
        p.ppid = e.ppid;
        procs.append(p);
    }
    QSet<qint32> result;
    for (const QueueEntry& job : readQueue().running) {
        // The job is inserted along with its descendants, so the set is empty just when no job
        // runs.
        result.insert(job.pid);
        result.unite(descendantPids(job.pid, procs));
    }
    return result;
}

// Returns false for a protected or invalid pid without signalling. terminateIfSame gets the path
// and start ticks too, so the pid is not trusted by itself.
bool terminateTarget(const PlanTarget& target, const QSet<qint32>& protectedPids) {
    if (target.pid < 2 || protectedPids.contains(target.pid))
        return false;
    return terminateIfSame(target.pid, target.comm, target.startTicks) == TerminateResult::sent;
}

// Plans two independent jobs: shutting down booted simulators, which a running test or build
// prevents, and deleting unavailable ones, which it does not.
Plan sims(const Snapshot& snapshot) {
    Plan plan;
    plan.title = L(QStringLiteral("iOS 시뮬레이터 끄기·정리"), QStringLiteral("Shut down and tidy iOS simulators"));

    QStringList booted;
    for (const QString& line : nonEmptyLines(xcrun({QStringLiteral("simctl"), QStringLiteral("list"), QStringLiteral("devices")}, 30).output))
        if (line.contains(QStringLiteral("(Booted)")))
            booted.append(line);

    const double now = Clock::now();
    // A running queue job is enough to count as busy, and the process loop then stops at once.
    bool busy = !snapshot.queue.running.isEmpty();
    for (const ProcInfo& p : snapshot.procs) {
        if (busy)
            break;
        const QString name = lastPathComponent(p.comm);
        if (name != QLatin1String("xctest") && name != QLatin1String("xcodebuild"))
            continue;
        const auto track = snapshot.tracks.constFind(p.pid);
        // A test or build process without a track is taken as active, since nothing shows it to be
        // idle. With a track, a change 299 seconds ago still blocks the shutdown and one 300
        // seconds ago does not.
        if (track == snapshot.tracks.constEnd() || now - track->changedAt < 300)
            busy = true;
    }

    if (!busy) {
        for (const QString& line : booted) {
            QString name = line;
            while (!name.isEmpty() && (name.front() == QLatin1Char(' ') || name.front() == QLatin1Char('\t')))
                name.remove(0, 1);
            while (!name.isEmpty() && (name.back() == QLatin1Char(' ') || name.back() == QLatin1Char('\t')))
                name.chop(1);
            // The text is for display, as the shutdown names no device: an indented "iPhone 15
            // (id) (Booted)" becomes "iPhone 15".
            const qsizetype cut = name.indexOf(QStringLiteral(" ("));
            if (cut >= 0)
                name.truncate(cut);
            plan.lines.append(L(QStringLiteral("끄기: "), QStringLiteral("Shut down: ")) + name);
        }
    } else if (!booted.isEmpty()) {
        plan.skips.append(L(QStringLiteral("시험·빌드가 돌고 있어 켜진 시뮬레이터는 끄지 않음 (끝난 뒤 다시 누르세요)"),
                            QStringLiteral("A test or build is running, so booted simulators stay on (press again when it finishes)")));
    }
    const bool shutdownAll = !booted.isEmpty() && !busy;
    if (shutdownAll)
        plan.mem = snapshot.groupBytes(Group::simulator);

    // Matches a device identifier in capital hex digits. Headings and other lines without one fall
    // out.
    static const QRegularExpression udid(QStringLiteral("[0-9A-F]{8}-([0-9A-F]{4}-){3}[0-9A-F]{12}"));
    QStringList ids;
    for (const QString& line :
         nonEmptyLines(xcrun({QStringLiteral("simctl"), QStringLiteral("list"), QStringLiteral("devices"), QStringLiteral("unavailable")}, 30).output)) {
        const auto m = udid.match(line);
        if (m.hasMatch())
            ids.append(m.captured(0));
    }
    if (!ids.isEmpty()) {
        double total = 0;
        // Adds up the device folders so the size can be shown before anything is deleted.
        for (const QString& id : ids)
            total += duSize(home + QStringLiteral("/Library/Developer/CoreSimulator/Devices/") + id);
        plan.disk = total;
        if (isKorean())
            plan.lines.append(QStringLiteral("쓸 수 없게 된 시뮬레이터 ") + num(ids.size()) + QStringLiteral("개 지우기 (약 ") +
                              formatBytes(total) + QLatin1Char(')'));
        else
            plan.lines.append(localizedFormat(QStringLiteral("Delete %@ unavailable simulators (about %@)"),
                                              num(ids.size()), formatBytes(total)));
    }
    const bool deleteUnavailable = !ids.isEmpty();
    // Two flags are enough, because simctl itself takes "all" and "unavailable" as its targets.
    plan.run = [shutdownAll, deleteUnavailable] { return simsRun(shutdownAll, deleteUnavailable); };
    return plan;
}

// Gives one result line per requested step. A failed shutdown does not hold back the deletion.
QStringList simsRun(bool shutdownAll, bool deleteUnavailable) {
    QStringList out;
    if (shutdownAll) {
        const RunResult r = xcrun({QStringLiteral("simctl"), QStringLiteral("shutdown"), QStringLiteral("all")}, 60);
        out.append(L(QStringLiteral("시뮬레이터 끄기 "), QStringLiteral("Shut down simulators: ")) + resultText(r.status == 0, r.status));
    }
    if (deleteUnavailable) {
        const RunResult r = xcrun({QStringLiteral("simctl"), QStringLiteral("delete"), QStringLiteral("unavailable")}, 120);
        out.append(L(QStringLiteral("쓸 수 없는 시뮬레이터 지우기 "), QStringLiteral("Delete unavailable simulators: ")) +
                   resultText(r.status == 0, r.status));
    }
    return out;
}

// Lists the processes idleBuildTools picks, given the queue's pids and the idle threshold. The
// line shows the process's age, not how long it has been idle.
Plan procs(const Snapshot& snapshot) {
    Plan plan;
    plan.title = L(QStringLiteral("2시간 넘게 작동하지 않는 빌드·시험 도구 끝내기"),
                   QStringLiteral("End build and test tools idle for over 2 hours"));
    const double now = Clock::now();
    const QList<ProcInfo> idle =
        idleBuildTools(snapshot.procs, snapshot.tracks, snapshot.queuePids(), now, idleEndThreshold);
    QList<PlanTarget> targets;
    for (const ProcInfo& p : idle) {
        const QString name = lastPathComponent(p.comm);
        if (isKorean())
            plan.lines.append(name + QStringLiteral(" (번호 ") + num(p.pid) + QStringLiteral(", ") + durationText(p.ageSec) +
                              QStringLiteral(" 됨, ") + formatBytes(p.memBytes()) + QLatin1Char(')'));
        else
            plan.lines.append(localizedFormat(QStringLiteral("%@ (process %@, running %@, %@)"), name, num(p.pid),
                                              localizedDurationText(p.ageSec), formatBytes(p.memBytes())));
        plan.mem += p.memBytes();
        targets.append(targetOf(p));
    }
    // The targets are captured by value, so the run is limited to the processes the plan listed.
    plan.run = [targets] { return procsRun(targets); };
    return plan;
}

QStringList procsRun(const QList<PlanTarget>& targets) {
    // Read once, before the first signal, and used for every target.
    const QSet<qint32> guarded = protectedNow();
    for (const PlanTarget& t : targets)
        terminateTarget(t, guarded);
    // SIGTERM asks a process to quit and returns at once, so the processes get three seconds
    // before they are counted.
    QThread::msleep(3000);
    qint64 alive = 0;
    for (const PlanTarget& t : targets)
        if (targetAlive(t))
            ++alive;
    // With 5 targets and 2 alive this reports 3 ended and 2 still running. A protected target that
    // was skipped counts among the living, while a pid taken over by another process counts as
    // ended.
    const qint64 ended = targets.size() - alive;
    QString line = isKorean() ? num(ended) + QStringLiteral("개 끝냄") : localizedFormat(QStringLiteral("Ended %@"), num(ended));
    if (alive > 0)
        line += isKorean() ? QStringLiteral(", ") + num(alive) + QStringLiteral("개는 아직 살아 있음(강제 종료는 하지 않음)")
                           : localizedFormat(QStringLiteral(", %@ still running (no force quit)"), num(alive));
    return {line};
}

Plan devs(const Snapshot& snapshot) {
    Plan plan;
    plan.title = L(QStringLiteral("안드로이드 에뮬·Gradle 멈추기"), QStringLiteral("Stop Android emulators and Gradle"));
    DevsWork work;
    work.adb = firstExecutable(adbCandidates());
    if (work.adb) {
        for (const QString& line : nonEmptyLines(run(*work.adb, {QStringLiteral("devices")}, 15).output)) {
            // adb gives emulators serials such as "emulator-5554" followed by a tab and a state.
            // The heading and real devices do not start that way and are left alone.
            if (!line.startsWith(QStringLiteral("emulator-")))
                continue;
            const qsizetype tab = line.indexOf(QLatin1Char('\t'));
            const QString serial = tab >= 0 ? line.left(tab) : line;
            work.serials.append(serial);
            plan.lines.append(L(QStringLiteral("에뮬레이터 끄기: "), QStringLiteral("Shut down emulator: ")) + serial);
        }
    }
    work.gradle = firstExecutable(gradleCandidates());

    QSet<qint32> protectedPids;
    for (qint32 job : snapshot.queuePids())
        protectedPids.unite(descendantPids(job, snapshot.procs));

    const double now = Clock::now();
    double idleBytes = 0;
    qint64 inUse = 0;
    for (const ProcInfo& p : snapshot.procs) {
        if (classifyProcess(p.comm, p.args, p.appUnit).group != Group::gradle)
            continue;
        bool idle = false;
        const auto track = snapshot.tracks.constFind(p.pid);
        // A daemon is idle only if two signs agree: its track has not changed for 600 seconds, and
        // its log is at least as old. A track unchanged for 900 seconds with a log written 120
        // seconds ago still counts as in use, as does a daemon without a track or below a queue
        // job.
        if (track != snapshot.tracks.constEnd() && !protectedPids.contains(p.pid) && now - track->changedAt >= 600) {
            // Without a log the time the process was first seen stands in, so a daemon must have
            // been watched for ten minutes before it can be idle.
            const double last = gradleDaemonLogTime(p.pid).value_or(track->firstSeen);
            idle = now - last >= 600;
        }
        if (idle) {
            work.idleDaemons.append(targetOf(p));
            idleBytes += p.memBytes();
        } else {
            ++inUse;
        }
    }
    // Decides whether gradle --stop may be used, since that command would end the daemons in use
    // as well.
    work.allIdle = inUse == 0;

    if (!work.idleDaemons.isEmpty()) {
        const qint64 n = work.idleDaemons.size();
        QString line = isKorean() ? QStringLiteral("Gradle 데몬 ") + num(n) + QStringLiteral("개 멈추기 (10분 넘게 작동하지 않은 것)")
                                  : localizedFormat(QStringLiteral("Stop %@ Gradle daemons (idle for over 10 minutes)"), num(n));
        // Names the method expected now; devsRun falls back to single signals if a queue job has
        // started by then.
        line += work.allIdle && work.gradle ? QStringLiteral(" — gradle --stop")
                                            : L(QStringLiteral(" — 정중한 종료 신호"), QStringLiteral(" — polite quit signal"));
        plan.lines.append(line);
    }
    if (inUse > 0)
        plan.skips.append(isKorean() ? QStringLiteral("아직 쓰고 있는 Gradle 데몬 ") + num(inUse) +
                                           QStringLiteral("개 (최근 10분 안에 쓴 흔적이 있는 것은 그대로 둡니다)")
                                     : localizedFormat(QStringLiteral("%@ Gradle daemons still in use (anything used in the last 10 minutes is left alone)"),
                                                       num(inUse)));
    if (!work.serials.isEmpty() || !work.idleDaemons.isEmpty())
        plan.mem = snapshot.groupBytes(Group::android) + idleBytes;
    plan.run = [work] { return devsRun(work); };
    return plan;
}

// Emulators are shut down first, each through its own serial, and a failure does not stop the
// rest.
QStringList devsRun(const DevsWork& work) {
    QStringList out;
    if (work.adb) {
        for (const QString& serial : work.serials) {
            const RunResult r = run(*work.adb, {QStringLiteral("-s"), serial, QStringLiteral("emu"), QStringLiteral("kill")}, 20);
            out.append(serial + L(QStringLiteral(" 끄기 "), QStringLiteral(" shut down: ")) + resultText(r.status == 0));
        }
    }
    if (!work.idleDaemons.isEmpty()) {
        const QSet<qint32> guarded = protectedNow();
        // gradle --stop ends every daemon; once a build-queue job runs, only the idle ones are asked.
        if (work.gradle && work.allIdle && guarded.isEmpty()) {
            const RunResult r = run(*work.gradle, {QStringLiteral("--stop")}, 60);
            out.append(QStringLiteral("gradle --stop: ") + resultText(r.status == 0));
        } else {
            // Reached without a Gradle launcher, with daemons in use or with a queue job running.
            // Each idle daemon is checked against the protected set and its recorded identity.
            for (const PlanTarget& t : work.idleDaemons)
                terminateTarget(t, guarded);
            const qint64 n = work.idleDaemons.size();
            out.append(isKorean() ? QStringLiteral("Gradle 데몬 ") + num(n) + QStringLiteral("개에 종료 신호")
                                  : localizedFormat(QStringLiteral("Sent a quit signal to %@ Gradle daemons"), num(n)));
        }
    }
    return out;
}

// Builds all three plans without running them. Empty ones stay in the list, so callers must test
// isEmpty.
QList<Plan> memoryPlans(const Snapshot& snapshot) {
    QList<Plan> plans;
    plans.append(sims(snapshot));
    plans.append(procs(snapshot));
    plans.append(devs(snapshot));
    return plans;
}

} // namespace Planner
} // namespace kv
