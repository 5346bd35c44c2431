// The libusb backend against USB sensors faked by umockdev: enumeration and
// hot-plug, control transfers, bulk and interrupt IN packets, pipe writes, a
// device that vanishes or stops answering, and control transfers while a pipe
// streams. The program re-runs itself with umockdev's preload library
// (support/UmockdevMain.cpp).
#include "support/TUsbTestbed.h"
#include "transport/TCustomUsbDevice.h"
#include "transport/TDeviceInterfaceClass.h"
#include "transport/TDeviceNotifier.h"
#include "transport/TLibUsbSource.h"
#include "transport/TOrvanUsbPhyDevice.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using TBytes = std::vector<uint8_t>;

// Builds a umockdev testbed for each test and points XDG_RUNTIME_DIR at a fresh folder; it offers
// a notifier whose interface handlers log "+path" and "-path", and Open, which returns a device
// whose handlers record what arrives.
struct LibUsb : ::testing::Test {
    // Declared first, destroyed last: the handlers outlive the testbed.
    TFakeUsbSensor sensor;
    TFakeUsbSensor other;
    // Made only after the preload check passes, and reset in TearDown before the runtime folder is
    // removed.
    std::unique_ptr<TUsbTestbed> bed;
    TQueueDispatcher dispatcher;
    fs::path runtime;
    std::vector<std::string> log;

    void SetUp() override {
        if (!TUsbTestbed::Preloaded()) GTEST_SKIP() << "umockdev's preload library is not loaded";
        bed = std::make_unique<TUsbTestbed>();
        // A private runtime folder: the notifier's socket source watches it.
        char name[] = "/tmp/zr8-usb-XXXXXX";
        runtime = mkdtemp(name);
        // The third argument 1 overwrites any value already set, for the whole test process.
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        // The second sensor sits on port 2, so its path is usb:1-2, and its ids are outside the
        // default table.
        other.Port = 2;
        other.Address = 3;
        other.Vendor = 0x1234;
        other.Product = 0x5678;
    }
    void TearDown() override {
        bed.reset();
        // runtime is empty when SetUp skipped the test before making it.
        if (!runtime.empty()) fs::remove_all(runtime);
    }
    // Runs the main thread's calls until Done holds (or 10 s pass).
    template <class F> bool PumpUntil(F Done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!Done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            dispatcher.ProcessPending();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
    // About 100 ms of pumping, 50 rounds of 2 ms, so a call that should not come has had time to
    // arrive before the test counts.
    void Settle() {
        for (int i = 0; i < 50; ++i) {
            dispatcher.ProcessPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    std::unique_ptr<TDeviceNotifier> MakeNotifier(std::vector<TUsbId> Ids) {
        auto n = std::make_unique<TDeviceNotifier>(dispatcher);
        // The notifier is fed only by a libusb source for the given ids.
        EXPECT_TRUE(n->AddSource(std::make_unique<TLibUsbSource>(dispatcher, std::move(Ids))));
        EXPECT_TRUE(n->AddInterface(
            ZrSensorInterfaceClass,
            [this](TDeviceNotifier*, const TGUID&, const std::string& p) {
                log.push_back("+" + p);
            },
            [this](TDeviceNotifier*, const TGUID&, const std::string& p) {
                log.push_back("-" + p);
            }));
        return n;
    }
    // An opened device whose data and event packets land in data and events.
    struct TOpened {
        std::unique_ptr<TCustomUsbDevice> device;
        std::vector<std::pair<uint8_t, TBytes>> data;
        std::vector<TBytes> events;
        int gone = 0;
    };
    // The TOpened lives on the heap, so the raw pointer the handlers capture stays valid when the
    // unique_ptr is returned; Synchronize false selects the queued hand-over.
    std::unique_ptr<TOpened> Open(const std::string& Path, bool Synchronize = true) {
        auto o = std::make_unique<TOpened>();
        o->device = std::make_unique<TCustomUsbDevice>(Path, dispatcher);
        o->device->SetSynchronizeThread(Synchronize);
        TOpened* raw = o.get();
        o->device->OnData = [raw](TCustomUsbDevice*, const void* b, uint32_t n, uint8_t pipe) {
            auto p = static_cast<const uint8_t*>(b);
            raw->data.emplace_back(pipe, TBytes(p, p + n));
        };
        o->device->OnEvent = [raw](TCustomUsbDevice*, const void* b, uint32_t n) {
            auto p = static_cast<const uint8_t*>(b);
            raw->events.emplace_back(p, p + n);
        };
        o->device->OnGone = [raw](TCustomUsbDevice*) { ++raw->gone; };
        // EXPECT rather than ASSERT, since this function returns a value; a failed open still
        // returns the object.
        EXPECT_TRUE(o->device->Open()) << "errno " << o->device->LastError();
        return o;
    }
};

TEST_F(LibUsb, PresentSensorsAreFoundByTheirIdsAndTheTableExtends) {
    ASSERT_TRUE(bed->Add(sensor, false));
    // Added with false, present from the start; added with true, as in the next test, a sensor
    // arrives as a hot-plug event.
    ASSERT_TRUE(bed->Add(other, false));
    {
        auto notifier = MakeNotifier(SensorUsbIds());
        notifier->FindDevices();
        // Only the sensor matches the default ids.
        EXPECT_EQ(log, std::vector<std::string>{"+usb:1-1"});
    }
    log.clear();
    auto notifier = MakeNotifier(SensorUsbIds({{0x1234, 0x5678}}));
    notifier->FindDevices();
    EXPECT_EQ(log, (std::vector<std::string>{"+usb:1-1", "+usb:1-2"}));
}

TEST_F(LibUsb, ArrivalAndRemovalReachTheHandlersAndTheOpenDeviceGoes) {
    auto notifier = MakeNotifier(SensorUsbIds());
    ASSERT_TRUE(bed->Add(other, true)); // not a sensor: nothing
    ASSERT_TRUE(bed->Add(sensor, true));
    ASSERT_TRUE(PumpUntil([&] { return log.size() == 1; }));
    EXPECT_EQ(log[0], "+usb:1-1");
    auto o = Open(sensor.Path());
    bed->Remove(sensor);
    // Removal reaches both the notifier's removal handler and the open device's OnGone.
    ASSERT_TRUE(PumpUntil([&] { return log.size() == 2 && o->gone == 1; }));
    EXPECT_EQ(log[1], "-usb:1-1");
    EXPECT_TRUE(o->device->Gone());
    EXPECT_FALSE(o->device->Opened());
    EXPECT_FALSE(o->device->VendorRequest(1, 0, 0)); // at once, no transfer
    o->device->Close();
    o->device->Close();
    // Neither Close adds a notification.
    Settle();
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(LibUsb, ControlTransfersUseVendorSetupPackets) {
    sensor.SetReply(0x50, {1, 2, 3, 4, 5});
    sensor.SetReply(0x51, {9, 9});
    sensor.Stall(0x52);
    ASSERT_TRUE(bed->Add(sensor, false));
    auto o = Open(sensor.Path());
    TCustomUsbDevice& d = *o->device;
    EXPECT_TRUE(d.IsWinUsb());

    uint8_t buffer[8] = {};
    uint32_t wasRead = 0;
    EXPECT_TRUE(d.VendorRequestRead(buffer, 5, 0x50, 0x1234, 0x0102, wasRead));
    EXPECT_EQ(wasRead, 5u);
    EXPECT_EQ(TBytes(buffer, buffer + 5), (TBytes{1, 2, 3, 4, 5}));
    // Fewer bytes than asked: a success, but not for the exact-size form.
    EXPECT_TRUE(d.VendorRequestRead(buffer, 4, 0x51, 0, 0, wasRead));
    EXPECT_EQ(wasRead, 2u);
    EXPECT_FALSE(d.VendorRequestRead(buffer, 4, 0x51, 0, 0));
    const uint8_t out[3] = {7, 8, 9};
    EXPECT_TRUE(d.VendorRequestWrite(out, 3, 0x60, 5, 6));
    EXPECT_TRUE(d.VendorRequest(0x61, 0xABCD, 0x0001));
    // A refused request fails; the device stays.
    EXPECT_FALSE(d.VendorRequest(0x52, 0, 0));
    EXPECT_FALSE(d.Gone());
    TVendorRequest vr(0xC0, 0x50, 0, 0, 3, 10000);
    EXPECT_TRUE(d.VendorRequest(vr));
    EXPECT_EQ(vr.Result(), 0);
    EXPECT_EQ(vr.ReturnedLen(), 3);

    auto setups = sensor.Setups();
    // Seven setups: reads 0x50, 0x51 twice, write 0x60, 0x61, the stalled 0x52 and the
    // TVendorRequest; so index 3 is the write and index 4 the request without data.
    ASSERT_EQ(setups.size(), 7u);
    EXPECT_EQ(setups[0].type, 0xC0);
    EXPECT_EQ(setups[0].request, 0x50);
    EXPECT_EQ(setups[0].value, 0x1234);
    EXPECT_EQ(setups[0].index, 0x0102);
    EXPECT_EQ(setups[0].length, 5);
    // 0x40 is the vendor host-to-device request type, and 0xC0 its device-to-host form.
    EXPECT_EQ(setups[3].type, 0x40);
    EXPECT_EQ(setups[3].data, (TBytes{7, 8, 9}));
    EXPECT_EQ(setups[4].type, 0x40);
    EXPECT_EQ(setups[4].length, 0);
    EXPECT_EQ(setups[4].value, 0xABCD);
}

TEST_F(LibUsb, DescriptorDriverVersionAndTheDriverOnlyCodes) {
    ASSERT_TRUE(bed->Add(sensor, false));
    auto o = Open(sensor.Path());
    TCustomUsbDevice& d = *o->device;
    uint16_t version = 1;
    // Without the driver, the version query fails and zeroes the value passed in.
    EXPECT_FALSE(d.GetDriverVersion(&version));
    EXPECT_EQ(version, 0);
    EXPECT_EQ(d.DriverVersionStr(), "WinUsb");
    EXPECT_FALSE(d.LogAvailable());
    TUsbDeviceDescriptor descriptor;
    ASSERT_TRUE(d.GetDeviceDescriptor(&descriptor));
    EXPECT_EQ(descriptor.bLength, 18);
    EXPECT_EQ(descriptor.idVendor, 0x2F1E);
    EXPECT_EQ(descriptor.idProduct, 0x0019);
    EXPECT_EQ(d.idVendor(), 0x2F1E);
    EXPECT_TRUE(d.DeviceDescriptorValid());
    uint32_t size = 0;
    // The log codes belong to the driver only, so they fail here without marking the device gone.
    EXPECT_FALSE(d.GetLogSize(size));
    EXPECT_FALSE(d.ClearLog());
    EXPECT_FALSE(d.Gone());
    // Opening again fails and leaves it open.
    EXPECT_FALSE(d.Open());
    EXPECT_TRUE(d.Opened());
}

TEST_F(LibUsb, BulkInIsDataInterruptInIsEventsBulkOutIsWritten) {
    ASSERT_TRUE(bed->Add(sensor, false));
    auto o = Open(sensor.Path());
    // Bulk IN, interrupt IN and bulk OUT: two readers.
    EXPECT_EQ(o->device->WinUsbReaderCount(), 2u);
    // 0x81 is bulk IN and goes to OnData; 0x82 is interrupt IN and goes to OnEvent.
    sensor.Push(0x81, {1, 2, 3});
    sensor.Push(0x82, {0xEE});
    sensor.Push(0x81, {}); // an empty packet delivers nothing
    sensor.Push(0x81, {4, 5});
    ASSERT_TRUE(PumpUntil([&] { return o->data.size() == 2 && o->events.size() == 1; }));
    // The data handler is given the endpoint address, 0x81, as its pipe.
    EXPECT_EQ(o->data[0], (std::pair<uint8_t, TBytes>{0x81, {1, 2, 3}}));
    EXPECT_EQ(o->data[1], (std::pair<uint8_t, TBytes>{0x81, {4, 5}}));
    EXPECT_EQ(o->events[0], TBytes{0xEE});
    // Sixteen reads stay outstanding on each IN pipe.
    ASSERT_TRUE(PumpUntil(
        [&] { return sensor.Outstanding(0x81) == 16 && sensor.Outstanding(0x82) == 16; }));
    // MaxOutstanding shows the count never went above 16 at any time.
    EXPECT_EQ(sensor.MaxOutstanding(0x81), 16u);
    EXPECT_EQ(sensor.MaxOutstanding(0x82), 16u);

    const uint8_t out[5] = {1, 2, 3, 4, 5};
    // Writes go to the bulk OUT endpoint 0x03 as one transfer.
    EXPECT_TRUE(o->device->WritePipe(0x03, out, 5));
    EXPECT_FALSE(o->device->WritePipe(0x81, out, 5)); // an IN pipe
    EXPECT_EQ(sensor.Written(0x03), std::vector<TBytes>{TBytes(out, out + 5)});

    // Closing cancels every read; closing again is harmless.
    o->device->Close();
    EXPECT_EQ(sensor.Outstanding(0x81), 0u);
    EXPECT_EQ(sensor.Outstanding(0x82), 0u);
    o->device->Close();
    // No packet arrives after Close, even with the dispatcher pumped.
    Settle();
    EXPECT_EQ(o->data.size(), 2u);
}

TEST_F(LibUsb, ClosingFromInsideAHandOverFreesNothingTwice) {
    ASSERT_TRUE(bed->Add(sensor, false));
    auto o = Open(sensor.Path());
    TCustomUsbDevice* d = o->device.get();
    int calls = 0;
    // Closing twice from within the first hand-over; the second packet must not reach the handler,
    // and no read may be freed twice.
    o->device->OnData = [&](TCustomUsbDevice*, const void*, uint32_t, uint8_t) {
        ++calls;
        d->Close();
        d->Close();
    };
    sensor.Push(0x81, {1});
    sensor.Push(0x81, {2});
    ASSERT_TRUE(PumpUntil([&] { return calls == 1 && sensor.Outstanding(0x81) == 0; }));
    Settle();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(d->Opened());
    // Destroys the device and pumps once more after it is gone.
    o->device.reset();
    Settle();
}

// A stall is cleared; another failed read is reported and reading goes on.
TEST_F(LibUsb, AFailedReadDoesNotEndThePipe) {
    ASSERT_TRUE(bed->Add(sensor, false));
    auto o = Open(sensor.Path(), false); // queued hand-over
    ASSERT_TRUE(PumpUntil([&] { return sensor.Outstanding(0x81) == 16; }));
    // Baseline count of halt clears before the stall.
    int halts = sensor.ClearHalts();
    // The next read on 0x81 fails with EPIPE; the count of halt clears must then grow past the
    // baseline.
    sensor.FailEndpoint(0x81, EPIPE);
    sensor.Push(0x81, {42});
    ASSERT_TRUE(PumpUntil([&] { return o->data.size() == 1; }));
    EXPECT_EQ(o->data[0].second, TBytes{42});
    EXPECT_GT(sensor.ClearHalts(), halts);
    sensor.FailEndpoint(0x81, EPROTO);
    sensor.Push(0x81, {43});
    ASSERT_TRUE(PumpUntil([&] { return o->data.size() == 2; }));
    EXPECT_EQ(o->data[1].second, TBytes{43});
    EXPECT_FALSE(o->device->Gone());
    // The failed reads were replaced, so the pipe is back to 16 outstanding.
    ASSERT_TRUE(PumpUntil([&] { return sensor.Outstanding(0x81) == 16; }));
}

TEST_F(LibUsb, OddEndpointsGetNoReader) {
    // An IN endpoint of size 0, an isochronous IN one and OUT ones only.
    sensor.Endpoints = {{0x81, 2, 0}, {0x83, 1, 64}, {0x02, 2, 64}, {0x04, 3, 8}, {0x85, 3, 8}};
    ASSERT_TRUE(bed->Add(sensor, false));
    auto o = Open(sensor.Path());
    EXPECT_EQ(o->device->WinUsbReaderCount(), 1u);
    sensor.Push(0x85, {3});
    ASSERT_TRUE(PumpUntil([&] { return o->events.size() == 1; }));
}

TEST_F(LibUsb, AMissingDeviceOrPathFailsToOpen) {
    ASSERT_TRUE(bed->Add(sensor, false));
    // Absent bus or port numbers and malformed paths all fail with ENODEV.
    for (const char* path : {"usb:1-7", "usb:2-1", "usb:", "usb:1", "usb:1-", "usb:1-1.", "usb:x-1",
                             "usb:1-1-1", "usb:999-1"}) {
        TCustomUsbDevice d(path, dispatcher);
        EXPECT_FALSE(d.Open()) << path;
        EXPECT_EQ(d.LastError(), ENODEV) << path;
        EXPECT_FALSE(d.Opened());
        // Close after a failed open is allowed.
        d.Close();
    }
}

TEST_F(LibUsb, ADeviceThatStopsAnsweringIsGoneAfterOneTimeOut) {
    ASSERT_TRUE(bed->Add(sensor, false));
    auto o = Open(sensor.Path());
    // The time-out is set after Open; only the request below waits the 200 ms.
    o->device->SetReplyTimeoutMs(200);
    // From here on the sensor answers no control transfer.
    sensor.SetSilent(true);
    EXPECT_FALSE(o->device->VendorRequest(1, 0, 0));
    EXPECT_TRUE(o->device->Gone());
    // OnGone fires once, from the timed-out request.
    EXPECT_EQ(o->gone, 1);
    // The second request never reaches the device.
    EXPECT_FALSE(o->device->VendorRequest(2, 0, 0));
    // No setup is recorded at all while the sensor is silent.
    EXPECT_EQ(sensor.Setups().size(), 0u);
}

TEST_F(LibUsb, ThePhyConnectsAndPassesData) {
    ASSERT_TRUE(bed->Add(sensor, false));
    TOrvanUsbPhyDevice phy(sensor.Path(), dispatcher);
    // Without the fifo, each data packet goes to OnDataPacket as it comes.
    phy.SetUseFifo(false);
    int connects = 0, disconnects = 0;
    std::vector<TBytes> packets;
    phy.OnConnect = [&](TOrvanCustomPhyDevice*) { ++connects; };
    phy.OnDisconnect = [&](TOrvanCustomPhyDevice*) { ++disconnects; };
    phy.OnDataPacket = [&](TOrvanCustomPhyDevice*, const void* b, uint32_t n) {
        auto p = static_cast<const uint8_t*>(b);
        packets.emplace_back(p, p + n);
    };
    ASSERT_TRUE(phy.Open());
    // Open reports the connection before returning.
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(phy.Usb().DriverVersionStr(), "WinUsb");
    sensor.Push(0x82, {1}); // events are not used
    sensor.Push(0x81, {7, 7});
    ASSERT_TRUE(PumpUntil([&] { return packets.size() == 1; }));
    EXPECT_EQ(packets[0], (TBytes{7, 7}));
    // Unplugging the sensor shows up as a disconnect.
    bed->Remove(sensor);
    ASSERT_TRUE(PumpUntil([&] { return disconnects == 1; }));
}

// The main thread issues control transfers, which only libusb's event thread can
// complete, while a pipe streams and its reader waits to hand packets over.
TEST_F(LibUsb, ControlTransfersWhileAPipeStreams) {
    // 1000 packets of 64 bytes, each beginning with its 4-byte index in host byte order, as the
    // memcpy check below reads it.
    constexpr uint32_t Packets = 1000;
    constexpr int Requests = 300;
    sensor.SetReply(0x50, {1, 2, 3, 4});
    ASSERT_TRUE(bed->Add(sensor, false));
    auto o = Open(sensor.Path());
    sensor.Stream(0x81, Packets, 64);
    int ok = 0;
    std::vector<double> ms;
    for (int i = 0; i < Requests; ++i) {
        uint8_t buffer[4];
        auto start = std::chrono::steady_clock::now();
        // The exact-length form: all 4 reply bytes must come, and each success adds 1 to ok.
        ok += o->device->VendorRequestRead(buffer, 4, 0x50, uint16_t(i), 0);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        // Pumping only every tenth request leaves the reader waiting on its hand-over for long
        // stretches, while the control transfers must still complete.
        if (i % 10 == 0) dispatcher.ProcessPending();
    }
    EXPECT_EQ(ok, Requests);
    // A figure for the record, not a check: the time of one control transfer.
    std::sort(ms.begin(), ms.end());
    std::printf("control transfer while streaming (umockdev): median %.2f ms, worst %.2f ms\n",
                ms[ms.size() / 2], ms.back());
    // Every packet arrives, and in order.
    ASSERT_TRUE(PumpUntil([&] { return o->data.size() == Packets; }));
    for (uint32_t i = 0; i < Packets; ++i) {
        uint32_t n;
        std::memcpy(&n, o->data[i].second.data(), 4);
        ASSERT_EQ(n, i);
    }
    EXPECT_FALSE(o->device->Gone());
}

} // namespace

// The udev rule in the repository gives access to every id of the table.
TEST(UdevRule, CoversTheIdTable) {
    // ZR8_SOURCE_DIR names the source tree that holds the rules file.
    const char* source = std::getenv("ZR8_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    std::ifstream rules(std::string(source) + "/scripts/udev/70-zr8-sensor.rules");
    ASSERT_TRUE(rules.is_open());
    std::vector<std::string> lines;
    // Blank lines and lines starting with # are left out.
    for (std::string line; std::getline(rules, line);)
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    for (const TUsbId& id : SensorUsbIdTable) {
        std::string text = UsbIdText(id);
        // UsbIdText gives the vendor as its first four characters and the product from the sixth
        // on, with one separator character between them.
        std::string vendor = "ATTR{idVendor}==\"" + text.substr(0, 4) + "\"";
        std::string product = "ATTR{idProduct}==\"" + text.substr(5) + "\"";
        bool covered = false;
        // An id counts as covered only when a single line holds the usb subsystem match, both id
        // matches and the uaccess tag together.
        for (const std::string& line : lines)
            covered = covered || (line.find("SUBSYSTEM==\"usb\"") != std::string::npos &&
                                  line.find(vendor) != std::string::npos &&
                                  line.find(product) != std::string::npos &&
                                  line.find("TAG+=\"uaccess\"") != std::string::npos);
        EXPECT_TRUE(covered) << text;
    }
}
