/*
 * Turns the Korean label of a memory-using program group into what the user sees: title, advice,
 * explanation and symbol. Titles, explanations and symbols come from one lookup that tries two
 * label prefixes first, then an exact-match table, then a generic entry, so an unknown label still
 * gets a result. Advice has its own table and, in a Korean UI, also draws on culpritTip. The
 * tables are built on first use and not changed afterwards, so references and iterators into them
 * stay valid. The UI language is asked on each call, so no text is cached in a chosen language.
 */
#include "core/grouptexts.h"

#include "core/culprits.h"
#include "core/globals.h"
#include "core/levels.h"
#include "core/text/text.h"

#include <QHash>

namespace kv {
namespace {

// Matched with startsWith, so whatever follows the prefix in a label is ignored and all such
// labels share one title.
const QString webContentPrefix = QStringLiteral("웹 화면 처리");
const QString virtualMachinePrefix = QStringLiteral("가상 머신");

// One text in both source languages. Other UI languages are reached by translating en, so en must
// be filled even where Korean is the main reader.
struct Texts {
    QString ko;
    QString en;
};

// Everything a label can have besides its advice. An empty title means the label itself (a
// product name, shown as it is); the English titles are translated where they are shown.
struct GroupEntry {
    // Filled just for the two prefix families. Each table entry leaves it empty because a Korean
    // UI shows the label itself.
    QString koTitle;
    QString enTitle;
    QString symbol;
    Texts explanation;
};

// Shared by the two families and by labels without a table entry, so the wording must fit any
// program.
const Texts& defaultExplanation() {
    static const Texts texts{
        QStringLiteral("지금 메모리를 가장 많이 쓰는 프로그램입니다. 안 쓰고 있다면 닫아도 됩니다. 저장하지 "
                       "않은 작업이 있는지만 확인하세요."),
        QStringLiteral(
            "The program using the most memory right now. If you are not using it, you can quit it. "
            "Check for unsaved work first.")};
    return texts;
}

// Feeds both tables and the Korean branch of groupAdvice. A name added here gets the browser
// explanation, the browser advice and the "cpu" symbol without further edits; the spelling must
// equal the label exactly.
const QStringList& browserLabels() {
    static const QStringList labels{QStringLiteral("크롬"),    QStringLiteral("Safari"),
                                    QStringLiteral("Arc"),     QStringLiteral("Microsoft Edge"),
                                    QStringLiteral("Firefox"), QStringLiteral("Brave Browser")};
    return labels;
}

// Labels compared exactly; the two families are matched by their beginning before this table.
const QHash<QString, GroupEntry>& entries() {
    // The lambda fills a local hash once, on the first call; C++ makes that initialization run a
    // single time even if several threads arrive together.
    static const QHash<QString, GroupEntry> table = [] {
        const Texts browser{
            QStringLiteral(
                "브라우저는 탭마다 메모리를 따로 차지합니다. 당장 필요 없는 탭은 닫거나 북마크로 저장해 "
                "두고, 자주 쓰는 탭만 남기면 가장 빠르게 가벼워집니다. 브라우저의 메모리 절약 모드를 켜 "
                "두면 안 쓰는 탭을 알아서 잠재웁니다. 닫기 전에 저장하지 않은 입력이 있는 탭만 "
                "확인하세요."),
            QStringLiteral(
                "A browser gives every tab its own memory. Closing tabs you do not need right now, or "
                "bookmarking them for later, is the fastest way to lighten it. Turning on the browser's "
                "memory saver puts unused tabs to sleep automatically. Before closing, check for tabs "
                "with unsaved input.")};
        const Texts devServer{
            QStringLiteral(
                "개발 중인 웹 화면을 띄워 주는 프로그램입니다. 끄면 브라우저에서 그 주소가 열리지 않을 "
                "뿐이고, 다시 실행하면 됩니다."),
            QStringLiteral(
                "Programs that serve your web app during development. Stopping one only closes that "
                "address in the browser; start it again any time.")};
        const Texts editor{
            QStringLiteral(
                "코드 편집기입니다. 안 쓰는 창이나 확장 기능만 닫으면 편집 내용은 그대로입니다. 저장은 "
                "먼저 하세요."),
            QStringLiteral(
                "Your code editor. Closing unused windows or extensions keeps your edits. Save first.")};
        const Texts aiTool{
            QStringLiteral("AI 코딩 도구의 작업 창입니다. 끝난 세션만 닫으면 됩니다. 진행 중인 작업은 닫지 "
                           "마세요."),
            QStringLiteral("AI coding tool sessions. Close only finished ones, not ones still working.")};
        const QString editorSymbol = QStringLiteral("chevron.left.forwardslash.chevron.right");

        QHash<QString, GroupEntry> t;
        // The one browser whose label is Korean, so it needs an English title and is inserted
        // before the loop over the browser names.
        t.insert(QStringLiteral("크롬"), {{}, QStringLiteral("Chrome"), QStringLiteral("globe"), browser});
        // QHash::insert replaces an existing value. Without the contains check the loop would
        // overwrite the Chrome entry and lose its title and its "globe" symbol.
        for (const QString& name : browserLabels())
            if (!t.contains(name)) t.insert(name, {{}, {}, QStringLiteral("cpu"), browser});
        // This key, like those of the Android emulator, the build tools and Gradle, is repeated in
        // plannedGroupLabels. Both spellings must stay equal, or the group starts to be treated as
        // one that may have advice.
        t.insert(
            QStringLiteral("iOS 시뮬레이터"),
            {{},
             KV_EN("iOS Simulator"),
             QStringLiteral("iphone"),
             {QStringLiteral("아이폰 앱을 맥에서 시험하는 가상 아이폰입니다. 꺼도 앱 코드는 그대로이고, 다시 "
                             "실행하면 됩니다."),
              QStringLiteral("A virtual iPhone for testing apps on your Mac. Shutting it down leaves your "
                             "code untouched.")}});
        t.insert(
            QStringLiteral("안드로이드 에뮬레이터"),
            {{},
             KV_EN("Android Emulator"),
             QStringLiteral("smartphone"),
             {QStringLiteral("안드로이드 앱을 맥에서 시험하는 가상 폰입니다. 꺼도 코드는 그대로이고, 다시 "
                             "켜면 됩니다."),
              QStringLiteral("A virtual Android phone for testing apps. Closing it leaves your code "
                             "untouched.")}});
        t.insert(
            QStringLiteral("빌드·시험 도구"),
            {{},
             KV_EN("Build and test tools"),
             QStringLiteral("hammer"),
             {QStringLiteral(
                  "앱을 만들고 시험하는 보조 프로그램입니다. 작동하지 않는 것만 끝내므로 진행 중인 "
                  "작업은 건드리지 않습니다."),
              QStringLiteral("Helpers that build and test your app. Only idle ones are ended, so running "
                             "work is not touched.")}});
        // The text promises a ten-minute limit in both languages, so it has to be reworded
        // together with the rule it describes.
        t.insert(
            QStringLiteral("Gradle 데몬"),
            {{},
             KV_EN("Gradle daemons"),
             QStringLiteral("gearshape.2"),
             {QStringLiteral("안드로이드 앱을 만들 때 뒤에서 대기하는 보조 프로그램입니다. 꺼도 작업 내용은 "
                             "사라지지 않고, 다음에 빌드하면 자동으로 다시 켜집니다. 그때 첫 빌드만 조금 "
                             "느립니다. 최근 10분 안에 쓴 흔적이 있으면 「최적화」가 건드리지 않습니다."),
              QStringLiteral("A helper that waits in the background to speed up Android builds. Quitting it "
                             "loses nothing; it restarts on the next build, and only that first build is a "
                             "bit slower. If it was used within the last ten minutes, Optimize leaves it "
                             "alone.")}});
        t.insert(QStringLiteral("개발 서버(node)"),
                 {{}, KV_EN("Dev servers (node)"), QStringLiteral("terminal"), devServer});
        t.insert(QStringLiteral("node 프로세스"),
                 {{}, KV_EN("node processes"), QStringLiteral("terminal"), devServer});
        t.insert(
            QStringLiteral("Claude 앱"),
            {{},
             KV_EN("Claude app"),
             QStringLiteral("sparkles"),
             {QStringLiteral("Claude 앱 자체가 쓰는 메모리입니다. 대화 내용은 서버에 남아 있어 앱을 닫아도 "
                             "사라지지 않습니다."),
              QStringLiteral("Memory used by the Claude app itself. Your conversations stay on the "
                             "server.")}});
        // Both titles are empty here, so the product name is shown unchanged in a Korean and an
        // English UI.
        t.insert(QStringLiteral("Claude Code"), {{}, {}, QStringLiteral("sparkles"), aiTool});
        t.insert(QStringLiteral("Codex"), {{}, {}, QStringLiteral("curlybraces"), aiTool});
        t.insert(QStringLiteral("Cursor"), {{}, {}, editorSymbol, editor});
        t.insert(QStringLiteral("VS Code"), {{}, {}, editorSymbol, editor});
        t.insert(
            QStringLiteral("Docker"),
            {{},
             {},
             QStringLiteral("shippingbox"),
             {QStringLiteral("가상 환경(컨테이너)을 돌리는 프로그램입니다. 멈춰도 만들어 둔 이미지는 남아 "
                             "있고, 다시 시작하면 됩니다."),
              QStringLiteral("Runs containers. Stopping them keeps your images; just start them again.")}});
        // Keyed by the shared constant instead of a literal, so the entry follows the label if its
        // wording changes.
        t.insert(
            backgroundProgramsLabel,
            {{},
             KV_EN("Background programs"),
             QStringLiteral("gearshape"),
             {QStringLiteral("도우미·서비스처럼 자기 창이 없는 프로그램들입니다. 이것들이 딸린 앱이 필요 "
                             "없다면 그 앱을 끄세요."),
              QStringLiteral("Programs without a window of their own, such as helpers and services. If you "
                             "do not need the app they belong to, quit that app.")}});
        return t;
    }();
    return table;
}

// The entry of a label: a family entry, a table entry, or the entry of any other label.
GroupEntry entryFor(const QString& label) {
    // The prefix tests come first because family labels carry varying endings that an exact lookup
    // would miss. A label made of the prefix plus anything, or the bare prefix, ends up with the
    // "(공용)" title.
    if (label.startsWith(webContentPrefix))
        return {QStringLiteral("웹 화면 처리(공용)"), KV_EN("WebKit (shared)"), QStringLiteral("cpu"),
                defaultExplanation()};
    if (label.startsWith(virtualMachinePrefix))
        return {QStringLiteral("가상 머신(공용)"), KV_EN("Virtual machines"), QStringLiteral("cpu"),
                defaultExplanation()};
    const auto found = entries().constFind(label);
    if (found != entries().constEnd()) return found.value();
    // Empty titles make the callers fall back to the label, so a program nobody listed appears
    // under its own name.
    return {{}, {}, QStringLiteral("cpu"), defaultExplanation()};
}

// Repeats the prefix tests of entryFor. A new family has to be added in both places: otherwise a
// Korean UI shows the raw label instead of koTitle, and groupAdvice no longer skips it.
bool isFamily(const QString& label) {
    return label.startsWith(webContentPrefix) || label.startsWith(virtualMachinePrefix);
}

// English advice of the labels that have one; the Korean side of these comes from culpritTip.
const QHash<QString, Texts>& adviceTable() {
    static const QHash<QString, Texts> table = [] {
        const Texts browser{QStringLiteral("당장 안 쓰는 탭부터 닫으세요"),
                            QStringLiteral("Close the tabs you do not need right now.")};
        const Texts editor{QStringLiteral("쓰지 않는 창과 확장 기능 호스트를 닫기"),
                           QStringLiteral("Close windows and extension hosts you are not using.")};
        const Texts session{QStringLiteral("끝난 세션 창을 닫기"),
                            QStringLiteral("Close finished sessions.")};
        const Texts devServer{QStringLiteral("안 쓰는 개발 서버를 끄기(터미널에서 Ctrl+C)"),
                              QStringLiteral("Stop dev servers you are not using (Ctrl+C in the terminal).")};
        QHash<QString, Texts> t;
        for (const QString& name : browserLabels())
            t.insert(name, browser);
        t.insert(QStringLiteral("Cursor"), editor);
        t.insert(QStringLiteral("VS Code"), editor);
        t.insert(QStringLiteral("Codex"), session);
        t.insert(QStringLiteral("Claude Code"), session);
        t.insert(QStringLiteral("개발 서버(node)"), devServer);
        t.insert(QStringLiteral("node 프로세스"), devServer);
        t.insert(QStringLiteral("Docker"),
                 {QStringLiteral("안 쓰는 컨테이너를 멈추기(Docker 앱 › Containers)"),
                  QStringLiteral("Stop containers you are not using.")});
        return t;
    }();
    return table;
}

// The tools the Optimize plans deal with themselves get no advice line.
const QStringList& plannedGroupLabels() {
    // None of these labels is in adviceTable. The list matters for a Korean UI, where groupAdvice
    // would otherwise go on to ask culpritTip about them.
    static const QStringList labels{QStringLiteral("iOS 시뮬레이터"), QStringLiteral("안드로이드 에뮬레이터"),
                                    QStringLiteral("Gradle 데몬"), QStringLiteral("빌드·시험 도구")};
    return labels;
}

QString inUiLanguage(const Texts& texts) {
    return isKorean() ? texts.ko : translate(texts.en);
}

} // namespace

// In a Korean UI this gives Korean: the label "크롬" stays "크롬", while a family label becomes its
// koTitle. In other languages "크롬" becomes "Chrome" and "Safari", having no enTitle, stays as it
// is.
QString groupEnglishTitle(const QString& label) {
    const GroupEntry entry = entryFor(label);
    if (isKorean()) return isFamily(label) ? entry.koTitle : label;
    return entry.enTitle.isEmpty() ? label : entry.enTitle;
}

QString groupDisplayTitle(const QString& label) {
    const QString title = groupEnglishTitle(label);
    // translate leaves the text alone in a Korean or English UI.
    return translate(title);
}

QString groupAdvice(const QString& label) {
    // Checked before the language, so these groups have no advice in any UI.
    if (isFamily(label) || plannedGroupLabels().contains(label)) return {};
    const auto found = adviceTable().constFind(label);
    if (!isKorean()) return found == adviceTable().constEnd() ? QString() : translate(found->en);
    // found can be dereferenced without an end check because adviceTable inserts every name of
    // browserLabels.
    if (browserLabels().contains(label)) return found->ko;
    // culpritTip's fallback ("… 을(를) 안 쓰면 닫기") says nothing a user needs.
    const QString tip = culpritTip(label);
    // Recognizes the fallback by its closing words. If culpritTip words its fallback differently,
    // this test must follow, or the generic line reaches the user; a specific tip ending in the
    // same words would be dropped too.
    return tip.endsWith(QStringLiteral("안 쓰면 닫기")) ? QString() : tip;
}

QString groupExplanation(const QString& label) {
    return inUiLanguage(entryFor(label).explanation);
}

QString groupSymbol(const QString& label) {
    return entryFor(label).symbol;
}

QStringList allGroupSymbols() {
    // The bare prefixes satisfy startsWith and so reach the family entries; the empty label stands
    // in for one without an entry. Asking entryFor keeps this list in step with its branches.
    QStringList names{entryFor(webContentPrefix).symbol, entryFor(virtualMachinePrefix).symbol,
                      entryFor(QString()).symbol};
    for (const GroupEntry& entry : entries())
        names.append(entry.symbol);
    // "cpu" arrives from all three lookups above and again from most browsers; the first one is
    // kept. The order of the rest follows QHash iteration and must not be relied on.
    names.removeDuplicates();
    return names;
}

QString dontTip(int kind) {
    static const Texts tips[] = {
        {QStringLiteral("다른 정리 앱의 「메모리 확보」 버튼은 실제 여유를 늘리지 못합니다."),
         QStringLiteral("The \"free memory\" button in other cleaner apps does not add real headroom.")},
        {QStringLiteral("스왑이 커 보여도 초록이면 재부팅할 필요 없습니다."),
         QStringLiteral("A big swap alone is not a reason to restart.")},
        {QStringLiteral("프로젝트를 연 채로 DerivedData 를 지우지 마세요."),
         QStringLiteral("Do not delete DerivedData while a project is open.")},
        {QStringLiteral("다른 정리 앱의 「메모리 확보」 숫자는 실제 여유와 다릅니다."),
         QStringLiteral("The \"free memory\" number in other cleaner apps differs from real headroom.")},
    };
    // Kinds 0, 1 and 2 index their own tip; -1, 3 or 7 all give index 3. The order of the array is
    // therefore part of the meaning of kind, and a tip added at the end stays unreachable until
    // this bound is raised.
    const int index = kind >= 0 && kind <= 2 ? kind : 3;
    return inUiLanguage(tips[index]);
}

QString largestAppLine(const QString& label, double bytes) {
    // An empty label means there is no program to name; bytes is ignored then.
    if (label.isEmpty())
        return L(QStringLiteral("읽을 수 있는 프로세스가 없습니다"),
                 QStringLiteral("No readable processes yet"));
    const QString size = formatBytes(bytes);
    if (isKorean())
        return QStringLiteral("가장 큰 앱: ") + groupEnglishTitle(label) + QLatin1Char(' ') + size;
    // The title must come before the size, matching the two placeholders. groupDisplayTitle is
    // used here because this branch also serves languages other than English.
    return localizedFormat(QStringLiteral("Largest app: %@ %@"), groupDisplayTitle(label), size);
}

} // namespace kv
