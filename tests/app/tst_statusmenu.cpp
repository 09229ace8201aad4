// The status menu: its lines in both languages, the score bar, the views, and a menu that opens at
// once with the latest snapshot while the fresh sample is taken.
#include "apptestutil.h"
#include "testmain.h"

#include "app/appdelegate.h"
#include "app/menumodel.h"
#include "app/statusmenu.h"
#include "core/globals.h"
#include "core/snapshot.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A calm machine with three processes, of which only the last and smallest is an app. The order
// matters: one test removes the last entry to be left with no app at all.
kv::Snapshot busyMachine() {
    kv::Snapshot s = at::calmSnapshot();
    s.procs = {at::proc(10, "/System/Library/Frameworks/WebKit.framework/com.apple.WebKit.WebContent",
                        5 * kv::bytesPerGB),
               at::proc(11, "/usr/sbin/somedaemon", 4 * kv::bytesPerGB),
               at::proc(12, "/Applications/Cursor.app/Contents/MacOS/Cursor", 2 * kv::bytesPerGB)};
    return s;
}

// The reference points into the model, so a model passed as a temporary may be used only within
// the same expression.
const kv::MenuEntry& entry(const kv::MenuModel& m, int i) {
    return m.entries.at(i);
}

} // namespace

// Works from the data outward: first the model and its printed lines, then the score bar's width
// and colour, then the single row widgets, and last a StatusMenu built from a whole model. Entries
// are addressed by position, so a new menu line shifts the indexes in several tests.
class StatusMenuTest : public kt::EnglishHomeTest {
    Q_OBJECT

private slots:

    // The first three lines print empty because the header and the two text rows have no title;
    // their content sits in score and text, which the test reads separately. Separators count as
    // entries, so the list has ten.
    void linesInBothLanguages_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("biggest");
        QTest::newRow("en") << "en" << QStringList{"",
                                                   "",
                                                   "",
                                                   "————",
                                                   "Open Kelvrin…",
                                                   "Optimization check…",
                                                   "————",
                                                   "How to use…",
                                                   "Settings…",
                                                   "Quit"}
                            << "Largest app: Cursor 2.0GB";
        QTest::newRow("ko")
            << "ko" << QStringList{"",     "",           "",      "————",  "Kelvrin 열기…", "최적화 점검…",
                                   "————", "이용 안내…", "설정…", "끝내기"}
            << "가장 큰 앱: Cursor 2.0GB";
    }
    void linesInBothLanguages() {
        QFETCH(QString, lang);
        QFETCH(QStringList, lines);
        QFETCH(QString, biggest);
        at::useLanguage(lang);
        const kv::MenuModel m = kv::menuModel(busyMachine());
        QCOMPARE(kv::menuLines(m.entries), lines);
        // Web content and background programs are bigger, but the row names the biggest app.
        QCOMPARE(entry(m, 0).kind, kv::MenuEntry::header);
        QCOMPARE(entry(m, 0).score, 100);
        QCOMPARE(entry(m, 1).text, biggest);
        QVERIFY(!entry(m, 1).secondary);
        QVERIFY(entry(m, 2).secondary);
        QCOMPARE(entry(m, 2).text,
                 lang == "ko" ? QStringLiteral("다른 정리 앱의 「메모리 확보」 숫자는 실제 여유와 다릅니다.")
                              : QStringLiteral("The \"free memory\" number in other cleaner apps "
                                               "differs from real headroom."));
        // The tag travels with the command: theMenuFollowsTheModel expects the same 9 when this
        // entry is chosen.
        QCOMPARE(entry(m, 5).action, kv::MenuCommand::clean);
        QCOMPARE(entry(m, 5).tag, 9);
        // The model holds just the letter. StatusMenu adds the Ctrl modifier when it makes the
        // action.
        QCOMPARE(entry(m, 4).key, QStringLiteral("o"));
        QCOMPARE(entry(m, 8).key, QStringLiteral(","));
    }

    void onlySharedAndBackgroundUsersGiveTheNoProcessesLine() {
        kv::Snapshot s = busyMachine();
        // Drops Cursor. The two processes left use 5 and 4 GB, but neither counts as an app, so
        // the row reads as if there were none.
        s.procs.removeLast();
        QCOMPARE(entry(kv::menuModel(s), 1).text, QStringLiteral("No readable processes yet"));
    }

    void aSubmenuPrintsSixSpacesDeeper() {
        kv::MenuEntry parent;
        parent.title = "Parent";
        kv::MenuEntry child;
        child.title = "Child";
        kv::MenuEntry sep;
        sep.kind = kv::MenuEntry::separator;
        parent.submenu = {child, sep};
        // The child's indent is the parent's two spaces plus six, eight in all, and a separator
        // inside a submenu is indented the same way.
        QCOMPARE(kv::menuLines({parent}, "  "), QStringList({"  Parent", "        Child", "        ————"}));
    }

    // The width is the score's share of 234: 39 gives 91.26. It never drops below the bar's
    // height, so 4, which would give 9.36, is raised to 10, and 130 is held at 234. The colour
    // rows pin both sides of each border: red up to 39, amber from 40 to 69, green from 70.
    void scoreBar_data() {
        QTest::addColumn<int>("score");
        QTest::addColumn<double>("width");
        QTest::addColumn<QString>("colour");
        QTest::newRow("100 full green") << 100 << 234.0 << "green";
        QTest::newRow("0 as wide as high") << 0 << 10.0 << "red";
        QTest::newRow("4 as wide as high") << 4 << 10.0 << "red";
        QTest::newRow("39 red") << 39 << 91.26 << "red";
        QTest::newRow("40 amber") << 40 << 93.6 << "amber";
        QTest::newRow("69 amber") << 69 << 161.46 << "amber";
        QTest::newRow("70 green") << 70 << 163.8 << "green";
        QTest::newRow("above 100 capped") << 130 << 234.0 << "green";
    }
    void scoreBar() {
        QFETCH(int, score);
        QFETCH(double, width);
        QFETCH(QString, colour);
        // qFuzzyCompare is relative and unfit for values at zero. The minimum width of 10 keeps
        // each expected value clear of that.
        QVERIFY(qFuzzyCompare(kv::scoreBarFillWidth(score, 10, 234), width));
        const kv::Rgb want = colour == "red"     ? kv::Rgb{1, 0.27, 0.23}
                             : colour == "amber" ? kv::Rgb{1, 0.76, 0.1}
                                                 : kv::Rgb{0.2, 0.84, 0.4};
        QCOMPARE(kv::scoreBarColor(score), want);
    }

    void viewsShowOutsideNamesAsPlainText() {
        // The process name comes from outside the application. With Qt's automatic text format the
        // label would take the tags for markup and show a bold word instead of the name as it is.
        std::unique_ptr<QWidget> row(
            kv::makeTextRowView(QStringLiteral("Largest app: <b>Evil</b> 2.0GB"), false));
        auto* label = row->findChild<QLabel*>();
        QVERIFY(label);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(row->width(), kv::menuViewWidth);
        // Three pixels above the label and three below it, matching the label's position at (18,
        // 3).
        QCOMPARE(row->height(), label->height() + 6);
        QCOMPARE(label->geometry().topLeft(), QPoint(18, 3));

        std::unique_ptr<QWidget> header(kv::makeHeaderView(55));
        // The width of 270 is the bar's 234 with a margin of 18 on either side.
        QCOMPARE(header->size(), QSize(270, 58));
        // The labels are found by object name. After a rename findChild() returns null, and this
        // line would dereference it.
        QCOMPARE(header->findChild<QLabel*>("band")->text(), QStringLiteral("Fair"));
        QCOMPARE(header->findChild<QLabel*>("scoreBar")->geometry(), QRect(18, 34, 234, 10));
    }

    void theMenuFollowsTheModel() {
        QList<std::pair<kv::MenuCommand, int>> chosen;
        kv::StatusMenu menu([&chosen](kv::MenuCommand c, int tag) { chosen.append({c, tag}); });
        menu.setModel(kv::menuModel(busyMachine()));
        // Separators are actions too, so the positions here equal the positions in the model.
        const QList<QAction*> actions = menu.menu()->actions();
        QCOMPARE(actions.size(), 10);
        QVERIFY(actions[3]->isSeparator());
        QCOMPARE(actions[5]->text(), QStringLiteral("Optimization check…"));
        actions[5]->trigger();
        actions[9]->trigger();
        // Choosing an entry reports its command and tag through the callback, in the order of the
        // clicks. Quit carries no tag of its own and reports 0.
        QCOMPARE(chosen, (QList<std::pair<kv::MenuCommand, int>>{{kv::MenuCommand::clean, 9},
                                                                 {kv::MenuCommand::quit, 0}}));
        QCOMPARE(actions[4]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    }

    void picturesOfTheMenu_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("red");
        QTest::newRow("en") << "en" << false;
        QTest::newRow("ko") << "ko" << true;
    }
    void picturesOfTheMenu() {
        QFETCH(QString, lang);
        QFETCH(bool, red);
        at::useLanguage(lang);
        kv::Snapshot s = busyMachine();
        if (red) {
            // Low free memory and the highest pressure, so that one of the two pictures shows the
            // menu in its alarmed state.
            s.kernel = 4;
            s.freePct = 12;
        }
        kv::StatusMenu menu([](kv::MenuCommand, int) {});
        menu.setModel(kv::menuModel(s));
        // popup() returns at once, where exec() would block until the menu closes. The picture is
        // taken only after the window is exposed.
        menu.menu()->popup(QPoint(20, 20));
        QVERIFY(QTest::qWaitForWindowExposed(menu.menu()));
        QVERIFY(at::saveWidget(menu.menu(), "status-menu-" + lang));
        // The header's band label and score fit their frames in this language.
        auto* band = menu.menu()->findChild<QLabel*>("band");
        QVERIFY(band);
        // The label's frame does not grow with its text, so a longer translation would be cut off.
        // The size the text asks for must fit the width it has.
        QVERIFY2(band->sizeHint().width() <= band->width(), qPrintable(band->text()));
        menu.menu()->hide();
    }
};

// Replaces the delegate's sampling with hooks, so the tests decide how long a sample takes and
// what it contains. With a menu the sample runs beside the caller and its result arrives through
// the event loop; a headless delegate has it before rebuildMenu() returns.
class MenuSampleTest : public kt::EnglishHomeTest {
    Q_OBJECT

private slots:

    void theMenuOpensAtOnceAndUpdatesWhenTheSampleArrives() {
        // Atomic because the hook may run on another thread than the test that reads the count.
        QAtomicInt samples;
        kv::AppDelegate::Hooks hooks;
        hooks.tray = false;
        hooks.sample = [&samples](kv::TrackTable&, const std::optional<kv::Snapshot>&, bool top) {
            // A slow process list: the menu must not wait for it.
            QThread::msleep(1500);
            samples.ref();
            kv::Snapshot s = busyMachine();
            // The flag is turned into a value that can be checked later: 30 in the delegate's
            // snapshot proves that top was false.
            s.freePct = top ? 0 : 30; // the menu's sample is taken without the footprint pass
            return s;
        };
        kv::AppDelegate delegate(false, hooks);
        QElapsedTimer clock;
        clock.start();
        delegate.rebuildMenu();
        // The sample alone takes 1500 ms, so a rebuild that waited for it could not stay under
        // 500. The limit still leaves room for a slow machine.
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(delegate.menuSampling());
        // The latest snapshot (still the default one) is shown meanwhile.
        QCOMPARE(delegate.menuModel().entries[1].text, QStringLiteral("No readable processes yet"));
        QCOMPARE(delegate.timer()->interval(), 60000);
        QVERIFY(delegate.timer()->isActive());
        // The time is taken when the sample starts, not when it arrives; the sample is still
        // running here.
        QVERIFY(delegate.lastFull() > kv::distantPast);

        // Opening again while the sample runs starts no second one.
        delegate.rebuildMenu();
        // The wait runs the event loop, without which the result could not be delivered. Five
        // seconds is ample for one sample of 1.5 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!delegate.menuSampling(), 5000);
        QCOMPARE(samples.loadRelaxed(), 1);
        QCOMPARE(delegate.menuModel().entries[1].text, QStringLiteral("Largest app: Cursor 2.0GB"));
        QCOMPARE(delegate.snap().freePct, 30.0);
        const QList<QAction*> actions = delegate.statusMenu()->menu()->actions();
        QCOMPARE(actions.size(), 10);
    }

    void anOpenMenuStaysOpenWhileItsViewsAreReplaced() {
        kv::AppDelegate::Hooks hooks;
        hooks.tray = false;
        hooks.sample = [](kv::TrackTable&, const std::optional<kv::Snapshot>&, bool) {
            // Long enough for the menu's window to appear while the sample is still running, which
            // the check after the popup relies on.
            QThread::msleep(300);
            return busyMachine();
        };
        kv::AppDelegate delegate(false, hooks);
        QMenu* menu = delegate.statusMenu()->menu();
        menu->popup(QPoint(40, 40)); // opening the menu rebuilds it
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QVERIFY(delegate.menuSampling());
        QTRY_VERIFY(!delegate.menuSampling());
        QVERIFY(menu->isVisible());
        QStringList texts;
        // Only visible labels count, so a row that was replaced but still belongs to the menu
        // cannot stand in for the new one.
        for (QLabel* label : menu->findChildren<QLabel*>("text"))
            if (label->isVisible()) texts.append(label->text());
        QVERIFY2(texts.contains("Largest app: Cursor 2.0GB"), qPrintable(texts.join(" | ")));
        QCOMPARE(menu->actions().size(), 10);
        menu->hide();
    }

    void headlessTakesTheSampleFirst() {
        kv::AppDelegate::Hooks hooks;
        hooks.sample = [](kv::TrackTable&, const std::optional<kv::Snapshot>& previous, bool top) {
            kv::Snapshot s = busyMachine();
            // Reads as (previous || top) ? 0 : 30. The 30 expected below therefore proves that the
            // first sample got neither an earlier snapshot nor the top flag.
            s.freePct = previous || top ? 0 : 30;
            return s;
        };
        kv::AppDelegate delegate(true, hooks);
        QVERIFY(!delegate.statusMenu());
        delegate.rebuildMenu();
        // Checked right after the call, with no wait and no event loop between them: a headless
        // caller can use the result immediately.
        QCOMPARE(delegate.snap().freePct, 30.0);
        QCOMPARE(delegate.menuModel().entries[1].text, QStringLiteral("Largest app: Cursor 2.0GB"));
        // A headless delegate never samples on a tick.
        delegate.refresh(true);
        QCOMPARE(delegate.work().pending(), 0);
    }
};

KELVRIN_TEST(StatusMenuTest)
KELVRIN_TEST(MenuSampleTest)
#include "tst_statusmenu.moc"
