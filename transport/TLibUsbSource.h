#pragma once
#include "transport/TDeviceSource.h"
#include "transport/TMainThreadDispatcher.h"
#include "transport/TUsbIds.h"

#include <memory>

class TLibUsbContext;

// USB sensors through libusb: the present devices whose vendor and product ids
// are in the id list, and their arrivals and removals from libusb hot-plug, all
// of the ZR sensor's interface class with "usb:" paths. The hot-plug callback
// runs on libusb's event thread and only queues the report for the main thread.
// Where libusb cannot start (or has no hot-plug) the source stays empty and says
// so once through the sink's Problem; the other sources work on.
class TLibUsbSource : public TDeviceSource {
public:
    TLibUsbSource(TMainThreadDispatcher& Dispatcher, std::vector<TUsbId> Ids);
    ~TLibUsbSource() override;

    int Start(TSink Sink) override;
    void Enumerate(const TGUID& Class, std::vector<std::string>& Paths,
                   std::vector<TProblem>& Problems) override;
    const std::vector<TUsbId>& Ids() const { return fIds; }

    // The path a failed libusb start is reported under.
    static constexpr const char* ProblemPath = "usb:";
    struct TState; // what the hot-plug callback reaches

private:
    TMainThreadDispatcher& fDispatcher;
    std::vector<TUsbId> fIds;
    std::shared_ptr<TLibUsbContext> fContext;
    std::shared_ptr<TState> fState;
    int fCallback = -1;
    bool fRegistered = false;
};
