// The program itself, run with a temporary home: what the command-line modes print.
#include "testmain.h"
#include "testutil.h"

#include "core/levels.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <unistd.h>

namespace {

struct Run {
    int status = -1;
    QStringList lines;
};

Run runKelvrin(const QString& home, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_CACHE_HOME", home + "/.cache");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(kt::buildDir() + "/kelvrin", args);
    Run r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    return r;
}

// The free bytes df reports for a folder, or -1.
double dfAvail(const QString& path) {
    QProcess df;
    df.start("/usr/bin/df", {"-B1", "--output=avail", path});
    if (!df.waitForFinished(10000))
        return -1;
    const QStringList lines = QString::fromUtf8(df.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    return lines.size() >= 2 ? lines.last().trimmed().toDouble() : -1;
}

// Swap in use as free -b reports it, or -1.
double freeSwapUsed() {
    QProcess free;
    free.start("/usr/bin/free", {"-b"});
    if (!free.waitForFinished(10000))
        return -1;
    for (const QString& line : QString::fromUtf8(free.readAllStandardOutput()).split('\n')) {
        const QStringList f = line.split(' ', Qt::SkipEmptyParts);
        if (f.size() >= 3 && f[0] == "Swap:")
            return f[2].toDouble();
    }
    return -1;
}

double parseFormatted(const QString& text) {
    static const QRegularExpression re(R"(^([0-9.]+)(GB|MB|KB)$)");
    const auto m = re.match(text);
    if (!m.hasMatch())
        return -1;
    const double unit = m.captured(2) == "GB" ? 1073741824.0 : m.captured(2) == "MB" ? 1048576.0 : 1024.0;
    return m.captured(1).toDouble() * unit;
}

} // namespace

class CliSnapshotTest : public QObject {
    Q_OBJECT
private slots:
    void snapshotPrintsTheFiveKindsOfLine() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        // One running build-queue job (this test process) and one waiting job whose process is gone.
        const QString heavy = home.path() + "/Library/Application Support/Sarvetta/heavy";
        QVERIFY(kt::writeFile(heavy + "/slots/a/info",
                              QByteArray("name=build\npid=") + QByteArray::number(::getpid()) + "\n"));
        QVERIFY(kt::writeFile(heavy + "/waiting/b", "name=test\npid=999999999\n"));

        const Run r = runKelvrin(home.path(), {"--snapshot"});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.lines.size() >= 4, qPrintable(r.lines.join('\n')));

        static const QRegularExpression first(
            R"(^단계: (여유|주의|부족) \(메모리 (여유|주의|부족), 디스크 (충분|주의|부족)\) 커널 압박 (1|2|4)$)");
        QVERIFY2(first.match(r.lines[0]).hasMatch(), qPrintable(r.lines[0]));
        static const QRegularExpression swap(R"(^스왑에 밀려난 것\(참고\): (\S+), 최근 5분 스왑 쓰기: (\S+)$)");
        const auto swapMatch = swap.match(r.lines[1]);
        QVERIFY2(swapMatch.hasMatch(), qPrintable(r.lines[1]));
        static const QRegularExpression disk(R"(^디스크 여유: (\S+)$)");
        const auto diskMatch = disk.match(r.lines[2]);
        QVERIFY2(diskMatch.hasMatch(), qPrintable(r.lines[2]));
        static const QRegularExpression group(R"(^묶음: .+ — [0-9.]+(GB|MB|KB) \([0-9]+개\)$)");
        for (int i = 3; i < r.lines.size() - 1; ++i)
            QVERIFY2(group.match(r.lines[i]).hasMatch(), qPrintable(r.lines[i]));
        QCOMPARE(r.lines.last(), QStringLiteral("줄서기: 돌고 있음 1, 기다림 0"));

        // The figures agree with the system's own tools at about the same moment.
        const double swapUsed = freeSwapUsed();
        if (swapUsed >= 0)
            QVERIFY(qAbs(parseFormatted(swapMatch.captured(1)) - swapUsed) <= 64.0 * 1048576);
        const double avail = dfAvail(home.path());
        QVERIFY(avail >= 0);
        QVERIFY2(qAbs(parseFormatted(diskMatch.captured(1)) - avail) <= 0.25 * 1073741824,
                 qPrintable(diskMatch.captured(1) + " vs " + QString::number(avail)));
    }

    void modeChoice_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("firstLine");
        QTest::newRow("menu wins over snapshot") << QStringList{"--snapshot", "--menu"} << "menu";
        QTest::newRow("clean with a kind wins") << QStringList{"--menu", "--clean", "sims"} << "clean";
    }
    void modeChoice() {
        QFETCH(QStringList, args);
        QFETCH(QString, firstLine);
        QTemporaryDir home;
        const Run r = runKelvrin(home.path(), args);
        QVERIFY(!r.lines.isEmpty());
        QVERIFY2(r.lines.first().contains(firstLine), qPrintable(r.lines.first()));
    }
};

KELVRIN_TEST(CliSnapshotTest)
#include "tst_cli.moc"
