/*
 * Checks the Memory page's behaviour by changing a DashStore and reading back what the widgets
 * built on it show. The store is the one link between the two: a test sets rows, hero, phase or
 * check time, and the tab answers through its texts, row widgets and layout count. Taps and clicks
 * go the other way, into the tab's own selection, the store's phase and the callback that receives
 * command codes. Each test makes its own store, while the language, the process root and the clock
 * are global and are set and put back around the tests.
 */
#include "core/clock.h"
#include "core/globals.h"
#include "core/grouptexts.h"
#include "core/text/text.h"
#include "dashboard/memorytab.h"
#include "dashboard/overviewpage.h"
#include "dashboard/prominentbutton.h"
#include "dashboard/scoregauge.h"
#include "dashboard/storagetab.h"
#include "platform/procfs.h"
#include "platform/userdefaults.h"
#include "testmain.h"
#include "testutil.h"

#include <QLabel>
#include <QScopeGuard>
#include <QtTest>

namespace {
constexpr double GB = 1073741824.0;

// Takes bytes, so callers multiply by GB themselves. The count is fixed at 1.
kv::DashRow row(const QString& raw, double bytes) {
    kv::DashRow r;
    r.raw = raw;
    r.bytes = bytes;
    r.count = 1;
    return r;
}

// Gives each row 80 % of the one before: 5, 4, 3.2 GB and so on. Sizes follow the position and not
// the name, so the list is sorted without ties, and a name moved to another place gets the size of
// that place.
QList<kv::DashRow> rowsNamed(const QStringList& names) {
    QList<kv::DashRow> rows;
    double bytes = 5 * GB;
    for (const QString& name : names) {
        rows.append(row(name, bytes));
        bytes *= 0.8;
    }
    return rows;
}

// Counts from 1, so "App 4" sits at index 3. Zero gives an empty list.
QStringList numbered(int count) {
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names << QStringLiteral("App %1").arg(i);
    return names;
}

// Returns null when no listed row has this raw name. It searches the current widgets each time, so
// no pointer needs to be kept across a change of the rows.
kv::MemoryRow* rowWidget(kv::MemoryOverview& tab, const QString& raw) {
    for (auto* r : tab.rowWidgets())
        if (r->raw() == raw) return r;
    return nullptr;
}

// Clicks 20 pixels from the right edge at half height: (580, 20) in a row of 600 by 40. The
// position comes from the laid-out size, so the tab has to be shown first. A missing row fails the
// test but returns only from this helper.
void tap(kv::MemoryOverview& tab, const QString& raw) {
    kv::MemoryRow* r = rowWidget(tab, raw);
    QVERIFY2(r, qPrintable(raw));
    QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(r->width() - 20, r->height() / 2));
}

// Joins the names of all chosen rows, so two highlighted at once would read "App 1,App 4" and fail
// a comparison with one name. No chosen row gives an empty string.
QString highlighted(kv::MemoryOverview& tab) {
    QStringList chosen;
    for (auto* r : tab.rowWidgets())
        if (r->isChosen()) chosen << r->raw();
    return chosen.join(',');
}
} // namespace

class MemoryTabTest : public QObject {
    Q_OBJECT
    kt::TempHome home_;

private slots:
    void initTestCase() {
        // The tests compare whole English texts, so the language can't be left to the system.
        kv::defaults::setString(QStringLiteral("appLang"), QStringLiteral("en"));
        kv::platform::setProcRoot(kt::fixture(QStringLiteral("proc-basic")));
    }
    void cleanupTestCase() {
        kv::platform::setProcRoot(QStringLiteral("/proc"));
        // Removes the test clock even when optimizedMarkForAnHour() returned before reaching its
        // own reset.
        kv::Clock::setForTest({});
    }

    // Walks through phases 0, 1, 2 and back to 0. The tab itself moves to phase 1 when pressed,
    // while the later phases are set on the store from outside, and the button has to follow them.
    void optimizeSendsOnceAndFollowsThePhases() {
        kv::DashStore store;
        // An old result is present so that the press can be seen to clear it.
        store.setResultNote(QStringLiteral("Done · old result"));
        QList<int> sent;
        kv::MemoryOverview tab(&store, [&sent](int code) { sent << code; });
        tab.resize(900, 760);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        kv::ProminentButton* button = tab.optimizeButton();
        QCOMPARE(button->text(), QStringLiteral("Optimization check"));
        QVERIFY(button->isEnabled());
        QVERIFY(!button->busy());
        QCOMPARE(tab.noteText(), QStringLiteral("Done · old result"));

        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);
        // A direct call bypasses the button's disabled state, so startCheck() itself has to refuse
        // while a check is under way.
        tab.startCheck(); // even a press that gets past the disabled button
        // Three attempts, one code sent.
        QCOMPARE(sent, QList<int>{9});
        QCOMPARE(store.phase(), 1);
        // Clearing the stored result brings the standing hint back below the button.
        QCOMPARE(store.resultNote(), QString());
        QCOMPARE(tab.noteText(), QStringLiteral("Safe cleanups in one step. You see what it will do first."));
        QVERIFY(!button->isEnabled());
        QVERIFY(button->busy());
        QCOMPARE(button->text(), QStringLiteral("Calculating…"));

        store.setPhase(2); // the user agreed to the plan
        QCOMPARE(button->text(), QStringLiteral("Working… one moment"));
        QVERIFY(!button->isEnabled());
        QVERIFY(button->busy());
        QTest::mouseClick(button, Qt::LeftButton);
        // Phase 2 refuses a press as well, so the count stays at one.
        QCOMPARE(sent.size(), 1);

        store.setResultNote(QStringLiteral("Done · Ended 2 idle tools"));
        store.setPhase(0);
        QCOMPARE(button->text(), QStringLiteral("Optimization check"));
        QVERIFY(button->isEnabled());
        QVERIFY(!button->busy());
        QCOMPARE(tab.noteText(), QStringLiteral("Done · Ended 2 idle tools"));
        QTest::mouseClick(button, Qt::LeftButton);
        // The second code shows that phase 0 accepts a new check, even with a result on display.
        QCOMPARE(sent, (QList<int>{9, 9}));
    }

    // A tapped name counts only within the first ten rows. "App 10" is at index 9 and is chosen,
    // "App 11" at index 10 is not, and the choice falls back to the first row, as it does for a
    // name that isn't in the list.
    void chosenRowRule_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("sel"); // empty: nothing tapped yet
        QTest::addColumn<int>("chosen");  // -1: none
        QTest::newRow("no rows") << 0 << "" << -1;
        QTest::newRow("nothing tapped") << 5 << "" << 0;
        QTest::newRow("tapped third") << 5 << "App 3" << 2;
        QTest::newRow("tenth is listed") << 12 << "App 10" << 9;
        QTest::newRow("eleventh is not") << 12 << "App 11" << 0;
        QTest::newRow("gone") << 5 << "Elsewhere" << 0;
    }
    void chosenRowRule() {
        QFETCH(int, rows);
        QFETCH(QString, sel);
        QFETCH(int, chosen);
        // The rule is a static function of the rows and the tapped name, so it needs no widget.
        // The empty string in the table stands for no tap and becomes nullopt.
        const auto index = kv::MemoryOverview::chosenRowIndex(
            rowsNamed(numbered(rows)), sel.isEmpty() ? std::nullopt : std::optional<QString>(sel));
        QCOMPARE(index ? int(*index) : -1, chosen);
    }

    void tappedRowStaysChosenWhileListed() {
        kv::DashStore store;
        store.setRows(rowsNamed(numbered(12)));
        store.setHeroRaw(QStringLiteral("App 1"));
        kv::MemoryOverview tab(&store, [](int) {});
        tab.resize(900, 760);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        // Twelve rows in the store, but widgets for ten.
        QCOMPARE(tab.rowWidgets().size(), 10);
        QCOMPARE(highlighted(tab), QStringLiteral("App 1"));

        tap(tab, QStringLiteral("App 4"));
        QCOMPARE(tab.sel(), std::optional<QString>(QStringLiteral("App 4")));
        QCOMPARE(highlighted(tab), QStringLiteral("App 4"));
        QVERIFY(tab.explanationText().startsWith(QStringLiteral("App 4: ")));
        tap(tab, QStringLiteral("App 4")); // tapping the chosen row keeps it
        QCOMPARE(highlighted(tab), QStringLiteral("App 4"));

        // App 4 drops to the eleventh place: the first row is chosen, but the tap is remembered.
        QStringList order = numbered(12);
        // Taking index 3 out and putting it back at 10 moves App 5 to App 11 up one place each.
        // App 4 then has ten rows before it and is just outside the list.
        order.move(3, 10);
        store.setRows(rowsNamed(order));
        QCOMPARE(tab.sel(), std::optional<QString>(QStringLiteral("App 4")));
        QCOMPARE(highlighted(tab), QStringLiteral("App 1"));
        QVERIFY(tab.explanationText().startsWith(QStringLiteral("App 1: ")));
        // Back in the first ten, it is the chosen row again.
        order.move(10, 2);
        store.setRows(rowsNamed(order));
        QCOMPARE(highlighted(tab), QStringLiteral("App 4"));
        QVERIFY(tab.explanationText().startsWith(QStringLiteral("App 4: ")));
    }

    // A measurement sets many fields in one update of the store: the rows are laid out once, at its
    // end, and a measurement that changes nothing lays out nothing.
    void oneUpdateLaysOutTheRowsOnce() {
        kv::DashStore store;
        store.setRows(rowsNamed({QStringLiteral("크롬"), QStringLiteral("Docker")}));
        kv::MemoryOverview tab(&store, [](int) {});
        // Counts are compared with this starting value, so the layouts done while the tab is built
        // don't matter.
        const int before = tab.rowLayouts();
        {
            // The changes are released when this object is destroyed at the closing brace. It
            // needs a name: an unnamed temporary would end with its own statement, and each setter
            // after it would act alone.
            const kv::DashStore::Update update(store);
            store.setScore(40);
            store.setAppPaths({{QStringLiteral("Docker"), QStringLiteral("/opt/docker")}});
            store.setRows(rowsNamed({QStringLiteral("Docker"), QStringLiteral("크롬")}));
            store.setHeroRaw(QStringLiteral("Docker"));
            // Still inside the update, so nothing may have been laid out yet.
            QCOMPARE(tab.rowLayouts(), before);
        }
        QCOMPARE(tab.rowLayouts(), before + 1);
        QCOMPARE(tab.rowWidgets().size(), 2);
        QCOMPARE(tab.rowWidgets().first()->raw(), QStringLiteral("Docker"));
        QCOMPARE(tab.chosenLabel(), QStringLiteral("Docker"));
        {
            const kv::DashStore::Update update(store);
            // The score and rows repeat what the store holds, with 5 and 4 GB for the same names.
            // The list is a new object, so it has to be recognised as unchanged by its contents.
            store.setScore(40);
            store.setRows(rowsNamed({QStringLiteral("Docker"), QStringLiteral("크롬")}));
        }
        QCOMPARE(tab.rowLayouts(), before + 1);
        // Outside an update a change is laid out at once, as before.
        store.setRows(rowsNamed({QStringLiteral("크롬")}));
        QCOMPARE(tab.rowLayouts(), before + 2);
        QCOMPARE(tab.rowWidgets().size(), 1);
    }

    // Follows the order in which the card picks its user: without a tap it is the first row,
    // without rows the hero, and without either nothing.
    void adviceForTheChosenUser() {
        kv::DashStore store;
        kv::MemoryOverview tab(&store, [](int) {});
        // No rows and no biggest user: nothing is named, so nothing is explained (no bare ": ").
        QCOMPARE(tab.chosenLabel(), QString());
        QCOMPARE(tab.adviceText(), QString());
        QCOMPARE(tab.explanationText(), QString());
        // No rows: the card explains the biggest user.
        store.setHeroRaw(QStringLiteral("Docker"));
        QCOMPARE(tab.chosenLabel(), QStringLiteral("Docker"));
        QCOMPARE(tab.adviceText(), QStringLiteral("Stop containers you are not using."));
        // A user without advice shows only its explanation.
        store.setRows(rowsNamed({QStringLiteral("iOS 시뮬레이터"), QStringLiteral("Docker")}));
        QCOMPARE(tab.adviceText(), QString());
        QVERIFY(tab.explanationText().startsWith(QStringLiteral("iOS Simulator: A virtual iPhone")));
    }

    // The chosen user's name and its explanation, joined by the colon of each language.
    void nameAndExplanationJoined_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("joined");
        // The rows come from the list of supported languages, so a new language is tested without
        // a change here. French is the one with a no-break space before its colon.
        for (const auto& [code, name] : kv::supportedLanguages())
            QTest::newRow(qPrintable(code))
                << code << (code == u"fr" ? QStringLiteral("Docker\u00a0: ") : QStringLiteral("Docker: "));
    }
    void nameAndExplanationJoined() {
        QFETCH(QString, language);
        QFETCH(QString, joined);
        kt::useLanguage(language);
        // A failed comparison returns at once, so the language is put back by a guard that runs on
        // each way out.
        const auto restore = qScopeGuard([] { kt::useLanguage(QStringLiteral("auto")); });
        kv::DashStore store;
        store.setRows(rowsNamed({QStringLiteral("Docker")}));
        kv::MemoryOverview tab(&store, [](int) {});
        // The expected explanation is fetched in the same language, so this tests the joining and
        // not the wording.
        QCOMPARE(tab.explanationText(), joined + kv::groupExplanation(QStringLiteral("Docker")));
    }

    // The hour excludes its end: 3599 s still shows the mark, 3600 s doesn't.
    void optimizedMarkForAnHour_data() {
        QTest::addColumn<double>("since");
        QTest::addColumn<bool>("shown");
        QTest::newRow("just now") << 0.0 << true;
        QTest::newRow("3599 s") << 3599.0 << true;
        QTest::newRow("3600 s") << 3600.0 << false;
        QTest::newRow("a day") << 86400.0 << false;
    }
    void optimizedMarkForAnHour() {
        QFETCH(double, since);
        QFETCH(bool, shown);
        const double checked = 1'750'000'000.0;
        // Fixes the present at the check time plus the given seconds. It must be set before the
        // tab is built, since the first comparison reads the tab as constructed.
        kv::Clock::setForTest([checked, since] { return checked + since; });
        kv::DashStore store;
        store.setRows(rowsNamed({QStringLiteral("크롬"), QStringLiteral("Docker")}));
        store.setHeroRaw(QStringLiteral("크롬"));
        store.setCheckedRaw(QStringLiteral("크롬"));
        store.setCheckedAt(QDateTime::fromMSecsSinceEpoch(qint64(checked * 1000)));
        kv::MemoryOverview tab(&store, [](int) {});
        QCOMPARE(tab.showsOptimizedMark(), shown);
        // The mark takes the place of the advice, so the advice is empty exactly when the mark is
        // shown.
        QCOMPARE(tab.adviceText().isEmpty(), shown);
        if (!shown) return;
        // Choosing another user shows that user's advice; choosing the biggest again, the mark.
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        tap(tab, QStringLiteral("Docker"));
        QVERIFY(!tab.showsOptimizedMark());
        QCOMPARE(tab.adviceText(), QStringLiteral("Stop containers you are not using."));
        tap(tab, QStringLiteral("크롬"));
        QVERIFY(tab.showsOptimizedMark());
        // A different biggest user ends it.
        store.setHeroRaw(QStringLiteral("Docker"));
        QVERIFY(!tab.showsOptimizedMark());
        kv::Clock::setForTest({});
    }

    // For a bar 300 wide, 8 of 16 GB fill 300 × 0.5 = 150. 40 of 16 GB would give 750 and is held
    // to 300, while 1 KB comes to far less than a pixel and is raised to 6. With physical memory
    // at 0 there is no share to work out, and the full width is expected.
    void shareBars_data() {
        QTest::addColumn<double>("bytes");
        QTest::addColumn<double>("physical");
        QTest::addColumn<double>("fill");
        QTest::newRow("half") << 8 * GB << 16 * GB << 150.0;
        QTest::newRow("more than the machine") << 40 * GB << 16 * GB << 300.0;
        QTest::newRow("tiny keeps 6") << 1024.0 << 16 * GB << 6.0;
        QTest::newRow("no memory reading") << 5.0 << 0.0 << 300.0;
    }
    void shareBars() {
        QFETCH(double, bytes);
        QFETCH(double, physical);
        QFETCH(double, fill);
        QCOMPARE(kv::MemoryRow::shareFillWidth(300, bytes, physical), fill);
    }

    // The line under the gauge agrees with the list beside it: the biggest user that is not the
    // background lump, else the lump; "no readable processes" only while nothing is listed.
    void theLineUnderTheGaugeNamesWhatTheListShows_data() {
        // The rows cover each source of the line: the lump alone, an app listed after a larger
        // lump, a hero that has left the list, and an empty list.
        QTest::addColumn<QList<kv::DashRow>>("rows");
        QTest::addColumn<QString>("hero");
        QTest::addColumn<QString>("line");
        const QString lump = kv::backgroundProgramsLabel;
        QTest::newRow("only background programs") << QList<kv::DashRow>{row(lump, 4.6 * GB)} << QString()
                                                  << "Largest app: Background programs 4.6GB";
        QTest::newRow("an app after the lump")
            << QList<kv::DashRow>{row(lump, 5 * GB), row("Docker", GB)} << "Docker"
            << "Largest app: Docker 1.0GB";
        QTest::newRow("a biggest user no longer listed") << QList<kv::DashRow>{row(lump, 4 * GB)} << "Docker"
                                                         << "Largest app: Background programs 4.0GB";
        QTest::newRow("nothing read yet") << QList<kv::DashRow>{} << QString() << "No readable processes yet";
    }
    void theLineUnderTheGaugeNamesWhatTheListShows() {
        QFETCH(QList<kv::DashRow>, rows);
        QFETCH(QString, hero);
        QFETCH(QString, line);
        kv::DashStore store;
        store.setHeroRaw(hero);
        // Set to 3 GB on purpose, which no row has. The line expects Docker at 1.0GB, so the size
        // must come from the listed row and not from the hero's bytes.
        store.setHeroBytes(hero.isEmpty() ? 0 : 3 * GB);
        kv::MemoryOverview tab(&store, [](int) {});
        store.setRows(rows); // a refresh after the tab was made
        // Finds the label by its object name, which has to stay "largestLine" for this test and
        // the next.
        QCOMPARE(tab.findChild<QLabel*>(QStringLiteral("largestLine"))->text(), line);
    }

    void namesShowAsTheyAre() {
        kv::DashStore store;
        // Looks like markup and holds an entity, so a label that guesses its format would draw it
        // as rich text.
        const QString odd = QStringLiteral("<b>Tool</b> &amp; Co");
        store.setHeroRaw(odd);
        store.setHeroBytes(2 * GB);
        store.setRows({row(odd, 2 * GB)});
        kv::MemoryOverview tab(&store, [](int) {});
        auto* line = tab.findChild<QLabel*>(QStringLiteral("largestLine"));
        QVERIFY(line);
        // text() returns the string as set in either format, so the format has to be checked
        // separately to know that the tags are shown as characters.
        QCOMPARE(line->textFormat(), Qt::PlainText);
        QCOMPARE(line->text(), QStringLiteral("Largest app: <b>Tool</b> &amp; Co 2.0GB"));
        QCOMPARE(tab.rowWidgets().first()->title(), odd);
        QVERIFY(tab.explanationText().startsWith(odd + QStringLiteral(": ")));
    }

    // Number 0 is Memory and any other is Storage: 1 is the usual one, and 7 stands for a number
    // without a tab of its own.
    void overviewShowsStorageForEveryOtherTabNumber() {
        kv::DashStore store;
        store.setStorageScanning(true); // no scan request from the Storage tab
        kv::OverviewView page(&store, [](int) {});
        QVERIFY(qobject_cast<kv::MemoryOverview*>(page.body()));
        QCOMPARE(page.tabButtons().size(), 2);
        QCOMPARE(page.tabButtons().first()->text(), QStringLiteral("Memory"));
        QCOMPARE(page.tabButtons().last()->text(), QStringLiteral("Storage"));
        QVERIFY(page.tabButtons().first()->isSelected());
        for (int number : {1, 7}) {
            store.setOverviewTab(number);
            // body() is asked again after each change, because the page shows a different widget
            // for each tab.
            QVERIFY(qobject_cast<kv::StorageTab*>(page.body()));
            QVERIFY(page.tabButtons().last()->isSelected());
        }
        // Going back shows that the switch works in both directions.
        store.setOverviewTab(0);
        QVERIFY(qobject_cast<kv::MemoryOverview*>(page.body()));
    }
};

KELVRIN_TEST(MemoryTabTest)
#include "tst_memorytab.moc"
