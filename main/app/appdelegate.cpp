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
#include "core/queue.h"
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
#include <QGuiApplication>
#include <QPixmapCache>
#include <QScreen>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTimer>
#include <malloc.h>

namespace kv {

// ---- Pure decisions

bool opensDashboardAtLaunch(double uptime, bool loginItemLaunch, bool trayAvailable) {
    if (loginItemLaunch) return false;
    return !trayAvailable || uptime >= 240;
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
    if (!h.trayAvailable) h.trayAvailable = &StatusItem::trayAvailableNow;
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
    : hooks_(completed(std::move(hooks))), headless_(headless), alerts_(hooks_.alertHooks),
      dash_(new DashStore(this)), back_(this),
      work_(std::make_unique<WorkQueue>(QStringLiteral("sarvetta.sample"))) {
    item_ = new StatusItem(!headless_ && hooks_.tray, hooks_.trayAvailable, this);
    sampler_ = new Sampler(hooks_.sample, *work_, alerts_, defaultSnapshot(), this);
    connect(sampler_, &Sampler::timerFired, this, [this] { refresh(false); });
    connect(sampler_, &Sampler::snapshotShown, this, &AppDelegate::updateStatusItem);
    connect(sampler_, &Sampler::menuSampleShown, this, &AppDelegate::showMenuSample);
    OptimizeFlow::Hooks flowHooks{hooks_.plans, hooks_.alert, hooks_.notify, hooks_.runPause,
                                  hooks_.markCheckedDelayMs};
    OptimizeFlow::Host host{[this] { showDashboard(); },
                            [this] {
                                if (dashWindow_) dashWindow_->activateWindow();
                            },
                            [this] { refresh(false); }};
    optimize_ =
        new OptimizeFlow(std::move(flowHooks), std::move(host), *dash_, *item_, *work_, *sampler_, this);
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
    setAppBusyHook({});
    // The work queue's closures use the sampler, the alerts and the flow: it stops first. A
    // sample or scan still running on the pool owns what it uses and hands nothing back.
    work_->shutdown(-1);
    if (dashWindow_) {
        dashWindow_->saveFrame();
        delete dashWindow_.data();
    }
}

void AppDelegate::onMain(std::function<void()> fn) {
    back_.post(std::move(fn));
}

void AppDelegate::later(int delayMs, std::function<void()> fn) {
    QTimer::singleShot(delayMs, this, std::move(fn));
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
    // The build queue's folders, made as heavy.sh makes them: never through a link at heavy/ or
    // in another user's folder.
    if (!makeQueueFolders())
        log(QStringLiteral("build queue: heavy/, slots/ or waiting/ is a link, no folder or not ours; "
                           "nothing made in it: ") +
            heavyDir);

    if (menu_) {
        item_->setMenu(menu_->menu());
        connect(item_, &StatusItem::clicked, this, [this] {
            if (menu_ && !menu_->menu()->isVisible()) menu_->menu()->popup(QCursor::pos());
        });
    }
    // Without a tray the item is nowhere to be seen: the window opens and says so (once, until it
    // closes). A tray that comes later still gets the item, as Qt adds it then.
    const bool tray = hooks_.trayAvailable();
    if (!headless_ && !tray) {
        log(QStringLiteral("시스템 트레이 없음: 상태 아이콘 없이 실행하고 대시보드를 엽니다"));
        dash_->setTrayNote(true);
    }

    if (!defaults::boolValue(QStringLiteral("loginRegistered"))) {
        hooks_.registerLoginItem(QCoreApplication::applicationFilePath());
        defaults::setBool(QStringLiteral("loginRegistered"), true);
    }
    log(QStringLiteral("시작"));

    // Read from any thread: it holds the flow's busy flag, never the delegate.
    setAppBusyHook(optimize_->busyProbe());

    installDashboardServices(
        [alert = hooks_.alert](const QString& message, const QString& info, const QStringList& buttons) {
            return alert(ModalAlert{message, info, buttons});
        });

    refresh(false);

    if (opensDashboardAtLaunch(hooks_.uptime(), loginItemLaunch, tray))
        later(1500, [this] { showDashboard(); });
    if (!defaults::boolValue(QStringLiteral("firstRunShown"))) later(4000, [this] { firstRun(); });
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
    if (dash_->trayNote() && hooks_.trayAvailable()) dash_->setTrayNote(false); // the item shows now
    sampler_->tick(force, dashboardVisible());
}

void AppDelegate::scheduleTimer(bool fast) {
    sampler_->scheduleTimer(fast);
}

void AppDelegate::updateStatusItem() {
    const Snapshot& s = snap();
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
        if (!headless_) later(2000, [this] { logStatusItemWindow(); });
    }
}

// ---- Status menu

void AppDelegate::rebuildMenu() {
    if (headless_ || !menu_) {
        sampler_->sampleNow();
        scheduleTimer(dashboardVisible());
        menuModel_ = kv::menuModel(snap());
        return;
    }
    // The menu opens at once with the latest snapshot; the full sample runs off the main thread
    // and its result replaces the menu's views when it arrives.
    scheduleTimer(dashboardVisible());
    menuModel_ = kv::menuModel(snap());
    menu_->setModel(menuModel_);
    sampler_->startMenuSample();
}

void AppDelegate::showMenuSample() {
    menuModel_ = kv::menuModel(snap());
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
    const Snapshot s = snap();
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
    onMain([this, closed] { dashboardWillClose(closed); });
}

void AppDelegate::dashboardWillClose(QPointer<DashboardWindow> closed) {
    if (!closed || closed != dashWindow_ || closed->isVisible()) return;
    dashWindow_ = nullptr;
    closed->deleteLater(); // the root view and its pages go with it
    dash_->setStorageItems({});
    dash_->setHistory({});
    dash_->setCleanLog({});
    dash_->setRows({});
    dash_->setTrayNote(false); // said once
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
    runInBackground(
        this, [scan = hooks_.scan] { return scan(Settings::keep()); },
        [this](const QList<StorageItem>& items) { applyStorageScan(items); });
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
    const Snapshot s = snap();
    work_->async([this, s] { welcomeLines(s); });
}

void AppDelegate::welcomeLines(const Snapshot& s) {
    const QList<Plan> plans{Planner::sims(s), Planner::procs(s), Planner::devs(s)};
    const QList<StorageItem> items = hooks_.scan(Settings::keep());
    const QStringList lines = kv::welcomeLines(plans, items);
    onMain([this, items, lines] { showWelcome(items, lines); });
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

void AppDelegate::clean(int code) {
    if (code == 20) {
        scanStorage();
        return;
    }
    optimize_->start(code);
}

} // namespace kv
