#pragma once
#include "math/Round.h"

#include <algorithm>
#include <cstdint>

// Pixel coordinates are kept within +-2^24: far beyond any screen, exact in a
// float, and far from integer overflow however a position is offset or scaled.
constexpr int32_t kMaxPixel = 1 << 24;

inline int32_t ClampPx(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, -kMaxPixel, kMaxPixel));
}

// c + Round(v) within the pixel range.
inline int32_t OffsetPx(int32_t c, double v) {
    return ClampPx(int64_t(c) + Round64(v));
}
