// The program's transport against the simulator: the two sides of the
// driver-device contract, written apart, meet here.
#include "SimClient.h"
#include "sim/TSimRunner.h"
#include "transport/TDeviceInterfaceClass.h"
#include "transport/TDeviceNotifier.h"
#include "transport/TOrvanUsbPhyDevice.h"

#include <chrono>
#include <gtest/gtest.h>

namespace {

// Callbacks queued on the dispatcher run only inside ProcessPending, so this loop pumps every
// millisecond until done holds or 10 seconds pass.
bool PumpUntil(TQueueDispatcher& d, const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        d.ProcessPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

TEST(SimTransport, FoundOpenedReadAndUnpluggedThroughTheProgramsTransport) {
    TSimTempDir dir;
    TQueueDispatcher dispatcher;
    TDeviceNotifier notifier(dispatcher);
    ASSERT_TRUE(notifier.AddFolder(dir.path)); // a private folder, as zr8 --simulate has
    std::vector<std::string> log;
    ASSERT_TRUE(notifier.AddInterface(
        ZrSensorInterfaceClass,
        [&](TDeviceNotifier*, const TGUID&, const std::string& p) { log.push_back("+" + p); },
        [&](TDeviceNotifier*, const TGUID&, const std::string& p) { log.push_back("-" + p); }));

    TSimRunner::TOptions options;
    options.Folder = dir.path;
    TSimRunner sim(options);
    std::string error;
    ASSERT_TRUE(sim.Start(&error)) << error;
    // The add callback fires once the runner has created its socket in the watched folder, and it
    // reports that socket's path.
    ASSERT_TRUE(PumpUntil(dispatcher, [&] { return log.size() == 1; }));
    EXPECT_EQ(log[0], "+" + sim.SocketPath());

    TOrvanUsbPhyDevice phy(sim.SocketPath(), dispatcher);
    phy.SetUseFifo(false);
    std::vector<std::string> events;
    phy.OnConnect = [&](TOrvanCustomPhyDevice*) { events.push_back("connect"); };
    phy.OnDisconnect = [&](TOrvanCustomPhyDevice*) { events.push_back("disconnect"); };
    ASSERT_TRUE(phy.Open());
    EXPECT_FALSE(phy.Usb().DriverVersionStr().empty());
    uint8_t serial[8];
    // Vendor request 64 reads 8 bytes, the same request the server test sends as
    // SimVendorMessage(64, 0, 0, 8); 0 means success.
    EXPECT_EQ(phy.VendorRequestRead(serial, 8, 64, 0, 0), 0);
    // A second client finds the device busy.
    TOrvanUsbPhyDevice second(sim.SocketPath(), dispatcher);
    // A 1 ms retry pause keeps the refused Open short, and the busy hello reply surfaces as EBUSY.
    second.Usb().OpenRetryPauseMs = 1;
    EXPECT_FALSE(second.Open());
    EXPECT_EQ(second.Usb().LastError(), EBUSY);

    sim.Stop(); // the simulator goes: an unplug
    // Stopping removes the socket, so the test waits for both the notifier's removal and the
    // device's disconnect event before checking either.
    ASSERT_TRUE(PumpUntil(dispatcher, [&] { return log.size() == 2 && events.size() == 2; }));
    EXPECT_EQ(log[1], "-" + sim.SocketPath());
    EXPECT_EQ(events, (std::vector<std::string>{"connect", "disconnect"}));
    EXPECT_TRUE(phy.Usb().Gone());
}
