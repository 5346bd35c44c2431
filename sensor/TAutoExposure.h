#pragma once
#include <array>
#include <cstdint>

// The program's own exposure control for the camera preview: from the grey-level
// histogram of each picture it proposes a shutter width and an analogue gain.
// A decision is taken on one frame in four; in between the shutter keeps moving
// by the step of the last decision.
class TAutoExposure {
public:
    static constexpr int MinShutter = 1;
    static constexpr int MaxShutter = 2047;
    static constexpr int MinGain = 24;
    static constexpr int MaxGain = 64;

    TAutoExposure() { Reset(100, 24); }

    // The next frame is a decision frame.
    void Reset(int Shutter, int Gain);
    // Shutter and Gain come in as the values the picture was taken with and go
    // out as the proposed ones. A picture without pixels changes nothing.
    void Process(const uint8_t* Image, int Width, int Height, int& Shutter, int& Gain);

    const std::array<int32_t, 256>& Histogram() const { return hist; }
    int Counter() const { return m_counter; }
    int DesiredShutter() const { return m_desiredShutter; }
    int ShutterStep() const { return m_shutterStep; }
    int DesiredGain() const { return m_desiredGain; }

private:
    struct TLevels {
        int mean = 0;
        int low = 0;
        int high = 0;
    };
    TLevels Measure(const uint8_t* Image, int64_t Count);
    void Decide(const TLevels& l, int Shutter, int& Gain);

    std::array<int32_t, 256> hist{};
    int m_counter = 0;
    int m_desiredShutter = 0;
    int m_shutterStep = 0;
    int m_desiredGain = 0;
};
