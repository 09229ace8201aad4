// Taking snapshots: full and light samples from fixture /proc trees, the footprint cache and
// the swap-out window.
#include "testmain.h"
#include "testutil.h"

#include "core/clock.h"
#include "core/globals.h"
#include "core/snapshot.h"
#include "platform/procfs.h"

#include <QDir>
#include <QFile>
#include <QtConcurrent>
#include <QtTest>
#include <unistd.h>

namespace {

const kv::ProcInfo* findProc(const kv::Snapshot& s, qint32 pid) {
    for (const kv::ProcInfo& p : s.procs)
        if (p.pid == pid) return &p;
    return nullptr;
}

using SwapSamples = QList<QPair<double, double>>;

double pageBytes() {
    return static_cast<double>(::sysconf(_SC_PAGESIZE));
}

// A small /proc tree of one own process (pid 42) whose counters a test can change.
class ProcTree {
public:
    ProcTree() {
        write("uptime", "5000.00 1.00\n");
        write("meminfo", "MemTotal: 1000000 kB\nMemAvailable: 500000 kB\nSwapTotal: 0 kB\nSwapFree: 0 kB\n");
        setSwapouts(0);
        write("42/stat", "42 (tool) S 1 42 42 0 -1 4194560 0 0 0 0 100 0 0 0 20 0 1 0 100000 1 256 0\n");
        QFile::link("/usr/bin/tool", dir_.filePath("42/exe"));
    }
    QString path() const { return dir_.path(); }
    void write(const QString& rel, const QByteArray& data) {
        QVERIFY(kt::writeFile(dir_.filePath(rel), data));
    }
    void setSwapouts(qint64 pages) {
        write("vmstat", "pswpin 0\npswpout " + QByteArray::number(pages) + "\n");
    }
    void setFootprintKB(qint64 kb) {
        write("42/smaps_rollup", "Pss_Anon: " + QByteArray::number(kb) + " kB\n");
    }
    void dropFootprint() { QFile::remove(dir_.filePath("42/smaps_rollup")); }

private:
    QTemporaryDir dir_;
};

} // namespace

using kv::ProcInfo;

class SnapshotTest : public QObject {
    Q_OBJECT
    double now_ = 1700000000;

private slots:
    void init() {
        kv::resetSamplingStateForTest();
        kv::Clock::setForTest([this] { return now_; });
        kv::platform::setProcRoot(kt::fixture("proc-basic"));
        kv::platform::setSysRoot(kt::fixture("sys-basic"));
    }
    void cleanup() {
        kv::Clock::setForTest({});
        kv::platform::setProcRoot("/proc");
        kv::platform::setSysRoot("/sys");
        kv::resetSamplingStateForTest();
    }

    void fullSampleFromFixture() {
        kt::TempHome home;
        kv::TrackTable tracks;
        const kv::Snapshot s = kv::sample(tracks, std::nullopt, true);
        QCOMPARE(s.kernel, qint64(2)); // PSI some avg10 12.5
        QCOMPARE(s.freePct, 25.0);
        QCOMPARE(s.swapTotal, 2000000 * 1024.0);
        QCOMPARE(s.swapUsed, 1500000 * 1024.0);
        QCOMPARE(s.compressed, 2048 * 1024.0 + 3072000.0);
        QCOMPARE(s.swapoutRecent, 0.0); // first sample of the run
        QVERIFY(s.diskNow > 0);
        QCOMPARE(s.disk, s.diskNow);
        QCOMPARE(s.at.toMSecsSinceEpoch(), qint64(now_ * 1000));

        QCOMPARE(s.procs.size(), 12);
        const ProcInfo* java = findProc(s, 201);
        QVERIFY(java);
        QCOMPARE(java->footprint, 1000000 * 1024.0);
        QVERIFY(java->args.contains("GradleDaemon"));
        QCOMPARE(java->startTicks, qint64(100000));
        QCOMPARE(findProc(s, 100)->footprint, 0.0); // no figure: measured by its resident size
        QCOMPARE(findProc(s, 100)->memBytes(), findProc(s, 100)->rssKB * 1024.0);
        // The java process is recognised by its command line, so it counts as a Gradle daemon.
        QCOMPARE(s.groupBytes(kv::Group::gradle), java->memBytes());
        bool gradleRow = false;
        for (const kv::GroupRow& row : s.rows)
            gradleRow = gradleRow || (row.count == 1 && row.bytes == java->memBytes());
        QVERIFY(gradleRow);

        QCOMPARE(tracks.size(), 12);
        QCOMPARE(s.tracks.size(), 12);
        QCOMPARE(tracks.value(201).startKey, now_ - 9000);
    }

    void lightSampleKeepsProcessData() {
        kt::TempHome home;
        ProcTree tree;
        kv::platform::setProcRoot(tree.path());
        kv::TrackTable tracks;
        tree.setSwapouts(1000);
        kv::Snapshot full = kv::sample(tracks, std::nullopt, false);
        QCOMPARE(full.procs.size(), 1);
        // A process that has ended since the full sample stays listed until the next one.
        ProcInfo gone;
        gone.pid = 777;
        gone.comm = "/usr/bin/gone";
        full.procs.append(gone);
        full.kernel = 4;
        full.compressed = 123;
        const QDateTime at = full.at;
        const kv::TrackTable before = tracks;

        now_ += 60;
        tree.setSwapouts(1500);
        const kv::Snapshot light = kv::sample(tracks, full, true);
        QCOMPARE(light.procs.size(), 2);
        QCOMPARE(light.procs.last().pid, 777);
        QCOMPARE(light.at, at);
        QCOMPARE(light.tracks.size(), full.tracks.size());
        QCOMPARE(tracks.keys(), before.keys());
        QCOMPARE(light.kernel, qint64(1));     // refreshed: 50 % available, no PSI
        QCOMPARE(light.compressed, 3072000.0); // zram0 of the fixture /sys, no zswap in this tree
        QCOMPARE(light.swapoutRecent, 500 * pageBytes());
        QCOMPARE(kv::SwapRate::samples().size(), 2);
    }

    void everySourceFailing() {
        kt::TempHome home;
        kv::platform::setProcRoot("/nonexistent-kelvrin-proc");
        kv::platform::setSysRoot("/nonexistent-kelvrin-sys");
        const QString realHome = kv::home;
        kv::home = "/nonexistent-kelvrin-home";
        kv::TrackTable tracks;
        tracks.insert(5, kv::CpuTrack{1, 1, 1, 1});
        const kv::Snapshot s = kv::sample(tracks, std::nullopt, true);
        kv::home = realHome;
        QCOMPARE(s.kernel, qint64(1));
        QCOMPARE(s.freePct, 60.0);
        QCOMPARE(s.swapUsed, 0.0);
        QCOMPARE(s.swapTotal, 0.0);
        QCOMPARE(s.disk, 0.0);
        QCOMPARE(s.diskNow, 0.0);
        QCOMPARE(s.swapoutRecent, 0.0);
        QCOMPARE(s.compressed, 0.0);
        QVERIFY(s.procs.isEmpty());
        QVERIFY(s.rows.isEmpty());
        QVERIFY(tracks.isEmpty()); // no process list: every track is dropped
        QVERIFY(s.queue.running.isEmpty() && s.queue.waiting.isEmpty());
    }

    void failingCountersKeepPreviousValues() {
        kt::TempHome home;
        kv::TrackTable tracks;
        kv::Snapshot previous;
        previous.kernel = 4;
        previous.freePct = 3;
        previous.swapUsed = 7;
        previous.swapTotal = 9;
        previous.disk = 11;
        kv::platform::setProcRoot("/nonexistent-kelvrin-proc");
        const QString realHome = kv::home;
        kv::home = "/nonexistent-kelvrin-home";
        const kv::Snapshot s = kv::sample(tracks, previous, false);
        kv::home = realHome;
        QCOMPARE(s.kernel, qint64(4));
        QCOMPARE(s.freePct, 3.0);
        QCOMPARE(s.swapUsed, 7.0);
        QCOMPARE(s.swapTotal, 9.0);
        QCOMPARE(s.disk, 11.0);
        QCOMPARE(s.diskNow, 11.0); // the file-system call failed: the current disk figure
    }

    // Footprints are measured at most every 90 seconds and only when the caller allows it; a
    // run that measures nothing keeps the cache and leaves the next allowed sample to retry.
    void footprintCache() {
        kt::TempHome home;
        ProcTree tree;
        kv::platform::setProcRoot(tree.path());
        kv::TrackTable tracks;
        auto footprint = [&](bool top) {
            return kv::sample(tracks, std::nullopt, top).procs.value(0).footprint;
        };

        tree.setFootprintKB(100);
        QCOMPARE(footprint(false), 0.0); // not allowed: the cache stays empty
        QCOMPARE(footprint(true), 100 * 1024.0);
        tree.setFootprintKB(200);
        now_ += 90;
        QCOMPARE(footprint(true), 100 * 1024.0); // not yet due
        now_ += 1;
        QCOMPARE(footprint(false), 100 * 1024.0); // due, not allowed: the cache is still applied
        QCOMPARE(footprint(true), 200 * 1024.0);
        tree.dropFootprint();
        now_ += 100;
        QCOMPARE(footprint(true), 200 * 1024.0); // measured nothing: previous cache kept
        tree.setFootprintKB(300);
        now_ += 1;
        QCOMPARE(footprint(true), 300 * 1024.0); // and the next allowed sample tries again
    }

    // Many small processes of one program share its library pages: each counts only what it holds
    // for itself, so their group stays within the memory in use. A measured footprint still wins.
    void groupsCountWhatProcessesHoldForThemselves() {
        kt::TempHome home;
        ProcTree tree;
        tree.setFootprintKB(900);
        for (int pid = 1000; pid < 1300; ++pid) {
            const QByteArray p = QByteArray::number(pid);
            tree.write(p + "/stat", p + " (sleep) S 1 " + p + " " + p +
                                        " 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 200000 1 500 0\n");
            tree.write(p + "/statm", "2000 500 470 4 0 80 0\n");
            tree.write(p + "/cmdline", QByteArray("/bin/sleep\0"
                                                  "3600\0",
                                                  16));
        }
        tree.write("42/statm", "4000 256 56 10 0 300 0\n");
        kv::platform::setProcRoot(tree.path());
        kv::TrackTable tracks;
        for (const bool top : {false, true}) {
            const kv::Snapshot s = kv::sample(tracks, std::nullopt, top);
            QCOMPARE(s.procs.size(), 301);
            const kv::GroupRow* sleep = nullptr;
            for (const kv::GroupRow& row : s.rows)
                if (row.title == u"sleep") sleep = &row;
            QVERIFY(sleep);
            QCOMPARE(sleep->count, qint64(300));
            QCOMPARE(sleep->bytes, 300 * 30 * pageBytes());
            QCOMPARE(findProc(s, 1000)->rssKB * 1024.0, 500 * pageBytes());
            QCOMPARE(findProc(s, 42)->memBytes(), top ? 900 * 1024.0 : 200 * pageBytes());
        }
    }

    void swapWindow_data() {
        QTest::addColumn<SwapSamples>("samples");
        QTest::addColumn<double>("recent");
        QTest::addColumn<int>("kept");
        using S = SwapSamples;
        QTest::newRow("first sample") << S{{0, 500}} << 0.0 << 1;
        QTest::newRow("oldest at 330 s is used") << S{{0, 100}, {330, 400}} << 300.0 << 2;
        QTest::newRow("oldest at 331 s: the next younger")
            << S{{0, 100}, {100, 150}, {331, 400}} << 250.0 << 3;
        QTest::newRow("only one older than 330 s") << S{{0, 100}, {331, 400}} << 0.0 << 2;
        QTest::newRow("360 s old is kept") << S{{0, 100}, {360, 400}} << 0.0 << 2;
        QTest::newRow("361 s old is dropped") << S{{0, 100}, {361, 400}} << 0.0 << 1;
        QTest::newRow("counter went down") << S{{0, 500}, {60, 100}} << 0.0 << 2;
        QTest::newRow("failed read gives 0") << S{{0, 500}, {60, 0}} << 0.0 << 2;
    }
    void swapWindow() {
        QFETCH(SwapSamples, samples);
        QFETCH(double, recent);
        QFETCH(int, kept);
        double last = -1;
        for (const QPair<double, double>& s : samples)
            last = kv::SwapRate::recent(s.first, s.second);
        QCOMPARE(last, recent);
        QCOMPARE(kv::SwapRate::samples().size(), kept);
    }

    void queuePidsAreRunningJobsOnly() {
        kv::Snapshot s;
        s.queue.running = {kv::QueueEntry{"a", 10, 0, ""}, kv::QueueEntry{"b", 20, 0, ""}};
        s.queue.waiting = {kv::QueueEntry{"c", 30, 0, ""}};
        QCOMPARE(s.queuePids(), (QList<qint32>{10, 20}));
    }

    // The work queue and the main thread sample at once with one shared tracks table.
    void concurrentSamplesShareOneTable() {
        kt::TempHome home;
        kv::TrackTable tracks;
        QList<int> rounds(40);
        QtConcurrent::blockingMap(rounds, [&](int&) { kv::sample(tracks, std::nullopt, true); });
        QCOMPARE(tracks.size(), 12);
        QCOMPARE(kv::SwapRate::samples().size(), 40);
    }
};

KELVRIN_TEST(SnapshotTest)
#include "tst_snapshot.moc"
