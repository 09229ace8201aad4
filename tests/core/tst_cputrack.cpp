/*
 * Pins down how CPU use seen over time decides which processes count as idle and which build tools
 * may be ended. updateCpuTracks turns one process sample after another into a table of tracks by
 * pid, isIdle judges a process by its age, CPU time and track, and idleBuildTools combines that
 * verdict with the process tree. The tests pass their own times, all relative to T, so no result
 * depends on the clock. Many cases sit right on a limit, with one value on each side of it.
 */
#include "core/cputrack.h"
#include "testmain.h"

#include <QtTest>

namespace {
// QCOMPARE lets doubles differ by one part in 10^12, about 0.002 s at this size, so a difference
// of one second still fails.
constexpr double T = 1'700'000'000; // a sample time

// The defaults give 1000 s of CPU in 20000 s of life, 5 %. That is far above the 0.2 % at which a
// low life average alone makes a process idle, so with them the track decides.
kv::ProcInfo proc(qint32 pid, qint32 ppid, const QString& comm, qint64 ageSec = 20000, double cpuSec = 1000) {
    kv::ProcInfo p;
    p.pid = pid;
    p.ppid = ppid;
    p.comm = comm;
    p.ageSec = ageSec;
    p.cpuSec = cpuSec;
    return p;
}

// A track whose CPU time last grew `quietFor` seconds before T.
kv::CpuTrack quietTrack(double quietFor) {
    // Filled by position: firstSeen, changedAt, baseCpu, startKey. The 1000 and the 20000 match
    // the defaults of proc(), so the track fits a process made with them.
    return kv::CpuTrack{T - 20000, T - quietFor, 1000, T - 20000};
}
// 8000 s of quiet is beyond the two hours (7200 s) that isIdle asks for; the 10 s of busyTrack is
// far below.
const kv::CpuTrack idleTrack = quietTrack(8000);
const kv::CpuTrack busyTrack = quietTrack(10);

// Keeps the order, so comparing the result also checks the order of the list.
QList<qint32> pidsOf(const QList<kv::ProcInfo>& procs) {
    QList<qint32> pids;
    for (const auto& p : procs)
        pids << p.pid;
    return pids;
}
} // namespace

class CpuTrackTest : public QObject {
    Q_OBJECT
private slots:
    // The track begins with this sample and has no quiet time to show yet. The low average over
    // the whole life, 5 / 10000, is enough, so an old tool need not be watched for two hours
    // first.
    void oldQuietToolIsIdleAtOnce() {
        kv::TrackTable tracks;
        const kv::ProcInfo p = proc(10, 1, "/usr/bin/xctest", 10000, 5); // 0.05 % of a CPU
        kv::updateCpuTracks(tracks, {p}, T);
        QVERIFY(kv::isIdle(p, tracks.value(10), T));
    }

    void busyLifeBecomesIdleTwoHoursAfterTrackStart() {
        kv::TrackTable tracks;
        // 60 / 10000 is above 0.2 %, so only quiet time seen by the track can make this one idle.
        kv::ProcInfo p = proc(10, 1, "/usr/bin/xctest", 10000, 60); // 0.6 % of a CPU
        kv::updateCpuTracks(tracks, {p}, T);
        QVERIFY(!kv::isIdle(p, tracks.value(10), T));
        // The age grows along with the sample time, which keeps the computed start at T - 10000
        // and so keeps the track. One second short of 7200 is still not idle.
        for (double dt : {3600.0, 7199.0}) {
            p.ageSec = 10000 + qint64(dt);
            p.cpuSec = 60.4; // grows, but never by more than 0.5 s
            kv::updateCpuTracks(tracks, {p}, T + dt);
            QVERIFY(!kv::isIdle(p, tracks.value(10), T + dt));
        }
        // The average is now 60.4 / 17200, about 0.35 % and still too high, so the verdict comes
        // from the two quiet hours alone.
        p.ageSec = 17200;
        kv::updateCpuTracks(tracks, {p}, T + 7200);
        QVERIFY(kv::isIdle(p, tracks.value(10), T + 7200));
        QCOMPARE(tracks.value(10).changedAt, T);
    }

    // Gains are measured from baseCpu, not from the last sample. 1.3 is 0.3 above the base of 1.0
    // and changes nothing; 1.6 is 0.6 above it, over the 0.5 s step, so changedAt and baseCpu
    // move. If the base had followed to 1.3, the second 0.3 would be missed too and a slow but
    // steady process would look quiet.
    void smallGainsAddUp() {
        kv::TrackTable tracks;
        kv::ProcInfo p = proc(10, 1, "/usr/bin/x", 100, 1.0);
        kv::updateCpuTracks(tracks, {p}, T);
        p.cpuSec = 1.3;
        p.ageSec = 160;
        kv::updateCpuTracks(tracks, {p}, T + 60);
        QCOMPARE(tracks.value(10).changedAt, T);
        QCOMPARE(tracks.value(10).baseCpu, 1.0);
        p.cpuSec = 1.6;
        p.ageSec = 220;
        kv::updateCpuTracks(tracks, {p}, T + 120);
        QCOMPARE(tracks.value(10).changedAt, T + 120);
        QCOMPARE(tracks.value(10).baseCpu, 1.6);
        QCOMPARE(tracks.value(10).firstSeen, T);
        // The start time is the sample time less the age: T - 100 at first, and T + 120 - 220
        // gives the same.
        QCOMPARE(tracks.value(10).startKey, T - 100);
    }

    void reusedPidGetsFreshTrack_data() {
        QTest::addColumn<qint64>("ageLater"); // age 100 s later; 600 means the same start time
        QTest::addColumn<bool>("sameTrack");
        // The first sample has age 500 at T, a start at T - 500. At T + 100 an age of 600 gives
        // that start again, 540 gives T - 440 (60 s off) and 539 gives T - 439 (61 s off). The
        // tolerance holds in both directions: 661 gives T - 561.
        QTest::newRow("same start") << qint64(600) << true;
        QTest::newRow("60 s off is still the same") << qint64(540) << true;
        QTest::newRow("61 s off is a new process") << qint64(539) << false;
        QTest::newRow("61 s earlier is a new process") << qint64(661) << false;
    }
    void reusedPidGetsFreshTrack() {
        QFETCH(qint64, ageLater);
        QFETCH(bool, sameTrack);
        kv::TrackTable tracks;
        kv::updateCpuTracks(tracks, {proc(10, 1, "/usr/bin/xctest", 500, 1)}, T);
        kv::updateCpuTracks(tracks, {proc(10, 1, "/usr/bin/xctest", ageLater, 1)}, T + 100);
        // A replaced track shows by its firstSeen, which is then the time of the second sample.
        QCOMPARE(tracks.value(10).firstSeen, sameTrack ? T : T + 100);
    }

    // Each update must get the full process list, because a pid missing from it is dropped from
    // the table.
    void vanishedPidsLoseTheirTracks() {
        kv::TrackTable tracks;
        kv::updateCpuTracks(tracks, {proc(1, 0, "a"), proc(2, 1, "b")}, T);
        kv::updateCpuTracks(tracks, {proc(2, 1, "b")}, T + 60);
        QCOMPARE(tracks.keys(), QList<qint32>{2});
    }

    void idleRule_data() {
        QTest::addColumn<qint64>("ageSec");
        QTest::addColumn<double>("cpuSec");
        QTest::addColumn<bool>("hasTrack");
        QTest::addColumn<double>("firstSeen");
        QTest::addColumn<double>("changedAt");
        QTest::addColumn<bool>("idle");
        // The limit itself counts as idle: 7200 s is enough, 7199 s is not. At 500 / 9000 the
        // average is too high to decide the case.
        QTest::newRow("quiet for two hours") << qint64(9000) << 500.0 << true << T - 8000 << T - 7200 << true;
        QTest::newRow("quiet for less") << qint64(9000) << 500.0 << true << T - 8000 << T - 7199 << false;
        // The age is a condition of its own: neither zero CPU time nor a long quiet track makes up
        // for a life under two hours.
        QTest::newRow("young process, old quiet track")
            << qint64(7199) << 0.0 << true << T - 9000 << T - 9000 << false;
        QTest::newRow("no track") << qint64(90000) << 0.0 << false << 0.0 << 0.0 << false;
        // firstSeen equal to changedAt means that no growth has been seen since the track began.
        // 19.9 / 10000 is 0.199 %, just under the limit; the next row is exactly at 0.2 % and no
        // longer passes.
        QTest::newRow("low life ratio, no growth seen") << qint64(10000) << 19.9 << true << T << T << true;
        QTest::newRow("ratio at 0.2 %") << qint64(10000) << 20.0 << true << T << T << false;
        // Here changedAt is later than firstSeen, so growth was seen. That outweighs the low
        // average, and the full two hours of quiet are needed again.
        QTest::newRow("low ratio but grew lately")
            << qint64(10000) << 1.0 << true << T - 60 << T - 10 << false;
    }
    void idleRule() {
        QFETCH(qint64, ageSec);
        QFETCH(double, cpuSec);
        QFETCH(bool, hasTrack);
        QFETCH(double, firstSeen);
        QFETCH(double, changedAt);
        QFETCH(bool, idle);
        const kv::ProcInfo p = proc(5, 1, "x", ageSec, cpuSec);
        std::optional<kv::CpuTrack> track;
        // Without a track the optional stays empty, which is not the same as a track full of
        // zeros.
        if (hasTrack) track = kv::CpuTrack{firstSeen, changedAt, cpuSec, T - double(ageSec)};
        QCOMPARE(kv::isIdle(p, track, T), idle);
    }

    // The tree is 2 with children 3 and 5, and 4 below 3; 6 stands apart. Descendants come as a
    // set, ancestors as a list from the nearest up, without pid 1. A pid that is not in the list
    // has no ancestors.
    void processTrees() {
        const QList<kv::ProcInfo> procs{proc(2, 1, "a"), proc(3, 2, "b"), proc(4, 3, "c"), proc(5, 2, "d"),
                                        proc(6, 1, "e")};
        QCOMPARE(kv::descendantPids(2, procs), (QSet<qint32>{3, 4, 5}));
        QVERIFY(kv::descendantPids(6, procs).isEmpty());
        QCOMPARE(kv::ancestorPids(4, procs), (QList<qint32>{3, 2})); // stops below launchd
        QVERIFY(kv::ancestorPids(99, procs).isEmpty());

        // Parent links that loop: no endless walk, and the pid itself shows up among its descendants.
        const QList<kv::ProcInfo> loop{proc(7, 8, "x"), proc(8, 7, "y")};
        QCOMPARE(kv::descendantPids(7, loop), (QSet<qint32>{7, 8}));
        QCOMPARE(kv::ancestorPids(7, loop), (QList<qint32>{8, 7}));
        // A parent not in the list ends the walk after it.
        QCOMPARE(kv::ancestorPids(3, {proc(3, 40, "z")}), QList<qint32>{40});
    }

    void idleBuildTools_data() {
        QTest::addColumn<QList<kv::ProcInfo>>("procs");
        QTest::addColumn<QList<qint32>>("busy");      // pids with a busy track
        QTest::addColumn<QList<qint32>>("untracked"); // pids without a track
        QTest::addColumn<QList<qint32>>("protectedPids");
        QTest::addColumn<QList<qint32>>("chosen");

        const auto shell = proc(20, 1, "/bin/zsh");
        // The shell and the editor are busy but are no build tools, so they do not hold back the
        // idle tool below them.
        QTest::newRow("idle lsp under a shell and an editor")
            << QList<kv::ProcInfo>{proc(19, 1, "/Applications/Editor.app/Contents/MacOS/Editor"),
                                   proc(20, 19, "/bin/zsh"), proc(21, 20, "/usr/bin/sourcekit-lsp")}
            << QList<qint32>{19, 20} << QList<qint32>{} << QList<qint32>{} << QList<qint32>{21};
        // 30 is busy itself, and 31 stays because a build tool above it is at work.
        QTest::newRow("idle xctest under a busy xcodebuild")
            << QList<kv::ProcInfo>{shell, proc(30, 20, "/usr/bin/xcodebuild"),
                                   proc(31, 30, "/usr/bin/xctest")}
            << QList<qint32>{30} << QList<qint32>{} << QList<qint32>{} << QList<qint32>{};
        // Only 32 is busy. It keeps its parent 30, and through 30 also its idle sibling 31.
        QTest::newRow("idle xcodebuild with another busy child")
            << QList<kv::ProcInfo>{shell, proc(30, 20, "/usr/bin/xcodebuild"),
                                   proc(31, 30, "/usr/bin/xctest"), proc(32, 30, "/usr/bin/swift-frontend")}
            << QList<qint32>{32} << QList<qint32>{} << QList<qint32>{} << QList<qint32>{};
        // The child is listed before its parent, and the result keeps that order.
        QTest::newRow("all idle: parent and child, in list order")
            << QList<kv::ProcInfo>{shell, proc(31, 30, "/usr/bin/xctest"),
                                   proc(30, 20, "/usr/bin/xcodebuild")}
            << QList<qint32>{} << QList<qint32>{} << QList<qint32>{} << QList<qint32>{31, 30};
        QTest::newRow("busy child of its own keeps the tool")
            << QList<kv::ProcInfo>{proc(30, 1, "/usr/bin/xcodebuild"), proc(31, 30, "/usr/bin/clang")}
            << QList<qint32>{31} << QList<qint32>{} << QList<qint32>{} << QList<qint32>{};
        // A missing track counts as busy, so nothing is ended on the strength of a process not yet
        // watched.
        QTest::newRow("a child without a track is not idle")
            << QList<kv::ProcInfo>{proc(30, 1, "/usr/bin/xcodebuild"), proc(31, 30, "/usr/bin/clang")}
            << QList<qint32>{} << QList<qint32>{31} << QList<qint32>{} << QList<qint32>{};
        // Protection covers the named pid and all below it: 40 keeps 41 and 42, and 50 keeps
        // itself. All tracks here are idle, so nothing else holds them back.
        QTest::newRow("build-queue job and everything below it")
            << QList<kv::ProcInfo>{proc(40, 1, "/bin/bash"), proc(41, 40, "/usr/bin/xcodebuild"),
                                   proc(42, 41, "/usr/bin/xctest"), proc(50, 1, "/usr/bin/swift-test")}
            << QList<qint32>{} << QList<qint32>{} << QList<qint32>{40, 50} << QList<qint32>{};
        QTest::newRow("build tools the rule may not end")
            << QList<kv::ProcInfo>{proc(30, 1, "/usr/bin/swiftc"), proc(31, 1, "/usr/bin/XCBBuildService")}
            << QList<qint32>{} << QList<qint32>{} << QList<qint32>{} << QList<qint32>{};
        QTest::newRow("busy non-build ancestor is passed over")
            << QList<kv::ProcInfo>{proc(60, 1, "/usr/bin/make"), proc(61, 60, "/usr/bin/swift-build")}
            << QList<qint32>{60} << QList<qint32>{} << QList<qint32>{} << QList<qint32>{61};
        // The walk upward goes on past the shell 71, which is no build tool, and finds the busy
        // 70.
        QTest::newRow("busy build tool two levels up")
            << QList<kv::ProcInfo>{proc(70, 1, "/usr/bin/xcodebuild"), proc(71, 70, "/bin/sh"),
                                   proc(72, 71, "/usr/bin/xctest")}
            << QList<qint32>{70} << QList<qint32>{} << QList<qint32>{} << QList<qint32>{};
        // The track says idle, but an age of 7000 s is under two hours.
        QTest::newRow("young tool") << QList<kv::ProcInfo>{proc(80, 1, "/usr/bin/xctest", 7000, 0)}
                                    << QList<qint32>{} << QList<qint32>{} << QList<qint32>{}
                                    << QList<qint32>{};
    }
    void idleBuildTools() {
        QFETCH(QList<kv::ProcInfo>, procs);
        QFETCH(QList<qint32>, busy);
        QFETCH(QList<qint32>, untracked);
        QFETCH(QList<qint32>, protectedPids);
        QFETCH(QList<qint32>, chosen);
        kv::TrackTable tracks;
        // A pid in neither list gets idleTrack, so each row names just its exceptions.
        for (const auto& p : procs)
            if (!untracked.contains(p.pid))
                tracks.insert(p.pid, busy.contains(p.pid) ? busyTrack : idleTrack);
        QCOMPARE(pidsOf(kv::idleBuildTools(procs, tracks, protectedPids, T, kv::idleEndThreshold)), chosen);
    }
};

KELVRIN_TEST(CpuTrackTest)
#include "tst_cputrack.moc"
