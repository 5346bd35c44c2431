#pragma once

struct TVector2 {
    double x = 0;
    double y = 0;
};

// Clockwise rotation by t (radians) in a frame whose y axis points up:
// x' = x cos t + y sin t, y' = y cos t - x sin t. Src and Dst may be the same.
void RotateVector(const TVector2& Src, TVector2& Dst, double t);
