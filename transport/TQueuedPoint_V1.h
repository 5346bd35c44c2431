#pragma once
#include <cstdint>

// The aiming point of one sensor frame. Fields a driver does not fill stay zero.
struct TQueuedPoint_V1 {
    uint32_t dwTick = 0;          // system millisecond tick when the point was made
    uint32_t dwCounter = 0;       // sensor timer of the frame
    uint32_t dwSampleCounter = 0; // frame index
    double x[3] = {};             // [0]: raw target-centre X in matrix pixels; NaN when not valid
    double y[3] = {};             // [0]: raw target-centre Y in matrix pixels; NaN when not valid
    double sum[3] = {};
    double xmm = 0; // aiming point in mm on the target; NaN when not valid
    double ymm = 0;
    uint8_t amp[64] = {};
    uint8_t phase[64] = {};
    double mic = 0;      // shot-detector signal
    uint32_t micidx = 0; // shot-detector time
    double angle = 0;    // tilt angle used for this point (radians)
    double scale = 0;    // mm per matrix pixel
    uint16_t targetindex = 0;
    bool valid = false; // the target was found in this frame
    double VisibleDistance = 0;
    bool OffScale = false;
    uint32_t OffScaleBits = 0;
    const void* ExtraData = nullptr; // the packet of the point, valid only during the event
};

using PQueuedPoint = TQueuedPoint_V1*;
