/*
 * Drives TSimDevice directly through HandleControl with vendor messages from SimClient, with no
 * socket in between. For each firmware preset it checks which requests answer, which fail and what
 * they leave behind. Status 0 is success, 1 is a rejected or stalled request, and 2 is a request
 * the preset's firmware lacks. Dev wraps one device: In asks for a number of bytes, Out sends
 * data, and Word reads a 16-bit answer. The checks then look at the device's state through
 * Sensor().
 */
#include "SimClient.h"
#include "sim/TSimDevice.h"

#include <gtest/gtest.h>

namespace {

struct Dev {
    TSimDevice d;
    // FindSimPreset's result is dereferenced, so the name must be a known preset.
    explicit Dev(const char* preset) : d(*FindSimPreset(preset), 7) {}
    TSimReplyMsg In(uint8_t code, uint32_t n, uint16_t wValue = 0, uint16_t wIndex = 0) {
        const auto m = SimVendorMessage(code, wValue, wIndex, n);
        return SimParseReply(d.HandleControl(m.data(), m.size()));
    }
    TSimReplyMsg Out(uint8_t code, uint16_t wValue = 0, uint16_t wIndex = 0,
                     const std::vector<uint8_t>& data = {}) {
        const auto m = SimVendorMessage(code, wValue, wIndex, 0, data);
        return SimParseReply(d.HandleControl(m.data(), m.size()));
    }
    uint16_t Word(uint8_t code, uint16_t wValue = 0, uint16_t wIndex = 0) {
        const TSimReplyMsg r = In(code, 2, wValue, wIndex);
        // Any failed read, or any answer that is not exactly 2 bytes, yields 0xFFFF, so it shows
        // up as 65535 in the expectation.
        return r.status == 0 && r.data.size() == 2 ? SimGet16(r.data.data()) : 0xFFFF;
    }
};

std::vector<uint8_t> Points(int n) {
    std::vector<uint8_t> p;
    for (int i = 0; i < n; ++i)
        p.insert(p.end(), {uint8_t(i), uint8_t(-i), uint8_t(i & 1)});
    return p;
}

} // namespace

// Identity of every preset, and the requests the firmware gates (status 2).
TEST(SimDevice, IdentityAndGatesPerPreset) {
    struct Case {
        const char* preset;
        uint16_t hw, fw, major;
        bool has69, has165, has80, hasModeEx, hasAcc;
    };
    const Case cases[] = {
        {"zr19", 3, 33, 19, true, true, true, true, true},
        {"zr19-fw30", 3, 30, 19, true, true, true, true, true},
        {"zr18", 3, 27, 18, true, true, false, true, false},
        {"zr17", 2, 20, 17, false, true, false, true, false},
        {"zr11", 2, 12, 11, false, false, false, false, false},
        {"zr10", 2, 9, 10, false, false, false, false, false},
        {"zr2", 1, 10, 2, false, false, false, false, false},
        {"zr1", 1, 3, 1, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        Dev s(c.preset);
        TSimReplyMsg v = s.In(68, 4);
        ASSERT_EQ(v.data.size(), 4u);
        // Request 68 answers with 4 bytes: the firmware word first and the hardware word second.
        EXPECT_EQ(SimGet16(v.data.data()), c.fw) << "low Word is the firmware";
        EXPECT_EQ(SimGet16(v.data.data() + 2), c.hw);
        EXPECT_EQ(s.In(64, 8).data.size(), 8u);
        EXPECT_EQ(s.In(69, 4).status, c.has69 ? 0u : 2u);
        if (c.has69) {
            // The request is repeated because the status check above discards its data; the first
            // word is the preset's major.
            EXPECT_EQ(SimGet16(s.In(69, 4).data.data()), c.major);
        }
        EXPECT_EQ(s.In(165, 2).status, c.has165 ? 0u : 2u);
        if (c.has165) {
            EXPECT_EQ(s.Word(165), c.major);
        }
        EXPECT_EQ(s.In(80, 25).status, c.has80 ? 0u : 2u);
        EXPECT_EQ(s.In(212, 44).status, c.hasAcc ? 0u : 2u);
        // Byte 1 is the binning, followed by centre X 0x01F4 = 500 and centre Y 0x00F0 = 240, as
        // the mode test below asserts.
        const std::vector<uint8_t> modeEx{2, 1, 0xF4, 0x01, 0xF0, 0, 80, 0};
        EXPECT_EQ(s.Out(188, 2, 0, modeEx).status, c.hasModeEx ? 0u : 2u);
        EXPECT_EQ(s.Out(128).status, 0u) << "every sensor starts";
        EXPECT_TRUE(s.d.Sensor().Started());
    }
}

TEST(SimDevice, SharedCodesAreToldApartByDirectionLengthAndValue) {
    Dev s("zr19");
    // 129: Stop, or ResetWorkingParameters with wValue $FFFF.
    ASSERT_EQ(s.Out(186, 55, 33).status, 0u);
    ASSERT_EQ(s.Out(128).status, 0u);
    ASSERT_EQ(s.Out(129).status, 0u);
    EXPECT_FALSE(s.d.Sensor().Started());
    EXPECT_EQ(s.Word(186, 0, 33), 55) << "Stop keeps the parameters";
    ASSERT_EQ(s.Out(129, 0xFFFF).status, 0u);
    EXPECT_EQ(s.Word(186, 0, 33), 32) << "the reset restores the defaults";
    // 193: working mode (out) or system info (in 8).
    EXPECT_EQ(s.Out(193, 2).status, 0u);
    EXPECT_EQ(s.In(193, 8).data.size(), 8u);
    EXPECT_EQ(s.Out(193, 9).status, 1u) << "no such mode";
    // 194: targets list (wValue 51) or flash system info.
    const TSimReplyMsg list = s.In(194, 1024, 51, 0);
    EXPECT_EQ(list.data.size(), 3u * 20u);
    // wIndex is the first entry asked for, and 3 lies past the last of the three.
    EXPECT_EQ(s.In(194, 1024, 51, 3).data.size(), 0u) << "an empty answer ends the list";
    const TSimReplyMsg sys = s.In(194, 128);
    ASSERT_EQ(sys.data.size(), 128u);
    EXPECT_EQ(sys.data[0], 130);
    EXPECT_EQ(sys.data[8], 131);
    // 195: count (in 2) or erase flash system info (no data).
    EXPECT_EQ(s.Word(195), 3);
    EXPECT_EQ(s.Out(195).status, 0u);
    // After the erase, the first byte of the flash info reads 0xFF where it read 130 before.
    EXPECT_EQ(s.In(194, 128).data[0], 0xFF);
    // A known code in the wrong direction stalls; an unknown code is not supported.
    EXPECT_EQ(s.In(128, 2).status, 1u);
    EXPECT_EQ(s.Out(64).status, 1u);
    EXPECT_EQ(s.Out(99).status, 2u);
    // Parameters: index beyond 50 and out-of-range values fail and change nothing.
    EXPECT_EQ(s.In(186, 2, 0, 51).status, 1u);
    EXPECT_EQ(s.Out(186, 3, 3).status, 1u) << "binning is 1, 2 or 4";
    // Still 4, because the failed write of 3 left the binning unchanged.
    EXPECT_EQ(s.Word(186, 0, 3), 4);
    EXPECT_EQ(s.Out(186, 0, 21).status, 1u) << "no zero frame rate";
    ASSERT_EQ(s.Out(186, 50, 21).status, 0u);
    EXPECT_EQ(s.d.Sensor().Fps(), 50);
    const TSimReplyMsg all = s.In(81, 200);
    ASSERT_EQ(all.data.size(), 200u);
    // Request 81 returns 4-byte entries, each an index word followed by a value word; the entry at
    // offset 80 is parameter 21, which now holds 50.
    EXPECT_EQ(SimGet16(all.data.data() + 20 * 4), 21);
    EXPECT_EQ(SimGet16(all.data.data() + 20 * 4 + 2), 50);
}

TEST(SimDevice, OlderFirmwareUsesOneRequestPerSetting) {
    Dev s("zr18");
    EXPECT_EQ(s.Out(130, 30).status, 0u) << "shutter width";
    EXPECT_EQ(s.Word(130), 30);
    // Writing by request 130 and reading by index 33 reach the same shutter setting.
    EXPECT_EQ(s.Word(186, 0, 33), 30) << "the same setting by index";
    EXPECT_EQ(s.Out(149, 9999).status, 0u) << "timer value";
    EXPECT_EQ(s.d.Sensor().Fps(), 100);
    EXPECT_EQ(s.In(132, 1).data.size(), 1u);
    EXPECT_EQ(s.In(163, 26).data.size(), 26u);
    // On zr18, word 162 matches the 26 bytes that 163 returns; zr1 reports 8.
    EXPECT_EQ(s.Word(162), 26);
    Dev one("zr1");
    EXPECT_EQ(one.Word(162), 8);
    EXPECT_EQ(one.In(143, 4).data.size(), 4u) << "mic levels, first firmware";
    EXPECT_EQ(one.In(135, 4).status, 1u) << "135 sets the levels there: a read stalls";
    EXPECT_EQ(one.In(187, 6).status, 2u) << "no piezo parameters on HW 1 before FW 11";
    EXPECT_EQ(one.Out(140, 400, 200).status, 2u) << "no centre before FW 8";
    // s is still the zr18 device; zr1 is only the second device, one.
    EXPECT_EQ(s.Out(193, 2).status, 1u) << "no working modes before protocol 19: 193 only reads";
}

TEST(SimDevice, TemplatesLoadOnlyInOrderAndKeepTheStoredOneOnError) {
    Dev s("zr19");
    // 177 begins loading template wIndex, 178 adds wValue points with their bytes, and 179 ends
    // the load. 21 + 1 points at 3 bytes each give the 66 that 183 reports and that 182 returns.
    ASSERT_EQ(s.Out(177, 1, 2).status, 0u);
    ASSERT_EQ(s.Out(178, 21, 2, Points(21)).status, 0u);
    ASSERT_EQ(s.Out(178, 1, 2, Points(1)).status, 0u);
    ASSERT_EQ(s.Out(179, 0, 2).status, 0u);
    EXPECT_EQ(s.Word(183, 0, 2), 66);
    EXPECT_EQ(s.In(182, 66).data, s.d.Sensor().Template(2));

    const std::vector<uint8_t> stored = s.d.Sensor().Template(2);
    // Every failure below must leave these stored 66 bytes untouched, which is checked after the
    // overflow.
    EXPECT_EQ(s.Out(178, 1, 2, Points(1)).status, 1u) << "load without init";
    EXPECT_EQ(s.Out(179, 0, 2).status, 1u) << "finalize without init";
    ASSERT_EQ(s.Out(177, 1, 2).status, 0u);
    EXPECT_EQ(s.Out(178, 2, 2, Points(1)).status, 1u) << "count and data disagree";
    EXPECT_EQ(s.Out(179, 0, 2).status, 1u) << "the failed load was abandoned";
    ASSERT_EQ(s.Out(177, 1, 2).status, 0u);
    EXPECT_EQ(s.Out(178, 1, 4, Points(1)).status, 1u) << "another template's number";
    ASSERT_EQ(s.Out(177, 1, 2).status, 0u);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(s.Out(178, 21, 2, Points(21)).status, 0u);
    // Three loads of 21 make 63 points, and 2 more would make 65.
    EXPECT_EQ(s.Out(178, 2, 2, Points(2)).status, 1u) << "more than 64 points";
    EXPECT_EQ(s.d.Sensor().Template(2), stored);
    EXPECT_EQ(s.Out(177, 0, 3).status, 1u) << "no template 3";

    Dev old("zr19-fw30");
    EXPECT_EQ(old.Out(177, 1, 1).status, 1u) << "firmware 30 keeps template 0 only";
    EXPECT_EQ(old.Out(177, 1, 0).status, 0u);
}

TEST(SimDevice, ModeCommandsSetTheAimingCentre) {
    Dev s("zr19");
    // Byte 1 is the binning (2), followed by centre X 0x01F4 = 500 and centre Y 0x00F0 = 240, both
    // little-endian.
    ASSERT_EQ(s.Out(188, 2, 0, {2, 2, 0xF4, 0x01, 0xF0, 0x00, 80, 0}).status, 0u);
    EXPECT_EQ(s.d.Sensor().CentreX(), 500);
    EXPECT_EQ(s.d.Sensor().CentreY(), 240);
    EXPECT_EQ(s.Word(186, 0, 3), 2);
    ASSERT_EQ(s.Out(140, 410, 230).status, 0u);
    EXPECT_EQ(s.d.Sensor().CentreX(), 500) << "140 alone only stores the centre";
    // Mode 2 applies the centre that 140 stored, while mode 1 below uses the preset's own centre.
    ASSERT_EQ(s.Out(193, 2).status, 0u);
    EXPECT_EQ(s.d.Sensor().CentreX(), 410);
    EXPECT_EQ(s.d.Sensor().CentreY(), 230);
    ASSERT_EQ(s.Out(193, 1).status, 0u);
    EXPECT_EQ(s.d.Sensor().CentreX(), s.d.Sensor().Preset().MT9CenterX) << "adjust mode";
    EXPECT_EQ(s.Out(188, 2, 0, {2, 3, 0xF4, 0x01, 0xF0, 0x00, 80, 0}).status, 1u);
    // Setting the high byte of Y makes it 0x01F0 = 496.
    EXPECT_EQ(s.Out(188, 2, 0, {2, 2, 0xF4, 0x01, 0xF0, 0x01, 80, 0}).status, 1u)
        << "centre below the matrix";
    EXPECT_EQ(s.Out(188, 2, 0, {2, 2, 0xF4, 0x01}).status, 1u) << "short";
}

TEST(SimDevice, CalibrationBlocksAreCheckedBeforeTheyAreKept) {
    Dev s("zr19");
    TSimReplyMsg acc = s.In(212, 44);
    ASSERT_EQ(acc.data.size(), 44u);
    // The last 16-bit word is the ones' complement of the 16-bit sum of the first 21 words, with
    // the sum wrapping on overflow.
    uint16_t sum = 0;
    for (int i = 0; i < 21; ++i)
        sum = uint16_t(sum + SimGet16(acc.data.data() + 2 * i));
    EXPECT_EQ(SimGet16(acc.data.data() + 42), uint16_t(~sum));
    // Flipping one bit leaves the stored checksum wrong, so the write back must fail.
    acc.data[0] ^= 1;
    EXPECT_EQ(s.Out(212, 0, 0, acc.data).status, 1u) << "checksum off";
    const TSimReplyMsg cal = s.In(82, 8);
    ASSERT_EQ(cal.data.size(), 8u);
    EXPECT_EQ(SimGet32(cal.data.data()), 44870u);
    EXPECT_EQ(s.Out(82, 0, 0, {0, 0, 0, 0, 1, 1, 1, 1}).status, 1u) << "lens of zero";
}

TEST(SimDevice, DriverLogRecordsRequestsWhileEnabled) {
    Dev s("zr19");
    auto code = [&](uint32_t c, uint32_t out) {
        const auto m = SimControlMessage(c, out, {});
        return SimParseReply(s.d.HandleControl(m.data(), m.size()));
    };
    // Sent before 0x222220 enables logging, so only the second 240 is expected in the log.
    s.Out(240);
    // The first 32-bit word of the 8-byte answer is 0 here, and again once 0x22221C has ended
    // logging.
    EXPECT_EQ(SimGet32(code(0x222214, 8).data.data()), 0u);
    code(0x222220, 0);
    s.Out(240);
    const TSimReplyMsg log = code(0x222218, 4096);
    EXPECT_NE(std::string(log.data.begin(), log.data.end()).find("bRequest=240"),
              std::string::npos);
    code(0x22221C, 0);
    EXPECT_EQ(SimGet32(code(0x222214, 8).data.data()), 0u);
    EXPECT_EQ(code(0x222204, 1).status, 1u) << "no room for the version";
}
