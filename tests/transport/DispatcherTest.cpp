/*
 * Tests the main-thread dispatcher and the tick helpers. Calls given to CallQueued or
 * CallSynchronized run only when the main thread calls ProcessPending, in the order they were
 * queued. A synchronized caller stays blocked until its call has run, even when that call throws
 * or when ProcessPending is entered again from inside a running call.
 */
#include "transport/TMainThreadDispatcher.h"
#include "transport/TTick.h"

#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

TEST(QueueDispatcher, QueuedCallsRunInOrderOnProcess) {
    TQueueDispatcher d;
    std::vector<int> seen;
    d.CallQueued([&] { seen.push_back(1); });
    d.CallQueued([&] { seen.push_back(2); });
    EXPECT_TRUE(seen.empty());
    d.ProcessPending();
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(QueueDispatcher, SynchronizedCallBlocksWorkerUntilMainRunsIt) {
    TQueueDispatcher d;
    std::atomic<bool> returned{false};
    int value = 0;
    std::thread worker([&] {
        d.CallSynchronized([&] { value = 42; });
        returned = true;
    });
    // Spin until the worker's call is in the queue, so the check below sees the worker blocked
    // rather than not yet started.
    while (d.PendingCount() == 0)
        std::this_thread::yield();
    EXPECT_FALSE(returned);
    d.ProcessPending();
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(value, 42);
}

// Waits on the main thread until n calls are queued.
static void WaitForPending(const TQueueDispatcher& d, size_t n) {
    while (d.PendingCount() < n)
        std::this_thread::yield();
}

TEST(QueueDispatcher, ThrowingCallReleasesEveryWorkerAndLaterCallsRun) {
    TQueueDispatcher d;
    std::atomic<int> released{0};
    int secondRan = 0;
    std::thread first([&] {
        d.CallSynchronized([] { throw std::runtime_error("handler failed"); });
        ++released;
    });
    // Queue the two calls in a known order: the throwing one first, then the one that must still
    // run after it.
    WaitForPending(d, 1);
    std::thread second([&] {
        d.CallSynchronized([&] { ++secondRan; });
        ++released;
    });
    WaitForPending(d, 2);
    EXPECT_NO_THROW(d.ProcessPending());
    first.join();
    second.join();
    EXPECT_EQ(released, 2);
    EXPECT_EQ(secondRan, 1);
}

TEST(QueueDispatcher, CallWaitingForAWorkerStillRunsTheRestOfTheQueue) {
    // The first call waits (as a stopping device does) for a worker whose
    // synchronous call was queued behind it.
    TQueueDispatcher d;
    std::atomic<bool> workerDone{false};
    // This call re-enters ProcessPending until the worker returns, which works only if the nested
    // call can run the worker's call queued behind the one now running.
    d.CallQueued([&] {
        while (!workerDone)
            d.ProcessPending();
    });
    std::thread worker([&] {
        d.CallSynchronized([] {});
        workerDone = true;
    });
    WaitForPending(d, 2);
    d.ProcessPending();
    worker.join();
    EXPECT_TRUE(workerDone);
}

TEST(Tick, DifferenceSurvivesWrap) {
    // 0x10 - 0xFFFFFFF0 taken modulo 2^32 is 0x20.
    EXPECT_EQ(TicksSince(0xFFFFFFF0u, 0x10u), 0x20u);
    uint32_t a = GetTickCount();
    EXPECT_LT(TicksSince(a, GetTickCount()), 1000u);
}
