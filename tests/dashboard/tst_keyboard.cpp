// The window with the keyboard alone: Tab reaches the sidebar and every control of a page, and each
// one shows that it has the focus; the scroll bars' handles stand out from their grooves in light
// and dark palettes; pictures of both.
#include "core/globals.h"
#include "core/text/text.h"
#include "dashboard/appspage.h"
#include "dashboard/dashboardview.h"
#include "dashboard/style.h"
#include "platform/procfs.h"
#include "testmain.h"
#include "testutil.h"

#include <QApplication>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QtTest>

namespace {

constexpr double GB = 1073741824.0;

kv::DashRow row(const QString& raw, double bytes, int procs) {
    kv::DashRow r;
    r.raw = raw;
    r.bytes = bytes;
    r.count = procs;
    for (int i = 0; i < procs; ++i) {
        kv::DashProc p;
        p.pid = 4000 + i;
        p.name = raw.section(u' ', 0, 0).toLower() + QStringLiteral("-helper");
        p.bytes = bytes / procs;
        p.canQuit = i % 2 == 0;
        r.procs.append(p);
    }
    return r;
}

void fill(kv::DashStore& store) {
    store.setScore(64);
    store.setLevelRaw(1);
    store.setHeroRaw(QStringLiteral("Docker"));
    store.setHeroBytes(3.1 * GB);
    store.setRows({row(kv::backgroundProgramsLabel, 5.0 * GB, 3), row(QStringLiteral("Docker"), 3.1 * GB, 2),
                   row(QStringLiteral("Firefox"), 1.4 * GB, 2)});
}

QString describe(QWidget* w) {
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
}

// The part of the window a widget and its focus ring cover.
QImage lookOf(QWidget* window, QWidget* w) {
    QCoreApplication::processEvents();
    const QRect area = QRect(w->mapTo(window, QPoint(0, 0)), w->size()).adjusted(-4, -4, 4, 4);
    return window->grab(area).toImage();
}

// Tab from the control that has the focus, once round the window (or steps times): the controls
// reached, in order, and those among them that look the same with the focus as without.
struct Walk {
    QList<QWidget*> reached;
    QStringList unseen;
};
Walk walkWithTab(QWidget* window, int steps = 300) {
    Walk walk;
    for (int step = 0; step < steps; ++step) {
        QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(from, Qt::Key_Tab);
        QWidget* w = QApplication::focusWidget();
        if (!w || walk.reached.contains(w)) break;
        walk.reached.append(w);
        const QImage focused = lookOf(window, w);
        w->clearFocus();
        const QImage plain = lookOf(window, w);
        w->setFocus(Qt::TabFocusReason);
        if (focused == plain) walk.unseen << describe(w);
    }
    return walk;
}

QWidget* withKey(QWidget* page, const QString& key) {
    for (QWidget* w : page->findChildren<QWidget*>())
        if (w->property("kvFocusKey").toString() == key && w->isVisible()) return w;
    return nullptr;
}

void useDarkPalette(bool dark) {
    QPalette p = QApplication::style()->standardPalette();
    if (dark) {
        p.setColor(QPalette::Window, QColor(40, 40, 43));
        p.setColor(QPalette::WindowText, QColor(235, 235, 240));
        p.setColor(QPalette::Base, QColor(30, 30, 32));
        p.setColor(QPalette::Text, QColor(235, 235, 240));
        p.setColor(QPalette::Button, QColor(55, 55, 60));
        p.setColor(QPalette::ButtonText, QColor(235, 235, 240));
    }
    QApplication::setPalette(p);
}

} // namespace

class KeyboardTest : public kt::EnglishHomeTest {
    Q_OBJECT

private slots:
    void initTestCase() { kv::platform::setProcRoot(kt::fixture(QStringLiteral("proc-basic"))); }
    void cleanupTestCase() { kv::platform::setProcRoot(QStringLiteral("/proc")); }

    // Tab goes round the window once: the sidebar is on the way, and every control it stops at
    // looks different with the focus than without.
    void everyControlTabReachesShowsItsFocus_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("overviewTab");
        for (kv::DashTab tab : {kv::DashTab::overview, kv::DashTab::apps, kv::DashTab::history,
                                kv::DashTab::settings, kv::DashTab::tips, kv::DashTab::guide})
            QTest::newRow(qPrintable(kv::dashTabRaw(tab))) << int(tab) << 0;
        QTest::newRow("storage") << int(kv::DashTab::overview) << 1;
    }
    void everyControlTabReachesShowsItsFocus() {
        QFETCH(int, tab);
        QFETCH(int, overviewTab);
        kv::DashStore store;
        fill(store);
        store.setSelection(static_cast<kv::DashTab>(tab));
        store.setOverviewTab(overviewTab);
        kv::StorageItem cache;
        cache.category = QStringLiteral("앱 캐시");
        cache.title = QStringLiteral("캐시 pip");
        cache.path = kv::home + QStringLiteral("/.cache/pip");
        cache.bytes = 640 * 1048576.0;
        cache.include = true;
        store.setStorageItems({cache});
        kv::DashboardView view(&store, [](int) {});
        view.resize(1120, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        const Walk walk = walkWithTab(&view);
        QVERIFY(walk.reached.contains(view.mainList()));
        QVERIFY2(walk.unseen.isEmpty(), qPrintable(walk.unseen.join(QStringLiteral(", "))));
    }

    // The Apps page with the keyboard alone: Space opens a row, Tab goes on through its controls,
    // each showing its focus, and a refresh that makes the rows anew leaves the focus in place.
    void theAppsPageWorksFromTheKeyboard() {
        kv::DashStore store;
        fill(store);
        QList<kv::DashRow> rows = store.rows();
        rows[1] = row(QStringLiteral("Docker"), 3.1 * GB, 14); // more than a row shows folded
        store.setRows(rows);
        store.setSelection(kv::DashTab::apps);
        kv::DashboardView view(&store, [](int) {});
        view.resize(1120, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QWidget* docker = withKey(view.currentPage(), QStringLiteral("row Docker"));
        QVERIFY(docker);
        docker->setFocus(Qt::TabFocusReason);
        QTest::keyClick(docker, Qt::Key_Space);
        QVERIFY(view.currentPage()->findChild<QWidget*>(QStringLiteral("detailPanel")));
        QCOMPARE(QApplication::focusWidget()->property("kvFocusKey").toString(),
                 QStringLiteral("row Docker"));

        const Walk walk = walkWithTab(&view, 16);
        QVERIFY2(walk.unseen.isEmpty(), qPrintable(walk.unseen.join(QStringLiteral(", "))));
        QVERIFY(std::any_of(walk.reached.cbegin(), walk.reached.cend(),
                            [](QWidget* w) { return w->objectName() == u"endButton"; }));

        QWidget* end = withKey(view.currentPage(), QStringLiteral("end 4002 0"));
        QVERIFY(end);
        end->setFocus(Qt::TabFocusReason);
        rows[1].bytes = 3.3 * GB; // the next measurement
        store.setRows(rows);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(QApplication::focusWidget()->property("kvFocusKey").toString(),
                 QStringLiteral("end 4002 0"));
        QVERIFY(QApplication::focusWidget()->isVisible());
    }

    // The handle is the darker, visible part of a scroll bar, over a groove that stays light.
    void theScrollBarHandleStandsOut_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void theScrollBarHandleStandsOut() {
        QFETCH(bool, dark);
        useDarkPalette(dark);
        kv::DashStore store;
        store.setSelection(kv::DashTab::guide);
        kv::DashboardView view(&store, [](int) {});
        view.resize(1000, 560);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCoreApplication::processEvents();
        QScrollBar* bar = nullptr;
        for (QScrollBar* b : view.currentPage()->findChildren<QScrollBar*>())
            if (b->orientation() == Qt::Vertical && b->isVisible() && b->maximum() > 0) bar = b;
        QVERIFY(bar);
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->value();
        option.sliderValue = bar->value();
        option.pageStep = bar->pageStep();
        option.singleStep = bar->singleStep();
        const QRect handle =
            bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
        const QImage image = bar->grab().toImage();
        const QColor handleColour = image.pixelColor(handle.center());
        const QColor grooveColour =
            image.pixelColor(handle.center().x(), std::min(handle.bottom() + 20, image.height() - 3));
        const QColor page = kv::ui::windowBackground();
        QVERIFY2(handleColour.lightness() < grooveColour.lightness() - 40 || dark,
                 qPrintable(handleColour.name() + " on " + grooveColour.name()));
        // In both palettes the handle is seen against the page: far from its colour, and the
        // groove close to it.
        QVERIFY2(std::abs(handleColour.lightness() - page.lightness()) > 50,
                 qPrintable(handleColour.name() + " on page " + page.name()));
        QVERIFY2(std::abs(grooveColour.lightness() - page.lightness()) < 25,
                 qPrintable(grooveColour.name() + " groove on page " + page.name()));
        QVERIFY(view.grab().save(kt::screenshotDir() +
                                 QStringLiteral("/scrollbar-%1.png").arg(dark ? "dark" : "light")));
        useDarkPalette(false);
    }

    // The sidebar with the focus, as Tab leaves it, and a page control with it.
    void pictures() {
        kv::DashStore store;
        fill(store);
        kv::DashboardView view(&store, [](int) {});
        view.resize(1120, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.mainList()->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        QVERIFY(view.grab().save(kt::screenshotDir() + QStringLiteral("/focus-sidebar.png")));
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCoreApplication::processEvents();
        QVERIFY(view.grab().save(kt::screenshotDir() + QStringLiteral("/focus-page.png")));
    }
};

KELVRIN_TEST(KeyboardTest)
#include "tst_keyboard.moc"
