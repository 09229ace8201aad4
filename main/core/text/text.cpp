/*
 * Chooses the UI language and finds texts in it. Lookups ask currentLanguage afresh, which takes
 * the stored setting or maps the system's first preferred language to a supported code. The text
 * is then the Korean one or, through translateIn, the table row keyed by the English text. Three
 * replaceable functions share one mutex and are copied out before they are called.
 */
#include "core/text/text.h"

#include "core/text/translationtable.h"
#include "platform/userdefaults.h"

#include <QLocale>
#include <QSet>
#include <mutex>

namespace kv {
namespace {

// The hooks are set once at launch and read from the main thread and the work queue; the lock
// only guards the copy of the function, which is called outside it.
std::mutex hookMutex;
std::function<bool()> busyHook;
std::function<QString()> languageProvider;
std::function<QStringList()> preferredSource;

// Takes the hook by reference, so the read happens under the lock, and returns a copy, so the lock
// is gone before the call. A hook that sets a hook would otherwise block on this non-recursive
// mutex.
template <class F> F copyOf(const F& f) {
    std::lock_guard lock(hookMutex);
    return f;
}

QStringList preferredLanguages() {
    if (const auto source = copyOf(preferredSource)) return source();
    return QLocale::system().uiLanguages();
}

const QSet<QString>& supportedCodes() {
    static const QSet<QString> codes = [] {
        QSet<QString> set;
        for (const auto& language : supportedLanguages())
            set.insert(language.first);
        return set;
    }();
    return codes;
}

// English is the fallback for a language without a table and for a text without a row. Korean gets
// English here too: L and uiText pick their Korean text before coming this way, while translate
// has no Korean to offer.
QString translateIn(const QString& language, const QString& en) {
    if (language == u"ko" || language == u"en") return en;
    const QHash<QString, QString>* table = localeTable(language);
    if (!table) return en;
    return table->value(en, en);
}

} // namespace

const QList<QPair<QString, QString>>& supportedLanguages() {
    static const QList<QPair<QString, QString>> languages{
        {QStringLiteral("ko"), QStringLiteral("한국어")},
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("ja"), QStringLiteral("日本語")},
        {QStringLiteral("zh-Hans"), QStringLiteral("简体中文")},
        {QStringLiteral("zh-Hant"), QStringLiteral("繁體中文")},
        {QStringLiteral("de"), QStringLiteral("Deutsch")},
        {QStringLiteral("es"), QStringLiteral("Español")},
        {QStringLiteral("fr"), QStringLiteral("Français")},
        {QStringLiteral("it"), QStringLiteral("Italiano")},
        {QStringLiteral("pt"), QStringLiteral("Português")},
        {QStringLiteral("vi"), QStringLiteral("Tiếng Việt")},
        {QStringLiteral("ru"), QStringLiteral("Русский")},
        {QStringLiteral("tr"), QStringLiteral("Türkçe")},
    };
    return languages;
}

// Case-sensitive prefix tests that ignore the region: "pt_BR" gives "pt", "zh_CN" finds no
// Traditional mark and gives "zh-Hans", and "en-US" matches nothing and ends at "en", as an
// unsupported language does.
QString languageForIdentifier(const QString& identifier) {
    // Qt writes "zh-Hant-TW", the environment "zh_TW"; the tests below hold for both.
    if (identifier.startsWith(u"zh")) {
        for (const char16_t* mark : {u"Hant", u"TW", u"HK", u"MO"})
            if (identifier.contains(QStringView(mark))) return QStringLiteral("zh-Hant");
        return QStringLiteral("zh-Hans");
    }
    for (const char16_t* code : {u"ko", u"ja", u"de", u"es", u"fr", u"it", u"pt", u"vi", u"ru", u"tr"})
        if (identifier.startsWith(QStringView(code))) return QString::fromUtf16(code);
    return QStringLiteral("en");
}

QString currentLanguage() {
    const QString chosen = defaults::stringValue(QStringLiteral("appLang"));
    // "auto", an empty setting and an unknown code all go on to the system's languages.
    if (chosen != u"auto" && supportedCodes().contains(chosen)) return chosen;
    const QStringList preferred = preferredLanguages();
    if (preferred.isEmpty()) return QStringLiteral("en");
    return languageForIdentifier(preferred.first());
}

bool isKorean() {
    return currentLanguage() == u"ko";
}

QString L(const QString& ko, const QString& en) {
    const QString language = currentLanguage();
    return language == u"ko" ? ko : translateIn(language, en);
}

QString translate(const QString& en) {
    return translateIn(currentLanguage(), en);
}

QString uiText(const QString& key) {
    const QString language = currentLanguage();
    if (language == u"ko") {
        const auto ko = koTexts().constFind(key);
        if (ko != koTexts().constEnd()) return *ko;
        return enTexts().value(key, key);
    }
    // The key gives the English text, and that text is the key of the translation table. A key
    // missing from enTexts stands in for its own text.
    return translateIn(language, enTexts().value(key, key));
}

void setAppBusyHook(std::function<bool()> hook) {
    std::lock_guard lock(hookMutex);
    busyHook = std::move(hook);
}

bool appBusy() {
    const auto hook = copyOf(busyHook);
    return hook ? hook() : false;
}

void setCurrentLanguageProvider(std::function<QString()> provider) {
    std::lock_guard lock(hookMutex);
    languageProvider = std::move(provider);
}

QString providedLanguage() {
    const auto provider = copyOf(languageProvider);
    return provider ? provider() : QStringLiteral("ko");
}

void setPreferredLanguagesForTest(std::function<QStringList()> source) {
    std::lock_guard lock(hookMutex);
    preferredSource = std::move(source);
}

} // namespace kv
