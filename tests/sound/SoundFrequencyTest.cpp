#include "sound/TSoundFrequency.h"
#include "sound/TWaveOutDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace {

// A device that is never opened: it carries the format the generator reads.
struct ToneFixture {
    explicit ToneFixture(uint16_t rate = 11025, uint16_t bits = 8, bool stereo = false)
        : device(nullptr, 0) {
        device.SetSampleRate(rate);
        device.SetBitsPerSample(bits);
        device.SetStereo(stereo);
        tone.SetWaveOutDevice(&device);
    }
    std::vector<uint8_t> Fill(size_t bytes) {
        std::vector<uint8_t> data(bytes, 0xAA);
        device.OnData(&device, data.data(), static_cast<uint32_t>(data.size()));
        return data;
    }

    TWaveOutDevice device;
    TSoundFrequency tone;
};

// The ideal tone: a sine whose phase grows by the single-precision step of each
// buffer, with the volume ramping from 0 toward `volume` by one percent per sample at
// 11025 Hz (the same 9 ms at any other rate).
struct ReferenceTone {
    double rate, amplitude, midpoint;
    int volume;
    double phase = 0;
    double current = 0;
    double Next(float frequency) {
        const double value = std::sin(phase) * (current / 100.0 * amplitude) + midpoint;
        const double ramp = 11025.0 / rate;
        current = current < volume ? std::min<double>(volume, current + ramp)
                                   : std::max<double>(volume, current - ramp);
        phase += static_cast<float>(frequency / rate * 2 * std::numbers::pi);
        return value;
    }
};

int Sample16(const std::vector<uint8_t>& data, size_t i) {
    return static_cast<int16_t>(data[2 * i] | (data[2 * i + 1] << 8));
}

} // namespace

TEST(SoundFrequency, VolumeZeroIsTheConstantMidpointAndFullVolumeSpansTheByte) {
    ToneFixture silent;
    silent.tone.SetFrequency(0, 500);
    silent.tone.SetVolume(0, 0);
    for (uint8_t v : silent.Fill(2000))
        ASSERT_EQ(v, 128); // Round(127.5) is the even 128

    ToneFixture loud;
    loud.tone.SetFrequency(0, 500);
    const std::vector<uint8_t> data = loud.Fill(4000);
    EXPECT_EQ(*std::min_element(data.begin() + 100, data.end()), 0);
    EXPECT_EQ(*std::max_element(data.begin() + 100, data.end()), 255);
}

TEST(SoundFrequency, StartsWithAFadeInOverOneHundredSamples) {
    ToneFixture f;
    f.tone.SetFrequency(0, 500);
    const std::vector<uint8_t> data = f.Fill(200);
    for (int k = 0; k < 100; ++k)
        EXPECT_LE(std::abs(data[k] - 127.5), k / 100.0 * 127.5 + 0.5) << "sample " << k;
    EXPECT_EQ(data[0], 128);
}

// The ramp keeps its length in time, about 9 ms, whatever the rate: at 44100 Hz it
// takes 400 samples, not 100 (which would be a 2 ms click-prone edge).
TEST(SoundFrequency, FadeInLastsAboutNineMillisecondsAtEveryRate) {
    for (const auto& [rate, samples] : {std::pair{11025, 100}, std::pair{22050, 200},
                                       std::pair{44100, 400}}) {
        ToneFixture f(static_cast<uint16_t>(rate), 16);
        f.tone.SetFrequency(0, 500);
        const std::vector<uint8_t> data = f.Fill(2 * 2 * samples);
        int peakEarly = 0, peakLate = 0;
        for (int k = 0; k < 2 * samples; ++k) {
            const int v = std::abs(Sample16(data, k));
            // The envelope after k samples is k / samples of full scale.
            EXPECT_LE(v, std::min(1.0, double(k) / samples) * 32767 + 1) << rate << " " << k;
            (k < samples / 2 ? peakEarly : peakLate) = std::max(k < samples / 2 ? peakEarly : peakLate, v);
        }
        EXPECT_LT(peakEarly, 32767 / 2 + 400) << rate;
        EXPECT_GT(peakLate, 32000) << rate;
    }
}

// Many short buffers with a frequency change in the middle: every sample, across all
// joins, follows the one continuous sine.
TEST(SoundFrequency, BuffersJoinWithoutAPhaseJumpAcrossFrequencyChanges) {
    ToneFixture f(8000);
    ReferenceTone ref{8000, 127.5, 127.5, 100};
    for (int buffer = 0; buffer < 40; ++buffer) {
        const float frequency = buffer < 20 ? 500.0f : 1234.5f;
        f.tone.SetFrequency(0, frequency);
        const std::vector<uint8_t> data = f.Fill(37);
        for (size_t i = 0; i < data.size(); ++i)
            ASSERT_NEAR(data[i], ref.Next(frequency), 1.0)
                << "buffer " << buffer << " sample " << i;
    }
}

// Full-size buffers of the main window: the phase has grown to thousands of radians
// when it is brought back into 0..2 pi. Across the join, as everywhere else, the
// samples obey the sine recurrence s[n+1] + s[n-1] = 2 cos(d) s[n] up to rounding.
TEST(SoundFrequency, FullSizeBuffersJoinWithoutAPhaseJump) {
    ToneFixture f;
    f.tone.SetFrequency(0, 500);
    std::vector<uint8_t> data = f.Fill(10240);
    const std::vector<uint8_t> second = f.Fill(10240);
    data.insert(data.end(), second.begin(), second.end());
    const double c = 2 * std::cos(static_cast<float>(500.0 / 11025 * 2 * std::numbers::pi));
    for (size_t n = 101; n + 1 < data.size(); ++n) {
        const double residual =
            (data[n + 1] - 127.5) + (data[n - 1] - 127.5) - c * (data[n] - 127.5);
        ASSERT_LE(std::abs(residual), 2.1) << "at sample " << n;
    }
}

TEST(SoundFrequency, PropertiesKeepTheirRanges) {
    TSoundFrequency tone;
    EXPECT_FLOAT_EQ(tone.Frequency(0), 100.0f);
    EXPECT_EQ(tone.Volume(1), 100);
    tone.SetVolume(0, 250);
    EXPECT_EQ(tone.Volume(0), 100);
    tone.SetVolume(1, 42);
    EXPECT_EQ(tone.Volume(1), 42);
    tone.SetFrequency(2, 700);
    tone.SetFrequency(-1, 700);
    EXPECT_EQ(tone.Frequency(2), 0.0f);
    EXPECT_EQ(tone.Volume(2), 0);
    EXPECT_FLOAT_EQ(tone.Frequency(0), 100.0f);
    EXPECT_FLOAT_EQ(tone.Frequency(1), 100.0f);
    tone.SetFrequency(1, NAN);
    tone.SetFrequency(1, INFINITY);
    EXPECT_FLOAT_EQ(tone.Frequency(1), 100.0f);
}

TEST(SoundFrequency, MuteFadesOutWithinOneHundredSamplesAndUnmuteRestores) {
    ToneFixture f;
    f.tone.SetFrequency(0, 500);
    f.tone.SetVolume(0, 80);
    f.Fill(200);
    f.tone.SetMute(true);
    f.tone.SetMute(true); // a second mute must not forget the volume
    EXPECT_TRUE(f.tone.Mute());
    EXPECT_EQ(f.tone.Volume(0), 0);
    f.tone.SetVolume(0, 60); // remembered for the unmute, silent meanwhile
    const std::vector<uint8_t> muted = f.Fill(300);
    EXPECT_NE(*std::max_element(muted.begin(), muted.begin() + 40), 128);
    for (size_t i = 80; i < muted.size(); ++i)
        ASSERT_EQ(muted[i], 128) << "sample " << i;

    f.tone.SetMute(false);
    EXPECT_EQ(f.tone.Volume(0), 60);
    const std::vector<uint8_t> back = f.Fill(2000);
    for (int k = 0; k < 60; ++k)
        EXPECT_LE(std::abs(back[k] - 127.5), k / 100.0 * 127.5 + 0.5);
    const double peak = 0.6 * 127.5;
    EXPECT_NEAR(*std::max_element(back.begin() + 60, back.end()), 127.5 + peak, 1.0);
    EXPECT_NEAR(*std::min_element(back.begin() + 60, back.end()), 127.5 - peak, 1.0);
}

struct LayoutCase {
    uint16_t bits;
    bool stereo;
};

class SoundLayout : public ::testing::TestWithParam<LayoutCase> {};

// Each channel of each layout carries its own sine, channel 0 first in a frame; 16-bit
// samples are signed little-endian around 0 with amplitude 32767; mono uses channel 0.
TEST_P(SoundLayout, ChannelsCarryTheirOwnTone) {
    const LayoutCase c = GetParam();
    ToneFixture f(22050, c.bits, c.stereo);
    f.tone.SetFrequency(0, 440);
    f.tone.SetFrequency(1, 1000);
    f.tone.SetVolume(1, 50);
    const bool wide = c.bits == 16;
    const double amplitude = wide ? 32767 : 127.5, midpoint = wide ? 0 : 127.5;
    ReferenceTone ref[2] = {{22050, amplitude, midpoint, 100}, {22050, amplitude, midpoint, 50}};
    const float frequency[2] = {440, 1000};
    const int channels = c.stereo ? 2 : 1;
    // Short buffers keep the single-precision phase close to the ideal one.
    const size_t frameBytes = channels * (wide ? 2 : 1);
    for (int buffer = 0; buffer < 6; ++buffer) {
        const std::vector<uint8_t> data = f.Fill(50 * frameBytes + frameBytes - 1);
        for (size_t i = 0; i < 50u * channels; ++i) {
            const int ch = static_cast<int>(i % channels);
            const double got = wide ? Sample16(data, i) : data[i];
            ASSERT_NEAR(got, ref[ch].Next(frequency[ch]), wide ? 4.0 : 1.0)
                << "buffer " << buffer << " sample " << i;
        }
        // A partial frame at the end is left alone.
        for (size_t i = 50 * frameBytes; i < data.size(); ++i)
            ASSERT_EQ(data[i], 0xAA);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SoundLayout,
                         ::testing::Values(LayoutCase{8, false}, LayoutCase{8, true},
                                           LayoutCase{16, false}, LayoutCase{16, true}),
                         [](const auto& info) {
                             return std::string(info.param.stereo ? "Stereo" : "Mono") +
                                    std::to_string(info.param.bits);
                         });

TEST(SoundFrequency, AttachingMovesTheDataHandlerAndDestructionDetaches) {
    TWaveOutDevice first(nullptr, 0), second(nullptr, 0);
    {
        TSoundFrequency tone;
        tone.SetWaveOutDevice(&first);
        EXPECT_TRUE(first.OnData);
        tone.SetWaveOutDevice(&second);
        EXPECT_FALSE(first.OnData);
        EXPECT_TRUE(second.OnData);
        EXPECT_EQ(tone.WaveOutDevice(), &second);
    }
    EXPECT_FALSE(second.OnData);
}
