#pragma once
// Every user text goes through these: Korean and English literals (L), keyed texts (uiText),
// and for eleven more languages a translation table keyed by the English text.
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>

// An English text kept in a table and translated where it is shown (through translate, L or
// localizedFormat). The translation tables' test gathers these along with the texts handed to
// those functions directly and with the English side of {Korean, English} pairs.
#define KV_EN(text) QStringLiteral(text)
// The same for a table of plain C strings (const char* fields), which cannot hold a QString.
#define KV_EN_C(text) text

namespace kv {

// The UI language: the setting appLang when it names a supported language, else the system's
// first preferred language. Read afresh on every call.
QString currentLanguage();
bool isKorean();
QString L(const QString& ko, const QString& en);
QString translate(const QString& en);
QString uiText(const QString& key);
// (code, native name) of the 13 languages, in the order the language picker shows them.
const QList<QPair<QString, QString>>& supportedLanguages();
// The language code for a system language identifier such as "zh-Hant-TW", "pt_BR" or "en-US".
QString languageForIdentifier(const QString& identifier);

// The keyed text tables (the same keys in both).
const QHash<QString, QString>& koTexts();
const QHash<QString, QString>& enTexts();

// Fills printf-style placeholders (%@ text, %d/%ld/%lld integer, %f and %.1f and the like, %%)
// with the values in order. A placeholder without a value is kept as written; a value of the
// wrong kind is written as its text.
QString fillFormat(const QString& format, const QVariantList& values);

namespace detail {
template <class T> QVariant formatValue(const T& value) {
    return QVariant::fromValue(value);
}
inline QVariant formatValue(const char* value) {
    return QString::fromUtf8(value);
}
inline QVariant formatValue(QLatin1String value) {
    return QString(value);
}
inline QVariant formatValue(QStringView value) {
    return value.toString();
}
} // namespace detail

// Fills a text that is not translated (the command line's Korean lines) in one pass, so a value
// holding "%1", "%@" or "%d" is written as it is and never read as a placeholder.
template <class... Args> QString fillText(const QString& format, const Args&... values) {
    return fillFormat(format, QVariantList{detail::formatValue(values)...});
}

// Translates the English format first, then fills it, so a translation keeps the English placeholders.
template <class... Args> QString localizedFormat(const QString& format, const Args&... values) {
    return fillFormat(translate(format), QVariantList{detail::formatValue(values)...});
}

// Process-wide hooks installed by the application at launch (an empty function restores the default).
void setAppBusyHook(std::function<bool()> hook);
bool appBusy(); // false until the application installs its hook
void setCurrentLanguageProvider(std::function<QString()> provider);
QString providedLanguage(); // "ko" until the application installs currentLanguage

// The system's preferred languages (tests replace them; empty function restores the system's).
void setPreferredLanguagesForTest(std::function<QStringList()> source);

} // namespace kv
