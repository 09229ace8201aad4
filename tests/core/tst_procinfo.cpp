/*
 * Checks the parsers that turn the text columns of ps and top into numbers, and the choice of the
 * size a process is counted with. Each parser has a table of rows and a small test that runs one
 * row, so a new case is a new row. The parsers answer bad input in two ways: parsePsLine and
 * parseTopMem return no value, while parseEtime and parseCpuTime count an unreadable piece as 0,
 * which keeps a process in the list when only its times are strange.
 */
#include "core/procinfo.h"
#include "testmain.h"

#include <QtTest>

class ProcInfoTest : public QObject {
    Q_OBJECT
private slots:
    // A line holds pid, parent pid, resident size in KB, elapsed time, CPU time and comm,
    // separated by spaces. comm is the rest of the line, so it may hold spaces itself.
    void psLine_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("pid");
        QTest::addColumn<int>("ppid");
        QTest::addColumn<qint64>("rssKB");
        QTest::addColumn<qint64>("ageSec");
        QTest::addColumn<double>("cpuSec");
        QTest::addColumn<QString>("comm");

        QTest::newRow("app path with spaces")
            << "  123   1  20480    01:02:03     0:01.50 /Applications/Some App.app/Contents/MacOS/Some App"
            << true << 123 << 1 << qint64(20480) << qint64(3723) << 1.5
            << "/Applications/Some App.app/Contents/MacOS/Some App";
        QTest::newRow("inner and trailing spaces of comm kept")
            << "7 1 10 00:05 0:00.00 /bin/a  b  " << true << 7 << 1 << qint64(10) << qint64(5) << 0.0
            << "/bin/a  b  ";
        QTest::newRow("negative rss accepted")
            << "5 1 -5 00:01 0:00.00 /bin/x" << true << 5 << 1 << qint64(-5) << qint64(1) << 0.0 << "/bin/x";
        QTest::newRow("plus sign accepted")
            << "+5 +1 +7 00:01 0:00.00 x" << true << 5 << 1 << qint64(7) << qint64(1) << 0.0 << "x";
        // zz gives an age of 0. In 1-00:10 the piece before the colon is unreadable as CPU time
        // and counts 0, which leaves 10 seconds.
        QTest::newRow("strange time columns still list the process")
            << "9 1 4 zz 1-00:10 /bin/y" << true << 9 << 1 << qint64(4) << qint64(0) << 10.0 << "/bin/y";
        // The largest pid that fits; 2147483648 further down is refused rather than wrapped to a
        // negative number.
        QTest::newRow("pid at the signed 32-bit limit")
            << "2147483647 1 1 00:01 0:00.00 /x" << true << 2147483647 << 1 << qint64(1) << qint64(1) << 0.0
            << "/x";
        QTest::newRow("five fields, no comm")
            << "1 0 10 00:01 0:00.00" << false << 0 << 0 << qint64(0) << qint64(0) << 0.0 << QString();
        QTest::newRow("five fields, trailing spaces only")
            << "1 0 10 00:01 0:00.00   " << false << 0 << 0 << qint64(0) << qint64(0) << 0.0 << QString();
        QTest::newRow("four fields") << "1 0 10 00:01" << false << 0 << 0 << qint64(0) << qint64(0) << 0.0
                                     << QString();
        QTest::newRow("tabs do not separate") << "1\t0\t10\t00:01\t0:00.00\t/bin/x" << false << 0 << 0
                                              << qint64(0) << qint64(0) << 0.0 << QString();
        QTest::newRow("pid beyond 32 bits") << "2147483648 1 1 00:01 0:00.00 /x" << false << 0 << 0
                                            << qint64(0) << qint64(0) << 0.0 << QString();
        QTest::newRow("ppid not a number")
            << "1 a 1 00:01 0:00.00 /x" << false << 0 << 0 << qint64(0) << qint64(0) << 0.0 << QString();
        QTest::newRow("rss with a unit")
            << "1 1 10K 00:01 0:00.00 /x" << false << 0 << 0 << qint64(0) << qint64(0) << 0.0 << QString();
        QTest::newRow("sign alone") << "- 1 1 00:01 0:00.00 /x" << false << 0 << 0 << qint64(0) << qint64(0)
                                    << 0.0 << QString();
        QTest::newRow("empty") << "" << false << 0 << 0 << qint64(0) << qint64(0) << 0.0 << QString();
    }
    void psLine() {
        QFETCH(QString, line);
        QFETCH(bool, ok);
        const auto info = kv::parsePsLine(line);
        QCOMPARE(info.has_value(), ok);
        if (!ok) return;
        QFETCH(int, pid);
        QFETCH(int, ppid);
        QFETCH(qint64, rssKB);
        QFETCH(qint64, ageSec);
        QFETCH(double, cpuSec);
        QFETCH(QString, comm);
        QCOMPARE(info->pid, pid);
        QCOMPARE(info->ppid, ppid);
        QCOMPARE(info->rssKB, rssKB);
        QCOMPARE(info->ageSec, ageSec);
        QCOMPARE(info->cpuSec, cpuSec);
        QCOMPARE(info->comm, comm);
        // A ps line carries no arguments and no footprint, so both stay at their defaults and
        // memBytes() falls back to the resident size.
        QVERIFY(info->args.isEmpty());
        QCOMPARE(info->footprint, 0.0);
    }

    // Pieces between colons are folded from the left, each step multiplying by 60: 01:02:03 is (1
    // * 60 + 2) * 60 + 3 = 3723. Days before the first dash add 86400 each.
    void etime_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("mm:ss") << "05:07" << qint64(307);
        QTest::newRow("hh:mm:ss") << "01:02:03" << qint64(3723);
        QTest::newRow("days") << "2-01:02:03" << qint64(2 * 86400 + 3723);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("empty piece dropped") << "1::05" << qint64(65);
        QTest::newRow("unreadable days") << "x-01:00" << qint64(60);
        QTest::newRow("empty days") << "-01:00" << qint64(60);
        QTest::newRow("unreadable piece counts 0") << "1:x:05" << qint64(3605);
        // Only the first dash ends the days: 1 day, then the piece 2-3, unreadable and counted 0,
        // then 04, together 86404.
        QTest::newRow("second dash belongs to the clock part") << "1-2-3:04" << qint64(86400 + 4);
        QTest::newRow("piece beyond 64 bits counts 0") << "999999999999999999999:07" << qint64(7);
        // Multiplying the first piece by 60 goes past 64 bits. The result has to stay at the
        // maximum, because signed overflow is undefined and could give a negative age.
        QTest::newRow("fold overflow saturates")
            << "9223372036854775807:59" << std::numeric_limits<qint64>::max();
        QTest::newRow("day overflow saturates")
            << "999999999999999-00:00" << std::numeric_limits<qint64>::max();
    }
    void etime() {
        QFETCH(QString, text);
        QFETCH(qint64, seconds);
        QCOMPARE(kv::parseEtime(text), seconds);
    }

    // Here the last piece may have a fraction, and no days are split off: in 1-02:00:00.00 the
    // first piece is 1-02, which counts 0.
    void cpuTime_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("seconds");
        QTest::newRow("hundredths") << "0:00.03" << 0.03;
        QTest::newRow("mm:ss.hh") << "12:34.56" << 754.56;
        QTest::newRow("hh:mm:ss.hh") << "1:02:03.50" << 3723.5;
        QTest::newRow("first piece above 59") << "125:00.00" << 7500.0;
        QTest::newRow("leading blank counts 0") << " 1:00.00" << 0.0;
        QTest::newRow("stray letter counts 0") << "1:0x.5" << 60.0;
        QTest::newRow("day prefix counts 0") << "1-02:00:00.00" << 0.0;
        QTest::newRow("comma is not a decimal point") << "0:01,50" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("no infinity") << "inf" << 0.0;
    }
    void cpuTime() {
        QFETCH(QString, text);
        QFETCH(double, seconds);
        QCOMPARE(kv::parseCpuTime(text), seconds);
    }

    // The number must be directly followed by B, K, M or G, in powers of 1024; a + or - mark may
    // follow, and blanks are allowed at the ends. A missing or unknown unit gives no value instead
    // of a guess.
    void topMem_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("bytes");
        QTest::newRow("M") << "123M" << true << 123.0 * 1048576;
        QTest::newRow("G with fraction") << "1.5G" << true << 1.5 * 1073741824;
        QTest::newRow("B") << "12B" << true << 12.0;
        QTest::newRow("K") << "4K" << true << 4096.0;
        QTest::newRow("growing mark") << "512M+" << true << 512.0 * 1048576;
        QTest::newRow("shrinking mark and spaces") << " 64K- " << true << 65536.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("only marks") << "+- " << false << 0.0;
        QTest::newRow("no unit") << "123" << false << 0.0;
        QTest::newRow("lower-case unit") << "123m" << false << 0.0;
        QTest::newRow("terabytes unknown") << "1T" << false << 0.0;
        QTest::newRow("unit alone") << "M" << false << 0.0;
        QTest::newRow("blank before unit") << "12 M" << false << 0.0;
        QTest::newRow("letters") << "abcM" << false << 0.0;
    }
    void topMem() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        const auto bytes = kv::parseTopMem(text);
        QCOMPARE(bytes.has_value(), ok);
        if (ok) {
            // QFETCH declares a double that hides the optional of the same name, which is why the
            // text is parsed a second time below.
            QFETCH(double, bytes);
            QCOMPARE(*kv::parseTopMem(text), bytes);
        }
    }

    // With the footprint at 0 the resident size counts, 2048 KB as 2097152 bytes. Once a footprint
    // is known it wins, even when the resident size is far larger, as with the 99999999 KB at the
    // end.
    void memBytes() {
        kv::ProcInfo p;
        p.rssKB = 2048;
        QCOMPARE(p.memBytes(), 2048.0 * 1024);
        p.footprint = 1.5e6;
        QCOMPARE(p.memBytes(), 1.5e6);
        p.rssKB = 99999999;
        QCOMPARE(p.memBytes(), 1.5e6);
    }
};

KELVRIN_TEST(ProcInfoTest)
#include "tst_procinfo.moc"
