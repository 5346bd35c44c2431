#include "transport/TMainThreadDispatcher.h"

void RunSwallowing(const TMainThreadDispatcher::TCall& call) {
    try {
        call();
    } catch (...) {
    }
}

TQueueDispatcher::TQueueDispatcher() : fMainId(std::this_thread::get_id()) {}

bool TQueueDispatcher::IsMainThread() const {
    return std::this_thread::get_id() == fMainId;
}

void TQueueDispatcher::CallQueued(TCall call) {
    auto item = std::make_shared<TItem>();
    item->call = std::move(call);
    {
        std::lock_guard lock(fLock);
        fQueue.push_back(std::move(item));
    }
    if (OnQueued) OnQueued();
}

void TQueueDispatcher::CallSynchronized(TCall call) {
    if (IsMainThread()) {
        RunSwallowing(call);
        return;
    }
    auto item = std::make_shared<TItem>();
    item->call = std::move(call);
    {
        std::lock_guard lock(fLock);
        fQueue.push_back(item);
    }
    if (OnQueued) OnQueued();
    std::unique_lock lock(fLock);
    fDone.wait(lock, [&] { return item->done; });
}

void TQueueDispatcher::ProcessPending() {
    // Items are taken one at a time, so that a call which itself waits for a
    // worker (and runs ProcessPending again) still finds the rest of the queue.
    size_t count = PendingCount();
    for (; count > 0; --count) {
        std::shared_ptr<TItem> item;
        {
            std::lock_guard lock(fLock);
            if (fQueue.empty()) break;
            item = std::move(fQueue.front());
            fQueue.pop_front();
        }
        RunOne(*item);
    }
}

void TQueueDispatcher::RunOne(TItem& item) {
    // A call that throws is swallowed: its worker must still be released, and the
    // calls after it must still run.
    RunSwallowing(item.call);
    item.call = nullptr;
    {
        std::lock_guard lock(fLock);
        item.done = true;
    }
    fDone.notify_all();
}

size_t TQueueDispatcher::PendingCount() const {
    std::lock_guard lock(fLock);
    return fQueue.size();
}
