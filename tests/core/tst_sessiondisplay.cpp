// The session's display server is never offered to be ended and is the one program of the user's
// that a reboot (the end of the session) frees, whatever it is called: found by the socket it
// listens on, in a fixture /proc and for real.
#include "core/endprocess.h"
#include "core/reboot.h"
#include "core/text/text.h"
#include "displayfixture.h"
#include "platform/displayserver.h"
#include "platform/procfs.h"
#include "platform/systemprograms.h"
#include "testmain.h"

#include <QtTest>

namespace {
constexpr double GB = 1073741824.0;

kv::ProcInfo process(qint32 pid, const QString& comm, double bytes) {
    kv::ProcInfo p;
    p.pid = pid;
    p.comm = comm;
    p.footprint = bytes;
    p.rssKB = 1;
    p.uid = kv::platform::currentUid();
    return p;
}

QString firstReason(const kv::Snapshot& s) {
    const kv::RebootAdvice advice = kv::rebootAdvice(kv::systemProcesses(s), std::nullopt, 1.0, 0, 16 * GB);
    return advice.need ? advice.lines.value(1) : QString();
}
} // namespace

class SessionDisplayTest : public kt::EnglishHomeTest {
    Q_OBJECT
private slots:
    void theSessionsDisplayServer_data() {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<double>("bytes");
        QTest::addColumn<QString>("socket"); // the session's socket it listens on, or "none"
        QTest::addColumn<bool>("isProtected");
        QTest::addColumn<QString>("reason"); // the start of the reboot reason it gives; empty: none
        QTest::newRow("Xvfb on $DISPLAY's socket")
            << "/usr/bin/Xvfb" << 2.6 * GB << "x11" << true << "Xvfb 가 메모리 2.6GB 를 차지 중";
        QTest::newRow("Xtigervnc on the abstract socket, within the display server's limit")
            << "/usr/bin/Xtigervnc" << 2.4 * GB << "abstract" << true << "";
        QTest::newRow("Xephyr under another name")
            << "/home/dev/bin/nested-x" << 2.6 * GB << "x11" << true << "nested-x 가 메모리 2.6GB 를 차지 중";
        QTest::newRow("a compositor of a name no list holds")
            << "/opt/mywm/bin/mywm" << 2.6 * GB << "wayland" << true << "mywm 가 메모리 2.6GB 를 차지 중";
        QTest::newRow("an Xvfb of the user's own tests, on another display")
            << "/usr/bin/Xvfb" << 2.6 * GB << "none" << false << "";
        QTest::newRow("Xorg by its name, where its open files cannot be read")
            << "/usr/lib/xorg/Xorg" << 2.6 * GB << "none" << true << "Xorg 가 메모리 2.6GB 를 차지 중";
    }
    void theSessionsDisplayServer() {
        QFETCH(QString, exe);
        QFETCH(double, bytes);
        QFETCH(QString, socket);
        QFETCH(bool, isProtected);
        QFETCH(QString, reason);
        // A live process of ours stands for the server, so the probe answers and only the rules decide.
        QProcess live;
        live.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
        QVERIFY(live.waitForStarted());
        const auto pid = static_cast<qint32>(live.processId());

        QTemporaryDir proc(QDir::tempPath() + "/kelvrin-proc-XXXXXX");
        QVERIFY(kt::writeNetUnix(proc.path(), kt::netUnixLine(22240, "/tmp/.X11-unix/X77") +
                                                  kt::netUnixLine(22239, "@/tmp/.X11-unix/X77") +
                                                  kt::netUnixLine(700, "/run/user/1000/wayland-1")));
        const QHash<QString, QList<quint64>> sockets{
            {"x11", {22239, 22240}}, {"abstract", {22239}}, {"wayland", {700}}, {"none", {}}};
        kt::fixtureProcess(proc.path(), pid, exe, 10 * 1024 * 1024, sockets.value(socket));
        const QString oldRoot = kv::platform::procRoot();
        kv::platform::setProcRoot(proc.path());
        const kt::DisplayEnv env(":77", "wayland-1", "/run/user/1000");

        const bool protectedNow = kv::isProtectedProcess(pid, exe);
        kv::Snapshot s;
        s.procs = {process(pid, exe, bytes)};
        const QString given = firstReason(s);
        kv::platform::setProcRoot(oldRoot);
        live.kill();
        live.waitForFinished();

        QCOMPARE(protectedNow, isProtected);
        if (reason.isEmpty())
            QVERIFY2(given.isEmpty(), qPrintable(given));
        else
            QVERIFY2(given.startsWith(reason), qPrintable(given));
    }

    // A real X server, a copy of Xvfb under a name that no list holds.
    void theRealXvfbUnderAnotherName() {
        kt::RenamedXvfb xvfb(QStringLiteral("screenkeeper"));
        if (!xvfb.found()) QSKIP("Xvfb is not installed");
        QVERIFY2(xvfb.running(), qPrintable(xvfb.errors()));
        const std::optional<kv::platform::ProcIdentity> identity = kv::platform::processIdentity(xvfb.pid());
        QVERIFY(identity);
        QCOMPARE(identity->exe, xvfb.exe());
        kv::DashProc row;
        row.pid = xvfb.pid();
        row.name = QStringLiteral("screenkeeper");
        row.comm = identity->exe;
        row.startTicks = identity->startTicks;
        {
            // Another session's server started by the user: theirs to end.
            const kt::DisplayEnv elsewhere{QString()};
            QVERIFY(!kv::platform::sessionDisplayServers().contains(xvfb.pid()));
            QVERIFY(!kv::isProtectedProcess(row.pid, row.comm));
        }
        const kt::DisplayEnv session(xvfb.display());
        QVERIFY2(kv::platform::sessionDisplayServers().contains(xvfb.pid()), qPrintable(xvfb.display()));
        QVERIFY(kv::isProtectedProcess(row.pid, row.comm));
        QCOMPARE(kv::endProcess(row),
                 QStringLiteral("This one is needed by the system or is not yours, so it cannot be ended."));
        QVERIFY(xvfb.stillRunsAfter(500));
        kv::Snapshot s;
        s.procs = {process(row.pid, row.comm, 1)};
        const QList<kv::SystemProcess> system = kv::systemProcesses(s);
        QVERIFY(std::any_of(system.cbegin(), system.cend(), [](const kv::SystemProcess& p) {
            return p.name == QLatin1String("screenkeeper") && p.displayServer;
        }));
    }
};

KELVRIN_TEST(SessionDisplayTest)
#include "tst_sessiondisplay.moc"
