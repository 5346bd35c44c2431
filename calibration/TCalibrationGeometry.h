#pragma once
#include "math/TColor.h"
#include "math/TRect.h"

#include <cstdint>

// The arithmetic of the calibration panel and its gauges, kept out of the widgets
// so that it can be checked without painting. Rectangles exclude their right and
// bottom edge.

// --- the panel's arrangement
struct TGaugeLayout {
    TRect Signal; // unchanged when the signal bar is off
    TRect Shock;
    TRect Target;
    TRect Image; // the largest square centred in Target
};
// cw, ch: the panel's client size; signal: where the signal bar stands now.
TGaugeLayout ArrangeGauges(int32_t cw, int32_t ch, bool useSignal, const TRect& signal);

// --- the aiming gauge
// Outer disc radius in pixels for a gauge of w x h.
int32_t GaugeRadius(int32_t w, int32_t h);
// Pixels per point unit, held in single precision as the gauge keeps it.
float GaugeScale(int32_t radius, float outerRing);
// Whether a point lies on the gauge (cross-hair) or beyond it (direction mark).
// The distance is taken in double precision against the single-precision scale.
bool OnGauge(float x, float y, float scale, int32_t radius);
// Direction of (x, y) counter-clockwise from +x, in [0, 2π); 0 for the origin.
double DirectionAngle(double x, double y);
// The mark's colour in its middle: the pointer colour faded towards the background
// the further the point lies beyond the outer ring (fully faded at three rings).
TColor DirectionColor(TColor pointer, TColor background, double distance, float outerRing);

// --- bars: a value's height in [top, bottom]; a zero range has none
bool HasRange(int32_t min, int32_t max);
int32_t LevelY(int32_t v, int32_t min, int32_t max, int32_t top, int32_t bottom);

// --- the shock bar
struct TPiezoGeometry {
    int32_t Width = 0, Height = 0;
    int32_t BorderWidth = 0, FrameWidth = 0;
    int32_t Min = 0, Max = 0;

    // The red frame (its pen is centred on this box) and the area of the bars.
    TRect FrameRect() const;
    TRect BarRect() const;
    // The drag handle for a detect level.
    TRect HandleRect(int32_t detect) const;
    // The detect level for a mouse at y while dragging (not yet clamped).
    int32_t LevelAt(int32_t y) const;
};
