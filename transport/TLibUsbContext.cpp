#include "transport/TLibUsbContext.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex gLock;
std::weak_ptr<TLibUsbContext> gShared;

} // namespace

std::shared_ptr<TLibUsbContext> TLibUsbContext::Acquire(int& Error) {
    std::lock_guard lock(gLock);
    Error = 0;
    if (auto shared = gShared.lock()) return shared;
    libusb_context* context = nullptr;
    int r = libusb_init(&context);
    if (r != LIBUSB_SUCCESS) {
        Error = ErrnoOfLibUsb(r);
        return nullptr;
    }
    std::shared_ptr<TLibUsbContext> shared(new TLibUsbContext(context));
    gShared = shared;
    return shared;
}

TLibUsbContext::TLibUsbContext(libusb_context* Context) : fContext(Context) {
    fThread = std::thread([this] { Run(); });
}

TLibUsbContext::~TLibUsbContext() {
    fStop = true;
    libusb_interrupt_event_handler(fContext);
    fThread.join();
    libusb_exit(fContext);
}

void TLibUsbContext::Run() {
    while (!fStop) {
        // The time-out only bounds a missed wake-up; Stop interrupts the wait.
        timeval tv{1, 0};
        libusb_handle_events_timeout_completed(fContext, &tv, nullptr);
    }
}

int ErrnoOfLibUsb(int LibUsbError) {
    switch (LibUsbError) {
    case LIBUSB_SUCCESS:
        return 0;
    case LIBUSB_ERROR_ACCESS:
        return EACCES;
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND:
        return ENODEV;
    case LIBUSB_ERROR_BUSY:
        return EBUSY;
    case LIBUSB_ERROR_TIMEOUT:
        return ETIMEDOUT;
    case LIBUSB_ERROR_PIPE:
        return EPIPE;
    case LIBUSB_ERROR_NO_MEM:
        return ENOMEM;
    case LIBUSB_ERROR_NOT_SUPPORTED:
        return ENOTSUP;
    case LIBUSB_ERROR_INVALID_PARAM:
        return EINVAL;
    case LIBUSB_ERROR_INTERRUPTED:
        return EINTR;
    case LIBUSB_ERROR_OVERFLOW:
        return EOVERFLOW;
    default:
        return EIO;
    }
}

std::string LibUsbDevicePath(libusb_device* Device) {
    uint8_t ports[8];
    int n = libusb_get_port_numbers(Device, ports, sizeof ports);
    if (n <= 0) return {};
    std::string path = "usb:" + std::to_string(libusb_get_bus_number(Device)) + "-";
    for (int i = 0; i < n; ++i) {
        if (i > 0) path += '.';
        path += std::to_string(ports[i]);
    }
    return path;
}

bool ParseLibUsbPath(const std::string& Path, uint8_t& Bus, std::vector<uint8_t>& Ports) {
    if (Path.rfind("usb:", 0) != 0) return false;
    const char* p = Path.c_str() + 4;
    auto number = [&p](uint8_t& value) {
        if (*p < '0' || *p > '9') return false;
        char* end = nullptr;
        unsigned long v = std::strtoul(p, &end, 10);
        if (v > 255 || end - p > 3) return false;
        value = uint8_t(v);
        p = end;
        return true;
    };
    Ports.clear();
    if (!number(Bus) || *p++ != '-') return false;
    for (;;) {
        uint8_t port = 0;
        if (!number(port) || Ports.size() == 7) return false;
        Ports.push_back(port);
        if (*p == '\0') return true;
        if (*p++ != '.') return false;
    }
}

std::shared_ptr<TLibUsbHandle> TLibUsbHandle::Open(const std::string& Path, int& Error) {
    uint8_t bus = 0;
    std::vector<uint8_t> ports;
    if (!ParseLibUsbPath(Path, bus, ports)) {
        Error = ENODEV;
        return nullptr;
    }
    auto context = TLibUsbContext::Acquire(Error);
    if (!context) return nullptr;
    libusb_device** list = nullptr;
    ssize_t count = libusb_get_device_list(context->Handle(), &list);
    if (count < 0) {
        Error = ErrnoOfLibUsb(int(count));
        return nullptr;
    }
    libusb_device_handle* handle = nullptr;
    Error = ENODEV;
    for (ssize_t i = 0; i < count; ++i) {
        if (LibUsbDevicePath(list[i]) != Path) continue;
        Error = ErrnoOfLibUsb(libusb_open(list[i], &handle));
        break;
    }
    libusb_free_device_list(list, 1);
    if (!handle) return nullptr;
    Error = 0;
    return std::shared_ptr<TLibUsbHandle>(new TLibUsbHandle(std::move(context), handle));
}

TLibUsbHandle::TLibUsbHandle(std::shared_ptr<TLibUsbContext> Context, libusb_device_handle* Handle)
    : fContext(std::move(Context)), fHandle(Handle) {}

TLibUsbHandle::~TLibUsbHandle() {
    if (fClaimed) libusb_release_interface(fHandle, fInterface);
    libusb_close(fHandle);
}

int TLibUsbHandle::ClaimInterface() {
    if (fClaimed) return 0;
    libusb_config_descriptor* config = nullptr;
    int r = libusb_get_active_config_descriptor(Device(), &config);
    if (r != LIBUSB_SUCCESS) return ErrnoOfLibUsb(r);
    int number = config->bNumInterfaces > 0 && config->interface[0].num_altsetting > 0
                     ? config->interface[0].altsetting[0].bInterfaceNumber
                     : -1;
    libusb_free_config_descriptor(config);
    if (number < 0) return ENODEV;
    // A kernel driver that took the interface is given it back at release.
    libusb_set_auto_detach_kernel_driver(fHandle, 1);
    r = libusb_claim_interface(fHandle, number);
    if (r != LIBUSB_SUCCESS) return ErrnoOfLibUsb(r);
    fInterface = number;
    fClaimed = true;
    return 0;
}
