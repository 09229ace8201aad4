/*
 * Runs the sampling loop and decides which measurement is shown. A tick plans the sample, arms the
 * next timer and queues the work; the result is posted back to the Sampler's thread, where show
 * merges it into the snapshot. Samples can finish out of order, so process lists are numbered as
 * they start and show compares the numbers. The table of tracked processes is shared between
 * threads behind the mutex in Source.
 */
#include "app/sampler.h"

#include "core/clock.h"
#include "core/history.h"
#include "core/levels.h"
#include "core/settings.h"

#include <QMutex>
#include <QThread>
#include <QTimer>

namespace kv {

// A forced or visible tick has interval 0 and is full. Hidden, with autoKill off and a last full
// sample 300 seconds ago, green (900) gives a light sample and any other level (120) a full one. A
// lastFull of distantPast makes the difference infinite, so the first tick is full.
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

struct Sampler::Source {
    explicit Source(SampleFn fn) : sample(std::move(fn)) {}
    mutable QMutex mutex; // the work queue and the menu's sample both read and replace the table
    TrackTable tracks;
    const SampleFn sample;

    // The lock is held for the whole sample, so two samples never change the table at once.
    Snapshot take(const std::optional<Snapshot>& previous, bool top) {
        QMutexLocker lock(&mutex);
        return sample(tracks, previous, top);
    }
    TrackTable copy() const {
        QMutexLocker lock(&mutex);
        return tracks;
    }
};

Sampler::Sampler(SampleFn sample, WorkQueue& work, Alerts& alerts, const Snapshot& initial, QObject* parent)
    : QObject(parent), source_(std::make_shared<Source>(std::move(sample))), work_(work), alerts_(alerts),
      back_(this), snap_(initial) {}

void Sampler::tick(bool force, bool visible) {
    const double now = Clock::now();
    const Level mem = pressureLevel(snap_.kernel, snap_.swapoutRecent);
    const TickPlan t = tickPlan(now, lastFull_, force, visible, Settings::autoKill(), mem);
    // Set when the sample is queued, not when it ends, so later ticks count from here.
    if (t.full) lastFull_ = now;
    const Snapshot previous = snap_;
    // A light sample reuses the process list of the snapshot shown, so it carries that list's
    // number.
    const quint64 list = t.full ? ++listsStarted_ : listShown_;
    scheduleTimer(t.fast);
    work_.async([this, t, previous, list] { sampleOnWorkQueue(t.full, t.top, previous, list); });
}

// A QTimer must be started on its own thread, so a call from another one posts itself back. The
// timer is single-shot: each tick has to arm it again, and arming replaces a countdown still
// pending.
void Sampler::scheduleTimer(bool fast) {
    if (QThread::currentThread() != thread()) {
        back_.post([this, fast] { scheduleTimer(fast); });
        return;
    }
    if (!timer_) {
        timer_ = new QTimer(this);
        timer_->setSingleShot(true);
        // Lateness is allowed: the platform may fire it with the other timers it wakes up for.
        timer_->setTimerType(Qt::VeryCoarseTimer);
        connect(timer_, &QTimer::timeout, this, &Sampler::timerFired);
    }
    timer_->start(fast ? 15000 : 60000);
}

void Sampler::sampleOnWorkQueue(bool full, bool top, const Snapshot& previous, quint64 list) {
    const Snapshot fresh = full ? takeSample(std::nullopt, top) : takeSample(previous, false);
    // Posted before the alerts and history run, so the display does not wait for them.
    back_.post([this, fresh, list] { show(fresh, list); });
    alerts_.check(fresh);
    History::sampleIfDue(fresh);
}

void Sampler::show(const Snapshot& snapshot, quint64 list) {
    // If a light sample carries list 3 and the menu's list 4 is shown first, 3 < 4 and only its
    // counters are taken. Equal numbers pass, as for a light sample on the current list.
    if (list >= listShown_) {
        snap_ = snapshot;
        listShown_ = list;
    } else {
        // The list shown is newer: it stays, with what was measured along with it.
        Snapshot counters = snapshot;
        counters.procs = snap_.procs;
        counters.rows = snap_.rows;
        counters.tracks = snap_.tracks;
        counters.kernelMemory = snap_.kernelMemory;
        counters.at = snap_.at;
        snap_ = std::move(counters);
    }
    emit snapshotShown();
}

void Sampler::sampleNow() {
    // No window to freeze: the fresh sample comes first, as the printout needs it.
    snap_ = takeSample(std::nullopt, false);
    listShown_ = ++listsStarted_;
    lastFull_ = Clock::now();
    emit snapshotShown();
}

void Sampler::startMenuSample() {
    // Moved even when a menu sample is already running, which also postpones the next full tick.
    lastFull_ = Clock::now();
    if (menuSampling_) return;
    menuSampling_ = true;
    const quint64 list = ++listsStarted_;
    runInBackground(
        this, [source = source_] { return source->take(std::nullopt, false); },
        [this, list](const Snapshot& fresh) {
            menuSampling_ = false;
            show(fresh, list);
            emit menuSampleShown();
        });
}

Snapshot Sampler::takeSample(const std::optional<Snapshot>& previous, bool top) {
    return source_->take(previous, top);
}

Snapshot Sampler::sampleAside(bool top) {
    // Only the copying takes the lock; calling sample directly lets this run beside the loop's own
    // samples.
    TrackTable copy = source_->copy();
    return source_->sample(copy, std::nullopt, top);
}

TrackTable Sampler::tracks() const {
    return source_->copy();
}

} // namespace kv
