#pragma once
#include <QObject>
#include <QPointer>
#include <cstdint>

class TWaveOutDevice;

// The sample rate the tone is played at: it carries every pitch the settings allow
// (up to 10 000 Hz) without aliasing.
constexpr uint16_t kToneSampleRate = 44100;

// The tone generator: fills every buffer of its wave-output device with a sine of the
// channel's frequency and volume. The phase runs on across buffers, pauses and
// frequency changes, and the volume in effect moves toward the set volume over about
// 9 ms (one percent per sample at 11025 Hz, a quarter percent at 44100 Hz), so
// volume changes and muting never click.
//
// 8-bit samples are unsigned around 127.5; 16-bit samples are signed around 0 with
// amplitude 32767 at volume 100. Channel 0 is the left or only channel.
class TSoundFrequency : public QObject {
    Q_OBJECT
public:
    explicit TSoundFrequency(QObject* owner = nullptr);
    ~TSoundFrequency() override;

    // Hz; 0 for an index other than 0 and 1. A new frequency applies from the next
    // buffer; values that are not finite are ignored.
    float Frequency(int index) const;
    void SetFrequency(int index, float value);
    // Percent, 0..100; larger values store 100.
    uint8_t Volume(int index) const;
    void SetVolume(int index, uint8_t value);
    bool Mute() const { return fMute; }
    void SetMute(bool mute);
    TWaveOutDevice* WaveOutDevice() const { return fWaveOutDevice; }
    void SetWaveOutDevice(TWaveOutDevice* device);

private:
    void FillData(TWaveOutDevice* sender, void* data, uint32_t dataSize);
    double NextSample(int channel, float step, double ramp, double amplitude, double midpoint);
    void WrapPhase(int channel);

    float fFrequency[2] = {100.0f, 100.0f};
    float fCurrentPhase[2] = {0.0f, 0.0f};
    double fCurrentVolume[2] = {0.0, 0.0}; // percent, moves by the ramp per sample
    uint8_t fVolume[2] = {100, 100};
    uint8_t fMutedVolume[2] = {100, 100};
    QPointer<TWaveOutDevice> fWaveOutDevice;
    bool fMute = false;
};
