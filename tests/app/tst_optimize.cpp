// The Optimize flow and the dashboard host, with the outside world replaced: requests dropped while
// one is under way, the storage scan served at any time, the plan sheet's answers, the run and its
// report, and what closing the window does to a waiting plan, the history and a running scan.
#include "apptestutil.h"
#include "scriptedrunner.h"
#include "testmain.h"

#include "app/appdelegate.h"
#include "app/dashservices.h"
#include "app/dashwindow.h"
#include "app/statusitem.h"
#include "core/clock.h"
#include "core/globals.h"
#include "core/history.h"
#include "dashboard/plansheet.h"
#include "platform/userdefaults.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QSemaphore>
#include <QThreadPool>
#include <QtTest>
#include <malloc.h>

// The bytes the allocator has handed out and not got back: the sanitizers' own count when they
// are built in, otherwise glibc's.
extern "C" __attribute__((weak)) size_t __sanitizer_get_current_allocated_bytes();

namespace {

// The sanitizer function is declared weak, so its address is null when no sanitizer runtime is
// linked in; testing the address picks the source, and a plain build still links. Only differences
// between two calls mean anything here, as the two sources count differently.
size_t heapInUse() {
    if (__sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
    return mallinfo2().uordblks;
}

// Builds a plan that touches nothing real. With both lines and skips empty it counts as an empty
// plan, which the flow drops; with skips alone it is kept but offers no work.
kv::Plan plan(const QString& title, const QStringList& lines, const QStringList& skips = {}, double mem = 0,
              double disk = 0, QStringList* ran = nullptr, const QStringList& results = {}) {
    kv::Plan p;
    p.title = title;
    p.lines = lines;
    p.skips = skips;
    p.mem = mem;
    p.disk = disk;
    // The closure keeps its own copies of title and results but only the pointer ran, so the
    // caller's list has to outlive the plan. Appending the title on each run lets a test check
    // both that a plan ran and in which order.
    p.run = [ran, title, results] {
        if (ran) ran->append(title);
        return results;
    };
    return p;
}

// The delegate with every outside thing replaced by a recorder.
struct Harness {
    // The callbacks set in the constructor capture this, so a Harness has to stay where it was
    // built. Their answers are read from the fields at call time, which lets a test change plans,
    // gates or snapshots after make().
    kv::AppDelegate::Hooks hooks;
    QList<int> codes;               // what plans were asked for
    kv::PlanSet plans;              // what the planner answers
    // The test thread calls release() after clean() has returned, so planning has to happen on
    // another thread; run on the test thread, the acquire would wait for ever.
    QSemaphore* planGate = nullptr; // holds plan building while set
    QSemaphore* scanGate = nullptr; // holds the storage scan while set
    QList<kv::StorageItem> scanItems;
    // Atomic because the scan hook counts from the scan's own thread while the test thread reads
    // it.
    QAtomicInt scans;
    QList<kv::ModalAlert> alerts;
    int alertAnswer = -1;
    QList<std::pair<QString, QString>> notes;
    // The sample hook returns this one when top is false and after when top is true, so a test can
    // give the two kinds of measurement different numbers.
    kv::Snapshot current = at::calmSnapshot();
    kv::Snapshot after = at::calmSnapshot();
    // Declared last and so destroyed first: the delegate goes while the recorders its hooks write
    // to are still there.
    std::unique_ptr<kv::AppDelegate> d;

    Harness() {
        hooks.tray = false;
        // No pause between the steps of a run and no delay before the biggest user is marked, so
        // the tests wait only for the event loop.
        hooks.runPause = 0;
        hooks.markCheckedDelayMs = 0;
        hooks.sample = [this](kv::TrackTable&, const std::optional<kv::Snapshot>&, bool top) {
            return top ? after : current;
        };
        hooks.plans = [this](int code, const kv::Snapshot&) {
            // Recorded before the gate blocks, so a request that reached the planner shows in
            // codes even while it is held there.
            codes.append(code);
            if (planGate) planGate->acquire();
            return plans;
        };
        hooks.scan = [this](qint64) {
            // Counted before the gate blocks: a test that sees the count rise knows the scan has
            // started, though it may not have finished.
            scans.ref();
            if (scanGate) scanGate->acquire();
            return scanItems;
        };
        hooks.alert = [this](const kv::ModalAlert& a) {
            alerts.append(a);
            return alertAnswer;
        };
        hooks.notify = [this](const QString& t, const QString& b) { notes.append({t, b}); };
        hooks.uptime = [] { return 100000.0; };
        hooks.registerLoginItem = [](const QString&) { return true; };
    }
    // Call it after current has been filled in, since the snapshot is handed over here. Tests that
    // change current later call setSnap() again.
    kv::AppDelegate& make() {
        d = std::make_unique<kv::AppDelegate>(false, hooks);
        d->setSnap(current);
        return *d;
    }
    // Looks the sheet up afresh on each call, because the sheet goes with its window. It is null
    // without a window or a sheet, so callers wait for it with a null check before asking whether
    // it is visible.
    kv::PlanSheet* sheet() const {
        return d->dashWindow() ? d->dashWindow()->findChild<kv::PlanSheet*>() : nullptr;
    }
};

} // namespace

// Qt Test calls init() and cleanup() around every test function and every data row. Each test
// keeps its Harness as a local, so the delegate is destroyed before cleanup() takes the temporary
// home away.
class OptimizeFlowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<kt::TempHome> home;

private slots:
    // The tests compare whole English sentences and a notification title that contains the
    // application name, so both are fixed here rather than taken from the machine.
    void init() {
        home = std::make_unique<kt::TempHome>();
        at::useLanguage("en");
        kv::appName = QStringLiteral("Kelvrin");
    }
    void cleanup() {
        home.reset();
        kv::defaults::clearRegisteredForTest();
    }

    void aSecondRequestIsDroppedAndAScanIsServedWhileBusy() {
        Harness h;
        // It starts with no permits, so the first planner stops at the gate and everything up to
        // release() happens while a request is under way.
        QSemaphore gate;
        h.planGate = &gate;
        h.plans.plans = {plan("Simulators", {"Shut down 2 simulators"})};
        h.plans.words = {kv::cleanupPlanSims};
        // Two jobs wait in the build queue, so every sample the flow applies shows " 2" too.
        h.current.queue.waiting = {kv::QueueEntry{}, kv::QueueEntry{}};
        h.after.queue.waiting = h.current.queue.waiting;
        kv::AppDelegate& d = h.make();
        d.statusItem()->setTitle(QStringLiteral(" 2"));

        d.clean(9);
        // Checked without waiting: busy has to be set before clean() returns, or a second click
        // could get in ahead of it.
        QVERIFY(d.busy());
        QCOMPARE(d.dash()->phase(), 1);
        QCOMPARE(d.statusItem()->title(), QStringLiteral(" Calculating…"));
        // Neither this request nor the dashboard's may reach the planner. The list of codes
        // further down proves it by holding a single 9.
        d.clean(9);
        d.dashboardAction(1);
        d.clean(20); // the storage scan runs whatever the optimizer does
        QVERIFY(d.dash()->storageScanning());
        // The planner is still held at its gate here, so this passes only if the scan does not
        // queue behind it.
        QTRY_COMPARE(h.scans.loadRelaxed(), 1);
        gate.release();

        // The plan is built on another thread and handed back through the event loop, which the
        // waiting macro keeps turning.
        QTRY_VERIFY(d.dash()->pending().has_value());
        QCOMPARE(h.codes, QList<int>{9});
        QCOMPARE(d.statusItem()->title(), QStringLiteral(" 2")); // given back
        // Busy and phase 1 cover the wait for the user's answer as well as the planning.
        QVERIFY(d.busy());
        QCOMPARE(d.dash()->phase(), 1);
        QVERIFY(d.dashboardVisible());
        QTRY_VERIFY(h.sheet() && h.sheet()->isVisible());

        // Waiting for the answer: still dropped.
        d.clean(9);
        // Gives a wrongly started planner time to record its code; checked at once, the list would
        // still look right.
        QTest::qWait(50);
        QCOMPARE(h.codes, QList<int>{9});

        // Refusing clears busy and runs nothing.
        QTest::mouseClick(h.sheet()->cancelButton(), Qt::LeftButton);
        QVERIFY(!d.busy());
        QCOMPARE(d.dash()->phase(), 0);
        QVERIFY(!d.dash()->pending());
        const QList<kv::HistoryRecord> records = kv::History::load();
        // Only records of kind "clean" matter, as the history may hold samples too.
        QVERIFY(std::none_of(records.cbegin(), records.cend(),
                             [](const kv::HistoryRecord& r) { return r.kind == "clean"; }));
        // A new request is taken again.
        gate.release();
        d.clean(9);
        QTRY_COMPARE(h.codes, (QList<int>{9, 9}));
        QTRY_VERIFY(d.dash()->pending().has_value());
    }

    void onlyTheTrashRequestIsPermanent_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("permanent");
        QTest::newRow("plain Optimize") << 9 << false;
        QTest::newRow("Trash") << 5 << true;
        QTest::newRow("simulators") << 1 << false;
        QTest::newRow("idle tools") << 2 << false;
        QTest::newRow("storage") << 3 << false;
        QTest::newRow("developer tools") << 4 << false;
        QTest::newRow("storage list") << 6 << false;
    }
    // Every row uses the same plan and the same trash word, so the flag can only follow from the
    // code of the request: 5 gives true and the others false.
    void onlyTheTrashRequestIsPermanent() {
        QFETCH(int, code);
        QFETCH(bool, permanent);
        Harness h;
        h.plans.plans = {plan("A plan", {"a line"}, {}, 0, 3 * kv::bytesPerGB)};
        h.plans.words = {kv::cleanupPlanTrash};
        kv::AppDelegate& d = h.make();
        d.clean(code);
        QTRY_VERIFY(d.dash()->pending().has_value());
        QCOMPARE(d.dash()->pending()->permanent, permanent);
        QCOMPARE(d.dash()->pending()->gain, QStringLiteral("Disk about 3.0GB"));
        // Answers the plan directly instead of through a button, so the test does not depend on
        // the sheet being shown.
        d.dash()->pending()->decide(false);
        QVERIFY(!d.busy());
    }

    // Follows one request to its end: plan, sheet, agreement, run, second measurement, then the
    // same result in the dashboard note, the notification, the history and the log.
    void agreeingRunsReportsAndRecords() {
        Harness h;
        QStringList ran;
        h.plans.plans = {
            plan("Simulators", {"Shut down 1"}, {}, kv::bytesPerGB, 0, &ran, {"Shut down 1: done"}),
            plan("Idle tools", {"End xcodebuild"}, {}, 2 * kv::bytesPerGB, 0, &ran, {"Ended 1"})};
        h.plans.words = {kv::cleanupPlanSims, kv::cleanupPlanProcs};
        // The "before" half of the report. Against the values in after, swap goes from 3.0GB to
        // 1.0GB and free disk from 100.0GB to 120.0GB.
        h.current.swapUsed = 3 * kv::bytesPerGB;
        h.current.disk = 100 * kv::bytesPerGB;
        h.current.procs = {
            at::proc(12, "/Applications/Cursor.app/Contents/MacOS/Cursor", 2 * kv::bytesPerGB)};
        h.after.swapUsed = kv::bytesPerGB;
        h.after.disk = 120 * kv::bytesPerGB;
        kv::AppDelegate& d = h.make();
        d.clean(9);
        QTRY_VERIFY(h.sheet() && h.sheet()->isVisible());
        // The sum over both plans: 1 GB from the first and 2 GB from the second.
        QCOMPARE(d.dash()->pending()->gain, QStringLiteral("Memory about 3.0GB"));
        QCOMPARE(d.dash()->pending()->items.size(), 2);
        // Later measurements do not change the "before" of the report.
        d.setSnap(h.after);
        QTest::mouseClick(h.sheet()->goButton(), Qt::LeftButton);
        // The click is handled at once, so phase 2 can be seen before the run has reported back.
        // The pending plan is gone by then, and busy stays set until the run ends.
        QCOMPARE(d.dash()->phase(), 2);
        QVERIFY(d.busy());
        QVERIFY(!d.dash()->pending());

        QTRY_VERIFY(!d.busy());
        QCOMPARE(d.dash()->phase(), 0);
        // The plans run in the order in which they were listed.
        QCOMPARE(ran, QStringList({"Simulators", "Idle tools"}));
        QCOMPARE(d.dash()->resultNote(),
                 QStringLiteral("Done · Swap 3.0GB → 1.0GB · Disk free 100.0GB → 120.0GB"));
        QCOMPARE(h.notes.size(), 1);
        QCOMPARE(h.notes[0].first, QStringLiteral("Kelvrin — cleanup finished"));
        // The notification has the lines each plan returned, in plan order, followed by the
        // measured differences. The dashboard note has the differences only.
        QCOMPARE(h.notes[0].second,
                 QStringLiteral("Shut down 1: done, Ended 1, Swap 3.0GB → 1.0GB, Disk free "
                                "100.0GB → 120.0GB"));
        QList<kv::HistoryRecord> cleans;
        for (const kv::HistoryRecord& r : kv::History::load())
            if (r.kind == "clean") cleans.append(r);
        QCOMPARE(cleans.size(), 1);
        QCOMPARE(cleans[0].note, QStringLiteral("Simulators + Idle tools"));
        QCOMPARE(cleans[0].plans, QStringList({"sims", "procs"}));
        // The record keeps both sides: the swap from when the plan was made, 3 GB, and the swap
        // measured after the run, 1 GB.
        QCOMPARE(cleans[0].preSwapUsed, std::optional<double>(3 * kv::bytesPerGB));
        QCOMPARE(cleans[0].swapUsed, kv::bytesPerGB);
        // The log line is Korean although the interface is set to English, and it joins its parts
        // with slashes where the notification uses commas.
        QFile log(kv::logPath);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll())
                    .contains("비우기 결과: Shut down 1: done / Ended 1 / Swap 3.0GB → 1.0GB / Disk free "
                              "100.0GB → 120.0GB"));
        // The biggest user is marked as dealt with after the run.
        QTRY_COMPARE(d.dash()->checkedRaw(), QStringLiteral("Cursor"));
        QVERIFY(d.dash()->checkedAt().isValid());
    }

    void nothingToDoTellsTheUser() {
        Harness h;
        h.plans.plans = {plan("Simulators", {}), plan("Idle tools", {})}; // both empty: dropped
        h.plans.words = {"sims", "procs"};
        kv::AppDelegate& d = h.make();
        // Set by hand because no refresh fills it in this test. The empty result has to mark this
        // same name as dealt with.
        d.dash()->setHeroRaw(QStringLiteral("Cursor"));
        d.clean(9);
        QTRY_COMPARE(h.alerts.size(), 1);
        QCOMPARE(h.alerts[0].message, QStringLiteral("Nothing to clean up right now"));
        QCOMPARE(h.alerts[0].info, QStringLiteral("Nothing met the safe conditions, so nothing was done."));
        QVERIFY(!d.busy());
        QCOMPARE(d.dash()->phase(), 0);
        QCOMPARE(d.dash()->resultNote(), QStringLiteral("Nothing to clean up right now"));
        QCOMPARE(d.dash()->checkedRaw(), QStringLiteral("Cursor"));
        QVERIFY(!d.dash()->pending());
        // The alert is enough; a request with nothing to show must not open the dashboard.
        QVERIFY(!d.dashWindow());
    }

    // Skips alone keep a plan from being dropped, so the user learns why nothing can be done. With
    // no work there is nothing to agree to: the sheet has no go button, and its cancel button
    // reads OK.
    void plansWithOnlySkipsEndWithTheirOkButton() {
        Harness h;
        h.plans.plans = {plan("Idle tools", {}, {"xcodebuild: used 3 minutes ago"})};
        h.plans.words = {"procs"};
        kv::AppDelegate& d = h.make();
        d.clean(9);
        QTRY_VERIFY(h.sheet() && h.sheet()->isVisible());
        QVERIFY(!d.dash()->pending()->hasWork());
        QVERIFY(!h.sheet()->goButton());
        QCOMPARE(h.sheet()->cancelButton()->text(), QStringLiteral("OK"));
        QTest::keyClick(h.sheet(), Qt::Key_Return);
        QVERIFY(!d.busy());
        QVERIFY(!d.dash()->pending());
    }

    // An amount of zero is left out altogether, and two amounts are joined by a middle dot. The
    // 350 * 1048576 bytes show as 350MB, not as a fraction of a GB.
    void gainText_data() {
        QTest::addColumn<double>("mem");
        QTest::addColumn<double>("disk");
        QTest::addColumn<QString>("gain");
        QTest::newRow("none") << 0.0 << 0.0 << "";
        QTest::newRow("memory only") << 1.2 * kv::bytesPerGB << 0.0 << "Memory about 1.2GB";
        QTest::newRow("disk only") << 0.0 << 350 * 1048576.0 << "Disk about 350MB";
        QTest::newRow("both") << 1.2 * kv::bytesPerGB << 350 * 1048576.0
                              << "Memory about 1.2GB · Disk about 350MB";
    }
    void gainText() {
        QFETCH(double, mem);
        QFETCH(double, disk);
        QFETCH(QString, gain);
        // Summed over the plans.
        QCOMPARE(kv::pendingGainText(
                     {plan("a", {"x"}, {}, mem / 2, disk / 4), plan("b", {"y"}, {}, mem / 2, disk * 3 / 4)}),
                 gain);
    }

    void theWordsOfEachCode_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("9") << 9 << QStringList{"sims", "procs", "devs"};
        // A code without a meaning of its own gets the same three words as 9.
        QTest::newRow("other") << 42 << QStringList{"sims", "procs", "devs"};
        QTest::newRow("1") << 1 << QStringList{"sims"};
        QTest::newRow("2") << 2 << QStringList{"procs"};
        QTest::newRow("3") << 3 << QStringList{"storage"};
        QTest::newRow("4") << 4 << QStringList{"devs"};
        QTest::newRow("5") << 5 << QStringList{"trash"};
        QTest::newRow("6") << 6 << QStringList{"storage"};
    }
    void theWordsOfEachCode() {
        QFETCH(int, code);
        QFETCH(QStringList, words);
        kt::ScriptedRunner runner; // no tool is there
        const kv::PlanSet set = kv::plansForCode(code, at::calmSnapshot());
        QCOMPARE(set.words, words);
        // There is one plan for each word even when nothing was found. Empty plans leave the set
        // only in withoutEmptyPlans().
        QCOMPARE(set.plans.size(), words.size());
        // With nothing to do every plan is dropped.
        QVERIFY(kv::withoutEmptyPlans(set).plans.isEmpty());
    }
};

class DashboardHostTest : public QObject {
    Q_OBJECT
    std::unique_ptr<kt::TempHome> home;

    // The window goes away through the event loop after close(), hence the wait. Pointers to the
    // window or its sheet taken before this call must not be used after it.
    static void closeWindow(kv::AppDelegate& d) {
        QVERIFY(d.dashWindow());
        d.dashWindow()->close();
        QTRY_VERIFY(!d.dashWindow());
    }

private slots:
    void init() {
        home = std::make_unique<kt::TempHome>();
        at::useLanguage("en");
    }
    void cleanup() {
        home.reset();
        kv::defaults::clearRegisteredForTest();
    }

    void closingWhilePlanWaitsNeverLeavesTheAppBusyForGood() {
        Harness h;
        h.plans.plans = {plan("Simulators", {"Shut down 2 simulators"})};
        h.plans.words = {"sims"};
        kv::AppDelegate& d = h.make();
        d.clean(9);
        QTRY_VERIFY(h.sheet() && h.sheet()->isVisible());
        // The id is kept, not the sheet: the sheet goes with the window, and only the id can show
        // that a later sheet carries the same plan.
        const QUuid id = d.dash()->pending()->id;

        closeWindow(d);
        // Closing answers nothing: the plan waits.
        QVERIFY(d.busy());
        QVERIFY(d.dash()->pending());

        // The next request brings the waiting plan back instead of vanishing without a word.
        d.clean(9);
        QTRY_VERIFY(h.sheet() && h.sheet()->isVisible());
        QCOMPARE(h.sheet()->planId(), id);
        // Still a single code, so the second request showed the waiting plan and did not build a
        // new one.
        QCOMPARE(h.codes, QList<int>{9});
        closeWindow(d);

        // Opening the window shows it too, and the answer ends the wait.
        d.showDashboard();
        QTRY_VERIFY(h.sheet() && h.sheet()->isVisible());
        // Escape refuses the plan, which is what finally clears busy and the phase.
        QTest::keyClick(h.sheet(), Qt::Key_Escape);
        QVERIFY(!d.busy());
        QCOMPARE(d.dash()->phase(), 0);
    }

    // Three samples and one cleanup are written, so the history holds at least four records and
    // the cleanup log exactly one.
    void reopeningWithinAMinuteShowsTheHistoryAgain() {
        for (int i = 0; i < 3; ++i)
            QVERIFY(kv::History::append(kv::HistoryRecord::make(at::calmSnapshot(), "sample", {})));
        QVERIFY(kv::History::append(
            kv::HistoryRecord::make(at::calmSnapshot(), "clean", "Simulators", nullptr, {"sims"})));
        Harness h;
        kv::AppDelegate& d = h.make();
        d.showDashboard();
        QVERIFY(d.dash()->history().size() >= 4);
        QCOMPARE(d.dash()->cleanLog().size(), 1);
        // Put in by hand, so the empty list after the close proves that it was cleared.
        d.dash()->setRows({kv::DashRow{}});
        closeWindow(d);
        QVERIFY(d.dash()->history().isEmpty());
        QVERIFY(d.dash()->cleanLog().isEmpty());
        QVERIFY(d.dash()->rows().isEmpty());
        QVERIFY(d.dash()->storageItems().isEmpty());
        // With the window closed the timer ticks once in 60000 ms, a minute. Reopening before the
        // next tick has to load the history itself, or the lists would stay empty until then.
        QCOMPARE(d.timer()->interval(), 60000);

        d.showDashboard(); // a moment later
        QVERIFY(d.dash()->history().size() >= 4);
        QCOMPARE(d.dash()->cleanLog().size(), 1);
    }

    // The gate holds the scan while the window closes, so its result arrives when no window is
    // there to show it.
    void aScanFinishingAfterTheCloseDoesNotRefillTheLists() {
        Harness h;
        QSemaphore gate;
        h.scanGate = &gate;
        kv::StorageItem item;
        item.category = QStringLiteral("브라우저 캐시");
        item.title = QStringLiteral("Firefox");
        item.path = home->file("Library/Caches/Firefox");
        item.bytes = 1e8;
        h.scanItems = {item};
        kv::AppDelegate& d = h.make();
        d.showDashboard();
        d.dashboardAction(20);
        d.dashboardAction(20); // one scan at a time
        // Seeing one scan here means it has started and is held, or about to be held, at the gate
        // before the window closes.
        QTRY_COMPARE(h.scans.loadRelaxed(), 1);
        closeWindow(d);
        gate.release();
        QTRY_VERIFY(!d.dash()->storageScanning());
        QVERIFY(d.dash()->storageItems().isEmpty());
        // The time of the scan stays unset as well, so the dropped result does not pass for a
        // finished scan.
        QVERIFY(!d.dash()->storageAt().isValid());

        // With the window open the result fills the list.
        d.showDashboard();
        // The permit is given before the request, so this scan runs straight through.
        gate.release();
        d.clean(20);
        QTRY_VERIFY(!d.dash()->storageScanning());
        QCOMPARE(d.dash()->storageItems().size(), 1);
        QVERIFY(d.dash()->storageAt().isValid());
        // Three requests but two scans: the second request came while the first scan was running
        // and was dropped.
        QCOMPARE(h.scans.loadRelaxed(), 2);
    }

    // Web content is the largest at 5 GB but is shared by many apps, so it goes into the note, and
    // Cursor with 2 GB becomes the biggest user.
    void refreshCopiesTheSnapshotIntoTheStore() {
        Harness h;
        h.current.procs = {
            at::proc(10, "/System/Library/Frameworks/WebKit.framework/com.apple.WebKit.WebContent",
                     5 * kv::bytesPerGB),
            at::proc(11, "/usr/sbin/somedaemon", 1 * kv::bytesPerGB),
            at::proc(12, "/Applications/Cursor.app/Contents/MacOS/Cursor", 2 * kv::bytesPerGB)};
        h.current.queue.running = {kv::QueueEntry{"build", 77, 0, {}}};
        h.current.queue.waiting = {kv::QueueEntry{"a", 78, 0, {}}, kv::QueueEntry{"b", 79, 0, {}}};
        kv::AppDelegate& d = h.make();
        d.refreshDashboard();
        kv::DashStore& s = *d.dash();
        QCOMPARE(s.heroRaw(), QStringLiteral("Cursor"));
        QCOMPARE(s.heroBytes(), 2 * kv::bytesPerGB);
        QCOMPARE(s.heroCount(), qint64(1));
        QCOMPARE(s.sharedNote(),
                 QStringLiteral("WebKit (shared) 5.0GB is shared by many apps, so it is not counted here."));
        QCOMPARE(s.queueRunning(), qint64(1));
        QCOMPARE(s.queueWaiting(), qint64(2));
        QCOMPARE(s.score(), 100);
        // Background programs stay in the rows, web content does not.
        QStringList raws;
        for (const kv::DashRow& r : s.rows())
            raws.append(r.raw);
        // The raw name of the background group stays Korean under an English interface: it is a
        // key, not text for display.
        QCOMPARE(raws, QStringList({"Cursor", "백그라운드 프로그램"}));
        // The path is cut back to the .app bundle from that of the program inside it.
        QCOMPARE(s.appPaths().value("Cursor"), QStringLiteral("/Applications/Cursor.app"));

        // Without a biggest user the hero keeps its values; a smaller web content gives no note.
        h.current.procs = {
            at::proc(11, "/usr/sbin/somedaemon", 1 * kv::bytesPerGB),
            at::proc(10, "/System/Library/Frameworks/WebKit.framework/com.apple.WebKit.WebContent", 1e9)};
        d.setSnap(h.current);
        d.refreshDashboard();
        QCOMPARE(s.heroRaw(), QStringLiteral("Cursor"));
        QCOMPARE(s.sharedNote(), QString());
    }

    void theWindowKeepsItsFrame() {
        Harness h;
        kv::AppDelegate& d = h.make();
        d.showDashboard();
        kv::DashboardWindow* w = d.dashWindow();
        QCOMPARE(w->windowTitle(), QStringLiteral("Kelvrin"));
        QCOMPARE(w->minimumSize(), QSize(1000, 560));
        // The first height is not checked here, because it depends on the screen; windowHeights()
        // covers that calculation.
        QCOMPARE(w->width(), 1120);
        // Larger than the minimum and different from the default width, so the size seen after
        // reopening can only come from the saved frame.
        w->resize(1300, 700);
        closeWindow(d);
        QVERIFY(!kv::defaults::stringValue(kv::dashboardFrameName).isEmpty());
        d.showDashboard();
        QCOMPARE(d.dashWindow()->size(), QSize(1300, 700));
    }

    // Every page opened and left many times while the store updates, with the window closed and
    // opened again in between, leaves nothing behind: after a first round (which fills what lives
    // for the whole run) the widgets, the objects and the heap stay where they were. LeakSanitizer
    // checks at the end of the run what nothing holds any more.
    void openingAndLeavingEveryPageLeavesNothingBehind() {
        kt::ScriptedRunner runner; // no tool of the machine runs
        Harness h;
        // The Uninstall and AI pages too; every question a page asks is cancelled.
        kv::installDashboardServices([](const QString&, const QString&, const QStringList&) { return -1; });
        kv::AppDelegate& d = h.make();
        // Lets background work finish, runs the event loop so its results arrive, then deletes
        // what is waiting in deleteLater(). Each step can cause more of the others, so the
        // sequence is repeated five times.
        const auto settle = [] {
            for (int i = 0; i < 5; ++i) {
                QThreadPool::globalInstance()->waitForDone(10000);
                QTest::qWait(20);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        };
        // Widgets anywhere, and the objects below the application (without the timers of calls
        // still due, which go when they fire, and the gestures Qt keeps for widgets as it sees
        // fit), the delegate and the window.
        const auto counts = [&d] {
            qsizetype application = 0;
            for (QObject* o : qApp->findChildren<QObject*>())
                if (qstrcmp(o->metaObject()->className(), "QSingleShotTimer") != 0 &&
                    !o->inherits("QGesture"))
                    ++application;
            // The order of the four numbers matters, as noMoreThan() compares them place by place.
            // The last is 0 when no window is open, so open and closed states need separate
            // baselines.
            return QList<qsizetype>{QApplication::allWidgets().size(), application,
                                    d.findChildren<QObject*>().size(),
                                    d.dashWindow() ? d.dashWindow()->findChildren<QObject*>().size() : 0};
        };
        // Objects may go later than they were let go of (gestures, timers), never stay for good.
        const auto noMoreThan = [](const QList<qsizetype>& now, const QList<qsizetype>& then) {
            for (qsizetype i = 0; i < now.size(); ++i)
                if (now[i] > then[i]) return false;
            return true;
        };
        const auto text = [](const QList<qsizetype>& now, const QList<qsizetype>& then) {
            QStringList a, b;
            for (qsizetype i = 0; i < now.size(); ++i) {
                a << QString::number(now[i]);
                b << QString::number(then[i]);
            }
            return QStringLiteral("now %1, after the first round %2").arg(a.join(' '), b.join(' '));
        };
        // Two baselines, both from round 1: open is taken after its first pass and closed after
        // its window has gone.
        QList<qsizetype> open;
        QList<qsizetype> closed;
        size_t heap = 0;
        // Round 0 only warms up. The open window is then compared 20 times, twice in round 1 and
        // three times in each of rounds 2 to 7, and the closed state six times.
        const int rounds = 8;
        for (int round = 0; round < rounds; ++round) {
            d.showDashboard();
            QVERIFY(d.dashWindow());
            for (int pass = 0; pass < 3; ++pass) {
                for (kv::DashTab tab : kv::allDashTabs()) {
                    d.dash()->setSelection(tab);
                    // Over the three passes the inner tab goes 0, 1, 0, so each is opened and
                    // left.
                    if (tab == kv::DashTab::overview) d.dash()->setOverviewTab(pass % 2);
                    if (tab == kv::DashTab::tips) d.dash()->setTipsTab(pass % 2);
                    // A new sample: other users, other sizes.
                    h.current.procs = {
                        at::proc(100 + round, "/opt/Cursor/cursor", (2 + pass) * kv::bytesPerGB),
                        at::proc(200 + pass, "/usr/bin/python3", 1e9 + round * 1e7),
                        at::proc(300, "/usr/sbin/somedaemon", 5e8)};
                    // The values move with both round and pass, so the pages have something new to
                    // show. In round 2, pass 1, Cursor has 3 GB, python3 1.02e9 bytes and swap is
                    // 3e8.
                    h.current.swapUsed = (round + pass) * 1e8;
                    d.setSnap(h.current);
                    d.refreshDashboard();
                    QTest::qWait(5);
                }
                // Measured on a fresh Overview (the pass ended on another page).
                d.dash()->setOverviewTab(0);
                d.dash()->setSelection(kv::DashTab::overview);
                settle();
                if (round == 1 && pass == 0) open = counts();
                if (round >= 1 && !(round == 1 && pass == 0))
                    QVERIFY2(noMoreThan(counts(), open), qPrintable(text(counts(), open)));
            }
            closeWindow(d);
            settle();
            if (round == 1) {
                closed = counts();
                // Taken with the window closed and everything settled, the same state in which the
                // last measurement is made.
                heap = heapInUse();
            }
            if (round > 1) QVERIFY2(noMoreThan(counts(), closed), qPrintable(text(counts(), closed)));
        }
        // A page's widgets are tens of kilobytes; Qt's pixmap cache keeps a few of its keys.
        const size_t grown = heapInUse() > heap ? heapInUse() - heap : 0;
        // Each page is visited 18 times after the baseline, three passes in each of six rounds. A
        // loss of 15 KB on each visit would add up to 270 KB and fail.
        QVERIFY2(grown < 256 * 1024, qPrintable(QStringLiteral("the heap grew by %1 bytes").arg(grown)));
    }

    void windowHeights_data() {
        QTest::addColumn<int>("available");
        QTest::addColumn<int>("height");
        // The -1 in the last row stands for having no screen, as an int column cannot hold an
        // empty optional; the test turns any negative number into one.
        QTest::newRow("900") << 900 << 820;
        QTest::newRow("700") << 700 << 660;
        QTest::newRow("no screen") << -1 << 760;
    }
    void windowHeights() {
        QFETCH(int, available);
        QFETCH(int, height);
        QCOMPARE(kv::dashboardHeight(available < 0 ? std::nullopt : std::optional<int>(available)), height);
    }
};

// Both classes carry Q_OBJECT inside a .cpp file, so the moc output has to be included here, after
// their definitions; without it their meta-object code would be missing at link time.
KELVRIN_TEST(OptimizeFlowTest)
KELVRIN_TEST(DashboardHostTest)
#include "tst_optimize.moc"
