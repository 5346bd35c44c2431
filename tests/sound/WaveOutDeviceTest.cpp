#include "sound/TWaveOutDevice.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

// These tests run with PULSE_SERVER pointing at nothing (tests/sound/CMakeLists.txt):
// the machine has no audio output, as on a desktop without a sound server.

TEST(WaveOutDevice, StartsClosedWithTheDefaults) {
    TWaveOutDevice wave(nullptr, 0);
    EXPECT_FALSE(wave.Opened());
    EXPECT_EQ(wave.Index(), 0u);
    EXPECT_FALSE(wave.Stereo());
    EXPECT_EQ(wave.SampleRate(), 8000);
    EXPECT_EQ(wave.BitsPerSample(), 8);
    EXPECT_EQ(wave.BufferCount(), 2);
    EXPECT_EQ(wave.BufferSize(), 1000u);
    EXPECT_EQ(wave.Error(), MMSYSERR_NOERROR);
    EXPECT_FALSE(wave.OnData);
}

TEST(WaveOutDevice, WithoutAudioOutputOpenFailsAndNothingElseHappens) {
    TWaveOutDevice wave(nullptr, 0);
    EXPECT_TRUE(wave.Name().isEmpty());
    EXPECT_EQ(wave.Formats(), 0u);
    EXPECT_EQ(wave.Channels(), 0);
    int fills = 0;
    wave.OnData = [&](TWaveOutDevice*, void*, uint32_t) { ++fills; };
    wave.SetBufferSize(10240);
    wave.SetSampleRate(11025);

    EXPECT_FALSE(wave.Open(true));
    EXPECT_EQ(wave.Error(), MMSYSERR_BADDEVICEID);
    EXPECT_FALSE(wave.Opened());
    EXPECT_EQ(fills, 0);

    wave.Resume();
    EXPECT_EQ(wave.Error(), MMSYSERR_INVALHANDLE);
    wave.Pause();
    EXPECT_EQ(wave.Error(), MMSYSERR_INVALHANDLE);
    EXPECT_TRUE(wave.Close());
    EXPECT_EQ(wave.Error(), MMSYSERR_NOERROR);
    EXPECT_FALSE(wave.Open(false));
    EXPECT_EQ(fills, 0);

    // A closed device takes every format write.
    wave.SetStereo(true);
    wave.SetBitsPerSample(16);
    wave.SetBufferCount(3);
    EXPECT_TRUE(wave.Stereo());
    EXPECT_EQ(wave.SampleRate(), 11025);
    EXPECT_EQ(wave.BitsPerSample(), 16);
    EXPECT_EQ(wave.BufferCount(), 3);
    EXPECT_EQ(wave.BufferSize(), 10240u);
}

struct BadSetup {
    uint16_t bits;
    uint16_t rate;
    int32_t count;
    uint32_t size;
    uint32_t error;
};

class WaveOutBadSetup : public ::testing::TestWithParam<BadSetup> {};

// Checked before any output is looked for, so the code is the same with or without one.
TEST_P(WaveOutBadSetup, OpenFailsWithItsCode) {
    const BadSetup b = GetParam();
    TWaveOutDevice wave(nullptr, 0);
    wave.SetStereo(true);
    wave.SetBitsPerSample(b.bits);
    wave.SetSampleRate(b.rate);
    wave.SetBufferCount(b.count);
    wave.SetBufferSize(b.size);
    EXPECT_FALSE(wave.Open(true));
    EXPECT_EQ(wave.Error(), b.error);
    EXPECT_FALSE(wave.Opened());
}

INSTANTIATE_TEST_SUITE_P(Cases, WaveOutBadSetup,
                         ::testing::Values(BadSetup{12, 11025, 2, 1000, WAVERR_BADFORMAT},
                                           BadSetup{0, 11025, 2, 1000, WAVERR_BADFORMAT},
                                           BadSetup{8, 0, 2, 1000, WAVERR_BADFORMAT},
                                           BadSetup{8, 11025, 0, 1000, MMSYSERR_INVALPARAM},
                                           BadSetup{8, 11025, -1, 1000, MMSYSERR_INVALPARAM},
                                           BadSetup{16, 11025, 2, 3,
                                                    MMSYSERR_INVALPARAM}, // less than one frame
                                           BadSetup{16, 11025, 2, 4, MMSYSERR_BADDEVICEID}));

// A server address that never answers (a black-holed TCP address) must not hang the
// program's start-up: Open gives up and the program runs silently.
TEST(WaveOutDevice, UnreachableServerGivesUp) {
    const char* old = std::getenv("PULSE_SERVER");
    const std::string saved = old ? old : "";
    setenv("PULSE_SERVER", "tcp:192.0.2.1:4713", 1); // TEST-NET-1: nothing answers there
    {
        TWaveOutDevice wave(nullptr, 0);
        wave.SetSampleRate(44100);
        EXPECT_FALSE(wave.Open(true));
        EXPECT_EQ(wave.Error(), MMSYSERR_BADDEVICEID);
        EXPECT_FALSE(wave.Opened());
    }
    if (old) setenv("PULSE_SERVER", saved.c_str(), 1);
    else unsetenv("PULSE_SERVER");
}
