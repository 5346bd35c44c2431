/*
 * Computes the calibration panel's layout and gauge arithmetic as plain functions, without
 * painting. ArrangeGauges splits the client area into signal, target and shock columns. The gauge
 * helpers turn an outer-ring size into a radius and scale, and place points on or beyond the disc.
 * LevelY and TPiezoGeometry::LevelAt map between a bar value and a pixel row in opposite
 * directions.
 */
#include "calibration/TCalibrationGeometry.h"

#include "math/Round.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
TRect Inset(const TRect& r, int32_t dx, int32_t dy) {
    return TRect{r.Left + dx, r.Top + dy, r.Right - dx, r.Bottom - dy};
}
} // namespace

TGaugeLayout ArrangeGauges(int32_t cw, int32_t ch, bool useSignal, const TRect& signal) {
    TGaugeLayout l;
    l.Signal = signal;
    // Example: cw 816, ch 600 gives a signal bar {8, 8, 108, 592}, one eighth of the width inside
    // the 8-pixel margins.
    if (useSignal) l.Signal = TRect{8, 8, 8 + (cw - 16) / 8, ch - 8};
    // The shock bar is 16 pixels wider than the signal bar, so 116 in the same example, giving a
    // target of {108, 8, 692, 592}.
    const int32_t shockWidth = (cw - 16) / 8 + 16;
    l.Shock = TRect{cw - shockWidth - 8, 8, cw - 8, ch - 8};
    const int32_t left = useSignal ? l.Signal.Right : 8;
    l.Target = TRect{left, 8, l.Shock.Left, ch - 8};
    const int32_t w = l.Target.Width(), h = l.Target.Height();
    // Clamped at zero so a panel narrower than its bars yields an empty square rather than a
    // negative one.
    const int32_t side = std::max(0, std::min(w, h));
    const int32_t x = l.Target.Left + (w - side) / 2, y = l.Target.Top + (h - side) / 2;
    l.Image = TRect{x, y, x + side, y + side};
    return l;
}

int32_t GaugeRadius(int32_t w, int32_t h) {
    // A gauge too small for a disc has none (rather than a negative radius).
    return std::max(0, (std::min(w, h) - 100) / 2);
}

float GaugeScale(int32_t radius, float outerRing) {
    // A zero ring would divide by zero; the gauge then has no scale.
    if (outerRing == 0) return 0;
    return float(radius / double(outerRing));
}

bool OnGauge(float x, float y, float scale, int32_t radius) {
    const double d = std::sqrt(double(x) * x + double(y) * y);
    return d * double(scale) <= radius;
}

double DirectionAngle(double x, double y) {
    constexpr double pi = std::numbers::pi;
    if (x > 0) {
        const double a = std::atan(y / x);
        // atan gives (-π/2, 0) below the axis; adding 2π keeps the result in [0, 2π).
        return y < 0 ? a + 2 * pi : a;
    }
    if (x < 0) return std::atan(y / x) + pi;
    if (y > 0) return pi / 2;
    if (y < 0) return 3 * pi / 2;
    return 0;
}

TColor DirectionColor(TColor pointer, TColor background, double distance, float outerRing) {
    if (outerRing <= 0) return pointer;
    // Example: distance 2·outerRing gives t 0.5, and 3·outerRing or more gives 1.
    const double t = std::min(1.0, (distance - outerRing) * 0.5 / outerRing);
    return BlendColor(pointer, background, t);
}

bool HasRange(int32_t min, int32_t max) {
    return max > min;
}

int32_t LevelY(int32_t v, int32_t min, int32_t max, int32_t top, int32_t bottom) {
    if (!HasRange(min, max)) return bottom;
    const double f = (double(v) - min) / (double(max) - min);
    // Example: min 0, max 100, top 10, bottom 110, v 25 gives f 0.25 and y 85; bottom is the
    // minimum.
    const int32_t y = bottom - Round(f * (double(bottom) - top));
    return std::clamp(y, std::min(top, bottom), bottom);
}

TRect TPiezoGeometry::FrameRect() const {
    const int32_t v = BorderWidth + FrameWidth / 2;
    return Inset(TRect{0, 0, Width, Height}, v + 7, v);
}

TRect TPiezoGeometry::BarRect() const {
    TRect r = Inset(FrameRect(), FrameWidth / 2 + 2, FrameWidth / 2 + 2);
    // With an even frame width the bar area reaches one pixel further left.
    if (FrameWidth % 2 == 0) --r.Left;
    return r;
}

TRect TPiezoGeometry::HandleRect(int32_t detect) const {
    const TRect inner =
        Inset(TRect{0, 0, Width, Height}, BorderWidth + FrameWidth / 2, BorderWidth + FrameWidth);
    const int32_t y = LevelY(detect, Min, Max, inner.Top, inner.Bottom);
    // The handle spans 8 pixels above and 6 below the level row.
    return TRect{inner.Left, y - 8, inner.Right - 2, y + 6};
}

int32_t TPiezoGeometry::LevelAt(int32_t y) const {
    const int32_t v = BorderWidth + FrameWidth / 2;
    const TRect inner = Inset(TRect{0, 0, Width, Height}, v, v);
    // A bar with no height has no rows to map, so it reports the minimum.
    if (inner.Bottom <= inner.Top) return Min;
    const double f = (double(inner.Bottom) - y) / (double(inner.Bottom) - inner.Top);
    return Round(f * (double(Max) - Min)) + Min;
}
