/*
 * Checks how a text gets to the form the user sees: a language is chosen from the appLang setting
 * or the system's list, the English text is looked up in that language's table, and values are
 * filled into its placeholders. TextTest drives this path with a settings file in a temporary
 * folder, and its init() resets the setting and the system's languages before each test, so the
 * tests don't depend on their order. TranslationTableTest looks at the layer below, the parser and
 * the shipped tables, and names its languages directly, so it needs no settings.
 */
#include "core/text/text.h"
#include "core/text/translationtable.h"
#include "platform/userdefaults.h"
#include "testmain.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <thread>
#include <vector>

namespace {
// Stands for a setting that is absent. An empty string can't play that part, because it is a value
// of its own that can be stored and is tested as such.
const QString noSetting = QStringLiteral("<none>");

// This executable has no core library, so the settings store of a test home is set up here.
class Store {
public:
    // The old path is read in the initializer list, before the body replaces it. dir_ is declared
    // first and so already exists when its path is used.
    Store() : oldPath_(kv::defaults::filePath()) {
        kv::defaults::setFilePath(dir_.path() + QStringLiteral("/.config/Kelvrin/Kelvrin.conf"));
    }
    // The body runs before the members are destroyed, so the settings point back to the old file
    // before QTemporaryDir deletes the folder.
    ~Store() { kv::defaults::setFilePath(oldPath_); }
    bool isValid() const { return dir_.isValid(); }

private:
    QTemporaryDir dir_;
    QString oldPath_;
};

// The list is captured by value because the function is called long after this one has returned,
// whenever the language is worked out from the system.
void setSystemLanguages(const QStringList& languages) {
    kv::setPreferredLanguagesForTest([languages] { return languages; });
}

void setAppLang(const QString& value) {
    if (value == noSetting)
        kv::defaults::remove(QStringLiteral("appLang"));
    else
        kv::defaults::setString(QStringLiteral("appLang"), value);
}

// A second, simpler reading of the format for comparing the two keyed tables. It takes "%@", "%d",
// "%ld", "%lld" and forms such as "%f" and "%.1f", but leaves out "%%", so a difference in percent
// signs is not noticed here.
QStringList placeholders(const QString& format) {
    QStringList found;
    static const QRegularExpression re(QStringLiteral("%(@|l{0,2}d|\\.?\\d*f)"));
    for (auto it = re.globalMatch(format); it.hasNext();)
        found << it.next().captured(0);
    return found;
}
} // namespace

// The store is held by pointer so that it lives exactly from initTestCase to cleanupTestCase. A
// plain member would redirect the settings as soon as the test object is built.
class TextTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Store> store_;

private slots:
    void initTestCase() {
        store_ = std::make_unique<Store>();
        // Without a usable temporary folder there is no place for the settings file, so the run
        // stops here.
        QVERIFY(store_->isValid());
    }
    void cleanupTestCase() {
        kv::setPreferredLanguagesForTest({});
        store_.reset();
    }
    // QtTest calls this before each test function and each of its data rows. A test may therefore
    // leave appLang or the system's languages changed, and one that sets neither runs in English.
    void init() {
        setAppLang(noSetting);
        setSystemLanguages({QStringLiteral("en-US")});
    }

    void language_data() {
        QTest::addColumn<QString>("appLang");
        QTest::addColumn<QStringList>("system");
        QTest::addColumn<QString>("expected");
        // Chinese is split by script, not by country alone: Hant, or the regions TW, HK and MO,
        // give the traditional table, and the other rows, including a bare "zh", give the
        // simplified one.
        QTest::newRow("zh-Hant-TW") << noSetting << QStringList{"zh-Hant-TW"} << "zh-Hant";
        QTest::newRow("zh-HK") << noSetting << QStringList{"zh-HK"} << "zh-Hant";
        QTest::newRow("zh-Hant") << "auto" << QStringList{"zh-Hant"} << "zh-Hant";
        QTest::newRow("zh-MO") << noSetting << QStringList{"zh-MO"} << "zh-Hant";
        // Locale names from the environment use an underscore, and both spellings have to lead to
        // the same language.
        QTest::newRow("zh_TW from the environment") << noSetting << QStringList{"zh_TW"} << "zh-Hant";
        QTest::newRow("zh-Hans-CN") << noSetting << QStringList{"zh-Hans-CN"} << "zh-Hans";
        QTest::newRow("zh-SG") << noSetting << QStringList{"zh-SG"} << "zh-Hans";
        QTest::newRow("zh alone") << noSetting << QStringList{"zh"} << "zh-Hans";
        QTest::newRow("pt-BR") << noSetting << QStringList{"pt-BR"} << "pt";
        QTest::newRow("pt_BR") << noSetting << QStringList{"pt_BR"} << "pt";
        QTest::newRow("en-GB") << noSetting << QStringList{"en-GB"} << "en";
        // A language without a table, an empty list and the "C" locale all end in English.
        QTest::newRow("nl-NL") << noSetting << QStringList{"nl-NL"} << "en";
        QTest::newRow("empty list") << noSetting << QStringList{} << "en";
        QTest::newRow("C locale") << noSetting << QStringList{"C"} << "en";
        QTest::newRow("ko-KR") << noSetting << QStringList{"ko-KR"} << "ko";
        // The list is not searched for a supported language: German in second place is ignored and
        // the result is English.
        QTest::newRow("only the first counts") << noSetting << QStringList{"nl-NL", "de-DE"} << "en";
        QTest::newRow("tr-TR") << "auto" << QStringList{"tr-TR"} << "tr";
        QTest::newRow("setting wins") << "de" << QStringList{"ko-KR"} << "de";
        QTest::newRow("setting zh-Hant") << "zh-Hant" << QStringList{"en-US"} << "zh-Hant";
        // A setting that is no known code behaves like "auto", so the system's language decides.
        // The next rows show how strict that is: "DE" and "pt-BR" are not accepted as settings,
        // although "pt-BR" as a system language gives "pt".
        QTest::newRow("unknown setting is auto") << "xx" << QStringList{"ja-JP"} << "ja";
        QTest::newRow("setting is case-sensitive") << "DE" << QStringList{"fr-FR"} << "fr";
        QTest::newRow("region is no code") << "pt-BR" << QStringList{"ru-RU"} << "ru";
        QTest::newRow("empty setting") << "" << QStringList{"vi-VN"} << "vi";
    }
    void language() {
        QFETCH(QString, appLang);
        QFETCH(QStringList, system);
        QFETCH(QString, expected);
        setAppLang(appLang);
        setSystemLanguages(system);
        QCOMPARE(kv::currentLanguage(), expected);
        // isKorean() must follow the same choice as currentLanguage(), or the two could disagree
        // on which side of a pair to show.
        QCOMPARE(kv::isKorean(), expected == u"ko");
    }

    void everyPickerCodeIsAccepted() {
        // Dutch has no table, so a code that the setting refused would fall back to "en" and fail
        // the comparison. With a supported system language a refused code could go unnoticed.
        setSystemLanguages({QStringLiteral("nl-NL")});
        for (const auto& [code, name] : kv::supportedLanguages()) {
            QVERIFY(!name.isEmpty());
            setAppLang(code);
            QCOMPARE(kv::currentLanguage(), code);
        }
    }

    // The language may change while the program runs, so an answer kept from the first call would
    // fail at the second comparison. The last step falls back to the "en-US" that init() has set.
    void settingIsReadOnEveryCall() {
        setAppLang(QStringLiteral("de"));
        QCOMPARE(kv::L("취소", "Cancel"), QStringLiteral("Abbrechen"));
        setAppLang(QStringLiteral("ko"));
        QCOMPARE(kv::L("취소", "Cancel"), QStringLiteral("취소"));
        setAppLang(QStringLiteral("auto"));
        QCOMPARE(kv::L("취소", "Cancel"), QStringLiteral("Cancel"));
    }

    void literals_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("ko");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Korean") << "ko"
                                << "메모리"
                                << "Memory"
                                << "메모리";
        // Row by row, the Korean side is shown for "ko", the English one for "en", and for the
        // others the table's row or, failing that, the English text.
        QTest::newRow("English never uses a table") << "en"
                                                    << "메모리"
                                                    << "Memory"
                                                    << "Memory";
        QTest::newRow("German row") << "de"
                                    << "메모리"
                                    << "Memory"
                                    << "Speicher";
        QTest::newRow("German without a row stays English") << "de"
                                                            << "없음"
                                                            << "No such row"
                                                            << "No such row";
        QTest::newRow("Japanese") << "ja"
                                  << "취소"
                                  << "Cancel"
                                  << "キャンセル";
        QTest::newRow("Traditional Chinese") << "zh-Hant"
                                             << "메모리"
                                             << "Memory"
                                             << "記憶體";
        // The lookup takes case into account: "Cancel" has a German row, but "cancel" finds none
        // and stays as it is.
        QTest::newRow("exact text only") << "de"
                                         << "취소"
                                         << "cancel"
                                         << "cancel";
    }
    void literals() {
        QFETCH(QString, language);
        QFETCH(QString, ko);
        QFETCH(QString, en);
        QFETCH(QString, shown);
        setAppLang(language);
        QCOMPARE(kv::L(ko, en), shown);
        // translate() is given the English text alone, so in Korean it has nothing to show but
        // that text. In the other languages it must agree with L().
        QCOMPARE(kv::translate(en), language == u"ko" ? en : shown);
    }

    void keyedTexts_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Korean") << "ko"
                                << "menu.open"
                                << "Kelvrin 열기…";
        QTest::newRow("English") << "en"
                                 << "menu.open"
                                 << "Open Kelvrin…";
        QTest::newRow("German through the table") << "de"
                                                  << "plan.cancel"
                                                  << "Abbrechen";
        // Every keyed text has a row; a text without one stays English (literals).
        QTest::newRow("Japanese through the table") << "ja"
                                                    << "plan.go"
                                                    << "整理する";
        // A key that isn't known is shown as its own name, so a mistyped key is visible on screen
        // instead of leaving an empty label.
        QTest::newRow("unknown key, Korean") << "ko"
                                             << "no.such.key"
                                             << "no.such.key";
        QTest::newRow("unknown key, English") << "en"
                                              << "no.such.key"
                                              << "no.such.key";
        QTest::newRow("unknown key, German") << "de"
                                             << "no.such.key"
                                             << "no.such.key";
        // In a table language the unknown key still goes through the table as if it were English
        // text, so "Cancel" comes out as "Abbrechen". The next row shows that English returns it
        // unchanged.
        QTest::newRow("unknown key that is a table text") << "de"
                                                          << "Cancel"
                                                          << "Abbrechen";
        QTest::newRow("unknown key in English is not translated") << "en"
                                                                  << "Cancel"
                                                                  << "Cancel";
    }
    void keyedTexts() {
        QFETCH(QString, language);
        QFETCH(QString, key);
        QFETCH(QString, shown);
        setAppLang(language);
        QCOMPARE(kv::uiText(key), shown);
    }

    void keyedTablesMatch() {
        const auto& ko = kv::koTexts();
        const auto& en = kv::enTexts();
        // Compared as sets of keys, so a key present in one language alone fails here, before the
        // loop looks each one up in the other table.
        QCOMPARE(QSet<QString>(ko.keyBegin(), ko.keyEnd()), QSet<QString>(en.keyBegin(), en.keyEnd()));
        for (auto it = ko.begin(); it != ko.end(); ++it) {
            QVERIFY2(!it.value().isEmpty() && !en.value(it.key()).isEmpty(), qPrintable(it.key()));
            // A caller fills both languages the same way.
            QCOMPARE(placeholders(it.value()), placeholders(en.value(it.key())));
        }
        // Two fixed samples, because two empty tables would match each other and pass the loop
        // above.
        QCOMPARE(ko.value("procs"), QStringLiteral("프로세스 %d개"));
        QCOMPARE(en.value("shared"),
                 QStringLiteral("%@ %@ is shared by many apps, so it is not counted here."));
    }

    void fill_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QString>("text");
        QTest::newRow("integer") << "%d processes" << QVariantList{3} << "3 processes";
        // 1 shifted by 40 is 1099511627776, more than 32 bits can hold, so a value cut to int on
        // its way would show.
        QTest::newRow("long and long long")
            << "%ld/%lld" << QVariantList{qint64(-7), qint64(1) << 40} << "-7/1099511627776";
        QTest::newRow("texts in order")
            << "%@ %@ is shared" << QVariantList{"Xcode", "1.2GB"} << "Xcode 1.2GB is shared";
        QTest::newRow("precision") << "%.1f GB" << QVariantList{2.26} << "2.3 GB";
        // 99.6 is rounded to 100 with no decimals, and "%%" then gives a single percent sign. By
        // contrast "%d" cuts a real number: 3.9 becomes 3.
        QTest::newRow("zero precision") << "%.0f%%" << QVariantList{99.6} << "100%";
        QTest::newRow("plain f") << "%f" << QVariantList{1.5} << "1.500000";
        QTest::newRow("integer for a real") << "%.1f" << QVariantList{2} << "2.0";
        QTest::newRow("real for an integer is cut") << "%d" << QVariantList{3.9} << "3";
        QTest::newRow("number text for an integer") << "%d" << QVariantList{"42"} << "42";
        QTest::newRow("number for a text") << "%@ items" << QVariantList{5} << "5 items";
        QTest::newRow("percent sign") << "100%% safe" << QVariantList{} << "100% safe";
        // A placeholder without a value stays in the text, which differs from a null value: that
        // one is used up and leaves nothing, as in the last row.
        QTest::newRow("missing value keeps the placeholder")
            << "%@ and %d" << QVariantList{"a"} << "a and %d";
        QTest::newRow("no values") << "%.1f" << QVariantList{} << "%.1f";
        QTest::newRow("extra values ignored") << "%d" << QVariantList{1, 2} << "1";
        // A value that can't be read as a number is written as text, while "42" for the same
        // placeholder is taken as the number.
        QTest::newRow("wrong kind written as text") << "%d files" << QVariantList{"many"} << "many files";
        QTest::newRow("wrong kind for a real") << "%.1f" << QVariantList{"x"} << "x";
        // "%s" is not a known placeholder and uses up no value, so the 4 goes to "%d". If it did
        // take one, "%d" would be left unfilled.
        QTest::newRow("unknown placeholder kept, no value used") << "%s %d" << QVariantList{4} << "%s 4";
        QTest::newRow("lone percent at the end") << "50%" << QVariantList{1} << "50%";
        QTest::newRow("non-ASCII around") << "프로세스 %d개" << QVariantList{12} << "프로세스 12개";
        QTest::newRow("null value") << "[%@]" << QVariantList{QVariant()} << "[]";
    }
    void fill() {
        QFETCH(QString, format);
        QFETCH(QVariantList, values);
        QFETCH(QString, text);
        QCOMPARE(kv::fillFormat(format, values), text);
    }

    // One pass over the format: what a value brings is never read as a placeholder.
    void valuesAreNotPlaceholders_data() {
        // Each value looks like a placeholder of some kind. "%1" is among them because filling by
        // chained QString::arg() calls would replace it.
        QTest::addColumn<QString>("value");
        QTest::newRow("%1") << "a%1b";
        QTest::newRow("%@") << "%@";
        QTest::newRow("%d") << "%d%ld%lld";
        QTest::newRow("%.1f") << "%.1f%f";
        QTest::newRow("%%") << "%%";
    }
    void valuesAreNotPlaceholders() {
        QFETCH(QString, value);
        // The value goes in twice, ahead of the number. With "%d%ld%lld" the 7 must land in the
        // last brackets alone; a second pass over the filled text would put it into the first
        // value instead.
        QCOMPARE(kv::fillText(QStringLiteral("[%@] %@ (%d)"), value, value, 7),
                 "[" + value + "] " + value + " (7)");
        QCOMPARE(kv::localizedFormat(QStringLiteral("%@ uses %@"), value, QStringLiteral("1GB")),
                 value + " uses 1GB");
    }

    void localizedFormatTranslatesFirst() {
        setAppLang(QStringLiteral("de"));
        // The table row is keyed by the format with its placeholders, so the lookup has to come
        // before the filling: "Largest app: Xcode 2.0GB" would match no row.
        QCOMPARE(kv::localizedFormat(QStringLiteral("Largest app: %@ %@"), QStringLiteral("Xcode"), "2.0GB"),
                 QStringLiteral("Größte App: Xcode 2.0GB"));
        setAppLang(QStringLiteral("en"));
        QCOMPARE(kv::localizedFormat(QStringLiteral("Largest app: %@ %@"), QStringLiteral("Xcode"), "2.0GB"),
                 QStringLiteral("Largest app: Xcode 2.0GB"));
        // 4.25 is exact in binary and lies halfway between 4.2 and 4.3; the expected result is the
        // one with the even last digit.
        QCOMPARE(kv::localizedFormat(QStringLiteral("%d of %.1f"), 3, 4.25), QStringLiteral("3 of 4.2"));
        // The arguments may be of different string types and integer widths in one call, and each
        // is turned into a value for its own placeholder.
        QCOMPARE(kv::localizedFormat(QStringLiteral("%@/%@/%ld"), QLatin1String("a"), QStringView(u"b"),
                                     qint64(5)),
                 QStringLiteral("a/b/5"));
    }

    void keyedFormatIsFilledAfterwards() {
        setAppLang(QStringLiteral("ko"));
        // uiText() returns the translated format with "%d" still in it, so the caller fills it in
        // a second step. The Korean format sets the number in the middle of the sentence, which
        // joining strings could not do for both languages.
        QCOMPARE(kv::fillFormat(kv::uiText("procs"), {7}), QStringLiteral("프로세스 7개"));
        setAppLang(QStringLiteral("en"));
        QCOMPARE(kv::fillFormat(kv::uiText("procs"), {7}), QStringLiteral("7 processes"));
    }

    void hooks() {
        QVERIFY(!kv::appBusy());
        // With no provider set the answer is "ko", even though init() has made English the current
        // language: providedLanguage() does not fall back to the setting.
        QCOMPARE(kv::providedLanguage(), QStringLiteral("ko"));
        kv::setAppBusyHook([] { return true; });
        kv::setCurrentLanguageProvider([] { return QStringLiteral("fr"); });
        QVERIFY(kv::appBusy());
        QCOMPARE(kv::providedLanguage(), QStringLiteral("fr"));
        // An empty function takes the hook away and brings the default back. It has to be done
        // here, because init() resets the language but not the hooks.
        kv::setAppBusyHook({});
        kv::setCurrentLanguageProvider({});
        QVERIFY(!kv::appBusy());
        QCOMPARE(kv::providedLanguage(), QStringLiteral("ko"));
    }

    void concurrentFirstUse() {
        // The tables may be first reached from the work queue and the main thread at once.
        setAppLang(QStringLiteral("fr"));
        // The setting is written before the threads start, so they do nothing but read. Eight
        // threads with 50 rounds each ask for both a plain text and a keyed one.
        std::vector<std::thread> threads;
        std::atomic<int> wrong{0};
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&wrong] {
                // Mismatches are counted in an atomic and compared once on the test's own thread,
                // after the joins. The joins also keep `wrong` alive for as long as a thread
                // refers to it.
                for (int k = 0; k < 50; ++k)
                    if (kv::translate(QStringLiteral("Cancel")) != u"Annuler" ||
                        kv::uiText("menu.quit") != u"Quitter")
                        ++wrong;
            });
        for (auto& t : threads)
            t.join();
        QCOMPARE(wrong.load(), 0);
    }
};

// Works on tables directly, from the sample file, from bytes in memory and from the resources. No
// language is chosen here, so it runs without the Store.
class TranslationTableTest : public QObject {
    Q_OBJECT
private slots:
    void fixtureTable() {
        const auto table =
            kv::readTranslationTable(QStringLiteral(KELVRIN_FIXTURES "/translations/sample.tsv"));
        // The reader's result can be empty when the file can't be read, so this check has to stand
        // before the first access through it.
        QVERIFY(table);
        const auto& rows = table->rows;
        QCOMPARE(rows.value("Cancel"), QStringLiteral("Abbrechen"));
        // Escapes are resolved on both sides of a row, so the key must be looked up with a real
        // line break, and the translation holds one too.
        QCOMPARE(rows.value("Line\nbreak"), QStringLiteral("Zeilen\numbruch"));
        QCOMPARE(rows.value("Tab\there"), QStringLiteral("Tab\thier"));
        QCOMPARE(rows.value("Back\\slash"), QStringLiteral("Rück\\strich"));
        // In the file the leading "#" has to be escaped, or the row would be taken for a comment;
        // the key comes back without the backslash.
        QCOMPARE(rows.value("#1 tool"), QStringLiteral("Werkzeug Nr. 1"));
        QCOMPARE(rows.value("Memory"), QStringLiteral("Speicher")); // the later row wins
        QCOMPARE(rows.value("Größte App: %@ %@"), QStringLiteral("%@ %@ ist die größte App"));
        QCOMPARE(rows.value("Windows line"), QStringLiteral("Windows-Zeile"));
        QVERIFY(!rows.contains("# a comment line"));
        QVERIFY(!rows.contains("one"));
        QVERIFY(!rows.contains("empty translation"));
        // A note stays beside the text it is about, never in it; a third field without "#" is no note.
        QCOMPARE(rows.value("Empty"), QStringLiteral("Leer"));
        QCOMPARE(table->notes.value("Empty"),
                 QStringLiteral("what the Trash holds when nothing is in it, not the verb"));
        QVERIFY(!rows.contains("Open"));
        QCOMPARE(table->notes.keys(), QStringList{"Empty"});
        // These numbers are tied to the layout of sample.tsv: a line added or removed above them
        // shifts the list and has to be followed here.
        QCOMPARE(table->badLines, (QList<int>{10, 11, 12, 13, 19}));
        // The total catches a row that slipped in without being named above. The repeated "Memory"
        // counts once.
        QCOMPARE(rows.size(), 10);
    }

    void notes_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("note");
        QTest::newRow("note") << QByteArray("Clean\tNettoyer\t# the button that cleans one item")
                              << "Nettoyer"
                              << "the button that cleans one item";
        // The doubled backslash puts the two characters \t into the data, and they become a tab
        // inside the note. The second "#" is ordinary text, since the first one has already opened
        // the note.
        QTest::newRow("tab and # inside the note") << QByteArray("Clean\tNettoyer\t#a\\tb #c") << "Nettoyer"
                                                   << "a\tb #c";
        // An escaped tab belongs to the translation and doesn't end the field, so the note is
        // still found after the real tab.
        QTest::newRow("escaped tab before it") << QByteArray("Clean\tNet\\ttoyer\t# verb") << "Net\ttoyer"
                                               << "verb";
        // The later row replaces the earlier one as a whole: the translation becomes "B" and the
        // note "verb" does not remain beside it.
        QTest::newRow("later row without one") << QByteArray("Clean\tA\t# verb\nClean\tB") << "B"
                                               << "";
        QTest::newRow("empty note") << QByteArray("Clean\tNettoyer\t#") << "Nettoyer"
                                    << "";
    }
    void notes() {
        QFETCH(QByteArray, data);
        QFETCH(QString, shown);
        QFETCH(QString, note);
        const auto table = kv::parseTranslationTable(data);
        // A note is an allowed third field, even with nothing after its "#", so none of these
        // lines may be reported as malformed.
        QVERIFY(table.badLines.isEmpty());
        QCOMPARE(table.rows.value("Clean"), shown);
        QCOMPARE(table.notes.value("Clean"), note);
    }

    void unreadableFile() {
        // A missing file gives no table at all, while empty data gives a valid table without rows,
        // so a caller can tell the two apart.
        QVERIFY(!kv::readTranslationTable(QStringLiteral(KELVRIN_FIXTURES "/translations/missing.tsv")));
        QVERIFY(kv::parseTranslationTable(QByteArray()).rows.isEmpty());
    }

    void byteOrderMarkAndLastLineWithoutBreak() {
        // If the three mark bytes were kept, they would become part of the first key and "OK"
        // would not be found. The letter O is no hex digit, so the escape before it ends at BF.
        // The last row has no line break and must still be read.
        const auto table = kv::parseTranslationTable("\xEF\xBB\xBFOK\tD'accord\nCancel\tAnnuler");
        QCOMPARE(table.rows.value("OK"), QStringLiteral("D'accord"));
        QCOMPARE(table.rows.value("Cancel"), QStringLiteral("Annuler"));
        QVERIFY(table.badLines.isEmpty());
    }

    void shippedTables() {
        for (const QString& code : kv::tableLanguages()) {
            // The table is read from its resource first, so that a failure or a malformed line can
            // be blamed on one language; localeTable() then has to provide it as well.
            const auto table = kv::readTranslationTable(kv::tableResourcePath(code));
            QVERIFY2(table, qPrintable(code));
            QVERIFY2(table->badLines.isEmpty(), qPrintable(code));
            QVERIFY2(table->rows.contains("OK") && table->rows.contains("Cancel"), qPrintable(code));
            QVERIFY(kv::localeTable(code));
        }
        // Korean and English are written in the sources themselves, so they have no table, and
        // callers must check the result before using it.
        QVERIFY(!kv::localeTable(QStringLiteral("ko")));
        QVERIFY(!kv::localeTable(QStringLiteral("en")));
        QCOMPARE(kv::localeTable(QStringLiteral("de"))->value("Cancel"), QStringLiteral("Abbrechen"));
        // A noted row shows its translation alone.
        QCOMPARE(kv::localeTable(QStringLiteral("de"))->value("Empty"), QStringLiteral("Leer"));
    }
};

KELVRIN_TEST(TextTest)
KELVRIN_TEST(TranslationTableTest)
#include "tst_text.moc"
