/*
 * Checks how processes are gathered under the names shown to the user as the ones taking memory.
 * culpritName maps one command path and its arguments to a label, culprits adds up a whole
 * snapshot by label and keeps an app path for some of them, and culpritTip turns a label into
 * advice. The label is the key that joins the three, so the tests compare it literally, Korean
 * text included. The processes are made up, and nothing is read from the running system.
 */
#include "core/culprits.h"
#include "core/globals.h"
#include "testmain.h"

#include <QtTest>

namespace {
// Sets just the fields these tests depend on; the pid and the times keep their defaults.
kv::ProcInfo proc(const QString& comm, qint64 rssKB, const QString& args = QString()) {
    kv::ProcInfo p;
    p.comm = comm;
    p.rssKB = rssKB;
    p.args = args;
    return p;
}

// The pointer leads into list and is good only while that list lives. It is nullptr when no entry
// has the name.
const kv::Culprit* find(const kv::CulpritList& list, const QString& name) {
    for (const auto& c : list.list)
        if (c.name == name) return &c;
    return nullptr;
}
} // namespace

class CulpritsTest : public QObject {
    Q_OBJECT
private slots:
    void name_data() {
        QTest::addColumn<QString>("comm");
        QTest::addColumn<QString>("args");
        QTest::addColumn<QString>("label");
        // The helper sits in an app inside Cursor.app, and the outer app gives the name.
        QTest::newRow("cursor helper") << "/Applications/Cursor.app/Contents/Frameworks/Cursor Helper.app/x"
                                       << ""
                                       << "Cursor";
        QTest::newRow("vs code bundle") << "/Applications/Visual Studio Code.app/Contents/MacOS/Electron"
                                        << ""
                                        << "VS Code";
        // No app bundle in the path, so the program's own name has to be enough.
        QTest::newRow("vs code helper by name") << "/tmp/Code Helper (Plugin)"
                                                << ""
                                                << "VS Code";
        QTest::newRow("codex command") << "/opt/homebrew/bin/codex"
                                       << ""
                                       << "Codex";
        QTest::newRow("claude command") << "/usr/local/bin/claude"
                                        << ""
                                        << "Claude Code";
        // The command is only the interpreter; the script path in the arguments tells which tool
        // it runs.
        QTest::newRow("node running claude code")
            << "/usr/local/bin/node"
            << "node /usr/lib/node_modules/@anthropic-ai/claude-code/cli.js"
            << "Claude Code";
        QTest::newRow("docker backend") << "/Applications/Docker.app/Contents/MacOS/com.docker.backend"
                                        << ""
                                        << "Docker";
        QTest::newRow("docker by name") << "/usr/local/bin/com.docker.vmnetd"
                                        << ""
                                        << "Docker";
        QTest::newRow("dev server") << "/usr/local/bin/node"
                                    << "node ./node_modules/.bin/vite --port 5173"
                                    << "개발 서버(node)";
        // "tsxwatch" holds the letters tsx but no space after them, so it stays a plain node
        // process. In the next row "tsx server.ts" matches. Both rows also show that bun and deno
        // are grouped with node.
        QTest::newRow("tsx needs its space") << "/usr/local/bin/bun"
                                             << "bun tsxwatch"
                                             << "node 프로세스";
        QTest::newRow("tsx with space") << "/usr/local/bin/deno"
                                        << "deno run tsx server.ts"
                                        << "개발 서버(node)";
        QTest::newRow("node without args") << "/usr/local/bin/node"
                                           << ""
                                           << "node 프로세스";
        QTest::newRow("simulator group") << "/Library/Developer/CoreSimulator/x/launchd_sim"
                                         << ""
                                         << "iOS 시뮬레이터";
        QTest::newRow("build tools, short label") << "/usr/bin/swiftc"
                                                  << ""
                                                  << "빌드·시험 도구";
        // java says nothing about the program, so the label comes from the arguments, as with
        // node.
        QTest::newRow("gradle") << "/usr/bin/java"
                                << "GradleDaemon"
                                << "Gradle 데몬";
        QTest::newRow("chrome") << "/Applications/Google Chrome.app/Contents/MacOS/Google Chrome"
                                << ""
                                << "크롬";
        QTest::newRow("claude app") << "/Applications/Claude.app/Contents/MacOS/Claude"
                                    << ""
                                    << "Claude 앱";
        // An app without a label of its own takes its bundle name, less ".app".
        QTest::newRow("other app") << "/Applications/Xcode.app/Contents/MacOS/Xcode"
                                   << ""
                                   << "Xcode";
    }
    void name() {
        QFETCH(QString, comm);
        QFETCH(QString, args);
        QFETCH(QString, label);
        QCOMPARE(kv::culpritName(comm, args), label);
    }

    void snapshotCulprits() {
        // The twelve processes fall into nine groups. In KB: Some 5000, WebKit 3000, kernel 2000,
        // the simulator 900, node 700, Chrome 600, VS Code 500, the virtual machine 400 and the
        // background programs 150.
        kv::Snapshot s;
        s.procs = {
            proc("/usr/sbin/syslogd", 100),
            proc("/usr/libexec/logd", 50),
            proc("/Applications/Some.app/Contents/MacOS/Some", 4000),
            proc("/Applications/Some.app/Contents/Helpers/Other.app/Contents/MacOS/helper", 1000),
            proc("/System/Library/Frameworks/WebKit.framework/XPCServices/com.apple.WebKit.WebContent.xpc/"
                 "Contents/MacOS/com.apple.WebKit.WebContent",
                 3000),
            proc("kernel_task", 2000),
            proc("/usr/local/bin/node", 700),
            proc("/Applications/Visual Studio Code.app/Contents/Frameworks/Code Helper.app/Contents/MacOS/x",
                 300),
            proc("/Applications/Visual Studio Code.app/Contents/MacOS/Electron", 200),
            proc("/Applications/Xcode.app/Contents/Developer/Applications/Simulator.app/Contents/MacOS/"
                 "Simulator",
                 900),
            proc("/Applications/Google Chrome.app/Contents/MacOS/Google Chrome", 600),
            proc("/Library/SomeVM/com.apple.Virtualization.VirtualMachine", 400),
        };
        const kv::CulpritList result = kv::culprits(s);

        // syslogd and logd belong to no app and have no known label, so they share one entry: 100
        // + 50 KB, times 1024 since rssKB counts KB and bytes does not.
        const kv::Culprit* background = find(result, kv::backgroundProgramsLabel);
        QVERIFY(background);
        QCOMPARE(background->count, qint64(2));
        QCOMPARE(background->bytes, 150.0 * 1024);
        // A program put in the shared entry must not appear under its own name as well.
        QVERIFY(!find(result, "syslogd"));

        // Everything inside Some.app counts under Some, the outermost app.
        QCOMPARE(find(result, "Some")->count, qint64(2));
        QCOMPARE(result.appPaths.value("Some"), QStringLiteral("/Applications/Some.app"));

        // Known system labels keep their names, outside an app bundle too.
        QVERIFY(find(result, "웹 화면 처리(WebKit — 사파리·여러 앱 안의 웹 화면)"));
        QVERIFY(find(result, "커널(kernel_task)"));
        QVERIFY(find(result, "가상 머신(Virtualization)"));
        QVERIFY(find(result, "node 프로세스"));

        // One process is found through the nested Code Helper.app and one through the main
        // program, yet both count under one label, and the path kept is that of the outermost app.
        QCOMPARE(find(result, "VS Code")->count, qint64(2));
        QCOMPARE(result.appPaths.value("VS Code"), QStringLiteral("/Applications/Visual Studio Code.app"));
        QCOMPARE(result.appPaths.value("크롬"), QStringLiteral("/Applications/Google Chrome.app"));
        // Simulator.app lies inside Xcode.app, but its own group wins over the outermost app. Such
        // a group gets no app path, although this process does come from a bundle.
        QVERIFY(find(result, "iOS 시뮬레이터"));
        QVERIFY(!result.appPaths.contains("iOS 시뮬레이터"));
        QVERIFY(!result.appPaths.contains(kv::backgroundProgramsLabel));

        // The counts must add up to the twelve processes, so none is lost or counted twice. The
        // order is by falling size, and equal sizes may stand side by side.
        qint64 counted = 0;
        for (int i = 0; i < result.list.size(); ++i) {
            counted += result.list[i].count;
            if (i > 0) QVERIFY(result.list[i - 1].bytes >= result.list[i].bytes);
        }
        QCOMPARE(counted, qint64(s.procs.size()));
        // Some leads only as a sum: 4000 + 1000 KB against 3000 for WebKit.
        QCOMPARE(result.list.first().name, QStringLiteral("Some"));
    }

    void firstQualifyingPathStays() {
        kv::Snapshot s;
        // Two copies of the app share one label. Both have the same size, so it is the place in
        // the process list that decides which path is kept.
        s.procs = {proc("/Applications/Google Chrome.app/Contents/MacOS/Google Chrome", 1),
                   proc("/Users/me/Applications/Google Chrome.app/Contents/MacOS/Google Chrome", 1)};
        QCOMPARE(kv::culprits(s).appPaths.value("크롬"), QStringLiteral("/Applications/Google Chrome.app"));
        // An empty snapshot gives an empty list, without a background entry of zero.
        QVERIFY(kv::culprits(kv::Snapshot{}).list.isEmpty());
    }

    void tip_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("tip");
        // The tip is looked up by the label alone, so these strings must stay equal to what
        // culpritName returns; a label changed there would no longer find its tip.
        QTest::newRow("editor") << "VS Code"
                                << "쓰지 않는 창과 확장 기능 호스트를 닫기";
        QTest::newRow("ai tool") << "Claude Code"
                                 << "끝난 세션 창을 닫기";
        QTest::newRow("node") << "node 프로세스"
                              << "안 쓰는 개발 서버를 끄기(터미널에서 Ctrl+C)";
        QTest::newRow("docker") << "Docker"
                                << "안 쓰는 컨테이너를 멈추기(Docker 앱 › Containers)";
        // A label without advice of its own gets the general sentence with its name put in. The
        // particle is written in both forms, 을(를), because the right one depends on how the name
        // ends.
        QTest::newRow("an app") << "Xcode"
                                << "Xcode 을(를) 안 쓰면 닫기";
    }
    void tip() {
        QFETCH(QString, label);
        QFETCH(QString, tip);
        QCOMPARE(kv::culpritTip(label), tip);
    }
};

// Q_OBJECT stands in a .cpp here, so the moc output is included below, after the class it needs to
// see in full.
KELVRIN_TEST(CulpritsTest)
#include "tst_culprits.moc"
