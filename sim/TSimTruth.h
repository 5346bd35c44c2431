#pragma once
#include <cstdint>
#include <string>

// The ground truth of one frame: what the shooter did and what the sensor sent.
struct TSimTruth {
    uint64_t Seq = 0;          // frames since the simulator started
    uint16_t Index = 0;        // frame index sent (wIndex)
    uint32_t Timer = 0;        // sensor timer sent, microseconds
    double Time = 0;           // seconds of simulated time
    double AimX = 0, AimY = 0; // where the weapon points, target millimetres
    bool Found = false;        // the frame says the target was found
    bool Jump = false;         // the frame carries the filter-restart flag
    bool Lowered = false;
    bool OnFigure = false;
    bool OnBlank = false;
    bool Shot = false;
    double Cant = 0;                // radians
    float MatrixX = 0, MatrixY = 0; // target centre sent, matrix pixels
    uint16_t AxisX = 0, AxisY = 0, AxisZ = 0;
    double Temperature = 0;
    uint16_t Shutter = 0, Gain = 0;
    bool Picture = false;
    const char* Phase = "";

    std::string ToJson() const;
};
