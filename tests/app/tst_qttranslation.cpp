// Qt's own texts follow the UI language: the context menu of a text field, in the language the
// application is shown in, from the translations Qt ships.
#include "core/globals.h"
#include "core/text/qttranslation.h"
#include "testmain.h"
#include "testutil.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTranslator>
#include <QtTest>
#include <memory>

namespace {

// The entries of a line edit's right-click menu, without their shortcuts.
QStringList menuTexts() {
    QLineEdit edit;
    // The caller owns this menu. Declared after the line edit, it is deleted first, while the edit
    // it belongs to still exists.
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    // The part before the tab is kept, so "&Paste\tCtrl+V" gives "&Paste". The mnemonic's
    // ampersand stays, which is why the expected texts below carry it.
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) texts.append(a->text().section(u'\t', 0, 0));
    return texts;
}

// Keeps a translator installed for one scope and owns it, so the texts of one row cannot leak into
// the next. A null translator is a valid state and means that nothing was installed.
struct Installed {
    QTranslator* translator;
    explicit Installed(const QString& folder = {}) : translator(kv::installQtTranslation(folder)) {}
    ~Installed() {
        if (!translator) return;
        // Taken out of the application before it is freed, so no lookup can reach a deleted
        // translator.
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
};

} // namespace

class QtTranslationTest : public QObject {
    Q_OBJECT
    std::unique_ptr<kt::TempHome> home_;

private slots:
    void init() { home_ = std::make_unique<kt::TempHome>(); }
    // Without this the next init() would build its new home while the old one still exists, since
    // the assignment evaluates make_unique first.
    void cleanup() { home_.reset(); }

    // An empty file column means that no translator is expected. The other rows pin the file
    // behind each language, which is not always its own code: zh-Hant needs qtbase_zh_TW and pt
    // needs qtbase_pt_BR.
    void qtTextsFollowTheLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("selectAll");
        QTest::addColumn<QString>("paste");
        QTest::newRow("ko") << "ko"
                            << "qtbase_ko"
                            << "모두 선택"
                            << "붙여넣기(&P)";
        QTest::newRow("de") << "de"
                            << "qtbase_de"
                            << "Alles auswählen"
                            << "Einf&ügen";
        QTest::newRow("zh-Hant") << "zh-Hant"
                                 << "qtbase_zh_TW"
                                 << "全部選擇"
                                 << "貼上(&P)";
        QTest::newRow("pt") << "pt"
                            << "qtbase_pt_BR"
                            << "Selecionar tudo"
                            << "C&olar";
        QTest::newRow("en") << "en"
                            << ""
                            << "Select All"
                            << "&Paste";
    }
    void qtTextsFollowTheLanguage() {
        QFETCH(QString, language);
        QFETCH(QString, file);
        QFETCH(QString, selectAll);
        QFETCH(QString, paste);
        // Checked first so that a machine without the translation files fails with the package to
        // install, not with a puzzling null translator further down.
        if (!file.isEmpty())
            QVERIFY2(QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + u'/' + file + ".qm"),
                     "Qt's translations are missing (qt6-translations-l10n)");
        kt::useLanguage(language);
        // The call takes a folder but no language, so the language has to be set before it. The
        // menu is built after it, because Qt looks the texts up when it creates the entries.
        const Installed installed;
        QCOMPARE(installed.translator != nullptr, !file.isEmpty());
        const QStringList texts = menuTexts();
        // Select All is the last entry. For an empty list the index is -1, and value() then
        // returns an empty string, so the comparison fails without an out-of-range access.
        QCOMPARE(texts.value(texts.size() - 1), selectAll);
        QVERIFY2(texts.contains(paste), qPrintable(texts.join(u'|')));
    }

    // A language Qt has no translation for, or a folder without the files: Qt's texts stay English.
    void aMissingTranslationIsNoError_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("folder");
        QTest::newRow("vi, which Qt does not ship") << "vi"
                                                    << "";
        QTest::newRow("no such folder") << "ko"
                                        << "/nonexistent/translations";
        QTest::newRow("an empty folder") << "de"
                                         << "empty";
    }
    void aMissingTranslationIsNoError() {
        QFETCH(QString, language);
        QFETCH(QString, folder);
        // "empty" is a marker, not a path. It is swapped for a real folder without files inside
        // the row's home, which exists only once init() has run and so cannot be named in the data
        // table.
        if (folder == u"empty") {
            folder = kv::home + QStringLiteral("/translations");
            QVERIFY(QDir().mkpath(folder));
        }
        kt::useLanguage(language);
        const Installed installed(folder);
        QVERIFY(!installed.translator);
        QCOMPARE(menuTexts().value(menuTexts().size() - 1), QStringLiteral("Select All"));
    }
};

KELVRIN_TEST(QtTranslationTest)
#include "tst_qttranslation.moc"
