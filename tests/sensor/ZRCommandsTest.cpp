// The sensor's command set against a scripted device: requests as they go on
// the wire, version gates, and what the driver keeps of the answers.
#include "sensor/TZRUsb.h"
#include "support/TFakeZrPhy.h"

#include <array>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using Requests = std::vector<TZrRequestRecord>;

// Packs each word low byte first, the order device replies and requests use.
std::vector<uint8_t> Words(std::initializer_list<uint16_t> words) {
    std::vector<uint8_t> b;
    for (uint16_t w : words) {
        b.push_back(uint8_t(w));
        b.push_back(uint8_t(w >> 8));
    }
    return b;
}

// What the application can see of the driver's settings.
struct TMirror {
    std::array<uint16_t, 51> params{};
    int X0 = 0, Y0 = 0;
    double CenterX = 0, CenterY = 0;
    uint16_t MicLevel = 0, MicEdgeLevel = 0, GtoSubVersion = 0, SensitiveSize = 0;
    uint32_t CalibratedDistance = 0;
    float LensDistance = 0;
    TZRCLKParameters CLK;
    TZRPiesoParameters Pieso;
    bool Started = false, AccOk = false;
    size_t Targets = 0;
    // Copies everything the driver exposes, so a test can compare snapshots taken before and after
    // a call and see that a refused or failed command changed nothing; the defaulted operator==
    // compares every field.
    explicit TMirror(const TZRUsb& zr)
        : X0(zr.X0()), Y0(zr.Y0()), CenterX(zr.CenterX()), CenterY(zr.CenterY()),
          MicLevel(zr.MicLevel()), MicEdgeLevel(zr.MicEdgeLevel()),
          GtoSubVersion(zr.GtoSubVersion()), SensitiveSize(zr.CurrentSensitiveSizePix()),
          CalibratedDistance(zr.CalibratedDistance()), LensDistance(zr.LensDistance()),
          CLK(zr.CLKParameters()), Pieso(zr.PiesoParameters()), Started(zr.Started()),
          AccOk(zr.IsAccelerometerCalibrated()), Targets(zr.Targets().Count()) {
        for (int i = 0; i < 51; ++i)
            params[size_t(i)] = zr.WorkingParameters(i);
    }
    friend bool operator==(const TMirror&, const TMirror&) = default;
};

struct ZRCommands : ::testing::Test {
    TZRUsb zr;
    TFakeZrPhy* phy = nullptr;

    ZRCommands() { zr.SetWorkingDistance(750); } // 0.1 mm per pixel

    // Connects a sensor of these versions (the protocol as its firmware
    // reports or implies it) and forgets the connect sequence's requests.
    void Connect(uint16_t hw, uint16_t fw, uint16_t major) {
        auto p = std::make_unique<TFakeZrPhy>(hw, fw, major);
        phy = p.get();
        zr.ConnectTo(std::move(p));
        ASSERT_TRUE(zr.Open());
        phy->ClearLog();
    }
    // Every read gets as many zero bytes as it asks for.
    void AnswerEveryReadWithZeros() {
        phy->script = [](const TZrRequestRecord& r) {
            return TFakeZrPhy::TReply(std::vector<uint8_t>(r.length, 0));
        };
    }
};

// Fills the three 12-byte axis tables with distinct ranges and uses offsets at the int16 edge
// (-32768), so layout and sign handling show in the bytes; wChecksum is left for each test to set.
TZRAccCalibration SampleAccCalibration() {
    TZRAccCalibration c;
    for (int i = 0; i < 12; ++i) {
        c.XCal[size_t(i)] = uint8_t(i + 1);
        c.YCal[size_t(i)] = uint8_t(0x80 + i);
        c.ZCal[size_t(i)] = uint8_t(0xF0 + i);
    }
    c.XOffs = -5;
    c.YOffs = 300;
    c.ZOffs = -32768;
    return c;
}

// Copies any byte container, such as the fixed arrays ToBytes returns, into a vector for
// comparison with replies and requests.
std::vector<uint8_t> Bytes(const auto& array) {
    return {array.begin(), array.end()};
}

} // namespace

TEST_F(ZRCommands, StopAndResetWorkingParametersDifferOnlyInWValue) {
    Connect(2, 31, 19);
    ASSERT_EQ(zr.Start(), 0);
    EXPECT_TRUE(zr.Started());
    // A working parameter goes out with the value as wValue and its number as wIndex.
    ASSERT_EQ(zr.SetWorkingParameter(33, 500), 0);
    ASSERT_EQ(zr.Stop(), 0);
    EXPECT_FALSE(zr.Started());
    EXPECT_EQ(zr.WorkingParameters(33), 500); // Stop keeps the parameters
    // Reset uses Stop's request code with wValue 0xFFFF instead of 0, and puts parameter 33 back
    // to its default, 32.
    ASSERT_EQ(zr.ResetWorkingParameters(), 0);
    EXPECT_EQ(zr.WorkingParameters(33), 32);
    EXPECT_EQ(phy->requests, (Requests{NoData(128), NoData(186, 500, 33), NoData(129, 0, 0),
                                       NoData(129, 0xFFFF, 0)}));
    // a failed Start leaves Started alone
    phy->failing = {128};
    // -1 is the transfer failure result, and a failed Start leaves Started false.
    EXPECT_EQ(zr.Start(), -1);
    EXPECT_FALSE(zr.Started());
}

TEST_F(ZRCommands, SettingsOfBothGenerations) {
    struct Case {
        const char* name;
        std::function<int16_t(TZRUsb&, uint16_t)> set;
        std::function<int16_t(TZRUsb&, uint16_t*)> get;
        int param;
        uint8_t oldGet, oldGetLength, oldSet;
    } cases[] = {
        {"FollowZoneRadius", &TZRUsb::SetFollowZoneRadius, &TZRUsb::GetFollowZoneRadius, 6, 156, 2,
         155},
        {"TimerValue", &TZRUsb::SetTimerValue, &TZRUsb::GetTimerValue, 7, 150, 2, 149},
        {"DataMode", &TZRUsb::SetDataMode, &TZRUsb::GetDataMode, 28, 132, 1, 132},
        {"AnalogGain", &TZRUsb::SetAnalogGain, &TZRUsb::GetAnalogGain, 27, 139, 2, 139},
        {"AutoAdjustShutter", &TZRUsb::SetAutoAdjustShutter, &TZRUsb::GetAutoAdjustShutter, 29, 146,
         1, 146},
        {"MT9VrefADC", &TZRUsb::SetMT9VrefADC, &TZRUsb::GetMT9VrefADC, 30, 157, 1, 157},
        {"AdjustShutterIfTargetLost", &TZRUsb::SetAdjustShutterIfTargetLost,
         &TZRUsb::GetAdjustShutterIfTargetLost, 31, 158, 1, 158},
        {"AdjustShutter", &TZRUsb::SetAdjustShutter, &TZRUsb::GetAdjustShutter, 32, 159, 1, 159},
        {"ShutterWidth", &TZRUsb::SetShutterWidth, &TZRUsb::GetShutterWidth, 33, 130, 2, 130},
    };
    // param is the setting's working parameter number on the new protocol; oldGet, oldGetLength
    // and oldSet are the older protocol's read code, read length in bytes and write code.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // new protocol: working parameter N
        Connect(2, 31, 19);
        // The setter stores its value on success and the getter stores what it read, so
        // WorkingParameters shows the device's 0x0123 afterwards.
        EXPECT_EQ(c.set(zr, 30), 0);
        EXPECT_EQ(zr.WorkingParameters(c.param), 30);
        phy->answersByIndex[{186, uint16_t(c.param)}] = Words({0x0123});
        uint16_t out = 0;
        EXPECT_EQ(c.get(zr, &out), 0);
        EXPECT_EQ(out, 0x0123);
        EXPECT_EQ(zr.WorkingParameters(c.param), 0x0123);
        EXPECT_EQ(phy->requests,
                  (Requests{NoData(186, 30, uint16_t(c.param)), In(186, 2, 0, uint16_t(c.param))}));
        // older protocol: a request of its own, a Byte answer kept as a Word
        Connect(2, 20, 18);
        EXPECT_EQ(c.set(zr, 30), 0);
        EXPECT_EQ(zr.WorkingParameters(c.param), 30);
        // The answer has two bytes; a 1-byte getter takes only 0x45, a 2-byte one the word 0x0145.
        phy->answers[c.oldGet] = {0x45, 0x01};
        EXPECT_EQ(c.get(zr, &out), 0);
        EXPECT_EQ(out, c.oldGetLength == 1 ? 0x45 : 0x0145);
        EXPECT_EQ(zr.WorkingParameters(c.param), out);
        EXPECT_EQ(phy->requests, (Requests{NoData(c.oldSet, 30, 0), In(c.oldGet, c.oldGetLength)}));
        // failures leave the mirror alone
        phy->failing = {c.oldSet, c.oldGet};
        EXPECT_EQ(c.set(zr, 77), -1);
        EXPECT_EQ(c.get(zr, &out), -1);
        EXPECT_EQ(zr.WorkingParameters(c.param), out);
    }
}

TEST_F(ZRCommands, SetFPS) {
    Connect(2, 20, 18);
    // On the older protocol the rate is stored in parameter 21 and the timer gets Round(1000000 /
    // fps) - 1: 100 fps gives 9999, 30 fps gives 33333 - 1 = 33332.
    EXPECT_EQ(zr.SetFPS(100), 0);
    EXPECT_EQ(zr.WorkingParameters(21), 100);
    EXPECT_EQ(zr.WorkingParameters(7), 9999);
    EXPECT_EQ(zr.SetFPS(30), 0); // 33333.3 rounds to 33333
    // A rate whose period does not fit the timer's Word is refused unsent.
    EXPECT_EQ(zr.SetFPS(15), -1);
    EXPECT_EQ(zr.SetFPS(0), -1);
    EXPECT_EQ(zr.FPS(), 30);
    EXPECT_EQ(phy->requests, (Requests{NoData(149, 9999, 0), NoData(149, 33332, 0)}));
    // From FW 29 both the rate and the timer divider are working parameters, 21 and 20.
    Connect(2, 29, 19);
    EXPECT_EQ(zr.SetFPS(100), 0);
    EXPECT_EQ(zr.SetTimerADivider(3), 0);
    EXPECT_EQ(phy->requests, (Requests{NoData(186, 100, 21), NoData(186, 3, 20)}));
}

TEST_F(ZRCommands, VersionGates) {
    // Each case names a version that is refused and one that is let through; gates hang on
    // hardware, firmware or protocol, and some, such as GetCalibratedDistance and ReadMicParams,
    // open only on the older side.
    struct Case {
        const char* name;
        std::function<int16_t(TZRUsb&)> call;
        uint16_t closedHW, closedFW, closedMajor;
        uint16_t openHW, openFW, openMajor;
    } cases[] = {
        {"ResetWorkingParameters", &TZRUsb::ResetWorkingParameters, 2, 30, 19, 2, 31, 19},
        {"GetInfo", &TZRUsb::GetInfo, 2, 21, 18, 2, 21, 19},
        {"GetCalibration", &TZRUsb::GetCalibration, 2, 21, 18, 2, 21, 19},
        {"GetCalibratedDistance",
         [](TZRUsb& z) {
             uint32_t d;
             return z.GetCalibratedDistance(d);
         },
         2, 21, 19, 2, 21, 18},
        {"ReadAccCalibrationData", [](TZRUsb& z) { return z.ReadAccCalibrationData(nullptr); }, 2,
         27, 18, 2, 28, 18},
        {"GetGtoSubVersion", [](TZRUsb& z) { return z.GetGtoSubVersion(nullptr); }, 2, 29, 19, 2,
         30, 19},
        {"GetTimerADivider",
         [](TZRUsb& z) {
             uint16_t v;
             return z.GetTimerADivider(v);
         },
         2, 29, 19, 2, 30, 19},
        {"SetTimerADivider", [](TZRUsb& z) { return z.SetTimerADivider(2); }, 2, 28, 19, 2, 29, 19},
        {"GetPiesoParameters (HW 1)", [](TZRUsb& z) { return z.GetPiesoParameters(nullptr); }, 1,
         10, 0, 1, 11, 0},
        {"GetPiesoParameters (HW 2)", [](TZRUsb& z) { return z.GetPiesoParameters(nullptr); }, 3,
         10, 0, 2, 10, 0},
        {"SetPiesoParameters",
         [](TZRUsb& z) {
             return z.SetPiesoParameters({1, 2, 3});
         },
         3, 10, 0, 3, 11, 0},
        {"ReadMicParams", &TZRUsb::ReadMicParams, 2, 12, 0, 1, 12, 0},
        {"SetMicLevel (HW)", [](TZRUsb& z) { return z.SetMicLevel(5, 6); }, 2, 10, 0, 1, 10, 0},
        {"SetMicLevel (FW)", [](TZRUsb& z) { return z.SetMicLevel(5, 6); }, 1, 11, 0, 1, 10, 0},
        {"SetWorkingMode", [](TZRUsb& z) { return z.SetWorkingMode(2); }, 2, 21, 18, 2, 21, 19},
        {"SetCenterXY0", [](TZRUsb& z) { return z.SetCenterXY0(400, 200); }, 1, 7, 0, 1, 8, 0},
        {"SetMainMode (older)", [](TZRUsb& z) { return z.SetMainMode(400, 200); }, 1, 7, 0, 1, 8,
         0},
        {"SetAdjustMode (older)", &TZRUsb::SetAdjustMode, 1, 7, 0, 1, 8, 0},
        {"SetAdjustBiathlonMode (older)", &TZRUsb::SetAdjustBiathlonMode, 2, 21, 18, 2, 22, 18},
        {"SetModeEx", [](TZRUsb& z) { return z.SetModeEx(2, 2, 400, 200, 60, 2); }, 2, 14, 0, 2, 15,
         17},
        {"InitCustomTemplate", [](TZRUsb& z) { return z.InitCustomTemplate(0, 0); }, 1, 7, 0, 1, 8,
         0},
    };
    // Closed: -9, no request, snapshot unchanged. Open: the call reaches the wire and gets -1, and
    // the snapshot matches the one taken after connect, so nothing is stored before a transfer
    // succeeds.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connect(c.closedHW, c.closedFW, c.closedMajor);
        const TMirror before(zr);
        EXPECT_EQ(c.call(zr), -9);
        EXPECT_TRUE(phy->requests.empty());
        EXPECT_TRUE(TMirror(zr) == before);
        // the gate open: a failing transfer reports -1 and changes nothing
        Connect(c.openHW, c.openFW, c.openMajor);
        const TMirror open(zr);
        // Every one of the 256 codes fails, so the test need not know which requests each call
        // sends.
        for (int code = 0; code < 256; ++code)
            phy->failing.insert(uint8_t(code));
        EXPECT_EQ(c.call(zr), -1);
        EXPECT_FALSE(phy->requests.empty());
        EXPECT_TRUE(TMirror(zr) == open);
    }
}

TEST_F(ZRCommands, WithoutADeviceEveryCommandReportsIt) {
    // Without ConnectTo every command returns -102 and the defaults stay, parameter 33 at 32.
    EXPECT_EQ(zr.Start(), -102);
    EXPECT_EQ(zr.SetShutterWidth(30), -102);
    EXPECT_EQ(zr.GetWorkingParameters(), -102);
    EXPECT_EQ(zr.WorkingParameters(33), 32);
}

TEST_F(ZRCommands, StateThatChangesWithoutASuccessfulRequest) {
    // GtoSubVersion below FW 30 becomes 0 without a request; `version` gets it
    // in every case.
    Connect(2, 30, 19);
    // A good read on FW 30 stores 7; a failing one returns -1 and still writes the stored 7 to
    // version, replacing the caller's 99.
    phy->answers[167] = Words({7});
    uint16_t version = 0;
    EXPECT_EQ(zr.GetGtoSubVersion(&version), 0);
    EXPECT_EQ(version, 7);
    phy->failing = {167};
    version = 99;
    EXPECT_EQ(zr.GetGtoSubVersion(&version), -1);
    EXPECT_EQ(version, 7);
    // Reconnecting keeps 7 until the next call; on FW 29 the call is refused with -9 but sets both
    // the stored value and version to 0.
    Connect(2, 29, 19);
    EXPECT_EQ(zr.GtoSubVersion(), 7);
    EXPECT_EQ(zr.GetGtoSubVersion(&version), -9);
    EXPECT_EQ(zr.GtoSubVersion(), 0);
    EXPECT_EQ(version, 0);

    // The flash size is 0 after a failed read.
    uint16_t size = 55;
    // With no answer scripted the read fails, and size becomes 0 instead of keeping 55.
    EXPECT_EQ(zr.GetFlashParamsSize(size), -1);
    EXPECT_EQ(size, 0);
    phy->answers[162] = Words({26});
    EXPECT_EQ(zr.GetFlashParamsSize(size), 0);
    EXPECT_EQ(size, 26);

    // Below FW 15 the shot detection follows from the hardware, without a request.
    for (uint16_t hw : {1, 2}) {
        Connect(hw, 14, 0);
        // Parameter 15 is set to 9 first to show the answer ignores it: HW 1 gives mode 2, HW 2
        // mode 1.
        zr.SetWorkingParameter(15, 9);
        phy->ClearLog();
        uint16_t mode = 0;
        EXPECT_EQ(zr.GetShockDetectionMode(&mode), 0);
        EXPECT_EQ(mode, hw == 1 ? 2 : 1);
        EXPECT_EQ(zr.ShockDetectionMode(), mode);
        EXPECT_TRUE(phy->requests.empty());
    }
    // ... and so does the edge level: 16 without the first generation's
    // microphone, its edge level with it.
    Connect(2, 14, 0);
    // Without a request the edge level is 16, and MicEdgeLevel matches it.
    EXPECT_EQ(zr.GetAccShockEdgeLevel(), 0);
    EXPECT_EQ(zr.AccShockEdgeLevel(), 16);
    EXPECT_EQ(zr.MicEdgeLevel(), 16);
    EXPECT_TRUE(phy->requests.empty());
    Connect(1, 3, 0);
    // HW 1 at FW 3 reads four bytes, two words: microphone level 40, then edge level 12; both are
    // kept.
    phy->answers[143] = Words({40, 12});
    EXPECT_EQ(zr.GetAccShockEdgeLevel(), 0);
    EXPECT_EQ(zr.AccShockEdgeLevel(), 12);
    EXPECT_EQ(zr.MicLevel(), 40);
    EXPECT_EQ(zr.MicEdgeLevel(), 12);
    EXPECT_EQ(phy->requests, (Requests{In(143, 4)}));
    Connect(2, 15, 17);
    // From FW 15 the edge level is working parameter 16 and sets MicEdgeLevel as well.
    phy->answersByIndex[{186, 16}] = Words({700});
    EXPECT_EQ(zr.GetAccShockEdgeLevel(), 0);
    EXPECT_EQ(zr.AccShockEdgeLevel(), 700);
    EXPECT_EQ(zr.MicEdgeLevel(), 700);
}

TEST_F(ZRCommands, MicParamsNeedAllFourBytes) {
    Connect(1, 10, 0);
    // Three of the four needed bytes fail the read, and the default level 16 stays.
    phy->answers[135] = {1, 2, 3};
    EXPECT_EQ(zr.ReadMicParams(), -1);
    EXPECT_EQ(zr.MicLevel(), 16);
    phy->answers[135] = Words({20, 3});
    EXPECT_EQ(zr.ReadMicParams(), 0);
    EXPECT_EQ(zr.MicLevel(), 20);
    EXPECT_EQ(zr.MicEdgeLevel(), 3);
    // SetMicLevel sends the level as wValue and the edge level as wIndex on the read's own code,
    // and stores the level.
    EXPECT_EQ(zr.SetMicLevel(30, 4), 0);
    EXPECT_EQ(zr.MicLevel(), 30);
    EXPECT_EQ(phy->requests, (Requests{In(135, 4), In(135, 4), NoData(135, 30, 4)}));
}

TEST_F(ZRCommands, AccelerometerChecksum) {
    Connect(2, 31, 19);
    TZRAccCalibration c = SampleAccCalibration();
    // NOT of the sum of the 21 Words, worked out by hand from the bytes above
    uint32_t sum = 0;
    const auto bytes = c.ToBytes();
    // The first 42 bytes are 21 little-endian words; their sum is kept in 32 bits and the low 16
    // bits of its complement are the checksum.
    for (int i = 0; i < 42; i += 2)
        sum += uint32_t(bytes[size_t(i)] | (bytes[size_t(i) + 1] << 8));
    c.wChecksum = uint16_t(~sum);
    EXPECT_EQ(c.ComputeChecksum(), c.wChecksum);

    // A block with a good checksum is copied to the caller, kept by the driver, and marks the
    // accelerometer calibrated.
    phy->answers[212] = Bytes(c.ToBytes());
    TZRAccCalibration read;
    EXPECT_EQ(zr.ReadAccCalibrationData(&read), 0);
    EXPECT_TRUE(zr.IsAccelerometerCalibrated());
    EXPECT_EQ(read, c);
    EXPECT_EQ(zr.AccCalibration(), c);

    TZRAccCalibration off = c;
    // One added to the checksum makes it disagree: -1, calibrated flag cleared, caller's block
    // left default.
    off.wChecksum = uint16_t(c.wChecksum + 1);
    phy->answers[212] = Bytes(off.ToBytes());
    read = {};
    EXPECT_EQ(zr.ReadAccCalibrationData(&read), -1);
    EXPECT_FALSE(zr.IsAccelerometerCalibrated());
    EXPECT_EQ(read, TZRAccCalibration{});
    EXPECT_EQ(zr.AccCalibration(), c); // the last good block is kept

    EXPECT_EQ(zr.WriteAccCalibrationData(c), 0);
    // Writing sends exactly ToBytes of the block, checksum included.
    EXPECT_EQ(phy->requests.back(), Out(212, Bytes(c.ToBytes())));
}

TEST_F(ZRCommands, FlashParamsSizeRuleAndFixUps) {
    struct Case {
        uint16_t hw, fw;
        uint32_t size;
        bool scaleFixed, rowNoiseFixed, modelCleared;
    } cases[] = {{1, 4, 8, true, true, true},      {1, 5, 16, false, true, true},
                 {2, 4, 16, false, true, true},    {2, 10, 16, false, true, true},
                 {2, 11, 24, false, false, true},  {3, 14, 24, false, false, true},
                 {2, 15, 26, false, false, false}, {2, 20, 26, false, false, false}};
    // Byte i holds i + 1, so the distance is values 1..4, the centres 5..8, the row noise starts
    // at 17 and Model is 0x1A19 from the last two.
    std::vector<uint8_t> block(26);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = uint8_t(i + 1);
    // the bytes as fields, worked out from the layout
    const TZR01FlashParams wire = TZR01FlashParams::FromBytes(block.data(), block.size());
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << "HW " << c.hw << " FW " << c.fw);
        Connect(c.hw, c.fw, 17);
        EXPECT_EQ(zr.FlashParamsSize(), c.size);
        // The reply is cut to the size the driver asks for, so fields beyond it are absent.
        phy->answers[163] = std::vector<uint8_t>(block.begin(), block.begin() + c.size);
        TZR01FlashParams FP;
        ASSERT_EQ(zr.ReadFlashParams(&FP), 0);
        EXPECT_EQ(phy->requests, (Requests{In(163, c.size)}));
        EXPECT_EQ(FP.dwCalibratedDistance, 0x04030201u);
        EXPECT_EQ(FP.wMT9CenterX, 0x0605);
        EXPECT_EQ(FP.wMT9CenterY, 0x0807);
        EXPECT_EQ(FP.ScaleK, c.scaleFixed ? 1.0f : wire.ScaleK);
        EXPECT_EQ(FP.LensDistance, c.scaleFixed ? 45.0f : c.size >= 16 ? wire.LensDistance : 0.0f);
        EXPECT_EQ(FP.RowNoiseConst[0], c.rowNoiseFixed ? 42 : 17);
        EXPECT_EQ(FP.RowNoiseConst[7], c.rowNoiseFixed ? 42 : 24);
        EXPECT_EQ(FP.Model, c.modelCleared ? 0 : 0x1A19);
        EXPECT_EQ(zr.Model(), FP.Model);
        EXPECT_EQ(zr.CalibratedDistance(), 0x04030201u);
        EXPECT_EQ(zr.MT9CenterX(), 0x0605);
        EXPECT_EQ(zr.MT9CenterY(), 0x0807);
        EXPECT_EQ(zr.LensDistance(), FP.LensDistance);
    }
    // writing: the same fix-ups on the caller's block, then its prefix
    Connect(1, 4, 0);
    TZR01FlashParams FP = wire;
    // Writing on HW 1 FW 4 applies the scale, lens and model adjustments to the caller's block and
    // sends its first 8 bytes; the raw lens distance becomes 45000, a thousand times 45.
    ASSERT_EQ(zr.WriteFlashParams(FP), 0);
    EXPECT_EQ(FP.ScaleK, 1.0f);
    EXPECT_EQ(FP.LensDistance, 45.0f);
    EXPECT_EQ(FP.Model, 0);
    EXPECT_EQ(FP.RowNoiseConst[0], 17); // only a read fixes the row noise
    const auto written = FP.ToBytes();
    EXPECT_EQ(phy->requests, (Requests{Out(164, {written.begin(), written.begin() + 8})}));
    EXPECT_EQ(zr.RawLensDistance(), 45000u);
    // a failing write stores nothing
    Connect(2, 20, 18);
    // With the write failing the driver keeps its old centre, though the caller's block differs.
    phy->failing = {164};
    const uint16_t centreX = zr.MT9CenterX();
    FP.wMT9CenterX = uint16_t(centreX + 1);
    EXPECT_EQ(zr.WriteFlashParams(FP), -1);
    EXPECT_EQ(zr.MT9CenterX(), centreX);
}

TEST_F(ZRCommands, CalibrationRecords) {
    Connect(2, 31, 19);
    phy->answers[82] = {0x28, 0xAF, 0, 0, 0xF4, 0x01, 0xF0, 0x00}; // 44840 um, (500, 240)
    // The record is a 32-bit lens distance in micrometres and two centre words, all little-endian;
    // LensDistance is the raw value / 1000, 44840 giving 44.84.
    EXPECT_EQ(zr.GetCalibration(), 0);
    EXPECT_EQ(zr.MT9CenterX(), 500);
    EXPECT_EQ(zr.MT9CenterY(), 240);
    EXPECT_FLOAT_EQ(zr.LensDistance(), 44.84f);
    EXPECT_EQ(zr.RawLensDistance(), 44840u);
    // SetCalibration writes the same 8-byte layout, 50000 as 0x50 0xC3 0 0, and stores the centre
    // and lens.
    EXPECT_EQ(zr.SetCalibration({50000, 0x0102, 0x0304}), 0);
    EXPECT_EQ(zr.MT9CenterX(), 0x0102);
    EXPECT_FLOAT_EQ(zr.LensDistance(), 50.0f);
    EXPECT_EQ(zr.SetCalibratedDistance(0x01020304), 0);
    EXPECT_EQ(zr.CalibratedDistance(), 0x01020304u);
    EXPECT_EQ(phy->requests, (Requests{In(82, 8), Out(82, {0x50, 0xC3, 0, 0, 2, 1, 4, 3}),
                                       Out(161, {4, 3, 2, 1})}));
    Connect(2, 20, 18);
    // On the older protocol the distance has a read of its own; 0x80000001 shows its top bit is
    // kept.
    phy->answers[160] = {1, 0, 0, 0x80};
    uint32_t d = 0;
    EXPECT_EQ(zr.GetCalibratedDistance(d), 0);
    EXPECT_EQ(d, 0x80000001u);
    EXPECT_EQ(zr.CalibratedDistance(), d);
}

TEST_F(ZRCommands, InfoReply) {
    Connect(2, 31, 19);
    TZRInfoReply info;
    for (int i = 0; i < 8; ++i)
        info.Serial.b[i] = uint8_t(0xA0 + i);
    info.idVendor = 0x1234;
    info.idProduct = 0x5678;
    info.HW = 3;
    info.FW = 33;
    info.Model = 2;
    info.ProtocolMajor = 18; // a reply may change the protocol: the handler follows
    info.ProtocolMinor = 4;
    auto bytes = Bytes(info.ToBytes());
    bytes[18] = bytes[19] = bytes[24] = 0xEE; // unused fields
    phy->answers[80] = bytes;
    // The parsed fields must come out the same despite the 0xEE bytes in the reply.
    EXPECT_EQ(zr.GetInfo(), 0);
    EXPECT_EQ(zr.SerialNum().b[0], 0xA0);
    EXPECT_EQ(zr.SerialNum().b[7], 0xA7);
    EXPECT_TRUE(zr.SerialNumValid()); // as the identity read left it
    EXPECT_EQ(zr.idVendor, 0x1234);
    EXPECT_EQ(zr.idProduct, 0x5678);
    EXPECT_EQ(zr.VersionHW(), 3);
    EXPECT_EQ(zr.VersionFW(), 33);
    EXPECT_EQ(zr.Model(), 2);
    // Model 2 counts as archery.
    EXPECT_TRUE(zr.IsArchery());
    EXPECT_EQ(zr.ProtocolVersion(), (TProtocolVersion{18, 4}));
    EXPECT_EQ(phy->requests, (Requests{In(80, 25)}));
}

TEST_F(ZRCommands, BulkParameterRead) {
    Connect(2, 31, 19);
    // The reply is (number, value) pairs: (51, 9) and (0xFFFF, 9) lie outside parameters 0..50 and
    // are skipped, while (7, 1234), (40, 4000) and (0, 5) are stored; three bytes follow.
    std::vector<uint8_t> reply = Words({7, 1234, 51, 9, 0xFFFF, 9, 40, 4000, 0, 5});
    reply.push_back(3); // half a pair
    reply.push_back(0);
    reply.push_back(7);
    phy->answers[81] = reply;
    EXPECT_EQ(zr.GetWorkingParameters(), 0);
    EXPECT_EQ(zr.WorkingParameters(7), 1234);
    EXPECT_EQ(zr.WorkingParameters(40), 4000);
    EXPECT_EQ(zr.WorkingParameters(0), 5);
    EXPECT_EQ(zr.WorkingParameters(3), 4); // the incomplete pair is ignored
    // The read asks for 200 bytes, room for 50 pairs.
    EXPECT_EQ(phy->requests, (Requests{In(81, 200)}));
    // a device that claims more than the buffer holds: only the buffer is read
    std::vector<uint8_t> big;
    for (int i = 0; i < 60; ++i) {
        auto pair = Words({uint16_t(i % 51), uint16_t(1000 + i)});
        big.insert(big.end(), pair.begin(), pair.end());
    }
    phy->answers[81] = big;
    // The fake claims more bytes than were asked; only the first 200, pairs 0..49, are applied.
    phy->overstateReadLength = true;
    EXPECT_EQ(zr.GetWorkingParameters(), 0);
    EXPECT_EQ(zr.WorkingParameters(49), 1049); // pair 49 is the last of the 200 bytes
    EXPECT_EQ(zr.WorkingParameters(0), 1000);  // pair 51 (index 0 again) did not fit
}

TEST_F(ZRCommands, OtherSettingsRecords) {
    Connect(2, 12, 0);
    phy->answers[181] = Words({1, 2, 3});
    phy->answers[187] = Words({10, 20, 30});
    TZRCLKParameters clk;
    TZRPiesoParameters pieso;
    // Both records are three little-endian words, read and written on the same code; setters send
    // and store the new values.
    EXPECT_EQ(zr.GetCLKParameters(&clk), 0);
    EXPECT_EQ(clk, (TZRCLKParameters{1, 2, 3}));
    EXPECT_EQ(zr.CLKParameters(), clk);
    EXPECT_EQ(zr.GetPiesoParameters(&pieso), 0);
    EXPECT_EQ(pieso, (TZRPiesoParameters{10, 20, 30}));
    EXPECT_EQ(zr.SetCLKParameters({0x0102, 0x0304, 0x0506}), 0);
    EXPECT_EQ(zr.SetPiesoParameters({7, 8, 9}), 0);
    EXPECT_EQ(zr.PiesoParameters(), (TZRPiesoParameters{7, 8, 9}));
    EXPECT_EQ(phy->requests, (Requests{In(181, 6), In(187, 6), Out(181, {2, 1, 4, 3, 6, 5}),
                                       Out(187, {7, 0, 8, 0, 9, 0})}));
}

TEST_F(ZRCommands, ModesMoveTheAimingCentre) {
    Connect(2, 31, 19);
    // SetCenterXY0 stores the pixel centre only
    EXPECT_EQ(zr.SetCenterXY0(400, 300), 0);
    EXPECT_EQ(zr.X0(), 400);
    EXPECT_EQ(zr.Y0(), 300);
    EXPECT_NEAR(zr.CenterX(), 50.1, 1e-9); // still MT9CenterX x 0.1
    // main mode: the centre follows X0, Y0; the preview flags go off
    zr.SetWorkingParameter(37, 7);
    phy->ClearLog();
    // SetMainMode sends the pixel centre, then a mode request with wValue 2; the centre becomes
    // X0, Y0 x 0.1 and AEC turns on.
    EXPECT_EQ(zr.SetMainMode(410, 250), 0);
    EXPECT_NEAR(zr.CenterX(), 41, 1e-9);
    EXPECT_NEAR(zr.CenterY(), 25, 1e-9);
    EXPECT_EQ(zr.EnableAEC(), 1);
    EXPECT_EQ(zr.EnableSensitiveZoneInPreview(), 0);
    // SetWorkingMode sends the mode on that same request and turns the preview's sensitive zone
    // back on.
    EXPECT_EQ(zr.SetWorkingMode(5), 0);
    EXPECT_EQ(zr.EnableSensitiveZoneInPreview(), 1);
    // The biathlon main mode sends its two values, then mode 4; the adjust modes send 3 and 1
    // alone.
    EXPECT_EQ(zr.SetMainBiathlonMode(1, 2), 0);
    EXPECT_EQ(zr.SetAdjustBiathlonMode(), 0);
    // Adjust mode puts X0 back to the calibrated 501, CenterX to 50.1, and turns AEC off.
    EXPECT_EQ(zr.SetAdjustMode(), 0);
    EXPECT_EQ(zr.X0(), 501);
    EXPECT_NEAR(zr.CenterX(), 50.1, 1e-9);
    EXPECT_EQ(zr.EnableAEC(), 0);
    EXPECT_EQ(phy->requests,
              (Requests{NoData(140, 410, 250), NoData(193, 2), NoData(193, 5), NoData(140, 1, 2),
                        NoData(193, 4), NoData(193, 3), NoData(193, 1)}));
    // a failing first step stops the pair
    phy->ClearLog();
    phy->failing = {140};
    // With the centre request failing, the mode request never goes out and X0 stays 501.
    EXPECT_EQ(zr.SetMainMode(1, 1), -1);
    EXPECT_EQ(phy->requests, (Requests{NoData(140, 1, 1)}));
    EXPECT_EQ(zr.X0(), 501);
}

TEST_F(ZRCommands, ModesOfTheOlderFirmware) {
    Connect(2, 22, 18);
    // On FW 22 the same calls keep X0 and the centre in step, and adjust mode returns to the
    // calibrated centre, CenterY 240 x 0.1 = 24.
    EXPECT_EQ(zr.SetMainMode(410, 250), 0);
    EXPECT_EQ(zr.X0(), 410);
    EXPECT_NEAR(zr.CenterX(), 41, 1e-9);
    EXPECT_EQ(zr.SetAdjustMode(), 0);
    EXPECT_EQ(zr.X0(), 501);
    EXPECT_NEAR(zr.CenterY(), 24, 1e-9);
    zr.SetWorkingParameter(3, 2);
    phy->ClearLog();
    // SetModeEx sends one 8-byte record, two bytes then X, Y and frame words, with the last
    // argument as wIndex; it stores the centre and row binning 1 and writes frame 60 into
    // parameters 12, 13 and 14.
    EXPECT_EQ(zr.SetModeEx(2, 1, 0x0190, 0x00FA, 60, 4), 0);
    EXPECT_EQ(zr.X0(), 400);
    EXPECT_EQ(zr.Y0(), 250);
    EXPECT_NEAR(zr.CenterX(), 40, 1e-9);
    EXPECT_EQ(zr.RowBin(), 1);
    for (int i : {12, 13, 14})
        EXPECT_EQ(zr.WorkingParameters(i), 60) << i;
    // The biathlon adjust mode here uses the same record with 3, the calibrated centre (501, 240)
    // and the largest frame, 80.
    EXPECT_EQ(zr.SetAdjustBiathlonMode(), 0);
    EXPECT_EQ(zr.FrameSize(), 80);
    EXPECT_EQ(phy->requests, (Requests{Out(188, {2, 1, 0x90, 0x01, 0xFA, 0, 60, 0}, 4),
                                       Out(188, {3, 1, 0xF5, 0x01, 0xF0, 0, 80, 0}, 1)}));
    // SetWorkingMode needs protocol 19 and is refused.
    EXPECT_EQ(zr.SetWorkingMode(1), -9);
}

TEST_F(ZRCommands, TargetsListPaging) {
    Connect(2, 31, 19);
    // 1020 bytes are 51 whole items, a full page; the empty second reply ends the walk.
    std::vector<uint8_t> page(20 * 51);
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = uint8_t(i);
    phy->queued[194] = {page, {}};
    EXPECT_EQ(zr.GetTargetsList(), 0);
    // Each page asks for 1024 bytes and 51 items, with the first wanted item's index as wIndex.
    EXPECT_EQ(phy->requests, (Requests{In(194, 1024, 51, 0), In(194, 1024, 51, 51)}));
    ASSERT_EQ(zr.Targets().Count(), 51u);
    // item 1: GUID in the Windows layout, then the distance
    const TZrTargetsListItem item = zr.Targets().Item(1);
    // Item 1 is page bytes 20..39.
    EXPECT_EQ(item.id.ToString(), "{17161514-1918-1B1A-1C1D-1E1F20212223}");
    EXPECT_EQ(item.dwDistance, 0x27262524u);
    // a fresh read starts from an empty list
    phy->queued[194] = {std::vector<uint8_t>(page.begin(), page.begin() + 45)};
    phy->answers[194] = {};
    EXPECT_EQ(zr.GetTargetsList(), 0);
    EXPECT_EQ(zr.Targets().Count(), 2u);
}

TEST_F(ZRCommands, TargetsListWalkEndsBeforeItsIndexWraps) {
    Connect(2, 31, 19);
    // Every page is full, so wIndex grows by 51 each time; the walk stops at 65535, the last value
    // a 16-bit wIndex holds, after 1286 pages.
    phy->answers[194] = std::vector<uint8_t>(20 * 51, 1); // a device that never ends its list
    EXPECT_EQ(zr.GetTargetsList(), 0);
    ASSERT_FALSE(phy->requests.empty());
    EXPECT_EQ(phy->requests.back().wIndex, 65535); // 51 x 1285
    EXPECT_EQ(phy->requests.size(), 1286u);
    EXPECT_EQ(zr.Targets().Count(), 65586u);
    // a failure ends the walk with its result
    phy->failing = {194};
    // A failing first page returns -1 and leaves the list empty.
    EXPECT_EQ(zr.GetTargetsList(), -1);
    EXPECT_EQ(zr.Targets().Count(), 0u);
}

TEST_F(ZRCommands, TargetCommands) {
    Connect(2, 31, 19);
    const TGUID id = GuidFromString("{EE802967-C378-4ED8-B61A-609EC5061BBD}");
    // The request is the GUID in Windows layout, the distance 10000 as a little-endian double
    // word, then one byte 3.
    EXPECT_EQ(zr.SetTarget(id, 10000, 3), 0);
    phy->answers[195] = Words({4});
    phy->answers[196] = Words({33});
    uint16_t count = 0, size = 0;
    EXPECT_EQ(zr.GetTargetsCount(count), 0);
    EXPECT_EQ(count, 4);
    // The sensitive size is stored in the driver as well as returned.
    EXPECT_EQ(zr.GetCurrentTargetSensitiveSizePix(size), 0);
    EXPECT_EQ(zr.CurrentSensitiveSizePix(), 33);
    EXPECT_EQ(phy->requests,
              (Requests{Out(192, {0x67, 0x29, 0x80, 0xEE, 0x78, 0xC3, 0xD8, 0x4E, 0xB6, 0x1A, 0x60,
                                  0x9E, 0xC5, 0x06, 0x1B, 0xBD, 0x10, 0x27, 0,    0,    3}),
                        In(195, 2), In(196, 2)}));
}

TEST_F(ZRCommands, FlashSystemInfoWalk) {
    Connect(2, 31, 19);
    // an 8-byte record, a 6-byte one, a 6-byte one cut by the end of the reply
    phy->answers[194] = {130, 1, 2, 3, 4, 5, 6, 7, 131, 9, 10, 11, 12, 13, 131, 15, 16, 17};
    TZRSysInfoArray info;
    EXPECT_EQ(zr.GetFlashSysInfo(info), 0);
    EXPECT_EQ(phy->requests, (Requests{In(194, 128)}));
    // A record starting with 130 advances 8 bytes and one with 131 advances 6, yet each fills all
    // five fields.
    EXPECT_EQ(info[0], (TZRSysInfo{130, 1, 0x0302, 0x0504, 0x0706}));
    EXPECT_EQ(info[1], (TZRSysInfo{131, 9, 0x0B0A, 0x0D0C, 0x0F83}));  // reads into the next
    EXPECT_EQ(info[2], (TZRSysInfo{131, 15, 0x1110, 0xFFFF, 0xFFFF})); // not past the reply
    // Entries the walk never reached are filled with 0xFF.
    EXPECT_EQ(info[3], (TZRSysInfo{0xFF, 0xFF, 0xFFFF, 0xFFFF, 0xFFFF}));
    // another first byte ends the walk
    phy->answers[194] = {131, 1, 2, 3, 4, 5, 0, 130, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(zr.GetFlashSysInfo(info), 0);
    EXPECT_EQ(info[0].bNMIhappened, 131);
    // The 0 at byte 6 starts no record, so the walk ends after one and the rest is 0xFF.
    EXPECT_EQ(info[1].bNMIhappened, 0xFF);
}

TEST_F(ZRCommands, Diagnostics) {
    Connect(2, 31, 19);
    phy->answers[193] = {1, 2, 3, 4, 5, 6, 7, 8};
    phy->answers[196] = Words({0x1234});
    phy->answers[198] = Words({0x5678});
    TZRSysInfo s;
    uint16_t w = 0;
    EXPECT_EQ(zr.GetSysInfo(s), 0);
    // The 8-byte record parses as two bytes and three little-endian words.
    EXPECT_EQ(s, (TZRSysInfo{1, 2, 0x0403, 0x0605, 0x0807}));
    EXPECT_EQ(s.wSysSniv(), 0x0605);
    EXPECT_EQ(zr.GetBottomOfStack(w), 0);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(zr.GetSysRstIv(w), 0);
    EXPECT_EQ(w, 0x5678);
    EXPECT_EQ(zr.EraseFlashSysInfo(), 0);
    EXPECT_EQ(zr.Ping(), 0);
    EXPECT_EQ(zr.ResetCounter(), 0);
    EXPECT_EQ(zr.Readjust(), 0);
    EXPECT_EQ(zr.SetDebug(1), 0);
    EXPECT_EQ(phy->requests, (Requests{In(193, 8), In(196, 2), In(198, 2), NoData(195), NoData(240),
                                       NoData(141), NoData(133), NoData(197, 1)}));
    // Frame limits come from the hardware: 40 to 80 on HW 2, a minimum of 64 on HW 1.
    EXPECT_EQ(zr.MinFrameSize(), 40);
    EXPECT_EQ(zr.MaxFrameSize(), 80);
    Connect(1, 10, 0);
    EXPECT_EQ(zr.MinFrameSize(), 64);
    // Without a read, FlashParams gives defaults: ScaleK 1, centre X 501, lens 45, row noise all
    // zero.
    const TZR01FlashParams FP = zr.FlashParams();
    EXPECT_EQ(FP.ScaleK, 1.0f);
    EXPECT_EQ(FP.wMT9CenterX, 501);
    EXPECT_EQ(FP.LensDistance, 45.0f);
    EXPECT_EQ(FP.RowNoiseConst, TRowNoiseConstArray{});
}

// --- the connect sequences

TEST_F(ZRCommands, AfterConnectOfTheNewProtocol) {
    auto p = std::make_unique<TFakeZrPhy>(2, 31, 19);
    phy = p.get();
    TZRInfoReply info;
    info.HW = 2;
    info.FW = 31;
    info.Model = 1;
    info.ProtocolMajor = 19;
    phy->answers[80] = Bytes(info.ToBytes());
    phy->answers[82] = {0x28, 0xAF, 0, 0, 0xF4, 0x01, 0xF0, 0x00};
    TZRAccCalibration acc = SampleAccCalibration();
    acc.wChecksum = acc.ComputeChecksum();
    phy->answers[212] = Bytes(acc.ToBytes());
    phy->answers[81] = Words({7, 1234, 33, 900});
    // Two queued replies: 40 bytes, two items, then an empty page.
    phy->queued[194] = {std::vector<uint8_t>(40, 2), {}};
    zr.ConnectTo(std::move(p));
    ASSERT_TRUE(zr.Open());
    // After three opening reads the sequence reads info, calibration, the accelerometer block and
    // all parameters, then the targets list; the second page asks from index 2, the count received
    // so far.
    EXPECT_EQ(phy->requests,
              (Requests{In(64, 8), In(68, 4), In(69, 4), In(80, 25), In(82, 8), In(212, 44),
                        In(81, 200), In(194, 1024, 51, 0), In(194, 1024, 51, 2)}));
    EXPECT_EQ(zr.Model(), 1);
    EXPECT_EQ(zr.MT9CenterX(), 500);
    EXPECT_TRUE(zr.IsAccelerometerCalibrated());
    EXPECT_EQ(zr.WorkingParameters(7), 1234); // no default: the sensor's value stays
    EXPECT_EQ(zr.WorkingParameters(33), 32);  // the defaults follow the sequence
    EXPECT_EQ(zr.X0(), 500);                  // and the centre the calibration
    EXPECT_EQ(zr.Targets().Count(), 2u);
}

TEST_F(ZRCommands, AfterConnectOfTheOlderProtocols) {
    // Reads one working parameter by number on the new request, 2 bytes.
    auto param = [](uint16_t idx) { return In(186, 2, 0, idx); };
    struct Case {
        uint16_t hw, fw, major;
        Requests expected;
    } cases[] = {
        {1,
         12,
         0, // protocol 11 from the versions; microphone; no shock-mode request
         {In(64, 8),  In(68, 4),  In(163, 24), param(1),   param(2),   param(3),   In(156, 2),
          In(135, 4), In(150, 2), In(157, 1),  In(132, 1), In(139, 2), In(146, 1), In(158, 1),
          In(181, 6), In(187, 6), param(8),    param(5),   param(4),   param(9),   param(10),
          In(159, 1), param(12),  param(17),   param(18),  param(19),  param(21)}},
        {2,
         30,
         18, // protocol by request; accelerometer and sub-version
         {In(64, 8),  In(68, 4),  In(69, 4),   In(163, 26), param(1),   param(2),
          param(3),   In(156, 2), In(150, 2),  In(157, 1),  In(132, 1), In(139, 2),
          In(146, 1), In(158, 1), In(181, 6),  In(187, 6),  param(8),   param(5),
          param(4),   param(9),   param(10),   In(159, 1),  param(12),  param(15),
          param(17),  param(18),  In(212, 44), param(19),   param(21),  In(167, 2)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "HW " << c.hw << " FW " << c.fw);
        auto p = std::make_unique<TFakeZrPhy>(c.hw, c.fw, c.major);
        phy = p.get();
        phy->answers[163] = std::vector<uint8_t>(26, 0);
        phy->answers[163][4] = 0xF0; // MT9CenterX 496
        phy->answers[163][5] = 0x01;
        phy->answersByIndex[{186, 7}] = Words({5});
        phy->answersByIndex[{186, 9}] = Words({111});
        phy->answers[150] = Words({4999});
        zr.ConnectTo(std::move(p));
        ASSERT_TRUE(zr.Open());
        // Older firmware reads each setting by its own code between parameter reads; the HW 2 FW
        // 30 case adds the protocol read, a 26-byte flash block, parameter 15, the accelerometer
        // block and the sub-version.
        EXPECT_EQ(phy->requests, c.expected);
        // failing reads do not stop the sequence; what was read stays unless a default follows
        EXPECT_EQ(zr.WorkingParameters(9), 111);
        // The timer answer stays, since no default replaces it.
        EXPECT_EQ(zr.TimerValue(), 4999);
        EXPECT_EQ(zr.MT9CenterX(), 496);
        // X0 follows the flash block's centre, 0x01F0 = 496.
        EXPECT_EQ(zr.X0(), 496);
    }
}
