/*
 * Checks how a process's path and command line become a group, a display name and finally the rows
 * of a list. Classification looks at the program name, the folders and the arguments; what fits no
 * group is "other" and goes by its own name. groupRows builds on this: it adds up memory and
 * counts per group, then lists the largest of the others. The data is made up by hand, so no real
 * process is involved.
 */
#include "core/groups.h"
#include "testmain.h"

#include <QtTest>

// Lets kv::Group be used as a column type in the data tables. It has to stand at global scope and
// before the first use of the type in addColumn or QFETCH.
Q_DECLARE_METATYPE(kv::Group)

namespace {
// Leaves footprint at its default, so the rows built from these entries are measured by rssKB.
kv::ProcInfo proc(const QString& comm, qint64 rssKB, const QString& args = QString()) {
    kv::ProcInfo p;
    p.comm = comm;
    p.rssKB = rssKB;
    p.args = args;
    return p;
}
} // namespace

class GroupsTest : public QObject {
    Q_OBJECT
private slots:
    // Trailing slashes are dropped before the last part is taken, so "/Applications/Claude.app//"
    // gives "Claude.app" and not an empty name. A path made only of slashes gives a single "/",
    // and an empty one stays empty.
    void lastComponent_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "/usr/bin/xcodebuild"
                               << "xcodebuild";
        QTest::newRow("trailing slashes ignored") << "/Applications/Claude.app//"
                                                  << "Claude.app";
        QTest::newRow("root") << "/"
                              << "/";
        QTest::newRow("only slashes") << "///"
                                      << "/";
        QTest::newRow("no slash") << "kernel_task"
                                  << "kernel_task";
        QTest::newRow("spaces kept") << "/A/Some App"
                                     << "Some App";
        QTest::newRow("empty") << ""
                               << "";
    }
    void lastComponent() {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(kv::lastPathComponent(path), name);
    }

    // The name column is filled only for the group "other", where it is the last part of the path.
    // A recognised group leaves it empty, since its row has a title of its own.
    void classify_data() {
        QTest::addColumn<QString>("comm");
        QTest::addColumn<QString>("args");
        QTest::addColumn<kv::Group>("group");
        QTest::addColumn<QString>("name");
        using kv::Group;
        // The path also contains CoreSimulator, but the tool's name outweighs the folder, so this
        // must not become a simulator process.
        QTest::newRow("xctest under CoreSimulator is a build tool")
            << "/Library/Developer/CoreSimulator/Devices/X/data/xctest"
            << "" << Group::devtools << "";
        QTest::newRow("gradle daemon by its command line")
            << "/usr/bin/java"
            << "java -cp x org.gradle.launcher.daemon.bootstrap.GradleDaemon 8.5" << Group::gradle << "";
        // The same executable as in the Gradle row: java says nothing by itself, and without
        // arguments that identify a daemon it stays "other".
        QTest::newRow("java without args") << "/usr/bin/java"
                                           << "" << Group::other << "java";
        QTest::newRow("kotlin daemon") << "/usr/bin/java"
                                       << "KotlinCompileDaemon" << Group::gradle << "";
        QTest::newRow("simulator app") << "/Applications/Xcode.app/Contents/Developer/Applications/"
                                          "Simulator.app/Contents/MacOS/Simulator"
                                       << "" << Group::simulator << "";
        QTest::newRow("launchd_sim") << "/x/launchd_sim"
                                     << "" << Group::simulator << "";
        QTest::newRow("qemu") << "/opt/sdk/qemu-system-aarch64"
                              << "" << Group::android << "";
        // The program's own name does not tell; the emulator folder in its path does.
        QTest::newRow("emulator folder") << "/sdk/emulator/crashpad_handler"
                                         << "" << Group::android << "";
        QTest::newRow("netsimd") << "/sdk/netsimd"
                                 << "" << Group::android << "";
        QTest::newRow("chrome renderer")
            << "/Applications/Google Chrome.app/Contents/Frameworks/Google Chrome Helper (Renderer).app/x"
            << "" << Group::chrome << "";
        QTest::newRow("claude app bundle path alone") << "/Applications/Claude.app"
                                                      << "" << Group::claude << "";
        QTest::newRow("claude inside") << "/Applications/Claude.app/Contents/MacOS/Claude"
                                       << "" << Group::claude << "";
        // The command-line tool of the same name lives outside Claude.app and must not be counted
        // with the app.
        QTest::newRow("claude command is other") << "/usr/local/bin/claude"
                                                 << "" << Group::other << "claude";
        QTest::newRow("case matters") << "/usr/bin/XCTest"
                                      << "" << Group::other << "XCTest";
    }
    void classify() {
        QFETCH(QString, comm);
        QFETCH(QString, args);
        QFETCH(kv::Group, group);
        QFETCH(QString, name);
        const kv::Classification c = kv::classifyProcess(comm, args);
        QCOMPARE(c.group, group);
        QCOMPARE(c.name, name);
    }

    // The name comes from the first .app folder in the path. Special labels such as the WebKit one
    // are used only when no app encloses the process, which the two WebContent rows show: one path
    // gets the label, the other gets "Safari". Empty parts from doubled slashes are skipped.
    void displayName_data() {
        QTest::addColumn<QString>("comm");
        QTest::addColumn<QString>("name");
        // The classify test puts this same path in the simulator group. The group follows the
        // program, the display name follows the outer app, and the two may differ.
        QTest::newRow("outermost app wins") << "/Applications/Xcode.app/Contents/Developer/Applications/"
                                               "Simulator.app/Contents/MacOS/Simulator"
                                            << "Xcode";
        QTest::newRow("xpc service")
            << "/System/Library/Frameworks/WebKit.framework/Versions/A/XPCServices/"
               "com.apple.WebKit.WebContent.xpc/Contents/MacOS/com.apple.WebKit.WebContent"
            << "웹 화면 처리(WebKit — 사파리·여러 앱 안의 웹 화면)";
        QTest::newRow("web content inside an app takes the app's name")
            << "/Applications/Safari.app/Contents/XPCServices/com.apple.WebKit.WebContent.xpc/Contents/MacOS/"
               "com.apple.WebKit.WebContent"
            << "Safari";
        QTest::newRow("kernel_task") << "kernel_task"
                                     << "커널(kernel_task)";
        QTest::newRow("plain tool") << "/usr/sbin/syslogd"
                                    << "syslogd";
        QTest::newRow("doubled slashes") << "//Applications//Some.app//Contents/MacOS/x"
                                         << "Some";
        QTest::newRow("mdworker") << "/System/Library/mdworker_shared"
                                  << "스팟라이트 색인(mdworker)";
    }
    void displayName() {
        QFETCH(QString, comm);
        QFETCH(QString, name);
        QCOMPARE(kv::appDisplayName(comm), name);
    }

    // Raw values run from 0 to 6, and anything outside gives no group instead of a wrong one. The
    // group "other" has no row title because its processes are listed under their own names.
    void rawValues() {
        QCOMPARE(kv::groupFromRaw(0), std::optional<kv::Group>(kv::Group::simulator));
        QCOMPARE(kv::groupFromRaw(6), std::optional<kv::Group>(kv::Group::other));
        QVERIFY(!kv::groupFromRaw(7));
        QVERIFY(!kv::groupFromRaw(-1));
        QVERIFY(kv::groupRowTitle(kv::Group::other).isEmpty());
    }

    // The check goes one way: a name added to the idle list must also be a build tool, while a
    // build tool need not be in the idle list. The failing name is printed.
    void idleToolsAreBuildTools() {
        // Every tool the idle rule may end is a build tool.
        for (const QString& name : kv::idleToolNames())
            QVERIFY2(kv::devToolNames().contains(name), qPrintable(name));
    }

    // The input is out of order on purpose: the build tool with 10 KB must still come before
    // Chrome with 1500 KB, because groups keep a fixed order and only the others are sorted by
    // size. The two entries for a, 100 and 600 KB, end up as one row of 700 KB, below b with 800.
    void rowsInGroupOrderThenLargestOthers() {
        const QList<kv::ProcInfo> procs{
            proc("/usr/bin/a", 100),
            proc("/Applications/Google Chrome.app/Contents/MacOS/Google Chrome", 1000),
            proc("/usr/bin/xcodebuild", 10),
            proc("/usr/bin/b", 800),
            proc("/Applications/Google Chrome.app/Contents/Frameworks/Helper.app/x", 500),
            proc("/usr/bin/c", 300),
            proc("/usr/bin/a", 600),
            proc("/usr/bin/d", 50),
            proc("/usr/bin/e", 40),
            proc("/usr/bin/f", 30),
            proc("/usr/bin/g", 20),
            proc("/usr/bin/h", 5),
        };
        const QList<kv::GroupRow> rows = kv::groupRows(procs);
        QStringList titles;
        for (const auto& row : rows)
            titles << row.title;
        // No row for groups without processes; others: a (700) b (800) c d e, largest first.
        QCOMPARE(titles, (QStringList{"빌드·시험 도구 (xcodebuild·xctest·swift·SourceKit)", "크롬", "b", "a",
                                      "c", "d", "e"}));
        // Chrome's main process and its helper add up: 1000 + 500 = 1500 KB, turned into bytes by
        // 1024, with a count of 2.
        QCOMPARE(rows[1].bytes, 1500.0 * 1024);
        QCOMPARE(rows[1].count, qint64(2));
        QCOMPARE(rows[3].bytes, 700.0 * 1024);
        QCOMPARE(rows[3].count, qint64(2));

        // A limit of 0 drops the others and leaves the two group rows. A negative limit behaves
        // like 0.
        const QList<kv::GroupRow> groupsOnly = kv::groupRows(procs, 0);
        QCOMPARE(groupsOnly.size(), 2);
        QCOMPARE(kv::groupRows(procs, -3).size(), 2);
        QVERIFY(kv::groupRows({}).isEmpty());
    }

    // Without a limit, five others are kept. The sizes run from 10 KB for tool0 to 17 KB for
    // tool7, so tool7 comes first and tool3, with 13 KB, is the last to fit.
    void eightOtherNamesGiveFiveRows() {
        QList<kv::ProcInfo> procs;
        for (int i = 0; i < 8; ++i)
            procs << proc(QStringLiteral("/usr/bin/tool%1").arg(i), 10 + i);
        const auto rows = kv::groupRows(procs);
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows.first().title, QStringLiteral("tool7"));
        QCOMPARE(rows.last().title, QStringLiteral("tool3"));
    }

    // A known footprint replaces the resident size and is not added to it. The sum would be 1024
    // bytes more, a difference large enough for the comparison of doubles to notice.
    void footprintCountsOverRss() {
        kv::ProcInfo p = proc("/usr/bin/x", 1);
        p.footprint = 5e9;
        const auto rows = kv::groupRows({p});
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].bytes, 5e9);
    }
};

KELVRIN_TEST(GroupsTest)
#include "tst_groups.moc"
