/*
 * Draws the aiming gauge and moves its pointer without repainting the discs. Paint recomputes
 * radius, scale and centre from the widget size, then draws both discs and the pointer. SetPoint
 * and SetPointerMode go through ChangePointer, which erases the old pointer, applies the change
 * and draws the new one into the shown image. Erasing works because the cross and dot use an
 * inverting pen and the direction mark is covered by a background-coloured ring. So the geometry
 * must stay the same between drawing and erasing.
 */
#include "calibration/TCalibrationTarget.h"

#include "calibration/TCalibrationGeometry.h"
#include "math/Round.h"
#include "platform/TCanvas.h"

#include <QMouseEvent>
#include <cmath>
#include <numbers>

namespace {
// The direction mark lies on a circle this far outside the outer disc.
constexpr int32_t MarkGap = 25;
} // namespace

TCalibrationTarget::TCalibrationTarget(QWidget* parent) : TGaugeControl(parent) {
    setMouseTracking(true); // OnMouseMoveEvent without a button too
}

void TCalibrationTarget::SetOuterColor(TColor v) {
    fOuterColor = v;
    Invalidate();
}

void TCalibrationTarget::SetInnerColor(TColor v) {
    fInnerColor = v;
    Invalidate();
}

void TCalibrationTarget::SetPointerColor(TColor v) {
    fPointerColor = v;
    Invalidate();
}

// The scale depends on the outer ring, so it is brought up to date at once; the inner ring is read
// only at paint time.
void TCalibrationTarget::SetOuterRing(float v) {
    fOuterRing = v;
    UpdateGeometry();
    Invalidate();
}

void TCalibrationTarget::SetInnerRing(float v) {
    fInnerRing = v;
    Invalidate();
}

void TCalibrationTarget::SetUseDirection(bool v) {
    fUseDirection = v;
    Invalidate();
}

void TCalibrationTarget::ChangePointer(const std::function<void()>& change) {
    const bool drawn = DrawDirect([&](TCanvas& c) {
        // Erasing comes first because it must use the old point and mode; redrawing with the new
        // ones would not cancel the old pointer.
        if (fPointerVisible) ErasePointer(c);
        change();
        DrawPointer(c);
    });
    // DrawDirect has already asked for a full repaint in this case.
    if (!drawn) change(); // the coming repaint draws it
}

void TCalibrationTarget::SetPointerMode(int v) {
    if (v == fPointerMode) return;
    ChangePointer([&] { fPointerMode = v; });
}

void TCalibrationTarget::SetPoint(float X, float Y) {
    // A first point at the very centre is shown too.
    if (fPointValid && X == fX && Y == fY) return;
    ChangePointer([&] {
        fX = X;
        fY = Y;
        fPointValid = true;
    });
}

void TCalibrationTarget::UpdateGeometry() {
    // Paint calls this each time, so direct drawing uses the geometry of the last repaint; a
    // resize invalidates the gauge and brings a fresh one.
    fTargetRadius = GaugeRadius(width(), height());
    fScale = GaugeScale(fTargetRadius, fOuterRing);
    fCenter = TPoint{width() / 2, height() / 2};
}

void TCalibrationTarget::Paint(TCanvas& c) {
    UpdateGeometry();
    c.Brush = TBrush{Color(), bsSolid};
    c.FillRect(ClientRect());
    const int32_t R = fTargetRadius, r = Round(fInnerRing * fScale);
    c.Pen = TPen{fOuterColor, 1};
    c.Brush = TBrush{fOuterColor, bsSolid};
    if (R > 0) c.Ellipse(fCenter.x - R, fCenter.y - R, fCenter.x + R, fCenter.y + R);
    c.Pen = TPen{fInnerColor, 1};
    c.Brush = TBrush{fInnerColor, bsSolid};
    if (r > 0) c.Ellipse(fCenter.x - r, fCenter.y - r, fCenter.x + r, fCenter.y + r);
    fPointerVisible = false;
    DrawPointer(c);
}

void TCalibrationTarget::DrawPointer(TCanvas& c) {
    if (!fPointValid) return;
    if (OnGauge(fX, fY, fScale, fTargetRadius))
        DrawCross(c);
    else if (fUseDirection)
        DrawDirection(c);
    fPointerVisible = true;
}

void TCalibrationTarget::ErasePointer(TCanvas& c) {
    if (OnGauge(fX, fY, fScale, fTargetRadius)) {
        DrawCross(c); // inverting: drawn twice, it is gone
    } else {
        const int32_t m = fTargetRadius + MarkGap;
        // A 40-pixel ring on the mark's circle covers the 32-pixel direction mark.
        c.Pen = TPen{Color(), 40};
        c.Brush.Style = bsClear;
        c.Ellipse(fCenter.x - m, fCenter.y - m, fCenter.x + m, fCenter.y + m);
    }
    fPointerVisible = false;
}

void TCalibrationTarget::DrawCross(TCanvas& c) {
    const int32_t px = fCenter.x + Round(fScale * fX);
    // Point units have y upwards and the screen y downwards, hence the minus.
    const int32_t py = fCenter.y - Round(fY * fScale);
    // For a gauge radius of 200, the circle round the point is 8 pixels in radius.
    const int32_t f = fTargetRadius / 25;
    c.Brush.Style = bsClear;
    if (fPointerMode == 0) {
        c.Pen = TPen{clBlack, 3, psSolid, pmNot};
        c.Ellipse(px - f, py - f, px + f, py + f);
        const int32_t m = fTargetRadius + MarkGap;
        c.Pen = TPen{clBlack, 1, psSolid, pmNot};
        c.MoveTo(fCenter.x - m, py);
        c.LineTo(fCenter.x + m, py);
        c.MoveTo(px, fCenter.y - m);
        c.LineTo(px, fCenter.y + m);
    } else {
        // A dot as wide as a pen of 2f: a filled, inverted disc.
        c.Pen = TPen{clBlack, 1, psClear, pmNot};
        c.Brush = TBrush{clBlack, bsSolid};
        c.Ellipse(px - f, py - f, px + f, py + f);
    }
    c.Pen = TPen{};
    c.Brush = TBrush{};
}

void TCalibrationTarget::DrawDirection(TCanvas& c) {
    constexpr double pi = std::numbers::pi;
    const double theta = DirectionAngle(fX, fY);
    const double d = std::sqrt(double(fX) * fX + double(fY) * fY);
    const TColor bg = Color();
    const TColor base = DirectionColor(fPointerColor, bg, d, fOuterRing);
    const double m = fTargetRadius + MarkGap;
    auto at = [&](double a) {
        return TPoint{fCenter.x + Round(std::cos(a) * m), fCenter.y - Round(std::sin(a) * m)};
    };
    // Two halves from the ends (r = 5, ±10°) in to the middle, each segment in the
    // colour of its inner end: background at the ends, the base colour in the middle.
    for (int side : {1, -1}) {
        // Angles step by π/90, two degrees at a time, so each half starts 10° from theta and ends
        // on it.
        c.MoveTo(at(theta + side * 5 * pi / 90).x, at(theta + side * 5 * pi / 90).y);
        for (int r = 4; r >= 0; --r) {
            const TPoint p = at(theta + side * r * pi / 90);
            // Each LineTo uses the pen set just before it, so the segment from r + 1 to r takes
            // the colour for r; r = 4 blends with sqrt(0.8) ≈ 0.89, and r = 0 with 0.
            c.Pen = TPen{BlendColor(base, bg, std::sqrt(r / 5.0)), 32};
            c.LineTo(p.x, p.y);
        }
    }
    c.Pen = TPen{};
}

void TCalibrationTarget::mouseMoveEvent(QMouseEvent* event) {
    if (OnMouseMoveEvent) {
        const QPoint p = event->position().toPoint();
        OnMouseMoveEvent(this, p.x(), p.y());
    }
    TGaugeControl::mouseMoveEvent(event);
}
