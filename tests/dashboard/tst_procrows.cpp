/*
 * Feeds hand-made snapshots to kv::procsByCulprit and checks what comes back: a map from a
 * culprit's label to its processes, largest first, cut at sixty, each with an owner, a name and a
 * flag for whether it may be quit. The grouping tests need only invented pids. The tests on
 * quitting start a real sleep process, because the flag depends on the live process as well as on
 * its path. One test also swaps the process-wide proc root and has to put it back before its
 * checks run.
 */
#include "core/culprits.h"
#include "core/globals.h"
#include "dashboard/procrows.h"
#include "displayfixture.h"
#include "platform/procfs.h"
#include "testmain.h"

#include <QProcess>
#include <QtTest>
#include <unistd.h>

namespace {
// A whole number times MB is exact in a double (300 * MB is 314572800), so expected sizes can be
// written the same way as the input.
constexpr double MB = 1024.0 * 1024.0;

// Fields that are not set here keep the defaults of ProcInfo, so a test depends only on pid, path,
// arguments and size.
kv::ProcInfo proc(qint32 pid, const QString& comm, double bytes, const QString& args = QString()) {
    kv::ProcInfo p;
    p.pid = pid;
    p.comm = comm;
    p.args = args;
    p.footprint = bytes;
    // Derived from the pid so that each pid has its own start time: a row that took its start from
    // another process would show the wrong number.
    p.startTicks = 1000 + pid;
    return p;
}

// Keeps the list's order, so one comparison checks the number of rows, their sizes and their
// sorting together.
QList<double> bytesOf(const QList<kv::DashProc>& list) {
    QList<double> out;
    for (const auto& p : list)
        out.append(p.bytes);
    return out;
}
} // namespace

class ProcRowsTest : public QObject {
    Q_OBJECT
private slots:
    void largestFirstAndStable() {
        kv::Snapshot s;
        const QString editor = QStringLiteral("/Applications/Some Editor.app/Contents/MacOS/Some Editor");
        // The input is deliberately not sorted, and the two helpers are equal in size. The app and
        // both helpers must land under one label.
        s.procs = {proc(50001, editor, 300 * MB), proc(50002, editor, 500 * MB),
                   proc(50003, editor + " Helper", 200 * MB), proc(50004, editor + " Helper2", 200 * MB)};
        const auto rows = kv::procsByCulprit(s);
        QCOMPARE(rows.size(), 1);
        const auto list = rows.value(QStringLiteral("Some Editor"));
        QCOMPARE(bytesOf(list), (QList<double>{500 * MB, 300 * MB, 200 * MB, 200 * MB}));
        // Equal sizes keep the process list's order.
        QCOMPARE(list[2].pid, 50003);
        QCOMPARE(list[3].pid, 50004);
        // Owner and name are equal only because the bundle and its program share a name; the
        // daemon in ownerNameAndQuitRights has a name but an empty owner.
        QCOMPARE(list[0].owner, QStringLiteral("Some Editor"));
        QCOMPARE(list[0].name, QStringLiteral("Some Editor"));
        QCOMPARE(list[0].comm, editor);
        // 51002 belongs to pid 50002, the largest process, so the start time has moved with its
        // row during sorting.
        QCOMPARE(list[0].startTicks, 1000 + 50002);
    }

    // The rows sit on both sides of the limit: 61 loses exactly one process, 60 loses none.
    void capAtSixty_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("kept");
        QTest::newRow("75 become 60") << 75 << 60;
        QTest::newRow("61 become 60") << 61 << 60;
        QTest::newRow("60 stay") << 60 << 60;
        QTest::newRow("3 stay") << 3 << 3;
    }
    void capAtSixty() {
        QFETCH(int, count);
        QFETCH(int, kept);
        kv::Snapshot s;
        // Sizes grow with the index, so cutting the list before sorting it would keep the smallest
        // processes and fail the checks below.
        for (int i = 0; i < count; ++i)
            s.procs.append(proc(60000 + i, QStringLiteral("/Applications/Big.app/Contents/MacOS/Big Helper"),
                                (i + 1) * MB));
        const auto list = kv::procsByCulprit(s).value(QStringLiteral("Big"));
        QCOMPARE(list.size(), kept);
        // The largest ones are kept.
        QCOMPARE(list.first().bytes, count * MB);
        // The sizes run from 1 to count MB. With 75 processes the sixty largest are 75 down to 16
        // MB, and 75 - 60 + 1 = 16; with 3 nothing is cut and the last is 1 MB.
        QCOMPARE(list.last().bytes, (count - kept + 1) * MB);
    }

    void labelsMatchTheCulprits() {
        // Every row of the Memory tab finds its processes under its own label.
        kv::Snapshot s;
        s.procs = {
            proc(70001, "/usr/libexec/some-daemon", 40 * MB),
            proc(70002, "/opt/tools/indexer", 30 * MB),
            proc(70003, "/Applications/Safari.app/Contents/MacOS/Safari", 900 * MB),
            proc(70004, "/System/Library/Frameworks/WebKit.framework/com.apple.WebKit.WebContent", 800 * MB),
            proc(70005, "/usr/local/bin/node", 120 * MB, "node ./node_modules/.bin/vite"),
            proc(70006, "/usr/local/bin/node", 60 * MB, "node script.js"),
            proc(70007, "/Applications/Docker.app/Contents/MacOS/com.docker.backend", 700 * MB),
            proc(70008, "/usr/sbin/mdworker_shared", 10 * MB),
            proc(70009,
                 "/Applications/Xcode.app/Contents/Developer/Applications/Simulator.app/Contents/MacOS/"
                 "Simulator",
                 600 * MB)};
        const auto rows = kv::procsByCulprit(s);
        const kv::CulpritList culprits = kv::culprits(s);
        // The same number of labels, together with each culprit's name being found in the rows,
        // means neither side has a label the other lacks.
        QCOMPARE(rows.size(), culprits.list.size());
        for (const kv::Culprit& c : culprits.list) {
            QVERIFY2(rows.contains(c.name), qPrintable(c.name));
            // Rows are cut at sixty, so the two counts are compared here on groups far below that
            // limit.
            QCOMPARE(rows.value(c.name).size(), c.count);
        }
        QVERIFY(rows.contains(kv::backgroundProgramsLabel));
        // The two functions could change together and still agree, so the size of this group is
        // also fixed by a number.
        QCOMPARE(rows.value(kv::backgroundProgramsLabel).size(), 2);
    }

    // Several entries share the child's pid and differ in their path, so a different answer among
    // them can only come from the path. Pid 1 and the test's own pid cover the cases that are not
    // a child.
    void ownerNameAndQuitRights() {
        QProcess child; // a process of our own that may be asked to quit
        child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
        // The pid is only valid once the process has started; before that processId() gives 0.
        QVERIFY(child.waitForStarted());
        const auto childPid = static_cast<qint32>(child.processId());

        kv::Snapshot s;
        s.procs = {proc(childPid, "/home/dev/bin/mytool", 5 * MB),
                   proc(childPid, "/usr/libexec/some-daemon", 4 * MB),
                   proc(childPid, "/usr/bin/pipewire", 4 * MB),
                   proc(1, "/sbin/launchd", 3 * MB),
                   proc(static_cast<qint32>(::getpid()), "/home/dev/bin/kelvrin", 2 * MB),
                   proc(childPid, "/opt/x/Finder", 1 * MB),
                   proc(childPid,
                        "/Applications/Xcode.app/Contents/Developer/Applications/Simulator.app/Contents/"
                        "MacOS/Simulator",
                        1 * MB)};
        const auto rows = kv::procsByCulprit(s);
        const auto background = rows.value(kv::backgroundProgramsLabel);
        // Pids repeat in this snapshot but paths do not, so the path is the key that loses no
        // entry.
        QHash<QString, kv::DashProc> byComm;
        for (const auto& list : rows)
            for (const auto& p : list)
                byComm.insert(p.comm, p);
        QVERIFY(byComm.value("/home/dev/bin/mytool").canQuit);
        // /usr holds every packaged program on Linux; the session's own programs are protected.
        QVERIFY(byComm.value("/usr/libexec/some-daemon").canQuit);
        QVERIFY(!byComm.value("/usr/bin/pipewire").canQuit);
        QCOMPARE(byComm.value("/usr/libexec/some-daemon").owner, QString());
        QCOMPARE(byComm.value("/usr/libexec/some-daemon").name, QStringLiteral("some-daemon"));
        QVERIFY(!byComm.value("/sbin/launchd").canQuit);
        QVERIFY(!byComm.value("/home/dev/bin/kelvrin").canQuit); // the program itself
        QVERIFY(!byComm.value("/opt/x/Finder").canQuit);         // a protected name
        const auto sim = byComm.value(
            "/Applications/Xcode.app/Contents/Developer/Applications/Simulator.app/Contents/MacOS/Simulator");
        // Simulator's bundle lies inside Xcode's, and the outer bundle gives the owner.
        QCOMPARE(sim.owner, QStringLiteral("Xcode"));
        QVERIFY(sim.canQuit);
        QVERIFY(background.size() >= 2);
        // A failed check returns before this point; QProcess's destructor then kills the child and
        // waits for it.
        child.kill();
        child.waitForFinished();
    }

    // The server this session's windows are shown by is never offered, whatever it is called.
    void theSessionsDisplayServerIsNotOffered() {
        QProcess child;
        child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
        QVERIFY(child.waitForStarted());
        const auto childPid = static_cast<qint32>(child.processId());
        QTemporaryDir tree(QDir::tempPath() + "/kelvrin-proc-XXXXXX");
        QVERIFY(kt::writeNetUnix(tree.path(), kt::netUnixLine(22240, "/tmp/.X11-unix/X77")));
        // The socket number 22240 ties the two fixtures together: the socket table gives it the
        // path of display 77, and the process entry lists it as held by the child.
        kt::fixtureProcess(tree.path(), childPid, "/opt/x/screenkeeper", 4 * 1024 * 1024, {22240});
        const QString oldRoot = kv::platform::procRoot();
        kv::platform::setProcRoot(tree.path());
        kv::Snapshot s;
        s.procs = {proc(childPid, "/opt/x/screenkeeper", 5 * MB)};
        // Both start at the opposite of the expected answer, so neither can pass without being
        // assigned.
        bool onDisplay = true;
        bool elsewhere = false;
        {
            // The child holds the socket of this display, so it counts as the session's server
            // although its name says nothing of the kind.
            const kt::DisplayEnv env(":77");
            onDisplay = kv::procsByCulprit(s).value(kv::backgroundProgramsLabel).value(0).canQuit;
        }
        {
            // Same process and same tree, but no socket for display 78 is listed, so nothing
            // protects the child.
            const kt::DisplayEnv env(":78");
            elsewhere = kv::procsByCulprit(s).value(kv::backgroundProgramsLabel).value(0).canQuit;
        }
        // Restored before the checks, because a failing QVERIFY returns at once and would leave
        // later tests reading the temporary tree.
        kv::platform::setProcRoot(oldRoot);
        child.kill();
        child.waitForFinished();
        QVERIFY(!onDisplay);
        QVERIFY(elsewhere);
    }

    // No processes means no labels at all, not a background label with an empty list.
    void emptySnapshot() { QVERIFY(kv::procsByCulprit(kv::Snapshot{}).isEmpty()); }
};

KELVRIN_TEST(ProcRowsTest)
#include "tst_procrows.moc"
