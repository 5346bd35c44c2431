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
// Peak level of [begin, end).
int PeakLevel(const TSamples& s, size_t begin, size_t end);
// How the tone sets in at `onset` (a FindSound index): the time from there to the first
// sample above 90 % of `full`. A tone that starts at full level mid-wave takes at most
// half a period; a faded start takes as long as its ramp.
double RiseMs(const TSamples& s, size_t onset, int full, int rate);
// How the tone ends before `silence` (a FindSilence index): the time from the last
// sample above 90 % of `full` to there. A cut takes at most half a period.
double FallMs(const TSamples& s, size_t silence, int full, int rate);
// Largest difference of two consecutive samples in [begin, end).
int LargestStep(const TSamples& s, size_t begin, size_t end);
// Difference of two phases brought into -pi..pi.
double PhaseDifference(double a, double b);
