/*
 * Drives the real dashboard window offscreen of any application: each test makes its own store,
 * builds a view on it, then acts through mouse, keyboard or store and checks both sides. Control
 * runs in two directions: a click or key changes the store's selection, and a change in the store
 * moves the sidebar lists, the page and the plan sheet. Tests that need every sidebar row pass in
 * a page list filled up with plain labels. The language and the proc root are shared by the tests,
 * so they are set once before the first test and whatever a test changes it puts back.
 */
#include "core/text/text.h"
#include "dashboard/dashboardview.h"
#include "dashboard/helpbutton.h"
#include "dashboard/overviewpage.h"
#include "dashboard/plansheet.h"
#include "dashboard/settingspage.h"
#include "pageshots.h"
#include "platform/procfs.h"
#include "platform/userdefaults.h"
#include "testmain.h"
#include "testutil.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

// The dashboard's pages, and stand-ins for the pages other folders add, so both sidebar lists
// hold every row.
QList<kv::DashPage> pagesWithStandIns() {
    QList<kv::DashPage> pages = kv::dashPages();
    for (kv::DashTab tab : kv::allDashTabs()) {
        // A page the dashboard already has wins; a label is added only for a tab that no entry
        // covers, so no tab gets two rows.
        if (std::any_of(pages.cbegin(), pages.cend(), [tab](const kv::DashPage& p) { return p.tab == tab; }))
            continue;
        // The lambda captures the tab by value because it runs later, when the view builds the
        // page and the loop variable is gone.
        pages.append({tab, [tab](kv::DashStore*, const kv::DashAction&) {
                          auto* page = new QLabel(kv::dashTabRaw(tab));
                          // The raw tab value as object name lets a test tell which page is
                          // showing without knowing its class.
                          page->setObjectName(kv::dashTabRaw(tab));
                          return page;
                      }});
    }
    return pages;
}

// Rows are matched by their title in the current language, so the list must have been filled in
// that same language. Returns null when the tab has no row in this list, as when it belongs to the
// other one.
QListWidgetItem* itemFor(QListWidget* list, kv::DashTab tab) {
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == kv::dashTabTitle(tab)) return list->item(i);
    return nullptr;
}

// Clicks like a user would, so the list's own selection handling runs. A failed check here leaves
// only this helper; the calling test goes on to its next line.
void click(QListWidget* list, kv::DashTab tab) {
    QListWidgetItem* item = itemFor(list, tab);
    QVERIFY(item);
    // The item's rectangle is in viewport coordinates, so the event goes to the viewport and not
    // to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

QStringList titles(QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

QStringList selectedTitles(QListWidget* list) {
    QStringList titles;
    for (auto* item : list->selectedItems())
        titles << item->text();
    return titles;
}

} // namespace

class DashboardViewTest : public QObject {
    Q_OBJECT
    kt::TempHome home_;

private slots:
    // The tests compare English titles, so the language is fixed first; the proc fixture stands in
    // for the machine's live processes.
    void initTestCase() {
        kv::defaults::setString(QStringLiteral("appLang"), QStringLiteral("en"));
        kv::platform::setProcRoot(kt::fixture(QStringLiteral("proc-basic")));
    }
    // The proc root is a global setting, so it is pointed back at the system's own directory when
    // the class is done.
    void cleanupTestCase() { kv::platform::setProcRoot(QStringLiteral("/proc")); }

    void sidebarListsOnlyPagesThatExist() {
        kv::DashStore store;
        kv::DashboardView view(&store, [](int) {});
        // The Uninstall and AI pages come from other folders; without them their rows are left out.
        QCOMPARE(titles(view.mainList()),
                 QStringList({"Overview", "History", "Apps", "How to use", "Settings"}));
        QCOMPARE(titles(view.lowerList()), QStringList{"Optimization tips"});
        QVERIFY(!view.lowerList()->isHidden());
        // A new store starts on the overview, so the view opens on that page without any selection
        // being made.
        QVERIFY(qobject_cast<kv::OverviewView*>(view.currentPage()));
        QCOMPARE(view.minimumSize(), QSize(1000, 560));
    }

    void oneSelectionAcrossBothLists() {
        kv::DashStore store;
        kv::DashboardView view(
            &store, [](int) {}, pagesWithStandIns());
        view.resize(1120, 800);
        view.show();
        // The clicks below aim at item rectangles, which need a window that is shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QListWidget* main = view.mainList();
        QListWidget* lower = view.lowerList();
        // The main list in its own order, the lower list under it.
        QCOMPARE(titles(main),
                 QStringList({"Overview", "History", "Apps", "Uninstall apps", "How to use", "Settings"}));
        QCOMPARE(titles(lower), QStringList({"Optimization tips", "Ask AI"}));
        QCOMPARE(selectedTitles(main), QStringList{"Overview"});
        QVERIFY(lower->selectedItems().isEmpty());

        // A click in one list has to clear the other: together they act as one list, with exactly
        // one row selected between them.
        click(lower, kv::DashTab::tips);
        QCOMPARE(store.selection(), kv::DashTab::tips);
        QVERIFY(main->selectedItems().isEmpty());
        QCOMPARE(selectedTitles(lower), QStringList{"Optimization tips"});
        QCOMPARE(view.currentPage()->objectName(), QStringLiteral("tips"));

        click(main, kv::DashTab::history);
        QCOMPARE(store.selection(), kv::DashTab::history);
        QVERIFY(lower->selectedItems().isEmpty());
        QCOMPARE(selectedTitles(main), QStringList{"History"});

        // A list that tries to leave nothing selected changes nothing.
        QTest::mouseClick(main->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          main->visualItemRect(itemFor(main, kv::DashTab::history)).center());
        // Control-click toggles the selected row off and this call does the same from code. After
        // both, the store must still say history and the row must be selected again.
        main->clearSelection();
        QCOMPARE(store.selection(), kv::DashTab::history);
        QCOMPARE(selectedTitles(main), QStringList{"History"});
        QVERIFY(lower->selectedItems().isEmpty());

        // The store moving on its own (a menu action) moves the lists with it.
        store.setSelection(kv::DashTab::ai);
        QVERIFY(main->selectedItems().isEmpty());
        QCOMPARE(selectedTitles(lower), QStringList{"Ask AI"});
    }

    // Ctrl+, as the tray menu shows it for Settings, from any page of the window.
    void theSettingsKeyOpensSettings() {
        kv::DashStore store;
        // Starts away from Settings, so the final check can only pass if the key made the switch.
        store.setSelection(kv::DashTab::history);
        kv::DashboardView view(&store, [](int) {});
        view.show();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        // The key goes to whichever widget has focus, or to the window when none has. The window
        // must be active by then, since shortcuts work only in an active window.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &view, Qt::Key_Comma,
                        Qt::ControlModifier);
        QCOMPARE(store.selection(), kv::DashTab::settings);
        QVERIFY(qobject_cast<kv::SettingsView*>(view.currentPage()));
    }

    // The note of a desktop without a tray, over the page, in both languages: every text whole.
    void theTrayNotePictures_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ko") << "ko";
    }
    void theTrayNotePictures() {
        QFETCH(QString, language);
        kv::defaults::setString(QStringLiteral("appLang"), language);
        kv::DashStore store;
        // Set before the view is made, so the note has to come from the store's state at
        // construction and not from a later signal.
        store.setTrayNote(true);
        kv::DashboardView view(&store, [](int) {});
        kt::shootWindow(view, QStringLiteral("tray-note-") + language);
        auto* note = view.findChild<QLabel*>(QStringLiteral("trayNoteText"));
        QVERIFY(note && note->isVisibleTo(&view));
        store.setTrayNote(false);
        // The same label is hidden, not deleted, when the store drops the note, so the pointer
        // found above stays usable.
        QVERIFY(!note->isVisibleTo(&view));
        // Back to English, since other tests look rows up by their English titles.
        kv::defaults::setString(QStringLiteral("appLang"), QStringLiteral("en"));
    }

    void opensOnThePageTheStoreNames() {
        kv::DashStore store;
        // Chosen before the view exists: no signal will reach it, so it has to read the selection
        // while it is being built.
        store.setSelection(kv::DashTab::tips);
        kv::DashboardView view(
            &store, [](int) {}, pagesWithStandIns());
        QCOMPARE(view.currentPage()->objectName(), QStringLiteral("tips"));
        QCOMPARE(selectedTitles(view.lowerList()), QStringList{"Optimization tips"});
        QVERIFY(view.mainList()->selectedItems().isEmpty());
    }

    void pagesStartAfreshAndGoLater() {
        kv::DashStore store;
        kv::DashboardView view(
            &store, [](int) {}, pagesWithStandIns());
        // A QPointer turns null when its object is deleted, which lets the test see the exact step
        // at which the old page goes.
        QPointer<QWidget> first = view.currentPage();
        store.setSelection(kv::DashTab::history);
        // Not deleted on the spot: the switch may come from inside the old page.
        QVERIFY(first);
        QVERIFY(first->isHidden());
        // No event loop runs here, so the deferred deletion is delivered by hand; until this line
        // the old page is hidden but alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        store.setSelection(kv::DashTab::overview);
        QVERIFY(view.currentPage() != nullptr);
        QVERIFY(view.currentPage() != first.data());
    }

    void helpButtonOpensTheTopic() {
        kv::DashStore store;
        // Starts on tab 0 because the topic used below lives on tab 1; otherwise tipsTab would not
        // change and would be missing from the expected order.
        store.setTipsTab(0);
        QStringList order;
        // Connected before the view exists, and Qt calls slots in order of connection, so each
        // name is logged ahead of what the view does in answer to it. That is why selection comes
        // before the second helpFocus, which the new page causes.
        connect(&store, &kv::DashStore::fieldChanged, this, [&order](const QString& name) { order << name; });
        kv::DashboardView view(
            &store, [](int) {}, pagesWithStandIns());
        view.resize(1120, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QPointer<QWidget> overview = view.currentPage();
        // The gauge's help button lives inside the page that the press replaces.
        QToolButton* help = nullptr;
        // The page may hold several help buttons, all with the same object name; the helpTopic
        // property picks out the one for topic 0.
        for (auto* button : overview->findChildren<QToolButton*>(QStringLiteral("helpButton")))
            if (button->property("helpTopic").toInt() == 0) help = button;
        QVERIFY(help);
        QCOMPARE(help->toolTip(), QStringLiteral("How is this number worked out?"));
        QTest::mouseClick(help, Qt::LeftButton);
        // The Tips page, made by the switch, takes the request at once.
        QCOMPARE(order, (QStringList{"tipsTab", "helpFocus", "selection", "helpFocus"}));
        // Topic 0 moved the tab from 0 to 1. The focus was set and then cleared by the page that
        // took it, hence empty here and announced twice above.
        QCOMPARE(store.tipsTab(), 1);
        QCOMPARE(store.helpFocus(), std::nullopt);
        QCOMPARE(store.selection(), kv::DashTab::tips);
        QCOMPARE(view.currentPage()->objectName(), QStringLiteral("tips"));
        // The press came from a button inside the overview, so that page outlives the click
        // handler and goes once events run.
        QTRY_VERIFY(!overview);

        order.clear();
        // Topic 6 is on tab 1 as well, so neither the tab nor the selection changes.
        kv::openHelpTopic(&store, 6);
        // Already on that page and tab: only the new focus is announced, and the page takes it.
        QCOMPARE(order, (QStringList{"helpFocus", "helpFocus"}));
        QCOMPARE(store.helpFocus(), std::nullopt);
    }

    void planSheetOverAnyPage_data() {
        QTest::addColumn<int>("page");
        QTest::newRow("overview") << int(kv::DashTab::overview);
        QTest::newRow("history") << int(kv::DashTab::history);
        QTest::newRow("tips") << int(kv::DashTab::tips);
    }
    void planSheetOverAnyPage() {
        QFETCH(int, page);
        kv::DashStore store;
        store.setSelection(static_cast<kv::DashTab>(page));
        kv::DashboardView view(
            &store, [](int) {}, pagesWithStandIns());
        view.resize(1120, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(!view.sheet());

        // Empty means no answer yet, which a plain bool could not tell from a refusal.
        std::optional<bool> answer;
        kv::PendingPlan plan;
        plan.items = {{QStringLiteral("Idle build tools"), {QStringLiteral("End xcodebuild (idle 3h)")}, {}}};
        plan.gain = QStringLiteral("Memory about 1.2GB");
        // Clearing the pending plan makes the view drop its sheet while the button's click handler
        // is still running, which is the hard case this test is after.
        plan.decide = [&store, &answer](bool yes) {
            store.setPending(std::nullopt); // as the application does first
            answer = yes;
        };
        store.setPending(plan);
        // The view makes the sheet within setPending, so it can be fetched at once; only its
        // becoming visible is waited for.
        QPointer<kv::PlanSheet> sheet = view.sheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->parentWidget(), &view);
        QCOMPARE(sheet->planId(), plan.id);
        QTRY_VERIFY(sheet->isVisible());
        QCOMPARE(store.selection(), static_cast<kv::DashTab>(page)); // the page stays beneath

        QPushButton* go = nullptr;
        // The button is found by its translated text, so the lookup follows the current language.
        for (auto* button : sheet->findChildren<QPushButton*>())
            if (button->text() == kv::uiText(QStringLiteral("plan.go"))) go = button;
        QVERIFY(go);
        QTest::mouseClick(go, Qt::LeftButton);
        QCOMPARE(answer, std::optional<bool>(true));
        // The view forgets the sheet at once, though the object itself lives a little longer.
        QVERIFY(!view.sheet());
        QTRY_VERIFY(!sheet); // closed and gone once its own handler has returned
    }

    void planWaitingBeforeTheWindowOpens() {
        kv::DashStore store;
        kv::PendingPlan plan;
        plan.items = {{QStringLiteral("Simulators"), {QStringLiteral("Shut down 2 simulators")}, {}}};
        bool answered = false;
        plan.decide = [&store, &answered](bool) {
            store.setPending(std::nullopt);
            answered = true;
        };
        // The plan is already waiting when the view is built, so no pending signal will come to
        // open the sheet.
        store.setPending(plan);
        kv::DashboardView view(&store, [](int) {});
        view.resize(1120, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(view.sheet());
        QTRY_VERIFY(view.sheet()->isVisible());
        // Showing the sheet must not count as an answer; decide runs only on a choice.
        QVERIFY(!answered);
        // The application takes the plan away (for instance a new one replaces it).
        kv::PendingPlan next;
        next.items = {{QStringLiteral("Trash"), {QStringLiteral("Empty the Trash")}, {}}};
        next.decide = [](bool) {};
        // One plan replaces another with no empty state between them, so the view has to swap
        // sheets and not keep the one it has. The id tells the two plans apart.
        store.setPending(next);
        QVERIFY(view.sheet());
        QCOMPARE(view.sheet()->planId(), next.id);
        QTRY_VERIFY(view.sheet()->isVisible());
    }
};

KELVRIN_TEST(DashboardViewTest)
#include "tst_dashboardview.moc"
