// The kernel's memory figures from /proc and /sys trees, and the pressure thresholds.
#include "testmain.h"
#include "testutil.h"

#include "platform/disk.h"
#include "platform/memory.h"
#include "platform/procfs.h"

#include <QtTest>
#include <unistd.h>

using namespace kv::platform;

// QtTest keeps the values of data columns as metatypes, so the optionals need declaring before
// addColumn and QFETCH can carry them. An empty optional can then be an expected result in a
// table.
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<qint64>)

class MemoryTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this before each test function and each data row, so a test that wants another
    // tree sets its root after this has run.
    void init() {
        setProcRoot(kt::fixture("proc-basic"));
        setSysRoot(kt::fixture("sys-basic"));
    }
    // Runs even when a failed check has returned early from the test, so a root set there does not
    // reach the next one.
    void cleanup() {
        setProcRoot("/proc");
        setSysRoot("/sys");
    }

    void figuresFromFixture() {
        const std::optional<MemInfo> mem = readMemInfo();
        QVERIFY(mem);
        const std::optional<SwapUsage> swap = swapUsage(mem);
        QVERIFY(swap);
        QCOMPARE(swap->total, 2000000 * 1024.0);
        QCOMPARE(swap->used, 1500000 * 1024.0);
        QCOMPARE(freeMemoryLevel(mem), std::optional<double>(25.0));
        QCOMPARE(physicalMemory(mem), 16000000 * 1024.0);
        // PSI some avg10 12.5 (the "full" line's 45 is not the figure): warning.
        QCOMPARE(memoryPressureLevel(mem), std::optional<qint64>(pressureWarn));
        // Zswap pool plus zram0's mem_used_total; zram1 without mm_stat and vda add nothing.
        QCOMPARE(compressedBytes(mem), 2048 * 1024.0 + 3072000.0);
        // The kernel counts pages here, so the expected bytes follow the machine's page size: with
        // 4096-byte pages, 2500 pages are 10240000 bytes.
        QCOMPARE(swapoutBytes(), 2500.0 * static_cast<double>(::sysconf(_SC_PAGESIZE)));
        QCOMPARE(bootTime(), 1700000000.0);
    }

    // Failure shows in two ways: the optional figures come back empty, while the plain doubles
    // fall back to 0. An empty MemInfo is passed on to each function that takes one and must be
    // accepted.
    void failingSources() {
        setProcRoot("/nonexistent-kelvrin-proc");
        setSysRoot("/nonexistent-kelvrin-sys");
        const std::optional<MemInfo> mem = readMemInfo();
        QVERIFY(!mem);
        QVERIFY(!swapUsage(mem));
        QVERIFY(!memoryPressureLevel(mem));
        QVERIFY(!freeMemoryLevel(mem));
        QCOMPARE(compressedBytes(mem), 0.0);
        QCOMPARE(swapoutBytes(), 0.0);
        QCOMPARE(bootTime(), 0.0);
        QCOMPARE(physicalMemory(mem), 0.0);
        QVERIFY(!fileSystemFree("/nonexistent-kelvrin-home"));
    }

    // A zero and a missing key differ. SwapTotal and SwapFree both at 0 give a usage of 0, but
    // without SwapFree there is no usage at all, rather than 100 kB counted as used. A MemTotal of
    // 0 gives no level, as there is nothing to take a percentage of.
    void partialMeminfo() {
        const MemInfo noAvailable = parseMemInfo("MemTotal: 1000 kB\nSwapTotal: 0 kB\nSwapFree: 0 kB\n");
        QVERIFY(!freeMemoryLevel(noAvailable));
        QCOMPARE(swapUsage(noAvailable)->used, 0.0);
        QVERIFY(!swapUsage(parseMemInfo("MemTotal: 1000 kB\nSwapTotal: 100 kB\n")));
        QVERIFY(!freeMemoryLevel(parseMemInfo("MemTotal: 0 kB\nMemAvailable: 0 kB\n")));
    }

    void pressureWithoutPsiUsesMemAvailable() {
        QTemporaryDir tree;
        // The tree holds no pressure file, so the level rests on memory alone: 80000 of 1000000 kB
        // is 8 %, below the warning line of 10 but not below the critical line of 5.
        QVERIFY(kt::writeFile(tree.filePath("meminfo"), "MemTotal: 1000000 kB\nMemAvailable: 80000 kB\n"));
        setProcRoot(tree.path());
        QCOMPARE(memoryPressureLevel(readMemInfo()), std::optional<qint64>(pressureWarn)); // 8 % available
    }

    void psiLine_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<std::optional<double>>("some");
        QTest::newRow("both lines") << QByteArray("some avg10=3.25 avg60=1.00 avg300=0.00 total=1\n"
                                                  "full avg10=9.00 avg60=0 avg300=0 total=1\n")
                                    << std::optional<double>(3.25);
        QTest::newRow("full only") << QByteArray("full avg10=9.00 avg60=0 avg300=0 total=1\n")
                                   << std::optional<double>();
        // A figure that does not parse is absent, not 0, which would pass for a calm system.
        QTest::newRow("unreadable value") << QByteArray("some avg10=x avg60=0\n") << std::optional<double>();
        QTest::newRow("empty") << QByteArray() << std::optional<double>();
    }
    void psiLine() {
        QFETCH(QByteArray, text);
        QFETCH(std::optional<double>, some);
        QCOMPARE(parsePsiSomeAvg10(text), some);
    }

    // PSI reaches a level at its threshold (10 gives 2, 40 gives 4), whereas available memory must
    // fall below its own (10 still gives 1, 9.9 gives 2; 5 still gives 2, 4.9 gives 4).
    void pressureThresholds_data() {
        QTest::addColumn<std::optional<double>>("psi");
        QTest::addColumn<std::optional<double>>("available");
        QTest::addColumn<std::optional<qint64>>("level");
        using D = std::optional<double>;
        using L = std::optional<qint64>;
        QTest::newRow("calm") << D(0) << D(50) << L(1);
        QTest::newRow("psi just below warning") << D(9.99) << D(50) << L(1);
        QTest::newRow("psi at warning") << D(10) << D(50) << L(2);
        QTest::newRow("psi just below critical") << D(39.99) << D(50) << L(2);
        QTest::newRow("psi at critical") << D(40) << D(50) << L(4);
        QTest::newRow("available at warning line") << D(0) << D(10) << L(1);
        QTest::newRow("available below warning") << D(0) << D(9.9) << L(2);
        QTest::newRow("available at critical line") << D(0) << D(5) << L(2);
        QTest::newRow("available below critical") << D(0) << D(4.9) << L(4);
        // PSI 15 alone would give 2 and 3 % available gives 4; the higher level wins.
        QTest::newRow("worse of the two") << D(15) << D(3) << L(4);
        QTest::newRow("no psi, plenty available") << D() << D(60) << L(1);
        QTest::newRow("no psi, little available") << D() << D(7) << L(2);
        QTest::newRow("psi only") << D(45) << D() << L(4);
        // One missing input leaves the decision to the other; only with both missing is there no
        // level.
        QTest::newRow("nothing known") << D() << D() << L();
    }
    void pressureThresholds() {
        QFETCH(std::optional<double>, psi);
        QFETCH(std::optional<double>, available);
        QFETCH(std::optional<qint64>, level);
        QCOMPARE(pressureLevelFrom(psi, available), level);
    }

    // This asks the real file system behind the temporary directory, whose free space varies, so
    // the test can only require a figure above 0.
    void diskFree() {
        QTemporaryDir dir;
        const std::optional<double> free = fileSystemFree(dir.path());
        QVERIFY(free && *free > 0);
        QVERIFY(!importantUseCapacity(dir.path()));
    }
};

KELVRIN_TEST(MemoryTest)
#include "tst_memory.moc"
