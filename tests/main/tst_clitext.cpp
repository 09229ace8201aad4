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
};

KELVRIN_TEST(CliTextTest)
#include "tst_clitext.moc"
