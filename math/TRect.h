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

    // Saturated: the corners may lie at the ends of the integer range.
    int32_t Width() const { return Span(Left, Right); }
    int32_t Height() const { return Span(Top, Bottom); }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    // Centre as the targets use it: integer division cuts towards zero.
    int32_t CenterX() const { return int32_t((int64_t(Left) + Right) / 2); }
    int32_t CenterY() const { return int32_t((int64_t(Top) + Bottom) / 2); }
    friend bool operator==(const TRect&, const TRect&) = default;

private:
    static int32_t Span(int32_t a, int32_t b) {
        const int64_t d = int64_t(b) - a;
        return int32_t(d > INT32_MAX ? INT32_MAX : d < INT32_MIN ? INT32_MIN : d);
    }
};

inline TRect MakeRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return TRect{left, top, right, bottom};
}
