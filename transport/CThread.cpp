/*
 * Runs a worker thread whose life is tracked by a suspend count, a shared stop token and an ended
 * flag, all guarded by one mutex and signalled through one condition variable. Resume counts down
 * the suspension the object is created with and launches the thread when it first reaches zero;
 * Stop clears the suspension and marks the token stopped. Calls handed to the main thread carry
 * the token, so a stopped worker's calls return without running, and the token's running count
 * tells Wait whether it is itself inside one of them. Dispose chains Stop and Wait, and defers the
 * free through the dispatcher when Wait cannot finish.
 */
#include "transport/CThread.h"

#include <chrono>

CThread::CThread(TMainThreadDispatcher& Dispatcher) : fDispatcher(Dispatcher) {}

// Stop before join wakes a worker paused in WaitWhileSuspended, which join alone would wait on
// forever. The qualified call runs this class's Stop, because a derived override is already gone
// here.
CThread::~CThread() {
    if (fThread.joinable()) {
        CThread::Stop();
        fThread.join();
    }
}

// Each Resume undoes one Suspend and the count never drops below zero. Example: created at 1,
// Suspend makes 2, the first Resume leaves 1 and returns, and the second reaches 0 and starts the
// thread.
void CThread::Resume() {
    std::lock_guard lock(fLock);
    if (fSuspendCount > 0) --fSuspendCount;
    if (fSuspendCount > 0) return;
    if (!fStarted) {
        fStarted = true;
        fThread = std::thread([this] { ThreadProc(); });
    }
    fChanged.notify_all();
}

void CThread::Suspend() {
    std::lock_guard lock(fLock);
    ++fSuspendCount;
}

void CThread::Stop() {
    {
        std::lock_guard lock(fLock);
        fSuspendCount = 0;
        fToken->stopped = true;
        // A worker that never ran has nothing left to do.
        if (!fStarted) fEnded = true;
    }
    fChanged.notify_all();
}

bool CThread::Ended() const {
    std::lock_guard lock(fLock);
    return fEnded;
}

void CThread::WaitWhileSuspended() {
    std::unique_lock lock(fLock);
    fChanged.wait(lock, [&] { return fSuspendCount == 0 || fToken->stopped; });
}

// fEnded is set however Execute finishes, even by an exception, so Wait's loop also ends for a
// worker that threw. OnTerminate runs only after a normal return, and its exceptions are
// swallowed.
void CThread::ThreadProc() {
    bool normal = false;
    try {
        Execute();
        normal = true;
    } catch (...) {
    }
    if (normal && OnTerminate) {
        try {
            OnTerminate(this);
        } catch (...) {
        }
    }
    std::lock_guard lock(fLock);
    fEnded = true;
    fChanged.notify_all();
}

// Off the main thread it only joins, unless the caller is the worker itself. On the main thread,
// running above zero means a call of this worker is on the stack, so waiting would block forever.
bool CThread::Wait() {
    if (!fDispatcher.IsMainThread()) {
        if (fThread.joinable() && fThread.get_id() != std::this_thread::get_id()) fThread.join();
        return true;
    }
    if (fToken->running > 0 && !Ended()) return false;
    for (;;) {
        {
            std::unique_lock lock(fLock);
            // Short waits: a synchronous call of the worker may be pending.
            if (fChanged.wait_for(lock, std::chrono::milliseconds(1), [&] { return fEnded; }))
                break;
        }
        fDispatcher.ProcessPending();
    }
    if (fThread.joinable()) fThread.join();
    return true;
}

// Stop comes first so that queued calls get dropped and the worker wakes. When Wait refuses, the
// pointer moves into a shared holder so the queued lambda can be copied, and Dispose runs again
// once the current call has unwound.
void CThread::Dispose(std::unique_ptr<CThread> Thread) {
    if (!Thread) return;
    Thread->Stop();
    if (Thread->Wait()) return;
    TMainThreadDispatcher& dispatcher = Thread->fDispatcher;
    auto holder = std::make_shared<std::unique_ptr<CThread>>(std::move(Thread));
    dispatcher.CallQueued([holder] { Dispose(std::move(*holder)); });
}

int CThread::CallSynchronized(std::function<int()> Method) {
    if (Stopped()) return 0;
    auto result = std::make_shared<int>(0);
    fDispatcher.CallSynchronized([token = fToken, Method = std::move(Method), result] {
        RunAsWorkerCall(*token, [&] { *result = Method(); });
    });
    return *result;
}

bool CThread::CallQueued(std::function<void()> Method) {
    if (Stopped()) return false;
    fDispatcher.CallQueued([token = fToken, Method = std::move(Method)] {
        RunAsWorkerCall(*token, Method);
    });
    return true;
}

// running is lowered on both exits, so a throwing call does not leave Wait believing that a call
// is still on the stack.
void CThread::RunAsWorkerCall(TToken& Token, const std::function<void()>& Call) {
    if (Token.stopped) return; // a call of a stopped worker never runs
    ++Token.running;
    try {
        Call();
    } catch (...) {
        --Token.running;
        throw;
    }
    --Token.running;
}
