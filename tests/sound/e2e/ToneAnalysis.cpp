/*
 * Measures a recorded tone. Thresholds on absolute sample values find sound and silence, rising
 * zero crossings give the pitch, 2 ms windows give the level, and a per-block correlation with a
 * sine and a cosine gives phase continuity. Ranges are half-open, and most functions clamp their
 * end to s.size(). kNone and 1e9 mean nothing was found.
 */
#include "ToneAnalysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int kSoundLevel = 4000;
// Samples between 500 and 4000 count as neither sound nor silence, so a fade passes through a band
// that neither search stops in.
constexpr int kSilenceLevel = 500;
constexpr size_t kWindow = 88; // 2 ms at 44100 Hz

double BlockPhase(const TSamples& s, size_t begin, size_t end, double frequency, int rate) {
    double i = 0, q = 0;
    // w is radians per sample: 500 Hz at 44100 Hz gives about 0.0712.
    const double w = 2 * std::numbers::pi * frequency / rate;
    for (size_t n = begin; n < end; ++n) {
        // The reference uses the absolute index n, so a steady tone gives the same phase in every
        // block, while a dropped or repeated sample shifts it.
        i += s[n] * std::cos(w * double(n));
        q += s[n] * std::sin(w * double(n));
    }
    // s(n) = A sin(w n + p) correlates as I ~ A/2 sin p, Q ~ A/2 cos p.
    return std::atan2(i, q);
}

} // namespace

size_t FindSound(const TSamples& s, size_t from) {
    for (size_t n = from; n < s.size(); ++n)
        if (std::abs(s[n]) > kSoundLevel) return n;
    return kNone;
}

size_t FindSilence(const TSamples& s, size_t from) {
    size_t run = 0;
    for (size_t n = from; n < s.size(); ++n) {
        // Any sample that is not quiet restarts the run; the result is where the first 88-sample
        // quiet run begins.
        run = std::abs(s[n]) < kSilenceLevel ? run + 1 : 0;
        if (run == kWindow) return n + 1 - kWindow;
    }
    return kNone;
}

bool AllSilent(const TSamples& s, size_t begin, size_t end) {
    end = std::min(end, s.size());
    for (size_t n = begin; n < end; ++n)
        if (std::abs(s[n]) >= kSilenceLevel) return false;
    return true;
}

double Pitch(const TSamples& s, size_t begin, size_t end, int rate) {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t n = begin + 1; n < std::min(end, s.size()); ++n) {
        if (s[n - 1] < 0 && s[n] >= 0) {
            // Interpolates linearly between the two samples: with -100 then 300, the crossing lies
            // a quarter of the way, at n - 0.75.
            const double t = double(n - 1) + double(-s[n - 1]) / double(s[n] - s[n - 1]);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    // The span from the first to the last crossing holds crossings - 1 periods. Three crossings
    // 176.4 samples apart at 44100 Hz give 2 / 0.004 = 500 Hz; fewer than two crossings give 0.
    return crossings < 2 ? 0 : (crossings - 1) / ((last - first) / rate);
}

double LowestLevel(const TSamples& s, size_t begin, size_t end) {
    double lowest = 1e9;
    // A trailing partial window is ignored; a range shorter than one window leaves 1e9.
    for (size_t w = begin; w + kWindow <= std::min(end, s.size()); w += kWindow) {
        double sum = 0;
        for (size_t n = w; n < w + kWindow; ++n)
            sum += std::abs(s[n]);
        lowest = std::min(lowest, sum / kWindow);
    }
    return lowest;
}

double PhaseDifference(double a, double b) {
    // remainder rounds the quotient to the nearest integer, so a difference of 6.2 becomes about
    // -0.083.
    return std::remainder(a - b, 2 * std::numbers::pi);
}

double LargestPhaseJump(const TSamples& s, size_t begin, size_t end, double frequency, int rate) {
    // 441 samples at 44100 Hz is 10 ms, exactly five periods of a 500 Hz tone.
    const size_t block = rate / 100;
    double largest = 0, previous = 0;
    bool first = true;
    for (size_t b = begin; b + block <= std::min(end, s.size()); b += block) {
        const double p = BlockPhase(s, b, b + block, frequency, rate);
        // The difference is wrapped, so atan2 stepping from pi to -pi does not count as a jump.
        if (!first) largest = std::max(largest, std::abs(PhaseDifference(p, previous)));
        previous = p;
        first = false;
    }
    return largest;
}

int PeakLevel(const TSamples& s, size_t begin, size_t end) {
    int peak = 0;
    for (size_t n = begin; n < std::min(end, s.size()); ++n)
        peak = std::max(peak, std::abs(int(s[n])));
    return peak;
}

double RiseMs(const TSamples& s, size_t onset, int full, int rate) {
    for (size_t n = onset; n < s.size(); ++n)
        if (std::abs(int(s[n])) > 0.9 * full) return (n - onset) * 1000.0 / rate;
    return 1e9;
}

double FallMs(const TSamples& s, size_t silence, int full, int rate) {
    // n-- > 0 walks from min(silence, size) - 1 down to 0 without wrapping below zero.
    for (size_t n = std::min(silence, s.size()); n-- > 0;)
        if (std::abs(int(s[n])) > 0.9 * full) return (silence - n) * 1000.0 / rate;
    return 1e9;
}

int LargestStep(const TSamples& s, size_t begin, size_t end) {
    int largest = 0;
    for (size_t n = begin + 1; n < std::min(end, s.size()); ++n)
        largest = std::max(largest, std::abs(int(s[n]) - int(s[n - 1])));
    return largest;
}
