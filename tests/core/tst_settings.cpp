/*
 * Runs kv::Settings and the kv::defaults store beneath it, plus the separate max file in
 * kv::heavyDir, against real files on disk. Most tests create a kt::TempHome before they touch a
 * path, put a file or another kind of entry in place, then compare what the getters return.
 * Reading falls back to a default for bad content, while writing has to keep the other keys and
 * leave no stray files. The registered defaults and the settings path are shared by the whole
 * process, so tests put them back for the next one.
 */
#include "core/globals.h"
#include "core/settings.h"
#include "platform/userdefaults.h"
#include "testmain.h"
#include "testutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

class SettingsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and data row, so the defaults registered in one
    // test cannot change what a later one reads.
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
        // Each key is now stored with the opposite of its registered default (alerts true to
        // false, autoKill false to true), so a stored value has to win in both directions.
        kv::Settings::setAlerts(false);
        kv::Settings::setAutoKill(true);
        QCOMPARE(kv::Settings::alerts(), false);
        QCOMPARE(kv::Settings::autoKill(), true);
    }

    void withoutASettingsFileNothingIsWrittenWhereTheProgramStarted() {
        QTemporaryDir cwd;
        const QString before = QDir::currentPath();
        const QString oldPath = kv::defaults::filePath();
        // With no settings path, a file or lock name built from it would be relative and land in
        // the current directory. An empty temporary directory makes such a file visible.
        QVERIFY(QDir::setCurrent(cwd.path()));
        kv::defaults::setFilePath(QString());
        kv::defaults::setString(QStringLiteral("appLang"), QStringLiteral("de"));
        // Path and directory are restored before the check, because a failing QCOMPARE returns at
        // once and would leave both changed for the tests that follow.
        kv::defaults::setFilePath(oldPath);
        QDir::setCurrent(before);
        QCOMPARE(QDir(cwd.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    void keepInstallers_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<qint64>("keep");
        QTest::newRow("never stored") << QVariant() << qint64(2);
        // A stored 0 reads like a missing value, so 0 cannot be used to mean that no installer is
        // kept.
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
        // Text cannot go through setKeep, which is given a number, so it is written as a raw
        // string. An invalid QVariant matches neither branch and leaves the key unstored.
        if (stored.typeId() == QMetaType::QString)
            kv::defaults::setString(QStringLiteral("keepInstallers"), stored.toString());
        else if (stored.isValid())
            kv::Settings::setKeep(stored.toLongLong());
        QCOMPARE(kv::Settings::keep(), keep);
    }

    // Whole numbers from 1 to 4 count, with blanks around them or a plus sign allowed. Anything
    // else reads as 1: a 5 is not lowered to 4, it falls back to 1.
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
        // Twenty digits exceed even an unsigned 64-bit number (at most 18446744073709551615), so
        // the conversion has to fail rather than wrap round to some accepted value.
        QTest::newRow("beyond 64 bits") << QByteArray("99999999999999999999\n") << 1;
        // The literal is split because a hex escape takes every hex digit after it: written in one
        // piece, the 2 would become part of the escape. The byte 0xff never occurs in valid UTF-8.
        QTest::newRow("not UTF-8") << QByteArray("\xff"
                                                 "2\n")
                                   << 1;
    }
    void readMaxHeavy() {
        QFETCH(QByteArray, content);
        QFETCH(int, max);
        kt::TempHome home;
        // The file is written directly and not through writeMaxHeavy, so that content which
        // function would not produce reaches the reader.
        QVERIFY(kt::writeFile(kv::heavyDir + "/max", content));
        QCOMPARE(kv::readMaxHeavy(), max);
        QCOMPARE(kv::Settings::maxHeavy(), max);
    }

    void readMaxHeavyOfOddFiles() {
        kt::TempHome home;
        QCOMPARE(kv::readMaxHeavy(), 1); // no file, no folder
        // mkfifo does not create parent folders, so the folder has to exist first.
        QVERIFY(QDir().mkpath(kv::heavyDir));
        // A FIFO must not block the reader waiting for a writer.
        QVERIFY(::mkfifo(QFile::encodeName(kv::heavyDir + "/max").constData(), 0600) == 0);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(kv::readMaxHeavy(), 1);
        QVERIFY(timer.elapsed() < 1000);
    }

    // Whatever lies in the place of the settings file or of its lock, reading and writing cost
    // no more than the lock's short wait: the file reads as absent (reported once in the log), a
    // change that cannot be written is reported and dropped, and the entry is left as it was.
    void hostileSettingsFileCostsNoWait_data() {
        QTest::addColumn<QString>("which"); // "file" or "lock"
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reported");
        // Each kind is tried in both places, and the expected reason differs: a bad settings file
        // is named for what it is, a bad lock only as one that could not be had.
        for (const char* kind : {"fifo", "folder", "link to /dev/zero"}) {
            QTest::newRow(qPrintable(QStringLiteral("settings file: %1").arg(kind)))
                << "file" << kind << "is not a regular file";
            QTest::newRow(qPrintable(QStringLiteral("lock: %1").arg(kind)))
                << "lock" << kind << "could not be had";
        }
        QTest::newRow("settings file: 8 MB") << "file"
                                             << "huge"
                                             << "is too large";
        QTest::newRow("lock: link to a regular file") << "lock"
                                                      << "link to a regular file"
                                                      << "could not be had";
        QTest::newRow("lock: held by another process") << "lock"
                                                       << "held"
                                                       << "could not be had";
    }
    void hostileSettingsFileCostsNoWait() {
        QFETCH(QString, which);
        QFETCH(QString, kind);
        QFETCH(QString, reported);
        kt::TempHome home;
        const QString file = kv::defaults::filePath();
        const QString path = which == "file" ? file : file + ".lock";
        // For the lock rows the settings file itself is good and holds 7, so reading must still
        // return 7 when the lock cannot be taken.
        if (which == "lock") QVERIFY(kt::writeFile(file, "[General]\nkeepInstallers=7\n"));
        // Declared outside the branch so that the lock stays held until the test ends, through all
        // the reads and the write below.
        std::unique_ptr<kt::LockHolder> holder;
        if (kind == "held") {
            QVERIFY(kt::writeFile(path, ""));
            holder = std::make_unique<kt::LockHolder>(path);
            QVERIFY(holder->holding());
        } else if (kind == "huge") {
            // The start of this file is valid and says 7; 8 << 20 adds 8388608 line feeds. Reading
            // 2 therefore shows that the size alone made the file count as absent.
            QVERIFY(kt::writeFile(path, "[General]\nkeepInstallers=7\n" + QByteArray(8 << 20, '\n')));
        } else {
            QVERIFY(kt::makeHostileEntry(path, kind));
        }
        const qint64 stored = which == "file" ? 2 : 7;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 3; ++i)
            QCOMPARE(kv::Settings::keep(), stored);
        // 5 is neither of the expected values 2 and 7, so a write that got through would show in
        // the next read.
        kv::Settings::setKeep(5);
        QCOMPARE(kv::Settings::keep(), stored);
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(QFileInfo(path).isSymLink(), kind.startsWith("link to"));
        QCOMPARE(QFileInfo(path).isDir(), kind == "folder");
        QFile log(kv::logPath);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
        // Four reads of a bad settings file must leave one line in the log, not four. A bad lock
        // alone must not make reading fall back to the defaults.
        QCOMPARE(lines.filter("the defaults are used").size(), which == "file" ? 1 : 0);
        QCOMPARE(lines.filter(reported).filter("keepInstallers not saved").size(), 1);
    }

    // Settings files written before (by QSettings itself) read the same, and a change keeps
    // everything else in the file as QSettings reads it.
    void fileFormatIsKept_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("bool") << "alerts" << QVariant(false);
        QTest::newRow("number") << "keepInstallers" << QVariant(qint64(7));
        QTest::newRow("language") << "appLang" << QVariant(QStringLiteral("ko"));
        QTest::newRow("window frame")
            << "KVDashboardWindow" << QVariant(QStringLiteral("AdnQywADAAAAAAB+/w=="));
        QTest::newRow("commas and quotes") << "deviceId" << QVariant(QStringLiteral("a, \"b\"; c=d"));
        QTest::newRow("Korean and blanks") << "note" << QVariant(QStringLiteral(" 켈브린 설정 "));
        // QSettings takes the part before the slash as the section, so this key lies outside
        // [General], where the keys without a slash go.
        QTest::newRow("another section") << "Other/key" << QVariant(QStringLiteral("x"));
    }
    void fileFormatIsKept() {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        kt::TempHome home;
        const QString file = kv::defaults::filePath();
        {
            // The inner scope matters: the QSettings destructor writes pending changes, so the
            // file is complete before anything else reads it.
            QSettings before(file, QSettings::IniFormat);
            before.setValue(key, value);
            before.setValue(QStringLiteral("firstRunShown"), true);
        }
        const QString expected = QSettings(file, QSettings::IniFormat).value(key).toString();
        // Checks the test data first: if QSettings itself did not return the value, the
        // comparisons below would prove nothing. Text is compared because an INI file does not
        // keep the type.
        QCOMPARE(expected, value.toString());
        QCOMPARE(kv::defaults::stringValue(key), expected);
        QVERIFY(kv::defaults::boolValue(QStringLiteral("firstRunShown")));
        // Writes an unrelated key, which must leave the two entries already in the file as they
        // were.
        kv::defaults::setInt(QStringLiteral("aiCount"), 3);
        const QSettings after(file, QSettings::IniFormat);
        QCOMPARE(after.value(key).toString(), expected);
        QCOMPARE(after.value(QStringLiteral("firstRunShown")).toString(), QStringLiteral("true"));
        QCOMPARE(after.value(QStringLiteral("aiCount")).toString(), QStringLiteral("3"));
    }

    void writeMaxHeavyReplacesTheFile() {
        kt::TempHome home;
        QVERIFY(!QFileInfo::exists(kv::heavyDir));
        kv::writeMaxHeavy(3);
        QFile f(kv::heavyDir + "/max");
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("3\n"));
        // Closed so that the second open looks the path up again and sees the file that the next
        // write puts there.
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
