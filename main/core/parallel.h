#pragma once
// Work spread over the shared pool, returning once every item is done.
#include <QtConcurrent/QtConcurrentMap>
#include <mutex>

namespace kv {

// fn(item) for every item of items, on the pool's threads; returns when all have run. Each run
// leaves through one mutex that the caller takes afterwards: Qt's own wait for the pool is not
// seen by the thread checker (Qt is not built with it), so without this every result read after
// the map shows as a race. The cost is one uncontended lock per item.
template <class Container, class Fn> void mapInParallel(Container& items, Fn fn) {
    std::mutex done;
    QtConcurrent::blockingMap(items, [&](auto& item) {
        fn(item);
        const std::lock_guard<std::mutex> leaving(done);
    });
    const std::lock_guard<std::mutex> allLeft(done);
}

} // namespace kv
