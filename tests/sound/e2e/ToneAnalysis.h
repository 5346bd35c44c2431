#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Measurements on a recording of the tone (16-bit samples). An 8-bit tone at volume
// 100 peaks near 32640; the null sink's silence is exactly 0.
using TSamples = std::vector<int16_t>;
constexpr size_t kNone = static_cast<size_t>(-1);

// First sample at or after `from` where the tone is clearly present.
size_t FindSound(const TSamples& s, size_t from);
// First sample at or after `from` that starts 2 ms of silence.
size_t FindSilence(const TSamples& s, size_t from);
// Whether every sample of [begin, end) is silent.
bool AllSilent(const TSamples& s, size_t begin, size_t end);
// Pitch in Hz from the rising zero crossings of [begin, end).
double Pitch(const TSamples& s, size_t begin, size_t end, int rate);
// The lowest mean absolute level of the 2 ms windows of [begin, end): a gap in the
// sound shows as a low window.
double LowestLevel(const TSamples& s, size_t begin, size_t end);
// Largest jump of the tone's phase between consecutive 10 ms blocks of [begin, end).
double LargestPhaseJump(const TSamples& s, size_t begin, size_t end, double frequency, int rate);
// Difference of two phases brought into -pi..pi.
double PhaseDifference(double a, double b);
