/*
 * Tests a timer that calls its OnTimer handler only while enabled, and a dispatcher that runs
 * calls from worker threads on the main thread. The main thread lets those calls run either by
 * pumping the Qt event loop through QTest waits or by calling ProcessPending itself. Workers
 * signal completion through an atomic flag, and the tests read the shared results only after join.
 */
#include "platform/TQtDispatcher.h"
#include "platform/TTimer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
// QTRY_* macros report a time-out to QTest only; GoogleTest would never see it.
#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

TEST(Timer, FiresWhileEnabledAndStopsWhenDisabled) {
    TTimer t;
    t.SetEnabled(false);
    t.SetInterval(10);
    int fired = 0;
    t.OnTimer = [&](TTimer* sender) {
        EXPECT_EQ(sender, &t);
        // Disabling from inside the handler on the third call is what the later 50 ms wait checks:
        // no fourth call may arrive.
        if (++fired == 3) t.SetEnabled(false);
    };
    QTest::qWait(50);
    EXPECT_EQ(fired, 0);
    t.SetEnabled(true);
    // qWaitFor spins the event loop until the predicate holds or 5000 ms pass, and returns false
    // on time-out, so EXPECT_TRUE turns a time-out into a GoogleTest failure.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired == 3; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(fired, 3);
}

TEST(QtDispatcher, WorkerCallsRunOnTheMainThreadInOrder) {
    TQtDispatcher d;
    std::vector<int> seen;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        d.CallQueued([&] { seen.push_back(1); });
        // The worker sets done only after this returns, so when the main thread sees done, both
        // pushes must already have run, the queued one first.
        d.CallSynchronized([&] {
            EXPECT_TRUE(d.IsMainThread());
            seen.push_back(2);
        });
        done = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 5000));
    worker.join();
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(QtDispatcher, MainThreadWaitingForAWorkerRunsItsSynchronizedCalls) {
    TQtDispatcher d;
    std::atomic<bool> done{false};
    int value = 0;
    std::thread worker([&] {
        d.CallSynchronized([&] { value = 7; });
        done = true;
    });
    // No event loop here: the main thread waits as a stopping device would.
    while (!done)
        d.ProcessPending();
    worker.join();
    EXPECT_EQ(value, 7);
}

TEST(QtDispatcher, ThrowingCallsAreSwallowedAndTheLoopGoesOn) {
    TQtDispatcher d;
    std::atomic<bool> done{false};
    int after = 0;
    std::thread worker([&] {
        d.CallQueued([] { throw std::runtime_error("queued handler failed"); });
        // A throw from a synchronized call must not reach the worker, or done would never be set
        // and the wait below would time out.
        d.CallSynchronized([] { throw std::runtime_error("synchronized handler failed"); });
        d.CallQueued([&] { ++after; });
        done = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 5000));
    worker.join();
    // The increment queued after both throwing calls still has to run, so neither exception may
    // stop the dispatcher.
    EXPECT_TRUE(QTest::qWaitFor([&] { return after == 1; }, 5000));
}
