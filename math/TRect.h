#pragma once
#include <cstdint>

// Integer pixel geometry shared by drawing code. A TRect excludes its right and
// bottom edge: it covers the pixels Left .. Right - 1 and Top .. Bottom - 1.
struct TPoint {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize {
    int32_t cx = 0;
    int32_t cy = 0;
    friend bool operator==(const TSize&, const TSize&) = default;
};

struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    // Centre as the targets use it: integer division cuts towards zero.
    int32_t CenterX() const { return int32_t((int64_t(Left) + Right) / 2); }
    int32_t CenterY() const { return int32_t((int64_t(Top) + Bottom) / 2); }
    friend bool operator==(const TRect&, const TRect&) = default;
};

inline TRect MakeRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return TRect{left, top, right, bottom};
}
