/*
 * Checks the texts shown for a group or app label: title, symbol, advice and explanation, as well
 * as the general warnings and the line about the largest app. The Korean label is the key in every
 * language; the functions look it up and answer in the language set at that moment. Korean and
 * English are compared with literal texts, and German with what the translation table gives for
 * the English text. Each data row gets a fresh temporary home, so the language has to be set again
 * before a text is asked for.
 */
#include "core/grouptexts.h"
#include "core/text/text.h"
#include "platform/userdefaults.h"
#include "testmain.h"
#include "testutil.h"

#include <QtTest>
#include <memory>

namespace {
// The same string that appDisplayName gives for the WebKit service in GroupsTest. It is a lookup
// key, so a change on one side only would cut the process off from its title.
const QString webKitLabel = QStringLiteral("웹 화면 처리(WebKit — 사파리·여러 앱 안의 웹 화면)");
// The explanation for labels that have none of their own. The rows for WebKit, virtual machines
// and Xcode all expect it, or its English version.
const QString anyOtherKo =
    QStringLiteral("지금 메모리를 가장 많이 쓰는 프로그램입니다. 안 쓰고 있다면 닫아도 "
                   "됩니다. 저장하지 않은 작업이 있는지만 확인하세요.");
const QString anyOtherEn =
    QStringLiteral("The program using the most memory right now. If you are not using it, "
                   "you can quit it. Check for unsaved work first.");
// Shared by the rows for Chrome and Safari and by the German check for Firefox, so the browsers
// are held to one and the same advice.
const QString browserAdviceEn = QStringLiteral("Close the tabs you do not need right now.");
const QString sessionAdviceKo = QStringLiteral("끝난 세션 창을 닫기");
const QString sessionAdviceEn = QStringLiteral("Close finished sessions.");
// Expected for Claude Code and for Codex. The Claude app has its own explanation, because closing
// it is a different matter from closing a session.
const QString aiToolExplEn =
    QStringLiteral("AI coding tool sessions. Close only finished ones, not ones still working.");
const QString browserExplEn =
    QStringLiteral("A browser gives every tab its own memory. Closing tabs you do not need right now, or "
                   "bookmarking them for "
                   "later, is the fastest way to lighten it. Turning on the browser's memory saver puts "
                   "unused tabs to sleep "
                   "automatically. Before closing, check for tabs with unsaved input.");
} // namespace

class GroupTextsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<kt::TempHome> home;

    static void useLanguage(const QString& code) { kt::useLanguage(code); }

private slots:
    // Qt Test calls init and cleanup around every data row, not just every test function. A
    // language set by one row therefore cannot leak into the next.
    void init() { home = std::make_unique<kt::TempHome>(); }
    void cleanup() { home.reset(); }

    // An empty advice is a valid answer and means there is nothing special to suggest. The symbol
    // does not depend on the language, and "cpu" is what labels without a symbol of their own get.
    void labelTexts_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("advice");
        QTest::addColumn<QString>("explanation");

        // The long label is shortened for display even in Korean, so the title is not always the
        // label itself.
        QTest::newRow("web content family, ko") << "ko" << webKitLabel << "웹 화면 처리(공용)"
                                                << "cpu" << QString() << anyOtherKo;
        QTest::newRow("web content family, en") << "en" << webKitLabel << "WebKit (shared)"
                                                << "cpu" << QString() << anyOtherEn;
        QTest::newRow("virtual machine family, en") << "en"
                                                    << "가상 머신(Virtualization)"
                                                    << "Virtual machines"
                                                    << "cpu" << QString() << anyOtherEn;
        // In Korean this label is already the title and comes back unchanged, even from
        // groupEnglishTitle.
        QTest::newRow("chrome keeps its Korean label in ko")
            << "ko"
            << "크롬"
            << "크롬"
            << "globe"
            << "당장 안 쓰는 탭부터 닫으세요"
            << QStringLiteral(
                   "브라우저는 탭마다 메모리를 따로 차지합니다. 당장 필요 없는 탭은 닫거나 북마크로 "
                   "저장해 두고, 자주 쓰는 탭만 남기면 가장 빠르게 가벼워집니다. 브라우저의 메모리 "
                   "절약 모드를 켜 두면 안 쓰는 탭을 알아서 잠재웁니다. 닫기 전에 저장하지 않은 입력이 "
                   "있는 탭만 확인하세요.");
        QTest::newRow("chrome, en") << "en"
                                    << "크롬"
                                    << "Chrome"
                                    << "globe" << browserAdviceEn << browserExplEn;
        // Safari counts as a browser for its advice and explanation but not for its symbol, which
        // stays the general one. The two lookups are separate, so a new browser may need an entry
        // in each.
        QTest::newRow("safari: browser texts, plain symbol") << "en"
                                                             << "Safari"
                                                             << "Safari"
                                                             << "cpu" << browserAdviceEn << browserExplEn;
        QTest::newRow("claude code keeps its name") << "en"
                                                    << "Claude Code"
                                                    << "Claude Code"
                                                    << "sparkles" << sessionAdviceEn << aiToolExplEn;
        // Only the symbol is shared with Claude Code. There is no advice here, since the hint
        // about finished sessions does not fit the app.
        QTest::newRow("claude app shares the symbol")
            << "en"
            << "Claude 앱"
            << "Claude app"
            << "sparkles" << QString()
            << "Memory used by the Claude app itself. Your conversations stay on the server.";
        // The other way round from the Claude app: texts shared with Claude Code, but a symbol of
        // its own.
        QTest::newRow("codex: claude code's texts, own symbol")
            << "en"
            << "Codex"
            << "Codex"
            << "curlybraces" << sessionAdviceEn << aiToolExplEn;
        QTest::newRow("codex in ko: advice from the culprit tip")
            << "ko"
            << "Codex"
            << "Codex"
            << "curlybraces" << sessionAdviceKo
            << "AI 코딩 도구의 작업 창입니다. 끝난 세션만 닫으면 됩니다. 진행 중인 작업은 닫지 마세요.";
        QTest::newRow("docker in ko")
            << "ko"
            << "Docker"
            << "Docker"
            << "shippingbox"
            << "안 쓰는 컨테이너를 멈추기(Docker 앱 › Containers)"
            << "가상 환경(컨테이너)을 돌리는 프로그램입니다. 멈춰도 만들어 둔 이미지는 "
               "남아 있고, 다시 시작하면 됩니다.";
        // A recognised group with its own symbol and explanation can still have no advice, so an
        // empty advice does not mean that the label is unknown.
        QTest::newRow("simulator has no advice in ko") << "ko"
                                                       << "iOS 시뮬레이터"
                                                       << "iOS 시뮬레이터"
                                                       << "iphone" << QString()
                                                       << "아이폰 앱을 맥에서 시험하는 가상 아이폰입니다. "
                                                          "꺼도 앱 코드는 그대로이고, 다시 실행하면 됩니다.";
        QTest::newRow("gradle, en")
            << "en"
            << "Gradle 데몬"
            << "Gradle daemons"
            << "gearshape.2" << QString()
            << "A helper that waits in the background to speed up Android builds. "
               "Quitting it loses nothing; it restarts on the next build, and only that "
               "first build is a bit slower. If it was used within the last ten minutes, "
               "Optimize leaves it alone.";
        // An app without special texts keeps its name as the title and gets the general symbol and
        // explanation. The next row checks the same in English.
        QTest::newRow("an app name has no advice in ko") << "ko"
                                                         << "Xcode"
                                                         << "Xcode"
                                                         << "cpu" << QString() << anyOtherKo;
        QTest::newRow("an app name, en") << "en"
                                         << "Xcode"
                                         << "Xcode"
                                         << "cpu" << QString() << anyOtherEn;
        QTest::newRow("node processes, en") << "en"
                                            << "node 프로세스"
                                            << "node processes"
                                            << "terminal"
                                            << "Stop dev servers you are not using (Ctrl+C in the terminal)."
                                            << "Programs that serve your web app during development. "
                                               "Stopping one only closes that address in "
                                               "the browser; start it again any time.";
        QTest::newRow("background programs, ko") << "ko"
                                                 << "백그라운드 프로그램"
                                                 << "백그라운드 프로그램"
                                                 << "gearshape" << QString()
                                                 << "도우미·서비스처럼 자기 창이 없는 프로그램들입니다. "
                                                    "이것들이 딸린 앱이 필요 없다면 그 앱을 끄세요.";
    }
    void labelTexts() {
        QFETCH(QString, language);
        QFETCH(QString, label);
        QFETCH(QString, title);
        QFETCH(QString, symbol);
        QFETCH(QString, advice);
        QFETCH(QString, explanation);
        // This has to come before the lookups, which answer in the language that is current when
        // they are called.
        useLanguage(language);
        // Both title functions give the same result here because the rows use only Korean and
        // English. They part ways in other languages, which the German test below covers.
        QCOMPARE(kv::groupEnglishTitle(label), title);
        QCOMPARE(kv::groupDisplayTitle(label), title);
        QCOMPARE(kv::groupSymbol(label), symbol);
        QCOMPARE(kv::groupAdvice(label), advice);
        QCOMPARE(kv::groupExplanation(label), explanation);
    }

    // In a table language every English text goes through the table (English when it has no row).
    void otherLanguagesTranslateTheEnglishText() {
        useLanguage(QStringLiteral("de"));
        // The expected value is itself taken from the table, so the test holds whatever the German
        // wording is. What it checks is that the right English sentence is the one being
        // translated.
        QCOMPARE(
            kv::groupExplanation(QStringLiteral("Docker")),
            kv::translate(QStringLiteral("Runs containers. Stopping them keeps your images; just start them "
                                         "again.")));
        // groupEnglishTitle stays English under German, while groupDisplayTitle sends the same
        // title through the table.
        QCOMPARE(kv::groupEnglishTitle(QStringLiteral("iOS 시뮬레이터")), QStringLiteral("iOS Simulator"));
        QCOMPARE(kv::groupDisplayTitle(QStringLiteral("iOS 시뮬레이터")),
                 kv::translate(QStringLiteral("iOS Simulator")));
        QCOMPARE(kv::groupAdvice(QStringLiteral("Firefox")), kv::translate(browserAdviceEn));
        QCOMPARE(kv::largestAppLine(QString(), 0),
                 kv::translate(QStringLiteral("No readable processes yet")));
    }

    // Kinds 0 to 2 have their own texts, and 3 is also the answer for numbers outside the range,
    // as the rows for 7 and -1 show. A wrong kind therefore gives a usable tip and not an empty
    // line.
    void dontTips_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("0 ko") << "ko" << 0
                              << "다른 정리 앱의 「메모리 확보」 버튼은 실제 여유를 늘리지 못합니다.";
        QTest::newRow("0 en")
            << "en" << 0 << "The \"free memory\" button in other cleaner apps does not add real headroom.";
        QTest::newRow("1 en") << "en" << 1 << "A big swap alone is not a reason to restart.";
        QTest::newRow("2 ko") << "ko" << 2 << "프로젝트를 연 채로 DerivedData 를 지우지 마세요.";
        QTest::newRow("3 en")
            << "en" << 3 << "The \"free memory\" number in other cleaner apps differs from real headroom.";
        QTest::newRow("7 is kind 3") << "ko" << 7
                                     << "다른 정리 앱의 「메모리 확보」 숫자는 실제 여유와 다릅니다.";
        QTest::newRow("-1 is kind 3") << "en" << -1
                                      << "The \"free memory\" number in other cleaner apps differs from real "
                                         "headroom.";
    }
    void dontTips() {
        QFETCH(QString, language);
        QFETCH(int, kind);
        QFETCH(QString, text);
        useLanguage(language);
        QCOMPARE(kv::dontTip(kind), text);
    }

    // An empty label means that no process could be read: the line says so, and the 5e9 bytes
    // passed along are ignored.
    void largestApp_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("bytes");
        QTest::addColumn<QString>("line");
        QTest::newRow("no label, ko") << "ko" << QString() << 5e9 << "읽을 수 있는 프로세스가 없습니다";
        QTest::newRow("no label, en") << "en" << QString() << 5e9 << "No readable processes yet";
        // Sizes use binary units: 2.5 × 1073741824 bytes is shown as 2.5GB, where decimal units
        // would give about 2.7.
        QTest::newRow("simulator, en")
            << "en"
            << "iOS 시뮬레이터" << 2.5 * 1073741824.0 << "Largest app: iOS Simulator 2.5GB";
        QTest::newRow("simulator, ko")
            << "ko"
            << "iOS 시뮬레이터" << 2.5 * 1073741824.0 << "가장 큰 앱: iOS 시뮬레이터 2.5GB";
        // Below one gigabyte the line switches to whole megabytes, so 300 × 1048576 bytes reads
        // 300MB. The label appears as its shortened display title, not as the long key.
        QTest::newRow("web content, ko")
            << "ko" << webKitLabel << 300.0 * 1048576 << "가장 큰 앱: 웹 화면 처리(공용) 300MB";
    }
    void largestApp() {
        QFETCH(QString, language);
        QFETCH(QString, label);
        QFETCH(double, bytes);
        QFETCH(QString, line);
        useLanguage(language);
        QCOMPARE(kv::largestAppLine(label, bytes), line);
    }
};

// As in the other tests, the generated moc file is included at the end because the class with
// Q_OBJECT is defined here and not in a header.
KELVRIN_TEST(GroupTextsTest)
#include "tst_grouptexts.moc"
