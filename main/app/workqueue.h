#pragma once
// A serial work queue: one worker thread running queued closures one at a time, in the order they
// were queued. Samples, alerts, history records, plan building and plan runs all go through it.
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>
#include <deque>
#include <functional>

namespace kv {

class WorkQueue {
public:
    explicit WorkQueue(const QString& label);
    ~WorkQueue(); // drops what has not started and waits for the closure that runs
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void async(std::function<void()> work);
    // Drops what has not started and waits at most timeoutMs for the closure that runs; true when
    // the worker is idle afterwards. Nothing more runs once it has been called.
    bool shutdown(int timeoutMs);
    // Whether shutdown has been asked for (long waits inside closures end early then).
    bool stopping() const;
    // Sleeps seconds, or less when shutdown is asked for meanwhile; false when cut short.
    bool pause(double seconds);

    bool onWorker() const;
    QString label() const { return label_; }
    // Closures queued or running.
    int pending() const;

private:
    void loop();

    QString label_;
    mutable QMutex mutex_;
    QWaitCondition wake_;
    QWaitCondition idle_;
    std::deque<std::function<void()>> queue_;
    bool stop_ = false;
    bool running_ = false;
    QThread* thread_ = nullptr;
};

} // namespace kv
