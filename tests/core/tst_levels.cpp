/*
 * Pins down the thresholds, score arithmetic and text output of the kv level functions. Most
 * checks are table driven: Qt Test runs a slot's _data companion first, then calls the slot once
 * per row, and QFETCH reads that row's columns by name. Rows sit on or one byte below a limit, so
 * a change from "at least" to "more than" shows up. Slots share no member state, but the locale
 * check changes process-wide settings and has to put them back before it can fail.
 */
#include "core/levels.h"
#include "testmain.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <clocale>
#include <cstdio>

// Test columns hold their values through Qt's metatype system, so the enum is declared to it
// before being used in addColumn and QFETCH.
Q_DECLARE_METATYPE(kv::Level)

namespace {
// Kept as double so that products such as 15 * GB match the double columns. Qt Test checks each
// streamed value against its column type at run time, hence also the qint64(1) and 0.0 spellings
// in the rows.
constexpr double GB = kv::bytesPerGB;
}

class LevelsTest : public QObject {
    Q_OBJECT
private slots:
    void rawAndTitles() {
        QCOMPARE(kv::levelFromRaw(2), std::optional<kv::Level>(kv::Level::red));
        QVERIFY(!kv::levelFromRaw(3));
        QVERIFY(!kv::levelFromRaw(-1));
        QVERIFY(kv::Level::red > kv::Level::yellow && kv::Level::yellow > kv::Level::green);
        QCOMPARE(kv::levelTitle(kv::Level::green), QStringLiteral("여유"));
        QCOMPARE(kv::levelTitle(kv::Level::yellow), QStringLiteral("주의"));
        QCOMPARE(kv::levelTitle(kv::Level::red), QStringLiteral("부족"));
    }

    void pressure_data() {
        QTest::addColumn<qint64>("kernel");
        QTest::addColumn<double>("swapout");
        QTest::addColumn<kv::Level>("level");
        QTest::newRow("normal") << qint64(1) << 0.0 << kv::Level::green;
        // Swap-out alone raises a normal kernel level to yellow from exactly 2 GB. The 3 GB row
        // shows that more of it still does not reach red.
        QTest::newRow("normal, 2 GB swapped out") << qint64(1) << 2 * GB << kv::Level::yellow;
        QTest::newRow("normal, just under 2 GB") << qint64(1) << 2 * GB - 1 << kv::Level::green;
        QTest::newRow("normal, 3 GB swapped out") << qint64(1) << 3 * GB << kv::Level::yellow;
        QTest::newRow("warning") << qint64(2) << 0.0 << kv::Level::yellow;
        // Under a kernel warning the limit is lower: 1 GB of swap-out already turns yellow into
        // red, while one byte less, as in the level 3 row, stays yellow.
        QTest::newRow("warning, 1 GB swapped out") << qint64(2) << GB << kv::Level::red;
        QTest::newRow("level 3, under 1 GB") << qint64(3) << GB - 1 << kv::Level::yellow;
        QTest::newRow("critical") << qint64(4) << 0.0 << kv::Level::red;
        QTest::newRow("zero kernel") << qint64(0) << 0.0 << kv::Level::green;
    }
    void pressure() {
        QFETCH(qint64, kernel);
        QFETCH(double, swapout);
        QFETCH(kv::Level, level);
        QCOMPARE(kv::pressureLevel(kernel, swapout), level);
    }

    void disk_data() {
        QTest::addColumn<double>("bytes");
        QTest::addColumn<kv::Level>("level");
        // Limits belong to the better level: below 10 GB is red, 10 GB up to just under 15 GB is
        // yellow, and 15 GB is green.
        QTest::newRow("9.99 GB") << 9.99 * GB << kv::Level::red;
        QTest::newRow("exactly 10 GB") << 10 * GB << kv::Level::yellow;
        QTest::newRow("just under 15 GB") << 15 * GB - 1 << kv::Level::yellow;
        QTest::newRow("exactly 15 GB") << 15 * GB << kv::Level::green;
        QTest::newRow("nothing") << 0.0 << kv::Level::red;
    }
    void disk() {
        QFETCH(double, bytes);
        QFETCH(kv::Level, level);
        const kv::DiskRating r = kv::diskLevel(bytes);
        QCOMPARE(r.level, level);
        QCOMPARE(r.gb, bytes / GB);
    }

    // Expected scores follow from a share of free memory, where 70 % free counts as 1, less
    // penalties, scaled into the band of the pressure level: 70 + 30 * share for green, 40 + 29 *
    // share for yellow, 39 * share for red. With 35 % free the share is 0.5, giving 85, 54.5 and
    // 19.5, and the halves round up to 55 and 20.
    void score_data() {
        QTest::addColumn<qint64>("kernel");
        QTest::addColumn<double>("freePct");
        QTest::addColumn<double>("swapout");
        QTest::addColumn<double>("compressed");
        QTest::addColumn<double>("memory");
        QTest::addColumn<double>("swapUsed");
        QTest::addColumn<int>("score");
        QTest::newRow("all free") << qint64(1) << 70.0 << 0.0 << 0.0 << 16 * GB << 0.0 << 100;
        QTest::newRow("more than 70 % free is capped")
            << qint64(1) << 95.0 << 0.0 << 0.0 << 16 * GB << 0.0 << 100;
        QTest::newRow("half free") << qint64(1) << 35.0 << 0.0 << 0.0 << 16 * GB << 0.0 << 85;
        QTest::newRow("yellow, half goes up") << qint64(2) << 35.0 << 0.0 << 0.0 << 16 * GB << 0.0 << 55;
        QTest::newRow("red, half goes up") << qint64(4) << 35.0 << 0.0 << 0.0 << 16 * GB << 0.0 << 20;
        // The share is 6/7 and swap is half of memory. A deduction of 0.05 gives 70 + 0.807 * 30 =
        // 94.2; the 0.25 used under pressure would give 88.
        QTest::newRow("swap capped while calm") << qint64(1) << 60.0 << 0.0 << 0.0 << 16 * GB << 8 * GB << 94;
        // Same swap as the row above, but at yellow the deduction reaches 0.25: 40 + (6/7 - 0.25)
        // * 29 = 57.6, rounded to 58.
        QTest::newRow("swap counts under pressure")
            << qint64(2) << 60.0 << 0.0 << 0.0 << 16 * GB << 8 * GB << 58;
        // 3 GB swapped out: yellow, penalty capped at 0.35, swap cap 0.25: 40 + (6/7 - 0.35) * 29 = 54.7
        QTest::newRow("swap-out penalty capped")
            << qint64(1) << 60.0 << 3 * GB << 0.0 << 16 * GB << 0.0 << 55;
        // 15 % compressed is free; 40 % gives the full 0.2.
        QTest::newRow("compression up to 15 %")
            << qint64(1) << 70.0 << 0.0 << 2.4 * GB << 16 * GB << 0.0 << 100;
        QTest::newRow("compression at 40 %") << qint64(1) << 70.0 << 0.0 << 6.4 * GB << 16 * GB << 0.0 << 94;
        QTest::newRow("compression beyond 40 %")
            << qint64(1) << 70.0 << 0.0 << 12 * GB << 16 * GB << 0.0 << 94;
        // Compressed and swapped bytes are weighed relative to memory, so a zero total must drop
        // both penalties instead of dividing by zero.
        QTest::newRow("no memory figure skips both shares")
            << qint64(1) << 70.0 << 0.0 << 12 * GB << 0.0 << 8 * GB << 100;
        // Penalties exceed the zero free share here, so the result must stop at 0 and not go
        // negative.
        QTest::newRow("floor of the red band")
            << qint64(4) << 0.0 << 9 * GB << 16 * GB << 16 * GB << 16 * GB << 0;
        QTest::newRow("floor of the green band") << qint64(1) << 0.0 << 0.0 << 0.0 << 16 * GB << 0.0 << 70;
        QTest::newRow("negative free clamps") << qint64(1) << -10.0 << 0.0 << 0.0 << 16 * GB << 0.0 << 70;
        // NaN counts as nothing free and lands on the band's floor, so it must not reach the
        // rounding to int.
        QTest::newRow("unknown free figure") << qint64(1) << qQNaN() << 0.0 << 0.0 << 16 * GB << 0.0 << 70;
    }
    void score() {
        QFETCH(qint64, kernel);
        QFETCH(double, freePct);
        QFETCH(double, swapout);
        QFETCH(double, compressed);
        QFETCH(double, memory);
        QFETCH(double, swapUsed);
        QFETCH(int, score);
        QCOMPARE(kv::comfortScore(kernel, freePct, swapout, compressed, memory, swapUsed), score);
    }

    void tipIndex_data() {
        QTest::addColumn<kv::Level>("level");
        QTest::addColumn<qint64>("kernel");
        QTest::addColumn<double>("swapUsed");
        QTest::addColumn<double>("memory");
        QTest::addColumn<double>("disk");
        QTest::addColumn<int>("index");
        QTest::newRow("not green") << kv::Level::yellow << qint64(1) << 0.0 << 16 * GB << 100 * GB << 0;
        // A third of 16 GB is 5.33 GB, so 6 GB of swap qualifies and 5 GB in the next row does
        // not. The 1 GB disk would select tip 2 by itself, which proves that swap is tested first.
        QTest::newRow("swap a third of memory, whatever the disk")
            << kv::Level::green << qint64(1) << 6 * GB << 16 * GB << 1 * GB << 1;
        QTest::newRow("swap under a third")
            << kv::Level::green << qint64(1) << 5 * GB << 16 * GB << 100 * GB << 3;
        QTest::newRow("no memory figure") << kv::Level::green << qint64(1) << 6 * GB << 0.0 << 100 * GB << 3;
        QTest::newRow("low disk") << kv::Level::green << qint64(1) << 0.0 << 16 * GB << 15 * GB - 1 << 2;
        QTest::newRow("15 GB of disk") << kv::Level::green << qint64(1) << 0.0 << 16 * GB << 15 * GB << 3;
    }
    void tipIndex() {
        QFETCH(kv::Level, level);
        QFETCH(qint64, kernel);
        QFETCH(double, swapUsed);
        QFETCH(double, memory);
        QFETCH(double, disk);
        QFETCH(int, index);
        QCOMPARE(kv::menuTipIndex(level, kernel, swapUsed, memory, disk), index);
    }

    void formatBytes_data() {
        QTest::addColumn<double>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("1 GB") << GB << "1.0GB";
        // The unit is chosen from the unrounded value, so this stays in MB and rounds up to 1024
        // there.
        QTest::newRow("just under 1 GB") << GB - 1 << "1024MB";
        QTest::newRow("2.56 GB") << 2.56 * GB << "2.6GB";
        QTest::newRow("1 MB") << 1048576.0 << "1MB";
        QTest::newRow("1000 bytes") << 1000.0 << "1KB";
        QTest::newRow("zero") << 0.0 << "0KB";
        QTest::newRow("negative") << -4096.0 << "-4KB";
        // 2.5 is an exact tie and goes to the even neighbour, 2; rounding halves away from zero
        // would print 3MB.
        QTest::newRow("half rounds as printf does") << 2.5 * 1048576 << "2MB";
        QTest::newRow("large") << 1536.0 * GB << "1536.0GB";
    }
    void formatBytes() {
        QFETCH(double, bytes);
        QFETCH(QString, text);
        QCOMPARE(kv::formatBytes(bytes), text);
    }

    void formatBytesIgnoresProcessLocale() {
        // A locale with a decimal comma must not leak into the figures. The German locale is
        // made for this test, so it does not depend on the locales the machine has generated.
        QTemporaryDir locales;
        QProcess localedef;
        localedef.start(QStringLiteral("localedef"),
                        {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                         QStringLiteral("UTF-8"), locales.filePath(QStringLiteral("de_DE.UTF-8"))});
        // Checked before any process state is changed, so a failure here has nothing to restore.
        QVERIFY2(
            localedef.waitForFinished(60000) && localedef.exitStatus() == QProcess::NormalExit &&
                localedef.exitCode() == 0,
            "localedef could not make de_DE.UTF-8 (it needs the locales package; scripts/test installs it)");
        const QByteArray oldPath = qgetenv("LOCPATH");
        // Recorded separately because an empty LOCPATH and an unset one both read back as an empty
        // array.
        const bool hadPath = qEnvironmentVariableIsSet("LOCPATH");
        // The QByteArray copies the name, since a later setlocale call may overwrite the string
        // that was returned.
        const QByteArray old = std::setlocale(LC_NUMERIC, nullptr);
        // Must precede setlocale, which looks in this directory for the freshly built locale.
        qputenv("LOCPATH", QFile::encodeName(locales.path()));
        const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
        char comma[16] = {};
        // A control sample: if plain printf did not produce a comma here, a point in the
        // formatBytes result would prove nothing.
        std::snprintf(comma, sizeof comma, "%.1f", 1.5);
        const QString text = kv::formatBytes(1.5 * GB);
        // Restored ahead of the checks below, because a failing QVERIFY or QCOMPARE returns from
        // the slot at once and would leave the German locale to later tests.
        std::setlocale(LC_NUMERIC, old.constData());
        if (hadPath)
            qputenv("LOCPATH", oldPath);
        else
            qunsetenv("LOCPATH");
        QVERIFY(german);
        QCOMPARE(QByteArray(comma), QByteArray("1,5")); // the locale is in force
        QCOMPARE(text, QStringLiteral("1.5GB"));
    }

    void webContentOrVM() {
        QVERIFY(kv::isWebContentOrVM("웹 화면 처리(WebKit — 사파리·여러 앱 안의 웹 화면)"));
        QVERIFY(kv::isWebContentOrVM("가상 머신(Virtualization)"));
        // This label also contains "WebKit", so matching on that word alone would be too broad.
        QVERIFY(!kv::isWebContentOrVM("웹 화면 그래픽(WebKit)"));
        QVERIFY(!kv::isWebContentOrVM("Safari"));
    }

    // The overall level is the worse of memory and disk. One snapshot is altered step by step, so
    // each check depends on the assignments before it: a 12 GB disk gives yellow, kernel 4
    // overrides it with red, and with the kernel back at 1 a 1 GB disk gives red by itself.
    void snapshotLevels() {
        kv::Snapshot s;
        s.kernel = 1;
        s.disk = 100 * GB;
        QCOMPARE(s.level(), kv::Level::green);
        s.disk = 12 * GB;
        QCOMPARE(s.diskLevel(), kv::Level::yellow);
        QCOMPARE(s.memLevel(), kv::Level::green);
        QCOMPARE(s.level(), kv::Level::yellow);
        s.kernel = 4;
        QCOMPARE(s.level(), kv::Level::red);
        s.kernel = 1;
        s.disk = 1 * GB;
        QCOMPARE(s.level(), kv::Level::red);
    }
};

KELVRIN_TEST(LevelsTest)
#include "tst_levels.moc"
