// The plans: what each lists and leaves alone, the commands its run gives, and its result lines.
#include "scriptedrunner.h"
#include "testmain.h"
#include "testutil.h"

#include "app/planner.h"
#include "core/clock.h"
#include "core/globals.h"
#include "platform/procfs.h"
#include "platform/userdefaults.h"
#include "storage/storage.h"

#include <QFile>
#include <QProcess>
#include <QtTest>
#include <unistd.h>

using kv::Plan;
using kv::ProcInfo;

namespace {

// The track times and the log file time in the tests are offsets from this instant, so a limit can
// be met to the second while the clock is stopped.
constexpr double now = 1800000000;

using kt::useLanguage;

// Builds a process entry whose parent defaults to pid 1, so it sits below no queued job unless a
// test gives it another parent. rssKB is the same for each one, so a memory sum that a test
// expects comes from footprint.
ProcInfo proc(qint32 pid, const QString& comm, qint64 ageSec = 100, double footprint = 0, const QString& args = {},
              qint32 ppid = 1) {
    ProcInfo p;
    p.pid = pid;
    p.ppid = ppid;
    p.comm = comm;
    p.ageSec = ageSec;
    p.footprint = footprint;
    p.args = args;
    p.rssKB = 1024;
    return p;
}

// Takes the two times in seconds: when the process was first seen and when its CPU use last
// changed. The gap between changedAt and now is what the idle limits are tested with.
kv::CpuTrack track(double firstSeen, double changedAt) { return kv::CpuTrack{firstSeen, changedAt, 0, 0}; }

// Puts a harmless script where a tool is looked for, so that the file exists and is executable.
// The tests answer the tool's commands through ScriptedRunner. Returns false when the write or the
// permission change fails.
bool makeExecutable(const QString& path) {
    if (!kt::writeFile(path, "#!/bin/sh\nexit 0\n"))
        return false;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A child process of the test that sleeps until it is ended.
struct Sleeper {
    QProcess process;
    // Waits for the start because processId() is 0 until the child runs, and target() would then
    // describe no process.
    Sleeper() {
        process.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
        process.waitForStarted();
    }
    // Ends the child even when a check failed halfway, and waits for it because a QProcess must
    // not be destroyed while its process still runs.
    ~Sleeper() {
        process.kill();
        process.waitForFinished();
    }
    qint32 pid() const { return static_cast<qint32>(process.processId()); }
    // Records the child as a plan would: the pid together with its executable and start time, so
    // that a later process with the same pid can be told apart. If the identity cannot be read,
    // the path is empty and the start time 0.
    kv::PlanTarget target() const {
        const auto id = kv::platform::processIdentity(pid());
        return kv::PlanTarget{pid(), id ? id->exe : QString(), id ? id->startTicks : 0};
    }
    // Gives a signal sent just before up to 200 ms to take effect. The wait also lets QProcess
    // notice the exit; without it state() could still say Running for a child that has ended. A
    // living child costs the full 200 ms.
    bool running() {
        process.waitForFinished(200);
        return process.state() == QProcess::Running;
    }
};

} // namespace

class PlannerTextTest : public QObject {
    Q_OBJECT
    kt::TempHome home;
private slots:
    // Runs before each data row as well. durations() leaves the language at Korean, so the next
    // row's English check would fail without this reset.
    void init() { useLanguage("en"); }

    // The rows sit on both sides of each change of unit. Smaller rests are dropped, not rounded:
    // 3599 s is 59 min 59 s and reads 59m. From one hour on, minutes are shown even when 0: 11100
    // = 3 × 3600 + 5 × 60 reads 3h 5m, and 3600 reads 1h 0m. A negative value stays in seconds.
    void durations_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("korean");
        QTest::addColumn<QString>("english");
        QTest::newRow("45") << qint64(45) << "45초" << "45s";
        QTest::newRow("59") << qint64(59) << "59초" << "59s";
        QTest::newRow("60") << qint64(60) << "1분" << "1m";
        QTest::newRow("3599") << qint64(3599) << "59분" << "59m";
        QTest::newRow("3600") << qint64(3600) << "1시간 0분" << "1h 0m";
        QTest::newRow("7260") << qint64(7260) << "2시간 1분" << "2h 1m";
        QTest::newRow("11100") << qint64(11100) << "3시간 5분" << "3h 5m";
        QTest::newRow("negative") << qint64(-5) << "-5초" << "-5s";
    }
    // durationText() must give Korean even while the language is English; localizedDurationText()
    // follows the language set at the time of the call.
    void durations() {
        QFETCH(qint64, seconds);
        QFETCH(QString, korean);
        QFETCH(QString, english);
        QCOMPARE(kv::durationText(seconds), korean);
        QCOMPARE(kv::localizedDurationText(seconds), english);
        useLanguage("ko");
        QCOMPARE(kv::localizedDurationText(seconds), korean);
    }

    // The number is shown only for a failure that has one: success drops the 5, and a failure
    // without a code gets no brackets.
    void resultText() {
        QCOMPARE(kv::Planner::resultText(true, 5), QStringLiteral("done"));
        QCOMPARE(kv::Planner::resultText(false), QStringLiteral("failed"));
        QCOMPARE(kv::Planner::resultText(false, 1), QStringLiteral("failed(1)"));
        useLanguage("ko");
        QCOMPARE(kv::Planner::resultText(false, 1), QStringLiteral("실패(1)"));
    }

    // A plan with nothing to do can still be run and gives no result lines. A skip line alone
    // makes it non-empty, because the user should still be told what was left alone.
    void emptiness() {
        Plan plan;
        QVERIFY(plan.isEmpty());
        QVERIFY(plan.run().isEmpty());
        plan.skips.append("left alone");
        QVERIFY(!plan.isEmpty());
    }
};

// Each test also gets a clock stopped at now.
class PlanFixture : public kt::EnglishHomeTest {
    Q_OBJECT
protected slots:
    // Qt Test calls only the init() of the most derived class, so the base setup has to be called
    // by hand. These are protected slots because Qt Test takes private slots as tests.
    void init() {
        kt::EnglishHomeTest::init();
        kv::Clock::setForTest([] { return now; });
    }
    // hasSimctl and the test clock are global, so a value left behind would reach the tests that
    // run after this one. The order is the reverse of init().
    void cleanup() {
        kv::hasSimctl = false;
        kv::Clock::setForTest({});
        kt::EnglishHomeTest::cleanup();
    }
};

class SimsPlanTest : public PlanFixture {
    Q_OBJECT
private slots:

    // Depends on hasSimctl being false, the value cleanup() puts back. The empty call list shows
    // that planning does not even try the tool.
    void withoutTheToolNothingIsListedOrRun() {
        kt::ScriptedRunner runner;
        const Plan plan = kv::Planner::sims(kv::Snapshot{});
        QVERIFY(plan.isEmpty());
        QCOMPARE(plan.mem, 0.0);
        QCOMPARE(plan.disk, 0.0);
        QVERIFY(runner.calls().isEmpty());
    }

    // Covers the whole path: device lists in, plan lines and sizes out, then the commands of the
    // run. Of the two devices in the first list only the booted one may be named.
    void listsBootedAndUnavailableDevices() {
        kv::hasSimctl = true;
        kt::ScriptedRunner runner;
        runner.answer("/usr/bin/xcrun simctl list devices", 0,
                      "== Devices ==\n-- iOS 17.2 --\n    iPhone 15 Pro (11111111-2222-3333-4444-555555555555) (Booted) \n"
                      "    iPad Air (AAAAAAAA-2222-3333-4444-555555555555) (Shutdown)\n");
        const QString a = "AAAAAAAA-BBBB-CCCC-DDDD-000000000001", b = "AAAAAAAA-BBBB-CCCC-DDDD-000000000002",
                      c = "AAAAAAAA-BBBB-CCCC-DDDD-000000000003";
        // The state after the id may be missing, but the id must be in capitals: the fourth
        // device, in lower case, is not among the 3 that are counted.
        runner.answer("/usr/bin/xcrun simctl list devices unavailable", 0,
                      QString("    Old (%1) (Shutdown) (unavailable)\n    Older (%2)\n    Oldest (%3)\n"
                              "    lower (aaaaaaaa-bbbb-cccc-dddd-000000000004)\n")
                          .arg(a, b, c));
        const QString devices = kv::home + "/Library/Developer/CoreSimulator/Devices/";
        // du -sk answers in KiB: 1048576 KiB is 1 GB and 524288 KiB is 0.5 GB, which gives the 1.5
        // GB below. The third du fails, so that device adds no size but still counts as one to
        // delete.
        runner.answer("/usr/bin/du -sk " + devices + a, 0, "1048576\t" + devices + a + "\n");
        runner.answer("/usr/bin/du -sk " + devices + b, 0, "524288\t" + devices + b + "\n");
        runner.answer("/usr/bin/du -sk " + devices + c, 1, "");

        kv::Snapshot s;
        // The memory the plan promises is the footprint of this Simulator process.
        s.procs = {proc(10, "/Applications/Xcode.app/Contents/Developer/Applications/Simulator.app/Contents/MacOS/Simulator",
                        100, 2 * kv::bytesPerGB)};
        const Plan plan = kv::Planner::sims(s);
        QCOMPARE(plan.title, QStringLiteral("Shut down and tidy iOS simulators"));
        QCOMPARE(plan.lines, QStringList({"Shut down: iPhone 15 Pro", "Delete 3 unavailable simulators (about 1.5GB)"}));
        QVERIFY(plan.skips.isEmpty());
        QCOMPARE(plan.mem, 2 * kv::bytesPerGB);
        QCOMPARE(plan.disk, 1.5 * kv::bytesPerGB);

        // Drops the calls made while planning, so that callLines() shows just what the run sends.
        runner.clearCalls();
        // The shutdown fails on purpose: the run must report its exit code and still go on to the
        // delete.
        runner.answer("/usr/bin/xcrun simctl shutdown all", 1, "");
        runner.answer("/usr/bin/xcrun simctl delete unavailable", 0, "");
        QCOMPARE(plan.run(), QStringList({"Shut down simulators: failed(1)", "Delete unavailable simulators: done"}));
        QCOMPARE(runner.callLines(),
                 QStringList({"/usr/bin/xcrun simctl shutdown all", "/usr/bin/xcrun simctl delete unavailable"}));
    }

    // The first row has an xcodebuild quiet for 1000 s, which alone would not hold the simulators,
    // so the queue job must be the reason. The last two rows fix the limit: 299 s since the last
    // CPU change still counts as busy, 300 s does not.
    void aRunningTestOrBuildKeepsSimulatorsOn_data() {
        QTest::addColumn<bool>("queueJob");
        QTest::addColumn<double>("changedAgo"); // < 0: no track at all
        QTest::addColumn<bool>("held");
        QTest::newRow("build-queue job") << true << 1000.0 << true;
        QTest::newRow("xcodebuild without a track") << false << -1.0 << true;
        QTest::newRow("xcodebuild busy 299 s ago") << false << 299.0 << true;
        QTest::newRow("xcodebuild quiet for 300 s") << false << 300.0 << false;
    }
    void aRunningTestOrBuildKeepsSimulatorsOn() {
        QFETCH(bool, queueJob);
        QFETCH(double, changedAgo);
        QFETCH(bool, held);
        kv::hasSimctl = true;
        kt::ScriptedRunner runner;
        runner.answer("/usr/bin/xcrun simctl list devices", 0, "    iPhone 15 (11111111-2222-3333-4444-555555555555) (Booted)\n");
        kv::Snapshot s;
        s.procs = {proc(20, "/usr/bin/xcodebuild")};
        // A negative value leaves the process out of tracks. With no record of its CPU use it has
        // to be taken as busy.
        if (changedAgo >= 0)
            s.tracks.insert(20, track(now - 5000, now - changedAgo));
        // Pid 99 is not in procs, so the queue entry holds the simulators by itself, without a
        // matching process.
        if (queueJob)
            s.queue.running.append(kv::QueueEntry{"build", 99, 0, {}});
        const Plan plan = kv::Planner::sims(s);
        if (held) {
            QVERIFY(plan.lines.isEmpty());
            QCOMPARE(plan.skips.size(), 1);
            QCOMPARE(plan.mem, 0.0);
            // A held plan must also do nothing when run, so calls made while planning are cleared
            // before the check.
            runner.clearCalls();
            QVERIFY(plan.run().isEmpty());
            QVERIFY(runner.calls().isEmpty());
        } else {
            QCOMPARE(plan.lines, QStringList({"Shut down: iPhone 15"}));
            QVERIFY(plan.skips.isEmpty());
        }
    }
};

class ProcsPlanTest : public PlanFixture {
    Q_OBJECT

    static kv::Snapshot idleXcodebuild() {
        // Two build tools of the same age: xcodebuild 4211 on its own, and xctest 4300 below the
        // shell 4299. The shell is in the list so that the chain of parents from xctest can be
        // followed to a job with its pid.
        kv::Snapshot s;
        s.procs = {proc(4211, "/Applications/Xcode.app/Contents/Developer/usr/bin/xcodebuild", 11100,
                        1.2 * kv::bytesPerGB),
                   proc(4300, "/usr/bin/xctest", 11100, 1e8, {}, 4299), proc(4299, "/bin/zsh", 20000)};
        // Seen for the first time, almost no CPU in a long life: idle at once.
        s.tracks.insert(4211, track(now, now));
        s.tracks.insert(4300, track(now, now));
        s.tracks.insert(4299, track(now, now));
        return s;
    }

private slots:
    // With the shell as a running job, xctest is left out although it is just as idle. The memory
    // sum shows it too: 1.2 GB, without the 1e8 bytes of xctest. The plan is built anew after the
    // language switch.
    void linesInBothLanguages() {
        kv::Snapshot s = idleXcodebuild();
        s.queue.running.append(kv::QueueEntry{"tests", 4299, 0, {}}); // xctest runs below a job
        useLanguage("en");
        Plan plan = kv::Planner::procs(s);
        QCOMPARE(plan.title, QStringLiteral("End build and test tools idle for over 2 hours"));
        QCOMPARE(plan.lines, QStringList({"xcodebuild (process 4211, running 3h 5m, 1.2GB)"}));
        QCOMPARE(plan.mem, 1.2 * kv::bytesPerGB);
        useLanguage("ko");
        plan = kv::Planner::procs(s);
        QCOMPARE(plan.lines, QStringList({"xcodebuild (번호 4211, 3시간 5분 됨, 1.2GB)"}));
    }

    // Uses real child processes, because the point is who receives the signal: the listed one
    // ends, while a reused pid and a job are spared.
    void runSignalsOnlyTheListedInstanceOutsideJobs() {
        useLanguage("en");
        // Goes back from the stopped clock to the real one, since this run deals with real
        // processes.
        kv::Clock::setForTest({});
        Sleeper listed, reused, job;
        kv::PlanTarget changed = reused.target();
        changed.startTicks += 1000; // the pid now belongs to a later process
        // Makes the third child a running job through its slot file. The file is no part of the
        // arguments to procsRun(), so the run itself has to look for current jobs.
        QVERIFY(kt::writeFile(kv::heavyDir + "/slots/job/info", QString("name=j\npid=%1\n").arg(job.pid()).toUtf8()));

        // Two count as ended though only one process really stops, so the number also covers a
        // target that was spared. The checks below ask the processes themselves.
        const QStringList lines = kv::Planner::procsRun({listed.target(), changed, job.target()});
        QCOMPARE(lines, QStringList({"Ended 2, 1 still running (no force quit)"}));
        QVERIFY(!listed.running());
        QVERIFY(reused.running());
        QVERIFY(job.running());
    }

    // The kv clock is stopped here, so the pause has to pass in real time, and QElapsedTimer
    // measures just that. It happens even with no target, and the line then reports 0.
    void emptyRunStillWaitsAndReports() {
        useLanguage("ko");
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(kv::Planner::procsRun({}), QStringList({"0개 끝냄"}));
        QVERIFY(timer.elapsed() >= 2900);
    }
};

class DevsPlanTest : public PlanFixture {
    Q_OBJECT

    static ProcInfo daemon(qint32 pid) {
        // The command is an ordinary java, so the class name in the arguments is what sets a
        // Gradle daemon apart. The footprint of 5e8 bytes is what each stopped daemon adds to the
        // plan's memory.
        return proc(pid, "/usr/lib/jvm/java-17/bin/java", 5000, 5e8,
                    " -Xmx2g org.gradle.launcher.daemon.bootstrap.GradleDaemon 8.5");
    }

private slots:
    // Four daemons around the ten-minute limit, and one emulator. 501 (quiet for 700 s) and 502
    // (3600 s) are idle; 504 (300 s) is in use, and so is 503 because of its log. The plan
    // therefore stops two and skips two.
    void emulatorsAndIdleDaemons() {
        const QString adb = kv::home + "/Android/Sdk/platform-tools/adb";
        QVERIFY(makeExecutable(adb));
        kt::ScriptedRunner runner;
        // The second device is attached too but is no emulator, so it must not appear in the plan
        // or get a command.
        runner.answer(adb + " devices", 0, "List of devices attached\nemulator-5554\tdevice\nR58M123\tdevice\n\n");
        // A daemon whose CPU was quiet for an hour but whose log changed four minutes ago is in use.
        QVERIFY(kt::writeFile(kv::home + "/.gradle/daemon/8.5/daemon-503.out.log", "x"));
        // 240 s lies inside the 600 s limit. The file name carries the pid, 503, which ties the
        // log to that one daemon.
        QVERIFY(kt::setMtime(kv::home + "/.gradle/daemon/8.5/daemon-503.out.log", now - 240));

        kv::Snapshot s;
        s.procs = {daemon(501), daemon(502), daemon(503), daemon(504),
                   proc(600, "/home/u/Android/Sdk/emulator/qemu/linux-x86_64/qemu-system-x86_64", 100, 3e9)};
        s.tracks.insert(501, track(now - 4000, now - 700));
        s.tracks.insert(502, track(now - 4000, now - 3600));
        s.tracks.insert(503, track(now - 4000, now - 3600));
        s.tracks.insert(504, track(now - 4000, now - 300));
        const Plan plan = kv::Planner::devs(s);
        QCOMPARE(plan.lines, QStringList({"Shut down emulator: emulator-5554",
                                          "Stop 2 Gradle daemons (idle for over 10 minutes) — polite quit signal"}));
        QCOMPARE(plan.skips, QStringList({"2 Gradle daemons still in use (anything used in the last 10 minutes is left "
                                          "alone)"}));
        // The emulator's 3e9 bytes plus the two idle daemons' 5e8 each; the two in use add
        // nothing.
        QCOMPARE(plan.mem, 3e9 + 2 * 5e8);

        runner.clearCalls();
        runner.answer(adb + " -s emulator-5554 emu kill", 0, "");
        // The daemons' pids are not this test's processes: the run's identity check sends nothing.
        QCOMPARE(plan.run(), QStringList({"emulator-5554 shut down: done", "Sent a quit signal to 2 Gradle daemons"}));
        // The quit signals do not go through the runner, so the emulator command is the only call.
        QCOMPARE(runner.callLines(), QStringList({adb + " -s emulator-5554 emu kill"}));
    }

    // gradle --stop takes no pid and so could not spare a daemon in use. Here the only daemon is
    // idle and the tool is present, so the plan picks that command over signals. A failure is
    // reported without its exit code.
    void allIdleWithGradleUsesItsStopCommand() {
        const QString gradle = kv::home + "/.sdkman/candidates/gradle/current/bin/gradle";
        QVERIFY(makeExecutable(gradle));
        kt::ScriptedRunner runner;
        runner.answer(gradle + " --stop", 1, "");
        kv::Snapshot s;
        s.procs = {daemon(501)};
        s.tracks.insert(501, track(now - 4000, now - 700));
        const Plan plan = kv::Planner::devs(s);
        QCOMPARE(plan.lines, QStringList({"Stop 1 Gradle daemons (idle for over 10 minutes) — gradle --stop"}));
        QCOMPARE(plan.run(), QStringList({"gradle --stop: failed"}));
        QCOMPARE(runner.callLines(), QStringList({gradle + " --stop"}));
    }

    // Both daemons are kept, for different reasons: 501 was quiet for an hour but runs below the
    // job's shell, and 502 has no track, so nothing shows that it is idle.
    void daemonsBelowAJobOrWithoutTrackAreInUse() {
        kt::ScriptedRunner runner;
        kv::Snapshot s;
        s.procs = {proc(700, "/usr/bin/bash"), daemon(501), daemon(502)};
        // Index 1 is daemon 501, since the shell comes first in the list. Changing the order of
        // procs would move the parent to another process.
        s.procs[1].ppid = 700;
        s.tracks.insert(501, track(now - 4000, now - 3600));
        s.queue.running.append(kv::QueueEntry{"build", 700, 0, {}});
        const Plan plan = kv::Planner::devs(s);
        QVERIFY(plan.lines.isEmpty());
        QCOMPARE(plan.skips.size(), 1);
        QVERIFY(plan.skips.first().startsWith("2 Gradle daemons still in use"));
        QCOMPARE(plan.mem, 0.0);
    }
};

// Works on real files and, unlike the tests built on PlanFixture, with the real clock.
class TrashPlanTest : public kt::EnglishHomeTest {
    Q_OBJECT
    QString files() const { return kv::Planner::trashDir() + "/files/"; }
    // The Trash keeps the items in files/ and, for each, a record in info/ named after it with
    // .trashinfo added. Both have to go together.
    QString info() const { return kv::Planner::trashDir() + "/info/"; }

private slots:

    // The title is set even when there is nothing to list.
    void aMissingTrashIsEmpty() {
        const Plan plan = kv::Planner::trash();
        QVERIFY(plan.isEmpty());
        QCOMPARE(plan.title, QStringLiteral("Empty the Trash"));
    }

    // Four items are expected: big.bin, .hidden, folder and link. A folder counts once whatever it
    // holds, hidden names count, and the record in info/ does not.
    void emptiesWhatItListedAndNothingElse() {
        QVERIFY(kt::makeSizedFile(files() + "big.bin", 2 * 1048576));
        QVERIFY(kt::writeFile(info() + "big.bin.trashinfo", "[Trash Info]\n"));
        QVERIFY(kt::writeFile(files() + ".hidden", "x"));
        QVERIFY(kt::writeFile(files() + "folder/inner.txt", "x"));
        // A link in the Trash that points outside it: only the link goes.
        const QString outside = kv::home + "/keep/precious.txt";
        QVERIFY(kt::writeFile(outside, "keep me"));
        QVERIFY(QFile::link(kv::home + "/keep", files() + "link"));

        const Plan plan = kv::Planner::trash();
        QCOMPARE(plan.lines.size(), 1);
        QVERIFY2(plan.lines.first().startsWith("Permanently delete 4 items in the Trash (about "), qPrintable(plan.lines.first()));
        // A lower bound, because the other items may add to the 2 MiB of big.bin.
        QVERIFY(plan.disk >= 2 * 1048576);

        // The run is bound to what the plan listed, so a file that arrives in between must
        // survive: the user never agreed to delete it.
        QVERIFY(kt::writeFile(files() + "late.txt", "arrived after the plan"));
        QCOMPARE(plan.run(), QStringList({"Trash emptied"}));
        QVERIFY(!QFile::exists(files() + "big.bin"));
        QVERIFY(!QFile::exists(info() + "big.bin.trashinfo"));
        QVERIFY(!QFile::exists(files() + ".hidden"));
        QVERIFY(!QFileInfo::exists(files() + "folder"));
        // isSymLink() asks about the entry itself, while exists() would follow the link to its
        // target. The next check shows that the deletion did not follow it either.
        QVERIFY(!QFileInfo(files() + "link").isSymLink());
        QVERIFY(QFile::exists(outside));
        QVERIFY(QFile::exists(files() + "late.txt"));
    }

    // A listed item that has vanished before the run counts as not deleted, and it does not stop
    // the run from finishing.
    void countsWhatCouldNotBeRemoved() {
        QVERIFY(kt::writeFile(files() + "a", "x"));
        QVERIFY(kt::writeFile(files() + "b", "x"));
        QVERIFY(kt::writeFile(files() + "c", "x"));
        const Plan plan = kv::Planner::trash();
        QVERIFY(QFile::remove(files() + "b")); // gone before the run
        QCOMPARE(plan.run(), QStringList({"Trash emptied (1 could not be deleted)"}));
    }

    // The desktop's Trash service (gio) empties a Trash we may not read; only its exit status 0 is
    // success: a tool that failed or never started reads as failed, without a number.
    void anUnreadableTrashIsHandedToTheDesktop_data() {
        // The status is the exit code the scripted gio gives back; -1 stands for a tool that never
        // started.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("result");
        QTest::newRow("emptied") << 0 << "Empty the Trash through the file manager: done";
        QTest::newRow("failed") << 1 << "Empty the Trash through the file manager: failed";
        QTest::newRow("did not start") << -1 << "Empty the Trash through the file manager: failed";
    }
    void anUnreadableTrashIsHandedToTheDesktop() {
        QFETCH(int, status);
        QFETCH(QString, result);
        // The runner only answers the command; the program itself must be installed. A machine
        // without it fails this test with a hint instead of skipping it.
        QVERIFY2(QFileInfo("/usr/bin/gio").isExecutable(),
                 "gio is missing (libglib2.0-bin; scripts/test installs it)");
        // A plain file where the folder belongs makes the listing fail for every user. Taking away
        // read permission would not do so for root.
        QVERIFY(kt::writeFile(kv::Planner::trashDir() + "/files", "not a folder"));
        const Plan plan = kv::Planner::trash();
        QCOMPARE(plan.lines, QStringList({"Could not read the Trash (permission). Pressing the button asks "
                                          "the file manager to empty it."}));
        QVERIFY(plan.skips.isEmpty());
        // Nothing could be read, so the plan promises no space.
        QCOMPARE(plan.disk, 0.0);
        QCOMPARE(plan.mem, 0.0);
        kt::ScriptedRunner runner;
        runner.answer("/usr/bin/gio trash --empty", status, "");
        QCOMPARE(plan.run(), QStringList{result});
        const QList<kt::ScriptedRunner::Call> calls = runner.calls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().line(), QStringLiteral("/usr/bin/gio trash --empty"));
        // The time limit is part of the contract with the runner.
        QCOMPARE(calls.first().timeout, 120.0);
    }
};

class StoragePlanAndAdviceTest : public PlanFixture {
    Q_OBJECT
private slots:

    // Both items go in and the plan itself picks: its lines are those of the chosen item alone,
    // and its size is what selectedBytes() gives for the full list. With nothing chosen the plan
    // is empty, even though items were found.
    void storagePlanTakesTheChosenItems() {
        kv::StorageItem chosen{"Xcode 빌드 캐시", "DerivedData", kv::home + "/a", 3e9, now, true, true, "n"};
        kv::StorageItem listed{"다운로드", "old.dmg", kv::home + "/b", 5e9, now, false, false, "n"};
        const Plan plan = kv::Planner::storage({chosen, listed});
        QCOMPARE(plan.title, QStringLiteral("Storage — default items to the Trash"));
        QCOMPARE(plan.lines, kv::Storage::planLines({chosen}));
        QCOMPARE(plan.disk, kv::Storage::selectedBytes({chosen, listed}));
        QCOMPARE(plan.mem, 0.0);
        QVERIFY(kv::Planner::storage({listed}).isEmpty());
    }

    // The limit is 100 × 1048576 = 104857600 bytes, and the limit itself still counts.
    void memoryAdviceThreshold_data() {
        QTest::addColumn<double>("bytes");
        QTest::addColumn<bool>("mentioned");
        QTest::newRow("exactly 100 MiB") << 104857600.0 << true;
        QTest::newRow("one byte less") << 104857599.0 << false;
    }
    // Uses a process that is idle in both rows, 11100 s old with a fresh track as in
    // ProcsPlanTest, so only its size decides. As the one entry, it gives both its own amount and
    // the total.
    void memoryAdviceThreshold() {
        QFETCH(double, bytes);
        QFETCH(bool, mentioned);
        kt::ScriptedRunner runner;
        kv::Snapshot s;
        s.procs = {proc(4211, "/usr/bin/xcodebuild", 11100, bytes)};
        s.tracks.insert(4211, track(now, now));
        const QString advice = kv::Planner::advice(s, 0);
        if (mentioned)
            QCOMPARE(
                advice,
                QStringLiteral("End build and test tools idle for over 2 hours about 100MB — about 100MB in "
                               "total. You can free it from Kelvrin in the tray."));
        else
            QCOMPARE(advice, QStringLiteral("No big developer tools to quit right now. See the biggest programs in the "
                                            "app's memory list."));
    }
};

// PlanFixture has no line here, as it holds no tests of its own. The moc file is included at the
// end because the Q_OBJECT classes are defined in this source file and not in a header.
KELVRIN_TEST(PlannerTextTest)
KELVRIN_TEST(SimsPlanTest)
KELVRIN_TEST(ProcsPlanTest)
KELVRIN_TEST(DevsPlanTest)
KELVRIN_TEST(TrashPlanTest)
KELVRIN_TEST(StoragePlanAndAdviceTest)
#include "tst_planner.moc"
