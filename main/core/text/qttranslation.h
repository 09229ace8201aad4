#pragma once
// Qt's own texts (the context menu of a text field, the buttons of a file dialog) in the UI
// language, from the translations Qt ships beside itself (Debian: qt6-translations-l10n).
#include <QString>

class QTranslator;

namespace kv {

// The name Qt's translation files give a language code ("ko", "zh_CN", "pt_BR"); empty for
// English, the language Qt's texts are written in.
QString qtTranslationName(const QString& code);

// Installs Qt's translation of its own texts for the UI language into the application, from
// folder (Qt's translations folder when empty). None for English or when the file is missing:
// Qt's texts then stay English. The translator belongs to the application.
QTranslator* installQtTranslation(const QString& folder = {});

} // namespace kv
