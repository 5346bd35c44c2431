/*
 * Runs calls on the thread that owns the dispatcher. Queued calls travel through the Qt event
 * queue. Synchronized calls wait in fSync, whose OnQueued hook posts a RunPending to the event
 * loop, so a blocked worker is released on the next loop pass.
 */
#include "platform/TQtDispatcher.h"

#include <QThread>

TQtDispatcher::TQtDispatcher(QObject* parent) : QObject(parent) {
    fSync.OnQueued = [this] {
        QMetaObject::invokeMethod(
            this, [this] { RunPending(); }, Qt::QueuedConnection);
    };
}

TQtDispatcher::~TQtDispatcher() {
    // Runs synchronized calls still waiting, so no caller stays blocked on a dispatcher that is
    // gone.
    fSync.ProcessPending();
}

bool TQtDispatcher::IsMainThread() const {
    return QThread::currentThread() == thread();
}

void TQtDispatcher::CallQueued(TCall call) {
    QMetaObject::invokeMethod(
        this, [call = std::move(call)] { RunSwallowing(call); }, Qt::QueuedConnection);
}

void TQtDispatcher::CallSynchronized(TCall call) {
    if (IsMainThread()) {
        RunSwallowing(call);
        return;
    }
    // Waits in fSync until the main loop (woken by OnQueued) or ProcessPending runs it.
    fSync.CallSynchronized(std::move(call));
}

void TQtDispatcher::ProcessPending() {
    RunPending();
}

void TQtDispatcher::RunPending() {
    fSync.ProcessPending();
}
