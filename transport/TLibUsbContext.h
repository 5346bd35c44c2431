#pragma once
#include <atomic>
#include <cstdint>
#include <libusb.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The process's libusb context and its event thread, shared by everyone who
// needs libusb: the hot-plug source while it watches and every open device. The
// thread runs while at least one of them holds the context and ends with the last.
//
// Transfer completions and hot-plug callbacks run on the event thread. Nothing
// there may wait for the main thread: the main thread may itself be inside a
// synchronous control transfer that only the event thread can complete.
class TLibUsbContext {
public:
    // The running context, or null with Error set (an errno value) when libusb
    // cannot start.
    static std::shared_ptr<TLibUsbContext> Acquire(int& Error);
    ~TLibUsbContext();
    TLibUsbContext(const TLibUsbContext&) = delete;
    TLibUsbContext& operator=(const TLibUsbContext&) = delete;

    libusb_context* Handle() const { return fContext; }
    bool OnEventThread() const { return std::this_thread::get_id() == fThread.get_id(); }

private:
    explicit TLibUsbContext(libusb_context* Context);
    void Run();

    libusb_context* fContext;
    std::atomic<bool> fStop{false};
    std::thread fThread;
};

// An errno value for a libusb error code.
int ErrnoOfLibUsb(int LibUsbError);

// "usb:<bus>-<port path>": the bus number and the port numbers from the root hub,
// as sysfs names the device ("usb:1-2.4"). Empty for a device without ports (a
// root hub).
std::string LibUsbDevicePath(libusb_device* Device);
bool ParseLibUsbPath(const std::string& Path, uint8_t& Bus, std::vector<uint8_t>& Ports);

// One opened libusb device with its claimed interface. Shared by the device and
// its pipe readers, so the handle outlives every transfer of a reader that ends
// later than the device's Close.
class TLibUsbHandle {
public:
    // Opens the device of a "usb:" path; null with Error (an errno value) set.
    static std::shared_ptr<TLibUsbHandle> Open(const std::string& Path, int& Error);
    ~TLibUsbHandle();
    TLibUsbHandle(const TLibUsbHandle&) = delete;
    TLibUsbHandle& operator=(const TLibUsbHandle&) = delete;

    // Claims the first interface of the active configuration (a kernel driver
    // bound to it is detached meanwhile). 0 or an errno value.
    int ClaimInterface();
    int Interface() const { return fInterface; }
    libusb_device_handle* Handle() const { return fHandle; }
    libusb_device* Device() const { return libusb_get_device(fHandle); }

    // Synchronous transfers, with the results of libusb_control_transfer and
    // libusb_bulk_transfer. Not those calls themselves: with a separate event thread,
    // libusb 1.0.26 lets their waiter free the transfer while the event thread still
    // touches it after the callback. Here the transfer frees itself on the event
    // thread and the caller waits for a result of its own. Never on the event thread.
    int ControlTransfer(uint8_t RequestType, uint8_t bRequest, uint16_t wValue, uint16_t wIndex,
                        unsigned char* Data, uint16_t Length, unsigned TimeoutMs);
    int BulkTransfer(uint8_t Endpoint, unsigned char* Data, int Length, int& Transferred,
                     unsigned TimeoutMs);

private:
    TLibUsbHandle(std::shared_ptr<TLibUsbContext> Context, libusb_device_handle* Handle);

    std::shared_ptr<TLibUsbContext> fContext;
    libusb_device_handle* fHandle;
    int fInterface = -1;
    bool fClaimed = false;
};
