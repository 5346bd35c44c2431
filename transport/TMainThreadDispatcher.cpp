#include "transport/TMainThreadDispatcher.h"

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
        call();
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
    std::deque<std::shared_ptr<TItem>> batch;
    {
        std::lock_guard lock(fLock);
        batch.swap(fQueue);
    }
    for (auto& item : batch) {
        item->call();
        std::lock_guard lock(fLock);
        item->done = true;
    }
    fDone.notify_all();
}

size_t TQueueDispatcher::PendingCount() const {
    std::lock_guard lock(fLock);
    return fQueue.size();
}
