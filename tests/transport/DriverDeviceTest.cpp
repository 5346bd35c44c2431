/*
 * Tests the driver-socket device against a test server in a temporary folder, whose fixture Answer
 * replies to each control code as a driver of the set version would. The tests check the codes and
 * buffers that reach the server, how the driver version gates the descriptor and log requests, how
 * read buffers split into data and event records, and how retries, time-outs and hang-ups end in
 * failure or a gone device. The reader hands packets over through the dispatcher, so tests pump
 * ProcessPending until the handlers have seen what they wait for.
 */
#include "support/TTestDriverServer.h"
#include "transport/TCustomUsbDevice.h"
#include "transport/TOrvanUsbPhyDevice.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

using namespace DriverDevice;
namespace fs = std::filesystem;

namespace {

using TBytes = std::vector<uint8_t>;

TBytes Reply(uint32_t status, TBytes data = {}) {
    return EncodeReply(status, data.data(), data.size());
}

// Each record is a type byte, a 4-byte length and the payload, so {0x44, {'A'}} takes 6 bytes.
TBytes Records(std::initializer_list<std::pair<uint8_t, TBytes>> records) {
    TBytes m;
    for (auto& [type, payload] : records)
        AppendRecord(m, type, payload.data(), payload.size());
    return m;
}

// A device folder of the test's own.
struct TTempFolder {
    fs::path path;
    TTempFolder() {
        // mkdtemp replaces the X's in place, so the template must be a writable array, not a
        // string literal.
        char name[] = "/tmp/zr8-test-XXXXXX";
        path = mkdtemp(name);
    }
    ~TTempFolder() { fs::remove_all(path); }
    std::string operator/(const std::string& file) const { return (path / file).string(); }
};

// A server that answers the driver codes as a driver of Version would; vendor
// requests: 0x10 reads back "abc", 0x11 accepts writes, others stall.
struct DriverDevice : ::testing::Test {
    // Members are built in declaration order: the folder before the server whose socket lives in
    // it, and the server and dispatcher before the device that uses both; destruction runs in
    // reverse, so the device goes first.
    TTempFolder folder;
    TTestDriverServer server{folder / "sensor.sock"};
    TQueueDispatcher dispatcher;
    TCustomUsbDevice device{server.Path(), dispatcher};
    // Read by Answer on every version request, so a test can change it between requests.
    std::atomic<int> version{0x217};
    std::vector<TBytes> data, events;

    void SetUp() override {
        ASSERT_TRUE(server.ok);
        server.OnRequest = [this](const TRequest& r) { return Answer(r); };
        device.OnData = [this](TCustomUsbDevice*, const void* b, uint32_t n, uint8_t pipe) {
            EXPECT_EQ(pipe, 0);
            auto p = static_cast<const uint8_t*>(b);
            data.emplace_back(p, p + n);
        };
        device.OnEvent = [this](TCustomUsbDevice*, const void* b, uint32_t n) {
            auto p = static_cast<const uint8_t*>(b);
            events.emplace_back(p, p + n);
        };
    }
    TBytes Answer(const TRequest& r) {
        switch (r.code) {
        case IoctlVendorRequest: {
            // A vendor request carries an 8-byte header, bRequest at offset 0 and wLength at
            // offset 6, followed by wLength payload bytes; a short header or a mismatched length
            // fails.
            if (r.input.size() < 8) return Reply(StatusFailed);
            uint16_t bRequest = GetU16(&r.input[0]), wLength = GetU16(&r.input[6]);
            if (wLength != r.input.size() - 8) return Reply(StatusFailed);
            if (bRequest == 0x10) return Reply(StatusDone, TBytes{'a', 'b', 'c'});
            if (bRequest == 0x11) return Reply(StatusDone);
            return Reply(StatusFailed);
        }
        case IoctlDriverVersion:
            if (version == 0) return Reply(StatusNotSupported);
            // Two bytes, low byte first: 0x217 goes out as {0x17, 0x02}.
            return Reply(StatusDone, {uint8_t(version), uint8_t(version >> 8)});
        case IoctlDeviceDescriptor: {
            // An 18-byte descriptor in the standard USB layout: bLength, bDescriptorType 1,
            // idVendor at offset 8 and idProduct at offset 10.
            TBytes d(18, 0);
            d[0] = 18;
            d[1] = 1;
            PutU16(&d[8], 0x2F1E);
            PutU16(&d[10], 0x0042);
            return Reply(StatusDone, d);
        }
        // An 8-byte little-endian size of 5, matching the five bytes the log read returns.
        case IoctlLogSize: return Reply(StatusDone, {5, 0, 0, 0, 0, 0, 0, 0});
        case IoctlReadLog: return Reply(StatusDone, {'h', 'e', 'l', 'l', 'o'});
        case IoctlClearLog:
        case IoctlEnableLog:
        case IoctlDisableLog: return Reply(StatusDone);
        }
        return Reply(StatusNotSupported);
    }
    // Runs the main thread's pending calls until Done holds (or 5 s pass).
    template <class F> bool PumpUntil(F done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            dispatcher.ProcessPending();
            // Sleeping 1 ms between rounds lets the reader thread queue more hand-overs.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    std::vector<uint32_t> Codes() {
        std::vector<uint32_t> codes;
        for (auto& r : server.Requests())
            codes.push_back(r.code);
        return codes;
    }
};

} // namespace

// Feeds buffers straight to ProcessReadBuffer on a device that is never opened, so no server is
// needed.
TEST(DriverRecords, SplitIntoDataAndEventPacketsUpToTheFirstBadRecord) {
    TQueueDispatcher d;
    TCustomUsbDevice device("/nowhere.sock", d);
    std::vector<std::string> seen;
    device.OnData = [&](TCustomUsbDevice*, const void* b, uint32_t n, uint8_t) {
        seen.push_back("data " + std::string(static_cast<const char*>(b), n));
    };
    device.OnEvent = [&](TCustomUsbDevice*, const void* b, uint32_t n) {
        seen.push_back("event " + std::string(static_cast<const char*>(b), n));
    };
    auto run = [&](TBytes bytes) {
        seen.clear();
        auto buffer = std::make_unique<uint8_t[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), buffer.get());
        device.ProcessReadBuffer(std::move(buffer), uint32_t(bytes.size()));
        return seen;
    };
    using TSeen = std::vector<std::string>;
    // Type 0x44 becomes data and 0x88 an event; the 0x00 record stops parsing, so the 'B' after it
    // is never delivered.
    EXPECT_EQ(run(Records({{0x44, {'A'}}, {0x88, {'E', 'V'}}, {0x00, {'x'}}, {0x44, {'B'}}})),
              (TSeen{"data A", "event EV"}));
    EXPECT_EQ(run({}), TSeen{});
    // A record with an empty payload is still delivered, with length 0.
    EXPECT_EQ(run(Records({{0x44, {}}})), TSeen{"data "});
    // a record that runs past the end is not delivered
    TBytes cut = Records({{0x44, {'A'}}, {0x44, {'B', 'C'}}});
    // Dropping the last byte leaves the second record claiming 2 payload bytes with only 1 left.
    cut.pop_back();
    EXPECT_EQ(run(cut), TSeen{"data A"});
    // lengths that would wrap the offset arithmetic
    for (uint32_t length : {0xFFFFFFFFu, 0xFFFFFFFBu, 0x80000000u}) {
        // The buffer is 12 bytes: a 6-byte record, then a 5-byte head at offset 6 and one payload
        // byte. With length 0xFFFFFFFB, 6 + 5 + length wraps to 6 in 32 bits, and 0xFFFFFFFF wraps
        // to 10, both inside the buffer, yet the record must be rejected.
        TBytes huge = Records({{0x44, {'A'}}});
        TBytes head = {0x44, 0, 0, 0, 0, 'x'};
        PutU32(&head[1], length);
        huge.insert(huge.end(), head.begin(), head.end());
        EXPECT_EQ(run(huge), TSeen{"data A"}) << length;
    }
    // a partial record head at the end
    TBytes partial = Records({{0x88, {'E'}}});
    // Three bytes after the record, fewer than the 5-byte head needs.
    partial.insert(partial.end(), {0x44, 1, 0});
    EXPECT_EQ(run(partial), TSeen{"event E"});
}

TEST_F(DriverDevice, EveryControlCodeCarriesItsBuffers) {
    ASSERT_TRUE(device.Open());
    EXPECT_FALSE(device.Open()); // already open: stays open
    EXPECT_TRUE(device.Opened());
    uint8_t buffer[8] = {};
    uint32_t wasRead = 0;
    EXPECT_TRUE(device.VendorRequest(0x11, 0x1234, 0x5678));
    const uint8_t payload[] = {9, 8, 7};
    EXPECT_TRUE(device.VendorRequestWrite(payload, 3, 0x11, 1, 2));
    // The server returns 3 bytes into the 8-byte buffer; wasRead reports how many came.
    EXPECT_TRUE(device.VendorRequestRead(buffer, 8, 0x10, 3, 4, wasRead));
    EXPECT_EQ(wasRead, 3u);
    EXPECT_EQ(std::string(buffer, buffer + 3), "abc");
    EXPECT_FALSE(device.VendorRequest(0x55, 0, 0)); // stalled
    uint16_t v = 0;
    EXPECT_TRUE(device.GetDriverVersion(&v));
    EXPECT_EQ(v, 0x217);
    TUsbDeviceDescriptor descriptor;
    EXPECT_TRUE(device.GetDeviceDescriptor(&descriptor));
    EXPECT_EQ(descriptor.idVendor, 0x2F1E);
    EXPECT_EQ(device.idProduct(), 0x0042);
    uint32_t size = 0, logSize = 0;
    EXPECT_TRUE(device.GetLogSize(size));
    EXPECT_EQ(size, 5u);
    EXPECT_TRUE(device.GetLog(buffer, 8, logSize));
    EXPECT_EQ(std::string(buffer, buffer + logSize), "hello");
    EXPECT_TRUE(device.ClearLog());
    EXPECT_TRUE(device.EnableLog());
    EXPECT_TRUE(device.DisableLog());
    EXPECT_FALSE(device.IoControl(0x230000)); // not a code of the driver's type
    // WritePipe fails on this device and, like the IoControl above, sends nothing to the server.
    EXPECT_FALSE(device.WritePipe(1, payload, 3));

    auto requests = server.Requests();
    std::vector<uint32_t> expected = {
        IoctlVendorRequest, IoctlVendorRequest, IoctlVendorRequest, IoctlVendorRequest,
        IoctlDriverVersion, IoctlDeviceDescriptor, IoctlLogSize, IoctlReadLog,
        IoctlClearLog, IoctlEnableLog, IoctlDisableLog};
    // Eleven codes: the stalled 0x55 request still reached the server as the fourth vendor
    // request, while the IoControl and WritePipe calls are absent.
    EXPECT_EQ(Codes(), expected);
    EXPECT_EQ(requests[0].input, EncodeVendorHeader(0x11, 0x1234, 0x5678, 0));
    EXPECT_EQ(requests[0].outputSize, 0u);
    TBytes write = EncodeVendorHeader(0x11, 1, 2, 3);
    write.insert(write.end(), {9, 8, 7});
    EXPECT_EQ(requests[1].input, write);
    EXPECT_EQ(requests[2].input, EncodeVendorHeader(0x10, 3, 4, 0));
    EXPECT_EQ(requests[2].outputSize, 8u);
    // Version, descriptor and log size requests ask for 2, 18 and 8 bytes, the sizes of their
    // replies.
    EXPECT_EQ(requests[4].outputSize, 2u);
    EXPECT_EQ(requests[5].outputSize, 18u);
    EXPECT_EQ(requests[6].outputSize, 8u);
    device.Close();
    device.Close();
    EXPECT_FALSE(device.Opened());
    EXPECT_FALSE(device.VendorRequest(0x11, 0, 0));
}

// From 0x207 on, the device asks for the descriptor; from 0x217 on, the log is available; a driver
// that does not answer the version query counts as version 0x100 and is shown as Early.
TEST_F(DriverDevice, VersionThresholdsAndEarlyDrivers) {
    struct TCase {
        int version;
        const char* text;
        bool descriptorAsked, log;
    } cases[] = {
        {0x206, "0x206", false, false},
        {0x207, "0x207", true, false},
        {0x216, "0x216", true, false},
        {0x217, "0x217", true, true},
        {0x21A, "0x21A", true, true},
        {0, "Early", false, false}, // the version query is not answered
    };
    device.SetPollReads(false);
    ASSERT_TRUE(device.Open());
    for (auto& c : cases) {
        version = c.version;
        // Each case starts with an empty request log, so the count below covers this case only.
        server.ClearRequests();
        uint16_t v = 0;
        EXPECT_EQ(device.GetDriverVersion(&v), c.version != 0);
        EXPECT_EQ(v, c.version ? c.version : 0x100);
        EXPECT_EQ(device.DriverVersionStr(), c.text);
        EXPECT_EQ(device.LogAvailable(), c.log) << c.text;
        EXPECT_EQ(device.GetDeviceDescriptor(nullptr), c.descriptorAsked) << c.text;
        EXPECT_EQ(device.DeviceDescriptorValid(), c.descriptorAsked) << c.text;
        // The version query, plus the descriptor request where the version allows it.
        EXPECT_EQ(Codes().size(), c.descriptorAsked ? 2u : 1u) << c.text;
    }
}

// The short form without wasRead succeeds only when exactly the asked length comes back, here 3
// bytes from the 0x10 request.
TEST_F(DriverDevice, ReadWithoutWasReadNeedsTheExactLength) {
    device.SetPollReads(false);
    ASSERT_TRUE(device.Open());
    uint8_t buffer[4];
    EXPECT_FALSE(device.VendorRequestRead(buffer, 4, 0x10, 0, 0)); // 3 of 4 came
    EXPECT_TRUE(device.VendorRequestRead(buffer, 3, 0x10, 0, 0));
    // 0xC0 and 0x40 are the USB vendor request types, device-to-host and host-to-device; a request
    // reports Result 0 and its returned length on success and -1 when stalled.
    TVendorRequest read(0xC0, 0x10, 0, 0, 4, 0);
    EXPECT_TRUE(device.VendorRequest(read));
    EXPECT_EQ(read.Result(), 0);
    EXPECT_EQ(read.ReturnedLen(), 3);
    TVendorRequest write(0x40, 0x11, 0, 0, 0, 0);
    const uint8_t bytes[] = {1, 2};
    write.AddData(bytes, 2);
    EXPECT_TRUE(device.VendorRequest(write));
    TVendorRequest stalled(0x40, 0x55, 0, 0, 0, 0);
    EXPECT_FALSE(device.VendorRequest(stalled));
    EXPECT_EQ(stalled.Result(), -1);
    auto requests = server.Requests();
    TBytes expected = EncodeVendorHeader(0x11, 0, 0, 2);
    expected.insert(expected.end(), {1, 2});
    // Index 3 is the TVendorRequest write, after the two short-form reads and the read request.
    EXPECT_EQ(requests[3].input, expected);
}

TEST_F(DriverDevice, RequestsWhileDataStreamsNeitherWaitNorLoseData) {
    ASSERT_TRUE(device.Open());
    ASSERT_TRUE(PumpUntil([&] { return server.HasSession(); }));
    std::atomic<bool> streaming{true};
    std::atomic<int> sent{0};
    // Each round sends a data and an event record carrying the count of successful sends so far,
    // wrapping at 256; sent grows only when SendData succeeds, so it equals the records the device
    // should deliver.
    std::thread stream([&] {
        while (streaming) {
            uint8_t n = uint8_t(sent);
            if (server.SendData(Records({{0x44, {n}}, {0x88, {n}}}))) ++sent;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // Control reads on the main thread while records stream in; pumping after each read keeps the
    // hand-overs moving.
    for (int i = 0; i < 200; ++i) {
        uint8_t buffer[3];
        ASSERT_TRUE(device.VendorRequestRead(buffer, 3, 0x10, 0, 0)) << i;
        dispatcher.ProcessPending();
    }
    streaming = false;
    stream.join();
    // Once streaming stops, pump until every sent data record has arrived.
    ASSERT_TRUE(PumpUntil([&] { return int(data.size()) == sent; }));
    for (size_t i = 0; i < data.size(); ++i)
        ASSERT_EQ(data[i], TBytes{uint8_t(i)}) << i; // in order, none lost
    EXPECT_EQ(events.size(), data.size());
    EXPECT_FALSE(device.Gone());
}

TEST_F(DriverDevice, HangUpWhileReadingEndsTheReaderAndMarksTheDeviceGone) {
    int gone = 0;
    device.OnGone = [&](TCustomUsbDevice*) { ++gone; };
    ASSERT_TRUE(device.Open());
    ASSERT_TRUE(PumpUntil([&] { return server.HasSession(); }));
    ASSERT_TRUE(server.SendData(Records({{0x44, {1}}})));
    ASSERT_TRUE(PumpUntil([&] { return data.size() == 1; }));
    server.HangUp();
    ASSERT_TRUE(PumpUntil([&] { return gone == 1; }));
    EXPECT_TRUE(device.Gone());
    EXPECT_FALSE(device.Opened());
    EXPECT_FALSE(device.VendorRequest(0x11, 0, 0));
    device.Close();
    device.Close();
    // Neither the hang-up's aftermath nor the two Close calls raise OnGone again.
    EXPECT_EQ(gone, 1);
}

TEST_F(DriverDevice, SilentPeerIsGoneAfterOneTimeOut) {
    device.SetReplyTimeoutMs(200);
    device.SetPollReads(false);
    ASSERT_TRUE(device.Open());
    // From now on the server records requests but answers none.
    server.silence = TTestDriverServer::SilentRequests;
    int gone = 0;
    device.OnGone = [&](TCustomUsbDevice*) { ++gone; };
    EXPECT_FALSE(device.VendorRequest(0x11, 0, 0));
    EXPECT_TRUE(device.Gone());
    EXPECT_EQ(gone, 1);
    // the requests after it fail at once: none reaches the server
    uint16_t v;
    EXPECT_FALSE(device.GetDriverVersion(&v));
    EXPECT_EQ(device.DriverVersionStr(), "Early");
    EXPECT_FALSE(device.VendorRequest(0x11, 0, 0));
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(gone, 1);
}

TEST_F(DriverDevice, OpenRetriesABusyDeviceAndFailsOnAStaleSocket) {
    device.OpenRetryPauseMs = 1;
    device.SetPollReads(false);
    // Two busy answers still let the third attempt succeed; three exhaust the attempts, and Open
    // fails with EBUSY.
    server.busyAnswers = 2;
    EXPECT_TRUE(device.Open()); // third attempt
    device.Close();
    server.busyAnswers = 3;
    EXPECT_FALSE(device.Open());
    EXPECT_EQ(device.LastError(), EBUSY);
    server.HangUp(); // the file stays, nobody listens
    EXPECT_FALSE(device.Open());
    EXPECT_EQ(device.LastError(), ECONNREFUSED);
    // No device is at this usb: path here, so Open fails; SamePath compares the path text as
    // given.
    TCustomUsbDevice usb("usb:1-2.3", dispatcher);
    EXPECT_FALSE(usb.Open());
    EXPECT_TRUE(usb.SamePath("usb:1-2.3"));
    EXPECT_FALSE(usb.SamePath("USB:1-2.3")); // paths are case-sensitive
}

TEST_F(DriverDevice, PhyDeliversDataAndReportsAnUnansweredDeviceAsADisconnect) {
    TOrvanUsbPhyDevice phy(server.Path(), dispatcher);
    phy.Usb().SetReplyTimeoutMs(300);
    std::vector<std::string> log;
    phy.OnConnect = [&](TOrvanCustomPhyDevice*) { log.push_back("connect"); };
    phy.OnDisconnect = [&](TOrvanCustomPhyDevice*) { log.push_back("disconnect"); };
    phy.OnData = [&](TOrvanCustomPhyDevice*) { log.push_back("data"); };
    ASSERT_TRUE(phy.Open());
    EXPECT_EQ(phy.Usb().DriverVersionStr(), "0x217");
    EXPECT_TRUE(phy.Usb().DeviceDescriptorValid());
    ASSERT_TRUE(PumpUntil([&] { return server.HasSession(); }));
    server.SendData(Records({{0x44, {1, 2, 3}}, {0x88, {7}}})); // events are not used
    // Two log entries, connect and one data; the event record adds none.
    ASSERT_TRUE(PumpUntil([&] { return log.size() == 2; }));
    EXPECT_EQ(phy.InFifo().Count(), 3);
    server.silence = TTestDriverServer::SilentRequests;
    // A request the device does not answer returns -1 and turns into a disconnect.
    EXPECT_EQ(phy.VendorRequest(0x11, 0, 0), -1);
    EXPECT_EQ(log, (std::vector<std::string>{"connect", "data", "disconnect"}));
}

TEST_F(DriverDevice, HandlerClosingTheDeviceInsideItsHandOverDoesNotDeadlock) {
    // The test returns only if Close, called inside the hand-over by the reader it stops, does not
    // wait on that reader.
    device.OnData = [&](TCustomUsbDevice* s, const void*, uint32_t, uint8_t) {
        data.push_back({});
        s->Close(); // stops its own reader from inside the reader's hand-over
    };
    ASSERT_TRUE(device.Open());
    ASSERT_TRUE(PumpUntil([&] { return server.HasSession(); }));
    server.SendData(Records({{0x44, {1}}}));
    ASSERT_TRUE(PumpUntil([&] { return data.size() == 1; }));
    EXPECT_FALSE(device.Opened());
    while (dispatcher.PendingCount() > 0)
        dispatcher.ProcessPending();
}

TEST_F(DriverDevice, SilentServerMakesOpenFailAfterTheReplyTimeOut) {
    // With the fixed 10 s time-out: the longest a connect can block the window.
    server.silence = TTestDriverServer::SilentHello;
    TOrvanUsbPhyDevice phy(server.Path(), dispatcher);
    bool connected = false;
    phy.OnConnect = [&](TOrvanCustomPhyDevice*) { connected = true; };
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(phy.Open());
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    std::printf("open against a silent server gave up after %lld ms\n", (long long)ms.count());
    EXPECT_FALSE(connected);
    EXPECT_EQ(phy.Usb().LastError(), ETIMEDOUT);
}
