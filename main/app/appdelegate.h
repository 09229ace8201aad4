#pragma once
// The one long-lived object of the application: it launches the program and holds its parts
// together: the status item and its menu, the dashboard window and its store, the first-run
// welcome and the storage scan, with the sampling loop (sampler.h), the alerts (alerts.h) and the
// Optimize flow (optimizeflow.h) as parts of their own. Everything here runs on the main thread
// unless it says otherwise; the long work goes to the serial work queue or the pool and comes
// back to the main thread before it touches the store or a window.
#include "app/alerts.h"
#include "app/menumodel.h"
#include "app/modal.h"
#include "app/optimizeflow.h"
#include "app/planner.h"
#include "app/sampler.h"
#include "app/workqueue.h"
#include "core/handback.h"
#include "dashboard/dashstore.h"
#include "storage/storageitem.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QTimer;

namespace kv {

class DashboardWindow;
class StatusItem;
class StatusMenu;

// Whether the launch opens the dashboard by itself: never for a login-item launch; otherwise when
// the machine has been up for 240 seconds, or at once when there is no tray to show the item.
bool opensDashboardAtLaunch(double uptimeSeconds, bool loginItemLaunch, bool trayAvailable);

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
        bool tray = true;                    // show the status item in the system tray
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
    bool busy() const { return optimize_->busy(); }
    DashStore* dash() const { return dash_; }
    const Snapshot& snap() const { return sampler_->snap(); }
    void setSnap(const Snapshot& snapshot) { sampler_->setSnap(snapshot); }
    TrackTable tracks() const { return sampler_->tracks(); }
    DashboardWindow* dashWindow() const;
    bool dashboardVisible() const;
    StatusItem* statusItem() const { return item_; }
    StatusMenu* statusMenu() const { return menu_; }
    const MenuModel& menuModel() const { return menuModel_; }
    QTimer* timer() const { return sampler_->timer(); }
    double lastFull() const { return sampler_->lastFull(); }
    int lastGaugeLevel() const { return lastGaugeLevel_; }
    WorkQueue& work() { return *work_; }
    Alerts& alerts() { return alerts_; }
    // A menu sample is under way (the menu shows the previous snapshot meanwhile).
    bool menuSampling() const { return sampler_->menuSampling(); }

private:
    void showMenuSample();
    void logStatusItemWindow();
    void deferDashboardClose();
    void dashboardWillClose(QPointer<DashboardWindow> closed);
    void applyStorageScan(const QList<StorageItem>& items);
    void welcomeLines(const Snapshot& snapshot);
    void showWelcome(const QList<StorageItem>& items, const QStringList& lines);
    int alert(const ModalAlert& a);
    // Runs fn on the main thread, from any thread, while the delegate exists.
    void onMain(std::function<void()> fn);
    // Runs fn on the main thread after delayMs, while the delegate exists; main thread only.
    void later(int delayMs, std::function<void()> fn);

    Hooks hooks_;
    bool headless_ = false;
    bool loggedFrame_ = false;
    StatusItem* item_ = nullptr;
    StatusMenu* menu_ = nullptr;
    MenuModel menuModel_;
    Alerts alerts_; // used on the work queue only
    int lastGaugeLevel_ = -1;
    DashStore* dash_ = nullptr;
    QPointer<DashboardWindow> dashWindow_;
    HandBack back_;
    // Stopped in the destructor, before the parts whose work it runs (children, deleted after it).
    std::unique_ptr<WorkQueue> work_;
    Sampler* sampler_ = nullptr;
    OptimizeFlow* optimize_ = nullptr;
};

} // namespace kv
