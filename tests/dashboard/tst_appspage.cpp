// The Apps page: what the rows, details and process lists show, and ending a process: the
// question works on its own copy of the process, its answer reaches only a page that still
// exists, and a note belongs to one process instance (pid and start time).
#include "core/globals.h"
#include "core/grouptexts.h"
#include "core/snapshot.h"
#include "core/text/text.h"
#include "dashboard/appspage.h"
#include "dashboard/dashhooks.h"
#include "pageshots.h"
#include "platform/procfs.h"
#include "platform/userdefaults.h"
#include "testmain.h"
#include "testutil.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

namespace {
constexpr double GB = 1073741824.0;

// Makes an entry for display only, with an invented pid. The start time follows from the pid (pid
// 10 gives 1010), so two calls with one pid describe the same process instance. Tests that press
// End take pid and start time from a running Child instead.
kv::DashProc proc(qint32 pid, const QString& name, double mb, bool canQuit = true,
                  const QString& owner = {}) {
    kv::DashProc p;
    p.pid = pid;
    p.name = name;
    p.owner = owner;
    p.comm = QStringLiteral("/opt/tools/") + name;
    p.bytes = mb * 1048576.0;
    p.canQuit = canQuit;
    p.startTicks = 1000 + pid;
    return p;
}

// A count of 0 means it is taken from the list, but is at least 1: no processes give 1, two give
// 2. A count passed in wins, so a row can stand for more processes than it lists.
kv::DashRow row(const QString& raw, double gb, QList<kv::DashProc> procs = {}, qint64 count = 0) {
    kv::DashRow r;
    r.raw = raw;
    r.bytes = gb * GB;
    // Has to come before the move below, which leaves procs without its entries.
    r.count = count ? count : std::max<qint64>(1, procs.size());
    r.procs = std::move(procs);
    return r;
}

// Sizes fall by 1 MB from 300, so the list is already sorted from large to small. The pids start
// at 5000 in every call, so two rows filled from here share pids.
QList<kv::DashProc> manyProcs(int n) {
    QList<kv::DashProc> procs;
    for (int i = 0; i < n; ++i)
        procs << proc(5000 + i, QStringLiteral("helper-%1").arg(i), 300 - i);
    return procs;
}

// Replaced headers remain children of the view until their deferred deletion, so hidden ones are
// skipped. isVisibleTo also works for a view that was never shown, which several tests rely on.
kv::AppsHeader* header(kv::AppsView& view, const QString& raw) {
    for (auto* h : view.findChildren<kv::AppsHeader*>())
        if (h->isVisibleTo(&view) && h->raw() == raw) return h;
    return nullptr;
}

// processEvents alone does not run deletions requested with deleteLater, so they are sent
// explicitly. The second round handles events that the deletions themselves caused. Pointers to
// widgets of replaced rows must not be used after this.
void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Like header, this leaves out replaced widgets that still wait for deletion. The list may be
// empty, so a caller that takes first() relies on the widget being there.
template <class T> QList<T*> shown(QWidget& view, const QString& name) {
    QList<T*> out;
    for (auto* w : view.findChildren<T*>(name))
        if (w->isVisibleTo(&view)) out << w;
    return out;
}

// Returns null in two cases: no visible row has this pid, or the row has no End button because its
// process is protected.
QPushButton* endButtonFor(QWidget& view, qint32 pid) {
    for (auto* rowWidget : view.findChildren<QWidget*>(QStringLiteral("processRow")))
        if (rowWidget->isVisibleTo(&view) && rowWidget->property("pid").toInt() == pid)
            return rowWidget->findChild<QPushButton*>(QStringLiteral("endButton"));
    return nullptr;
}

// A child process of this test, run from a copy of sleep outside /usr so it may be ended.
struct Child {
    QProcess process;
    kv::DashProc dash;
    // Starts the program for 60 seconds, so a forgotten child ends by itself. On success dash
    // describes the running process with the values /proc reports; on false it is not filled in.
    bool start(const QString& program) {
        process.start(program, {QStringLiteral("60")});
        if (!process.waitForStarted()) return false;
        const qint32 pid = static_cast<qint32>(process.processId());
        // Polled up to 300 times, 10 ms apart, so about three seconds. Until the exec the child
        // still shows the executable of this test, which is why the path is compared and not just
        // whether an identity was found.
        std::optional<kv::platform::ProcIdentity> id;
        // The child execs the program right after the fork: wait until /proc shows it.
        for (int i = 0; i < 300 && !(id && id->exe == program); ++i) {
            QTest::qWait(10);
            id = kv::platform::processIdentity(pid);
        }
        if (!id || id->exe != program) return false;
        dash.pid = pid;
        dash.name = QStringLiteral("sleepy");
        dash.comm = id->exe;
        // Pid and start time together name one process instance; a pid alone can be given to a
        // later process.
        dash.startTicks = id->startTicks;
        dash.bytes = 2 * 1048576.0;
        dash.canQuit = true;
        return true;
    }
    // Ends a child that the test left running, such as the one that must survive. The tests
    // declare Child before the store and the view, so it is destroyed after both of them.
    ~Child() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(2000);
        }
    }
};

} // namespace

// The expected texts are English, so tests that switch the language set it back to en as their
// last step.
class AppsPageTest : public kt::EnglishHomeTest {
    Q_OBJECT
    kv::DashHooks savedHooks_;
    QString sleepy_;

    // Replaces all hooks at once, leaving the others at their default. The function gets the
    // message, a second text and the button titles, and returns the index of the button to press.
    // It stays installed after the test and may hold references to that test's locals, so every
    // test that presses End installs its own first.
    void answerAlerts(std::function<int(const QString&, const QString&, const QStringList&)> alert) {
        kv::DashHooks hooks;
        hooks.alert = std::move(alert);
        kv::setDashHooks(std::move(hooks));
    }

private slots:
    void initTestCase() {
        savedHooks_ = kv::dashHooks();
        // The process id in the name keeps two test runs at the same time from sharing, and
        // deleting, one file.
        sleepy_ = QDir::tempPath() +
                  QStringLiteral("/kelvrin-apps-test-sleepy-%1").arg(QCoreApplication::applicationPid());
        // QFile::copy does not overwrite, so a file left by an earlier run with the same process
        // id would make the copy fail.
        QFile::remove(sleepy_);
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), sleepy_));
        QFile::setPermissions(sleepy_, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser | QFile::ExeUser);
    }
    void cleanupTestCase() {
        kv::setDashHooks(savedHooks_);
        QFile::remove(sleepy_);
    }

    void explanationOfALabelWithoutItsOwnOnlyFitsTheFirstRow() {
        // A label without a text of its own, used here to get the fallback text that the first row
        // is expected to show.
        const QString none = kv::groupExplanation(QStringLiteral("__none__"));
        QCOMPARE(kv::AppsView::explanationFor(QStringLiteral("Some Tool"), 0), none);
        const QString generic = kv::AppsView::explanationFor(QStringLiteral("Other Tool"), 1);
        QVERIFY(generic != none);
        QVERIFY(generic.startsWith(QStringLiteral("A program using memory right now.")));
        // A label with a text of its own keeps it wherever it stands.
        QCOMPARE(kv::AppsView::explanationFor(QStringLiteral("크롬"), 3),
                 kv::groupExplanation(QStringLiteral("크롬")));

        // The same rule seen through the page: Other Tool is the second row, index 1, so its panel
        // must show the generic text and not the one for the first row.
        kv::DashStore store;
        store.setRows({row("Some Tool", 3), row("Other Tool", 2)});
        kv::AppsView view(&store);
        view.toggleSelection(QStringLiteral("Other Tool"));
        settle();
        QCOMPARE(shown<QLabel>(view, QStringLiteral("explanation")).first()->text(), generic);
    }

    // 12 and 13 lie on either side of the limit: twelve processes are listed without a button, the
    // thirteenth makes the list fold.
    void longProcessListsFoldToTwelve_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("folded");
        QTest::addColumn<QString>("button");
        QTest::newRow("12 all listed") << 12 << 12 << QString();
        QTest::newRow("13 fold") << 13 << 12 << QStringLiteral("Show all (13)");
        QTest::newRow("40 fold") << 40 << 12 << QStringLiteral("Show all (40)");
    }
    void longProcessListsFoldToTwelve() {
        QFETCH(int, count);
        QFETCH(int, folded);
        QFETCH(QString, button);
        kv::DashStore store;
        // The second row also has more than twelve processes, so it would show only 12 if each row
        // kept its own fold state.
        store.setRows({row("Big", 4, manyProcs(count)), row("Second", 1, manyProcs(20))});
        kv::AppsView view(&store);
        view.toggleSelection(QStringLiteral("Big"));
        settle();
        QCOMPARE(shown<QWidget>(view, QStringLiteral("processRow")).size(), folded);
        const auto buttons = shown<QPushButton>(view, QStringLiteral("foldButton"));
        if (button.isEmpty()) {
            QVERIFY(buttons.isEmpty());
            return;
        }
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons.first()->text(), button);
        buttons.first()->click();
        settle();
        // The widgets are looked up again after the click instead of using the earlier list, whose
        // button may have been replaced with the rows.
        QCOMPARE(shown<QWidget>(view, QStringLiteral("processRow")).size(), count);
        QCOMPARE(shown<QPushButton>(view, QStringLiteral("foldButton")).first()->text(),
                 QStringLiteral("Show fewer"));
        // One flag for the page: the next row opens unfolded too.
        view.toggleSelection(QStringLiteral("Second"));
        settle();
        // Exactly 20 also shows that the first row has closed: with both open and unfolded, the
        // case of 40 would give 60 rows.
        QCOMPARE(shown<QWidget>(view, QStringLiteral("processRow")).size(), 20);
    }

    // A measurement sets the level, the app paths and the rows in one update of the store: the
    // rows are made once, at its end, and outside an update a change is shown at once.
    void oneUpdateMakesTheRowsOnce() {
        kv::DashStore store;
        store.setRows({row("A", 3)});
        kv::AppsView view(&store);
        settle();
        // Counts visible and hidden boxes alike, so a replaced box is still counted until its
        // deferred deletion. That makes the number of rebuilds since the last settle visible.
        auto boxes = [&] { return view.findChildren<QWidget*>(QStringLiteral("rows")).size(); };
        QCOMPARE(boxes(), 1);
        {
            // The changes are held back until this object is destroyed at the end of the block.
            // Inside it the page must still show the old rows.
            const kv::DashStore::Update update(store);
            store.setLevelRaw(2);
            store.setAppPaths({{QStringLiteral("B"), QStringLiteral("/opt/b")}});
            store.setRows({row("B", 4), row("A", 3)});
            QCOMPARE(boxes(), 1);
            QVERIFY(header(view, QStringLiteral("A")));
            QVERIFY(!header(view, QStringLiteral("B")));
        }
        // One rebuild adds one box to the old one. Had each of the three setters made the rows
        // anew, there would be four boxes here.
        QCOMPARE(boxes(), 2); // the new rows and the old ones, deleted later
        QVERIFY(header(view, QStringLiteral("B")));
        settle();
        QCOMPARE(boxes(), 1);
        store.setRows({row("A", 3)});
        // No event loop has run since setRows, so the new box must have been made before that call
        // returned.
        QCOMPARE(boxes(), 2);
        QVERIFY(!header(view, QStringLiteral("B")));
    }

    // A name is cut only where its column really ends: open (in the bolder weight) or not, in
    // a window of the usual width or a wide one; only a page too narrow for it cuts it.
    void namesAreCutOnlyWhereTheColumnEnds_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("whole");
        for (const char* language : {"en", "de", "ru"}) {
            QTest::addRow("%s, usual", language) << QString::fromLatin1(language) << 800 << true;
            QTest::addRow("%s, wide", language) << QString::fromLatin1(language) << 1400 << true;
        }
        // Only the long label has to be cut at this width; the short name Docker is expected whole
        // here too.
        QTest::newRow("too narrow") << "en" << 420 << false;
    }
    void namesAreCutOnlyWhereTheColumnEnds() {
        QFETCH(QString, language);
        QFETCH(int, width);
        QFETCH(bool, whole);
        // Set before the view is made, so its rows are built and measured in this language from
        // the start.
        kt::useLanguage(language);
        kv::DashStore store;
        store.setRows(
            {row(kv::backgroundProgramsLabel, 5.0, manyProcs(2)), row("Docker", 3.1, manyProcs(1))});
        kv::AppsView view(&store);
        view.resize(width, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        kv::AppsHeader* lump = header(view, kv::backgroundProgramsLabel);
        // Opens the long row so that its title is measured in the bolder weight, while the other
        // row stays closed for comparison.
        QTest::mouseClick(lump, Qt::LeftButton, {}, QPoint(40, lump->height() / 2));
        settle();
        for (const QString& raw : {kv::backgroundProgramsLabel, QStringLiteral("Docker")}) {
            kv::AppsHeader* h = header(view, raw);
            QVERIFY(h);
            // The drawn title equals the full one only when nothing was cut. In the narrow case
            // the long label must differ, while Docker must be equal in all cases.
            QCOMPARE(h->shownTitle() == h->title(), whole || raw == u"Docker");
        }
        // Opening a row moves no column: the bars of all rows start at the same place.
        QCOMPARE(header(view, kv::backgroundProgramsLabel)->barWidth(), header(view, "Docker")->barWidth());
        kt::useLanguage(QStringLiteral("en"));
    }

    void tapsOpenOneRowAtATimeAndSelectionFollowsTheLabel() {
        kv::DashStore store;
        store.setRows({row("A", 3, manyProcs(2)), row("B", 2, manyProcs(1))});
        kv::AppsView view(&store);
        view.resize(900, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Looks the header up on each tap, because a pointer kept from an earlier tap may belong
        // to a replaced row. A failed check in here leaves only this lambda, not the whole test.
        auto tap = [&](const QString& raw) {
            kv::AppsHeader* h = header(view, raw);
            QVERIFY2(h, qPrintable(raw));
            QTest::mouseClick(h, Qt::LeftButton, {}, QPoint(40, h->height() / 2));
            settle();
        };
        tap(QStringLiteral("A"));
        QCOMPARE(view.selected(), std::optional<QString>(QStringLiteral("A")));
        QCOMPARE(shown<QWidget>(view, QStringLiteral("detailPanel")).size(), 1);
        tap(QStringLiteral("B"));
        QCOMPARE(view.selected(), std::optional<QString>(QStringLiteral("B")));
        QCOMPARE(shown<QWidget>(view, QStringLiteral("detailPanel")).size(), 1);
        tap(QStringLiteral("B"));
        QVERIFY(!view.selected());
        QVERIFY(shown<QWidget>(view, QStringLiteral("detailPanel")).isEmpty());

        // New row ids at every refresh: the details follow the label, and come back with it.
        tap(QStringLiteral("A"));
        // The label A is now missing, so its panel goes, but the selection is remembered: when A
        // returns below, its details open again without a tap.
        store.setRows({row("B", 2)});
        settle();
        QVERIFY(shown<QWidget>(view, QStringLiteral("detailPanel")).isEmpty());
        store.setRows({row("B", 2), row("A", 1, manyProcs(2))});
        settle();
        QCOMPARE(shown<QWidget>(view, QStringLiteral("detailPanel")).size(), 1);
    }

    void barsAreFullForMoreThanTheMemoryAndNeverUnderSixPixels() {
        kv::DashStore store;
        const double total = kv::physicalMemory();
        kv::DashRow huge = row("Huge", 0);
        // Three times the memory is sure to overfill the bar. The lower bound of 1 keeps the size
        // positive even if the memory size is reported as 0.
        huge.bytes = std::max(total, 1.0) * 3;
        kv::DashRow tiny = row("Tiny", 0);
        tiny.bytes = 1024;
        store.setRows({huge, tiny});
        kv::AppsView view(&store);
        view.resize(1000, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        kv::AppsHeader* big = header(view, QStringLiteral("Huge"));
        kv::AppsHeader* small = header(view, QStringLiteral("Tiny"));
        // A bar wider than 100 pixels keeps the two checks below apart: a full bar cannot be
        // mistaken for the minimum of 6 pixels.
        QVERIFY(big && small && big->barWidth() > 100);
        QCOMPARE(big->fillWidth(big->barWidth()), big->barWidth());
        // In proportion, 1024 bytes would be far less than a pixel: with 8 GB of memory and a bar
        // of 500 pixels about 0.00006.
        QCOMPARE(small->fillWidth(small->barWidth()), 6.0);
        QVERIFY(!small->usesAppIcon());
    }

    void processRowsShowOwnerOnlyWhenKnownAndProtectedWithoutButton() {
        kv::DashStore store;
        // Three cases in one row: an owner and a button, a protected process without a button, and
        // a process with a button but no known owner, which must get no owner label.
        store.setRows({row("Tools", 3,
                           {proc(10, "worker", 500, true, "Builder"), proc(11, "guard", 300, false),
                            proc(12, "plain", 100)})});
        kv::AppsView view(&store);
        view.toggleSelection(QStringLiteral("Tools"));
        settle();
        QCOMPARE(shown<QLabel>(view, QStringLiteral("owner")).size(), 1);
        QCOMPARE(shown<QLabel>(view, QStringLiteral("owner")).first()->text(),
                 QStringLiteral("App: Builder"));
        QVERIFY(endButtonFor(view, 10));
        QVERIFY(!endButtonFor(view, 11));
        QCOMPARE(shown<QLabel>(view, QStringLiteral("protected")).size(), 1);
        QCOMPARE(shown<QLabel>(view, QStringLiteral("protected")).first()->text(),
                 QStringLiteral("Protected"));
        QCOMPARE(shown<QLabel>(view, QStringLiteral("processCount")).first()->text(),
                 QStringLiteral("3 processes"));
    }

    // The 15-second refresh lands while the question is open: the rows (and the End button that
    // was pressed) are replaced, another process now stands in that place. The answer ends the
    // process the user was asked about and nothing else.
    void aRefreshDuringTheQuestionEndsOnlyTheProcessAskedAbout() {
        // Both children have the same name and program and differ only in pid and start time.
        // Neither the question's text nor the program path could tell them apart.
        Child asked, other;
        QVERIFY(asked.start(sleepy_));
        QVERIFY(other.start(sleepy_));
        kv::DashStore store;
        store.setRows({row("Tools", 1, {asked.dash})});
        kv::AppsView view(&store);
        view.toggleSelection(QStringLiteral("Tools"));
        view.show();
        settle();
        // A QPointer becomes null when its button is destroyed, so the hook can check that the
        // refresh really removed the pressed button.
        QPointer<QPushButton> pressed = endButtonFor(view, asked.dash.pid);
        QVERIFY(pressed);
        QString askedText;
        // Stands in for the user with the question open: it swaps the rows first and answers
        // afterwards, so the answer arrives when the page no longer lists the process in question.
        answerAlerts([&](const QString& message, const QString&, const QStringList& buttons) {
            askedText = message;
            kv::DashProc replaced = other.dash;
            store.setRows({row("Tools", 1, {replaced})}); // same label and place, another process
            settle();
            // QVERIFY returns without a value when it fails, which would not compile in a lambda
            // that returns int. The inner lambda gives it a void function.
            [&] { QVERIFY(!pressed); }(); // the pressed button is gone
            return buttons.indexOf(QStringLiteral("End it"));
        });
        pressed->click();
        QTRY_VERIFY_WITH_TIMEOUT(asked.process.state() == QProcess::NotRunning, 5000);
        QCOMPARE(askedText, QStringLiteral("End \"sleepy\"?"));
        // Gives a wrongly sent signal time to take effect before the other child is checked;
        // without the wait the check could pass too early.
        QTest::qWait(300);
        QCOMPARE(other.process.state(), QProcess::Running);
        // The note waits for the asked process; the other one shows none.
        QTRY_VERIFY(view.quitNote(asked.dash).has_value());
        QCOMPARE(*view.quitNote(asked.dash),
                 QStringLiteral("Ended. The app it belongs to may start it again."));
        // The note exists but is not shown, because the process it belongs to is no longer in the
        // rows.
        QVERIFY(shown<QLabel>(view, QStringLiteral("quitNote")).isEmpty());
    }

    void theQuitNoteBelongsToOneProcessInstance() {
        Child child;
        QVERIFY(child.start(sleepy_));
        kv::DashStore store;
        store.setRows({row("Tools", 1, {child.dash})});
        kv::AppsView view(&store);
        view.toggleSelection(QStringLiteral("Tools"));
        settle();
        // Presses the first button, the one that ends the process.
        answerAlerts([](const QString&, const QString&, const QStringList&) { return 0; });
        endButtonFor(view, child.dash.pid)->click();
        // The process is ended in the background and the note comes later, so the label is waited
        // for, up to five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!shown<QLabel>(view, QStringLiteral("quitNote")).isEmpty(), 5000);
        QCOMPARE(shown<QLabel>(view, QStringLiteral("quitNote")).first()->text(),
                 QStringLiteral("Ended. The app it belongs to may start it again."));
        // The ended process stays listed with its note until the refresh drops it.
        QVERIFY(endButtonFor(view, child.dash.pid));
        // The same pid given to a new program (another start time) shows no "ended" under it.
        kv::DashProc reused = child.dash;
        // Same pid, other start time: to the page this is another process.
        reused.startTicks += 4711;
        reused.name = QStringLiteral("newcomer");
        store.setRows({row("Tools", 1, {reused})});
        settle();
        QVERIFY(shown<QLabel>(view, QStringLiteral("quitNote")).isEmpty());
        // The original instance is listed again and its note returns, so the rows in between hid
        // the note but did not delete it.
        store.setRows({row("Tools", 1, {child.dash})});
        settle();
        QCOMPARE(shown<QLabel>(view, QStringLiteral("quitNote")).size(), 1);
    }

    void cancelDoesNothingAndAPageLeftBeforeTheResultIsNotTouched() {
        Child child;
        QVERIFY(child.start(sleepy_));
        kv::DashStore store;
        store.setRows({row("Tools", 1, {child.dash})});
        // Made with new so that the test can delete the page while an end is still running. The
        // store is a local and outlives it.
        auto* view = new kv::AppsView(&store);
        view->toggleSelection(QStringLiteral("Tools"));
        settle();
        answerAlerts([](const QString&, const QString&, const QStringList& buttons) {
            return buttons.indexOf(QStringLiteral("Cancel"));
        });
        endButtonFor(*view, child.dash.pid)->click();
        settle();
        // Nothing is expected to happen, so there is nothing to wait for; the fixed time lets a
        // wrongly started end show itself.
        QTest::qWait(400);
        QCOMPARE(child.process.state(), QProcess::Running);
        QVERIFY(!view->quitNote(child.dash));

        answerAlerts([](const QString&, const QString&, const QStringList&) { return 0; });
        endButtonFor(*view, child.dash.pid)->click();
        QCoreApplication::processEvents(); // the question is answered, the end runs in the background
        delete view;                       // the page is left before the sentence comes back
        // The process must still end although the page is gone: only the note depends on the page,
        // not the ending.
        QTRY_VERIFY_WITH_TIMEOUT(child.process.state() == QProcess::NotRunning, 5000);
        QTest::qWait(100);
        QCoreApplication::processEvents(); // the late sentence finds no page and touches nothing
    }

    void pictures_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("ko") << QStringLiteral("ko");
    }
    void pictures() {
        QFETCH(QString, language);
        kt::useLanguage(language);
        kv::DashStore store;
        store.setLevelRaw(1);
        // Six processes are listed while the row below is given a count of 31. One entry cannot be
        // ended, so the pictures also show a protected process.
        QList<kv::DashProc> chrome{
            proc(4101, "Google Chrome Helper (Renderer)", 812, true, "Google Chrome"),
            proc(4102, "Google Chrome Helper (GPU)", 604, true, "Google Chrome"),
            proc(4100, "Google Chrome", 388, true),
            proc(4103, "Google Chrome Helper (Renderer)", 351, true, "Google Chrome"),
            proc(4104, "Google Chrome Helper", 122, true, "Google Chrome"),
            proc(4105, "chrome_crashpad_handler", 12, false),
        };
        // The raw labels are the same for both languages; the language set above decides the texts
        // the page shows for them.
        store.setRows({row("크롬", 3.4, chrome, 31), row("Cursor", 1.9, {}, 12), row("Docker", 1.4, {}, 6),
                       row("백그라운드 프로그램", 1.1, {}, 210), row("Slack", 0.8, {}, 5),
                       row("개발 서버(node)", 0.6, {}, 3), row("Gradle 데몬", 0.2, {}, 1)});
        // Selected before the window is made, so that its current page is the Apps page; otherwise
        // the cast below gives null.
        store.setSelection(kv::DashTab::apps);
        kv::DashboardView window(&store, [](int) {});
        auto* page = qobject_cast<kv::AppsView*>(window.currentPage());
        QVERIFY(page);
        // Opens the first row so that the texts of its details and process list are checked for
        // room and overlap too, at both window sizes.
        page->toggleSelection(QStringLiteral("크롬"));
        kt::shootWindow(window, QStringLiteral("apps-%1").arg(language));
        // Runs even if a check in shootWindow fails, since such a failure returns only from that
        // function.
        kt::useLanguage(QStringLiteral("en"));
    }
};

KELVRIN_TEST(AppsPageTest)
#include "tst_appspage.moc"
