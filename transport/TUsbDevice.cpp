/*
 * Opens, runs and closes one sensor connection. Open picks libusb for a "usb:" path and the driver
 * device otherwise, and a successful driver open starts a TUsbReadThread on its data connection.
 * Close disposes the reader before the connections close, so no read outlives its descriptor.
 */
#include "transport/TUsbDevice.h"

#include "transport/TLibUsbContext.h"
#include "transport/TUsbDeviceEnumerator.h"
#include "transport/TUsbReadThread.h"

#include <cerrno>
#include <chrono>
#include <thread>

TUsbDevice::TUsbDevice(std::string APath, TMainThreadDispatcher& Dispatcher)
    : fDevicePath(std::move(APath)), fDispatcher(Dispatcher) {
    // The qualified calls here and in the destructor name this class's own versions explicitly.
    TUsbDevice::InitDefaults();
}

TUsbDevice::TUsbDevice(const TUsbDeviceInfo& ADeviceInfo, TMainThreadDispatcher& Dispatcher)
    : TUsbDevice(ADeviceInfo.Path(), Dispatcher) {}

TUsbDevice::~TUsbDevice() {
    TUsbDevice::Close();
    TUsbDevice::Cleanup();
}

void TUsbDevice::InitDefaults() {
    fLastError = 0;
    fThread.reset();
    fPollReads = true;
}

void TUsbDevice::Cleanup() {
    TUsbDevice::Close();
}

void TUsbDevice::ProcessReadBuffer(std::unique_ptr<uint8_t[]>, uint32_t) {}

bool TUsbDevice::Open() {
    if (fDevicePath.rfind("usb:", 0) == 0) return OpenLibUsbDevice();
    return OpenDriverDevice();
}

bool TUsbDevice::OpenLibUsbDevice() {
    fLastError = 0;
    // Opening an already open device fails with fLastError 0.
    if (Opened()) return false;
    fUsbHandle = TLibUsbHandle::Open(fDevicePath, fLastError);
    return Opened();
}

bool TUsbDevice::OpenDriverDevice() {
    fLastError = 0;
    if (Opened()) return false;
    // Up to three attempts, pausing OpenRetryPauseMs before each retry; with the default 100 that
    // waits at most 200 ms.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(OpenRetryPauseMs));
        fLastError = fDriver.Open(fDevicePath);
        // Only a device held by another client may become free.
        if (fLastError != EBUSY) break;
    }
    // Only a driver device starts the reader; a libusb open never does.
    if (Opened() && fPollReads && fStartThreadAfterOpen) StartReaderThread();
    return Opened();
}

void TUsbDevice::StartReaderThread() {
    // Any earlier reader is disposed first, so only one thread reads the data connection.
    if (fThread) CThread::Dispose(std::move(fThread));
    fThread = std::make_unique<TUsbReadThread>(*this, fDriver.DataFd(), fBufferSize, fDispatcher);
    fThread->Resume();
}

void TUsbDevice::Close() {
    // The reader is stopped before the connections close; from inside its own
    // hand-over it is freed once that hand-over has returned.
    if (fThread) CThread::Dispose(std::move(fThread));
    fDriver.Close();
    fUsbHandle.reset();
    fLastError = 0;
}
