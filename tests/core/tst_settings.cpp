#include "core/globals.h"
#include "core/settings.h"
#include "platform/userdefaults.h"
#include "testmain.h"
#include "testutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>

class SettingsTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { kv::defaults::clearRegisteredForTest(); }

    void boolsFollowRegisteredDefaults() {
        kt::TempHome home;
        kv::defaults::clearRegisteredForTest();
        // Before launch registers them (and in the command-line modes) nothing stored reads false.
        QCOMPARE(kv::Settings::alerts(), false);
        QCOMPARE(kv::Settings::autoKill(), false);
        kv::defaults::registerDefaults({{"alerts", true}, {"autoKill", false}});
        QCOMPARE(kv::Settings::alerts(), true);
        QCOMPARE(kv::Settings::autoKill(), false);
        kv::Settings::setAlerts(false);
        kv::Settings::setAutoKill(true);
        QCOMPARE(kv::Settings::alerts(), false);
        QCOMPARE(kv::Settings::autoKill(), true);
    }

    void keepInstallers_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<qint64>("keep");
        QTest::newRow("never stored") << QVariant() << qint64(2);
        QTest::newRow("0") << QVariant(qint64(0)) << qint64(2);
        QTest::newRow("7") << QVariant(qint64(7)) << qint64(7);
        QTest::newRow("1") << QVariant(qint64(1)) << qint64(1);
        // A negative count would keep nothing sensible; it reads as the default.
        QTest::newRow("-1") << QVariant(qint64(-1)) << qint64(2);
        QTest::newRow("no number") << QVariant(QStringLiteral("many")) << qint64(2);
    }
    void keepInstallers() {
        QFETCH(QVariant, stored);
        QFETCH(qint64, keep);
        kt::TempHome home;
        if (stored.typeId() == QMetaType::QString)
            kv::defaults::setString(QStringLiteral("keepInstallers"), stored.toString());
        else if (stored.isValid())
            kv::Settings::setKeep(stored.toLongLong());
        QCOMPARE(kv::Settings::keep(), keep);
    }

    void readMaxHeavy_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("max");
        QTest::newRow("3 and a line feed") << QByteArray("3\n") << 3;
        QTest::newRow("4 between blanks") << QByteArray("  4 \r\n") << 4;
        QTest::newRow("+2") << QByteArray("+2") << 2;
        QTest::newRow("1") << QByteArray("1") << 1;
        QTest::newRow("5") << QByteArray("5\n") << 1;
        QTest::newRow("0") << QByteArray("0\n") << 1;
        QTest::newRow("-2") << QByteArray("-2\n") << 1;
        QTest::newRow("two") << QByteArray("two\n") << 1;
        QTest::newRow("2.5") << QByteArray("2.5\n") << 1;
        QTest::newRow("3 3") << QByteArray("3 3\n") << 1;
        QTest::newRow("empty") << QByteArray() << 1;
        QTest::newRow("beyond 64 bits") << QByteArray("99999999999999999999\n") << 1;
        QTest::newRow("not UTF-8") << QByteArray("\xff"
                                                 "2\n")
                                   << 1;
    }
    void readMaxHeavy() {
        QFETCH(QByteArray, content);
        QFETCH(int, max);
        kt::TempHome home;
        QVERIFY(kt::writeFile(kv::heavyDir + "/max", content));
        QCOMPARE(kv::readMaxHeavy(), max);
        QCOMPARE(kv::Settings::maxHeavy(), max);
    }

    void readMaxHeavyOfOddFiles() {
        kt::TempHome home;
        QCOMPARE(kv::readMaxHeavy(), 1); // no file, no folder
        QVERIFY(QDir().mkpath(kv::heavyDir));
        // A FIFO must not block the reader waiting for a writer.
        QVERIFY(::mkfifo(QFile::encodeName(kv::heavyDir + "/max").constData(), 0600) == 0);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(kv::readMaxHeavy(), 1);
        QVERIFY(timer.elapsed() < 1000);
    }

    void writeMaxHeavyReplacesTheFile() {
        kt::TempHome home;
        QVERIFY(!QFileInfo::exists(kv::heavyDir));
        kv::writeMaxHeavy(3);
        QFile f(kv::heavyDir + "/max");
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("3\n"));
        f.close();
        QCOMPARE(kv::readMaxHeavy(), 3);
        // No range check on writing; the reading rule turns 9 into 1.
        kv::Settings::setMaxHeavy(9);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("9\n"));
        QCOMPARE(kv::Settings::maxHeavy(), 1);
        // Nothing but max is left in the folder (no temporary files).
        QCOMPARE(QDir(kv::heavyDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"max"});
    }
};

KELVRIN_TEST(SettingsTest)
#include "tst_settings.moc"
