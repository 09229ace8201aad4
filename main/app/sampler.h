#pragma once
// The sampling loop: a timer that ticks after 15 seconds while the dashboard shows and after 60
// otherwise; each tick a full sample (a fresh process list) or a light one on the serial work
// queue, followed there by the alerts and the history record. The menu takes its own full sample
// on the pool as it opens. What is shown is always the newest full measurement. Main thread unless
// it says otherwise.
#include "app/alerts.h"
#include "app/workqueue.h"
#include "core/handback.h"
#include "core/types.h"

#include <QObject>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

class QTimer;

namespace kv {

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

class Sampler : public QObject {
    Q_OBJECT
public:
    using SampleFn = std::function<Snapshot(TrackTable&, const std::optional<Snapshot>&, bool top)>;

    // work: the serial queue the samples share with the cleanups; alerts: checked on it after
    // every timer sample.
    Sampler(SampleFn sample, WorkQueue& work, Alerts& alerts, const Snapshot& initial, QObject* parent);

    // One tick: decides from the snapshot shown, schedules the next tick and queues the sample.
    void tick(bool force, bool dashboardVisible);
    void scheduleTimer(bool fast); // any thread
    // The menu's sample at its opening. Headless: a full sample now, shown before this returns.
    void sampleNow();
    // With a window system: the opening counts as the full sample, which runs on the pool and is
    // shown when it arrives (menuSampleShown); one at a time.
    void startMenuSample();

    // A sample with the loop's process table; any thread.
    Snapshot takeSample(const std::optional<Snapshot>& previous, bool top);
    // A full sample on a copy of the table, leaving the loop's own as it is; any thread.
    Snapshot sampleAside(bool top);
    TrackTable tracks() const; // any thread

    const Snapshot& snap() const { return snap_; }
    void setSnap(const Snapshot& snapshot) { snap_ = snapshot; }
    QTimer* timer() const { return timer_; }
    double lastFull() const { return lastFull_; }
    bool menuSampling() const { return menuSampling_; }

signals:
    void timerFired();
    void snapshotShown(); // snap() holds a new measurement
    void menuSampleShown();

private:
    // The table of tracked processes and the sampling function, shared with the pool's samples
    // so that a sample still running when the loop goes has what it uses.
    struct Source;

    void sampleOnWorkQueue(bool full, bool top, const Snapshot& previous, quint64 list);
    // Takes a sample whose process list is the one numbered list: a list older than the one shown
    // (a light sample that carries the list of its tick, a full one overtaken by a later one)
    // gives only its counters, so what is shown stays the newest full measurement.
    void show(const Snapshot& snapshot, quint64 list);

    std::shared_ptr<Source> source_;
    WorkQueue& work_;
    Alerts& alerts_; // used on the work queue only
    HandBack back_;
    Snapshot snap_;
    QTimer* timer_ = nullptr;
    double lastFull_ = distantPast;
    bool menuSampling_ = false;
    quint64 listsStarted_ = 0; // full samples started, in order: the number of each one's process list
    quint64 listShown_ = 0;    // the number of the process list in snap_
};

} // namespace kv
