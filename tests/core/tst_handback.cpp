// Work handed back to a context object's thread: the result arrives there while the object lives,
// never after it is gone, and the quit's wait for the pool is bounded.
#include "testmain.h"

#include "core/handback.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

namespace {

// A context that notes when it goes, so a hand-back after that shows.
class Context : public QObject {
public:
    explicit Context(std::shared_ptr<std::atomic<bool>> gone) : gone_(std::move(gone)) {}
    ~Context() override { *gone_ = true; }

private:
    std::shared_ptr<std::atomic<bool>> gone_;
};

} // namespace

class HandBackTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QVERIFY(kv::waitForBackgroundWork(5000)); }

    void resultsReachTheContextsThread() {
        QObject context;
        QList<int> got;
        QList<QThread*> threads;
        for (int i = 0; i < 20; ++i)
            kv::runInBackground(
                &context, [i] { return i * i; },
                [&got, &threads](int square) {
                    got.append(square);
                    threads.append(QThread::currentThread());
                });
        QTRY_COMPARE(got.size(), 20);
        for (QThread* thread : std::as_const(threads))
            QCOMPARE(thread, context.thread());
        std::sort(got.begin(), got.end());
        for (int i = 0; i < 20; ++i)
            QCOMPARE(got[i], i * i);
        // One guard for the context, however many jobs it started.
        QCOMPARE(context.children().size(), 1);
    }

    // The context goes while the work runs, before its result is posted, and after it is posted
    // but before it is delivered: nothing reaches it in either case.
    void aContextThatIsGoneTakesNothing_data() {
        QTest::addColumn<bool>("posted");
        QTest::newRow("gone while the work runs") << false;
        QTest::newRow("gone with the result waiting") << true;
    }
    void aContextThatIsGoneTakesNothing() {
        QFETCH(bool, posted);
        auto gone = std::make_shared<std::atomic<bool>>(false);
        auto* context = new Context(gone);
        QSemaphore mayFinish;
        auto release = qScopeGuard([&mayFinish] { mayFinish.release(); });
        std::atomic<bool> finished = false;
        std::atomic<int> delivered = 0;
        kv::runInBackground(
            context,
            [&mayFinish, &finished] {
                mayFinish.acquire();
                finished = true;
                return 1;
            },
            [gone, &delivered](int) {
                if (*gone) QFAIL("handed to a context that is gone");
                ++delivered;
            });
        if (!posted) delete context;
        release.dismiss();
        mayFinish.release();
        QVERIFY(kv::waitForBackgroundWork(5000)); // its result is posted by now, not yet delivered
        QVERIFY(finished);
        if (posted) delete context;
        QCoreApplication::processEvents();
        QTest::qWait(20);
        QCOMPARE(delivered.load(), 0);
    }

    // Contexts deleted while their jobs post from the pool: every post meets a living context or
    // none (the address sanitizer sees a post to a freed one).
    void contextsDeletedWhileJobsFinish() {
        std::atomic<int> late = 0;
        for (int round = 0; round < 50; ++round) {
            auto goneHere = std::make_shared<std::atomic<bool>>(false);
            auto* context = new Context(goneHere);
            for (int i = 0; i < 8; ++i)
                kv::runInBackground(
                    context, [] { return 0; },
                    [goneHere, &late](int) {
                        if (*goneHere) ++late;
                    });
            if (round % 2) QThread::usleep(50);
            delete context;
        }
        QVERIFY(kv::waitForBackgroundWork(5000));
        QTest::qWait(20);
        QCOMPARE(late.load(), 0);
    }

    void withoutAContextTheWorkStillRuns() {
        std::atomic<bool> ran = false;
        bool delivered = false;
        kv::runInBackground(
            nullptr, [&ran] { ran = true; }, [&delivered] { delivered = true; });
        QVERIFY(kv::waitForBackgroundWork(5000));
        QVERIFY(ran);
        QTest::qWait(20);
        QVERIFY(!delivered);
    }

    // A way back made on the main thread and used from a thread of another kind.
    void anyThreadMayPost() {
        QObject context;
        kv::HandBack back(&context);
        QThread* ranOn = nullptr;
        std::thread poster([&back, &ranOn] { back.post([&ranOn] { ranOn = QThread::currentThread(); }); });
        poster.join();
        QTRY_VERIFY(ranOn);
        QCOMPARE(ranOn, context.thread());
        bool nowhere = false;
        kv::HandBack().post([&nowhere] { nowhere = true; });
        QTest::qWait(10);
        QVERIFY(!nowhere);
    }

    void theQuitsWaitIsBounded() {
        QSemaphore mayFinish;
        const auto release = qScopeGuard([&mayFinish] { mayFinish.release(); });
        kv::runInBackground(
            nullptr, [&mayFinish] { mayFinish.acquire(); }, [] {});
        QElapsedTimer waited;
        waited.start();
        QVERIFY(!kv::waitForBackgroundWork(200));
        QVERIFY2(waited.elapsed() < 2000, qPrintable(QString::number(waited.elapsed())));
    }
};

KELVRIN_TEST(HandBackTest)
#include "tst_handback.moc"
