// Storage items in the UI language: category headings, titles, and the safety badge with its
// explanation.
#include "storage/storage.h"

#include "core/globals.h"
#include "core/text/text.h"
#include "platform/userdirs.h"

#include <QHash>

namespace kv {

// Turns the Korean strings that storage items carry into text for the UI language. With a Korean
// UI, categories and titles come back unchanged; otherwise they are looked up by whole string or
// by prefix, and text with no match is returned as it stands. storageItemExplanation works from
// the item's path instead and returns the first rule that fits, so the order of its tests decides
// the badge. The tables are constant and built on first use.
QString storageCategoryTitle(const QString& category) {
    if (isKorean()) return category;
    static const QHash<QString, QString> english = {
        {QStringLiteral("엑스코드 빌드 캐시"), QStringLiteral("Xcode build cache")},
        {QStringLiteral("엑스코드 보관(Archives)"), QStringLiteral("Xcode archives")},
        {QStringLiteral("기기 지원 파일"), QStringLiteral("Device support files")},
        {QStringLiteral("시뮬레이터"), QStringLiteral("Simulators")},
        {QStringLiteral("시뮬레이터 런타임"), QStringLiteral("Simulator runtimes")},
        {QStringLiteral("그레이들 캐시"), QStringLiteral("Gradle cache")},
        {QStringLiteral("안드로이드 가상기기"), QStringLiteral("Android virtual devices")},
        {QStringLiteral("앱 캐시"), QStringLiteral("App caches")},
        {QStringLiteral("엑스코드 사용자 자료"), QStringLiteral("Xcode user data")},
        {QStringLiteral("옛 설치 파일"), QStringLiteral("Old installers")},
        {QStringLiteral("내려받기 폴더"), QStringLiteral("Downloads folder")},
        {QStringLiteral("AI 모델"), QStringLiteral("AI models")},
        {QStringLiteral("브라우저 캐시"), QStringLiteral("Browser cache")},
    };
    const auto it = english.constFind(category);
    // The English text from the table is passed on to translate; a category missing from the table
    // is returned without it.
    return it == english.constEnd() ? category : translate(*it);
}

QString storageItemTitle(const QString& title) {
    if (isKorean()) return title;
    static const QString unavailable = QStringLiteral("쓸 수 없게 된 시뮬레이터 ");
    if (title.startsWith(unavailable)) {
        QString rest = title.mid(unavailable.size());
        // English has no use for the Korean counter: a title ending in "3개" leaves "3" here and
        // gives "Unavailable simulators: 3".
        rest.remove(QStringLiteral("개"));
        return localizedFormat(QStringLiteral("Unavailable simulators: %@"), rest);
    }
    // Longer prefixes first: "그레이들 본체 " must not be read as "그레이들 ".
    static const QList<QPair<QString, QString>> prefixes = {
        {QStringLiteral("그레이들 내려받은 라이브러리 "), QStringLiteral("Gradle downloaded libraries %@")},
        {QStringLiteral("그레이들 본체 "), QStringLiteral("Gradle distribution %@")},
        {QStringLiteral("그레이들 "), QStringLiteral("Gradle %@")},
        {QStringLiteral("오래 안 쓴 시뮬레이터 "), QStringLiteral("Simulator not used for a long time: %@")},
        {QStringLiteral("에뮬레이터 기기 "), QStringLiteral("Emulator device %@")},
        {QStringLiteral("브라우저 캐시 "), QStringLiteral("Browser cache %@")},
        {QStringLiteral("빌드 캐시 "), QStringLiteral("Build cache %@")},
        {QStringLiteral("보관 "), QStringLiteral("Archive %@")},
        {QStringLiteral("런타임 "), QStringLiteral("Runtime %@")},
        {QStringLiteral("캐시 "), QStringLiteral("Cache %@")},
        {QStringLiteral("엑스코드 "), QStringLiteral("Xcode %@")},
    };
    for (const auto& [prefix, format] : prefixes) {
        // The first prefix that fits wins, and what follows it goes into the format unchanged:
        // "그레이들 본체 8.5" gives "Gradle distribution 8.5" in English. The space that ends each
        // prefix makes it match whole words only.
        if (title.startsWith(prefix)) return localizedFormat(format, title.mid(prefix.size()));
    }
    static const QList<QPair<QString, QString>> models = {
        {QStringLiteral("LM Studio 모델(옛 위치)"), QStringLiteral("LM Studio models (old location)")},
        {QStringLiteral("Ollama 모델"), QStringLiteral("Ollama models")},
        {QStringLiteral("허깅페이스 모델"), QStringLiteral("Hugging Face models")},
        {QStringLiteral("LM Studio 모델"), QStringLiteral("LM Studio models")},
    };
    for (const auto& [korean, english] : models) {
        // The dash has to follow the label, which keeps the two LM Studio rows apart whatever
        // their order: the old location has a bracket where the shorter label needs the dash. The
        // dash and the rest are kept, so "Ollama 모델 — x" becomes "Ollama models — x".
        if (title.startsWith(korean + QStringLiteral(" — ")))
            return translate(english) + title.mid(korean.size());
    }
    return title;
}

// Gives nothing when no rule knows the path. The tests compare text only, so the item need not
// exist on disk.
std::optional<ItemExplanation> storageItemExplanation(const StorageItem& item) {
    const QString& path = item.path;
    if (!path.startsWith(QLatin1Char('/'))) return std::nullopt;
    // Comes before the include test, so a model folder that isn't selected still gets its
    // explanation. It also has to precede the cache rule: ~/.cache/huggingface/hub usually lies in
    // the cache folder and, if selected, would be marked safe there.
    if (isModelFolder(path))
        return ItemExplanation{
            ItemSafety::viewOnly,
            L(QStringLiteral(
                  "용량이 커서 지우면 다시 받는 데 오래 걸립니다. 여기서는 지우지 않고, 파일 관리자에서 "
                  "보기만 제공합니다."),
              QStringLiteral("Large and slow to download again, so nothing is deleted here. You can only "
                             "show it in the file manager."))};
    if (!item.include) return std::nullopt;
    const QString xcode = home + QStringLiteral("/Library/Developer/Xcode/");
    // The slash after the name limits this to what lies in DerivedData; the folder itself doesn't
    // match.
    if (path.startsWith(xcode + QStringLiteral("DerivedData/")))
        return ItemExplanation{
            ItemSafety::safe,
            L(QStringLiteral(
                  "Xcode가 앱을 만들 때 임시로 쌓아 둔 파일입니다. 지워도 앱 소스는 그대로이고, 다음 빌드 "
                  "때 다시 만들어집니다. 첫 빌드만 조금 오래 걸립니다."),
              QStringLiteral("Temporary files Xcode keeps while building. Your source is untouched; they are "
                             "rebuilt next time, so the first build is a bit slower."))};
    // A contains test, since the folder name has a platform in front, as in "iOS
    // DeviceSupport/17.0".
    if (path.startsWith(xcode) && path.contains(QLatin1String("DeviceSupport/")))
        return ItemExplanation{
            ItemSafety::safe,
            L(QStringLiteral(
                  "아이폰을 연결해 개발할 때 Xcode가 받아 둔 기기용 파일입니다. 그 기기를 다시 연결하면 "
                  "자동으로 다시 받습니다."),
              QStringLiteral("Files Xcode downloaded for a connected device. They are fetched again when you "
                             "reconnect it."))};
    const QString userData = xcode + QStringLiteral("UserData/");
    if (path.startsWith(userData + QStringLiteral("Previews")) ||
        (path.startsWith(userData) && path.contains(QLatin1String("Preview"))))
        return ItemExplanation{
            ItemSafety::safe, L(QStringLiteral("Xcode 미리보기용 임시 파일입니다. 지워도 다시 만들어집니다."),
                                QStringLiteral("Temporary Xcode preview files. They are recreated."))};
    if (path.startsWith(home + QStringLiteral("/.gradle/caches/")))
        return ItemExplanation{
            ItemSafety::safe,
            L(QStringLiteral(
                  "안드로이드 앱을 만들 때 쌓이는 임시 파일입니다. 지워도 다음 빌드 때 다시 만들어집니다."),
              QStringLiteral("Temporary files from Android builds. They are recreated on the next build."))};
    // Two roots count, the Mac's and the one cacheFolder gives. The latter falls back to ~/.cache
    // when XDG_CACHE_HOME names the home folder itself, so that setting doesn't turn everything
    // under home into a cache.
    if (path.startsWith(home + QStringLiteral("/Library/Caches/")) ||
        path.startsWith(platform::cacheFolder(home) + QLatin1Char('/')))
        return ItemExplanation{
            ItemSafety::safe,
            L(QStringLiteral(
                  "앱이 속도를 높이려고 저장해 둔 임시 파일입니다. 지워도 앱 설정과 작업물은 그대로이고, "
                  "앱이 필요할 때 다시 만듭니다."),
              QStringLiteral(
                  "Temporary files an app keeps for speed. Your settings and work are untouched; the "
                  "app rebuilds them."))};
    const QString inHome = home + QLatin1Char('/');
    // Matches the node_modules folder itself, not what lies in it. One inside a cache root never
    // gets here, having been marked safe above.
    if (path.startsWith(inHome) && path.endsWith(QLatin1String("/node_modules")))
        return ItemExplanation{
            ItemSafety::caution,
            L(QStringLiteral(
                  "프로젝트가 쓰는 라이브러리 묶음입니다. 지워도 npm install 한 번이면 복구되지만, 인터넷이 "
                  "필요하고 시간이 걸립니다. 오래 안 연 프로젝트만 보여 드립니다."),
              QStringLiteral(
                  "A project's libraries. npm install restores them, but it needs internet and time. "
                  "Only long-unused projects are shown."))};
    if (path.startsWith(inHome)) {
        const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        // The last dot counts only after the last slash: "app-1.2.APK" gives "apk", while in
        // "my.app/tool" the dot belongs to a folder and the extension stays empty.
        const QString ext = dot > slash ? path.mid(dot + 1).toLower() : QString();
        static const QStringList installers = {QStringLiteral("dmg"), QStringLiteral("pkg"),
                                               QStringLiteral("apk"), QStringLiteral("aab"),
                                               QStringLiteral("ipa")};
        if (installers.contains(ext))
            return ItemExplanation{
                ItemSafety::caution,
                L(QStringLiteral(
                      "내려받은 설치 파일입니다. 이미 설치했다면 필요 없지만, 다시 설치하려면 새로 받아야 "
                      "합니다."),
                  QStringLiteral(
                      "A downloaded installer. Not needed once installed, but you must download it "
                      "again to reinstall."))};
    }
    return std::nullopt;
}

} // namespace kv
