/*
 * Gives the time in seconds from the system clock, or from a test source while one is set.
 */
#include "core/clock.h"

#include <QMutex>

namespace kv::Clock {
namespace {
QMutex mutex;
std::function<double()> source;
} // namespace

double now() {
    {
        // The source is called under the lock, so it must not call back into this clock: the mutex
        // is not recursive.
        QMutexLocker lock(&mutex);
        if (source)
            return source();
    }
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

QDateTime nowDate() { return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(now() * 1000.0)); }

void setForTest(std::function<double()> s) {
    QMutexLocker lock(&mutex);
    source = std::move(s);
}

} // namespace kv::Clock
