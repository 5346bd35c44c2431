#pragma once
#include <cstdint>

// One recorded trace point of an attempt, kept for replay.
struct TReplayPoint {
    double x = 0; // mm, after the display rotation
    double y = 0;
    bool brk = false;  // the point starts a new trace segment
    uint32_t tick = 0; // host milliseconds when the point was made
};
