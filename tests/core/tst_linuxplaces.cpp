// How the rules that stand on the Mac's install places answer on a Linux desktop: a fixture /proc
// whose processes run the fixture's installed apps, the session's programs and root's daemons.
#include "core/culprits.h"
#include "core/endprocess.h"
#include "core/globals.h"
#include "core/groups.h"
#include "core/reboot.h"
#include "core/snapshot.h"
#include "desktopfixture.h"
#include "platform/systemprograms.h"
#include "testmain.h"

#include <QProcess>
#include <QtTest>

namespace {
// The 64-bit type matters: 2660 * MB is 2789212160 bytes, which a signed 32-bit int cannot hold.
constexpr qint64 MB = 1024 * 1024;
// The label kv::culprits gives the lump of processes that belong to no app. The tests compare
// whole labels, so it has to match the product's text exactly.
const QString background = QStringLiteral("백그라운드 프로그램");
} // namespace

// One fixture is built in initTestCase and only read by the tests after that, so they can run in
// any order or alone. The per-process tests copy one process into a fresh Snapshot, which shows
// the rules' answer without the rest of the sample.
class LinuxPlacesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<kt::DesktopFixture> desktop_;
    kv::Snapshot snapshot_;
    kv::CulpritList culprits_;
    QProcess sleeper_; // a live process of ours, so only the rules decide whether it is protected
    // Pids of the fixture that get an owner other than the current user. A new root daemon or
    // container process in initTestCase needs its pid here too, otherwise it is treated as the
    // session's own.
    QSet<qint32> otherUsers_{1701, 1702, 1703, 1704, 1801, 1802};

    static QString lastName(const kv::ProcInfo* p) { return kv::lastPathComponent(p->comm); }
    // Returns a pointer into snapshot_.procs, valid while that list stays unchanged, or null when
    // the sample did not list the pid. The data-driven tests check for null before using it.
    const kv::ProcInfo* proc(qint32 pid) const {
        for (const kv::ProcInfo& p : snapshot_.procs)
            if (p.pid == pid) return &p;
        return nullptr;
    }

private slots:
    // The data rows below refer to these processes by pid, so a pid changed here has to change
    // there. The order of steps is: add the processes, switch to the fixture's /proc, sample, set
    // the owners, compute the culprits, start the sleeper.
    void initTestCase() {
        desktop_ = std::make_unique<kt::DesktopFixture>();
        auto& d = *desktop_;
        // The length is passed because the command line holds NUL bytes: the 16 characters of the
        // path and its closing NUL make 17. Without it QByteArray would stop at the first NUL and
        // lose the separators.
        d.process(1001, "/usr/lib/firefox/firefox", 1900 * MB, QByteArray("/usr/bin/firefox\0", 17));
        d.process(1002, "/usr/lib/firefox/firefox", 300 * MB,
                  QByteArray("/usr/lib/firefox/firefox\0-contentproc\0", 38));
        d.process(1101, "/opt/google/chrome/chrome", 500 * MB);
        d.process(1102, "/opt/google/chrome/chrome_crashpad_handler", 20 * MB);
        d.process(1201, "/usr/share/code/code", 600 * MB);
        d.process(1301, "/app/bin/gimp-2.10", 400 * MB);
        d.process(1401, "/snap/spotify/80/usr/share/spotify/spotify", 350 * MB);
        d.process(1501, "/usr/bin/python3", 1740 * MB, QByteArray("python3\0train.py\0", 17));
        d.process(1601, "/usr/bin/gnome-shell", 700 * MB);
        // 2660 MB is 2.598 GB, just over the display server's 2.5 GB limit and shown as 2.6GB. The
        // 2400 MB of the next one is 2.34 GB and stays below it.
        d.process(1701, "/usr/lib/xorg/Xorg", 2660 * MB);
        d.process(1702, "/usr/lib/xorg/Xorg", 2400 * MB);
        d.process(1703, "/usr/sbin/cupsd", 1640 * MB);
        d.process(1704, "/usr/bin/redis-server", 1843 * MB);
        d.process(1901, "/usr/bin/gnome-keyring-daemon", 2000 * MB);
        d.process(1902, "/usr/bin/ssh-agent", 1700 * MB);
        d.process(1903, "/usr/bin/pipewire", 1700 * MB);
        d.process(1801, "/usr/bin/containerd-shim-runc-v2", 10 * MB);
        d.process(1802, "/usr/lib/jvm/java-17/bin/java", 2000 * MB, {}, 1801);
        d.process(2001, "/usr/bin/xfce4-terminal", 60 * MB);
        d.process(2003, "/usr/lib/chromium/chromium", 400 * MB,
                  QByteArray("/usr/lib/chromium/chromium\0", 27));
        d.process(2004, "/usr/lib/chromium/chrome_crashpad_handler", 8 * MB);
        // The units that start with this slice differ in what follows it: the app's own service,
        // or a vte-spawn scope for what runs in a terminal tab.
        const QByteArray terminal = "app-org.gnome.Terminal.slice/";
        d.process(2005, "/usr/libexec/gnome-terminal-server", 90 * MB, {}, 1,
                  kt::ProcessExtra::inUnit(terminal + "gnome-terminal-server.service"));
        d.process(2006, "/usr/bin/bash", 5 * MB, {}, 2005,
                  kt::ProcessExtra::inUnit(terminal + "vte-spawn-5a1b.scope"));
        d.process(2007, "/usr/lib/firefox/firefox", 200 * MB, {}, 2006,
                  kt::ProcessExtra::inUnit(terminal + "vte-spawn-5a1b.scope"));
        d.process(2008, "/usr/bin/sleep", 1 * MB, {}, 1,
                  kt::ProcessExtra::inUnit("app-gnome-org.gnome.Terminal-2000.scope"));
        d.process(2010, "/usr/bin/make", 1 * MB, {}, 2006,
                  kt::ProcessExtra::inUnit(terminal + "vte-spawn-5a1b.scope"));
        // 2011 and 2012 are the same interpreter in different units. 2011 is a child inside the
        // terminal server's service and counts as background; 2012 sits in a scope named after the
        // app and counts as the app.
        d.process(2011, "/usr/bin/python3", 1 * MB, QByteArray("python3\0helper.py\0", 18), 2005,
                  kt::ProcessExtra::inUnit(terminal + "gnome-terminal-server.service"));
        d.process(2012, "/usr/bin/python3", 1 * MB, QByteArray("python3\0tool.py\0", 16), 1,
                  kt::ProcessExtra::inUnit("app-gnome-org.gnome.Terminal-2001.scope"));
        // The executable's path says redis-check-rdb while the command line and the process name
        // say redis-server, the case aProgramIsNamedAsItWasStarted checks.
        d.process(2009, "/usr/bin/redis-check-rdb", 700 * MB,
                  QByteArray("/usr/bin/redis-server 127.0.0.1:6379\0", 38), 1,
                  kt::ProcessExtra::named("redis-server"));
        // Has to come before kv::sample, which would otherwise read the machine's own processes
        // instead of the fixture's.
        d.useProc();
        kv::TrackTable tracks;
        snapshot_ = kv::sample(tracks, std::nullopt, false);
        // The owners a root-run sampler sees; reading them from /proc is the platform test's.
        for (kv::ProcInfo& p : snapshot_.procs)
            p.uid = otherUsers_.contains(p.pid) ? kv::platform::currentUid() + 1 : kv::platform::currentUid();
        // Computed after the owners are set, so it is built from the same uids the tests see.
        // snapshot_.rows was already filled by kv::sample and is not rebuilt here.
        culprits_ = kv::culprits(snapshot_);
        // The sleeper ends by itself after 60 seconds, so eachProcess has to be done by then: the
        // pid of a process that has exited would no longer leave the decision to the path and name
        // rules.
        sleeper_.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
        QVERIFY(sleeper_.waitForStarted());
    }
    void cleanupTestCase() {
        sleeper_.kill();
        sleeper_.waitForFinished();
        desktop_.reset();
    }

    // The answers are independent of each other: gnome-shell is both system and protected, while
    // the keyring is protected but not a system process and so gives no reboot reason at 2 GB.
    void eachProcess_data() {
        QTest::addColumn<qint32>("pid");
        QTest::addColumn<QString>("culprit");
        QTest::addColumn<bool>("system");
        QTest::addColumn<bool>("isProtected");
        QTest::addColumn<QString>("reboot"); // the reboot reason it gives alone; empty: none
        QTest::newRow("firefox, reached through /usr/bin/firefox")
            << 1001 << "Firefox" << false << false << "";
        QTest::newRow("a firefox content process") << 1002 << "Firefox" << false << false << "";
        QTest::newRow("chrome under /opt") << 1101 << "크롬" << false << false << "";
        QTest::newRow("a chrome helper") << 1102 << "크롬" << false << false << "";
        QTest::newRow("code") << 1201 << "VS Code" << false << false << "";
        QTest::newRow("a Flatpak app in its sandbox")
            << 1301 << "GNU Image Manipulation Program" << false << false << "";
        QTest::newRow("a Snap app") << 1401 << "Spotify" << false << false << "";
        QTest::newRow("python3 running a script, 1.7 GB") << 1501 << background << false << false << "";
        QTest::newRow("gnome-shell, the compositor") << 1601 << background << true << true << "";
        QTest::newRow("Xorg of root past the WindowServer limit")
            << 1701 << background << true << true << "Xorg 가 메모리 2.6GB 를 차지 중";
        QTest::newRow("Xorg of root below it") << 1702 << background << true << true << "";
        // Another user's service is freed by restarting it, not by a reboot.
        QTest::newRow("a daemon of root past 1.5 GB") << 1703 << background << false << false << "";
        QTest::newRow("another user's redis-server at 1.8 GB") << 1704 << background << false << false << "";
        // The session's helpers are started again by the session; protected, and no reason either.
        QTest::newRow("the keyring at 2 GB") << 1901 << background << false << true << "";
        QTest::newRow("ssh-agent past 1.5 GB") << 1902 << background << false << true << "";
        QTest::newRow("the sound server past 1.5 GB") << 1903 << background << false << true << "";
        QTest::newRow("a container's program is the user's work")
            << 1802 << background << false << false << "";
    }
    void eachProcess() {
        QFETCH(qint32, pid);
        QFETCH(QString, culprit);
        QFETCH(bool, system);
        QFETCH(bool, isProtected);
        QFETCH(QString, reboot);
        const kv::ProcInfo* p = proc(pid);
        QVERIFY(p);
        // The label the process is counted under on its own (apps by name, others in the lump).
        kv::Snapshot one;
        one.procs = {*p};
        QCOMPARE(kv::culprits(one).list.value(0).name, culprit);
        // The live sleeper's pid: the probe answers, so only the path and name rules decide.
        QCOMPARE(kv::isProtectedProcess(static_cast<qint32>(sleeper_.processId()), p->comm), isProtected);
        // The parent goes along because a rule may depend on it, as for the container's java
        // (1802), whose parent is the shim 1801. A process whose parent is not in the sample is
        // judged alone.
        kv::Snapshot alone;
        alone.procs = {*p};
        for (const kv::ProcInfo& other : snapshot_.procs)
            if (other.pid == p->ppid) alone.procs.append(other);
        const QList<kv::SystemProcess> found = kv::systemProcesses(alone);
        // The match is by size, which picks out the process itself and not its parent: 1802 has
        // 2000 MB, its shim 10 MB. A new row's process needs a size different from its parent's.
        QCOMPARE(std::any_of(found.cbegin(), found.cend(),
                             [p](const kv::SystemProcess& s) { return s.bytes == p->memBytes(); }),
                 system);
        // One day of uptime, no swap in use and no cleanup result leave the size of the processes
        // as the only possible reason. The first entry of the lines is the headline, so that
        // reason is at index 1.
        const kv::RebootAdvice advice = kv::rebootAdvice(found, std::nullopt, 1.0, 0, 16e9);
        if (reboot.isEmpty()) {
            QVERIFY2(!advice.need, qPrintable(advice.lines.join('\n')));
        } else {
            QVERIFY(advice.need);
            QVERIFY2(advice.lines.value(1).startsWith(reboot), qPrintable(advice.lines.join('\n')));
        }
    }

    // Each process alone: the label it is counted under and the app folder its icon comes from.
    void appNames_data() {
        QTest::addColumn<qint32>("pid");
        QTest::addColumn<QString>("culprit");
        QTest::addColumn<QString>("appPath"); // empty: none
        QTest::newRow("xfce4-terminal, not its settings dialog") << 2001 << "Xfce Terminal"
                                                                 << "/usr/bin/xfce4-terminal";
        QTest::newRow("chromium, started by its launcher script") << 2003 << "Chromium"
                                                                  << "/usr/lib/chromium";
        QTest::newRow("a chromium helper") << 2004 << "Chromium"
                                           << "/usr/lib/chromium";
        QTest::newRow("the terminal server, by its app's slice") << 2005 << "Terminal"
                                                                 << "/usr/bin/gnome-terminal";
        // What a user starts inside an app is not the app's: the Mac's Terminal.app holds none of it.
        QTest::newRow("a shell in a terminal tab") << 2006 << background << "";
        QTest::newRow("a build run from that shell") << 2010 << background << "";
        QTest::newRow("an interpreter the app started for a helper") << 2011 << background << "";
        QTest::newRow("an interpreter that is the app the desktop started") << 2012 << "Terminal"
                                                                             << "/usr/bin/gnome-terminal";
        QTest::newRow("an app started from the terminal keeps its name") << 2007 << "Firefox"
                                                                         << "/usr/lib/firefox";
        QTest::newRow("a program in an app's scope") << 2008 << "Terminal"
                                                     << "/usr/bin/gnome-terminal";
        QTest::newRow("a program started through a link of another name") << 2009 << background << "";
    }
    void appNames() {
        QFETCH(qint32, pid);
        QFETCH(QString, culprit);
        QFETCH(QString, appPath);
        const kv::ProcInfo* p = proc(pid);
        QVERIFY(p);
        kv::Snapshot one;
        one.procs = {*p};
        const kv::CulpritList found = kv::culprits(one);
        QCOMPARE(found.list.value(0).name, culprit);
        QCOMPARE(found.appPaths.value(culprit), appPath);
        // The two calls differ for a process of no app: the list counts it in the shared lump,
        // while culpritName returns its own program name, such as bash for 2006.
        QCOMPARE(kv::culpritName(p->comm, p->args, p->appUnit),
                 culprit == background ? lastName(p) : culprit);
    }

    // Debian's redis-server is a link to redis-check-rdb: the process is named as it was started.
    void aProgramIsNamedAsItWasStarted() {
        QCOMPARE(proc(2009)->comm, QStringLiteral("/usr/bin/redis-server"));
        QStringList titles;
        for (const kv::GroupRow& row : snapshot_.rows)
            titles << row.title;
        QVERIFY2(!titles.contains("redis-check-rdb"), qPrintable(titles.join(", ")));
        QCOMPARE(kv::appDisplayName(proc(2009)->comm), QStringLiteral("redis-server"));
    }

    // The folder is the app's, not the executable's: Spotify's revision 80 and the path inside it
    // fall away and leave /snap/spotify. The Flatpak's sandbox path /app/bin becomes the folder
    // where the host keeps the app, which lies under the fixture's root.
    void appsGetTheirFoldersForTheirIcons() {
        const QString r = desktop_->root();
        QCOMPARE(culprits_.appPaths.value("Firefox"), QStringLiteral("/usr/lib/firefox"));
        QCOMPARE(culprits_.appPaths.value("크롬"), QStringLiteral("/opt/google/chrome"));
        QCOMPARE(culprits_.appPaths.value("VS Code"), QStringLiteral("/usr/share/code"));
        QCOMPARE(culprits_.appPaths.value("GNU Image Manipulation Program"),
                 r + "/var/lib/flatpak/app/org.gimp.GIMP");
        QCOMPARE(culprits_.appPaths.value("Spotify"), QStringLiteral("/snap/spotify"));
        QVERIFY(!culprits_.appPaths.contains(background));
        // Every process counts once.
        qint64 count = 0;
        for (const kv::Culprit& c : culprits_.list)
            count += c.count;
        QCOMPARE(count, snapshot_.procs.size());
    }

    void theSampleRebootAdviceNamesOnlyTheSystemsOwn() {
        // python3 at 1.7 GB, root's cupsd, another user's redis-server and the session's helpers
        // say nothing; the display servers and the compositor do, and the kernel's unreclaimable
        // memory stands for kernel_task.
        const QList<kv::SystemProcess> system = kv::systemProcesses(snapshot_);
        QStringList names;
        for (const kv::SystemProcess& s : system)
            names << s.name;
        // Largest first: 2660 MB, 2400 MB, 700 MB. cupsd and redis-server are larger than
        // gnome-shell and still absent, so size alone does not put a process on this list.
        QCOMPARE(names, QStringList({"Xorg", "Xorg", "gnome-shell"}));
        QCOMPARE(snapshot_.kernelMemory, 204800.0 * 1024);
        // The fixture's 200 MB of kernel memory added no kernel_task to the names above. 3.1 GB in
        // a snapshot without processes does, and shows that the entry comes from kernelMemory
        // alone.
        kv::Snapshot onlyKernel;
        onlyKernel.kernelMemory = 3.1 * 1073741824.0;
        const kv::RebootAdvice advice =
            kv::rebootAdvice(kv::systemProcesses(onlyKernel), std::nullopt, 1.0, 0, 16e9);
        QVERIFY(advice.need);
        QVERIFY(advice.lines.value(1).startsWith("kernel_task 가 메모리 3.1GB"));
    }

    void groupRowsNameTheApps() {
        QStringList titles;
        for (const kv::GroupRow& row : snapshot_.rows)
            titles << row.title;
        // Joining the titles into the message shows what the rows held when an expected name is
        // missing.
        QVERIFY2(titles.contains("크롬"), qPrintable(titles.join(", ")));
        QVERIFY2(titles.contains("Firefox"), qPrintable(titles.join(", ")));
    }
};

KELVRIN_TEST(LinuxPlacesTest)
#include "tst_linuxplaces.moc"
