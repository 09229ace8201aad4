#pragma once
// The one long-lived object of the application: the sampling loop and the status item, the
// status menu, alerts and auto-kill, the dashboard window and its store, the first-run welcome and
// the Optimize flow. Everything here runs on the main thread unless it says otherwise; the long
// work goes to the serial work queue and comes back to the main thread before it touches the
// store or a window.
#include "app/alerts.h"
#include "app/menumodel.h"
#include "app/modal.h"
#include "app/planner.h"
#include "app/workqueue.h"
#include "dashboard/dashstore.h"
#include "storage/storageitem.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <limits>
#include <memory>

class QTimer;

namespace kv {

class DashboardWindow;
class StatusItem;
class StatusMenu;

// One tick's decision: a full sample (fresh process list) or a light one, whether the footprint
// pass may run, and whether the next tick comes after 15 seconds (fast) or 60.
struct TickPlan {
    bool full = false;
    bool top = false;
    bool fast = false;
};
inline constexpr double distantPast = -std::numeric_limits<double>::infinity();
TickPlan tickPlan(double now, double lastFull, bool force, bool dashboardVisible, bool autoKill,
                  Level memLevel);

// Whether the launch opens the dashboard by itself: never for a login-item launch; otherwise when
// the machine has been up for 240 seconds, or at once when there is no tray to show the item.
bool opensDashboardAtLaunch(double uptimeSeconds, bool loginItemLaunch, bool trayAvailable);

// The plans of an action code, in order, with the word each leaves in the history record.
struct PlanSet {
    QList<Plan> plans;
    QStringList words;
};
PlanSet plansForCode(int code, const Snapshot& before);
// Without the plans that have neither lines nor skipped lines.
PlanSet withoutEmptyPlans(const PlanSet& set);
// The pending plan's gain: the summed memory and disk gains, joined by " · ".
QString pendingGainText(const QList<Plan>& plans);

class AppDelegate : public QObject {
    Q_OBJECT
public:
    // The outside world the delegate reaches; tests replace what they need.
    struct Hooks {
        std::function<Snapshot(TrackTable&, const std::optional<Snapshot>&, bool top)> sample;
        std::function<PlanSet(int code, const Snapshot& before)> plans;
        std::function<QList<StorageItem>(qint64 keep)> scan;
        std::function<int(const ModalAlert&)> alert;
        std::function<void(const QString& title, const QString& body)> notify;
        std::function<double()> uptime;
        std::function<bool(const QString& executable)> registerLoginItem;
        Alerts::Hooks alertHooks;
        double runPause = 15; // seconds between a cleanup's runs and its measurement
        int markCheckedDelayMs = 2000;
        bool tray = true; // show the status item in the system tray
        std::function<bool()> trayAvailable; // whether the desktop has a tray right now
    };

    explicit AppDelegate(bool headless = false);
    AppDelegate(bool headless, Hooks hooks);
    ~AppDelegate() override;

    // The launch: hooks, defaults, folders, the status item and its menu, the login item, the
    // first sample, and later the dashboard and the welcome.
    void applicationDidFinishLaunching(bool loginItemLaunch);
    // The application was opened again while it runs: show the dashboard.
    bool applicationShouldHandleReopen();

    void showDashboard();
    void openTab(DashTab tab);
    void openSettings();
    void openGuide();
    void quit();
    // An action code from the menu, the dashboard or the welcome: 20 scans storage at any time;
    // every other code is an Optimize request, dropped while another one is under way.
    void clean(int code);
    void dashboardAction(int code);

    void refresh(bool force);
    void scheduleTimer(bool fast); // any thread
    void updateStatusItem();
    // Just before the status menu opens. With a window system the menu opens at once with the
    // latest snapshot and is updated when the fresh full sample arrives; headless the sample is
    // taken first.
    void rebuildMenu();
    void refreshDashboard();
    void scanStorage();
    void firstRun();

    bool headless() const { return headless_; }
    bool busy() const { return busy_; }
    DashStore* dash() const { return dash_; }
    const Snapshot& snap() const { return snap_; }
    void setSnap(const Snapshot& snapshot) { snap_ = snapshot; }
    TrackTable tracks() const;
    DashboardWindow* dashWindow() const;
    bool dashboardVisible() const;
    StatusItem* statusItem() const { return item_; }
    StatusMenu* statusMenu() const { return menu_; }
    const MenuModel& menuModel() const { return menuModel_; }
    QTimer* timer() const { return timer_; }
    double lastFull() const { return lastFull_; }
    int lastGaugeLevel() const { return lastGaugeLevel_; }
    WorkQueue& work() { return *work_; }
    Alerts& alerts() { return alerts_; }
    // A menu sample is under way (the menu shows the previous snapshot meanwhile).
    bool menuSampling() const { return menuSampling_; }

private:
    void sampleOnWorkQueue(bool full, bool top, const Snapshot& previous, quint64 list);
    // Takes a sample whose process list is the one numbered list: a list older than the one shown
    // (a light sample that carries the list of its tick, a full one overtaken by a later one)
    // gives only its counters, so what is shown stays the newest full measurement.
    void applySnapshot(const Snapshot& snapshot, quint64 list);
    void applyMenuSample(const Snapshot& snapshot, quint64 list);
    void logStatusItemWindow();
    void deferDashboardClose();
    void dashboardWillClose(QPointer<DashboardWindow> closed);
    void applyStorageScan(const QList<StorageItem>& items);
    void welcomeLines(const Snapshot& snapshot);
    void showWelcome(const QList<StorageItem>& items, const QStringList& lines);
    void buildPlans(int code, const Snapshot& before, const QString& savedTitle);
    void confirmPlans(const PlanSet& set, int code, const Snapshot& before, const QString& savedTitle);
    void resolvePendingPlan(bool answer, const PlanSet& set, const Snapshot& before);
    void startRun(const PlanSet& set, const Snapshot& before);
    void runAndReport(const PlanSet& set, const Snapshot& before);
    void finishWork(const QStringList& results);
    void markChecked();
    void setBusy(bool busy);
    Snapshot takeSample(const std::optional<Snapshot>& previous, bool top);
    int alert(const ModalAlert& a);
    // Runs fn on the main thread later, when the delegate still exists.
    void onMain(std::function<void(AppDelegate*)> fn, int delayMs = 0);

    Hooks hooks_;
    bool headless_ = false;
    bool loggedFrame_ = false;
    StatusItem* item_ = nullptr;
    StatusMenu* menu_ = nullptr;
    MenuModel menuModel_;
    Snapshot snap_;
    mutable QMutex tracksMutex_; // the work queue and the menu's sample both read and replace it
    TrackTable tracks_;
    bool busy_ = false;
    Alerts alerts_; // used on the work queue only
    QTimer* timer_ = nullptr;
    double lastFull_ = distantPast;
    int lastGaugeLevel_ = -1;
    DashStore* dash_ = nullptr;
    QPointer<DashboardWindow> dashWindow_;
    bool menuSampling_ = false;
    quint64 listsStarted_ = 0; // full samples started, in order: the number of each one's process list
    quint64 listShown_ = 0;    // the number of the process list in snap_
    std::shared_ptr<bool> alive_;
    std::unique_ptr<WorkQueue> work_; // last: stopped before anything it uses goes
};

} // namespace kv
