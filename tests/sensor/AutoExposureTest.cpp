#include "sensor/TAutoExposure.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr int Side = 40;

std::vector<uint8_t> Flat(uint8_t v) {
    return std::vector<uint8_t>(Side * Side, v);
}

// Half black, half white: the widest contrast.
std::vector<uint8_t> Split() {
    std::vector<uint8_t> im(Side * Side, 0);
    std::fill(im.begin() + im.size() / 2, im.end(), 255);
    return im;
}

// Every level from 64 to 191 equally often: contrast 127, mean 127.
std::vector<uint8_t> Ramp() {
    std::vector<uint8_t> im(128 * 10);
    for (size_t i = 0; i < im.size(); ++i)
        im[i] = uint8_t(64 + i % 128);
    return im;
}

struct TCase {
    const char* name;
    std::vector<uint8_t> image;
    int shutter, gain;       // in
    int outShutter, outGain; // proposed
    int desired, step;
};

} // namespace

// One decision frame from a fresh Reset, for the cases worked out by hand.
TEST(TAutoExposure, DecisionTable) {
    const TCase cases[] = {
        // 1.5 capped to 1.2: 120, step 20, and the shutter goes beyond it to 140.
        {"black", Flat(0), 100, 24, 140, 26, 120, 20},
        // 200/128 capped to 1.2: round(8.33) = 8, step -2, proposed 6.
        {"bright", Flat(200), 10, 30, 6, 32, 8, -2},
        {"mean 130 keeps the shutter", Flat(130), 500, 40, 500, 42, 500, 0},
        {"mean 112 is inside", Flat(112), 500, 40, 500, 42, 500, 0},
        {"mean 144 is inside", Flat(144), 500, 40, 500, 42, 500, 0},
        {"mean 111 lengthens", Flat(111), 500, 40, 654, 42, 577, 77},
        {"mean 145 shortens", Flat(145), 500, 40, 382, 42, 441, -59},
        // round(1/1.2) = 1 equals the shutter, so 0, clamped to 1.
        {"shutter 1, bright", Flat(250), 1, 24, 1, 26, 1, 0},
        // 1.2 lands on the same value after rounding: one more.
        {"shutter 2, dark", Flat(100), 2, 24, 4, 26, 3, 1},
        {"gain 64, low contrast", Flat(128), 300, 64, 300, 64, 300, 0},
        {"gain 24, high contrast", Split(), 300, 24, 300, 24, 300, 0},
        {"high contrast lowers the gain", Split(), 300, 40, 300, 38, 300, 0},
        {"middle contrast keeps the gain", Ramp(), 300, 40, 300, 40, 300, 0},
        {"gain above the range comes down", Flat(128), 300, 90, 300, 64, 300, 0},
        // A shutter beyond the range is clamped; the step is a fifth of the old one.
        {"shutter beyond the range", Flat(128), 3000, 40, 1447, 42, 2047, -600},
        // The step rule alone would send 0 and 2094: kept within 1 .. 2047.
        {"bright at 2 stays at 1", Flat(200), 2, 24, 1, 26, 1, -1},
        {"dark at 2000 stays at 2047", Flat(0), 2000, 24, 2047, 26, 2047, 47},
    };
    for (const TCase& c : cases) {
        TAutoExposure ae;
        ae.Reset(c.shutter, c.gain);
        int s = c.shutter, g = c.gain;
        ae.Process(c.image.data(), int(c.image.size()) / Side, Side, s, g);
        EXPECT_EQ(s, c.outShutter) << c.name;
        EXPECT_EQ(g, c.outGain) << c.name;
        EXPECT_EQ(ae.DesiredShutter(), c.desired) << c.name;
        EXPECT_EQ(ae.ShutterStep(), c.step) << c.name;
        EXPECT_EQ(ae.Counter(), 3) << c.name;
    }
}

TEST(TAutoExposure, HistogramLevels) {
    // 0 twice, 10 three times, 20 once: peak 3, so low is 10 (2 + 3 >= 3) and
    // high is 10 too (1 + 3 >= 3); the mean is 50 div 6 = 8.
    const uint8_t im[6] = {0, 0, 10, 10, 10, 20};
    TAutoExposure ae;
    int s = 100, g = 40;
    ae.Process(im, 3, 2, s, g);
    EXPECT_EQ(ae.Histogram()[0], 2);
    EXPECT_EQ(ae.Histogram()[10], 3);
    EXPECT_EQ(ae.Histogram()[20], 1);
    EXPECT_EQ(g, 42); // contrast 0
    EXPECT_EQ(ae.DesiredShutter(), 120);
}

// A decision on one frame in four; between decisions only the shutter moves, by
// the step of the last decision, and the gain stays whatever the picture.
TEST(TAutoExposure, DecidesOnOneFrameInFour) {
    TAutoExposure ae; // Reset(100, 24)
    const auto dark = Flat(0), contrast = Split();
    int s = 100, g = 24;
    ae.Process(dark.data(), Side, Side, s, g);
    EXPECT_EQ(s, 140);
    EXPECT_EQ(g, 26);
    for (int frame = 2; frame <= 4; ++frame) {
        s = 140, g = 26; // the sensor took the proposal
        ae.Process(contrast.data(), Side, Side, s, g);
        EXPECT_EQ(s, 140) << frame; // 120 + 20 again
        EXPECT_EQ(g, 26) << frame;
        EXPECT_EQ(ae.Counter(), 4 - frame);
    }
    s = 140, g = 26;
    ae.Process(dark.data(), Side, Side, s, g); // the fifth frame decides again
    EXPECT_EQ(ae.DesiredShutter(), 168);
    EXPECT_EQ(ae.ShutterStep(), 28);
    EXPECT_EQ(s, 196);
    EXPECT_EQ(g, 28);
}

TEST(TAutoExposure, ShutterAtTheDesiredValueStays) {
    TAutoExposure ae;
    int s = 100, g = 24;
    const auto dark = Flat(0);
    ae.Process(dark.data(), Side, Side, s, g); // desired 120, step 20
    s = 120;
    ae.Process(dark.data(), Side, Side, s, g);
    EXPECT_EQ(s, 120);
}

TEST(TAutoExposure, EmptyPictureChangesNothing) {
    TAutoExposure ae;
    const auto dark = Flat(0);
    for (auto [w, h] : {std::pair{0, Side}, std::pair{Side, 0}, std::pair{0, 0}}) {
        int s = 100, g = 30;
        ae.Process(dark.data(), w, h, s, g);
        EXPECT_EQ(s, 100);
        EXPECT_EQ(g, 30);
        EXPECT_EQ(ae.Counter(), 0); // the next real picture still decides
    }
    int s = 100, g = 30;
    ae.Process(nullptr, Side, Side, s, g);
    EXPECT_EQ(s, 100);
}

TEST(TAutoExposure, ResetMakesTheNextFrameDecide) {
    TAutoExposure ae;
    EXPECT_EQ(ae.DesiredShutter(), 100);
    EXPECT_EQ(ae.DesiredGain(), 24);
    const auto dark = Flat(0);
    int s = 100, g = 24;
    ae.Process(dark.data(), Side, Side, s, g);
    ae.Reset(30, 24);
    EXPECT_EQ(ae.Counter(), 0);
    EXPECT_EQ(ae.ShutterStep(), 0);
    s = 30;
    ae.Process(dark.data(), Side, Side, s, g);
    EXPECT_EQ(ae.DesiredShutter(), 36);
    EXPECT_EQ(s, 42);
}
