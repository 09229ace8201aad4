/*
 * Maps the UI language to the name in Qt's translation files and installs the matching qtbase
 * translator; an empty name ends the work before anything is loaded.
 */
#include "core/text/qttranslation.h"

#include "core/text/text.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace kv {

QString qtTranslationName(const QString& code) {
    if (code == u"en") return {};
    if (code == u"zh-Hans") return QStringLiteral("zh_CN");
    if (code == u"zh-Hant") return QStringLiteral("zh_TW");
    if (code == u"pt") return QStringLiteral("pt_BR"); // the tables are Brazilian Portuguese
    return code;
}

QTranslator* installQtTranslation(const QString& folder) {
    QCoreApplication* app = QCoreApplication::instance();
    const QString name = qtTranslationName(currentLanguage());
    if (!app || name.isEmpty()) return nullptr;
    // The application is its parent and deletes it at the end. After a failed load it is deleted
    // here, or each failed call would leave an unused one behind.
    auto* translator = new QTranslator(app);
    // qtbase holds the texts of Qt's widgets and dialogs.
    if (!translator->load(QStringLiteral("qtbase_") + name,
                          folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder)) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

} // namespace kv
