// Storage categories, titles and explanations in the UI language.
#include "testmain.h"
#include "testutil.h"

#include "core/globals.h"
#include "platform/userdefaults.h"
#include "storage/storage.h"

#include <QtTest>

using kv::ItemSafety;
using kv::StorageItem;

// Checks the wording shown for storage items in both UI languages. Titles and category names go in
// as text that English mode translates and Korean mode hands back unchanged; explanations are
// picked from an item's path and flags, and may be absent. The tests share the stored appLang
// setting, which has to be written before a function is called and which cleanup removes
// afterwards. The metatype declaration lets ItemSafety be a column of a test table.
Q_DECLARE_METATYPE(ItemSafety)

class StoragePresentationTest : public QObject {
    Q_OBJECT

    static void setLanguage(const QString& lang) { kv::defaults::setString(QStringLiteral("appLang"), lang); }

private slots:
    // Runs after every table row, even after a failed check or an early return, so a language set
    // by one row can't reach the next.
    void cleanup() { kv::defaults::remove(QStringLiteral("appLang")); }

    // Prefixes that begin alike depend on the order of matching: were the bare 그레이들 tried first,
    // the distribution row would give "Gradle 본체 gradle-8.5-bin" instead of "Gradle distribution
    // gradle-8.5-bin".
    void titles_data() {
        QTest::addColumn<QString>("korean");
        QTest::addColumn<QString>("english");
        // The number changes place: Korean has it before the counter 개, English after a colon, so
        // swapping a prefix is not enough.
        QTest::newRow("unavailable") << "쓸 수 없게 된 시뮬레이터 3개"
                                     << "Unavailable simulators: 3";
        QTest::newRow("gradle libraries") << "그레이들 내려받은 라이브러리 modules-2"
                                          << "Gradle downloaded libraries modules-2";
        QTest::newRow("gradle distribution") << "그레이들 본체 gradle-8.5-bin"
                                             << "Gradle distribution gradle-8.5-bin";
        QTest::newRow("gradle") << "그레이들 transforms-3"
                                << "Gradle transforms-3";
        QTest::newRow("old simulator") << "오래 안 쓴 시뮬레이터 iPhone 15"
                                       << "Simulator not used for a long time: iPhone 15";
        QTest::newRow("emulator") << "에뮬레이터 기기 Pixel"
                                  << "Emulator device Pixel";
        QTest::newRow("browser") << "브라우저 캐시 Arc"
                                 << "Browser cache Arc";
        QTest::newRow("build cache") << "빌드 캐시 App"
                                     << "Build cache App";
        QTest::newRow("archive") << "보관 A.xcarchive"
                                 << "Archive A.xcarchive";
        QTest::newRow("runtime") << "런타임 iOS 17.2"
                                 << "Runtime iOS 17.2";
        QTest::newRow("cache") << "캐시 pip"
                               << "Cache pip";
        QTest::newRow("xcode") << "엑스코드 Previews"
                               << "Xcode Previews";
        QTest::newRow("ollama") << "Ollama 모델 — ~/.ollama/models"
                                << "Ollama models — ~/.ollama/models";
        QTest::newRow("lm studio old") << "LM Studio 모델(옛 위치) — ~/.cache/lm-studio/models"
                                       << "LM Studio models (old location) — ~/.cache/lm-studio/models";
        QTest::newRow("lm studio") << "LM Studio 모델 — ~/.lmstudio/models"
                                   << "LM Studio models — ~/.lmstudio/models";
        QTest::newRow("hugging face") << "허깅페이스 모델 — ~/.cache/huggingface/hub"
                                      << "Hugging Face models — ~/.cache/huggingface/hub";
        QTest::newRow("file name") << "setup.dmg"
                                   << "setup.dmg";
        QTest::newRow("device support") << "iOS DeviceSupport 17.0"
                                        << "iOS DeviceSupport 17.0";
        QTest::newRow("node_modules") << "node_modules web"
                                      << "node_modules web";
    }
    // Both languages are tried on the same row, so the title function has to follow a change of
    // the setting; a language remembered from the first call would give English in the second
    // half.
    void titles() {
        QFETCH(QString, korean);
        QFETCH(QString, english);
        setLanguage("en");
        QCOMPARE(kv::storageItemTitle(korean), english);
        setLanguage("ko");
        QCOMPARE(kv::storageItemTitle(korean), korean);
    }

    void categories() {
        setLanguage("en");
        QCOMPARE(kv::storageCategoryTitle("엑스코드 보관(Archives)"), QStringLiteral("Xcode archives"));
        QCOMPARE(kv::storageCategoryTitle("브라우저 캐시"), QStringLiteral("Browser cache"));
        QCOMPARE(kv::storageCategoryTitle("AI 모델"), QStringLiteral("AI models"));
        QCOMPARE(kv::storageCategoryTitle("node_modules"), QStringLiteral("node_modules"));
        setLanguage("ko");
        QCOMPARE(kv::storageCategoryTitle("그레이들 캐시"), QStringLiteral("그레이들 캐시"));
        QCOMPARE(kv::storageCategoryTitle("node_modules"), QStringLiteral("node_modules"));
    }

    // In rows with explained false the last two columns are never compared, because the test
    // returns first; safe in such a row says nothing about the item.
    void explanation_data() {
        QTest::addColumn<QString>("path"); // relative to home unless it starts with "/"; empty: no file
        QTest::addColumn<bool>("include");
        QTest::addColumn<bool>("explained");
        QTest::addColumn<ItemSafety>("safety");
        QTest::addColumn<QString>("startsWith"); // of the English sentence
        QTest::newRow("what the simulator tool deletes") << "" << true << false << ItemSafety::safe << "";
        QTest::newRow("model folder, list only")
            << ".ollama/models" << false << true << ItemSafety::viewOnly << "Large and slow";
        QTest::newRow("hugging face")
            << ".cache/huggingface/hub" << false << true << ItemSafety::viewOnly << "Large";
        // The include flag counts as well as the folder: this one in Library/Caches gets no text
        // while it is list-only, but the Homebrew one further down, with include true, does.
        QTest::newRow("other list-only item")
            << "Library/Caches/com.example" << false << false << ItemSafety::safe << "";
        QTest::newRow("derived data") << "Library/Developer/Xcode/DerivedData/App-1" << true << true
                                      << ItemSafety::safe << "Temporary files Xcode";
        QTest::newRow("device support") << "Library/Developer/Xcode/iOS DeviceSupport/17.0" << true << true
                                        << ItemSafety::safe << "Files Xcode downloaded";
        QTest::newRow("previews") << "Library/Developer/Xcode/UserData/Previews" << true << true
                                  << ItemSafety::safe << "Temporary Xcode preview";
        // A neighbour of Previews in the same UserData folder gets no text, so the rule may not
        // accept all of UserData.
        QTest::newRow("IB Support") << "Library/Developer/Xcode/UserData/IB Support" << true << false
                                    << ItemSafety::safe << "";
        QTest::newRow("gradle") << ".gradle/caches/transforms-3" << true << true << ItemSafety::safe
                                << "Temporary files from Android";
        QTest::newRow("app cache") << "Library/Caches/Homebrew" << true << true << ItemSafety::safe
                                   << "Temporary files an app";
        QTest::newRow("node_modules")
            << "Developer/app/node_modules" << true << true << ItemSafety::caution << "A project's libraries";
        // The capitals in .IPA must not matter. The next two rows set the limits: a .dmg outside
        // the home folder and a .zip inside it get no explanation.
        QTest::newRow("installer IPA") << "Developer/app/build/App.IPA" << true << true << ItemSafety::caution
                                       << "A downloaded installer";
        QTest::newRow("installer outside home") << "/opt/App.dmg" << true << false << ItemSafety::safe << "";
        QTest::newRow("zip") << "Downloads/a.zip" << true << false << ItemSafety::safe << "";
    }
    void explanation() {
        QFETCH(QString, path);
        QFETCH(bool, include);
        QFETCH(bool, explained);
        QFETCH(ItemSafety, safety);
        QFETCH(QString, startsWith);
        kt::TempHome home;
        const QString full = path.isEmpty() || path.startsWith('/') ? path : home.file(path);
        StorageItem item{"c", "t", full, 1, 0, true, include, "n"};
        // With no path to judge by, the item is told apart by its kind.
        if (path.isEmpty()) item.kind = kv::StorageKind::unavailableSimulators;
        setLanguage("en");
        const auto english = kv::storageItemExplanation(item);
        QCOMPARE(english.has_value(), explained);
        // Ends the rows that expect no text; reading an empty optional below would be undefined.
        if (!explained) return;
        QCOMPARE(english->safety, safety);
        // Pins just the opening, so the rest of the sentence can be reworded; a failure prints the
        // whole text.
        QVERIFY2(english->text.startsWith(startsWith), qPrintable(english->text));
        setLanguage("ko");
        const auto korean = kv::storageItemExplanation(item);
        // The language may change the text but not whether there is one, nor its safety. The
        // Korean wording itself is checked no further than being different from the English.
        QVERIFY(korean.has_value());
        QCOMPARE(korean->safety, safety);
        QVERIFY(korean->text != english->text);
    }
};

KELVRIN_TEST(StoragePresentationTest)
#include "tst_storagepresentation.moc"
