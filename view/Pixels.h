#pragma once
#include "math/Round.h"

#include <algorithm>
#include <cstdint>

// Pixel coordinates are kept within +-2^15: beyond any screen, far from integer
// overflow however a position is offset, and short enough that a thin line to
// a far-off point (which the canvas steps pixel by pixel) stays cheap.
constexpr int32_t kMaxPixel = 1 << 15;

inline int32_t ClampPx(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, -kMaxPixel, kMaxPixel));
}

// c + Round(v) within the pixel range.
inline int32_t OffsetPx(int32_t c, double v) {
    // Bounding the rounded offset first keeps the sum from overflowing.
    const int64_t d = std::clamp<int64_t>(Round64(v), -(int64_t(1) << 40), int64_t(1) << 40);
    return ClampPx(int64_t(c) + d);
}
