#include "sound/TSoundFrequency.h"

#include "math/Round.h"
#include "sound/TWaveOutDevice.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double k8BitLevel = 127.5; // amplitude and midpoint of unsigned 8-bit samples
constexpr double k16BitAmplitude = 32767.0;
// One percent per sample at this rate: a full ramp takes 100 samples, about 9 ms.
constexpr double kRampRate = 11025.0;

bool ValidChannel(int index) {
    return index == 0 || index == 1;
}

} // namespace

TSoundFrequency::TSoundFrequency(QObject* owner) : QObject(owner) {}

TSoundFrequency::~TSoundFrequency() {
    SetWaveOutDevice(nullptr);
}

float TSoundFrequency::Frequency(int index) const {
    return ValidChannel(index) ? fFrequency[index] : 0.0f;
}

void TSoundFrequency::SetFrequency(int index, float value) {
    // A non-finite frequency would turn the phase into NaN or infinity for good.
    if (ValidChannel(index) && std::isfinite(value)) fFrequency[index] = value;
}

uint8_t TSoundFrequency::Volume(int index) const {
    return ValidChannel(index) ? fVolume[index] : 0;
}

void TSoundFrequency::SetVolume(int index, uint8_t value) {
    if (!ValidChannel(index)) return;
    fMutedVolume[index] = std::min<uint8_t>(value, 100);
    if (!fMute) fVolume[index] = fMutedVolume[index];
}

void TSoundFrequency::SetMute(bool mute) {
    // Muting twice must not store the silence as the volume to come back to.
    if (mute == fMute) return;
    for (int c = 0; c < 2; ++c) {
        if (mute) {
            fMutedVolume[c] = fVolume[c];
            fVolume[c] = 0;
        } else {
            fVolume[c] = fMutedVolume[c];
        }
    }
    fMute = mute;
}

void TSoundFrequency::SetWaveOutDevice(TWaveOutDevice* device) {
    if (fWaveOutDevice) fWaveOutDevice->OnData = nullptr;
    fWaveOutDevice = device;
    if (device)
        device->OnData = [this](TWaveOutDevice* sender, void* data, uint32_t dataSize) {
            FillData(sender, data, dataSize);
        };
}

void TSoundFrequency::FillData(TWaveOutDevice* sender, void* data, uint32_t dataSize) {
    const TWaveOutDevice* device = sender ? sender : fWaveOutDevice.data();
    if (!device || !data || device->SampleRate() == 0) return;
    const int channels = device->Stereo() ? 2 : 1;
    float step[2] = {0.0f, 0.0f};
    for (int c = 0; c < channels; ++c)
        step[c] = static_cast<float>(fFrequency[c] / double(device->SampleRate()) * kTwoPi);

    const double ramp = kRampRate / device->SampleRate(); // percent per sample
    auto* out = static_cast<uint8_t*>(data);
    if (device->BitsPerSample() == 16) {
        const uint32_t samples = dataSize / 2 / channels * channels;
        for (uint32_t i = 0; i < samples; ++i) {
            const int32_t value =
                Round(NextSample(int(i) % channels, step[i % channels], ramp, k16BitAmplitude, 0.0));
            out[2 * i] = static_cast<uint8_t>(value & 0xFF); // little-endian, signed
            out[2 * i + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
        }
    } else {
        const uint32_t samples = dataSize / channels * channels;
        for (uint32_t i = 0; i < samples; ++i)
            out[i] = static_cast<uint8_t>(
                Round(NextSample(int(i) % channels, step[i % channels], ramp, k8BitLevel, k8BitLevel)));
    }
    for (int c = 0; c < channels; ++c)
        WrapPhase(c);
}

// One sample of a channel; then its volume moves one ramp step toward the set volume
// and its phase grows by one step (in single precision, as it is stored).
double TSoundFrequency::NextSample(int channel, float step, double ramp, double amplitude,
                                   double midpoint) {
    const double value =
        std::sin(double(fCurrentPhase[channel])) * (fCurrentVolume[channel] / 100.0 * amplitude) +
        midpoint;
    const double target = fVolume[channel];
    if (fCurrentVolume[channel] < target)
        fCurrentVolume[channel] = std::min(target, fCurrentVolume[channel] + ramp);
    else if (fCurrentVolume[channel] > target)
        fCurrentVolume[channel] = std::max(target, fCurrentVolume[channel] - ramp);
    fCurrentPhase[channel] = fCurrentPhase[channel] + step;
    return value;
}

// Brings the phase back into 0..2 pi between buffers. Done in double and rounded once:
// subtracting 2 pi step by step in single precision would drift by up to a few
// hundredths of a radian over a buffer, a small jump at every buffer boundary.
void TSoundFrequency::WrapPhase(int channel) {
    double phase = fCurrentPhase[channel];
    if (phase > kTwoPi)
        phase = std::fmod(phase, kTwoPi);
    else if (phase < 0.0)
        phase = std::fmod(phase, kTwoPi) + kTwoPi;
    fCurrentPhase[channel] = static_cast<float>(phase);
}
