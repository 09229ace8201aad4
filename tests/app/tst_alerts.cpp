// Alerts and auto-kill: the thresholds, the two-hour throttle of each action, and auto-kill never
// touching a build-queue job or anything below one.
#include "apptestutil.h"
#include "scriptedrunner.h"
#include "testmain.h"

#include "app/alerts.h"
#include "core/clock.h"
#include "core/globals.h"
#include "core/settings.h"
#include "platform/procfs.h"

#include <QFile>
#include <QProcess>
#include <QtTest>
#include <csignal>

namespace {

// Drives kv::Alerts with hand-built snapshots and checks what it asks of its hooks, what it logs
// and when it stays quiet. In the first class the clock reads a variable the tests move, and a
// Recorder stands in for notifying and ending, so the listed tools need not exist. The second
// class starts real processes and leaves the ending hook unset, so the signal goes out for real. A
// fresh home is set up before each test and dropped after it, since the settings and the log are
// checked per test.
constexpr double t0 = 1800000000; // "10:00"

// The hooks hold a pointer to this object, so a Recorder is declared before the Alerts that uses
// it and must not be moved or copied once hooks() was called.
struct Recorder {
    QList<std::pair<QString, QString>> notes;
    QList<QList<qint32>> ended;
    kv::Alerts::Hooks hooks() {
        kv::Alerts::Hooks h;
        h.notify = [this](const QString& t, const QString& b) { notes.append({t, b}); };
        // One inner list is added per call, so ended.size() counts the times tools were ended and
        // not the number of tools.
        h.endTools = [this](const QList<kv::ProcInfo>& tools) {
            QList<qint32> pids;
            for (const kv::ProcInfo& p : tools)
                pids.append(p.pid);
            ended.append(pids);
        };
        // The kind is put into the text so that a test can tell which advice was asked for: the
        // memory note ends in ADVICE0 and the disk note carries ADVICE1.
        h.advice = [](const kv::Snapshot&, int kind) { return QStringLiteral("ADVICE%1").arg(kind); };
        return h;
    }
};

// An xcodebuild that has done nothing for three hours.
kv::ProcInfo idleTool(qint32 pid, qint32 ppid = 1, const QString& name = "xcodebuild") {
    // 20000 seconds is about five and a half hours, so the process is older than the idle time its
    // track claims.
    return at::proc(pid, "/Applications/Xcode.app/Contents/Developer/usr/bin/" + name, 3e8, ppid, 20000);
}

// Both times count back from the fixed t0 and not from now, so they lie further in the past when a
// test moves the clock on. 11000 seconds is just over three hours (10800).
void addIdleTrack(kv::Snapshot& s, qint32 pid) {
    s.tracks.insert(pid, kv::CpuTrack{t0 - 20000, t0 - 11000, 0, 0});
}

// Free memory and disk keep their calm values; only the kernel's pressure value and the swap are
// raised. The build queue stays empty, so a test with a job adds it itself.
kv::Snapshot redWithTools(const QList<kv::ProcInfo>& tools, double swap = 4 * kv::bytesPerGB) {
    kv::Snapshot s = at::calmSnapshot();
    s.kernel = 4;
    s.swapUsed = swap;
    s.procs = tools;
    for (const kv::ProcInfo& p : tools)
        addIdleTrack(s, p.pid);
    return s;
}

// A log that can't be opened reads as no lines. The empty piece after the last line break is
// dropped too.
QStringList logLines() {
    QFile f(kv::logPath);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList lines;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.isEmpty()) lines.append(QString::fromUtf8(line).mid(15)); // after "MM-dd HH:mm:ss "
    return lines;
}

} // namespace

// Alerts are off and auto-kill is on unless a test says otherwise, so the tests of the memory and
// disk notes switch alerts on first.
class AlertsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<kt::TempHome> home;
    double now = t0;

private slots:
    // Qt calls this before each test function and again before each data row, so no row sees the
    // time or the settings left by the one before.
    void init() {
        home = std::make_unique<kt::TempHome>();
        at::useLanguage("en");
        kv::appName = QStringLiteral("Kelvrin");
        now = t0;
        kv::Clock::setForTest([this] { return now; });
        kv::Settings::setAlerts(false);
        kv::Settings::setAutoKill(true);
    }
    // The clock function holds this object, and the process tests below compare with
    // kv::Clock::now(), so it must not stay in place.
    void cleanup() {
        kv::Clock::setForTest({});
        home.reset();
    }

    // The swap limit is inclusive: 4 GB ends the tools and one byte less does not. Much swap alone
    // isn't enough either, since 12 GB under yellow pressure ends nothing.
    void autoKillLimits_data() {
        QTest::addColumn<qint64>("kernel");
        QTest::addColumn<double>("swap");
        QTest::addColumn<bool>("autoKill");
        QTest::addColumn<bool>("ends");
        QTest::newRow("red, exactly 4 GB of swap") << qint64(4) << 4 * kv::bytesPerGB << true << true;
        QTest::newRow("red, just below 4 GB") << qint64(4) << 4 * kv::bytesPerGB - 1 << true << false;
        QTest::newRow("yellow, much swap") << qint64(2) << 12 * kv::bytesPerGB << true << false;
        QTest::newRow("auto-kill off") << qint64(4) << 12 * kv::bytesPerGB << false << false;
    }
    void autoKillLimits() {
        QFETCH(qint64, kernel);
        QFETCH(double, swap);
        QFETCH(bool, autoKill);
        QFETCH(bool, ends);
        kv::Settings::setAutoKill(autoKill);
        Recorder r;
        kv::Alerts alerts(r.hooks());
        kv::Snapshot s = redWithTools({idleTool(4211)}, swap);
        // redWithTools() has set 4 already, so the row's own pressure value must be put in after
        // it.
        s.kernel = kernel;
        alerts.check(s);
        QCOMPARE(r.ended.size(), ends ? 1 : 0);
        // Alerts are off here, yet one note is expected: telling the user about ended tools does
        // not depend on that setting.
        QCOMPARE(r.notes.size(), ends ? 1 : 0);
        if (ends) {
            QCOMPARE(r.ended[0], QList<qint32>{4211});
            QCOMPARE(r.notes[0].first, QStringLiteral("Kelvrin"));
            QCOMPARE(r.notes[0].second,
                     QStringLiteral("Memory pressure was red, so 1 idle build and test tools were ended."));
            // The log line is Korean although the language is English, and it names the tool by
            // the last part of its path.
            QCOMPARE(logLines(), QStringList{"자동 끝내기 1개: xcodebuild"});
        }
    }

    // 501 is a child of the job and 502 a grandchild, so leaving out direct children alone would
    // not pass. All three tools have the same idle track; only their place in the tree differs.
    void aJobAndEverythingBelowItAreNeverCandidates() {
        Recorder r;
        kv::Alerts alerts(r.hooks());
        // 500 is a running job; 501 runs under it and 502 under 501. 600 is on its own.
        kv::ProcInfo job = at::proc(500, "/bin/bash", 1e7, 1, 30000);
        kv::Snapshot s = redWithTools({job, idleTool(501, 500), idleTool(502, 501, "xctest"), idleTool(600)},
                                      8 * kv::bytesPerGB);
        s.queue.running.append(kv::QueueEntry{QStringLiteral("tests"), 500, t0 - 30000, {}});
        alerts.check(s);
        QCOMPARE(r.ended, QList<QList<qint32>>{{600}});

        // However long they stay idle, they stay.
        now += 10 * 86400;
        // 600 was only recorded and is still in the list, so it is taken out. Ten days are well
        // past the two-hour hold, so the job alone is what keeps 501 and 502.
        s.procs.removeLast();
        alerts.check(s);
        QCOMPARE(r.ended.size(), 1);
    }

    // The hold counts from the last ending and not from the last attempt: if the check at 11:00
    // had restarted it, 103 would still be held at 12:00:01.
    void theThrottleHoldsBackTheEndingItself() {
        Recorder r;
        kv::Alerts alerts(r.hooks());
        alerts.check(redWithTools({idleTool(101), idleTool(102)}));
        QCOMPARE(r.ended, (QList<QList<qint32>>{{101, 102}}));
        QCOMPARE(r.notes.last().second,
                 QStringLiteral("Memory pressure was red, so 2 idle build and test tools were ended."));
        now = t0 + 3600; // 11:00: a third one
        alerts.check(redWithTools({idleTool(103)}));
        QCOMPARE(r.ended.size(), 1);
        now = t0 + 7200; // exactly two hours: still held
        alerts.check(redWithTools({idleTool(103)}));
        QCOMPARE(r.ended.size(), 1);
        now = t0 + 7201;
        alerts.check(redWithTools({idleTool(103)}));
        QCOMPARE(r.ended.last(), QList<qint32>{103});
    }

    void redForThreeHoursNotifiesTwice() {
        kv::Settings::setAlerts(true);
        kv::Settings::setAutoKill(false);
        Recorder r;
        kv::Alerts alerts(r.hooks());
        kv::Snapshot s = at::redSnapshot();
        s.swapoutRecent = 300 * 1048576.0;
        QList<double> times;
        // At minute 120 exactly 7200 seconds have passed, which is still held, so the second note
        // comes with the next step, at minute 130. A third would need more than 250 minutes.
        for (int minute = 0; minute <= 180; minute += 10) {
            now = t0 + minute * 60;
            const qsizetype before = r.notes.size();
            alerts.check(s);
            if (r.notes.size() > before) times.append(now - t0);
        }
        QCOMPARE(times, (QList<double>{0, 130 * 60}));
        QCOMPARE(r.notes[0].first, QStringLiteral("Kelvrin — memory pressure red"));
        QCOMPARE(r.notes[0].second, QStringLiteral("Swap writes in the last 5 minutes: 300MB. ADVICE0"));
        QCOMPARE(logLines().first(), QStringLiteral("알림 메모리 빨강 스왑쓰기5분 300MB"));
    }

    void lowDisk_data() {
        QTest::addColumn<double>("disk");
        QTest::addColumn<int>("notes");
        QTest::newRow("exactly 15 GB") << 15 * kv::bytesPerGB << 0;
        QTest::newRow("just below") << 15 * kv::bytesPerGB - 1 << 1;
    }
    void lowDisk() {
        QFETCH(double, disk);
        QFETCH(int, notes);
        kv::Settings::setAlerts(true);
        Recorder r;
        kv::Alerts alerts(r.hooks());
        kv::Snapshot s = at::calmSnapshot(); // memory green
        s.disk = disk;
        alerts.check(s);
        alerts.check(s); // and not again within two hours
        QCOMPARE(r.notes.size(), notes);
        if (notes) {
            // One byte below 15 GB still prints as 15.0 with one decimal.
            QCOMPARE(r.notes[0].first, QStringLiteral("Kelvrin — disk free 15.0GB"));
            QCOMPARE(r.notes[0].second, QStringLiteral("ADVICE1"));
        }
    }

    void alertsOffStillReportAutoKillInKorean() {
        at::useLanguage("ko");
        kv::appName = QStringLiteral("켈브린");
        Recorder r;
        kv::Alerts alerts(r.hooks());
        kv::Snapshot s = redWithTools({idleTool(7)}, 10 * kv::bytesPerGB);
        // 1 GB is far below the disk limit, but alerts are off, so the single note expected below
        // is the one about the ended tool.
        s.disk = kv::bytesPerGB;
        alerts.check(s);
        QCOMPARE(r.ended.size(), 1);
        QCOMPARE(r.notes.size(), 1);
        QCOMPARE(r.notes[0].first, QStringLiteral("켈브린"));
        QCOMPARE(r.notes[0].second,
                 QStringLiteral("메모리 압박 빨강 — 작동하지 않던 빌드·시험 도구 1개를 끝냈습니다."));
    }

    // Each name has its own time, so "swap" being held leaves "disk" free. Setting std::nullopt
    // forgets the time and allows the alert at once.
    void allowedAndSetLastAlert() {
        kv::Alerts alerts;
        QVERIFY(alerts.alertAllowed("swap", t0));
        alerts.setLastAlert("swap", t0);
        QVERIFY(!alerts.alertAllowed("swap", t0 + 7200));
        QVERIFY(alerts.alertAllowed("swap", t0 + 7200.5));
        QVERIFY(alerts.alertAllowed("disk", t0));
        alerts.setLastAlert("swap", std::nullopt);
        QVERIFY(alerts.alertAllowed("swap", t0));
    }

    void notificationBodiesAreEscaped() {
        kt::ScriptedRunner runner;
        runner.otherwise(0, {});
        kv::notify(QStringLiteral("Kelvrin — cleanup finished"),
                        QStringLiteral("Moved <b>My & Co</b>.dmg, Ended 2"));
        // The body goes out with its markup characters as entities, so a file name with <b> in it
        // is shown and not read as bold. The -- ends the options, so text that starts with a dash
        // is not taken for one.
        QCOMPARE(runner.callLines(),
                 QStringList{"/usr/bin/notify-send -- Kelvrin — cleanup finished Moved &lt;b&gt;My &amp; "
                             "Co&lt;/b&gt;.dmg, Ended 2"});
    }
};

// Auto-kill with real processes: the check right before the signal reads the build queue and the
// process tree again, so a job that started after the sample keeps its processes.
class AutoKillProcessTest : public QObject {
    Q_OBJECT
    std::unique_ptr<kt::TempHome> home;
    QString tool;

    // The program path and start ticks are the real ones of the running process, while age and
    // size are made up, because a process started a moment ago would not look idle. A process that
    // is already gone gets an empty name and 0 ticks.
    kv::ProcInfo info(qint64 pid, qint64 ppid) {
        const auto id = kv::platform::processIdentity(static_cast<qint32>(pid));
        kv::ProcInfo p = at::proc(static_cast<qint32>(pid), id ? id->exe : QString(), 3e8,
                                  static_cast<qint32>(ppid), 20000);
        p.startTicks = id ? id->startTicks : 0;
        return p;
    }

private slots:
    void init() {
        home = std::make_unique<kt::TempHome>();
        kv::Settings::setAutoKill(true);
        kv::Settings::setAlerts(false);
        // A stand-in for a test runner: sleep under the name xctest.
        tool = home->file("bin/xctest");
        // QFile::copy makes no folders, so bin/ has to be there first.
        QDir().mkpath(home->file("bin"));
        QVERIFY(QFile::copy("/bin/sleep", tool));
        QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void cleanup() {
        kv::Clock::setForTest({});
        home.reset();
    }

    void aJobThatStartedAfterTheSampleKeepsItsTools() {
        // The job: a shell that runs xctest as its child (": " keeps the shell from replacing itself).
        QProcess job;
        // The first argument after the command text becomes $0, so the tool's path reaches the
        // shell without being part of its script.
        job.start("/bin/sh", {"-c", "\"$0\" 30; :", tool});
        QVERIFY(job.waitForStarted());
        QProcess alone;
        alone.start(tool, {"30"});
        QVERIFY(alone.waitForStarted());
        // The job's child appears a moment after the shell.
        qint64 child = 0;
        QTRY_VERIFY([&] {
            // Until the forked child has started the tool it still carries the shell's name, so
            // the comparison with comm waits for the real xctest.
            for (const auto& e : kv::platform::listProcesses(false))
                if (e.ppid == job.processId() && e.comm == tool) child = e.pid;
            return child != 0;
        }());
        // The slot names the shell's pid and not the tool's, so the tool is spared only if the
        // process tree is followed down from the job.
        QVERIFY(kt::writeFile(kv::heavyDir + "/slots/job/info",
                              QString("name=tests\npid=%1\n").arg(job.processId()).toUtf8()));

        // The sample was taken before the job was registered: it lists the two tools as idle and
        // no running job.
        const double now = kv::Clock::now();
        kv::Snapshot s = at::redSnapshot();
        s.swapUsed = 8 * kv::bytesPerGB;
        // The second tool is really a child of this test; parent 1 makes it look as if it stood on
        // its own.
        s.procs = {info(child, job.processId()), info(alone.processId(), 1)};
        for (const kv::ProcInfo& p : s.procs)
            s.tracks.insert(p.pid, kv::CpuTrack{now - 20000, now - 11000, 0, 0});

        kv::Alerts::Hooks hooks; // the real ending
        QList<QString> notes;
        hooks.notify = [&notes](const QString&, const QString& body) { notes.append(body); };
        kv::Alerts alerts(hooks);
        alerts.check(s);
        QCOMPARE(notes.size(), 1); // both were candidates
        QVERIFY(alone.waitForFinished(3000));
        QCOMPARE(alone.exitStatus(), QProcess::CrashExit); // ended by SIGTERM
        QVERIFY(kv::isAlive(static_cast<qint32>(child)));
        QCOMPARE(job.state(), QProcess::Running);
        // Killing the shell does not end its child, which would sleep on for up to 30 seconds, so
        // the child gets its own signal.
        job.kill();
        job.waitForFinished();
        ::kill(static_cast<pid_t>(child), SIGKILL);
    }
};

KELVRIN_TEST(AlertsTest)
KELVRIN_TEST(AutoKillProcessTest)
#include "tst_alerts.moc"
