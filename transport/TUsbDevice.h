#pragma once
#include "transport/TDriverDeviceClient.h"
#include "transport/TMainThreadDispatcher.h"

#include <cstdint>
#include <memory>
#include <string>

class TUsbReadThread;
class TUsbDeviceInfo;
class TLibUsbHandle;

// One sensor reached by its device path: opens its driver device (the control and
// data connections of a socket path) or, for a "usb:" path, the USB device through
// libusb; runs the driver device's reader thread and receives the buffers it
// reads. Open, Close and every request run on the main thread.
class TUsbDevice {
public:
    TUsbDevice(std::string APath, TMainThreadDispatcher& Dispatcher);
    TUsbDevice(const TUsbDeviceInfo& ADeviceInfo, TMainThreadDispatcher& Dispatcher);
    virtual ~TUsbDevice();
    TUsbDevice(const TUsbDevice&) = delete;
    TUsbDevice& operator=(const TUsbDevice&) = delete;

    // Takes ownership of a buffer of received bytes; the base version only frees it.
    virtual void ProcessReadBuffer(std::unique_ptr<uint8_t[]> Buffer, uint32_t Size);
    virtual bool Open();
    // Stops, waits for and frees the reader, then closes the connections. Any
    // number of times; also from inside a hand-over of its own reader.
    virtual void Close();
    bool Opened() const { return fDriver.IsOpen() || fUsbHandle != nullptr; }
    void StartReaderThread();

    // The reader ended because the peer hung up (main thread, queued).
    virtual void ReaderHungUp() {}

    const std::string& DevicePath() const { return fDevicePath; }
    // The errno of the last open attempt; 0 after a successful open or a close.
    int LastError() const { return fLastError; }
    bool PollReads() const { return fPollReads; }
    void SetPollReads(bool v) { fPollReads = v; }
    bool SynchronizeThread() const { return fSynchronizeThread; }
    void SetSynchronizeThread(bool v) { fSynchronizeThread = v; }
    TMainThreadDispatcher& Dispatcher() const { return fDispatcher; }
    // Pause between open attempts of a busy device, in ms (tests shorten it).
    int OpenRetryPauseMs = 100;

protected:
    virtual void InitDefaults();
    virtual void Cleanup();
    // Opens the driver device of fDevicePath with up to three attempts; the
    // reader starts when fPollReads and fStartThreadAfterOpen are set.
    bool OpenDriverDevice();
    // Opens the libusb device of a "usb:" path (without claiming its interface).
    bool OpenLibUsbDevice();

    std::string fDevicePath;
    TMainThreadDispatcher& fDispatcher;
    int fLastError = 0;
    std::unique_ptr<TUsbReadThread> fThread;
    bool fSynchronizeThread = true;
    bool fPollReads = true;
    uint32_t fBufferSize = 10240;
    bool fStartThreadAfterOpen = true;
    TDriverDeviceClient fDriver;               // hDev: the driver device's connections
    std::shared_ptr<TLibUsbHandle> fUsbHandle; // hDev of a "usb:" path
};
