#pragma once
// Every user text goes through these: Korean and English literals (L), keyed texts (uiText),
// and for eleven more languages a translation table keyed by the English text.
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>

namespace kv {

QString currentLanguage();
bool isKorean();
QString L(const QString& ko, const QString& en);
QString translate(const QString& en);
QString uiText(const QString& key);
const QList<QPair<QString, QString>>& supportedLanguages();

// Fills printf-style placeholders (%@ text, %d/%ld/%lld integer, %.1f and the like, %%).
QString fillFormat(const QString& format, const QVariantList& values);
template <class... Args> QString localizedFormat(const QString& format, const Args&... values) {
    return fillFormat(translate(format), QVariantList{QVariant::fromValue(values)...});
}

// Process-wide hooks installed by the application at launch.
void setAppBusyHook(std::function<bool()> hook);
bool appBusy();
void setCurrentLanguageProvider(std::function<QString()> provider);
QString providedLanguage(); // "ko" until the application installs currentLanguage

// The system's preferred languages (tests replace them; empty function restores the system's).
void setPreferredLanguagesForTest(std::function<QStringList()> source);

} // namespace kv
