#pragma once
// The Optimize flow: an action code becomes its plans (built on the work queue), the plans are
// shown in the dashboard for a yes or no, and a yes runs them, waits, measures again, leaves a
// cleanup record in the history and reports. One request at a time; the busy state is readable
// from any thread (appBusyHook). Main thread unless it says otherwise.
#include "app/modal.h"
#include "app/planner.h"
#include "app/sampler.h"
#include "app/workqueue.h"
#include "core/handback.h"

#include <QObject>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

namespace kv {

class DashStore;
class StatusItem;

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

class OptimizeFlow : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<PlanSet(int code, const Snapshot& before)> plans;
        std::function<int(const ModalAlert&)> alert;
        std::function<void(const QString& title, const QString& body)> notify;
        double runPause = 15; // seconds between a cleanup's runs and its measurement
        int markCheckedDelayMs = 2000;
    };
    // What the flow asks of the application around it.
    struct Host {
        std::function<void()> showDashboard;
        std::function<void()> raiseDashboard; // brings an open dashboard to the front
        std::function<void()> refresh;        // a tick of the sampling loop
    };

    OptimizeFlow(Hooks hooks, Host host, DashStore& dash, StatusItem& item, WorkQueue& work, Sampler& sampler,
                 QObject* parent);

    // An Optimize request, dropped while another one is under way.
    void start(int code);
    bool busy() const { return busy_->load(); }
    // Whether a request is under way, for any thread; it may outlive the flow (and then says no).
    std::function<bool()> busyProbe() const;

private:
    void buildPlans(int code, const Snapshot& before, const QString& savedTitle);
    void confirmPlans(const PlanSet& set, int code, const Snapshot& before, const QString& savedTitle);
    void resolvePendingPlan(bool answer, const PlanSet& set, const Snapshot& before);
    void startRun(const PlanSet& set, const Snapshot& before);
    void runAndReport(const PlanSet& set, const Snapshot& before);
    void finishWork(const QStringList& results);
    void markChecked();
    void setBusy(bool busy);

    Hooks hooks_;
    Host host_;
    DashStore& dash_;
    StatusItem& item_;
    WorkQueue& work_;
    Sampler& sampler_;
    HandBack back_;
    // Written on the main thread, read from any thread.
    std::shared_ptr<std::atomic<bool>> busy_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace kv
