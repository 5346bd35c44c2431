/*
 * Each frame is measured into the histogram. A decision frame picks a target shutter and a step
 * toward it and sets the gain. It then sets m_counter to 3, so the next three frames only measure
 * and apply the step.
 */
#include "sensor/TAutoExposure.h"

#include "math/Round.h"

#include <algorithm>
#include <cmath>

void TAutoExposure::Reset(int Shutter, int Gain) {
    m_counter = 0;
    m_desiredShutter = Shutter;
    m_shutterStep = 0;
    m_desiredGain = Gain;
}

TAutoExposure::TLevels TAutoExposure::Measure(const uint8_t* Image, int64_t Count) {
    hist.fill(0);
    int64_t sum = 0;
    for (int64_t i = 0; i < Count; ++i) {
        ++hist[Image[i]];
        sum += Image[i];
    }
    TLevels l;
    // Count is positive, because Process rejects empty pictures.
    l.mean = int(sum / Count);
    const int32_t peak = *std::max_element(hist.begin(), hist.end());
    int64_t acc = 0;
    // low is the first grey level at which the count from black reaches the histogram's peak
    // count. high is the same level counted from white, so the two bound the bulk of the picture.
    for (int i = 0; i < 256; ++i) {
        acc += hist[size_t(i)];
        if (acc >= peak) {
            l.low = i;
            break;
        }
    }
    acc = 0;
    for (int i = 255; i >= 0; --i) {
        acc += hist[size_t(i)];
        if (acc >= peak) {
            l.high = i;
            break;
        }
    }
    return l;
}

void TAutoExposure::Decide(const TLevels& l, int Shutter, int& Gain) {
    int s = Shutter;
    if (l.mean < 112) {
        // Too dark: lengthen by 128/mean, at most 1.2 times. For example, a shutter of 100 with a
        // mean of 64 gives 120. A black picture uses 1.5, which is also capped to 1.2.
        const double f = std::min(l.mean == 0 ? 1.5 : 128.0 / l.mean, 1.2);
        s = Round(Shutter * f);
        // A rounded factor that leaves the shutter unchanged still moves it by one.
        if (s == Shutter) ++s;
    } else if (l.mean > 144) {
        const double f = std::min(l.mean / 128.0, 1.2);
        s = Round(Shutter / f);
        if (s == Shutter) --s;
    }
    s = std::clamp(s, MinShutter, MaxShutter);

    int g = Gain;
    // A spread wider than 144 levels lowers the gain and one narrower than 112 raises it, in steps
    // of 2.
    if (l.high - l.low > 144)
        g -= 2;
    else if (l.high - l.low < 112)
        g += 2;
    g = std::clamp(g, MinGain, MaxGain);

    m_desiredShutter = s;
    // In the example of 100 to 120, the difference of 20 is within 100/5+1, so the step is the
    // whole 20. Bigger moves are limited to a fifth of the shutter.
    if (std::abs(double(s) - Shutter) > Shutter / 5.0 + 1) {
        const int step = Round(Shutter / 5.0);
        m_shutterStep = s < Shutter ? -step : step;
    } else {
        m_shutterStep = s - Shutter;
    }
    Gain = g;
    m_counter = 3;
}

void TAutoExposure::Process(const uint8_t* Image, int Width, int Height, int& Shutter, int& Gain) {
    if (!Image || Width <= 0 || Height <= 0) return;
    const TLevels l = Measure(Image, int64_t(Width) * Height);
    if (m_counter > 0)
        --m_counter;
    else
        Decide(l, Shutter, Gain);
    // The desired value plus the step, not the current one: the rule overshoots on
    // purpose. What the sensor is sent stays within its range, though; near the ends
    // the step alone would leave it (2 on a bright picture would give 0).
    if (Shutter != m_desiredShutter)
        Shutter = std::clamp(m_desiredShutter + m_shutterStep, MinShutter, MaxShutter);
}
