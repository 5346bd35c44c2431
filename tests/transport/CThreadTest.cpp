/*
 * Tests the worker thread class against a TQueueDispatcher whose ProcessPending, called from the
 * test thread, runs what workers hand over. TTestThread runs a lambda as its Execute body and
 * exposes the protected hand-overs CallQueued, CallSynchronized and WaitWhileSuspended. The cases
 * cover stopping while a worker is blocked in a hand-over, hand-overs after Stop, order and
 * results, dropping one stopped worker's queued calls, disposal from inside the worker's own call,
 * OnTerminate, and suspension.
 */
#include "transport/CThread.h"

#include <atomic>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A worker running a test body; its protected hand-overs are opened up here.
class TTestThread : public CThread {
public:
    TTestThread(TMainThreadDispatcher& d, std::function<int(TTestThread&)> body)
        : CThread(d), fBody(std::move(body)) {}
    // Stop before Wait: most bodies loop until Stopped(), so Wait alone could block for ever.
    ~TTestThread() override {
        Stop();
        Wait();
    }
    using CThread::CallQueued;
    using CThread::CallSynchronized;
    using CThread::WaitWhileSuspended;

protected:
    int Execute() override { return fBody(*this); }

private:
    std::function<int(TTestThread&)> fBody;
};

// Spins until at least n calls are queued, which shows a worker has reached its hand-over while
// nothing is running them.
void WaitForPending(const TQueueDispatcher& d, size_t n) {
    while (d.PendingCount() < n)
        std::this_thread::yield();
}

} // namespace

TEST(CThread, StopWhileBlockedInASynchronousHandOverEndsTheWorkerWithoutTheCall) {
    TQueueDispatcher d;
    std::atomic<int> ran{0}, results{0};
    TTestThread t(d, [&](TTestThread& self) {
        // Each pass blocks in CallSynchronized until the dispatcher runs the call; nothing
        // processes d here, so the first call stays pending.
        while (!self.Stopped())
            results += self.CallSynchronized([&] { return ++ran; });
        return 0;
    });
    t.Resume();
    WaitForPending(d, 1); // the worker is blocked in its hand-over
    t.Stop();
    EXPECT_TRUE(t.Wait()); // runs the pending hand-over as a no-op: no deadlock
    EXPECT_TRUE(t.Ended());
    // Both counters stay 0: the pending call never ran and the hand-over added nothing to results.
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(results, 0);
}

TEST(CThread, HandOversAfterStopReturnWithoutCalling) {
    TQueueDispatcher d;
    std::atomic<bool> stopped{false};
    int syncResult = -1;
    bool queued = true;
    int ran = 0;
    TTestThread t(d, [&](TTestThread& self) {
        // Spins until the test thread has called Stop, so both hand-overs start after it.
        while (!stopped)
            std::this_thread::yield();
        syncResult = self.CallSynchronized([&] { return ++ran; });
        queued = self.CallQueued([&] { ++ran; });
        return 0;
    });
    t.Resume();
    t.Stop();
    stopped = true;
    t.Wait();
    d.ProcessPending();
    // After Stop, CallSynchronized returns 0 without running its call and CallQueued returns
    // false; ProcessPending finds nothing of theirs to run.
    EXPECT_EQ(syncResult, 0);
    EXPECT_FALSE(queued);
    EXPECT_EQ(ran, 0);
}

TEST(CThread, CallsRunOnTheMainThreadInOrderAndReturnTheirResult) {
    TQueueDispatcher d;
    std::vector<int> seen;
    int result = 0;
    TTestThread t(d, [&](TTestThread& self) {
        for (int i = 1; i <= 3; ++i)
            self.CallQueued([&, i] {
                EXPECT_TRUE(d.IsMainThread());
                seen.push_back(i);
            });
        result = self.CallSynchronized([&] {
            seen.push_back(4);
            return 42;
        });
        return 0;
    });
    t.Resume();
    // Pumps the dispatcher until the worker ends; its final CallSynchronized blocks until this
    // loop runs it, after the three queued calls.
    while (!t.Ended())
        d.ProcessPending();
    t.Wait();
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(result, 42);
}

TEST(CThread, WaitDropsOnlyTheStoppingWorkersQueuedCalls) {
    TQueueDispatcher d;
    std::vector<std::string> seen;
    auto queueTwo = [&](const std::string& name) {
        return [&, name](TTestThread& self) {
            self.CallQueued([&, name] { seen.push_back(name + "1"); });
            self.CallQueued([&, name] { seen.push_back(name + "2"); });
            return 0;
        };
    };
    // Two workers share one dispatcher, and all four queued calls are pending before either Wait.
    TTestThread a(d, queueTwo("a")), b(d, queueTwo("b"));
    a.Resume();
    b.Resume();
    WaitForPending(d, 4);
    a.Stop();
    // Wait removes a1 and a2 from the shared queue, although they were queued alongside b's calls.
    a.Wait();
    d.ProcessPending();
    EXPECT_EQ(seen, (std::vector<std::string>{"b1", "b2"}));
}

TEST(CThread, DisposedFromInsideItsOwnCallIsFreedOnceTheCallReturned) {
    TQueueDispatcher d;
    std::atomic<int> afterCall{0};
    std::unique_ptr<CThread> t;
    t = std::make_unique<TTestThread>(d, [&](TTestThread& self) {
        while (!self.Stopped()) {
            // Dispose runs on the dispatcher thread while the worker still waits in this
            // hand-over, so the object is not freed at once; its free is queued on the dispatcher.
            self.CallSynchronized([&] {
                // A handler closing the device that this worker reads.
                CThread::Dispose(std::move(t));
                return 0;
            });
            ++afterCall;
        }
        return 0;
    });
    t->Resume();
    WaitForPending(d, 1);
    d.ProcessPending(); // runs the call; the worker is released and ends
    // Dispose took ownership, leaving t empty.
    EXPECT_EQ(t, nullptr);
    while (d.PendingCount() > 0)
        d.ProcessPending(); // the deferred free
    // afterCall is 1: the worker went on once after the call returned and then left its loop.
    EXPECT_EQ(afterCall, 1);
}

TEST(CThread, OnTerminateRunsInTheWorkerOnlyAfterANormalEnd) {
    TQueueDispatcher d;
    std::thread::id terminatedOn;
    int terminations = 0;
    {
        TTestThread t(d, [](TTestThread&) { return 0; });
        // OnTerminate receives the thread object itself and runs on the worker thread, not the
        // test thread.
        t.OnTerminate = [&](CThread* s) {
            EXPECT_EQ(s, &t);
            terminatedOn = std::this_thread::get_id();
            ++terminations;
        };
        t.Resume();
        t.Wait();
    }
    EXPECT_EQ(terminations, 1);
    EXPECT_NE(terminatedOn, std::this_thread::get_id());
    // A body that throws does not end normally, so OnTerminate is not called and terminations
    // stays 1.
    TTestThread failing(d, [](TTestThread&) -> int { throw std::runtime_error("x"); });
    failing.OnTerminate = [&](CThread*) { ++terminations; };
    failing.Resume();
    failing.Wait();
    EXPECT_EQ(terminations, 1);
}

TEST(CThread, SuspendedWorkerPausesUntilResumed) {
    TQueueDispatcher d;
    std::atomic<int> steps{0};
    std::atomic<bool> suspendedOnce{false};
    TTestThread t(d, [&](TTestThread& self) {
        while (!self.Stopped()) {
            self.WaitWhileSuspended();
            ++steps;
            std::this_thread::yield();
        }
        return 0;
    });
    t.Resume();
    while (steps == 0)
        std::this_thread::yield();
    // Suspend takes effect at the next WaitWhileSuspended, so a step already past that check may
    // still finish.
    t.Suspend();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int paused = steps;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_LE(steps - paused, 1); // at most the step that was under way
    t.Resume();
    while (steps < paused + 5)
        std::this_thread::yield();
    t.Stop();
    EXPECT_TRUE(t.Wait());
}
