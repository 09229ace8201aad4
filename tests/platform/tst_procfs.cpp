// The process list from a /proc tree: stat parsing after the last ")", the executable path and
// its fallbacks, command lines only where the rules read them, footprints only for our own.
#include "testmain.h"
#include "testutil.h"

#include "platform/procfs.h"
#include "platform/rawtext.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

using kv::platform::ProcEntry;

namespace {
std::optional<ProcEntry> find(const QList<ProcEntry>& list, qint32 pid) {
    for (const ProcEntry& e : list)
        if (e.pid == pid) return e;
    return std::nullopt;
}
qint64 pageKB() {
    return ::sysconf(_SC_PAGESIZE) / 1024;
}

// A /proc/[pid]/stat line with the fields the list reads (CPU time: utime + stime ticks).
QByteArray statLine(qint32 pid, const QByteArray& name, qint64 startTicks, qint64 rssPages, qint32 ppid = 1,
                    qint64 cpuTicks = 15, char state = 'S') {
    return QByteArray::number(pid) + " (" + name + ") " + state + ' ' + QByteArray::number(ppid) + ' ' +
           QByteArray::number(pid) + ' ' + QByteArray::number(pid) + " 0 -1 0 0 0 0 0 " +
           QByteArray::number(cpuTicks - 5) + " 5 0 0 20 0 1 0 " + QByteArray::number(startTicks) + " 1000 " +
           QByteArray::number(rssPages) + "\n";
}

// statm: size, resident and shared pages, then text, lib, data and dt.
QByteArray statmLine(qint64 residentPages, qint64 sharedPages, qint64 sizePages = 5000) {
    return QByteArray::number(sizePages) + ' ' + QByteArray::number(residentPages) + ' ' +
           QByteArray::number(sharedPages) + " 20 0 300 0\n";
}

// The processes whose CPU time the listing is asked for in the tests below.
bool makeIsTracked(const QString& comm, const QString&) {
    return comm.endsWith(u"/make");
}

// A process of a fixture tree: its stat file and its exe link.
bool writeProcess(const QTemporaryDir& proc, qint32 pid, const QByteArray& name, qint64 startTicks,
                  const QString& exe, qint64 rssPages = 100) {
    const QString dir = proc.filePath(QString::number(pid));
    if (!kt::writeFile(dir + "/stat", statLine(pid, name, startTicks, rssPages))) return false;
    QFile::remove(dir + "/exe");
    return QFile::link(exe, dir + "/exe");
}

// A fixture process (pid 50) whose file below its directory holds text, or is the hostile entry
// of that kind ("fifo", "link to /dev/zero", "folder") when kind is given.
bool processWithFile(const QTemporaryDir& proc, const QByteArray& name, const QString& exe,
                     const QString& file, const QString& kind, const QByteArray& text) {
    if (!kt::writeFile(proc.filePath("uptime"), "100.0 100.0\n") || !writeProcess(proc, 50, name, 500, exe))
        return false;
    const QString path = proc.filePath("50/" + file);
    return kind.isEmpty() ? kt::writeFile(path, text) : kt::makeHostileEntry(path, kind);
}
} // namespace

class ProcfsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { kv::platform::setProcRoot(kt::fixture("proc-basic")); }
    void cleanup() { kv::platform::setProcRoot("/proc"); }

    void listsUserProcessesInPidOrder() {
        const QList<ProcEntry> list = kv::platform::listProcesses(false);
        QList<qint32> pids;
        for (const ProcEntry& e : list)
            pids.append(e.pid);
        // Kernel threads (2, 7), a pid gone before its stat was read (400) and one gone between
        // its stat and its other files (401) are left out; "self" and "net" are no pids.
        QCOMPARE(pids, (QList<qint32>{1, 100, 200, 201, 300, 500, 600, 601, 602, 603, 700, 701}));
    }

    void readsFieldsAfterTheLastParenthesis() {
        const std::optional<ProcEntry> e = find(kv::platform::listProcesses(false), 100);
        QVERIFY(e);
        QCOMPARE(e->ppid, 1);
        QCOMPARE(e->rssKB, 2560 * pageKB());
        QCOMPARE(e->ageSec, qint64(5000)); // uptime 10000.5 s, started at tick 500000 of 100 per second
        QCOMPARE(e->cpuSec, 13.0);         // (1234 + 66) ticks
        QCOMPARE(e->startTicks, qint64(500000));
        QCOMPARE(e->comm, QStringLiteral("/opt/odd/foo) Z "));
        QCOMPARE(e->args, QString());
    }

    void executablePath_data() {
        QTest::addColumn<qint32>("pid");
        QTest::addColumn<QString>("comm");
        QTest::newRow("exe link") << 300 << "/usr/bin/bash";
        QTest::newRow("replaced while running") << 500 << "/usr/bin/python3.11";
        QTest::newRow("started through a link") << 700 << "/usr/bin/c++";
        QTest::newRow("through a link, relative argv[0]") << 701 << "/usr/bin/dash";
        QTest::newRow("no link: absolute argv[0] with the kernel's name") << 600 << "/usr/sbin/sshd";
        QTest::newRow("no link: argv[0] of another name") << 1 << "systemd";
        QTest::newRow("no link: rewritten title") << 601 << "sshd";
        QTest::newRow("no link: name cut to 15 bytes") << 603 << "/opt/x/VeryLongProgramName";
    }
    void executablePath() {
        QFETCH(qint32, pid);
        QFETCH(QString, comm);
        const std::optional<ProcEntry> e = find(kv::platform::listProcesses(false), pid);
        QVERIFY(e);
        QCOMPARE(e->comm, comm);
    }

    void commandLines_data() {
        QTest::addColumn<qint32>("pid");
        QTest::addColumn<QString>("args");
        QTest::newRow("node") << 200 << "node /home/dev/app/node_modules/.bin/vite --port 5173";
        QTest::newRow("java") << 201
                              << "/usr/lib/jvm/java-17-openjdk-amd64/bin/java -Xmx2g -cp "
                                 "/home/dev/.gradle/wrapper/gradle-launcher.jar "
                                 "org.gradle.launcher.daemon.bootstrap.GradleDaemon 8.5";
        QTest::newRow("another user's claude") << 602 << "/home/other/.local/bin/claude --resume";
        QTest::newRow("bash is not read") << 300 << "";
        QTest::newRow("python is not read") << 500 << "";
    }
    void commandLines() {
        QFETCH(qint32, pid);
        QFETCH(QString, args);
        const std::optional<ProcEntry> e = find(kv::platform::listProcesses(false), pid);
        QVERIFY(e);
        QCOMPARE(e->args, args);
    }

    void footprintsOnlyWhenAskedAndOnlyOurOwn() {
        for (const ProcEntry& e : kv::platform::listProcesses(false))
            QVERIFY2(!e.footprint, qPrintable(QString::number(e.pid)));
        // One run measures smaps_rollup for one process, the biggest first; the others get their
        // status figure (none here: 200 and 300 have no status file) until their turn.
        QList<ProcEntry> list = kv::platform::listProcesses(true);
        QCOMPARE(find(list, 201)->footprint, std::optional<double>((900000 + 100000) * 1024.0));
        QVERIFY(!find(list, 200)->footprint);
        list = kv::platform::listProcesses(true);
        QCOMPARE(find(list, 200)->footprint, std::optional<double>((40000 + 1000 + 500) * 1024.0));
        // 201's share of its status figure stands until it is measured again.
        QVERIFY(qFuzzyCompare(*find(list, 201)->footprint, (900000 + 100000) * 1024.0));
        for (int run = 3; run <= 10; ++run) {
            list = kv::platform::listProcesses(true);
            QVERIFY(!find(list, 100)->footprint); // no smaps_rollup nor status
            QVERIFY(!find(list, 600)->footprint); // exe unreadable: not ours, files not read
        }
    }

    // What a process keeps while it lives is read once per pid, start time and kernel name: a pid
    // taken by a new process, or a process that exec'd another program, is read afresh.
    void lastingFactsKeptPerProcessInstance_data() {
        QTest::addColumn<qint64>("startTicks");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("same process") << qint64(500) << QByteArray("make") << "/usr/bin/make";
        QTest::newRow("pid reused") << qint64(900) << QByteArray("make") << "/usr/bin/ninja";
        QTest::newRow("exec of another program") << qint64(500) << QByteArray("ninja") << "/usr/bin/ninja";
    }
    void lastingFactsKeptPerProcessInstance() {
        QFETCH(qint64, startTicks);
        QFETCH(QByteArray, name);
        QFETCH(QString, expected);
        QTemporaryDir proc;
        QVERIFY(kt::writeFile(proc.filePath("uptime"), "100.0 100.0\n"));
        QVERIFY(writeProcess(proc, 50, "make", 500, "/usr/bin/make"));
        kv::platform::setProcRoot(proc.path());
        QCOMPARE(find(kv::platform::listProcesses(false), 50)->comm, QStringLiteral("/usr/bin/make"));
        // The link changes on disk too: only a new process instance reads it again.
        QVERIFY(writeProcess(proc, 50, name, startTicks, "/usr/bin/ninja", 300));
        const std::optional<ProcEntry> e = find(kv::platform::listProcesses(false), 50);
        QVERIFY(e);
        QCOMPARE(e->comm, expected);
        QCOMPARE(e->startTicks, startTicks);
        QCOMPARE(e->rssKB, 300 * pageKB()); // what changes is read every time
        // Checks before ending a process never trust the cache.
        QCOMPARE(kv::platform::processIdentity(50)->exe, QStringLiteral("/usr/bin/ninja"));
    }

    // A process counts by what it holds for itself: its resident pages less the shared ones.
    void privateMemoryFromStatm_data() {
        QTest::addColumn<QByteArray>("statm"); // empty: none
        QTest::addColumn<qint64>("rssPages");
        QTest::addColumn<qint64>("privatePages"); // -1: unknown
        QTest::newRow("resident less shared") << statmLine(1200, 300) << qint64(1200) << qint64(900);
        QTest::newRow("all of it shared") << statmLine(300, 300) << qint64(300) << qint64(0);
        QTest::newRow("no statm: the stat file's resident size") << QByteArray() << qint64(100) << qint64(-1);
    }
    void privateMemoryFromStatm() {
        QFETCH(QByteArray, statm);
        QFETCH(qint64, rssPages);
        QFETCH(qint64, privatePages);
        QTemporaryDir proc;
        QVERIFY(kt::writeFile(proc.filePath("uptime"), "100.0 100.0\n"));
        QVERIFY(writeProcess(proc, 50, "idle", 500, "/usr/bin/idle"));
        if (!statm.isEmpty()) QVERIFY(kt::writeFile(proc.filePath("50/statm"), statm));
        kv::platform::setProcRoot(proc.path());
        for (int listing = 0; listing < 2; ++listing) { // first seen, then known
            const std::optional<ProcEntry> e = find(kv::platform::listProcesses(false), 50);
            QVERIFY(e);
            QCOMPARE(e->rssKB, rssPages * pageKB());
            QCOMPARE(e->privateKB,
                     privatePages < 0 ? std::nullopt : std::optional<qint64>(privatePages * pageKB()));
        }
    }

    // A statm file that is no statm file leaves the process listed by its stat file, at once.
    void hostileStatm_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("fifo") << "fifo" << QByteArray();
        QTest::newRow("link to /dev/zero") << "link to /dev/zero" << QByteArray();
        QTest::newRow("folder") << "folder" << QByteArray();
        QTest::newRow("words") << "" << QByteArray("many pages\n");
        QTest::newRow("negative") << "" << QByteArray("5000 -1200 300 20 0 300 0\n");
        QTest::newRow("beyond 64 bits") << "" << QByteArray("1 99999999999999999999999 1 1 0 1 0\n");
        QTest::newRow("empty") << "" << QByteArray("");
    }
    void hostileStatm() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, text);
        QTemporaryDir proc;
        QVERIFY(processWithFile(proc, "idle", "/usr/bin/idle", "statm", kind, text));
        kv::platform::setProcRoot(proc.path());
        QElapsedTimer timer;
        timer.start();
        for (int listing = 0; listing < 2; ++listing) {
            const std::optional<ProcEntry> e = find(kv::platform::listProcesses(false), 50);
            QVERIFY(e);
            QCOMPARE(e->comm, QStringLiteral("/usr/bin/idle"));
            QCOMPARE(e->rssKB, 100 * pageKB());
            QVERIFY(!e->privateKB);
        }
        QVERIFY(timer.elapsed() < 5000);
    }

    // A known process costs one read of its statm file; its stat file is read again only where
    // its parent or CPU time are needed, or where the memory figures tell of an exec or a zombie.
    void aKnownProcessIsReadAgainOnlyWhereNeeded_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<qint32>("pid");
        QTest::addColumn<qint32>("ppid");
        QTest::addColumn<double>("cpuSec");
        QTest::addColumn<QString>("comm");
        QTest::newRow("idle: the CPU time of before") << "cpu" << 12 << 1 << 0.15 << "/usr/bin/idle";
        QTest::newRow("its memory changed") << "cpu+memory" << 12 << 1 << 5.0 << "/usr/bin/idle";
        QTest::newRow("a process the rule asks for") << "cpu" << 10 << 1 << 5.0 << "/usr/bin/make";
        QTest::newRow("a process below it") << "cpu" << 11 << 10 << 5.0 << "/usr/bin/cc";
        QTest::newRow("its parent ended") << "orphan" << 13 << 1 << 0.15 << "/usr/bin/child";
        QTest::newRow("a zombie") << "zombie" << 12 << 1 << 5.0 << "idle";
        QTest::newRow("an exec") << "exec" << 12 << 1 << 5.0 << "/usr/bin/ninja";
    }
    void aKnownProcessIsReadAgainOnlyWhereNeeded() {
        QFETCH(QString, change);
        QFETCH(qint32, pid);
        QFETCH(qint32, ppid);
        QFETCH(double, cpuSec);
        QFETCH(QString, comm);
        QTemporaryDir proc;
        QVERIFY(kt::writeFile(proc.filePath("uptime"), "100.0 100.0\n"));
        const QList<std::tuple<qint32, QByteArray, qint32>> tree{
            {10, "make", 1}, {11, "cc", 10}, {12, "idle", 1}, {13, "child", 14}, {14, "parent", 1}};
        for (const auto& [p, name, parent] : tree) {
            QVERIFY(writeProcess(proc, p, name, 500, "/usr/bin/" + name));
            QVERIFY(kt::writeFile(proc.filePath(QString::number(p) + "/stat"),
                                  statLine(p, name, 500, 100, parent)));
            QVERIFY(kt::writeFile(proc.filePath(QString::number(p) + "/statm"), statmLine(100, 40)));
        }
        kv::platform::setProcRoot(proc.path());
        QCOMPARE(kv::platform::listProcesses(false, makeIsTracked).size(), 5);

        const QString dir = proc.filePath(QString::number(pid));
        const QByteArray name = QFileInfo(comm).fileName().toUtf8();
        if (change.startsWith("cpu")) {
            QVERIFY(kt::writeFile(dir + "/stat", statLine(pid, name, 500, 100, ppid, 500)));
            if (change.endsWith("memory")) QVERIFY(kt::writeFile(dir + "/statm", statmLine(180, 40)));
        } else if (change == "orphan") {
            QVERIFY(QDir(proc.filePath("14")).removeRecursively());
            QVERIFY(kt::writeFile(dir + "/stat", statLine(pid, name, 500, 100, 1)));
        } else if (change == "zombie") {
            // It has given up its memory, its executable and its command line.
            QVERIFY(kt::writeFile(dir + "/stat", statLine(pid, name, 500, 0, ppid, 500, 'Z')));
            QVERIFY(kt::writeFile(dir + "/statm", "0 0 0 0 0 0 0\n"));
            QVERIFY(kt::writeFile(dir + "/cmdline", ""));
            QVERIFY(QFile::remove(dir + "/exe"));
        } else if (change == "exec") {
            QVERIFY(kt::writeFile(dir + "/stat", statLine(pid, name, 500, 100, ppid, 500)));
            QVERIFY(kt::writeFile(dir + "/statm", statmLine(60, 30, 3000)));
            QVERIFY(QFile::remove(dir + "/exe"));
            QVERIFY(QFile::link(comm, dir + "/exe"));
        }
        const std::optional<ProcEntry> e = find(kv::platform::listProcesses(false, makeIsTracked), pid);
        QVERIFY(e);
        QCOMPARE(e->ppid, ppid);
        QCOMPARE(e->cpuSec, cpuSec);
        QCOMPARE(e->comm, comm);
        QCOMPARE(e->ageSec, qint64(95)); // from the start time, never stale
    }

    // Started through a link, a process is named by what it was started as when that is the file
    // it runs; argv[0] may be a rewritten title whose first word is the program.
    void startedAs_data() {
        QTest::addColumn<QByteArray>("kernelName");
        QTest::addColumn<QByteArray>("argv");  // below the tree, NUL-separated
        QTest::addColumn<QString>("expected"); // below the tree
        QTest::newRow("a rewritten title: its first word")
            << QByteArray("redis-server") << QByteArray("/bin/redis-server 127.0.0.1:6379\0\0", 33)
            << "/bin/redis-server";
        QTest::newRow("a renamed process started through the link")
            << QByteArray("worker") << QByteArray("/bin/redis-server\0--port\0", 25) << "/bin/redis-server";
        QTest::newRow("argv[0] names another file")
            << QByteArray("worker") << QByteArray("/bin/other\0", 11) << "/bin/redis-check-rdb";
        QTest::newRow("argv[0] names no file")
            << QByteArray("worker") << QByteArray("/bin/gone x\0", 12) << "/bin/redis-check-rdb";
    }
    void startedAs() {
        QFETCH(QByteArray, kernelName);
        QFETCH(QByteArray, argv);
        QFETCH(QString, expected);
        QTemporaryDir tree;
        QVERIFY(kt::writeFile(tree.filePath("bin/redis-check-rdb"), "x"));
        QVERIFY(kt::writeFile(tree.filePath("bin/other"), "x"));
        QVERIFY(QFile::link("redis-check-rdb", tree.filePath("bin/redis-server")));
        QTemporaryDir proc;
        QVERIFY(kt::writeFile(proc.filePath("uptime"), "100.0 100.0\n"));
        QVERIFY(writeProcess(proc, 50, kernelName, 500, tree.filePath("bin/redis-check-rdb")));
        QVERIFY(kt::writeFile(proc.filePath("50/cmdline"), QFile::encodeName(tree.path()) + argv));
        kv::platform::setProcRoot(proc.path());
        const std::optional<ProcEntry> e = find(kv::platform::listProcesses(false), 50);
        QVERIFY(e);
        QCOMPARE(e->comm, tree.path() + expected);
    }

    // The desktop starts each app in a systemd unit named after its desktop entry.
    void appUnitFromTheCgroup_data() {
        QTest::addColumn<QByteArray>("cgroup");
        QTest::addColumn<QString>("unit");
        const QByteArray apps = "/user.slice/user-1000.slice/user@1000.service/app.slice/";
        QTest::newRow("the app's scope") << "0::" + apps + "app-gnome-firefox-2345.scope\n"
                                         << "app-gnome-firefox-2345.scope";
        QTest::newRow("a service in the app's slice")
            << "0::" + apps + "app-org.gnome.Terminal.slice/gnome-terminal-server.service\n"
            << "app-org.gnome.Terminal.slice";
        QTest::newRow("a shell in a terminal tab's scope")
            << "0::" + apps + "app-org.gnome.Terminal.slice/vte-spawn-1f2e.scope\n"
            << "app-org.gnome.Terminal.slice";
        QTest::newRow("the legacy layout's systemd line")
            << "12:memory:/x\n1:name=systemd:" + apps + "app-xfce4\\x2dterminal-5.scope\n0::/\n"
            << "app-xfce4\\x2dterminal-5.scope";
        QTest::newRow("a login session")
            << QByteArray("0::/user.slice/user-1000.slice/session-2.scope\n") << "";
        QTest::newRow("a service of the apps' slice") << "0::" + apps + "foo.service\n"
                                                      << "";
        QTest::newRow("another controller's path")
            << QByteArray("4:memory:/app-firefox-1.scope\n0::/init.scope\n") << "";
    }
    void appUnitFromTheCgroup() {
        QFETCH(QByteArray, cgroup);
        QFETCH(QString, unit);
        QTemporaryDir proc;
        QVERIFY(kt::writeFile(proc.filePath("uptime"), "100.0 100.0\n"));
        QVERIFY(writeProcess(proc, 50, "firefox", 500, "/usr/lib/firefox/firefox"));
        QVERIFY(kt::writeFile(proc.filePath("50/cgroup"), cgroup));
        kv::platform::setProcRoot(proc.path());
        for (int listing = 0; listing < 2; ++listing) // first seen, then kept
            QCOMPARE(find(kv::platform::listProcesses(false), 50)->appUnit, unit);
    }

    // A user names the cgroups below the slice systemd gives them as they like.
    void hostileCgroup_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("unit");
        QTest::newRow("fifo") << "fifo" << QByteArray() << "";
        QTest::newRow("link to /dev/zero") << "link to /dev/zero" << QByteArray() << "";
        QTest::newRow("folder") << "folder" << QByteArray() << "";
        QTest::newRow("a line longer than one read")
            << ""
            << "0::/" + QByteArray(8000, 'a') + "/app-firefox-1.scope\n"
            << "";
        QTest::newRow("a line cut off at the end of the read")
            << ""
            << "0::/app-firefox-1.scope\n1:name=systemd:/" + QByteArray(5000, 'b') + "/app-x-1.scope\n"
            << "app-firefox-1.scope";
        QTest::newRow("bad bytes") << "" << QByteArray("0::/app.slice/app-\xff\xfe-1.scope\n")
                                   << kv::platform::textOfBytes("app-\xff\xfe-1.scope");
        QTest::newRow("no colons") << "" << QByteArray("app-firefox-1.scope\n") << "";
    }
    void hostileCgroup() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, text);
        QFETCH(QString, unit);
        QTemporaryDir proc;
        QVERIFY(processWithFile(proc, "firefox", "/usr/lib/firefox/firefox", "cgroup", kind, text));
        kv::platform::setProcRoot(proc.path());
        QElapsedTimer timer;
        timer.start();
        const std::optional<ProcEntry> e = find(kv::platform::listProcesses(false), 50);
        QVERIFY(timer.elapsed() < 5000);
        QVERIFY(e);
        QCOMPARE(e->comm, QStringLiteral("/usr/lib/firefox/firefox"));
        QCOMPARE(e->appUnit, unit);
    }

    // A kernel thread is left out, and is not read again while its /proc directory stands; a
    // process that takes its pid later has a directory of its own and is listed.
    void kernelThreadPidTakenByAProcess() {
        QTemporaryDir proc;
        QVERIFY(kt::writeFile(proc.filePath("uptime"), "100.0 100.0\n"));
        QVERIFY(writeProcess(proc, 50, "make", 500, "/usr/bin/make"));
        QVERIFY(kt::writeFile(proc.filePath("60/stat"),
                              "60 (kworker/0:1) I 2 0 0 0 -1 2129984 0 0 0 0 0 0 0 0 20 0 1 0 40 0 0\n"));
        kv::platform::setProcRoot(proc.path());
        for (int listing = 0; listing < 2; ++listing) {
            const QList<ProcEntry> list = kv::platform::listProcesses(false);
            QCOMPARE(list.size(), 1);
            QCOMPARE(list.first().pid, 50);
        }
        // The old directory is kept aside, so the new one cannot get its inode number.
        QVERIFY(QDir(proc.path()).rename("60", "gone-60"));
        QVERIFY(writeProcess(proc, 60, "ninja", 900, "/usr/bin/ninja"));
        const std::optional<ProcEntry> e = find(kv::platform::listProcesses(false), 60);
        QVERIFY(e);
        QCOMPARE(e->comm, QStringLiteral("/usr/bin/ninja"));
        QCOMPARE(e->startTicks, qint64(900));
    }

    // By resident size the 64 biggest get the status figure; the 8 biggest of them are made
    // proportional by the share smaps_rollup gave, measured for one of them per run, the one
    // measured longest ago (one whose smaps_rollup gives nothing usable keeps its status figure).
    // The rest get none.
    void footprintsOfTheBiggestOnly() {
        QTemporaryDir proc;
        QVERIFY(kt::writeFile(proc.filePath("uptime"), "100.0 100.0\n"));
        for (qint32 pid = 10; pid < 80; ++pid) {
            QVERIFY(writeProcess(proc, pid, "worker", 7, "/usr/bin/worker", 1000 * pid));
            const QString dir = proc.filePath(QString::number(pid));
            QVERIFY(kt::writeFile(dir + "/smaps_rollup", pid == 75 ? "Rss: 5 kB\n"
                                                                   : "Pss_Anon: 100 kB\nPss_Shmem: 20 kB\n"
                                                                     "SwapPss: 3 kB\n"));
            QVERIFY(kt::writeFile(dir + "/status", "Name:\tworker\nRssAnon:\t  400 kB\nRssFile:\t  900 kB\n"
                                                   "RssShmem:\t   50 kB\nVmSwap:\t    7 kB\n"));
        }
        kv::platform::setProcRoot(proc.path());
        const auto figures = [] {
            QHash<qint32, std::optional<double>> byPid;
            for (const ProcEntry& e : kv::platform::listProcesses(true))
                byPid.insert(e.pid, e.footprint);
            return byPid;
        };
        const std::optional<double> proportional = 123 * 1024.0;
        const std::optional<double> status = 457 * 1024.0;
        QHash<qint32, std::optional<double>> first = figures();
        QCOMPARE(first.size(), 70);
        QCOMPARE(first[79], proportional); // the biggest is measured first
        QCOMPARE(first[78], status);
        QCOMPARE(first[16], status);
        QCOMPARE(first[15], std::nullopt);
        QCOMPARE(first[10], std::nullopt);
        // Between runs the status figure changes: the share measured before is applied to it.
        QVERIFY(kt::writeFile(proc.filePath("79/status"),
                              "RssAnon:\t  900 kB\nRssShmem:\t   0 kB\nVmSwap:\t 14 kB\n"));
        for (int run = 2; run <= 8; ++run)
            figures();
        const QHash<qint32, std::optional<double>> later = figures(); // the ninth run measures 79 again
        for (qint32 pid = 72; pid < 80; ++pid)
            if (pid != 75)
                QVERIFY2(qFuzzyCompare(*later[pid], *proportional), qPrintable(QString::number(pid)));
        QCOMPARE(later[75], status);
        QCOMPARE(later[71], status);
        QCOMPARE(later[10], std::nullopt);
    }

    void footprintNeedsAnonymousFigure() {
        QCOMPARE(kv::platform::footprintFromSmapsRollup("Rss: 10 kB\nPss_Anon: 3 kB\nSwapPss: 2 kB\n"),
                 std::optional<double>(5 * 1024.0));
        QVERIFY(!kv::platform::footprintFromSmapsRollup("Rss: 10 kB\nPss: 4 kB\n"));
        QVERIFY(!kv::platform::footprintFromSmapsRollup(""));
    }

    // Texts no kernel writes: figures at the 64-bit limit are summed without overflow, a figure
    // past it is no figure.
    void hostileKBTexts_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("status");
        QTest::addColumn<double>("expected"); // -1: absent
        const double limit = 9223372036854775807.0;
        QTest::newRow("smaps_rollup figures at the 64-bit limit")
            << QByteArray(
                   "Pss_Anon: 9223372036854775807 kB\nSwapPss: 9223372036854775807 kB\nPss_Shmem: 12 kB\n")
            << false << (limit + (limit + 12)) * 1024;
        QTest::newRow("status figures at the 64-bit limit")
            << QByteArray("RssAnon:\t9223372036854775807 kB\nVmSwap:\t9223372036854775807 kB\n") << true
            << (limit + limit) * 1024;
        QTest::newRow("a figure past 64 bits")
            << QByteArray("Pss_Anon: 99999999999999999999 kB\n") << false << -1.0;
        QTest::newRow("a key without a figure") << QByteArray("RssAnon:\nVmSwap: 4 kB\n") << true << -1.0;
        QTest::newRow("no line feed at the end") << QByteArray("Pss_Anon: 3 kB") << false << 3072.0;
        QTest::newRow("NUL bytes") << QByteArray(16, '\0') << true << -1.0;
    }
    void hostileKBTexts() {
        QFETCH(QByteArray, text);
        QFETCH(bool, status);
        QFETCH(double, expected);
        const std::optional<double> footprint =
            status ? kv::platform::footprintFromStatus(text.constData(), size_t(text.size()))
                   : kv::platform::footprintFromSmapsRollup(text);
        QCOMPARE(footprint, expected < 0 ? std::nullopt : std::optional<double>(expected));
    }

    void missingRootGivesEmptyList() {
        kv::platform::setProcRoot("/nonexistent-kelvrin-proc");
        QVERIFY(kv::platform::listProcesses(true).isEmpty());
        QTemporaryDir noUptime;
        QVERIFY(kt::writeFile(noUptime.filePath("5/stat"),
                              "5 (x) S 1 5 5 0 -1 0 0 0 0 0 1 1 0 0 20 0 1 0 9 1 1\n"));
        kv::platform::setProcRoot(noUptime.path());
        QVERIFY(kv::platform::listProcesses(false).isEmpty());
    }

    void identity() {
        const std::optional<kv::platform::ProcIdentity> id = kv::platform::processIdentity(100);
        QVERIFY(id);
        QCOMPARE(id->exe, QStringLiteral("/opt/odd/foo) Z "));
        QCOMPARE(id->startTicks, qint64(500000));
        QCOMPARE(kv::platform::processIdentity(600)->exe, QStringLiteral("/usr/sbin/sshd"));
        QVERIFY(!kv::platform::processIdentity(400));
        QVERIFY(!kv::platform::processIdentity(401));
        QVERIFY(!kv::platform::processIdentity(99999));
        QVERIFY(!kv::platform::processIdentity(0));
    }

    // The real /proc: this test process is listed with its own executable and start time.
    void realProcListsThisProcess() {
        kv::platform::setProcRoot("/proc");
        const QList<ProcEntry> list = kv::platform::listProcesses(true);
        const std::optional<ProcEntry> self = find(list, static_cast<qint32>(::getpid()));
        QVERIFY(self);
        const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
        QCOMPARE(self->comm, exe);
        QCOMPARE(self->ppid, static_cast<qint32>(::getppid()));
        QVERIFY(self->rssKB > 0);
        QVERIFY(self->footprint && *self->footprint > 0);
        const std::optional<kv::platform::ProcIdentity> id = kv::platform::processIdentity(self->pid);
        QVERIFY(id);
        QCOMPARE(id->exe, exe);
        QCOMPARE(id->startTicks, self->startTicks);
        QVERIFY(self->startTicks > 0);
    }
};

KELVRIN_TEST(ProcfsTest)
#include "tst_procfs.moc"
