/*
 * Rotates a 2D vector by t radians; Src is copied first, so Dst may alias it.
 */
#include "math/RotateVector.h"

#include <cmath>

void RotateVector(const TVector2& Src, TVector2& Dst, double t) {
    const double x = Src.x, y = Src.y;
    const double c = std::cos(t), s = std::sin(t);
    Dst.x = x * c + y * s;
    Dst.y = y * c - x * s;
}
