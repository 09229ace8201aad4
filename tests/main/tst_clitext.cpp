// The lines the command-line modes print: names from outside stay as they are, one name one line.
#include "app/clitext.h"
#include "testmain.h"
#include "testutil.h"

#include <QtTest>

class CliTextTest : public QObject {
    Q_OBJECT
private slots:
    // A name holding placeholders is printed as it is, and the figures after it are right.
    void namesAreNeverPlaceholders_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("%1") << "a%1b";
        QTest::newRow("%2 and %3") << "%3%2%1";
        QTest::newRow("%@") << "x%@y";
        QTest::newRow("%d and %lld") << "%d%lld";
        QTest::newRow("%% and %.1f") << "100%% %.1f";
        QTest::newRow("lone percent") << "50%";
    }
    void namesAreNeverPlaceholders() {
        QFETCH(QString, name);
        kv::Snapshot s;
        s.rows = {kv::GroupRow{name, 200.0 * 1048576, 3}, kv::GroupRow{QStringLiteral("next"), 1048576, 1}};
        const QStringList lines = kv::snapshotLines(s);
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines[3], QStringLiteral("묶음: ") + name + QStringLiteral(" — 200MB (3개)"));
        QCOMPARE(lines[4], QStringLiteral("묶음: next — 1MB (1개)"));
        QCOMPARE(lines[5], QStringLiteral("줄서기: 돌고 있음 0, 기다림 0"));
        QVERIFY(kv::cliStateLine(s).endsWith(QStringLiteral(", 압박 1")));
    }

    // Control characters of a name are shown escaped: the line stays one line and steers nothing.
    void controlCharactersAreEscaped_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("line feed") << "two\nlines" << "two\\nlines";
        QTest::newRow("carriage return and tab") << "a\rb\tc" << "a\\rb\\tc";
        QTest::newRow("escape sequence") << "red\x1b[31m\x1b]0;title\x07" << "red\\x1b[31m\\x1b]0;title\\x07";
        QTest::newRow("DEL and C1 CSI") << QString("a\x7f") + QChar(0x9b) + "2J" << "a\\x7f\\x9b2J";
        QTest::newRow("line separator") << QString("a") + QChar(0x2028) + "b" << "a\\u2028b";
        QTest::newRow("plain text is unchanged") << "빌드 도구 a%1b \\ é" << "빌드 도구 a%1b \\ é";
    }
    void controlCharactersAreEscaped() {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        kv::Snapshot s;
        s.rows = {kv::GroupRow{name, 1048576, 1}};
        const QString line = kv::printableLine(kv::snapshotLines(s)[3]);
        QCOMPARE(line, QStringLiteral("묶음: ") + shown + QStringLiteral(" — 1MB (1개)"));
    }
};

KELVRIN_TEST(CliTextTest)
#include "tst_clitext.moc"
