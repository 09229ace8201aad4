// build/kelvrin-bench: a name it does not know or a fixture it could not build fails the run.
#include "testmain.h"
#include "testutil.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class BenchExitTest : public QObject {
    Q_OBJECT
private slots:
    void exitStatus_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("brokenTemp"); // temporary files go to a folder nobody can write in
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error"); // what standard error starts with, empty: nothing
        QTest::newRow("a known benchmark") << QStringList{"history"} << false << 0 << "";
        QTest::newRow("an unknown name") << QStringList{"histroy"} << false << 1
                                         << "kelvrin-bench: unknown benchmark: histroy (known: ";
        QTest::newRow("an unknown name beside a known one runs nothing")
            << QStringList{"history", "nonesuch"} << false << 1 << "kelvrin-bench: unknown benchmark: nonesuch";
        QTest::newRow("a fixture that cannot be built") << QStringList{"history"} << true << 1
                                                        << "kelvrin-bench: history: ";
    }
    void exitStatus() {
        QFETCH(QStringList, args);
        QFETCH(bool, brokenTemp);
        QFETCH(int, status);
        QFETCH(QString, error);
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        // /proc takes no new folders, not even from root (a missing folder Qt would replace by /tmp).
        if (brokenTemp) env.insert("TMPDIR", "/proc/self");
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(kt::buildDir() + "/kelvrin-bench", args);
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        const QString errors = QString::fromUtf8(p.readAllStandardError());
        const QString output = QString::fromUtf8(p.readAllStandardOutput());
        QCOMPARE(p.exitCode(), status);
        if (error.isEmpty())
            QVERIFY2(errors.isEmpty(), qPrintable(errors));
        else
            QVERIFY2(errors.startsWith(error), qPrintable(errors));
        if (status != 0 && !brokenTemp) QVERIFY2(output.isEmpty(), qPrintable(output)); // nothing ran
    }
};

KELVRIN_TEST(BenchExitTest)
#include "tst_bench.moc"
