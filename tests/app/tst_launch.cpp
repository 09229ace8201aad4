// The sampling loop's decisions, the launch, the first-run welcome, the login item and the relaunch.
#include "apptestutil.h"
#include "scriptedrunner.h"
#include "testmain.h"

#include "app/appdelegate.h"
#include "app/autostart.h"
#include "app/dashwindow.h"
#include "app/relaunch.h"
#include "app/statusitem.h"
#include "app/welcome.h"
#include "core/clock.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/text/text.h"
#include "platform/userdefaults.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <thread>
#include <unistd.h>

namespace {

// Checks how the application starts, samples, greets, registers itself at login and starts again.
// Most tests build a kv::AppDelegate on the hooks of Fakes, so samples, alerts, scans and plans
// come from the test; a sample that is handed the previous snapshot counts as light, one without
// it as full. Samples arrive later than the call that asked for them, so results are awaited with
// QTRY macros. The decisions and texts behind this are also checked alone, as plain functions over
// tables, and the login entry and the relaunch shell work on real files and processes.
struct SampleCall {
    bool light = false;
    bool top = false;
};

// The hooks point back into this object, so it is declared before the delegate that uses them and
// must not be copied. A test that needs another answer replaces a single hook before it builds the
// delegate.
struct Fakes {
    kv::AppDelegate::Hooks hooks;
    QList<SampleCall> calls;
    // Held by the sample hook while it records a call and by takeCalls() while it empties the
    // list, as samples run on the delegate's work queue.
    QMutex mutex;
    kv::Snapshot current = at::calmSnapshot();
    QList<kv::ModalAlert> alerts;
    int registrations = 0;
    // Far above the 240 seconds that count as soon after boot, so a launch by hand opens the
    // window unless a test lowers this.
    double uptime = 100000;

    Fakes() {
        hooks.tray = false;
        hooks.sample = [this](kv::TrackTable&, const std::optional<kv::Snapshot>& previous, bool top) {
            QMutexLocker lock(&mutex);
            calls.append({previous.has_value(), top});
            // A light sample hands back what it was given and a full one hands back current, so a
            // change to current shows up only after the next full sample.
            return previous ? *previous : current;
        };
        hooks.alert = [this](const kv::ModalAlert& a) {
            alerts.append(a);
            // 1 is the second button, "Later" in the welcome, so a greeting starts no optimization
            // unless a test answers 0.
            return 1;
        };
        hooks.scan = [](qint64) { return QList<kv::StorageItem>{}; };
        hooks.plans = [](int, const kv::Snapshot&) { return kv::PlanSet{}; };
        hooks.uptime = [this] { return uptime; };
        hooks.registerLoginItem = [this](const QString&) {
            ++registrations;
            return false; // a failed registration is still not tried again
        };
        hooks.notify = [](const QString&, const QString&) {};
    }
    // Takes the list out and leaves an empty one behind in one step under the lock, so no call is
    // lost or seen twice.
    QList<SampleCall> takeCalls() {
        QMutexLocker lock(&mutex);
        return std::exchange(calls, {});
    }
};

// With lines set to false the plan has only a skipped entry and so nothing to do; the welcome must
// leave such a plan out, whatever gain it names.
kv::Plan linedPlan(const QString& title, double mem, double disk, bool lines = true) {
    kv::Plan p;
    p.title = title;
    if (lines)
        p.lines = {"x"};
    else
        p.skips = {"in use"};
    p.mem = mem;
    p.disk = disk;
    return p;
}

// The category is the Korean text in English tests too: it is the key by which the welcome finds
// browser caches, not a text that follows the language.
kv::StorageItem cache(double bytes, bool include, const QString& category = QStringLiteral("브라우저 캐시")) {
    kv::StorageItem i;
    i.category = category;
    i.bytes = bytes;
    i.include = include;
    return i;
}

} // namespace

// Covers when a sample is full or light and when the window opens at launch, first as rules in
// tables and then, for sampling, through a running delegate.
class TickTest : public QObject {
    Q_OBJECT
    std::unique_ptr<kt::TempHome> home;

private slots:
    void init() { home = std::make_unique<kt::TempHome>(); }
    // The loop tests set a clock that reads one of their local variables, so it must not stay in
    // place for the next test.
    void cleanup() {
        kv::Clock::setForTest({});
        home.reset();
    }

    // Level 0 is green, 1 yellow and 2 red. A forced or visible tick is full at once; otherwise
    // the time since the last full sample decides, with a limit of 900 seconds when green, 120
    // when yellow or red and 60 with auto-kill on. Each limit is inclusive, as the rows on both
    // sides of 900 and 60 show.
    void decision_data() {
        QTest::addColumn<double>("sinceFull");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("autoKill");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("full");
        QTest::addColumn<bool>("top");
        QTest::addColumn<bool>("fast");
        // distantPast stands for "no full sample yet", so the first tick is full with nothing else
        // asking for it.
        QTest::newRow("first tick") << kv::distantPast << false << false << false << 0 << true << false
                                    << false;
        QTest::newRow("visible: always full, top, fast")
            << 1.0 << false << true << false << 0 << true << true << true;
        QTest::newRow("green hidden: light before 900 s")
            << 899.0 << false << false << false << 0 << false << false << false;
        QTest::newRow("green hidden: full at 900 s")
            << 900.0 << false << false << false << 0 << true << false << false;
        // The pressure is green here, so without auto-kill the limit would be 900 seconds and this
        // tick would be light.
        QTest::newRow("auto-kill: full at 60 s")
            << 60.0 << false << false << true << 0 << true << false << false;
        QTest::newRow("auto-kill: light before")
            << 59.0 << false << false << true << 0 << false << false << false;
        // top is set although the sample is light: it follows the level and the visible window,
        // not the choice between full and light.
        QTest::newRow("yellow: light before 120 s")
            << 119.0 << false << false << false << 1 << false << true << false;
        QTest::newRow("red: full at 120 s with top")
            << 120.0 << false << false << false << 2 << true << true << false;
        // Forcing makes the sample full but changes neither top nor the timer, as nobody is
        // looking at the window.
        QTest::newRow("forced, green, hidden: full without top")
            << 5.0 << true << false << false << 0 << true << false << false;
    }
    void decision() {
        QFETCH(double, sinceFull);
        QFETCH(bool, force);
        QFETCH(bool, visible);
        QFETCH(bool, autoKill);
        QFETCH(int, level);
        QFETCH(bool, full);
        QFETCH(bool, top);
        QFETCH(bool, fast);
        const double now = 1800000000;
        // The marker is passed on as it is; a real age is taken from now, so 899 becomes a last
        // full sample at 1799999101.
        const double lastFull = sinceFull == kv::distantPast ? kv::distantPast : now - sinceFull;
        const kv::TickPlan t =
            kv::tickPlan(now, lastFull, force, visible, autoKill, static_cast<kv::Level>(level));
        QCOMPARE(t.full, full);
        QCOMPARE(t.top, top);
        QCOMPARE(t.fast, fast);
    }

    // Runs the same rules through the delegate and reads from the recorded calls which kind of
    // sample was taken. Each step waits for its call before the clock moves on, or two refreshes
    // could fall together.
    void theLoopSamplesAsDecided() {
        double now = 1800000000;
        kv::Clock::setForTest([&now] { return now; });
        Fakes f;
        kv::AppDelegate d(false, f.hooks);
        d.refresh(false); // the first tick: full
        QTRY_COMPARE(f.calls.size(), 1);
        QCOMPARE(d.timer()->interval(), 60000);
        now += 60;
        // 60 seconds is the auto-kill limit, but auto-kill is off here, so the green limit of 900
        // holds.
        d.refresh(false); // green, hidden, 60 s later: light
        QTRY_COMPARE(f.calls.size(), 2);
        now += 1;
        d.refresh(true); // forced: full, still no top, still the slow timer
        QTRY_COMPARE(f.calls.size(), 3);
        const QList<SampleCall> calls = f.takeCalls();
        QCOMPARE(calls[0].light, false);
        QCOMPARE(calls[1].light, true);
        QCOMPARE(calls[1].top, false);
        QCOMPARE(calls[2].light, false);
        QCOMPARE(calls[2].top, false);
        QCOMPARE(d.timer()->interval(), 60000);
        // A single-shot timer fires once per start, so the interval can be chosen anew for each
        // tick.
        QVERIFY(d.timer()->isSingleShot());

        // The status item shows what came back.
        f.current.queue.waiting = {kv::QueueEntry{"a", 5, 0, {}}, kv::QueueEntry{"b", 6, 0, {}},
                                   kv::QueueEntry{"c", 7, 0, {}}};
        // A pressure value of 4 comes out as level 2, red, and the three waiting entries as the
        // number in the title.
        f.current.kernel = 4;
        // Forced, because the clock has not moved since the last full sample: a light one would
        // bring back the old snapshot with no queue.
        d.refresh(true);
        QTRY_COMPARE(d.statusItem()->title(), QStringLiteral(" 3"));
        QCOMPARE(d.lastGaugeLevel(), 2);
        QCOMPARE(d.statusItem()->gaugeLevel(), 2);
    }

    // What is shown is the newest full measurement's: a light sample queued before the menu's
    // full sample came back brings its counters, not the older process list it was given.
    void aLightSampleNeverBringsBackAnOlderProcessList() {
        double now = 1800000000;
        kv::Clock::setForTest([&now] { return now; });
        Fakes f;
        f.current.procs = {at::proc(100, "/usr/bin/old-tool", 5.0 * kv::bytesPerGB)};
        // Keeps the hook of Fakes for full samples, so those still come from current; only light
        // samples get the new behaviour.
        const auto full = f.hooks.sample;
        f.hooks.sample = [&](kv::TrackTable& t, const std::optional<kv::Snapshot>& previous, bool top) {
            if (!previous) return full(t, previous, top);
            kv::Snapshot light = *previous;
            // A value no other sample carries, so the test can tell when the light sample has come
            // back, apart from the process list.
            light.swapUsed = 123; // a counter of this sample
            return light;
        };
        kv::AppDelegate d(false, f.hooks);
        d.refresh(false); // the first tick: full
        QTRY_COMPARE(d.snap().procs.size(), 1);
        // Starts at zero, so the job below blocks until release(). The light sample waits behind
        // it, already holding the old list of one process.
        QSemaphore lightMayRun;
        d.work().async([&lightMayRun] { lightMayRun.acquire(); }); // the work queue is busy a while
        now += 60;
        d.refresh(false); // green and hidden: light, given the list above
        f.current.procs = {at::proc(200, "/usr/bin/new-tool", 133 * 1048576.0),
                           at::proc(201, "/usr/bin/other", 1e9)};
        d.rebuildMenu(); // the menu's full sample, off the work queue
        // Two processes can come only from the menu's full sample, which proves that it arrived
        // while the light one was still waiting.
        QTRY_COMPARE(d.snap().procs.size(), 2);
        lightMayRun.release();
        // Once the counter is there the light sample has been taken in, and only then does the
        // size of the list say whether the newer one was kept.
        QTRY_COMPARE(d.snap().swapUsed, 123.0);
        QCOMPARE(d.snap().procs.size(), 2);
        QCOMPARE(d.snap().procs.first().pid, 200);
    }

    // 240 seconds after boot is the first moment at which a launch by hand opens the window. A
    // login item opens nothing, with or without a tray. Without a tray a launch by hand opens it
    // even at 10 seconds, since there is no icon to open it from.
    void launchDecisions_data() {
        QTest::addColumn<double>("uptime");
        QTest::addColumn<bool>("login");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("opens");
        QTest::newRow("soon after boot") << 239.0 << false << true << false;
        QTest::newRow("by hand later") << 240.0 << false << true << true;
        QTest::newRow("login item later") << 5000.0 << true << true << false;
        QTest::newRow("no tray, by hand") << 10.0 << false << false << true;
        QTest::newRow("no tray, login item") << 10.0 << true << false << false;
    }
    void launchDecisions() {
        QFETCH(double, uptime);
        QFETCH(bool, login);
        QFETCH(bool, tray);
        QFETCH(bool, opens);
        QCOMPARE(kv::opensDashboardAtLaunch(uptime, login, tray), opens);
    }
};

// These tests run whole launches in real time, so the waits follow the delays of the launch
// itself.
class LaunchTest : public QObject {
    Q_OBJECT
    std::unique_ptr<kt::TempHome> home;

private slots:
    void init() {
        home = std::make_unique<kt::TempHome>();
        at::useLanguage("en");
    }
    // Registered defaults and the busy hook belong to the process and not to the home folder, so a
    // new home alone would not clear them for the next test.
    void cleanup() {
        home.reset();
        kv::defaults::clearRegisteredForTest();
        kv::setAppBusyHook({});
    }

    void theLaunchSequence() {
        // Lives outside the inner block, so the counts of registrations and alerts run on from the
        // first launch into the second.
        Fakes f;
        {
            // The block ends the first delegate before the second is built, as a real quit and
            // start would.
            kv::AppDelegate d(false, f.hooks);
            d.applicationDidFinishLaunching(false);
            QVERIFY(kv::defaults::boolValue("alerts"));
            QVERIFY(!kv::defaults::boolValue("autoKill"));
            QVERIFY(!kv::defaults::hasValue("alerts")); // registered, not stored
            QVERIFY(QDir(kv::heavyDir + "/slots").exists());
            QVERIFY(QDir(kv::heavyDir + "/waiting").exists());
            QCOMPARE(f.registrations, 1);
            // Stored although the fake reported a failure; this is why the second launch leaves
            // the count at one.
            QVERIFY(kv::defaults::boolValue("loginRegistered"));
            QTRY_COMPARE(f.calls.size(), 1); // the first sample
            QVERIFY(!kv::appBusy());
            // The dashboard 1.5 s later, the welcome after 4 s.
            QVERIFY(!d.dashWindow());
            QTRY_VERIFY_WITH_TIMEOUT(d.dashboardVisible(), 3000);
            QTRY_COMPARE_WITH_TIMEOUT(f.alerts.size(), 1, 6000);
            QCOMPARE(f.alerts[0].message, QStringLiteral("Welcome to Kelvrin"));
            QVERIFY(kv::defaults::boolValue("firstRunShown"));
            QFile log(kv::logPath);
            QVERIFY(log.open(QIODevice::ReadOnly));
            QVERIFY(log.readAll().contains(" 시작\n"));
        }
        // The second launch registers nothing and greets no one; a login-item launch opens nothing.
        kv::AppDelegate again(false, f.hooks);
        again.applicationDidFinishLaunching(true);
        // Longer than the 1.5 seconds after which a launch by hand opens the dashboard, so a
        // window opened by mistake would be there by now.
        QTest::qWait(2000);
        QCOMPARE(f.registrations, 1);
        QVERIFY(!again.dashWindow());
        QCOMPARE(f.alerts.size(), 1);
    }

    // heavy/ or a level in it that is a link, a file or another user's folder: the launch makes
    // nothing through it and the jobs' limit is not written there, as heavy.sh refuses it too.
    void theQueueFoldersAreMadeOnlyInFoldersOfOurOwn_data() {
        QTest::addColumn<QString>("level"); // the folder below heavy/ that is replaced ("" for heavy/)
        QTest::addColumn<QString>("kind");
        QTest::newRow("heavy a link to a user folder") << QString() << "link";
        // The link points at a folder that does not exist, so making folders through it would
        // create "gone" inside the user's folder; the test looks for that name afterwards.
        QTest::newRow("heavy a dangling link") << QString() << "dangling link";
        QTest::newRow("heavy a file") << QString() << "file";
        QTest::newRow("heavy another user's folder") << QString() << "foreign";
        QTest::newRow("slots a link to a user folder") << "slots"
                                                       << "link";
        QTest::newRow("waiting a link to a user folder") << "waiting"
                                                         << "link";
    }
    // Puts the wrong thing in place of heavy/ or one of its levels, launches, and then checks
    // three things: nothing appeared behind it, the limit was stored only when heavy/ itself is
    // sound, and the log says so.
    void theQueueFoldersAreMadeOnlyInFoldersOfOurOwn() {
        QFETCH(QString, level);
        QFETCH(QString, kind);
        if (kind == "foreign" && ::geteuid() != 0) QSKIP("giving a folder to another user needs root");
        const QString target = home->file("Documents/projects");
        QVERIFY(QDir().mkpath(target));
        const QString replaced = level.isEmpty() ? kv::heavyDir : kv::heavyDir + "/" + level;
        // Only the parent is made, because the link or file has to take the place of the folder
        // itself.
        QVERIFY(QDir().mkpath(QFileInfo(replaced).absolutePath()));
        if (kind == "link") QVERIFY(QFile::link(target, replaced));
        if (kind == "dangling link") QVERIFY(QFile::link(target + "/gone", replaced));
        if (kind == "file") QVERIFY(kt::writeFile(replaced, "not a folder\n"));
        if (kind == "foreign") {
            QVERIFY(QDir().mkpath(replaced));
            // The row runs only as root, so any other id makes the folder foreign.
            QCOMPARE(::chown(QFile::encodeName(replaced).constData(), 65534, 65534), 0);
        }
        // Hidden files are listed as well, and QDir::System adds broken links, so something made
        // by mistake can't go unseen.
        const auto entries = [](const QString& folder) {
            return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                          QDir::NoDotAndDotDot);
        };

        Fakes f;
        kv::AppDelegate d(false, f.hooks);
        d.applicationDidFinishLaunching(true);
        // The limit lives in heavy/ itself: written when heavy/ is ours, else refused.
        const bool heavyOurs = !level.isEmpty();
        QCOMPARE(kv::Settings::setMaxHeavy(2), heavyOurs);
        // A refused write leaves the limit at 1, the value read when none is stored.
        QCOMPARE(kv::readMaxHeavy(), heavyOurs ? 2 : 1);

        QCOMPARE(entries(target), QStringList());
        QVERIFY(!QFileInfo::exists(target + "/gone"));
        if (kind == "foreign") QCOMPARE(entries(replaced), QStringList());
        if (kind == "file") QVERIFY(QFileInfo(replaced).isFile());
        if (heavyOurs) {
            // The link stays as it was, and the other level is made beside it.
            QVERIFY(QFileInfo(replaced).isSymLink());
            // One bad level does not stop the other: with slots/ replaced, waiting/ is still made,
            // and the other way round.
            const QString other = level == "slots" ? "waiting" : "slots";
            QVERIFY(QFileInfo(kv::heavyDir + "/" + other).isDir());
        }
        QFile log(kv::logPath);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("build queue: heavy/, slots/ or waiting/"));
    }

    // Without a tray the window opens, soon after boot too, and says once, in it, where the item
    // went and how the window comes back; a tray that turns up later takes over from the note.
    void withoutATrayTheWindowOpensAndSaysSoOnce() {
        Fakes f;
        // Below 240 seconds, so with a tray the window would stay closed; it opens here only
        // because there is none.
        f.uptime = 10;
        bool trayThere = false;
        f.hooks.trayAvailable = [&trayThere] { return trayThere; };
        kv::AppDelegate d(false, f.hooks);
        d.applicationDidFinishLaunching(false);
        QTRY_VERIFY_WITH_TIMEOUT(d.dashboardVisible(), 3000);
        // isVisibleTo() tells whether the label is shown within its window, whatever the state of
        // the window itself. Without a window the answer is false, not a crash.
        const auto noteShown = [&d] {
            auto* note = d.dashWindow() ? d.dashWindow()->findChild<QLabel*>("trayNoteText") : nullptr;
            return note && note->isVisibleTo(d.dashWindow());
        };
        QVERIFY(noteShown());
        const QString text = d.dashWindow()->findChild<QLabel*>("trayNoteText")->text();
        QVERIFY2(text.contains("shows no tray icons") && text.contains("start kelvrin again") &&
                     text.contains("Ctrl+Q"),
                 qPrintable(text));
        d.dashWindow()->resize(1120, 760);
        // The new size reaches the layout through events, so they are handled before the picture
        // is taken.
        QCoreApplication::processEvents();
        QVERIFY(at::saveWidget(d.dashWindow(), "window-without-tray"));

        // Closed and opened again: it was said.
        d.dashWindow()->close();
        // The window goes away some time after close(), so the test waits until the delegate has
        // none. showDashboard() then has to build a new one, which shows that the delegate and not
        // the window remembers that the note was given.
        QTRY_VERIFY(!d.dashWindow());
        d.showDashboard();
        QVERIFY(d.dashboardVisible());
        QVERIFY(!noteShown());
    }

    void aTrayThatComesLaterEndsTheNote() {
        Fakes f;
        bool trayThere = false;
        f.hooks.trayAvailable = [&trayThere] { return trayThere; };
        kv::AppDelegate d(false, f.hooks);
        d.applicationDidFinishLaunching(false);
        // The note is set during the launch itself, before the window is there to show it.
        QVERIFY(d.dash()->trayNote());
        trayThere = true;
        // Each tick asks trayAvailable again; that is how a tray that starts after the application
        // is noticed.
        d.refresh(false); // the next tick
        QVERIFY(!d.dash()->trayNote());
    }

    void withATrayNothingIsSaid() {
        Fakes f;
        f.hooks.trayAvailable = [] { return true; };
        kv::AppDelegate d(false, f.hooks);
        d.applicationDidFinishLaunching(false);
        QVERIFY(!d.dash()->trayNote());
        QTRY_VERIFY_WITH_TIMEOUT(d.dashboardVisible(), 3000);
        // The label is part of the window in either case, so the test checks that it is hidden and
        // not that it is absent.
        QVERIFY(!d.dashWindow()->findChild<QLabel*>("trayNoteText")->isVisibleTo(d.dashWindow()));
    }

    // Busy begins inside clean(), before any plan has come back, and lasts while the user is being
    // asked. Declining ends it as well, so an open question blocks a relaunch and a closed one
    // does not.
    void theBusyHookFollowsTheOptimizer() {
        Fakes f;
        kv::Plan p = linedPlan("Simulators", 0, 0);
        f.hooks.plans = [p](int, const kv::Snapshot&) { return kv::PlanSet{{p}, {"sims"}}; };
        kv::AppDelegate d(false, f.hooks);
        d.applicationDidFinishLaunching(true);
        // 9 is the code the welcome's optimize button also uses.
        d.clean(9);
        QVERIFY(kv::appBusy());
        QTRY_VERIFY(d.dash()->pending());
        d.dash()->pending()->decide(false);
        QVERIFY(!kv::appBusy());
    }

    // The hook is read from other threads while the optimizer's state changes and the delegate
    // goes: what it reads is the flag alone, never the delegate (the thread sanitizer sees a race
    // on a plain flag, the address sanitizer a read of a delegate that is gone).
    void theBusyHookMayBeReadFromAnyThread() {
        Fakes f;
        kv::Plan p = linedPlan("Simulators", 0, 0);
        f.hooks.plans = [p](int, const kv::Snapshot&) { return kv::PlanSet{{p}, {"sims"}}; };
        std::atomic<bool> stop = false;
        std::atomic<int> busyReads = 0;
        std::thread reader([&stop, &busyReads] {
            while (!stop)
                if (kv::appBusy()) ++busyReads;
        });
        // A failed QVERIFY returns from the test at once, and a std::thread destroyed while still
        // joinable ends the whole program, so stopping and joining happen on every way out.
        const auto join = qScopeGuard([&stop, &reader] {
            stop = true;
            reader.join();
        });
        for (int round = 0; round < 20; ++round) {
            auto d = std::make_unique<kv::AppDelegate>(false, f.hooks);
            d->applicationDidFinishLaunching(true);
            d->clean(9);
            QVERIFY(kv::appBusy());
            // Odd rounds wait until the question is open and even ones drop the delegate right
            // after clean(), so it goes away in both stages of being busy.
            if (round % 2) QTRY_VERIFY(d->dash()->pending());
            d.reset(); // gone while busy
            // With the delegate gone the hook has to answer "not busy", or later work would wait
            // for an optimizer that no longer exists.
            QVERIFY(!kv::appBusy());
        }
    }
};

class ModalTest : public QObject {
    Q_OBJECT

private slots:
    void textsAreShownAsTheyAreAndTheChoiceComesBack() {
        at::useLanguage("en");
        QStringList seen;
        // runModal() returns only when the box is closed, so the look at the box is scheduled
        // beforehand and runs inside its event loop.
        QTimer::singleShot(100, [&seen] {
            QWidget* box = QApplication::activeModalWidget();
            QVERIFY(box);
            for (QLabel* l : box->findChildren<QLabel*>())
                if (!l->text().isEmpty()) {
                    // With Qt's automatic format a text holding <b> could be taken for rich text
                    // and lose its tags on screen.
                    QCOMPARE(l->textFormat(), Qt::PlainText);
                    seen.append(l->text());
                }
            // "Later" is the second entry of the button list, so clicking it must come back as 1.
            for (QPushButton* b : box->findChildren<QPushButton*>())
                if (b->text() == "Later") b->click();
        });
        const int chosen = kv::runModal({"Welcome to Kelvrin",
                                         "• <b>node_modules</b> & co — Disk about 2.0GB",
                                         {"Optimization check", "Later"}});
        QCOMPARE(chosen, 1);
        QVERIFY(seen.contains("• <b>node_modules</b> & co — Disk about 2.0GB"));
    }
};

// The texts are compared in English by default; a test for Korean switches the language itself.
class WelcomeTest : public kt::EnglishHomeTest {
    Q_OBJECT

private slots:

    // One row per rule for the list: a plan shows its title with the gains above zero, a plan with
    // nothing to do is left out, and the closed browsers' caches are summed into one line.
    void lines_data() {
        QTest::addColumn<QList<kv::Plan>>("plans");
        QTest::addColumn<QList<kv::StorageItem>>("items");
        QTest::addColumn<QStringList>("lines");
        const double mb = 1048576.0;
        QTest::newRow("three plans with memory gains")
            << QList<kv::Plan>{linedPlan("Sims", 1.2 * kv::bytesPerGB, 0), linedPlan("Tools", 300 * mb, 0),
                               linedPlan("Devs", 2 * kv::bytesPerGB, 0)}
            << QList<kv::StorageItem>{}
            << QStringList{"• Sims — Memory about 1.2GB", "• Tools — Memory about 300MB",
                           "• Devs — Memory about 2.0GB"};
        // The 5 GB of the skipped plan must not appear, and a plan without gains shows its title
        // with no dash.
        QTest::newRow("memory and disk, neither, skips only")
            << QList<kv::Plan>{linedPlan("Both", 300 * mb, 2 * kv::bytesPerGB), linedPlan("Plain", 0, 0),
                               linedPlan("Skipped", 5 * kv::bytesPerGB, 0, false)}
            << QList<kv::StorageItem>{}
            << QStringList{"• Both — Memory about 300MB, Disk about 2.0GB", "• Plain"};
        // The limit for the caches line is exclusive: 30 + 20 MB is exactly 50 and gives no line.
        QTest::newRow("browser caches exactly 50 MB")
            << QList<kv::Plan>{} << QList<kv::StorageItem>{cache(30 * mb, true), cache(20 * mb, true)}
            << QStringList{};
        // One byte over the limit brings the line, and the size still rounds to 50MB.
        QTest::newRow("one byte more")
            << QList<kv::Plan>{} << QList<kv::StorageItem>{cache(30 * mb, true), cache(20 * mb + 1, true)}
            << QStringList{"• Caches of browsers that are closed: 50MB"};
        // Either of the larger entries would bring the sum over 50 MB, so an empty list shows that
        // both were left out: one is not chosen and the other is of another category.
        QTest::newRow("only chosen browser caches count")
            << QList<kv::Plan>{}
            << QList<kv::StorageItem>{cache(40 * mb, true), cache(500 * mb, false),
                                      cache(900 * mb, true, "Xcode")}
            << QStringList{};
    }
    void lines() {
        QFETCH(QList<kv::Plan>, plans);
        QFETCH(QList<kv::StorageItem>, items);
        QFETCH(QStringList, lines);
        QCOMPARE(kv::welcomeLines(plans, items), lines);
    }

    void koreanCachesLine() {
        at::useLanguage("ko");
        QCOMPARE(kv::welcomeLines({}, {cache(60 * 1048576.0, true)}),
                 QStringList{"• 꺼진 브라우저의 캐시 60MB"});
        QCOMPARE(kv::welcomeLines({linedPlan("시뮬", 1.2 * kv::bytesPerGB, 0)}, {}),
                 QStringList{"• 시뮬 — 메모리 약 1.2GB"});
    }

    // With something to do there are two buttons, the first of which starts the check. An empty
    // list gives a sentence in its place and a single button, so no optimization is offered.
    void theAlert() {
        const kv::ModalAlert some = kv::welcomeAlert({"• Sims — Memory about 1.2GB", "• Devs"});
        QCOMPARE(some.message, QStringLiteral("Welcome to Kelvrin"));
        QVERIFY(some.info.endsWith("\n\nWhat you can do right now:\n• Sims — Memory about 1.2GB\n• Devs"));
        QCOMPARE(some.buttons, QStringList({"Optimization check", "Later"}));
        const kv::ModalAlert none = kv::welcomeAlert({});
        QVERIFY(none.info.endsWith(
            "What you can do right now:\nNothing needs doing right now. Your Mac is in good shape."));
        QCOMPARE(none.buttons, QStringList{"OK"});
        at::useLanguage("ko");
        QCOMPARE(kv::welcomeAlert({}).buttons, QStringList{"확인"});
        QCOMPARE(kv::welcomeAlert({"• x"}).buttons, QStringList({"최적화 점검", "나중에"}));
    }

    // The welcome as it is shown, in both languages: build/screenshots/welcome-<language>.png.
    void picture_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ko") << "ko";
    }
    void picture() {
        QFETCH(QString, language);
        // Set before the alert is built, because kv::L() and the welcome texts pick their language
        // when they are called.
        at::useLanguage(language);
        const kv::ModalAlert alert = kv::welcomeAlert(kv::welcomeLines(
            {linedPlan(kv::L("안 쓰는 빌드 도구 끝내기", "End idle build tools"), 1.2 * kv::bytesPerGB, 0)},
            {cache(640 * 1048576.0, true)}));
        // A QVERIFY that fails inside the timer's function leaves only that function, so the
        // result is carried out and checked again after the box has closed.
        bool saved = false;
        QTimer::singleShot(100, [&saved] {
            QWidget* box = QApplication::activeModalWidget();
            QVERIFY(box);
            saved = at::saveWidget(box, QStringLiteral("welcome-") + kv::currentLanguage());
            // Without this runModal() would wait for a click that never comes.
            box->close();
        });
        kv::runModal(alert);
        QVERIFY(saved);
    }

    // Follows the first run from the greeting through its first button to the open question of the
    // optimizer. The plans hook notes each code it is asked for, so the list shows that it was
    // called once, with 9.
    void itsOptimizeButtonStartsThePlainOptimize() {
        kt::ScriptedRunner runner; // no simulator, emulator or Gradle tool
        Fakes f;
        QList<int> codes;
        f.hooks.plans = [&codes](int code, const kv::Snapshot&) {
            codes.append(code);
            return kv::PlanSet{{linedPlan("Sims", 1e9, 0)}, {"sims"}};
        };
        f.hooks.scan = [](qint64) { return QList<kv::StorageItem>{cache(60 * 1048576.0, true)}; };
        f.hooks.alert = [&f](const kv::ModalAlert& a) {
            f.alerts.append(a);
            // Replaces the 1 that Fakes would answer, which is the "Later" button.
            return 0; // the Optimize button
        };
        kv::AppDelegate d(false, f.hooks);
        d.firstRun();
        // Already stored when firstRun() returns, while the alert is still being waited for, so a
        // quit in between does not bring the greeting back.
        QVERIFY(kv::defaults::boolValue("firstRunShown"));
        QTRY_COMPARE(f.alerts.size(), 1);
        QVERIFY(f.alerts[0].info.endsWith("• Caches of browsers that are closed: 60MB"));
        QTRY_VERIFY(d.dash()->pending());
        QCOMPARE(codes, QList<int>{9});
        QVERIFY(d.dashboardVisible());
        QCOMPARE(d.dash()->storageItems().size(), 1); // the Storage page opens with the scan
        // Declines the open question, so no optimization is left waiting when the delegate goes.
        d.dash()->pending()->decide(false);
    }
};

// The entry is written as a real file, with the configuration folder moved into the test's home so
// that the user's own autostart folder is not touched.
class LoginItemTest : public QObject {
    Q_OBJECT
    std::unique_ptr<kt::TempHome> home;
    QByteArray oldConfig;

private slots:
    void init() {
        home = std::make_unique<kt::TempHome>();
        oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", home->file(".config").toUtf8());
    }
    void cleanup() {
        // A variable that was not set comes back as an empty one, which the XDG rules treat as not
        // set.
        qputenv("XDG_CONFIG_HOME", oldConfig);
        home.reset();
    }

    // Two layers of escaping meet in the Exec line. A quoted argument needs a backslash before $,
    // `, " and \, and the file format then doubles every backslash: $ becomes \\$ and a single
    // backslash becomes four. A percent sign is doubled, as it would otherwise begin a field code.
    void execQuoting_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/kelvrin"
                               << "\"/usr/bin/kelvrin\" --login-item";
        QTest::newRow("space") << "/opt/My Apps/kelvrin"
                               << "\"/opt/My Apps/kelvrin\" --login-item";
        QTest::newRow("shell characters") << "/opt/a$b`c\"d/kelvrin"
                                          << "\"/opt/a\\\\$b\\\\`c\\\\\"d/kelvrin\" --login-item";
        QTest::newRow("backslash") << "/opt/a\\b/kelvrin"
                                   << "\"/opt/a\\\\\\\\b/kelvrin\" --login-item";
        QTest::newRow("field code") << "/opt/100%u/kelvrin"
                                    << "\"/opt/100%%u/kelvrin\" --login-item";
        // A line break would end the Exec line and start a key of its own, so no line is made at
        // all; the empty result means refused.
        QTest::newRow("line break refused") << "/opt/a\nExec=/bin/evil"
                                            << "";
    }
    void execQuoting() {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        QCOMPARE(kv::autostartExec(path), exec);
    }

    void registerRecogniseAndRemove() {
        const QString exe = home->file("bin/kelvrin");
        QCOMPARE(kv::autostartEntryPath(), home->file(".config/autostart/kelvrin.desktop"));
        QVERIFY(!kv::loginItemRegistered());
        QVERIFY(kv::registerLoginItem(exe));
        QVERIFY(kv::loginItemRegistered());
        QFile entry(kv::autostartEntryPath());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(entry.readAll());
        QVERIFY(text.startsWith("[Desktop Entry]\nType=Application\n"));
        // The mark at the end of the command is what isLoginItemLaunch() looks for when the
        // session starts the program.
        QVERIFY(text.contains("\nExec=\"" + exe + "\" --login-item\n"));
        QVERIFY(kv::unregisterLoginItem());
        QVERIFY(!QFile::exists(kv::autostartEntryPath()));
        QVERIFY(kv::unregisterLoginItem()); // nothing there: nothing to do

        // Someone else's entry of that name is never removed or overwritten by the removal.
        QVERIFY(kt::writeFile(kv::autostartEntryPath(), "[Desktop Entry]\nExec=/usr/bin/other\n"));
        // The entry has the right file name but another command, so recognition goes by what is in
        // it and not by its name.
        QVERIFY(!kv::loginItemRegistered());
        QVERIFY(!kv::unregisterLoginItem());
        QVERIFY(QFile::exists(kv::autostartEntryPath()));
    }

    void theMarkedLaunch() {
        QVERIFY(kv::isLoginItemLaunch({"/usr/bin/kelvrin", "--login-item"}));
        QVERIFY(!kv::isLoginItemLaunch({"/usr/bin/kelvrin"}));
        QVERIFY(!kv::isLoginItemLaunch({"--login-item"})); // the program's own name is not an argument
    }
};

// The relaunch is split into the arguments for the shell, the start of that shell and the question
// to the user. The hooks replace asking, starting and quitting, so the test program itself keeps
// running.
class RelaunchTest : public QObject {
    Q_OBJECT

private slots:
    void init() { at::useLanguage("en"); }
    void cleanup() { kv::setAppBusyHook({}); }

    // After the command text the shell takes the next argument as $0 and the one after it as $1.
    // The path arrives as "$1" in quotes, so its spaces, semicolons and $(...) are never read as
    // commands.
    void thePathIsAnArgumentNeverShellText() {
        const QString evil = QStringLiteral("/tmp/x; touch /tmp/owned \"$(id)\"");
        const QStringList args = kv::relaunchArguments(evil);
        QCOMPARE(args, QStringList({"-c", "sleep 0.8; exec \"$1\"", "kelvrin-relaunch", evil}));
        QVERIFY(!kv::relaunchCommand.contains(evil));
    }

    void theShellStartsTheGivenProgramAfterItsPause() {
        QTemporaryDir dir;
        const QString marker = dir.filePath("started");
        // A space, a dollar sign and a semicolon in the name would each break the start if the
        // shell read the path as text.
        const QString program = dir.filePath("prog $x;y");
        QVERIFY(kt::writeFile(program, QString("#!/bin/sh\necho \"$0\" > '%1'\n").arg(marker).toUtf8()));
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(kv::startRelaunch(program));
        // The redirection creates the file before echo writes to it, so existence alone could be
        // seen too early; the size is checked as well.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker) && QFileInfo(marker).size() > 0, 5000);
        // The shell sleeps for 0.8 seconds; 750 ms leaves a little room for the clocks.
        QVERIFY(clock.elapsed() >= 750);
        QFile f(marker);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().trimmed(), program.toUtf8());
    }

    void whileBusyOnlyANotice() {
        kv::setAppBusyHook([] { return true; });
        QStringList asked;
        bool started = false, quit = false;
        kv::RelaunchHooks h;
        h.ask = [&asked](const QString&, const QString& info, const QStringList& buttons) {
            asked.append(info + " | " + buttons.join(","));
            // 0 would mean "Reopen" in the normal question. Here it belongs to the lone OK button,
            // so it must start nothing.
            return 0;
        };
        h.start = [&started](const QString&) { return started = true; };
        h.quit = [&quit] { quit = true; };
        kv::confirmRelaunch(h);
        // The quit comes with a delay in the normal case, so the test waits longer than that
        // before it says that none came.
        QTest::qWait(300);
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked[0].endsWith("The language you chose applies the next time the app opens. | OK"));
        QVERIFY(!started);
        QVERIFY(!quit);
    }

    // The new program is started first and the quit follows a moment later, at the earliest 180 ms
    // by this check. The path handed over is that of the running program.
    void agreeingStartsTheRelaunchAndQuitsShortlyAfter() {
        QStringList buttons;
        QString startedWith;
        QElapsedTimer clock;
        qint64 quitAt = -1;
        kv::RelaunchHooks h;
        h.ask = [&buttons](const QString&, const QString&, const QStringList& b) {
            buttons = b;
            return 0;
        };
        h.start = [&startedWith](const QString& exe) {
            startedWith = exe;
            return false; // a failed start still quits
        };
        h.quit = [&quitAt, &clock] { quitAt = clock.elapsed(); };
        clock.start();
        kv::confirmRelaunch(h);
        QCOMPARE(buttons, QStringList({"Reopen", "Later"}));
        QCOMPARE(startedWith, QCoreApplication::applicationFilePath());
        QTRY_VERIFY(quitAt >= 0);
        QVERIFY(quitAt >= 180);

        // "Later" does nothing more.
        bool quitLater = false;
        // The start hook from above stays in place, so startedWith would show a start after
        // "Later" too; that is why it is cleared before the second question.
        h.ask = [](const QString&, const QString&, const QStringList&) { return 1; };
        h.quit = [&quitLater] { quitLater = true; };
        startedWith.clear();
        kv::confirmRelaunch(h);
        QTest::qWait(300);
        QVERIFY(startedWith.isEmpty());
        QVERIFY(!quitLater);
    }
};

// The classes with Q_OBJECT are declared in this source file and not in a header, so the generated
// moc code has to be included below them.
KELVRIN_TEST(TickTest)
KELVRIN_TEST(LaunchTest)
KELVRIN_TEST(ModalTest)
KELVRIN_TEST(WelcomeTest)
KELVRIN_TEST(LoginItemTest)
KELVRIN_TEST(RelaunchTest)
#include "tst_launch.moc"
