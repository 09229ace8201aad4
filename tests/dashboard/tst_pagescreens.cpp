// The Storage tab, the Trash sheet, Tips and the Guide: pictures in English and Korean at the
// usual and the narrowest window, with a check that no text is cut off; the help topics' focus
// and scrolling; the Guide's card grid; the Overview's scroll bar where it does not fit.
#include "core/globals.h"
#include "core/levels.h"
#include "core/text/text.h"
#include "dashboard/dashboardview.h"
#include "dashboard/guidepage.h"
#include "dashboard/helpbutton.h"
#include "dashboard/helptopics.h"
#include "dashboard/memorytab.h"
#include "dashboard/overviewpage.h"
#include "dashboard/paragraph.h"
#include "dashboard/prominentbutton.h"
#include "dashboard/storagetab.h"
#include "dashboard/tipspage.h"
#include "dashboard/trashsheet.h"
#include "platform/procfs.h"
#include "platform/trash.h"
#include "platform/userdefaults.h"
#include "scriptedrunner.h"
#include "testmain.h"
#include "testutil.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>
#include <QToolButton>
#include <QtTest>

namespace {

// Binary units held as doubles, so a fraction such as 4.2 * GB needs no cast; 880 * MB gives
// 922746880 bytes.
constexpr double MB = 1048576.0;
constexpr double GB = 1073741824.0;

// The path is joined to kv::home at the moment of the call, so lists are built inside a running
// test, not as static data. Pass relative without a leading slash, since one is added here.
kv::StorageItem item(const QString& category, const QString& title, const QString& relative, double bytes,
                     bool include = true) {
    kv::StorageItem i;
    i.category = category;
    i.title = title;
    i.path = kv::home + QLatin1Char('/') + relative;
    i.bytes = bytes;
    i.include = include;
    return i;
}

// The titles and categories are Korean whatever the UI language. Long unbroken names such as the
// MyShop one press on the row width, the app cache category comes back after other categories, and
// the last item alone is not included. Order matters: the scanning scene takes the first three
// entries.
QList<kv::StorageItem> realisticList() {
    return {
        item("엑스코드 빌드 캐시", "빌드 캐시 MyShop-bxkqzflwzjgxrdbmfmpvdsjtnhcv",
             "Library/Developer/Xcode/DerivedData/MyShop-bxkqzflwzjgxrdbmfmpvdsjtnhcv", 4.2 * GB),
        item("엑스코드 빌드 캐시", "빌드 캐시 Widgets-aqmzpjvdrhlyxb",
             "Library/Developer/Xcode/DerivedData/Widgets-aqmzpjvdrhlyxb", 880 * MB),
        item("기기 지원 파일", "엑스코드 iOS DeviceSupport 17.4 (21E219)",
             "Library/Developer/Xcode/iOS DeviceSupport/17.4 (21E219)", 3.1 * GB),
        item("그레이들 캐시", "그레이들 build-cache-1", ".gradle/caches/build-cache-1", 2.6 * GB),
        item("그레이들 캐시", "그레이들 transforms-4", ".gradle/caches/transforms-4", 1.4 * GB),
        item("앱 캐시", "캐시 com.google.Chrome", "Library/Caches/com.google.Chrome", 1.1 * GB),
        item("앱 캐시", "캐시 pip", "Library/Caches/pip", 640 * MB),
        item("앱 캐시", "캐시 Homebrew", "Library/Caches/Homebrew", 420 * MB),
        item("옛 설치 파일", "app-release-2.3.1.apk", "src/shop-android/app/release/app-release-2.3.1.apk",
             96 * MB),
        item("내려받기 폴더", "Docker.dmg", "Downloads/Docker.dmg", 1.6 * GB),
        item("앱 캐시", "node_modules — web-dashboard (210일 안 씀)", "src/web-dashboard/node_modules",
             1.3 * GB),
        item("AI 모델", "Ollama 모델 — llama3.1:8b, qwen2.5-coder:14b", ".ollama/models", 14.2 * GB, false),
    };
}

// Every text shown gets the room it needs: wrapped ones their full height, one-line ones their
// width (a row title may give up its middle, by design, and keeps the full text as its tip).
void checkTexts(QWidget* view, const QString& what) {
    // Counts the widgets looked at, so a view with no text at all fails at the end instead of
    // passing unnoticed. QVERIFY2 returns from this helper only: after a failure here the calling
    // test goes on and can still save its picture.
    int checked = 0;
    for (QLabel* label : view->findChildren<QLabel*>()) {
        // isVisibleTo(view) asks whether the label would show if the view did, so labels scrolled
        // out of sight are still checked while those on hidden pages are left out. Labels that
        // carry a picture have no text to measure.
        if (!label->isVisibleTo(view) || label->text().isEmpty() || !label->pixmap().isNull()) continue;
        const QString name = what + " " + label->objectName() + " \"" + label->text().left(40) + "\"";
        if (label->wordWrap()) {
            // When the check below is about to fail, this prints the label and its ancestors up to
            // the view, which shows the layout level where the height was lost. A widget without
            // height-for-width prints -1 in that place.
            if (label->height() < label->heightForWidth(label->width()))
                for (QWidget* w = label; w && w != view; w = w->parentWidget())
                    qDebug() << w->metaObject()->className() << w->objectName() << w->geometry()
                             << (w->hasHeightForWidth() ? w->heightForWidth(w->width()) : -1)
                             << w->minimumSizeHint() << w->sizeHint();
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(name));
        } else if (label->objectName() == u"rowTitle") {
            // Only the part before the first ellipsis is compared: "abc…xyz" needs a tip that
            // starts with "abc". A title that was not shortened must open the tip as a whole, so a
            // missing tip fails either way.
            QVERIFY2(label->toolTip().startsWith(label->text().section(QChar(0x2026), 0, 0)),
                     qPrintable(name));
        } else {
            QVERIFY2(label->width() >= label->sizeHint().width() &&
                         label->height() >= label->sizeHint().height(),
                     qPrintable(name +
                                QStringLiteral(" %1<%2").arg(label->width()).arg(label->sizeHint().width())));
        }
        ++checked;
    }
    for (kv::Paragraph* p : view->findChildren<kv::Paragraph*>())
        if (p->isVisibleTo(view)) {
            QVERIFY2(p->height() >= p->heightForWidth(p->width()),
                     qPrintable(what + " paragraph " + p->text().left(40)));
            ++checked;
        }
    for (QPushButton* b : view->findChildren<QPushButton*>())
        if (b->isVisibleTo(view) && !b->text().isEmpty()) {
            // One pixel less than the size hint is accepted for buttons; labels get no such
            // allowance.
            QVERIFY2(b->width() >= b->sizeHint().width() - 1, qPrintable(what + " button " + b->text()));
            ++checked;
        }
    QVERIFY2(checked > 0, qPrintable(what));
}

// Widgets queued with deleteLater() go first, so findChildren() no longer returns cards of a page
// that was just replaced. The wait then runs the event loop for 50 ms, giving layouts and repaints
// their turn.
void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(50);
}

} // namespace

// Most tests fill a DashStore, build a DashboardView or a single page over it, and then read the
// widgets back. The store is passed by pointer and is declared first each time, so it outlives the
// view. The temporary home is renewed around every test row, while the /proc root is set once for
// the whole class.
class PageScreensTest : public QObject {
    Q_OBJECT
    std::unique_ptr<kt::TempHome> home_;

private slots:
    // The root is shared by the whole process, so it is pointed at fixed sample data before the
    // first test, and cleanupTestCase() puts the real path back. Memory figures in the pictures
    // thus do not hang on the machine.
    void initTestCase() { kv::platform::setProcRoot(kt::fixture(QStringLiteral("proc-basic"))); }
    void cleanupTestCase() { kv::platform::setProcRoot(QStringLiteral("/proc")); }
    // Runs before each data row as well as each plain test. The home is created before the
    // language is set, and English is the start value, so a test that needs another language has
    // to set it itself.
    void init() {
        home_ = std::make_unique<kt::TempHome>();
        kt::useLanguage(QStringLiteral("en"));
    }
    void cleanup() {
        // The Trash sheet measures on the pool; the measurement ends with this test, before its
        // home goes, and never runs on into the next one.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        home_.reset();
    }

    // Two languages times eight scenes give 16 rows, named like "ko-storage-trash". The scene
    // names are also parsed by prefix in pictures(), so a new scene must start with "storage" or
    // "guide" unless it belongs to Tips.
    void pictures_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("scene");
        for (const char* language : {"en", "ko"})
            for (const char* scene : {"storage-scanning", "storage-list", "storage-empty", "storage-trash",
                                      "tips", "tips-topics", "guide", "guide-end"})
                QTest::addRow("%s-%s", language, scene)
                    << QString::fromLatin1(language) << QString::fromLatin1(scene);
    }
    void pictures() {
        QFETCH(QString, language);
        QFETCH(QString, scene);
        kt::useLanguage(language);
        // Declared ahead of the store and the view, so it is destroyed after both.
        kt::ScriptedRunner runner;
        runner.otherwise(0, QStringLiteral("1468006\t/x\n"));
        // Gives the Trash one file of 4096 bytes, so the sheet in the storage-trash scene has
        // something to measure.
        QVERIFY(kt::makeSizedFile(kv::platform::trashFilesDir() + QStringLiteral("/old.dmg"), 4096));
        kv::DashStore store;
        store.setDiskNow(23.4 * GB);
        // The store is brought to its final state before the view exists, so the view opens
        // directly on the wanted page and tab.
        if (scene.startsWith(u"storage")) {
            store.setSelection(kv::DashTab::overview);
            store.setOverviewTab(1);
            if (scene == u"storage-scanning") {
                store.setStorageScanning(true);
                // A scan under way shows a partial list: three items in two categories, with the
                // scanning flag already on.
                store.setStorageItems(realisticList().mid(0, 3));
                store.setStorageAt(QDateTime::currentDateTime());
            } else if (scene == u"storage-empty") {
                store.setStorageAt(QDateTime::currentDateTime());
                store.setStorageScanning(true); // no scan request for the empty list
                store.setStorageScanning(false);
            } else {
                store.setStorageItems(realisticList());
                store.setStorageAt(QDateTime::currentDateTime());
            }
        } else if (scene.startsWith(u"guide")) {
            store.setSelection(kv::DashTab::guide);
        } else {
            // Tab 1 holds the help topics and tab 0 the tips. The tab is chosen before the page is
            // selected.
            store.setTipsTab(scene == u"tips-topics" ? 1 : 0);
            store.setSelection(kv::DashTab::tips);
        }
        QList<int> actions;
        kv::DashboardView view(&store, [&](int code) { actions << code; });
        // One view passes through both sizes, so what the first pass opened is still there in the
        // second. The smaller size, 1000 by 560, is where texts run short of room.
        for (const QSize size : {QSize(1120, 800), QSize(1000, 560)}) {
            view.resize(size);
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            settle();
            const QString what =
                language + "-" + scene + QStringLiteral("-%1x%2").arg(size.width()).arg(size.height());
            if (scene == u"storage-trash") {
                auto* tab = view.currentPage()->findChild<kv::StorageTab*>();
                QVERIFY(tab);
                // On the second size the sheet from the first pass may still be open, and it is
                // used again rather than opened twice. The wait for the measurement then makes
                // sure the picture shows a result and not the measuring state.
                if (!tab->trashSheet() || !tab->trashSheet()->isVisible()) tab->openTrash();
                QTRY_VERIFY(!tab->trashSheet()->measuring());
                settle();
                checkTexts(tab->trashSheet(), what + "-sheet");
                // The name carries no window size, so the second pass overwrites the picture of
                // the first.
                QVERIFY(tab->trashSheet()->grab().save(kt::screenshotDir() + "/trash-sheet-" + language +
                                                       ".png"));
                // The sheet over the page, as the user sees it.
                QPixmap shot = view.grab();
                // The sheet is a window of its own and is missing from view.grab(), so it is
                // painted in by hand: black at alpha 60 of 255 dims the page by roughly a quarter,
                // then the sheet goes 40 pixels from the top, centred across. The painter has to
                // end before the pixmap is saved.
                QPainter painter(&shot);
                painter.fillRect(shot.rect(), QColor(0, 0, 0, 60));
                const QPixmap sheet = tab->trashSheet()->grab();
                painter.drawPixmap((shot.width() - sheet.width()) / 2, 40, sheet);
                painter.end();
                QVERIFY(shot.save(kt::screenshotDir() + "/" + what + ".png"));
                continue;
            }
            if (scene == u"guide-end") {
                // The last cards, the tray's among them.
                auto* scroll = view.currentPage()->findChild<QScrollArea*>();
                QVERIFY(scroll);
                // Scrolling matters for the picture only; checkTexts() looks at cards outside the
                // visible part too.
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                settle();
            }
            checkTexts(view.currentPage(), what);
            QVERIFY(view.grab().save(kt::screenshotDir() + "/" + what + ".png"));
        }
    }

    // The Trash sheet in the other languages: an empty Trash reads as a state, never as the verb
    // of its button, and every text has its room. Pictures: trash-sheet-<language>-empty/-full.
    void trashSheetInOtherLanguages_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("empty");
        // Eleven languages, each with the exact word expected for an empty Trash; English and
        // Korean sheets are covered by the storage-trash scene of pictures().
        const QList<QPair<const char*, QString>> rows{
            {"ja", "空です"}, {"zh-Hans", "空"}, {"zh-Hant", "空"}, {"de", "Leer"},
            {"es", "Vacía"},  {"fr", "Vide"},    {"it", "Vuoto"},   {"pt", "Vazia"},
            {"vi", "Trống"},  {"ru", "Пусто"},   {"tr", "Boş"},
        };
        for (const auto& [language, empty] : rows)
            QTest::newRow(language) << QString::fromLatin1(language) << empty;
    }
    void trashSheetInOtherLanguages() {
        QFETCH(QString, language);
        QFETCH(QString, empty);
        kt::useLanguage(language);
        for (const double bytes : {0.0, 1.4 * GB}) {
            kv::TrashSheet sheet;
            // The size is handed in directly, so the full case needs no 1.4 GB of files. Each pass
            // uses a new sheet, and nothing carries over from the empty one.
            sheet.setMeasurement(bytes, false);
            sheet.show();
            QVERIFY(QTest::qWaitForWindowExposed(&sheet));
            settle();
            const QString what = QStringLiteral("trash-sheet-") + language + (bytes > 0 ? "-full" : "-empty");
            if (bytes == 0) QCOMPARE(sheet.sizeText(), empty);
            checkTexts(&sheet, what);
            QVERIFY(sheet.grab().save(kt::screenshotDir() + "/" + what + ".png"));
        }
    }

    // ---- Help topics.

    void aHelpButtonOpensItsTopic() {
        kv::DashStore store;
        store.setOverviewTab(1);
        // As in pictures(), the scanning flag keeps the empty Storage tab from requesting a scan.
        store.setStorageScanning(true);
        kv::DashboardView view(&store, [](int) {});
        view.resize(1120, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QToolButton* help = nullptr;
        // All help buttons share one object name; the helpTopic property tells them apart, and
        // topic 6 is the one wanted here.
        for (auto* b : view.currentPage()->findChildren<QToolButton*>(QStringLiteral("helpButton")))
            if (b->property("helpTopic").toInt() == 6) help = b;
        QVERIFY(help);
        QTest::mouseClick(help, Qt::LeftButton);
        auto* tips = qobject_cast<kv::TipsPage*>(view.currentPage());
        QVERIFY(tips);
        QCOMPARE(store.tipsTab(), 1);
        QCOMPARE(store.helpFocus(), std::nullopt); // taken once
        QCOMPARE(tips->focus(), std::optional<int>(6));
        QCOMPARE(tips->principleCards().size(), 9);
        QVERIFY(tips->tipCards().isEmpty());
        // Comparing the two conditions checks both directions at once: card 6 must have an outline
        // and the other eight must have none.
        for (kv::PrincipleCard* card : tips->principleCards())
            QCOMPARE(card->outline() > 0, card->topic() == 6); // outlined at once
        kv::PrincipleCard* card = tips->principleCards()[6];
        QVERIFY(card->findChild<QLabel*>(QStringLiteral("cardTitle"))->text() == u"Finding storage space");
        QScrollBar* bar = tips->scrollArea()->verticalScrollBar();
        // Straight after the click the page has not moved yet; the scrolling comes later and is
        // waited for below.
        QCOMPARE(bar->value(), 0);
        // A card near the end cannot reach the top edge, so the target is capped: a card at y 900
        // with a bar maximum of 620 is reached at 620. It is worked out anew on each retry,
        // because the layout may still be changing.
        const auto top = [&] {
            return std::min(card->mapTo(tips->scrollArea()->widget(), QPoint(0, 0)).y(), bar->maximum());
        };
        // The three waits follow the order of events: the page scrolls to the card, the focus is
        // dropped, and only then must the outline have faded to zero.
        QTRY_VERIFY_WITH_TIMEOUT(bar->value() > 0 && bar->value() == top(), 1500);
        QTRY_VERIFY_WITH_TIMEOUT(!tips->focus(), 4000);
        QTRY_COMPARE_WITH_TIMEOUT(card->outline(), 0.0, 2000);
    }

    void aNewerTopicKeepsItsOutline() {
        kv::DashStore store;
        store.setTipsTab(1);
        kv::TipsPage page(&store);
        kv::openHelpTopic(&store, 2);
        QTest::qWait(1500);
        kv::openHelpTopic(&store, 8);
        // Topic 2 was opened 2800 ms before the checks and topic 8 only 1300 ms before, so the
        // focus time must lie between those two for this test to hold. Changing that time means
        // changing both waits.
        QTest::qWait(1300); // topic 2's timer has run out, topic 8's has not
        QCOMPARE(page.focus(), std::optional<int>(8));
        QVERIFY(page.principleCards()[8]->outline() > 0);
        QCOMPARE(page.principleCards()[2]->outline(), 0.0);
    }

    void fromTheSidebarNothingIsOutlined() {
        kv::DashStore store;
        store.setTipsTab(1);
        kv::TipsPage topics(&store);
        QCOMPARE(topics.focus(), std::nullopt);
        QCOMPARE(topics.principleCards().size(), 9);
        for (kv::PrincipleCard* card : topics.principleCards())
            QCOMPARE(card->outline(), 0.0);
        // The open page follows the store: its nine topic cards give way to six tips without a new
        // page being built.
        store.setTipsTab(0);
        settle();
        QVERIFY(topics.principleCards().isEmpty());
        QCOMPARE(topics.tipCards().size(), 6);
    }

    void otherLanguagesTranslateTheEnglishTitles() {
        kt::useLanguage(QStringLiteral("de"));
        // The English title through the German table, never the Korean one.
        QCOMPARE(kv::helpTopicTitle(6), QStringLiteral("Speicherplatz finden"));
        // Topic 15 lies beyond the nine cards of the page, yet has a title of its own, the same
        // one as topic 6.
        QCOMPARE(kv::helpTopicTitle(15), QStringLiteral("Speicherplatz finden"));
        kt::useLanguage(QStringLiteral("ko"));
        QCOMPARE(kv::helpTopicTitle(6), QStringLiteral("저장 공간 찾기"));
    }

    void theGuideFillsTwoColumnsRowByRow() {
        kv::GuidePage page;
        page.resize(900, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QList<kv::InfoCard*> cards = page.findChildren<kv::InfoCard*>();
        QCOMPARE(cards.size(), 7);
        // Even indexes form the left column and odd ones the right, and both cards of a pair share
        // a y. Card 6 has no partner and must sit below card 4. This relies on findChildren()
        // returning the cards in the order they were added.
        for (int i = 0; i < 7; ++i) {
            QVERIFY(cards[i]->height() >= kv::GuidePage::cardMinHeight);
            QCOMPARE(cards[i]->x(), cards[i % 2]->x());
            if (i % 2) QCOMPARE(cards[i]->y(), cards[i - 1]->y());
        }
        QVERIFY(cards[1]->x() > cards[0]->x());
        QVERIFY(cards[6]->y() > cards[4]->y());
    }

    // At the narrowest window the Memory tab does not fit: a visible bar says there is more.
    void theOverviewShowsItsScrollBarWhereItDoesNotFit() {
        kv::DashStore store;
        kv::DashboardView view(&store, [](int) {});
        view.resize(1000, 560);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        settle();
        auto* memory = view.currentPage()->findChild<kv::MemoryOverview*>();
        QVERIFY(memory);
        auto* scroll = memory->findChild<QScrollArea*>();
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        QVERIFY(scroll->verticalScrollBar()->isVisible());
        // The same scroll area is checked again after the window grows, so the bar has to
        // disappear on its own when the content fits.
        view.resize(1120, 1000);
        settle();
        QVERIFY(!scroll->verticalScrollBar()->isVisible());
    }
};

// The moc include has to follow, because the Q_OBJECT class is defined in this source file and not
// in a header.
KELVRIN_TEST(PageScreensTest)
#include "tst_pagescreens.moc"
