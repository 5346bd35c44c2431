/*
 * Lists and watches the USB sensors through libusb and reports them under the ZR sensor interface
 * class with "usb:" paths. Start takes the shared libusb context, registers a hot-plug callback
 * and files a TState under a numeric key in a global map. The callback looks the key up, filters
 * the device by the id list and queues the report on the main thread. Enumerate sorts the present
 * matching devices by bus and port, and the destructor deregisters and removes the key.
 */
#include "transport/TLibUsbSource.h"

#include "transport/TDeviceInterfaceClass.h"
#include "transport/TLibUsbContext.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>

// What the hot-plug callback needs. The callback finds it by number under a lock,
// so a source destroyed while the event thread is inside the callback is never
// touched afterwards.
struct TLibUsbSource::TState {
    TMainThreadDispatcher* dispatcher;
    std::vector<TUsbId> ids;
    TSink sink;        // main thread only
    bool alive = true; // main thread only
};

namespace {

// Guards the state map and the key counter; HotPlug holds it only while copying out its state.
std::mutex gStatesLock;
std::map<intptr_t, std::shared_ptr<TLibUsbSource::TState>>& States() {
    static std::map<intptr_t, std::shared_ptr<TLibUsbSource::TState>> states;
    return states;
}
// Keys start at 1 and only grow, so the key of a destroyed source is never reused and a late
// callback with it finds nothing.
intptr_t gNextState = 1;

bool Matches(libusb_device* Device, const std::vector<TUsbId>& Ids) {
    libusb_device_descriptor d{};
    return libusb_get_device_descriptor(Device, &d) == LIBUSB_SUCCESS &&
           ContainsUsbId(Ids, d.idVendor, d.idProduct);
}

int LIBUSB_CALL HotPlug(libusb_context*, libusb_device* Device, libusb_hotplug_event Event,
                        void* UserData) {
    std::shared_ptr<TLibUsbSource::TState> state;
    {
        std::lock_guard lock(gStatesLock);
        // UserData carries the registration key, not a pointer, so looking it up stays valid after
        // the source is gone.
        auto it = States().find(reinterpret_cast<intptr_t>(UserData));
        if (it == States().end()) return 0;
        // The copied shared_ptr keeps the state alive for the queued call even if the source
        // erases it meanwhile.
        state = it->second;
    }
    if (!Matches(Device, state->ids)) return 0;
    std::string path = LibUsbDevicePath(Device);
    if (path.empty()) return 0;
    bool arrival = Event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED;
    // On the main thread the alive check drops a report queued before the source was destroyed but
    // run after it.
    state->dispatcher->CallQueued([state, arrival, path] {
        if (state->alive && state->sink.Changed)
            state->sink.Changed(arrival, ZrSensorInterfaceClass, path);
    });
    return 0;
}

} // namespace

TLibUsbSource::TLibUsbSource(TMainThreadDispatcher& Dispatcher, std::vector<TUsbId> Ids)
    : fDispatcher(Dispatcher), fIds(std::move(Ids)) {}

TLibUsbSource::~TLibUsbSource() {
    // Deregistered first, while fContext still holds the context, so no new callback starts for
    // this source.
    if (fRegistered) libusb_hotplug_deregister_callback(fContext->Handle(), fCallback);
    if (fState) {
        // A report already queued from an earlier callback sees this flag and does nothing.
        fState->alive = false;
        std::lock_guard lock(gStatesLock);
        for (auto it = States().begin(); it != States().end(); ++it)
            if (it->second == fState) {
                States().erase(it);
                break;
            }
    }
    // Released last, after the callback is gone; if it is the last holder, the event thread ends.
    fContext.reset();
}

int TLibUsbSource::Start(TSink Sink) {
    // A second Start does nothing, but a failed Acquire leaves fContext null, so a later Start
    // tries again.
    if (fContext) return 0;
    int error = 0;
    fContext = TLibUsbContext::Acquire(error);
    if (!fContext) {
        if (Sink.Problem) Sink.Problem(ProblemPath, error);
        return 0;
    }
    fState = std::make_shared<TState>();
    fState->dispatcher = &fDispatcher;
    fState->ids = fIds;
    fState->sink = Sink;
    // Without hot-plug the context is kept, so Enumerate still lists the present devices.
    if (!libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) {
        if (Sink.Problem) Sink.Problem(ProblemPath, ENOTSUP);
        return 0;
    }
    intptr_t key;
    {
        std::lock_guard lock(gStatesLock);
        key = gNextState++;
        States()[key] = fState;
    }
    // Present devices are what Enumerate reports; hot-plug reports changes only.
    int r = libusb_hotplug_register_callback(
        fContext->Handle(), LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT,
        LIBUSB_HOTPLUG_NO_FLAGS, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
        LIBUSB_HOTPLUG_MATCH_ANY, &HotPlug, reinterpret_cast<void*>(key), &fCallback);
    if (r != LIBUSB_SUCCESS) {
        if (Sink.Problem) Sink.Problem(ProblemPath, ErrnoOfLibUsb(r));
        return 0;
    }
    fRegistered = true;
    return 0;
}

void TLibUsbSource::Enumerate(const TGUID& Class, std::vector<std::string>& Paths,
                              std::vector<TProblem>&) {
    if (!fContext || !(Class == ZrSensorInterfaceClass)) return;
    libusb_device** list = nullptr;
    ssize_t count = libusb_get_device_list(fContext->Handle(), &list);
    // On a failed list the result is simply empty.
    if (count < 0) return;
    // By bus and port, so that the order does not depend on libusb's list.
    std::vector<std::pair<std::vector<uint8_t>, std::string>> found;
    for (ssize_t i = 0; i < count; ++i) {
        if (!Matches(list[i], fIds)) continue;
        std::string path = LibUsbDevicePath(list[i]);
        uint8_t bus = 0;
        std::vector<uint8_t> ports;
        if (!ParseLibUsbPath(path, bus, ports)) continue;
        // The key is the bus followed by the port path, e.g. "usb:1-2.4" gives {1, 2, 4}.
        ports.insert(ports.begin(), bus);
        found.emplace_back(std::move(ports), path);
    }
    libusb_free_device_list(list, 1);
    // Sorting numbers, not strings: {1, 2, 4} comes before {1, 10}, so "usb:1-2.4" precedes
    // "usb:1-10", where a string sort would put "usb:1-10" first.
    std::sort(found.begin(), found.end());
    for (auto& [key, path] : found)
        Paths.push_back(path);
}
