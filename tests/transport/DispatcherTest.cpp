#include "transport/TMainThreadDispatcher.h"
#include "transport/TTick.h"

#include <atomic>
#include <gtest/gtest.h>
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
    while (d.PendingCount() == 0)
        std::this_thread::yield();
    EXPECT_FALSE(returned);
    d.ProcessPending();
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(value, 42);
}

TEST(Tick, DifferenceSurvivesWrap) {
    EXPECT_EQ(TicksSince(0xFFFFFFF0u, 0x10u), 0x20u);
    uint32_t a = GetTickCount();
    EXPECT_LT(TicksSince(a, GetTickCount()), 1000u);
}
