#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Hands calls from worker threads to the main thread. The program uses the Qt
// event-loop implementation (platform/TQtDispatcher); tests use TQueueDispatcher.
class TMainThreadDispatcher {
public:
    using TCall = std::function<void()>;
    virtual ~TMainThreadDispatcher() = default;

    // Queue a call for the main thread and return at once; calls run in order.
    // A call that throws is swallowed, wherever it runs.
    virtual void CallQueued(TCall call) = 0;
    // Run a call on the main thread and wait until it has run. Called on the main
    // thread itself it runs the call directly.
    virtual void CallSynchronized(TCall call) = 0;
    // From the main thread: run the calls waiting so far, so that a main thread
    // waiting for a worker to stop never deadlocks with a worker blocked in
    // CallSynchronized.
    virtual void ProcessPending() = 0;
    virtual bool IsMainThread() const = 0;
};

// Runs a call and swallows what it throws: no exception crosses a dispatcher.
void RunSwallowing(const TMainThreadDispatcher::TCall& call);

// A plain queue for tests and command-line tools: the thread that created it is
// the main thread; queued calls run when it calls ProcessPending.
class TQueueDispatcher : public TMainThreadDispatcher {
public:
    TQueueDispatcher();
    void CallQueued(TCall call) override;
    void CallSynchronized(TCall call) override;
    void ProcessPending() override;
    bool IsMainThread() const override;
    size_t PendingCount() const;

    // Called on the calling thread right after a call was queued, e.g. to wake the
    // main thread's event loop.
    std::function<void()> OnQueued;

private:
    struct TItem {
        TCall call;
        bool done = false;
    };
    void RunOne(TItem& item);
    mutable std::mutex fLock;
    std::condition_variable fDone;
    std::deque<std::shared_ptr<TItem>> fQueue;
    std::thread::id fMainId;
};
