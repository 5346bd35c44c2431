/*
 * Wraps libusb so that all open devices in a process share one libusb context. Acquire hands out
 * that context while any holder keeps it alive; otherwise it creates a fresh one, whose
 * constructor starts a thread that pumps libusb events until the destructor stops it. Each
 * TLibUsbHandle holds a reference to the context, so the event thread outlives every open device
 * handle. Device paths are text of the form usb:<bus>-<port>.<port>, produced by LibUsbDevicePath
 * and matched exactly when opening. Transfers are submitted asynchronously, and the caller sleeps
 * on a condition variable until the event thread's callback reports the outcome.
 */
#include "transport/TLibUsbContext.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex gLock;
// Observes the context without owning it, so releasing the last shared_ptr tears it down and a
// later Acquire starts again.
std::weak_ptr<TLibUsbContext> gShared;

} // namespace

std::shared_ptr<TLibUsbContext> TLibUsbContext::Acquire(int& Error) {
    // The lock makes check-and-create one step, so two callers never both call libusb_init.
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
    // Wakes the event thread out of its current wait so it sees fStop without sitting out the
    // one-second time-out; libusb_exit comes only after the join.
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
    // Any other code, such as LIBUSB_ERROR_IO or LIBUSB_ERROR_OTHER, becomes EIO.
    default:
        return EIO;
    }
}

std::string LibUsbDevicePath(libusb_device* Device) {
    uint8_t ports[8];
    // A root hub has no port numbers, and n of 0 or an error gives an empty path that no parsed
    // path can match. E.g. bus 3 reached through ports 1 then 4 gives "usb:3-1.4".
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
        // A leading digit is required because strtoul would otherwise accept spaces or a sign;
        // more than three digits, as in "0001", are refused.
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
    // Parsing only rejects malformed text early. The match below compares whole strings, so a path
    // with leading zeros such as "usb:03-1" parses but finds no device.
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
    // ENODEV stays when no listed device has this path; otherwise the result of libusb_open
    // decides.
    Error = ENODEV;
    for (ssize_t i = 0; i < count; ++i) {
        if (LibUsbDevicePath(list[i]) != Path) continue;
        Error = ErrnoOfLibUsb(libusb_open(list[i], &handle));
        break;
    }
    // Unreferences the listed devices; an opened handle keeps its own reference.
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
    // Uses the number from the first interface's first alternate setting; a configuration without
    // one gives ENODEV.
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

namespace {

// What the waiting caller learns of its transfer; shared with the completion callback.
struct TTransferWait {
    std::mutex lock;
    std::condition_variable done;
    bool completed = false;
    libusb_transfer_status status = LIBUSB_TRANSFER_ERROR;
    int actual = 0;
    std::vector<unsigned char> in; // an IN control transfer's data
};

// The error codes libusb's own synchronous calls give for a transfer status.
int ResultOf(libusb_transfer_status Status, int Actual) {
    switch (Status) {
    case LIBUSB_TRANSFER_COMPLETED:
        return Actual;
    case LIBUSB_TRANSFER_TIMED_OUT:
        return LIBUSB_ERROR_TIMEOUT;
    case LIBUSB_TRANSFER_STALL:
        return LIBUSB_ERROR_PIPE;
    case LIBUSB_TRANSFER_NO_DEVICE:
        return LIBUSB_ERROR_NO_DEVICE;
    case LIBUSB_TRANSFER_OVERFLOW:
        return LIBUSB_ERROR_OVERFLOW;
    default:
        return LIBUSB_ERROR_IO;
    }
}

// On the event thread; libusb frees the transfer and its buffer after this returns.
void LIBUSB_CALL TransferDone(libusb_transfer* Transfer) {
    // The holder was allocated for this submit in SubmitAndWait. Copying it before deleting keeps
    // the wait object alive even when the waiter has given up and returned.
    auto* holder = static_cast<std::shared_ptr<TTransferWait>*>(Transfer->user_data);
    const std::shared_ptr<TTransferWait> wait = *holder;
    delete holder;
    std::lock_guard guard(wait->lock);
    wait->status = Transfer->status;
    wait->actual = Transfer->actual_length;
    if (Transfer->type == LIBUSB_TRANSFER_TYPE_CONTROL &&
        (Transfer->buffer[0] & LIBUSB_ENDPOINT_IN) && Transfer->actual_length > 0) {
        const unsigned char* data = libusb_control_transfer_get_data(Transfer);
        wait->in.assign(data, data + Transfer->actual_length);
    }
    wait->completed = true;
    wait->done.notify_all();
}

// Submits a filled transfer whose buffer came from malloc, and waits for it.
int SubmitAndWait(libusb_transfer* Transfer, unsigned TimeoutMs,
                  std::shared_ptr<TTransferWait> Wait) {
    // With both flags set, libusb frees the transfer and its buffer after the callback, so the
    // caller owns neither once it is submitted.
    Transfer->flags = LIBUSB_TRANSFER_FREE_BUFFER | LIBUSB_TRANSFER_FREE_TRANSFER;
    Transfer->callback = TransferDone;
    Transfer->user_data = new std::shared_ptr<TTransferWait>(Wait);
    const int r = libusb_submit_transfer(Transfer);
    if (r != LIBUSB_SUCCESS) {
        // No callback runs after a failed submit, so the holder is released here.
        delete static_cast<std::shared_ptr<TTransferWait>*>(Transfer->user_data);
        libusb_free_transfer(Transfer); // the buffer goes with it
        return r;
    }
    std::unique_lock guard(Wait->lock);
    // libusb ends the transfer at its own time-out; the margin only guards against an
    // event thread that no longer runs (the transfer then stays libusb's).
    const auto limit = std::chrono::milliseconds(TimeoutMs == 0 ? 60000 : TimeoutMs + 2000);
    if (!Wait->done.wait_for(guard, limit, [&] { return Wait->completed; }))
        return LIBUSB_ERROR_TIMEOUT;
    return ResultOf(Wait->status, Wait->actual);
}

} // namespace

int TLibUsbHandle::ControlTransfer(uint8_t RequestType, uint8_t bRequest, uint16_t wValue,
                                   uint16_t wIndex, unsigned char* Data, uint16_t Length,
                                   unsigned TimeoutMs) {
    libusb_transfer* transfer = libusb_alloc_transfer(0);
    // Room for the setup packet followed by Length data bytes, the layout libusb control transfers
    // use.
    auto* buffer = static_cast<unsigned char*>(std::malloc(LIBUSB_CONTROL_SETUP_SIZE + Length));
    if (!transfer || !buffer) {
        libusb_free_transfer(transfer);
        std::free(buffer);
        return LIBUSB_ERROR_NO_MEM;
    }
    libusb_fill_control_setup(buffer, RequestType, bRequest, wValue, wIndex, Length);
    const bool in = RequestType & LIBUSB_ENDPOINT_IN;
    // Only OUT data is copied in; for an IN transfer the device fills that space.
    if (!in && Length > 0) std::memcpy(buffer + LIBUSB_CONTROL_SETUP_SIZE, Data, Length);
    libusb_fill_control_transfer(transfer, fHandle, buffer, nullptr, nullptr, TimeoutMs);
    auto wait = std::make_shared<TTransferWait>();
    const int r = SubmitAndWait(transfer, TimeoutMs, wait);
    if (in && r > 0) {
        std::lock_guard guard(wait->lock);
        // Copies the smaller of r and what the callback saved.
        std::memcpy(Data, wait->in.data(), std::min(size_t(r), wait->in.size()));
    }
    return r;
}

int TLibUsbHandle::BulkTransfer(uint8_t Endpoint, unsigned char* Data, int Length, int& Transferred,
                                unsigned TimeoutMs) {
    Transferred = 0;
    if (Endpoint & LIBUSB_ENDPOINT_IN) return LIBUSB_ERROR_INVALID_PARAM; // writes only
    libusb_transfer* transfer = libusb_alloc_transfer(0);
    // At least one byte, since malloc(0) may return null and would then be taken for an allocation
    // failure.
    auto* buffer = static_cast<unsigned char*>(std::malloc(size_t(std::max(Length, 1))));
    if (!transfer || !buffer) {
        libusb_free_transfer(transfer);
        std::free(buffer);
        return LIBUSB_ERROR_NO_MEM;
    }
    if (Length > 0) std::memcpy(buffer, Data, size_t(Length));
    libusb_fill_bulk_transfer(transfer, fHandle, Endpoint, buffer, Length, nullptr, nullptr,
                              TimeoutMs);
    auto wait = std::make_shared<TTransferWait>();
    const int r = SubmitAndWait(transfer, TimeoutMs, wait);
    if (r < 0) return r;
    Transferred = r;
    return LIBUSB_SUCCESS;
}
