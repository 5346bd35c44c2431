#pragma once
#include "transport/TMainThreadDispatcher.h"

#include <QObject>

// The main-thread dispatcher on the Qt event loop of the thread that creates it.
// Synchronized calls are kept in a queue of their own as well, so that the main
// thread can run them while it waits for a worker (ProcessPending) without running
// unrelated events.
class TQtDispatcher : public QObject, public TMainThreadDispatcher {
    Q_OBJECT
public:
    explicit TQtDispatcher(QObject* parent = nullptr);
    ~TQtDispatcher() override;

    void CallQueued(TCall call) override;
    void CallSynchronized(TCall call) override;
    void ProcessPending() override;
    bool IsMainThread() const override;

private:
    void RunPending();

    TQueueDispatcher fSync; // synchronized calls, in order
};
