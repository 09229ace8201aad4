// The program itself: the --menu printout without any display, and the graphical application on a
// virtual X display, which starts, samples, hands a second start to the first, and quits on SIGTERM.
#include "testmain.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/stat.h>

namespace {

// Starts from the system environment and points HOME and the four XDG folders into the given
// folder, so a program that honours them keeps its settings, data, cache and runtime files there
// and leaves the account running the test alone. The display variables and the Qt platform are
// taken out, so nothing of the tester's desktop is inherited; displayEnvironment() puts back what
// a graphical run needs.
QProcessEnvironment homeEnvironment(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_CACHE_HOME", home + "/.cache");
    env.insert("XDG_RUNTIME_DIR", home + "/run");
    // The XDG base directory specification wants the runtime folder open to its owner alone, so it
    // is made first and then narrowed to 0700, whatever the umask left.
    QDir().mkpath(home + "/run");
    ::chmod(QFile::encodeName(home + "/run").constData(), 0700);
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    return env;
}

// Must be called before the program is started, so that the texts it prints do not depend on the
// locale of the machine. With "ko" the file holds the two lines [General] and appLang=ko.
void setLanguage(const QString& home, const QString& lang) {
    kt::writeFile(home + "/.config/Kelvrin/Kelvrin.conf",
                  QString("[General]\nappLang=%1\n").arg(lang).toUtf8());
}

// Gives an empty string when the file cannot be opened, so the waits below may call it before the
// application has made its log or history: contains() is then false and the wait goes on.
QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// An X server of the test's own on a free display number.
struct VirtualDisplay {
    // The tests declare the display before the application's QProcess, so the application is
    // destroyed first and its X server after it.
    QProcess server;
    // Empty until start() has succeeded, then for instance ":140", the form DISPLAY takes.
    QString display;
    // Tries the numbers 140 to 179 in turn and returns true once one has its socket. False comes
    // back at once when Xvfb cannot be started at all, since another number would not help, or
    // after the last number.
    bool start() {
        for (int n = 140; n < 180; ++n) {
            // A lock file or a socket marks the number as taken, be it by a running server or by
            // what one left behind.
            if (QFile::exists(QString("/tmp/.X%1-lock").arg(n)) ||
                QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n)))
                continue;
            server.start("/usr/bin/Xvfb",
                         {QString(":%1").arg(n), "-screen", "0", "1440x900x24", "-nolisten", "tcp"});
            if (!server.waitForStarted(5000)) return false;
            // A started process is not yet a server that takes clients, so this waits for the
            // socket, up to 100 times 50 ms or about five seconds. A server that exits early ends
            // the wait at once.
            for (int i = 0; i < 100 && server.state() == QProcess::Running; ++i) {
                if (QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n))) {
                    display = QString(":%1").arg(n);
                    return true;
                }
                QThread::msleep(50);
            }
            // The process has to be gone before the next round, because a QProcess that is still
            // running refuses another start().
            server.kill();
            server.waitForFinished();
        }
        return false;
    }
    // SIGTERM comes first so that Xvfb can remove its lock file and socket. The wait after kill()
    // keeps the QProcess from being destroyed while its child still runs.
    ~VirtualDisplay() {
        if (server.state() == QProcess::NotRunning) return;
        server.terminate();
        if (!server.waitForFinished(3000)) {
            server.kill();
            server.waitForFinished();
        }
    }
};

// The environment of the graphical application on the display x.
QProcessEnvironment displayEnvironment(const QString& home, const VirtualDisplay& x) {
    QProcessEnvironment env = homeEnvironment(home);
    // Set after homeEnvironment() has removed the tester's values. x must have been started, or
    // its display is still empty.
    env.insert("DISPLAY", x.display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    return env;
}

} // namespace

// Runs the built program with --menu as a process of its own, once per language, and compares its
// standard output line by line.
class MenuModeTest : public QObject {
    Q_OBJECT

private slots:
    void printsTheMenuWithoutADisplay_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QStringList>("lines");
        // Ten lines are expected in either language: three blank ones, a rule, two items, a rule
        // and three items. Only the words differ.
        QTest::newRow("ko") << "ko"
                            << QStringList{
                                   "",     "",           "",      "————",  "Kelvrin 열기…", "최적화 점검…",
                                   "————", "이용 안내…", "설정…", "끝내기"};
        QTest::newRow("en") << "en" << QStringList{"",
                                                   "",
                                                   "",
                                                   "————",
                                                   "Open Kelvrin…",
                                                   "Optimization check…",
                                                   "————",
                                                   "How to use…",
                                                   "Settings…",
                                                   "Quit"};
    }
    void printsTheMenuWithoutADisplay() {
        QFETCH(QString, lang);
        QFETCH(QStringList, lines);
        QTemporaryDir home;
        setLanguage(home.path(), lang);
        QProcess p;
        p.setProcessEnvironment(homeEnvironment(home.path()));
        p.start(kt::buildDir() + "/kelvrin", {"--menu"});
        QVERIFY(p.waitForFinished(60000));
        // After a crash the exit code means nothing, so the status is checked before it.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QString out = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY(out.endsWith('\n'));
        // The newline that ends the last line would give split() an eleventh, empty entry. Just
        // one is taken off, so a further blank line at the end still fails the comparison.
        out.chop(1);
        QCOMPARE(out.split('\n'), lines);
        // It changes nothing: no history, no login item, no first-run mark.
        QVERIFY(!QFile::exists(home.path() + "/Library/Application Support/Sarvetta/history.jsonl"));
        QVERIFY(!QFile::exists(home.path() + "/.config/autostart/kelvrin.desktop"));
    }
};

// Runs the built program on a virtual display and follows it from outside, through its log,
// history, settings file and exit code. The waits poll with a time limit, so a slow machine passes
// and a stuck program fails.
class GraphicalStartTest : public QObject {
    Q_OBJECT

private slots:
    void startsSamplesAndQuitsOnRequest() {
        if (!QFile::exists("/usr/bin/Xvfb")) QSKIP("Xvfb is not installed");
        VirtualDisplay x;
        QVERIFY2(x.start(), "no virtual display could be started");
        QTemporaryDir home;
        setLanguage(home.path(), "en");
        const QProcessEnvironment env = displayEnvironment(home.path(), x);
        QProcess app;
        app.setProcessEnvironment(env);
        // Merged so that the readAll() at the end also holds standard error, where sanitizers
        // write their reports.
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(kt::buildDir() + "/kelvrin", {});
        QVERIFY(app.waitForStarted());
        const QString logPath = home.path() + "/Library/Logs/Sarvetta.log";
        const QString history = home.path() + "/Library/Application Support/Sarvetta/history.jsonl";
        // Started: the start line; sampled: the run's first history record.
        QTRY_VERIFY_WITH_TIMEOUT(readAll(logPath).contains(" 시작\n"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(readAll(history).contains("\"kind\":\"sample\""), 20000);
        QVERIFY(readAll(logPath).contains("시스템 트레이 없음")); // no tray on a bare X server
        QVERIFY(QFile::exists(home.path() + "/.config/autostart/kelvrin.desktop"));
        QVERIFY(QDir(home.path() + "/Library/Application Support/Sarvetta/heavy/slots").exists());

        // A second start hands over to the first and ends.
        QProcess second;
        // The same environment as the first start, so both share one home and one runtime folder.
        second.setProcessEnvironment(env);
        second.start(kt::buildDir() + "/kelvrin", {});
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(app.state(), QProcess::Running);

        // Let the first-run welcome come up (a modal alert), then ask the application to quit.
        QTRY_VERIFY_WITH_TIMEOUT(
            readAll(home.path() + "/.config/Kelvrin/Kelvrin.conf").contains("firstRunShown=true"), 20000);
        // The mark in the settings tells only that it was written, so the alert gets another
        // second and a half to open.
        QTest::qWait(1500);
        ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(15000));
        // Tells an application that handled SIGTERM and returned from one the signal killed, which
        // QProcess reports as a crash.
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        const QByteArray output = app.readAll();
        // AddressSanitizer reports contain "ERROR" and those of UndefinedBehaviorSanitizer
        // "runtime error", so a build with them fails here even when the exit code is 0.
        QVERIFY2(!output.contains("ERROR") && !output.contains("runtime error"), output.constData());
        // Nothing of it is left listening.
        QVERIFY(QDir(home.path() + "/run").entryList({"kelvrin-*"}, QDir::System).isEmpty());
    }

    // A settings lock that is a FIFO, a folder or a link to /dev/zero holds neither the start nor
    // the quit: the settings written at launch are reported as not saved, and SIGTERM ends it.
    void startsAndQuitsWithABadSettingsLock_data() {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"fifo", "folder", "link to /dev/zero"})
            QTest::newRow(kind) << kind;
    }
    void startsAndQuitsWithABadSettingsLock() {
        QFETCH(QString, kind);
        if (!QFile::exists("/usr/bin/Xvfb")) QSKIP("Xvfb is not installed");
        VirtualDisplay x;
        QVERIFY2(x.start(), "no virtual display could be started");
        QTemporaryDir home;
        setLanguage(home.path(), "en");
        // Put in place before the launch, because the lock is already wanted for the settings
        // written at the start.
        QVERIFY(kt::makeHostileEntry(home.path() + "/.config/Kelvrin/Kelvrin.conf.lock", kind));
        QProcess app;
        app.setProcessEnvironment(displayEnvironment(home.path(), x));
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(kt::buildDir() + "/kelvrin", {});
        QVERIFY(app.waitForStarted());
        const QString logPath = home.path() + "/Library/Logs/Sarvetta.log";
        QTRY_VERIFY_WITH_TIMEOUT(readAll(logPath).contains(" 시작\n"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            readAll(logPath).contains(".lock could not be had, loginRegistered not saved"), 20000);
        ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
        // A quit that waited for a writer on the FIFO, or read /dev/zero to its end, would run
        // into this limit.
        QVERIFY(app.waitForFinished(15000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
    }
};

KELVRIN_TEST(MenuModeTest)
KELVRIN_TEST(GraphicalStartTest)
#include "tst_menu.moc"
