/*
 * Tests the device layer that binds a physical transport object (phy) to a device. ConnectTo gives
 * the device ownership of the phy; Open opens the phy, whose connect report drives DoConnect, then
 * AfterConnect with its stub check and identity reads, then OnConnect. TScriptedPhy answers vendor
 * reads from a map keyed by request number, TTestDevice reads serial, versions and protocol
 * through requests 64, 68 and 69, and both write every step to one shared TLog. The tests compare
 * that log with the expected order and check identity reset, disconnects reported from inside
 * Close or a request, when a phy is freed, forwarders without a phy, and the data path.
 */
#include "transport/TOrvanCommonDevice.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using TLog = std::vector<std::string>;

// A physical device that answers read requests from a script and logs every call.
class TScriptedPhy : public TOrvanCustomPhyDevice {
public:
    // Marks the phy as USB before InitDefaults; the device reports this as its ConnectionType once
    // bound.
    TScriptedPhy(TLog& log, bool* destroyed = nullptr) : fLog(log), fDestroyed(destroyed) {
        fConnectionType = ConnectionTypeUsb;
        InitDefaults();
    }
    // Cleanup runs before logging, so "phy destroyed" is the last entry; the optional flag lets a
    // test see the free after its reference has gone stale.
    ~TScriptedPhy() override {
        Cleanup();
        fLog.push_back("phy destroyed");
        if (fDestroyed) *fDestroyed = true;
    }

    // Reports the connection from inside Open; with openOk false no report happens and the device
    // raises no connect events.
    bool Open() override {
        fLog.push_back("phy open");
        if (!openOk) return false;
        RaiseConnect();
        return true;
    }
    void Close() override {
        fLog.push_back("phy close");
        // Touches its own state after reporting: must still be alive then.
        if (reportDisconnectInClose) RaiseDisconnect();
        // closeCount is written after RaiseDisconnect, so the device must not free the phy during
        // that report.
        closeCount++;
    }
    int16_t VendorRequest(uint8_t bRequest, uint16_t, uint16_t) override {
        fLog.push_back("request " + std::to_string(bRequest));
        if (unplugInRequest) Unplug(); // and touches its state afterwards
        return 0;
    }
    int16_t VendorRequestWrite(const void*, uint32_t, uint8_t bRequest, uint16_t,
                               uint16_t) override {
        fLog.push_back("write " + std::to_string(bRequest));
        return 0;
    }
    // Copies at most ASize bytes of the scripted answer and sets WasRead to that count; an empty
    // answer succeeds with 0 bytes, and an unscripted request fails with -1.
    int16_t VendorRequestRead(void* Buffer, uint32_t ASize, uint8_t bRequest, uint16_t, uint16_t,
                              uint32_t& WasRead) override {
        fLog.push_back("read " + std::to_string(bRequest));
        auto it = answers.find(bRequest);
        if (it == answers.end()) return -1;
        WasRead = uint32_t(std::min<size_t>(ASize, it->second.size()));
        std::copy_n(it->second.begin(), WasRead, static_cast<uint8_t*>(Buffer));
        return 0;
    }
    using TOrvanCustomPhyDevice::VendorRequestRead;
    // Hands the bytes to the base as if they had arrived from the device.
    void Deliver(std::vector<uint8_t> bytes) { DataArrived(bytes.data(), uint32_t(bytes.size())); }
    void Unplug() {
        RaiseDisconnect();
        closeCount++; // still running after the report
    }

    // Scripted replies keyed by request number; a missing key makes the read fail.
    std::map<uint8_t, std::vector<uint8_t>> answers;
    bool openOk = true;
    bool reportDisconnectInClose = false;
    bool unplugInRequest = false;
    int closeCount = 0;

private:
    TLog& fLog;
    bool* fDestroyed;
};

// A small device of the maker: serial 64 in 8, version 68 in 4, protocol 69 in 4.
class TTestDevice : public TOrvanCommonDevice {
public:
    explicit TTestDevice(TLog& log) : fLog(log) { InitDefaults(); }
    ~TTestDevice() override { Cleanup(); }

    // The serial is stored and marked valid only on success; on failure it stays as the connect
    // sequence left it.
    int16_t GetSerialNum(TSerialNum* pSerial) override {
        uint8_t b[8];
        int16_t res = VendorRequestRead(b, 8, 64, 0, 0);
        if (res == 0) {
            for (int i = 0; i < 8; ++i)
                fSerialNum.b[i] = b[i];
            fSerialNumValid = true;
            if (pSerial) *pSerial = fSerialNum;
        }
        return res;
    }
    int16_t GetVersion(uint16_t& HW, uint16_t& FW) override {
        uint8_t b[4];
        int16_t res = VendorRequestRead(b, 4, 68, 0, 0);
        if (res == 0) {
            // Little-endian pairs: {21, 0, 2, 0} gives FW 21 and HW 2.
            FW = uint16_t(b[0] | b[1] << 8);
            HW = uint16_t(b[2] | b[3] << 8);
        }
        return res;
    }
    int16_t GetProtocolVersion(TProtocolVersion* pVersion) override {
        uint8_t b[4];
        int16_t res = VendorRequestRead(b, 4, 69, 0, 0);
        if (res == 0) {
            // Four little-endian bytes form the value; {19, 0, 1, 0} gives 0x00010013, which
            // ProtocolVersion reports as Major 19 and Minor 1.
            fProtocolVersion.SetValue(uint32_t(b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24));
            if (pVersion) *pVersion = fProtocolVersion;
            // Called after the value is set, so the override logs "protocol 19" between "read 69"
            // and "AfterConnect done".
            ProtocolVersionChanged();
        }
        return res;
    }
    int16_t CheckIfStub() override {
        fLog.push_back("check stub");
        // Runs the base check, then overwrites fIsStub with the scripted flag; a stub device skips
        // the identity reads.
        int16_t res = TOrvanCommonDevice::CheckIfStub();
        fIsStub = stub;
        return res;
    }
    std::string ModelDescription() override { return "test"; }
    std::string Code128() override { return WordToCode128(1); }
    std::string DeveloperName() override { return "test"; }
    std::string ModelType() override { return "T"; }
    TOrvanUsbTransceiver UsbTransceiver() override { return ORVAN_USB_D12; }
    bool NeedToRecoverOptionsAfterUpdate() override { return false; }

    bool stub = false;
    std::vector<std::vector<uint8_t>> packets;
    int dataReceived = 0;
    bool wantsFifo = false;

protected:
    void DoConnect() override {
        fLog.push_back("DoConnect");
        TOrvanCommonDevice::DoConnect();
    }
    void AfterConnect() override {
        fLog.push_back("AfterConnect");
        TOrvanCommonDevice::AfterConnect();
        fLog.push_back("AfterConnect done");
    }
    void DoDisconnect() override {
        fLog.push_back("DoDisconnect");
        TOrvanCommonDevice::DoDisconnect();
    }
    void ProtocolVersionChanged() override {
        fLog.push_back("protocol " + std::to_string(fProtocolVersion.Major));
    }
    // Called when delivered bytes went into the phy's FIFO.
    void DataReceived() override { dataReceived++; }
    // Called with the bytes themselves when the phy does not use a FIFO.
    void DataPacketReceived(const void* Data, uint32_t Size) override {
        auto p = static_cast<const uint8_t*>(Data);
        packets.emplace_back(p, p + Size);
    }
    // Read when a phy is bound, so a change takes effect only with the next Bind.
    bool WantsFifo() override { return wantsFifo; }

private:
    TLog& fLog;
};

struct DeviceFramework : ::testing::Test {
    TLog log;
    TTestDevice device{log};
    // Raw pointer to the phy that the device owns; it dangles once the device frees it.
    TScriptedPhy* phy = nullptr;

    void SetUp() override {
        // Both handlers check that the sender is this device and log, placing OnConnect and
        // OnDisconnect in the sequence.
        device.OnConnect = [this](TOrvanCustomDevice* s) {
            EXPECT_EQ(s, &device);
            log.push_back("OnConnect");
        };
        device.OnDisconnect = [this](TOrvanCustomDevice* s) {
            EXPECT_EQ(s, &device);
            log.push_back("OnDisconnect");
        };
    }
    TScriptedPhy& Bind(bool* destroyed = nullptr) {
        // The raw pointer is kept before ownership moves into the device; binding again releases
        // any previous phy.
        auto p = std::make_unique<TScriptedPhy>(log, destroyed);
        phy = p.get();
        device.ConnectTo(std::move(p));
        return *phy;
    }
    void ScriptIdentity(TScriptedPhy& p) {
        p.answers[64] = {1, 2, 3, 4, 5, 6, 7, 8};
        p.answers[68] = {21, 0, 2, 0}; // FW 21, HW 2
        p.answers[69] = {19, 0, 1, 0}; // protocol 19.1
    }
};

} // namespace

TEST_F(DeviceFramework, ConnectSequenceReadsIdentityInOrder) {
    ScriptIdentity(Bind());
    ASSERT_TRUE(device.Open());
    // phy open, then the connect report runs DoConnect and AfterConnect, which checks for a stub
    // and reads 64, 68 and 69; OnConnect comes last.
    TLog expected = {"phy open", "DoConnect", "AfterConnect", "check stub",        "read 64",
                     "read 68",  "read 69",   "protocol 19",  "AfterConnect done", "OnConnect"};
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(device.Connected());
    EXPECT_EQ(device.SerialNum().ToStr(), "1-2-3-4-5-6-7-8");
    EXPECT_TRUE(device.SerialNumValid());
    EXPECT_EQ(device.VersionHW(), 2);
    EXPECT_EQ(device.VersionFW(), 21);
    EXPECT_EQ(device.ProtocolVersion().Major, 19);
    EXPECT_EQ(device.ProtocolVersion().Minor, 1);
    // idVendor comes from the maker's USB vendor id, while idProduct stays 0 for this device.
    EXPECT_EQ(device.idVendor, OrvanUsbVendorId);
    EXPECT_EQ(device.idProduct, 0);
    EXPECT_EQ(device.ConnectionType(), ConnectionTypeUsb);
}

TEST_F(DeviceFramework, IdentityIsResetAtEachConnectAndVersionFallsBackToOne) {
    ScriptIdentity(Bind());
    ASSERT_TRUE(device.Open());
    TScriptedPhy& second = Bind();
    // An empty answer reads 0 of 4 bytes, and the device's read without WasRead counts a short
    // read as failure.
    second.answers[68] = {}; // version read fails
    // The second connect resets identity: the unscripted serial and protocol reads fail, and the
    // version falls back to 1 and 1.
    ASSERT_TRUE(device.Open());
    EXPECT_TRUE(device.SerialNum().IsEmpty());
    EXPECT_FALSE(device.SerialNumValid());
    EXPECT_EQ(device.VersionHW(), 1);
    EXPECT_EQ(device.VersionFW(), 1);
    EXPECT_EQ(device.ProtocolVersion().Value(), 0u);
}

TEST_F(DeviceFramework, StubOrNoInfoSkipsIdentity) {
    device.stub = true;
    ScriptIdentity(Bind());
    ASSERT_TRUE(device.Open());
    EXPECT_TRUE(device.IsStub());
    EXPECT_EQ(std::count(log.begin(), log.end(), "read 64"), 0);
    log.clear();
    device.stub = false;
    // With reading info after open switched off, AfterConnect skips even the stub check.
    device.SetGetInfoAfterOpen(false);
    ScriptIdentity(Bind());
    // Cleared after Bind, because binding frees the previous phy and logs "phy destroyed".
    log.clear();
    ASSERT_TRUE(device.Open());
    TLog expected = {"phy open", "DoConnect", "AfterConnect", "AfterConnect done", "OnConnect"};
    EXPECT_EQ(log, expected);
}

TEST_F(DeviceFramework, DisconnectWithPhyReportingFromCloseRaisesTwice) {
    bool destroyed = false;
    TScriptedPhy& p = Bind(&destroyed);
    ScriptIdentity(p);
    p.reportDisconnectInClose = true;
    ASSERT_TRUE(device.Open());
    log.clear();
    // Disconnect closes the phy; the report from Close and Disconnect's own report each raise
    // DoDisconnect and OnDisconnect, giving two pairs.
    device.Disconnect();
    // The phy is freed only after its Close has returned.
    TLog expected = {"phy close",    "DoDisconnect", "OnDisconnect",
                     "DoDisconnect", "OnDisconnect", "phy destroyed"};
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(destroyed);
    // Afterwards no phy is bound and the connection type falls back to none.
    EXPECT_EQ(device.Phy(), nullptr);
    EXPECT_FALSE(device.Connected());
    EXPECT_EQ(device.ConnectionType(), ConnectionTypeNone);
}

TEST_F(DeviceFramework, DisconnectWithoutPhyRaisesNothing) {
    // With no bound phy nothing is logged, and Open fails.
    device.Disconnect();
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(device.Open());
    // a quiet phy: one report from Disconnect itself
    Bind();
    log.clear();
    device.Disconnect();
    TLog expected = {"phy close", "DoDisconnect", "OnDisconnect", "phy destroyed"};
    EXPECT_EQ(log, expected);
    log.clear();
    // A second Disconnect, with the phy already gone, does nothing.
    device.Disconnect();
    EXPECT_TRUE(log.empty());
}

TEST_F(DeviceFramework, UnplugReportedByThePhyIsSafe) {
    bool destroyed = false;
    TScriptedPhy& p = Bind(&destroyed);
    ScriptIdentity(p);
    ASSERT_TRUE(device.Open());
    log.clear();
    p.Unplug(); // the phy keeps running after its report
    EXPECT_FALSE(destroyed);
    // The device drops the phy at once but keeps the object, so Unplug can still write closeCount
    // after its report; the next ConnectTo frees it.
    EXPECT_EQ(device.Phy(), nullptr);
    EXPECT_FALSE(device.Connected());
    TLog expected = {"DoDisconnect", "OnDisconnect"};
    EXPECT_EQ(log, expected);
    // the next binding frees it
    Bind();
    EXPECT_TRUE(destroyed);
}

TEST_F(DeviceFramework, PhyUnpluggedInsideARequestIsFreedWhenTheRequestReturns) {
    bool destroyed = false;
    TScriptedPhy& p = Bind(&destroyed);
    ScriptIdentity(p);
    ASSERT_TRUE(device.Open());
    p.unplugInRequest = true;
    // Unplug inside the request releases the phy, which is freed as soon as VendorRequest returns;
    // later requests get -102 because no phy is bound.
    EXPECT_EQ(device.VendorRequest(7, 0, 0), 0);
    EXPECT_TRUE(destroyed); // not left holding its connection until the next ConnectTo
    EXPECT_FALSE(device.Connected());
    EXPECT_EQ(device.VendorRequest(7, 0, 0), -102);
}

TEST_F(DeviceFramework, DisconnectFreesAPhyThatReportedItsOwnUnplug) {
    bool destroyed = false;
    TScriptedPhy& p = Bind(&destroyed);
    ASSERT_TRUE(device.Open());
    p.Unplug();
    EXPECT_FALSE(destroyed);
    log.clear();
    // Disconnect frees a phy that was already released, without closing it or raising events
    // again.
    device.Disconnect();
    EXPECT_TRUE(destroyed);
    TLog expected = {"phy destroyed"};
    EXPECT_EQ(log, expected);
}

TEST_F(DeviceFramework, RequestForwardersWithoutPhy) {
    uint8_t buf[4];
    uint32_t wasRead = 0;
    // Every forwarder returns -102 while no phy is bound, and nothing is logged.
    EXPECT_EQ(device.VendorRequest(1, 0, 0), -102);
    EXPECT_EQ(device.VendorRequestWrite(buf, 4, 1, 0, 0), -102);
    EXPECT_EQ(device.VendorRequestRead(buf, 4, 1, 0, 0, wasRead), -102);
    EXPECT_EQ(device.VendorRequestRead(buf, 4, 1, 0, 0), -102);
    EXPECT_TRUE(log.empty());
    TScriptedPhy& p = Bind();
    p.answers[5] = {1, 2};
    EXPECT_EQ(device.VendorRequest(1, 0, 0), 0);
    EXPECT_EQ(device.VendorRequestRead(buf, 4, 5, 0, 0, wasRead), 0);
    EXPECT_EQ(wasRead, 2u);
    // The overload without WasRead needs the full size: 2 of 4 bytes gives -1, while 2 of 2 gives
    // 0.
    EXPECT_EQ(device.VendorRequestRead(buf, 4, 5, 0, 0), -1); // short read
    EXPECT_EQ(device.VendorRequestRead(buf, 2, 5, 0, 0), 0);
}

TEST_F(DeviceFramework, DataPathFollowsWantsFifo) {
    TScriptedPhy& p = Bind();
    // UseFifo follows WantsFifo at binding time; with false, each Deliver becomes one
    // DataPacketReceived call.
    EXPECT_FALSE(p.UseFifo());
    p.Deliver({9, 8, 7});
    ASSERT_EQ(device.packets.size(), 1u);
    EXPECT_EQ(device.packets[0], (std::vector<uint8_t>{9, 8, 7}));
    EXPECT_EQ(device.dataReceived, 0);
    device.wantsFifo = true;
    TScriptedPhy& q = Bind();
    // With a FIFO the bytes stay in the phy's input FIFO, and DataReceived is called once for the
    // delivery.
    EXPECT_TRUE(q.UseFifo());
    q.Deliver({1, 2});
    EXPECT_EQ(device.dataReceived, 1);
    EXPECT_EQ(q.InFifo().Count(), 2);
    EXPECT_EQ(device.packets.size(), 1u);
}

TEST_F(DeviceFramework, ReleasedPhyEventsAreIgnored) {
    TScriptedPhy& p = Bind();
    p.reportDisconnectInClose = true;
    ASSERT_TRUE(device.Open());
    p.Unplug(); // released, kept until it is safe to free
    log.clear();
    // Data and reports from a released phy no longer reach the device.
    p.Deliver({1});
    p.Unplug();
    EXPECT_TRUE(device.packets.empty());
    EXPECT_TRUE(log.empty());
}

TEST_F(DeviceFramework, FailedOpenRaisesNoConnect) {
    // Open fails before any connect report, so only "phy open" is logged.
    Bind().openOk = false;
    log.clear();
    EXPECT_FALSE(device.Open());
    TLog expected = {"phy open"};
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(device.Connected());
}
