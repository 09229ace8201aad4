/*
 * Tests the tool runner first with real programs from /bin and /usr/bin, checking launch errors,
 * output, timeouts, cancelling and concurrency. The helpers built on it are then tested with a
 * scripted runner, which records each call and returns a chosen result, so no tool is started. The
 * rest covers file dates, process probes and the log. A slot ending in _data supplies rows to the
 * slot of the same name without that ending. The runner and clock replacements are process-wide,
 * so cleanup() removes both, and the log tests create their kt::TempHome before they use
 * kv::logPath.
 */
#include "core/clock.h"
#include "core/globals.h"
#include "core/runner.h"
#include "testmain.h"
#include "testutil.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

#include <climits>
#include <csignal>
#include <memory>
#include <unistd.h>

namespace {
// One recorded call of a scripted runner. The members follow the order of the runner's parameters,
// which lets append({p, a, t}) fill it as an aggregate. It holds copies, because the tests read it
// after the call has returned.
struct Call {
    QString path;
    QStringList arguments;
    double timeout = 0;
};
} // namespace

class RunnerTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after each row as well as after each plain test, also when a failed check
    // has left the slot early. The scripted runners capture locals of their test by reference, so
    // one left installed would write to objects that no longer exist.
    void cleanup() {
        kv::setRunnerForTest({});
        kv::Clock::setForTest({});
    }

    void launchFailureReturnsAtOnce_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing") << QStringLiteral("/nonexistent/kelvrin-tool");
        QTest::newRow("not executable") << QStringLiteral("/etc/passwd");
        QTest::newRow("folder") << QStringLiteral("/tmp");
        // A program called true is normally found through PATH, so a runner that searched there
        // would report 0 here instead of -1.
        QTest::newRow("relative name is not searched in PATH") << QStringLiteral("true");
    }
    void launchFailureReturnsAtOnce() {
        QFETCH(QString, path);
        QElapsedTimer timer;
        timer.start();
        // The 20 s timeout lies far above the 1000 ms limit checked below, so a failed launch that
        // merely waited for its timeout would be noticed.
        const kv::RunResult r = kv::run(path, {}, 20);
        QCOMPARE(r.status, -1);
        QCOMPARE(r.output, QString());
        QVERIFY(timer.elapsed() < 1000);
    }

    void outputAndStatus_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");
        QTest::newRow("stdout then stderr, in order")
            << QStringList{"-c", "printf a; sleep 0.1; printf b >&2"} << 0 << QStringLiteral("ab");
        QTest::newRow("exit code") << QStringList{"-c", "echo x; exit 3"} << 3 << QStringLiteral("x\n");
        // The extra "sh" becomes $0, so "$@" begins at $HOME, and printf repeats its format for
        // each of the three arguments. Had another shell or a joined command line come in between,
        // $HOME would be expanded and "a b" split in two.
        QTest::newRow("arguments are not interpreted")
            << QStringList{"-c", "printf '%s|' \"$@\"", "sh", "$HOME", "a b", "\"q\"\\"} << 0
            << QStringLiteral("$HOME|a b|\"q\"\\|");
        // printf turns the octal escapes into bytes. 0xFF is never valid in UTF-8 and becomes one
        // U+FFFD, while E2 82 AC is the valid encoding of U+20AC, so decoding must resume right
        // after the bad byte.
        QTest::newRow("invalid UTF-8 becomes U+FFFD")
            << QStringList{"-c", "printf 'a\\377b\\342\\202\\254'"} << 0
            << (QStringLiteral("a") + QChar(0xFFFD) + "b" + QChar(0x20AC));
    }
    void outputAndStatus() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, output);
        const kv::RunResult r = kv::run(QStringLiteral("/bin/sh"), arguments, 10);
        QCOMPARE(r.status, status);
        QCOMPARE(r.output, output);
    }

    // More than a pipe holds: the tool must not stall while we wait for it.
    void largeOutputComesWhole() {
        // A runner that waited for the exit before reading would leave head blocked on a full pipe
        // until the timeout. The bytes are all zero, so the size also shows that the output is not
        // cut at the first NUL.
        const kv::RunResult r = kv::run(QStringLiteral("/usr/bin/head"), {"-c", "3000000", "/dev/zero"}, 20);
        QCOMPARE(r.status, 0);
        QCOMPARE(r.output.size(), qsizetype(3000000));
    }

    void stdoutOnlyDropsStderr() {
        const kv::RunResult r = kv::runProcess(QStringLiteral("/bin/sh"), {"-c", "echo oops >&2; echo 12"},
                                               10, kv::ToolOutput::stdoutOnly);
        QCOMPARE(r.status, 0);
        QCOMPARE(r.output, QStringLiteral("12\n"));
    }

    // The run must come back by its timeout (plus the grace for SIGKILL) whatever the tool does.
    void timeoutEndsTheTool_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");
        QTest::addColumn<double>("atLeast");
        QTest::addColumn<double>("atMost");
        // Must equal the 0.5 s that timeoutEndsTheTool() passes to kv::run, as the limits in the
        // rows are seconds counted from it. At t the group gets SIGTERM and at t + g SIGKILL, so a
        // status of 15 or 9 tells which of the two ended the tool.
        const double t = 0.5;
        const double g = kv::runKillGrace;
        QTest::newRow("sleeps past the timeout") << QStringList{"-c", "echo started; exec sleep 30"} << 15
                                                 << QStringLiteral("started\n") << t << t + 1;
        // An ignored signal stays ignored in the programs a shell starts, so the sleep disregards
        // SIGTERM too, and nothing ends before the SIGKILL at t + g.
        QTest::newRow("ignores SIGTERM") << QStringList{"-c", "trap '' TERM; echo started; sleep 30"} << 9
                                         << QStringLiteral("started\n") << t + g << t + g + 1;
        // The shell exits at once with 0, but the sleep has inherited the write end of the pipe,
        // so reading sees no end of file. The run lasts until the signal at t reaches the sleep
        // through the group, and the status remains that of the shell.
        QTest::newRow("background child holds the pipe")
            << QStringList{"-c", "sleep 30 & echo x"} << 0 << QStringLiteral("x\n") << t << t + 1;
        // Outside the tool's process group no signal reaches it: reading stops after the grace.
        QTest::newRow("child in its own session holds the pipe")
            << QStringList{"-c", "setsid sleep 5 & echo x"} << 0 << QStringLiteral("x\n") << t + g
            << t + g + 1;
    }
    void timeoutEndsTheTool() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, output);
        QFETCH(double, atLeast);
        QFETCH(double, atMost);
        QElapsedTimer timer;
        timer.start();
        const kv::RunResult r = kv::run(QStringLiteral("/bin/sh"), arguments, 0.5);
        const double elapsed = static_cast<double>(timer.elapsed()) / 1000.0;
        QCOMPARE(r.status, status);
        QCOMPARE(r.output, output);
        QVERIFY2(elapsed >= atLeast - 0.05 && elapsed <= atMost, qPrintable(QString::number(elapsed)));
        // The next run is not touched by anything left from this one.
        const kv::RunResult next = kv::run(QStringLiteral("/bin/sh"), {"-c", "sleep 0.7; echo ok"}, 5);
        // Sleeping 0.7 s keeps this second run alive for a while, so a late signal meant for the
        // first group would have time to hit it and change its status or output.
        QCOMPARE(next.status, 0);
        QCOMPARE(next.output, QStringLiteral("ok\n"));
    }

    // A cancelled run comes back at once, long before its timeout, with the whole group ended.
    void cancellingEndsTheToolAtOnce() {
        // Atomic because this thread sets it while a pool thread reads it, and captured by
        // reference, so it has to outlive the run. The timer fires from this thread's event loop,
        // which turns inside QTRY_VERIFY_WITH_TIMEOUT; blocking on run.result() straight away
        // would keep the flag from being set.
        std::atomic<bool> cancelled = false;
        QTimer::singleShot(200, [&cancelled] { cancelled = true; });
        QElapsedTimer timer;
        timer.start();
        const QFuture<kv::RunResult> run = QtConcurrent::run([&cancelled] {
            return kv::runStdout(QStringLiteral("/bin/sh"), {"-c", "trap '' TERM; echo started; sleep 30"},
                                 20, cancelled);
        });
        QTRY_VERIFY_WITH_TIMEOUT(run.isFinished(), 5000);
        QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
        // The script ignores SIGTERM, so 9 shows that cancelling goes as far as SIGKILL. What was
        // printed before that is still returned.
        QCOMPARE(run.result().status, 9);
        QCOMPARE(run.result().output, QStringLiteral("started\n"));
    }

    void concurrentRunsKeepTheirOwnOutput() {
        // The 0.2 s pause lets the runs overlap. Each echoes its own index and the results are
        // read in starting order, so output that strayed into another run shows up as a wrong or
        // extra digit.
        QList<QFuture<kv::RunResult>> runs;
        for (int i = 0; i < 8; ++i)
            runs.append(QtConcurrent::run([i] {
                return kv::run(QStringLiteral("/bin/sh"), {"-c", QStringLiteral("sleep 0.2; echo %1").arg(i)},
                               10);
            }));
        for (int i = 0; i < runs.size(); ++i) {
            const kv::RunResult r = runs[i].result();
            QCOMPARE(r.status, 0);
            QCOMPARE(r.output, QStringLiteral("%1\n").arg(i));
        }
    }

    void scriptedRunnerStandsIn() {
        QList<Call> calls;
        kv::setRunnerForTest([&calls](const QString& p, const QStringList& a, double t) {
            calls.append({p, a, t});
            return kv::RunResult{0, QStringLiteral("scripted")};
        });
        // run() and runStdout() both go through the replacement, so the path need not exist.
        // Leaving out the timeout must hand over kv::defaultRunTimeout, and a given one arrives
        // unchanged.
        QCOMPARE(kv::run(QStringLiteral("/usr/bin/tool"), {"x"}).output, QStringLiteral("scripted"));
        QCOMPARE(kv::runStdout(QStringLiteral("/usr/bin/tool"), {"y"}, 3).output, QStringLiteral("scripted"));
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[0].timeout, kv::defaultRunTimeout);
        QCOMPARE(calls[1].arguments, QStringList{"y"});
        QCOMPARE(calls[1].timeout, 3.0);
    }

    void xcrunWithoutSimulatorTool() {
        int calls = 0;
        kv::setRunnerForTest([&calls](const QString&, const QStringList&, double) {
            ++calls;
            return kv::RunResult{0, {}};
        });
        // The flag is global and is put back before the checks, because a failing QCOMPARE returns
        // from the slot and would leave it false for later tests. The status -2 is distinct from
        // the -1 of a failed launch, and the zero calls show that xcrun() gives up before it
        // reaches the runner.
        const bool old = kv::hasSimctl;
        kv::hasSimctl = false;
        const kv::RunResult r = kv::xcrun({"simctl", "list"});
        kv::hasSimctl = old;
        QCOMPARE(r.status, -2);
        QCOMPARE(r.output, QString());
        QCOMPARE(calls, 0);
    }

    void duSizeReadsTheFirstWord_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");
        QTest::addColumn<double>("bytes");
        // du -k counts in units of 1024 bytes, so 123 becomes 125952.
        QTest::newRow("size, tab, path") << 0 << QStringLiteral("123\t/x\n") << 123.0 * 1024;
        // The number counts even with a non-zero status: du still prints a total when it could not
        // read some entry, here 8 * 1024 = 8192 bytes. A result of 0 comes from a first word that
        // is missing or no number, not from the status.
        QTest::newRow("total after an unreadable entry") << 1 << QStringLiteral("8\t/x\n") << 8.0 * 1024;
        QTest::newRow("not a number") << 1 << QStringLiteral("du: cannot read\n") << 0.0;
        QTest::newRow("missing path") << 1 << QString() << 0.0;
        QTest::newRow("nothing printed") << 0 << QString() << 0.0;
    }
    void duSizeReadsTheFirstWord() {
        QFETCH(int, status);
        QFETCH(QString, output);
        QFETCH(double, bytes);
        QList<Call> calls;
        kv::setRunnerForTest([&](const QString& p, const QStringList& a, double t) {
            calls.append({p, a, t});
            return kv::RunResult{status, output};
        });
        QCOMPARE(kv::duSize(QStringLiteral("/x")), bytes);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].path, QStringLiteral("/usr/bin/du"));
        QCOMPARE(calls[0].arguments, (QStringList{"-sk", "/x"}));
        QCOMPARE(calls[0].timeout, 40.0);
    }

    void duSizeOfRealFiles() {
        kt::TempHome home;
        QVERIFY(kt::makeSizedFile(home.file("d/a"), 1 << 20));
        QVERIFY(kt::makeSizedFile(home.file("d/-b"), 1 << 20));
        // A lower bound, because du counts allocated blocks and adds those of the folder itself to
        // the two files of 1 MiB.
        QVERIFY(kv::duSize(home.file("d")) >= 2.0 * (1 << 20));
        QCOMPARE(kv::duSize(home.file("missing")), 0.0);
        // A relative name that looks like an option is still a path.
        const QString old = QDir::currentPath();
        // The working directory belongs to the whole process. It is restored before the check,
        // since a failing QVERIFY would return and leave later tests in this folder.
        QDir::setCurrent(home.file("d"));
        const double dashed = kv::duSize(QStringLiteral("-b"));
        QDir::setCurrent(old);
        QVERIFY(dashed >= 1 << 20);
    }

    void splitFieldsPieces_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("pieces");
        QTest::newRow("runs of blanks and tabs") << QStringLiteral("  12\t /x") << QStringList{"12", "/x"};
        QTest::newRow("empty") << QString() << QStringList{};
        QTest::newRow("only separators") << QStringLiteral(" \t \t") << QStringList{};
        // Only the blank divides this text, giving "a\nb" and "c\n". Text of several lines
        // therefore comes back with the end of one line and the start of the next in the same
        // piece.
        QTest::newRow("line feeds are not separators")
            << QStringLiteral("a\nb c\n") << QStringList{"a\nb", "c\n"};
    }
    void splitFieldsPieces() {
        QFETCH(QString, text);
        QFETCH(QStringList, pieces);
        QCOMPARE(kv::splitFields(text), pieces);
    }

    void modificationTimes() {
        kt::TempHome home;
        QVERIFY(kt::writeFile(home.file("f"), "x"));
        QVERIFY(kt::setMtime(home.file("f"), 1000000000));
        QCOMPARE(kv::modificationTime(home.file("f")), std::optional<double>(1000000000.0));
        // A missing file gives an empty optional, which keeps it apart from a file dated at the
        // epoch, second 0.
        QCOMPARE(kv::modificationTime(home.file("missing")), std::optional<double>());
        // The item itself: a dangling symlink still has a date.
        QVERIFY(QFile::link(home.file("nowhere"), home.file("link")));
        QVERIFY(kv::modificationTime(home.file("link")).has_value());
    }

    void isAliveProbes_data() {
        QTest::addColumn<qint32>("pid");
        QTest::addColumn<bool>("alive");
        QTest::newRow("own pid") << static_cast<qint32>(::getpid()) << true;
        // Linux keeps process IDs far below INT_MAX, so this one cannot belong to a running
        // process by chance.
        QTest::newRow("no such process") << qint32(INT_MAX) << false;
        // kill(0) and kill(-1) would address process groups, not a process.
        QTest::newRow("zero") << qint32(0) << false;
        QTest::newRow("minus one") << qint32(-1) << false;
        // This is the test's own process group, which exists, so a bare kill(pid, 0) would
        // succeed. The answer false requires the sign to be checked first.
        QTest::newRow("negative") << qint32(-static_cast<qint32>(::getpgrp())) << false;
    }
    void isAliveProbes() {
        QFETCH(qint32, pid);
        QFETCH(bool, alive);
        QCOMPARE(kv::isAlive(pid), alive);
    }

    // An ended process is gone for isAlive, also while nobody has reaped it (a zombie).
    void isAliveAfterExit_data() {
        QTest::addColumn<bool>("reaped");
        QTest::newRow("ended and reaped") << true;
        QTest::newRow("ended, never reaped (a zombie)") << false;
    }
    void isAliveAfterExit() {
        QFETCH(bool, reaped);
        qint32 pid = 0;
        QProcess child;
        std::unique_ptr<kt::Zombie> zombie;
        if (reaped) {
            child.start(QStringLiteral("/bin/true"), {});
            QVERIFY(child.waitForStarted());
            // Read while the child is still known to QProcess, since processId() returns 0 once no
            // program is running. waitForFinished() then reaps it.
            pid = static_cast<qint32>(child.processId());
            QVERIFY(child.waitForFinished());
        } else {
            zombie = std::make_unique<kt::Zombie>();
            QVERIFY(zombie->pid() > 0);
            pid = static_cast<qint32>(zombie->pid());
            // Shows that a successful kill(pid, 0) is not enough for isAlive(). The unique_ptr
            // keeps the zombie unreaped until the slot ends, so it still exists at the final
            // check.
            QCOMPARE(::kill(pid, 0), 0); // still answers the signal
        }
        QVERIFY(!kv::isAlive(pid));
    }

    // The start-up question for the simulator tool goes through the tool runner with its
    // timeout, so a selector that hangs cannot hold the start; every failure answers false.
    void simulatorToolIsAskedThroughTheRunner_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output"); // DEV stands for a developer folder holding simctl
        QTest::addColumn<bool>("found");
        // The line feed has to be trimmed before the path is used, or simctl would not be found in
        // that folder.
        QTest::newRow("developer folder with simctl") << 0 << "DEV\n" << true;
        QTest::newRow("developer folder without simctl") << 0 << "DEV/none\n" << false;
        // The printed folder does hold simctl, so only the status can make this false.
        QTest::newRow("non-zero status") << 1 << "DEV\n" << false;
        QTest::newRow("ended by the timeout") << 15 << "" << false;
        QTest::newRow("did not start") << -1 << "" << false;
        QTest::newRow("only blanks") << 0 << " \n" << false;
    }
    void simulatorToolIsAskedThroughTheRunner() {
        QFETCH(int, status);
        QFETCH(QString, output);
        QFETCH(bool, found);
        if (QFileInfo::exists(QStringLiteral("/Applications/Xcode.app/Contents/Developer/usr/bin/simctl")))
            QSKIP("an Xcode at the fixed path answers for every row");
        QTemporaryDir dir;
        const QString selector = dir.filePath(QStringLiteral("xcode-select"));
        // If detection started the selector itself instead of going through the runner, this
        // script would hold it for 600 s. The scripted runner never executes it.
        QVERIFY(kt::writeFile(selector, "#!/bin/sh\nsleep 600\n"));
        QVERIFY(QFile::setPermissions(selector, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(kt::writeFile(dir.filePath(QStringLiteral("Dev/usr/bin/simctl")), ""));
        QList<Call> calls;
        kv::setRunnerForTest([&](const QString& p, const QStringList& a, double t) {
            calls.append({p, a, t});
            // replace() edits in place, so it works on a temporary copy and the fetched row keeps
            // its DEV placeholder.
            return kv::RunResult{status, QString(output).replace(QStringLiteral("DEV"), dir.filePath("Dev"))};
        });
        QCOMPARE(kv::detectSimctlWith(selector), found);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].path, selector);
        QCOMPARE(calls[0].arguments, QStringList{QStringLiteral("-p")});
        QVERIFY(calls[0].timeout > 0 && calls[0].timeout <= kv::defaultRunTimeout);
    }

    void notifyPassesTitleAndBodyUnchanged() {
        QList<Call> calls;
        kv::setRunnerForTest([&calls](const QString& p, const QStringList& a, double t) {
            calls.append({p, a, t});
            return kv::RunResult{1, QStringLiteral("no session")};
        });
        // Both texts begin like options, and the "--" in front of them makes notify-send take them
        // as plain text. They travel as separate arguments without a shell, so quotes, backslashes
        // and $(rm) need no escaping. The scripted status 1 is not reported to the caller.
        const QString title = QStringLiteral("-t \"quoted\" \\ $(rm)");
        const QString body = QStringLiteral("--help 'x' `y`");
        kv::notify(title, body);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].path, QStringLiteral("/usr/bin/notify-send"));
        QCOMPARE(calls[0].arguments, (QStringList{"--", title, body}));
        QCOMPARE(calls[0].timeout, 10.0);
        // The desktop reads markup in the body: a file name is shown, not interpreted.
        kv::notify(title, QStringLiteral("<b>My & Co</b>.dmg"));
        QCOMPARE(calls.size(), 2);
        // Ampersands have to be escaped before the angle brackets. In the other order the
        // ampersands of the new entities would be escaped again, and the reader would see entity
        // codes instead of the file name.
        QCOMPARE(calls[1].arguments, (QStringList{"--", title, "&lt;b&gt;My &amp; Co&lt;/b&gt;.dmg"}));
    }

    void logWritesTimeStampedLines() {
        kt::TempHome home;
        // Built in local time, which is also what the log prints, so the expected text holds in
        // any time zone. The clock lambda takes it by value because it stays installed until
        // cleanup(), after this local is gone.
        const QDateTime at(QDate(2024, 3, 7), QTime(9, 5, 2));
        kv::Clock::setForTest([at] { return static_cast<double>(at.toMSecsSinceEpoch()) / 1000.0; });
        // The folder is absent at first, so the first log() call has to create it as well as the
        // file.
        QVERIFY(!QFileInfo::exists(home.file("Library/Logs")));
        kv::log(QStringLiteral("시작"));
        kv::log(QStringLiteral("second"));
        QFile f(kv::logPath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()),
                 QStringLiteral("03-07 09:05:02 시작\n03-07 09:05:02 second\n"));
    }

    void logRestartsPastTheLimit_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("kept");
        QTest::newRow("exactly 1,000,000 bytes is appended to") << qint64(1000000) << true;
        QTest::newRow("1,000,001 bytes starts a new file") << qint64(1000001) << false;
    }
    void logRestartsPastTheLimit() {
        QFETCH(qint64, size);
        QFETCH(bool, kept);
        kt::TempHome home;
        QVERIFY(kt::writeFile(kv::logPath, QByteArray(size, 'x')));
        kv::log(QStringLiteral("new"));
        QFile f(kv::logPath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        QVERIFY(data.endsWith(" new\n"));
        // The size is tested before the line is added, and only a size above 1,000,000 starts a
        // new file. The pattern text is as long as a real line, 19 bytes, so the first row ends at
        // 1,000,019 bytes and the second at 19.
        QCOMPARE(data.size(), (kept ? size : 0) + qsizetype(QByteArray("MM-dd HH:mm:ss new\n").size()));
    }

    // Whatever is in the log's place, a line costs no wait and goes nowhere else: it is lost.
    void logNeverBlocksNorFollowsALink_data() {
        QTest::addColumn<QString>("kind");
        // Opening a FIFO for writing normally blocks until a reader appears, and there is none
        // here.
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("folder") << "folder";
        QTest::newRow("link to /dev/zero") << "link to /dev/zero";
        QTest::newRow("link to a file of the user") << "link to a file";
        QTest::newRow("link to a file that does not exist") << "dangling link";
    }
    void logNeverBlocksNorFollowsALink() {
        QFETCH(QString, kind);
        kt::TempHome home;
        const QString target = home.file("notes.txt");
        if (kind == "link to a file") QVERIFY(kt::writeFile(target, "mine\n"));
        // Takes "dangling link" by its ending and "link to a file" by equality. "link to
        // /dev/zero" matches neither and goes to makeHostileEntry() with the FIFO and the folder.
        // The parent folder is made here because QFile::link() does not create it.
        if (kind.endsWith("link") || kind == "link to a file") {
            QVERIFY(QDir().mkpath(QFileInfo(kv::logPath).absolutePath()));
            QVERIFY(QFile::link(target, kv::logPath));
        } else {
            QVERIFY(kt::makeHostileEntry(kv::logPath, kind));
        }
        const QFileInfo before(kv::logPath);
        QElapsedTimer timer;
        timer.start();
        kv::log(QStringLiteral("could not move something"));
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
        const QFileInfo after(kv::logPath);
        QCOMPARE(after.isSymLink(), before.isSymLink());
        QCOMPARE(after.isDir(), before.isDir());
        if (kind == "link to a file") {
            QFile f(target);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("mine\n"));
        }
        // An open that followed the link with permission to create would have made the target.
        if (kind == "dangling link") QVERIFY(!QFileInfo::exists(target));
    }

    void logLinesStayWholeUnderConcurrency() {
        kt::TempHome home;
        QList<QFuture<void>> writers;
        for (int w = 0; w < 8; ++w)
            writers.append(QtConcurrent::run([w] {
                for (int i = 0; i < 200; ++i)
                    kv::log(QStringLiteral("writer %1 line %2 %3")
                                .arg(w)
                                .arg(i)
                                .arg(QString(40, QLatin1Char('z'))));
            }));
        for (QFuture<void>& f : writers)
            f.waitForFinished();
        QFile f(kv::logPath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        // 8 writers with 200 lines each. A line has at most 74 bytes, about 118,000 in total, so
        // the log stays well below the size at which it starts afresh and no line is lost that
        // way.
        QCOMPARE(lines.size(), 1600);
        static const QRegularExpression shape(
            QStringLiteral("^\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d writer \\d line \\d+ z{40}$"));
        // The pattern is anchored at both ends, so a line cut short or mixed with another fails
        // even if the count happens to fit.
        for (const QString& line : lines)
            QVERIFY2(shape.match(line).hasMatch(), qPrintable(line));
    }
};

// The moc output is included after the class because Q_OBJECT is used in a .cpp file, and the
// generated code needs the full class definition.
KELVRIN_TEST(RunnerTest)
#include "tst_runner.moc"
