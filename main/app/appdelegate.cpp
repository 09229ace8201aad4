#include "app/appdelegate.h"

#include "app/dashservices.h"

#include "app/autostart.h"
#include "app/dashwindow.h"
#include "app/statusicon.h"
#include "app/statusitem.h"
#include "app/statusmenu.h"
#include "app/welcome.h"
#include "core/clock.h"
#include "core/culprits.h"
#include "core/globals.h"
#include "core/grouptexts.h"
#include "core/history.h"
#include "core/levels.h"
#include "core/reboot.h"
#include "core/runner.h"
#include "core/settings.h"
#include "core/snapshot.h"
#include "core/text/text.h"
#include "dashboard/dashboardview.h"
#include "dashboard/procrows.h"
#include "platform/userdefaults.h"
#include "storage/storage.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QPixmapCache>
#include <QScreen>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <malloc.h>

namespace kv {

// ---- Pure decisions

TickPlan tickPlan(double now, double lastFull, bool force, bool visible, bool autoKill, Level memLevel) {
    const bool green = memLevel == Level::green;
    double interval = 0;
    if (!force && !visible) interval = autoKill ? 60 : green ? 900 : 120;
    TickPlan t;
    t.full = now - lastFull >= interval;
    t.top = !green || visible;
    t.fast = visible;
    return t;
}

bool opensDashboardAtLaunch(double uptime, bool loginItemLaunch, bool trayAvailable) {
    if (loginItemLaunch) return false;
    return !trayAvailable || uptime >= 240;
}

PlanSet plansForCode(int code, const Snapshot& before) {
    PlanSet set;
    const auto add = [&set](Plan plan, const QString& word) {
        set.plans.append(std::move(plan));
        set.words.append(word);
    };
    switch (code) {
    case 1:
        add(Planner::sims(before), cleanupPlanSims);
        break;
    case 2:
        add(Planner::procs(before), cleanupPlanProcs);
        break;
    case 3:
        add(Planner::storage(Storage::scan(Settings::keep())), cleanupPlanStorage);
        break;
    case 4:
        add(Planner::devs(before), cleanupPlanDevs);
        break;
    case 5:
        add(Planner::trash(), cleanupPlanTrash);
        break;
    case 6: {
        // The list the storage page last showed; a fresh scan when this run has none.
        const auto last = Storage::lastScan();
        add(Planner::storage(last ? last->items : Storage::scan(Settings::keep())), cleanupPlanStorage);
        break;
    }
    default:
        add(Planner::sims(before), cleanupPlanSims);
        add(Planner::procs(before), cleanupPlanProcs);
        add(Planner::devs(before), cleanupPlanDevs);
        break;
    }
    return set;
}

PlanSet withoutEmptyPlans(const PlanSet& set) {
    PlanSet kept;
    for (qsizetype i = 0; i < set.plans.size(); ++i) {
        if (set.plans[i].isEmpty()) continue;
        kept.plans.append(set.plans[i]);
        kept.words.append(set.words.value(i));
    }
    return kept;
}

QString pendingGainText(const QList<Plan>& plans) {
    double mem = 0, disk = 0;
    for (const Plan& p : plans) {
        mem += p.mem;
        disk += p.disk;
    }
    return gainText(mem, disk, QStringLiteral(" · "));
}

// ---- Construction

namespace {

AppDelegate::Hooks completed(AppDelegate::Hooks h) {
    if (!h.sample)
        h.sample = [](TrackTable& t, const std::optional<Snapshot>& p, bool top) {
            return sample(t, p, top);
        };
    if (!h.plans) h.plans = plansForCode;
    if (!h.scan) h.scan = [](qint64 keep) { return Storage::scan(keep); };
    if (!h.alert) h.alert = runModal;
    if (!h.notify) h.notify = notify;
    if (!h.uptime) h.uptime = [] { return Clock::now() - bootTime(); };
    if (!h.registerLoginItem) h.registerLoginItem = registerLoginItem;
    return h;
}

Snapshot defaultSnapshot() {
    Snapshot s;
    s.at = Clock::nowDate();
    return s;
}

} // namespace

AppDelegate::AppDelegate(bool headless) : AppDelegate(headless, Hooks{}) {}

AppDelegate::AppDelegate(bool headless, Hooks hooks)
    : hooks_(completed(std::move(hooks))), headless_(headless), snap_(defaultSnapshot()),
      alerts_(hooks_.alertHooks), dash_(new DashStore(this)), alive_(std::make_shared<bool>(true)),
      work_(std::make_unique<WorkQueue>(QStringLiteral("sarvetta.sample"))) {
    item_ = new StatusItem(!headless_ && hooks_.tray, this);
    if (!headless_)
        menu_ = new StatusMenu(
            [this](MenuCommand command, int tag) {
                switch (command) {
                case MenuCommand::showDashboard:
                    showDashboard();
                    break;
                case MenuCommand::clean:
                    clean(tag);
                    break;
                case MenuCommand::openGuide:
                    openGuide();
                    break;
                case MenuCommand::openSettings:
                    openSettings();
                    break;
                case MenuCommand::quit:
                    quit();
                    break;
                case MenuCommand::none:
                    break;
                }
            },
            this);
    if (menu_) connect(menu_, &StatusMenu::aboutToShow, this, &AppDelegate::rebuildMenu);
}

AppDelegate::~AppDelegate() {
    *alive_ = false;
    work_->shutdown(-1);
    // A menu sample still running on the pool hands its result to a delegate that is gone.
    QThreadPool::globalInstance()->waitForDone();
    if (dashWindow_) {
        dashWindow_->saveFrame();
        delete dashWindow_.data();
    }
    setAppBusyHook({});
}

void AppDelegate::onMain(std::function<void(AppDelegate*)> fn, int delayMs) {
    // Posted to the application object, which outlives the delegate; the weak reference decides
    // on the main thread whether the delegate is still there.
    QPointer<AppDelegate> self(this);
    auto run = [self, fn = std::move(fn)] {
        if (self) fn(self.data());
    };
    if (delayMs > 0)
        QTimer::singleShot(delayMs, QCoreApplication::instance(), std::move(run));
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(run), Qt::QueuedConnection);
}

TrackTable AppDelegate::tracks() const {
    QMutexLocker lock(&tracksMutex_);
    return tracks_;
}

Snapshot AppDelegate::takeSample(const std::optional<Snapshot>& previous, bool top) {
    QMutexLocker lock(&tracksMutex_);
    return hooks_.sample(tracks_, previous, top);
}

int AppDelegate::alert(const ModalAlert& a) {
    return hooks_.alert(a);
}

DashboardWindow* AppDelegate::dashWindow() const {
    return dashWindow_.data();
}

bool AppDelegate::dashboardVisible() const {
    return dashWindow_ && dashWindow_->isVisible();
}

// ---- Launch

void AppDelegate::applicationDidFinishLaunching(bool loginItemLaunch) {
    // The application's own menu: on this desktop a tray program has no menu bar, so the quit key
    // lives on the dashboard window (see showDashboard); the edit keys belong to the text fields.
    setCurrentLanguageProvider([] { return currentLanguage(); });
    defaults::registerDefaults({{QStringLiteral("alerts"), true}, {QStringLiteral("autoKill"), false}});
    QDir().mkpath(heavyDir + QStringLiteral("/slots"));
    QDir().mkpath(heavyDir + QStringLiteral("/waiting"));

    if (menu_) {
        item_->setMenu(menu_->menu());
        connect(item_, &StatusItem::clicked, this, [this] {
            if (menu_ && !menu_->menu()->isVisible()) menu_->menu()->popup(QCursor::pos());
        });
    }
    const bool tray = item_->trayAvailable();
    if (!headless_ && !tray)
        log(QStringLiteral("시스템 트레이 없음: 상태 아이콘 없이 실행하고 대시보드를 엽니다"));

    if (!defaults::boolValue(QStringLiteral("loginRegistered"))) {
        hooks_.registerLoginItem(QCoreApplication::applicationFilePath());
        defaults::setBool(QStringLiteral("loginRegistered"), true);
    }
    log(QStringLiteral("시작"));

    const std::weak_ptr<bool> alive = alive_;
    setAppBusyHook([this, alive] {
        // Read from any thread; busy is written on the main thread alone.
        const auto a = alive.lock();
        return a && *a && busy_;
    });

    installDashboardServices([alert = hooks_.alert](const QString& message, const QString& info,
                                                    const QStringList& buttons) {
        return alert(ModalAlert{message, info, buttons});
    });

    refresh(false);

    if (opensDashboardAtLaunch(hooks_.uptime(), loginItemLaunch, tray))
        onMain([](AppDelegate* d) { d->showDashboard(); }, 1500);
    if (!defaults::boolValue(QStringLiteral("firstRunShown")))
        onMain([](AppDelegate* d) { d->firstRun(); }, 4000);
}

bool AppDelegate::applicationShouldHandleReopen() {
    showDashboard();
    return false;
}

void AppDelegate::quit() {
    if (dashWindow_) dashWindow_->saveFrame();
    QCoreApplication::quit();
}

void AppDelegate::logStatusItemWindow() {
    const QRect frame = item_->geometry();
    if (!item_->trayAvailable() || frame.isEmpty()) {
        log(QStringLiteral("상태 아이콘 창 없음"));
        return;
    }
    const auto num = [](double v) { return QString::number(v, 'f', 1); };
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QString visible = item_->tray()->isVisible() ? QStringLiteral("true") : QStringLiteral("false");
    log(QStringLiteral("상태 아이콘 창 위치 (%1, %2, %3, %4) 보임=%5 가림상태=%5 화면폭=%6")
            .arg(num(frame.x()), num(frame.y()), num(frame.width()), num(frame.height()), visible,
                 num(screen ? screen->geometry().width() : 0)));
}

// ---- Sampling loop and status item

void AppDelegate::refresh(bool force) {
    if (headless_) return;
    const bool visible = dashboardVisible();
    const double now = Clock::now();
    const Level mem = pressureLevel(snap_.kernel, snap_.swapoutRecent);
    const TickPlan t = tickPlan(now, lastFull_, force, visible, Settings::autoKill(), mem);
    if (t.full) lastFull_ = now;
    const Snapshot previous = snap_;
    scheduleTimer(t.fast);
    work_->async([this, t, previous] { sampleOnWorkQueue(t.full, t.top, previous); });
}

void AppDelegate::scheduleTimer(bool fast) {
    if (QThread::currentThread() != thread()) {
        onMain([fast](AppDelegate* d) { d->scheduleTimer(fast); });
        return;
    }
    if (!timer_) {
        timer_ = new QTimer(this);
        timer_->setSingleShot(true);
        // Lateness is allowed: the platform may fire it with the other timers it wakes up for.
        timer_->setTimerType(Qt::VeryCoarseTimer);
        connect(timer_, &QTimer::timeout, this, [this] { refresh(false); });
    }
    timer_->start(fast ? 15000 : 60000);
}

void AppDelegate::sampleOnWorkQueue(bool full, bool top, const Snapshot& previous) {
    const Snapshot fresh = full ? takeSample(std::nullopt, top) : takeSample(previous, false);
    onMain([fresh](AppDelegate* d) { d->applySnapshot(fresh); });
    alerts_.check(fresh);
    History::sampleIfDue(fresh);
}

void AppDelegate::applySnapshot(const Snapshot& snapshot) {
    snap_ = snapshot;
    updateStatusItem();
}

void AppDelegate::updateStatusItem() {
    const Snapshot& s = snap_;
    const int score =
        comfortScore(s.kernel, s.freePct, s.swapoutRecent, s.compressed, physicalMemory(), s.swapUsed);
    const int level = static_cast<int>(pressureLevel(s.kernel, s.swapoutRecent));
    if (level != lastGaugeLevel_) {
        lastGaugeLevel_ = level;
        item_->setGaugeLevel(level);
    }
    item_->setTitle(s.queue.waiting.isEmpty()
                        ? QString()
                        : QStringLiteral(" ") + QString::number(s.queue.waiting.size()));
    item_->setToolTip(statusToolTip(score));
    if (dashboardVisible()) refreshDashboard();
    if (!loggedFrame_) {
        loggedFrame_ = true;
        if (!headless_) onMain([](AppDelegate* d) { d->logStatusItemWindow(); }, 2000);
    }
}

// ---- Status menu

void AppDelegate::rebuildMenu() {
    if (headless_ || !menu_) {
        // No window to freeze: the fresh sample comes first, as the printout needs it.
        snap_ = takeSample(std::nullopt, false);
        lastFull_ = Clock::now();
        updateStatusItem();
        scheduleTimer(dashboardVisible());
        menuModel_ = kv::menuModel(snap_);
        return;
    }
    // The menu opens at once with the latest snapshot; the full sample runs off the main thread
    // and its result replaces the menu's views when it arrives.
    lastFull_ = Clock::now();
    scheduleTimer(dashboardVisible());
    menuModel_ = kv::menuModel(snap_);
    menu_->setModel(menuModel_);
    if (menuSampling_) return;
    menuSampling_ = true;
    QPointer<AppDelegate> self(this);
    QThreadPool::globalInstance()->start([this, self] {
        const Snapshot fresh = takeSample(std::nullopt, false);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, fresh] {
                if (self) self->applyMenuSample(fresh);
            },
            Qt::QueuedConnection);
    });
}

void AppDelegate::applyMenuSample(const Snapshot& snapshot) {
    menuSampling_ = false;
    snap_ = snapshot;
    updateStatusItem();
    menuModel_ = kv::menuModel(snap_);
    if (menu_) menu_->updateModel(menuModel_);
}

// ---- Dashboard host

void AppDelegate::showDashboard() {
    if (headless_) return;
    if (!dashWindow_) {
        QPointer<AppDelegate> self(this);
        auto* view = new DashboardView(dash_, [self](int code) {
            if (self) self->dashboardAction(code);
        });
        auto* window = new DashboardWindow(view);
        window->restoreFrame();
        auto* quitKey = new QShortcut(QKeySequence::Quit, window);
        connect(quitKey, &QShortcut::activated, this, &AppDelegate::quit);
        dashWindow_ = window;
        connect(window, &DashboardWindow::willClose, this, &AppDelegate::deferDashboardClose);
    }
    refreshDashboard();
    dashWindow_->show();
    dashWindow_->raise();
    dashWindow_->activateWindow();
    refresh(true);
}

void AppDelegate::openTab(DashTab tab) {
    dash_->setSelection(tab);
    showDashboard();
}

void AppDelegate::openSettings() {
    openTab(DashTab::settings);
}

void AppDelegate::openGuide() {
    openTab(DashTab::guide);
}

void AppDelegate::refreshDashboard() {
    const Snapshot s = snap_;
    // One measurement: the pages lay out what changed once, when all of it is set.
    const DashStore::Update update(*dash_);
    const double physical = physicalMemory();
    dash_->setLevelRaw(static_cast<int>(pressureLevel(s.kernel, s.swapoutRecent)));
    dash_->setScore(comfortScore(s.kernel, s.freePct, s.swapoutRecent, s.compressed, physical, s.swapUsed));
    const CulpritList found = culprits(s);
    dash_->setAppPaths(found.appPaths);
    if (const std::optional<Culprit> hero = biggestUser(found.list)) {
        dash_->setHeroRaw(hero->name);
        dash_->setHeroBytes(hero->bytes);
        dash_->setHeroCount(hero->count);
    }
    QString shared;
    for (const Culprit& c : found.list) {
        if (!isWebContentOrVM(c.name)) continue;
        if (c.bytes > dash_->heroBytes())
            shared = fillFormat(uiText(QStringLiteral("shared")),
                                {groupDisplayTitle(c.name), formatBytes(c.bytes)});
        break;
    }
    dash_->setSharedNote(shared);
    dash_->setSwapRecent(s.swapoutRecent);
    dash_->setMeasuring(launchedAt.isValid() && launchedAt.msecsTo(Clock::nowDate()) < 300 * 1000);
    dash_->setDiskNow(s.diskNow);
    dash_->setCompressed(s.compressed);
    dash_->setRebootNeeded(rebootAdvice(s).need);
    dash_->setDontKind(
        menuTipIndex(pressureLevel(s.kernel, s.swapoutRecent), s.kernel, s.swapUsed, physical, s.disk));
    dash_->setQueueRunning(s.queue.running.size());
    dash_->setQueueWaiting(s.queue.waiting.size());
    const QHash<QString, QList<DashProc>> procs = procsByCulprit(s);
    QList<DashRow> rows;
    for (const Culprit& c : found.list) {
        if (isWebContentOrVM(c.name)) continue;
        DashRow row;
        row.procs = procs.value(c.name);
        row.raw = c.name;
        row.bytes = c.bytes;
        row.count = c.count;
        rows.append(row);
    }
    dash_->setRows(rows);
    dash_->reloadHistory();
}

void AppDelegate::deferDashboardClose() {
    // After the close has been handled; the window is judged by then (it may have been shown again).
    QPointer<DashboardWindow> closed = dashWindow_;
    onMain([closed](AppDelegate* d) { d->dashboardWillClose(closed); });
}

void AppDelegate::dashboardWillClose(QPointer<DashboardWindow> closed) {
    if (!closed || closed != dashWindow_ || closed->isVisible()) return;
    dashWindow_ = nullptr;
    closed->deleteLater(); // the root view and its pages go with it
    dash_->setStorageItems({});
    dash_->setHistory({});
    dash_->setCleanLog({});
    dash_->setRows({});
    // The history went with the window: the next opening reads it again at once.
    dash_->historyAt = QDateTime();
    scheduleTimer(false);
    // The style's and the icons' pixmaps of the pages that went are cached under keys no new
    // page meets again (each page has its own palette and icons): up to the cache's 10 MB would
    // stay behind until the next opening.
    QPixmapCache::clear();
    malloc_trim(0);
}

void AppDelegate::dashboardAction(int code) {
    clean(code);
}

void AppDelegate::scanStorage() {
    if (dash_->storageScanning()) return;
    dash_->setStorageScanning(true);
    const auto scan = hooks_.scan;
    QPointer<AppDelegate> self(this);
    QThreadPool::globalInstance()->start([scan, self] {
        const QList<StorageItem> items = scan(Settings::keep());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, items] {
                if (self) self->applyStorageScan(items);
            },
            Qt::QueuedConnection);
    });
}

void AppDelegate::applyStorageScan(const QList<StorageItem>& items) {
    dash_->setStorageScanning(false);
    // A window closed meanwhile has released its lists; they stay empty until it opens again.
    if (!dashWindow_) return;
    dash_->setStorageItems(items);
    dash_->setStorageAt(Clock::nowDate());
}

// ---- First-run welcome

void AppDelegate::firstRun() {
    defaults::setBool(QStringLiteral("firstRunShown"), true);
    const Snapshot s = snap_;
    work_->async([this, s] { welcomeLines(s); });
}

void AppDelegate::welcomeLines(const Snapshot& s) {
    const QList<Plan> plans{Planner::sims(s), Planner::procs(s), Planner::devs(s)};
    const QList<StorageItem> items = hooks_.scan(Settings::keep());
    const QStringList lines = kv::welcomeLines(plans, items);
    onMain([items, lines](AppDelegate* d) { d->showWelcome(items, lines); });
}

void AppDelegate::showWelcome(const QList<StorageItem>& items, const QStringList& lines) {
    // The Storage page opens with this scan; a closed window keeps no list until it opens.
    const auto keepItems = [this, &items] {
        if (!dashWindow_) return;
        dash_->setStorageItems(items);
        dash_->setStorageAt(Clock::nowDate());
    };
    keepItems();
    if (dashWindow_) dashWindow_->activateWindow();
    const int answer = alert(welcomeAlert(lines));
    if (answer == 0 && !lines.isEmpty()) {
        const bool hadWindow = dashWindow_;
        showDashboard();
        if (!hadWindow) keepItems();
        dash_->setPhase(1);
        dash_->setResultNote(QString());
        clean(9);
    }
}

// ---- Optimize flow

void AppDelegate::setBusy(bool busy) {
    busy_ = busy;
    if (!busy) dash_->setPhase(0);
}

void AppDelegate::clean(int code) {
    if (code == 20) {
        scanStorage();
        return;
    }
    if (busy_) {
        // Dropped. A plan that waits for its answer is shown again, so a closed window never
        // leaves the optimizer waiting for good.
        if (dash_->pending()) showDashboard();
        return;
    }
    setBusy(true);
    dash_->setPhase(1);
    const QString savedTitle = item_->title();
    item_->setTitle(QStringLiteral(" ") + uiText(QStringLiteral("work.calc")));
    const Snapshot before = snap_;
    work_->async([this, code, before, savedTitle] { buildPlans(code, before, savedTitle); });
}

void AppDelegate::buildPlans(int code, const Snapshot& before, const QString& savedTitle) {
    const PlanSet set = withoutEmptyPlans(hooks_.plans(code, before));
    onMain(
        [set, code, before, savedTitle](AppDelegate* d) { d->confirmPlans(set, code, before, savedTitle); });
}

void AppDelegate::confirmPlans(const PlanSet& set, int code, const Snapshot& before,
                               const QString& savedTitle) {
    item_->setTitle(savedTitle);
    if (set.plans.isEmpty()) {
        setBusy(false);
        const QString nothing =
            L(QStringLiteral("지금 비울 것이 없습니다"), QStringLiteral("Nothing to clean up right now"));
        dash_->setResultNote(nothing);
        dash_->setCheckedRaw(dash_->heroRaw());
        dash_->setCheckedAt(Clock::nowDate());
        if (dashWindow_) dashWindow_->activateWindow();
        alert(ModalAlert{nothing,
                         L(QStringLiteral("조건에 맞는 것이 없어 아무것도 하지 않았습니다."),
                           QStringLiteral("Nothing met the safe conditions, so nothing was done.")),
                         {}});
        return;
    }
    showDashboard();
    PendingPlan pending;
    for (const Plan& p : set.plans)
        pending.items.append(PendingPlanItem{p.title, p.lines, p.skips});
    pending.gain = pendingGainText(set.plans);
    pending.permanent = code == 5;
    pending.decide = [this, set, before](bool answer) { resolvePendingPlan(answer, set, before); };
    dash_->setPending(pending);
}

void AppDelegate::resolvePendingPlan(bool answer, const PlanSet& set, const Snapshot& before) {
    dash_->setPending(std::nullopt);
    if (answer) {
        dash_->setPhase(2);
        startRun(set, before);
    } else {
        setBusy(false);
    }
}

void AppDelegate::startRun(const PlanSet& set, const Snapshot& before) {
    work_->async([this, set, before] { runAndReport(set, before); });
}

void AppDelegate::runAndReport(const PlanSet& set, const Snapshot& before) {
    QStringList results;
    QStringList titles;
    for (const Plan& plan : set.plans) {
        results.append(plan.run());
        titles.append(plan.title);
    }
    work_->pause(hooks_.runPause);
    TrackTable copy = tracks();
    const Snapshot after = hooks_.sample(copy, std::nullopt, true);
    if (!History::append(HistoryRecord::make(after, QStringLiteral("clean"), titles.join(QStringLiteral(" + ")),
                                             &before, set.words)))
        log(QStringLiteral("history: cleanup record not written: ") + History::path());
    results.append(L(QStringLiteral("스왑 "), QStringLiteral("Swap ")) + formatBytes(before.swapUsed) +
                   QStringLiteral(" → ") + formatBytes(after.swapUsed));
    results.append(L(QStringLiteral("디스크 여유 "), QStringLiteral("Disk free ")) +
                   formatBytes(before.disk) + QStringLiteral(" → ") + formatBytes(after.disk));
    log(QStringLiteral("비우기 결과: ") + results.join(QStringLiteral(" / ")));
    hooks_.notify(appName + L(QStringLiteral(" — 비우기 끝"), QStringLiteral(" — cleanup finished")),
                  results.join(QStringLiteral(", ")));
    onMain([results](AppDelegate* d) { d->finishWork(results); });
}

void AppDelegate::finishWork(const QStringList& results) {
    dash_->setResultNote(uiText(QStringLiteral("work.done")) + QStringLiteral(" · ") +
                         results.mid(std::max<qsizetype>(0, results.size() - 2)).join(QStringLiteral(" · ")));
    setBusy(false);
    refresh(false);
    onMain([](AppDelegate* d) { d->markChecked(); }, hooks_.markCheckedDelayMs);
}

void AppDelegate::markChecked() {
    dash_->setCheckedRaw(dash_->heroRaw());
    dash_->setCheckedAt(Clock::nowDate());
}

} // namespace kv
