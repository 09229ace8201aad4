#include "core/handback.h"

#include <QMutex>
#include <QThread>

namespace kv {

struct HandBack::Way {
    QMutex mutex;
    QObject* receiver = nullptr; // the context's guard while it lives
};

namespace {

// A child of the context, so it goes with it, on its thread. What is posted is posted to the
// guard: Qt drops the events of an object that is deleted, and the lock keeps the guard from
// going while a post is under way.
class WayGuard final : public QObject {
public:
    WayGuard(QObject* context, std::shared_ptr<HandBack::Way> way) : QObject(context), way_(std::move(way)) {
        way_->receiver = this;
    }
    ~WayGuard() override {
        QMutexLocker lock(&way_->mutex);
        way_->receiver = nullptr;
    }
    const std::shared_ptr<HandBack::Way>& way() const { return way_; }

private:
    std::shared_ptr<HandBack::Way> way_;
};

} // namespace

HandBack::HandBack(QObject* context) {
    if (!context) return;
    Q_ASSERT(QThread::currentThread() == context->thread());
    // One guard per context, however many jobs it starts.
    for (QObject* child : context->children())
        if (auto* guard = dynamic_cast<WayGuard*>(child)) {
            way_ = guard->way();
            return;
        }
    way_ = std::make_shared<Way>();
    new WayGuard(context, way_);
}

void HandBack::post(std::function<void()> fn) const {
    if (!way_) return;
    QMutexLocker lock(&way_->mutex);
    if (way_->receiver) QMetaObject::invokeMethod(way_->receiver, std::move(fn), Qt::QueuedConnection);
}

bool waitForBackgroundWork(int timeoutMs) {
    return QThreadPool::globalInstance()->waitForDone(timeoutMs);
}

} // namespace kv
