#pragma once
#include "transport/TMainThreadDispatcher.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// A worker thread that hands calls to the thread that created it (the main
// thread) through the dispatcher. Created suspended; Resume starts it. Every call
// it hands over carries its token, so that after Stop none of them runs and Wait
// drops its queued calls, never another worker's.
class CThread {
public:
    using TNotification = std::function<void(CThread* Sender)>;

    explicit CThread(TMainThreadDispatcher& Dispatcher);
    // Stops and waits for a worker that still runs; descendants stop it first
    // when their own Stop must wake it.
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Suspension is cooperative: a suspended worker pauses at its next
    // WaitWhileSuspended. The first Resume starts the thread.
    void Resume();
    void Suspend();
    // Sets Stopped once the worker is no longer suspended. Descendants that block
    // in a system call also wake the worker here.
    virtual void Stop();
    // Waits until the worker has ended. On the main thread it keeps running the
    // dispatcher's pending synchronous calls meanwhile. Returns false, without
    // waiting, when called from inside a call of this very worker: the worker
    // is blocked in that call and cannot end before it returns (see Dispose).
    bool Wait();
    // Stops a worker and frees it: at once, or, when called from inside one of
    // its own calls, as soon as the main thread is back in its loop.
    static void Dispose(std::unique_ptr<CThread> Thread);

    bool Stopped() const { return fToken->stopped.load(); }
    bool Ended() const;
    TNotification OnTerminate; // in the worker thread, after Execute returned normally

protected:
    virtual int Execute() = 0;
    // From the worker: runs Method on the main thread and waits for it. Returns
    // its result, or 0 without calling it once the worker is stopped.
    int CallSynchronized(std::function<int()> Method);
    // From the worker: queues Method for the main thread; false (not queued) once
    // the worker is stopped. Calls of one worker run in order.
    bool CallQueued(std::function<void()> Method);
    // From the worker: pauses while the worker is suspended (and not stopped).
    void WaitWhileSuspended();

    TMainThreadDispatcher& fDispatcher;

private:
    struct TToken {
        std::atomic<bool> stopped{false};
        int running = 0; // calls of this worker on the main thread's stack (main thread only)
    };
    void ThreadProc();
    static void RunAsWorkerCall(TToken& Token, const std::function<void()>& Call);

    std::shared_ptr<TToken> fToken = std::make_shared<TToken>();
    std::thread fThread;
    bool fStarted = false;
    mutable std::mutex fLock;
    std::condition_variable fChanged;
    int fSuspendCount = 1;
    bool fEnded = false;
};
