#pragma once
// Work handed back to an object's thread: the one way the program returns what runs off the
// main thread. A result reaches its context object only while that object lives (a page closed
// meanwhile takes nothing, and nothing freed is touched), and the quit waits a bounded time.
#include <QObject>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace kv {

// A way back to the thread of a context object that any thread may use. Made on the context's
// thread; what is posted runs there, in the order posted, and not at all once the context is
// gone. Copies share the way; a default one leads nowhere.
class HandBack {
public:
    HandBack() = default;
    explicit HandBack(QObject* context);

    // Any thread.
    void post(std::function<void()> fn) const;

    struct Way;

private:
    std::shared_ptr<Way> way_;
};

// Runs work on the shared pool and hands its result to done on context's thread, only while
// context lives. Called on context's thread. work owns what it uses (copies, shared pointers):
// it may outlive context, and the quit's wait too. With a null context the work still runs and
// nothing is handed back.
template <class Work, class Done> void runInBackground(QObject* context, Work work, Done done) {
    QThreadPool::globalInstance()->start(
        [back = HandBack(context), work = std::move(work), done = std::move(done)]() mutable {
            if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
                work();
                back.post(std::move(done));
            } else {
                auto result = work();
                back.post([done = std::move(done), result = std::move(result)]() mutable {
                    done(std::move(result));
                });
            }
        });
}

// At quit: waits at most timeoutMs for the background work still running; true when none is left
// (else the caller ends the process without freeing what that work might still use).
bool waitForBackgroundWork(int timeoutMs);

} // namespace kv
