#pragma once
#include "transport/CThread.h"

#include <cstdint>
#include <memory>

class TUsbDevice;

// Reads the data connection of a driver device and hands every message to the
// device's ProcessReadBuffer on the main thread: synchronously (the default: the
// buffer is reused only after the main thread copied it) or queued. Ends when
// stopped or when the peer hangs up; a hang-up is reported to the device.
class TUsbReadThread : public CThread {
public:
    // Reads its own duplicate of DataFd, so the device may close its copy at any time.
    TUsbReadThread(TUsbDevice& Device, int DataFd, uint32_t SingleBufferSize,
                   TMainThreadDispatcher& Dispatcher);
    ~TUsbReadThread() override;

    // Sets Stopped and wakes the worker out of its wait for data.
    void Stop() override;
    int LastError() const { return fLastError; }

protected:
    int Execute() override;

private:
    void HandOver(uint32_t wasRead);

    TUsbDevice& fDevice;
    int fFd = -1;
    int hStop = -1; // eventfd
    uint32_t fBufferSize;
    std::unique_ptr<uint8_t[]> fBuffer;
    int fLastError = 0; // worker only until the worker has ended
};
