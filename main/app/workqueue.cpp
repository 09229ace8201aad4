/*
 * Runs closures one after another on a single low-priority thread. One mutex guards the queue and
 * both flags; wake_ signals new work or a stop, and idle_ signals that a closure has ended. Once
 * stop_ is set it stays set.
 */
#include "app/workqueue.h"

#include <QDeadlineTimer>

namespace kv {

WorkQueue::WorkQueue(const QString& label) : label_(label) {
    thread_ = QThread::create([this] { loop(); });
    thread_->setObjectName(label);
    // Measuring and cleaning up yield to whatever the user is doing.
    thread_->start(QThread::LowPriority);
}

WorkQueue::~WorkQueue() {
    // The negative timeout waits without limit, so the queue must not be destroyed from one of its
    // own closures.
    shutdown(-1);
    thread_->wait();
    delete thread_;
}

void WorkQueue::async(std::function<void()> work) {
    QMutexLocker lock(&mutex_);
    if (stop_) return;
    queue_.push_back(std::move(work));
    wake_.wakeOne();
}

bool WorkQueue::shutdown(int timeoutMs) {
    QMutexLocker lock(&mutex_);
    stop_ = true;
    queue_.clear();
    wake_.wakeAll();
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    // A timeout leaves running_ true, and the result is then false while the closure carries on.
    while (running_)
        if (!idle_.wait(&mutex_, deadline)) break;
    return !running_;
}

bool WorkQueue::stopping() const {
    QMutexLocker lock(&mutex_);
    return stop_;
}

bool WorkQueue::pause(double seconds) {
    QMutexLocker lock(&mutex_);
    // One deadline covers the whole loop, so being woken by newly queued work does not lengthen
    // the pause.
    QDeadlineTimer deadline(static_cast<qint64>(seconds * 1000.0));
    while (!stop_)
        if (!wake_.wait(&mutex_, deadline)) break;
    return !stop_;
}

bool WorkQueue::onWorker() const {
    return QThread::currentThread() == thread_;
}

int WorkQueue::pending() const {
    QMutexLocker lock(&mutex_);
    return static_cast<int>(queue_.size()) + (running_ ? 1 : 0);
}

void WorkQueue::loop() {
    QMutexLocker lock(&mutex_);
    for (;;) {
        while (!stop_ && queue_.empty())
            wake_.wait(&mutex_);
        if (stop_) break;
        std::function<void()> work = std::move(queue_.front());
        queue_.pop_front();
        running_ = true;
        // The closure runs unlocked, so it can itself call async, pause or stopping.
        lock.unlock();
        work();
        work = nullptr; // what the closure holds goes with it, on this thread
        lock.relock();
        running_ = false;
        idle_.wakeAll();
    }
    running_ = false;
    idle_.wakeAll();
}

} // namespace kv
