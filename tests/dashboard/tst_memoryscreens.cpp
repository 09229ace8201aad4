// Pictures of the Memory page in English and Korean at a green, a yellow and a red snapshot,
// with a check that no text of the page is cut off or lies over another.
#include "core/clock.h"
#include "core/text/text.h"
#include "dashboard/dashboardview.h"
#include "dashboard/memorytab.h"
#include "dashboard/overviewpage.h"
#include "dashboard/paragraph.h"
#include "dashboard/prominentbutton.h"
#include "dashboard/scoregauge.h"
#include "dashboard/style.h"
#include "platform/procfs.h"
#include "platform/userdefaults.h"
#include "testmain.h"
#include "testutil.h"

#include <QLabel>
#include <QtTest>

namespace {
constexpr double GB = 1073741824.0;

// Takes the size in gigabytes and stores bytes, so the scenes can be written as 3.4 or 0.05. The
// process list stays empty.
kv::DashRow row(const QString& raw, double gb, qint64 count = 1) {
    kv::DashRow r;
    r.raw = raw;
    r.bytes = gb * GB;
    r.count = count;
    return r;
}

// Sets up one scene on a fresh store. Any name other than "green" and "yellow" gives the red one.
// In each scene the hero repeats the name and size of the first row, and the two have to be
// changed together to keep the page consistent.
void fill(kv::DashStore& store, const QString& scene) {
    if (scene == u"green") {
        store.setScore(86);
        store.setLevelRaw(0);
        store.setHeroRaw(QStringLiteral("크롬"));
        store.setHeroBytes(3.4 * GB);
        store.setDontKind(3);
        // Eleven rows, one more than the page lists, so this scene also shows a full list.
        store.setRows({row("크롬", 3.4, 31), row("Cursor", 1.9, 12), row("Docker", 1.4, 6),
                       row("백그라운드 프로그램", 1.1, 210), row("Slack", 0.8, 5),
                       row("개발 서버(node)", 0.6, 3), row("Claude 앱", 0.5, 4),
                       row("빌드·시험 도구", 0.3, 2), row("Gradle 데몬", 0.2, 1), row("Spotify", 0.1, 3),
                       row("Notes", 0.05, 1)});
    } else if (scene == u"yellow") {
        store.setScore(58);
        store.setLevelRaw(1);
        store.setHeroRaw(QStringLiteral("iOS 시뮬레이터"));
        store.setHeroBytes(4.8 * GB);
        store.setDontKind(0);
        store.setRows({row("iOS 시뮬레이터", 4.8, 48), row("Xcode", 3.1, 4), row("크롬", 2.2, 22),
                       row("VS Code", 1.3, 9), row("백그라운드 프로그램", 1.0, 190), row("Codex", 0.7, 2),
                       row("Docker", 0.4, 5)});
        // The checked name equals the hero and the time is now, which is what makes the page show
        // its optimized mark in place of advice.
        store.setCheckedRaw(QStringLiteral("iOS 시뮬레이터"));
        store.setCheckedAt(kv::Clock::nowDate());
        // The store receives finished text, so the language must be set before fill() is called.
        store.setResultNote(kv::L(
            QStringLiteral("끝났습니다 · 시뮬레이터 2개를 껐습니다 · 쉬고 있던 빌드 도구 3개를 끝냈습니다"),
            QStringLiteral("Done · Shut down 2 simulators · Ended 3 idle build tools")));
    } else {
        store.setScore(23);
        store.setLevelRaw(2);
        store.setRebootNeeded(true);
        store.setHeroRaw(QStringLiteral("안드로이드 에뮬레이터"));
        store.setHeroBytes(6.2 * GB);
        store.setDontKind(0);
        // The long Visual Studio Code name is there to press on the width of a row.
        store.setRows({row("안드로이드 에뮬레이터", 6.2, 3), row("Gradle 데몬", 3.9, 4),
                       row("Android Studio", 3.3, 6), row("크롬", 2.9, 35), row("node 프로세스", 1.2, 7),
                       row("백그라운드 프로그램", 1.1, 230), row("Claude Code", 0.9, 3),
                       row("Firefox", 0.6, 9), row("Visual Studio Code Insiders Preview Edition", 0.4, 8),
                       row("Docker", 0.2, 2)});
        // Phase 1 puts the button in its busy state, so its other wording is measured and pictured
        // too.
        store.setPhase(1);
    }
}

// Brings a widget's rectangle into the coordinates of the view, so that widgets with different
// parents can be compared. The view must be an ancestor of the widget, as mapTo() requires.
QRect inView(QWidget* widget, QWidget* view) {
    return QRect(widget->mapTo(view, QPoint(0, 0)), widget->size());
}

// Every text of the page is given the room it needs, and no two texts share pixels.
void checkTexts(QWidget* view, const QString& what) {
    // Hidden widgets and empty labels are left out, since they show no text. A failed check
    // returns from this function only: the test is marked as failed, but the caller goes on and
    // still saves its picture.
    QList<QWidget*> texts;
    for (auto* label : view->findChildren<QLabel*>())
        if (label->isVisibleTo(view) && !label->text().isEmpty()) texts << label;
    for (auto* paragraph : view->findChildren<kv::Paragraph*>())
        if (paragraph->isVisibleTo(view)) texts << paragraph;
    for (auto* button : view->findChildren<kv::TabTitleButton*>())
        if (button->isVisibleTo(view)) texts << button;
    // With an empty list the loops below would have nothing to check and would pass.
    QVERIFY2(!texts.isEmpty(), qPrintable(what));
    for (QWidget* text : texts) {
        const QString name = what + " " + text->objectName() + " " + text->metaObject()->className();
        // Wrapped text needs more height the narrower it gets, so it is measured at the width it
        // really has. Other texts are held to their size hint in both directions.
        if (text->hasHeightForWidth()) {
            QVERIFY2(text->height() >= text->heightForWidth(text->width()),
                     qPrintable(name + QStringLiteral(": %1 < %2")
                                           .arg(text->height())
                                           .arg(text->heightForWidth(text->width()))));
        } else {
            QVERIFY2(text->width() >= text->sizeHint().width() && text->height() >= text->sizeHint().height(),
                     qPrintable(name));
        }
    }
    // The drawn parts take no text's place either.
    QList<QWidget*> blocks = texts;
    // A child lies inside its parent's rectangle and would count as an overlap. Rows, gauges and
    // buttons must therefore paint their own words: a visible QLabel placed inside one of them
    // fails the check below.
    for (auto* memoryRow : view->findChildren<kv::MemoryRow*>())
        if (memoryRow->isVisibleTo(view)) blocks << memoryRow;
    for (auto* gauge : view->findChildren<kv::ScoreGauge*>())
        blocks << gauge;
    for (auto* button : view->findChildren<kv::ProminentButton*>())
        blocks << button;
    // Starting j after i compares each pair once and no widget with itself. Rectangles that only
    // touch don't intersect: one 40 pixels high from y = 0 ends at 39, and the next may start at
    // 40.
    for (int i = 0; i < blocks.size(); ++i)
        for (int j = i + 1; j < blocks.size(); ++j)
            QVERIFY2(
                !inView(blocks[i], view).intersects(inView(blocks[j], view)),
                qPrintable(what + " overlap: " + blocks[i]->objectName() + " / " + blocks[j]->objectName()));
    // The gauge's words stay inside the ring.
    for (auto* gauge : view->findChildren<kv::ScoreGauge*>()) {
        // The ring's width comes off both sides of the dial, which leaves the inner diameter.
        const int inner = kv::ScoreGauge::dial - 2 * int(kv::ScoreGauge::lw);
        // The words are measured here with fonts named in this test. They must match the ones the
        // gauge draws with, or the result says nothing about the picture.
        const int band = QFontMetrics(kv::ui::font(16, QFont::DemiBold))
                             .horizontalAdvance(kv::ScoreGauge::bandLabel(gauge->score()));
        const int reboot = QFontMetrics(kv::ui::font(13, QFont::DemiBold))
                               .horizontalAdvance(kv::uiText(QStringLiteral("reboot.yes")));
        // The reboot words count only when the gauge shows them, as in the red scene.
        QVERIFY2(band < inner && (!gauge->reboot() || reboot < inner), qPrintable(what));
    }
    // Memory rows are wide enough for their fixed cells and a bar.
    for (auto* memoryRow : view->findChildren<kv::MemoryRow*>())
        QVERIFY2(memoryRow->width() >= memoryRow->minimumSizeHint().width(), qPrintable(what));
}
} // namespace

class MemoryScreensTest : public QObject {
    Q_OBJECT
    kt::TempHome home_;

private slots:
    // Points process reading at a fixture, so the page doesn't depend on what runs on the machine.
    // The root is global, which is why the cleanup sets it back.
    void initTestCase() { kv::platform::setProcRoot(kt::fixture(QStringLiteral("proc-basic"))); }
    void cleanupTestCase() {
        kv::platform::setProcRoot(QStringLiteral("/proc"));
        kv::defaults::setString(QStringLiteral("appLang"), QStringLiteral("en"));
    }

    // Two languages in three scenes give 6 rows, and eleven more languages in the red scene make
    // 17. Each row saves a wide and a narrow picture.
    void memoryPage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("scene");
        for (const char* language : {"en", "ko"})
            for (const char* scene : {"green", "yellow", "red"})
                QTest::addRow("%s-%s", language, scene)
                    << QString::fromLatin1(language) << QString::fromLatin1(scene);
        // Every translated page, in the scene with the most text.
        for (const char* language :
             {"de", "es", "fr", "it", "ja", "pt", "ru", "tr", "vi", "zh-Hans", "zh-Hant"})
            QTest::addRow("%s-red", language) << QString::fromLatin1(language) << QStringLiteral("red");
    }
    void memoryPage() {
        QFETCH(QString, language);
        QFETCH(QString, scene);
        // Comes before fill() and before the view, as both produce text in the current language.
        kv::defaults::setString(QStringLiteral("appLang"), language);
        kv::DashStore store;
        fill(store, scene);
        kv::DashboardView view(&store, [](int) {});
        view.resize(1120, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Lets pending layout requests run first, because checkTexts() reads the sizes the widgets
        // have at that moment.
        QCoreApplication::processEvents();
        checkTexts(&view, language + "-" + scene);
        const QString path = kt::screenshotDir() + QStringLiteral("/memory-%1-%2.png").arg(language, scene);
        QVERIFY(view.grab().save(path));

        // At the narrowest window the page still holds together.
        view.resize(1000, 560);
        // The same view is shrunk instead of a new one being built, so this also checks that a
        // page already laid out adapts. The new sizes are in place only after the events are
        // handled.
        QCoreApplication::processEvents();
        checkTexts(&view, language + "-" + scene + "-narrow");
        QVERIFY(view.grab().save(kt::screenshotDir() +
                                 QStringLiteral("/memory-%1-%2-narrow.png").arg(language, scene)));
    }
};

KELVRIN_TEST(MemoryScreensTest)
#include "tst_memoryscreens.moc"
