/*
 * Checks that ending a process touches only the exact instance that was looked at, and that the
 * sentence given back matches what happened. The signalling tests start sleepers as child
 * processes, read their executable path and start ticks into a DashProc through procOf, falsify
 * one part where the case calls for it, and hand the result to endProcess or terminateIfSame.
 * Whether a signal arrived is then judged from the child itself: it ends, or it is still running a
 * moment later. The sleeper copy made in initTestCase has to exist first. Cases that need a
 * seccomp filter or control over the next pid are skipped where the machine does not allow them.
 */
#include "core/endprocess.h"
#include "core/globals.h"
#include "platform/procfs.h"
#include "platform/userdefaults.h"
#include "testmain.h"
#include "testutil.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent>
#include <QtTest>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {
// The expected sentences are compared whole, so a change of wording in endProcess has to be
// repeated here. They are the English versions, which is why the tests using them set appLang to
// "en" first.
const QString alreadyEnded = QStringLiteral("It has already ended.");
const QString changed = QStringLiteral("That process changed in the meantime, so nothing was done.");
const QString protectedText =
    QStringLiteral("This one is needed by the system or is not yours, so it cannot be ended.");
const QString ended = QStringLiteral("Ended. The app it belongs to may start it again.");
const QString stillRunning =
    QStringLiteral("A quit signal was sent but it has not ended yet. It may be finishing its work.");
const QString notSent = QStringLiteral("The quit signal could not be sent. It is still running.");

// Makes SIGTERM fail with EPERM on the calling thread only (a seccomp filter dies with its
// thread), as a confinement does that lets a program look at a process but not signal it.
bool denySigtermOnThisThread() {
#if defined(__x86_64__)
    constexpr unsigned arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned arch = AUDIT_ARCH_AARCH64;
#else
    // With no known audit architecture the filter cannot tell system call numbers apart, so the
    // caller gets false and skips its test.
    return false;
#endif
    // Jump offsets count from the instruction after the jump, so adding or removing a line means
    // recounting them. For example, the pidfd_send_signal test is entry 4 and its offset 3 lands
    // on entry 8, the EPERM return. That call is refused whatever its signal, while kill is
    // refused only if its second argument is SIGTERM: kill(pid, 0) still works as a check for
    // existence, and so does the SIGKILL used for cleanup.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_send_signal, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_kill, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SIGTERM, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    // The order matters: without extra privileges the kernel accepts a filter only after
    // no_new_privs is set. Neither setting can be undone for this thread, so call this only on a
    // thread that is about to end.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}
} // namespace

// Every process signalled here is a sleep this test started itself.
class EndProcessTest : public QObject {
    Q_OBJECT

    QTemporaryDir bin_{QDir::tempPath() + "/kelvrin-bin-XXXXXX"};
    QString sleeper_; // a copy of sleep outside the protected system folders

    bool startSleeper(QProcess& p, const QString& program, const QStringList& args) {
        p.start(program, args);
        return p.waitForStarted();
    }

    // Takes the snapshot that endProcess later compares with the live process. If the identity
    // cannot be read, comm stays empty, so callers check comm (and the start ticks where they
    // matter) before relying on the result.
    kv::DashProc procOf(const QProcess& p) {
        kv::DashProc d;
        d.pid = static_cast<qint32>(p.processId());
        const auto id = kv::platform::processIdentity(d.pid);
        if (id) {
            d.comm = id->exe;
            d.startTicks = id->startTicks;
        }
        d.name = QStringLiteral("sleep");
        return d;
    }

    // The exec in a shell line has happened once the process shows the sleeper as its executable.
    bool waitForExe(qint32 pid, const QString& exe) {
        // Polls for at most about two seconds, 200 rounds of 10 ms, so a failed exec makes the
        // test fail instead of hang.
        for (int i = 0; i < 200; ++i) {
            const auto id = kv::platform::processIdentity(pid);
            if (id && id->exe == exe) return true;
            QThread::msleep(10);
        }
        return false;
    }

    // SIGKILL cannot be ignored, so this also ends the sleeper that ignores SIGTERM. Waiting
    // afterwards reaps the child; without that its pid would stay taken by a zombie, and the
    // "reaped" and "reused" cases below depend on the pid being free. When a failed check leaves a
    // test early, the QProcess destructor kills the child instead.
    static void stop(QProcess& p) {
        p.kill();
        p.waitForFinished();
    }

private slots:
    // Qt Test runs this before the other tests and does not run them if it fails, so they can take
    // sleeper_ as present and executable.
    void initTestCase() {
        QVERIFY(bin_.isValid());
        sleeper_ = bin_.path() + "/sleep";
        QVERIFY(QFile::copy(QStringLiteral("/usr/bin/sleep"), sleeper_));
        QVERIFY(QFile::setPermissions(sleeper_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // Each row pairs a pid with a path that need not be the process's real executable. Rows about
    // paths use a live child, because a pid that cannot be looked up already counts as protected
    // and would hide what the path rule says. For kinds 1 and 2 the pid column is only a
    // placeholder that the test overwrites.
    void protectionRules_data() {
        QTest::addColumn<int>("pidKind"); // 0: the given pid, 1: our live child, 2: our own pid
        QTest::addColumn<qint32>("pid");
        QTest::addColumn<QString>("comm");
        QTest::addColumn<bool>("isProtected");
        QTest::newRow("pid 1") << 0 << 1 << "/opt/x/tool" << true;
        QTest::newRow("pid 0") << 0 << 0 << "/opt/x/tool" << true;
        QTest::newRow("negative pid") << 0 << -5 << "/opt/x/tool" << true;
        QTest::newRow("own pid") << 2 << 0 << "/opt/x/tool" << true;
        // On Linux /usr holds every packaged app: a path there says nothing by itself.
        QTest::newRow("/usr/libexec") << 1 << 0 << "/usr/libexec/helper" << false;
        QTest::newRow("/usr/bin app") << 1 << 0 << "/usr/bin/blender" << false;
        // Same folder as the blender row above but the opposite answer, so here the program's name
        // decides and not its location.
        QTest::newRow("the compositor") << 1 << 0 << "/usr/bin/gnome-shell" << true;
        QTest::newRow("the sound server") << 1 << 0 << "/usr/bin/pipewire" << true;
        QTest::newRow("a GNOME settings daemon") << 1 << 0 << "/usr/libexec/gsd-color" << true;
        // Session helpers: ending one drops keys, settings or panel plugins under the user's feet.
        QTest::newRow("ssh-agent") << 1 << 0 << "/usr/bin/ssh-agent" << true;
        QTest::newRow("GNOME's ssh agent") << 1 << 0 << "/usr/libexec/gcr-ssh-agent" << true;
        QTest::newRow("gpg-agent") << 1 << 0 << "/usr/bin/gpg-agent" << true;
        QTest::newRow("the keyring") << 1 << 0 << "/usr/bin/gnome-keyring-daemon" << true;
        QTest::newRow("KDE's wallet") << 1 << 0 << "/usr/bin/kwalletd" << true;
        QTest::newRow("Xfce's settings store")
            << 1 << 0 << "/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd" << true;
        QTest::newRow("an Xfce panel plugin's wrapper")
            << 1 << 0 << "/usr/lib/x86_64-linux-gnu/xfce4/panel/wrapper-2.0" << true;
        QTest::newRow("an old panel plugin's wrapper")
            << 1 << 0 << "/usr/lib/x86_64-linux-gnu/xfce4/panel/wrapper-1.0" << true;
        QTest::newRow("the polkit agent of GNOME")
            << 1 << 0 << "/usr/lib/policykit-1-gnome/polkit-gnome-authentication-agent-1" << true;
        QTest::newRow("the polkit agent of Xfce") << 1 << 0 << "/usr/libexec/xfce-polkit" << true;
        QTest::newRow("the polkit agent of LXQt") << 1 << 0 << "/usr/bin/lxqt-policykit-agent" << true;
        // Begins with the protected name ssh-agent but is not protected: a name has to match as a
        // whole, not by its beginning.
        QTest::newRow("an agent of a name no list holds") << 1 << 0 << "/usr/bin/ssh-agent-proxy" << false;
        QTest::newRow("/System/Library") << 1 << 0 << "/System/Library/x/y" << true;
        QTest::newRow("/private/var/db") << 1 << 0 << "/private/var/db/z" << true;
        QTest::newRow("/bin") << 1 << 0 << "/bin/sleep" << false;
        // The folder is an ordinary user's, so the name alone protects it. The next row differs
        // only in the case of one letter and is not protected.
        QTest::newRow("Finder anywhere") << 1 << 0 << "/Users/me/Finder" << true;
        QTest::newRow("name rule is case-sensitive") << 1 << 0 << "/Users/me/finder" << false;
        QTest::newRow("prefix rule is exact") << 1 << 0 << "/usrlocal/tool" << false;
        QTest::newRow("an ordinary live process") << 1 << 0 << "/opt/x/tool" << false;
        // INT_MAX lies far above the highest pid Linux hands out, so this process cannot exist.
        // The path is the harmless one from the row above, which shows that the failed lookup
        // alone makes the answer true.
        QTest::newRow("no such process") << 0 << INT_MAX << "/opt/x/tool" << true;
    }
    void protectionRules() {
        QFETCH(int, pidKind);
        QFETCH(qint32, pid);
        QFETCH(QString, comm);
        QFETCH(bool, isProtected);
        QProcess child;
        if (pidKind == 1) {
            QVERIFY(startSleeper(child, sleeper_, {"30"}));
            pid = static_cast<qint32>(child.processId());
        } else if (pidKind == 2) {
            pid = static_cast<qint32>(::getpid());
        }
        QCOMPARE(kv::isProtectedProcess(pid, comm), isProtected);
        if (pidKind == 1) stop(child);
    }

    // Pins the sizes of both lists, so an entry added or lost by accident shows up here. A
    // deliberate change has to update the number as well.
    void tables() {
        QCOMPARE(kv::protectedPathPrefixes().size(), 3);
        QCOMPARE(kv::protectedProcessNames().size(), 19);
    }

    // Each row spoils one thing only: the path, the start time, or the kind of program. A shift of
    // a single tick is enough to count as another process, since a reused pid may belong to a
    // program with the same executable.
    void nothingIsSentToAChangedOrProtectedProcess_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("comm");      // empty: the process's own
        QTest::addColumn<qint64>("startShift"); // added to the real start time
        QTest::addColumn<QString>("sentence");
        QTest::newRow("another executable now") << "sleeper"
                                                << "/opt/other/tool" << qint64(0) << changed;
        QTest::newRow("same executable, later start (pid reused)") << "sleeper"
                                                                   << "" << qint64(1) << changed;
        QTest::newRow("a session program") << "session"
                                           << "" << qint64(0) << protectedText;
    }
    void nothingIsSentToAChangedOrProtectedProcess() {
        QFETCH(QString, program);
        QFETCH(QString, comm);
        QFETCH(qint64, startShift);
        QFETCH(QString, sentence);
        kt::TempHome home;
        kv::defaults::setString(QStringLiteral("appLang"), QStringLiteral("en"));
        QProcess child;
        QString exe = program == "sleeper" ? sleeper_ : program;
        if (program == "session") { // the sleeper under the name of the desktop's sound server
            exe = bin_.path() + "/wireplumber";
            // QFile::copy refuses to overwrite, so an existing copy is accepted. The copy keeps
            // the sleeper's permissions and can be run at once.
            QVERIFY(QFile::exists(exe) || QFile::copy(sleeper_, exe));
        }
        QVERIFY(startSleeper(child, exe, {"30"}));
        kv::DashProc d = procOf(child);
        // Without a real path and start time the rows would be refused for the wrong reason, and
        // the comparison below would prove nothing.
        QVERIFY(!d.comm.isEmpty() && d.startTicks > 0);
        if (!comm.isEmpty()) d.comm = comm;
        d.startTicks += startShift;
        QCOMPARE(kv::endProcess(d), sentence);
        QVERIFY(!child.waitForFinished(300)); // still running: no signal reached it
        stop(child);
    }

    // The one SIGTERM path of endProcess and the plans' runs: only the checked instance is hit,
    // also when its pid is given to another process between the check and the signal.
    void terminateIfSame_data() {
        // The result is stored as an int, so the enum needs no metatype declaration. The childEnds
        // column is not looked at for "reaped" and "reused", where the child is already gone
        // before the check on it would come.
        QTest::addColumn<QString>("kase");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("childEnds");
        using R = kv::TerminateResult;
        QTest::newRow("the same instance") << "same" << int(R::sent) << true;
        // A start time of 0 means unknown and is not compared, so the matching executable path is
        // enough for the signal to be sent.
        QTest::newRow("start time unknown") << "no start" << int(R::sent) << true;
        QTest::newRow("another executable") << "exe" << int(R::changed) << false;
        QTest::newRow("a later start") << "start" << int(R::changed) << false;
        QTest::newRow("refused by the caller") << "refused" << int(R::refused) << false;
        QTest::newRow("ended and reaped") << "reaped" << int(R::gone) << false;
        // Expects gone, not changed: the identity check has already passed when the pid changes
        // hands, and the signal must still miss the newcomer.
        QTest::newRow("pid reused after the check") << "reused" << int(R::gone) << false;
    }
    void terminateIfSame() {
        QFETCH(QString, kase);
        QFETCH(int, result);
        QFETCH(bool, childEnds);
        QProcess child;
        QVERIFY(startSleeper(child, sleeper_, {"30"}));
        kv::DashProc d = procOf(child);
        QVERIFY(!d.comm.isEmpty() && d.startTicks > 0);
        if (kase == "no start") d.startTicks = 0;
        if (kase == "exe") d.comm = "/opt/other/tool";
        if (kase == "start") d.startTicks += 1;
        if (kase == "reaped") stop(child);
        QProcess reuser; // the process that gets the checked pid
        bool reused = false;
        // Stands in for the caller's last say, which terminateIfSame asks for before it signals.
        // In the "reused" case it also does the damage: it ends the child and tries to give its
        // pid to another process, then agrees as if nothing had happened.
        const auto mayEnd = [&] {
            if (kase == "refused") return false;
            if (kase != "reused") return true;
            stop(child);
            QFile lastPid("/proc/sys/kernel/ns_last_pid");
            // The kernel gives out the pid after the last one, so writing 3999 makes 4000 likely
            // for the next process. Another program may start in between and take it, hence up to
            // 50 tries. Writing the file needs privileges; if it cannot be opened, the loop stops
            // and reused stays false.
            for (int attempt = 0; attempt < 50 && !reused; ++attempt) {
                if (!lastPid.open(QIODevice::WriteOnly)) break;
                lastPid.write(QByteArray::number(d.pid - 1));
                lastPid.close();
                if (!startSleeper(reuser, sleeper_, {"30"})) break;
                reused = static_cast<qint32>(reuser.processId()) == d.pid;
                if (!reused) stop(reuser);
            }
            return true;
        };
        const kv::TerminateResult got = kv::terminateIfSame(d.pid, d.comm, d.startTicks, mayEnd);
        // This has to come before the result is compared: if the pid was not handed over, the run
        // did not exercise the case, and its result says nothing about it.
        if (kase == "reused" && !reused) QSKIP("the pid could not be handed to another process here");
        QCOMPARE(int(got), result);
        if (kase == "reused") {
            QVERIFY(!reuser.waitForFinished(300)); // the newcomer heard nothing
            stop(reuser);
            return;
        }
        // A child that should end gets up to five seconds, so a slow machine does not fail the
        // test. One that should survive is watched for 300 ms, and running out of that time is the
        // expected outcome.
        if (kase != "reaped") QCOMPARE(child.waitForFinished(childEnds ? 5000 : 300), childEnds);
        stop(child);
    }

    void alreadyEndedProcess() {
        kt::TempHome home;
        kv::defaults::setString(QStringLiteral("appLang"), QStringLiteral("en"));
        QProcess child;
        QVERIFY(startSleeper(child, sleeper_, {"0"}));
        kv::DashProc d = procOf(child);
        // A sleep of 0 seconds may be over before procOf reads it, which would leave comm empty.
        // The path is therefore filled in by hand.
        d.comm = sleeper_;
        QVERIFY(child.waitForFinished());
        QCOMPARE(kv::endProcess(d), alreadyEnded);
        // The same DashProc is used again with another language, which shows that the sentence is
        // chosen at the time of the call.
        kv::defaults::setString(QStringLiteral("appLang"), QStringLiteral("ko"));
        QCOMPARE(kv::endProcess(d), QStringLiteral("이미 끝나 있습니다."));
    }

    void endsAProcessThatQuits() {
        kt::TempHome home;
        kv::defaults::setString(QStringLiteral("appLang"), QStringLiteral("en"));
        QProcess child;
        QVERIFY(startSleeper(child, sleeper_, {"30"}));
        const kv::DashProc d = procOf(child);
        QCOMPARE(d.comm, sleeper_);
        QElapsedTimer timer;
        timer.start();
        // endProcess waits for the process to disappear, and a child nobody reaps stays behind as
        // a zombie. It therefore runs on another thread while this one, which owns the QProcess,
        // does the reaping.
        QFuture<QString> result = QtConcurrent::run([d] { return kv::endProcess(d); });
        // This thread reaps the child, as its parent would.
        QVERIFY(child.waitForFinished(5000));
        // QProcess reports death by a signal as CrashExit; a sleep that simply ran out would give
        // NormalExit.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QCOMPARE(result.result(), ended);
        // Well below the wait of about three seconds seen with a process that ignores the signal,
        // so endProcess must return once the process is gone and not sit out its full time.
        QVERIFY(timer.elapsed() < 1500);
    }

    // The process is there and ours, but the signal is refused: that is said, and nothing is
    // waited for as if it had gone out.
    void aSignalThatCannotBeSentIsAFailure() {
        kt::TempHome home;
        kv::defaults::setString(QStringLiteral("appLang"), QStringLiteral("en"));
        QProcess child;
        QVERIFY(startSleeper(child, sleeper_, {"30"}));
        const kv::DashProc d = procOf(child);
        QVERIFY(!d.comm.isEmpty());
        bool filtered = false;
        QString sentence;
        QElapsedTimer timer;
        timer.start();
        // The filter stays for the life of its thread, so a fresh std::thread is used; a pool
        // thread would carry it into later work. The join makes filtered and sentence readable
        // here without a lock.
        std::thread worker([&] {
            filtered = denySigtermOnThisThread();
            if (filtered) sentence = kv::endProcess(d);
        });
        worker.join();
        if (!filtered) QSKIP("no seccomp filter can be installed here");
        QCOMPARE(sentence, notSent);
        QVERIFY(timer.elapsed() < 1500);
        QVERIFY(!child.waitForFinished(300));
        stop(child);
    }

    void reportsAProcessThatIgnoresTheSignal() {
        kt::TempHome home;
        kv::defaults::setString(QStringLiteral("appLang"), QStringLiteral("en"));
        QProcess child;
        // An ignored signal stays ignored across exec, so the sleep that replaces the shell does
        // not react to SIGTERM either. The argument after the script becomes $0, which passes the
        // sleeper's path without quoting it into the script. The pid stays the same.
        QVERIFY(
            startSleeper(child, QStringLiteral("/bin/sh"), {"-c", "trap '' TERM; exec \"$0\" 30", sleeper_}));
        const qint32 pid = static_cast<qint32>(child.processId());
        // Taken any earlier, the snapshot could hold the shell's path, and endProcess would answer
        // that the process had changed.
        QVERIFY(waitForExe(pid, sleeper_));
        const kv::DashProc d = procOf(child);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(kv::endProcess(d), stillRunning);
        // Shows that the full wait of about three seconds was given before the process was
        // reported as still running. The bound sits slightly lower to allow for timer rounding.
        QVERIFY(timer.elapsed() >= 2900);
        QCOMPARE(child.state(), QProcess::Running);
        stop(child);
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in this source
// file: the generated code has to be compiled with it, and Qt Test finds the private slots through
// it.
KELVRIN_TEST(EndProcessTest)
#include "tst_endprocess.moc"
