#pragma once
#include "transport/CThread.h"
#include "transport/TLibUsbContext.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One IN pipe as the interface descriptor gives it.
struct TWinUsbPipeInformation {
    uint8_t PipeType = 0; // LIBUSB_TRANSFER_TYPE_BULK or _INTERRUPT
    uint8_t PipeId = 0;   // endpoint address, bit 7 set for IN
    uint16_t MaximumPacketSize = 0;
};

class TWinUsbBulkPipeReader;
// Receives one packet on the main thread; the handler owns Buffer.
using TWinUsbPipeReadDataEvent =
    std::function<void(TWinUsbBulkPipeReader* Sender, uint8_t PipeId,
                       std::unique_ptr<uint8_t[]> Buffer, uint32_t BufferLength)>;

// Keeps 16 reads of one maximum packet outstanding on one IN pipe and hands each
// packet to the main thread, synchronously (the default) or queued.
//
// The reads complete on libusb's event thread, which only copies the packet into
// this reader's queue and never waits; the reader thread hands the packet over and
// then submits that read again, so a main thread that falls behind holds up at
// most 16 packets, as the original did. Transfer statuses are answered as the pipe errors were: a
// stall clears the halt and goes on, a vanished device or a cancelled read ends
// the reader, any other error is written to standard error and reading goes on.
class TWinUsbBulkPipeReader : public CThread {
public:
    TWinUsbBulkPipeReader(std::shared_ptr<TLibUsbHandle> InterfaceHandle,
                          const TWinUsbPipeInformation& PipeInfo, TWinUsbPipeReadDataEvent OnRead,
                          bool SynchronizeThread, TMainThreadDispatcher& Dispatcher);
    // Stops the reader, waits until its reads have come back and frees them.
    ~TWinUsbBulkPipeReader() override;

    void Stop() override;
    uint8_t PipeId() const { return bPipeID; }
    // The last error (a libusb status or error code); worker only while it runs.
    int LastError() const { return fLastError; }
    // Raised on the main thread (queued) when the reader ended because the device
    // is gone.
    std::function<void()> OnDeviceGone;

    static constexpr int NumberOfRequests = 16;

protected:
    int Execute() override;

private:
    struct TPipeReadRequest {
        TWinUsbBulkPipeReader* Reader = nullptr;
        libusb_transfer* Transfer = nullptr;
        std::unique_ptr<uint8_t[]> Buffer;
        int Index = 0;
        bool Active = false; // submitted and not yet back
        bool Queued = false; // back, its packet not yet handed over
    };
    struct TCompletion {
        int Index;
        int Status;
        std::vector<uint8_t> Data;
    };
    enum TAnswer { Continue, StopReading };

    static void LIBUSB_CALL Completed(libusb_transfer* Transfer);
    bool Submit(TPipeReadRequest& r);
    bool SubmitIdle();
    TAnswer HandleError(int Error, bool DeviceGone);
    void HandOver(std::vector<uint8_t>&& Data);
    void CancelAndDrain();
    void Debug(const std::string& Line);

    std::shared_ptr<TLibUsbHandle> hWinUsb;
    uint8_t bPipeID;
    uint8_t fPipeType;
    uint16_t fMaxPacketSize;
    TWinUsbPipeReadDataEvent fOnRead;
    bool fSynchronizeThread;
    int fLastError = 0;
    bool fEnd = false;
    bool fGone = false;
    std::vector<TPipeReadRequest> fRequests;

    std::mutex fLock; // guards fQueue, each request's Active and Queued, and fWake
    std::condition_variable fSignal;
    std::deque<TCompletion> fQueue;
    bool fWake = false;
};
