#include "targets/TTraining8Target.h"

#include "math/Polygon.h"
#include "platform/TCanvas.h"
#include "platform/TLanguage.h"
#include "platform/TRegion.h"

#include <algorithm>
#include <array>
#include <cmath>

TTraining8Target::TTraining8Target() {
    fType = 0x20001;
    fTag = "TRAINING8";
    fBlankWidth = 170.0;
    fBlankHeight = 170.0;
    fCaliber = 4.5;
    fDefaultTraceWidth = 1.0;
    fFracs = false;
    fDefaultF = 1.0;
    fDistance = 10.0;
    SetTexts(LANG_RUSSIAN, "Тренировочная мишень \"8\"", "???", "Дистанция 10 метров");
    SetTexts(LANG_DEFAULT, "Training \"8\" target", "???", "Distance 10 meters");
    Recalc();
}

void TTraining8Target::SetBase(double v) {
    fBase = v;
    Recalc();
}

void TTraining8Target::SetRadius(double v) {
    fRadius = v;
    Recalc();
}

void TTraining8Target::SetThickness(double v) {
    if (v < fRadius) fThickness = v;
    Recalc();
}

bool TTraining8Target::IsValidGeometry(double base, double radius, double thickness) {
    // Written so that NaN fails every comparison and is refused.
    return std::isfinite(base) && 0 < thickness && thickness <= radius && radius <= base / 2;
}

bool TTraining8Target::SetGeometry(double base, double radius, double thickness) {
    if (!IsValidGeometry(base, radius, thickness)) return false;
    fBase = base;
    fRadius = radius;
    fThickness = thickness;
    Recalc();
    return true;
}

void TTraining8Target::Recalc() {
    fRX = fBase / 2;
    fR = fRadius;
    fW = fThickness;
    fRI = fR - fW;
    fRO = fR + fW;
    // Outside the valid geometry the square roots below have no meaning (and a
    // zero radius or base would divide by zero): leave the tangent points at 0.
    fX0 = fX2 = fY2 = fX3 = fY3 = 0;
    if (!HasValidGeometry()) return;
    fX0 = (1 - fRI / fR) * (fBase / 2);
    double t = fRI * 2 * fR / fBase;
    fX3 = fBase / 2 - t;
    // With Radius = Base / 2 the arguments are 0 in exact arithmetic; rounding
    // can leave them a hair below, which must not turn into NaN.
    fY3 = std::sqrt(std::max(0.0, fRI * fRI - t * t));
    t = fRO * 2 * fR / fBase;
    fX2 = fBase / 2 - t;
    fY2 = std::sqrt(std::max(0.0, fRO * fRO - t * t));
}

namespace {
bool InTriangle(double apexX, double x2, double y2, double x, double y) {
    const std::array<TPoint2D, 3> tri{MakePoint2D(apexX, 0), MakePoint2D(x2, y2),
                                      MakePoint2D(x2, -y2)};
    return PointInPolygon(tri, x, y);
}
} // namespace

int32_t TTraining8Target::GetAreaCode(double x, double y) const {
    if (!HasValidGeometry()) return -1;
    // A point without a position lies on no figure (every comparison with NaN fails).
    if (!std::isfinite(x) || !std::isfinite(y)) return -1;
    x = std::fabs(x);
    const double d = std::sqrt((x - fRX) * (x - fRX) + y * y);
    if (d > fRO && !InTriangle(-fX0, fX2, fY2, x, y)) return -1;
    if (d < fRI) return -1;
    if (InTriangle(fX0, fX3, fY3, x, y)) return -1;
    return 0;
}

double TTraining8Target::GetRingSize(double) const {
    return fBlankWidth;
}

namespace {
// Maps figure millimetres to pixels, each coordinate rounded on its own.
struct TFigureMap {
    int32_t cx, cy;
    double sx, sy;
    bool rotate;
    TPoint operator()(double u, double v) const {
        if (rotate) return TPoint{Offset(cx, v * sx), Offset(cy, u * sy)};
        return TPoint{Offset(cx, u * sx), Offset(cy, -(v * sy))};
    }
    static int32_t Offset(int32_t c, double v) { return TBaseTarget::Offset(c, v); }
};

// One loop's outline: from the apex along one tangent to the circle, round its
// far side and back along the other tangent. side is +1 for the right loop.
TRegion LoopRegion(const TFigureMap& map, int side, double apexX, double tx, double ty, double rx,
                   double radius) {
    const TPoint apex = map(side * apexX, 0);
    const TPoint start = map(side * tx, -ty);
    const TPoint end = map(side * tx, ty);
    const TPoint c1 = map(side * rx - radius, -radius);
    const TPoint c2 = map(side * rx + radius, radius);
    const TRect box{std::min(c1.x, c2.x), std::min(c1.y, c2.y), std::max(c1.x, c2.x),
                    std::max(c1.y, c2.y)};
    // Both pixel mappings mirror the figure, so the right loop turns
    // counter-clockwise on the screen and the left one clockwise.
    TPath path;
    path.MoveTo(apex.x, apex.y);
    path.LineTo(start.x, start.y);
    path.ArcTo(box, start, end, side > 0 ? adCounterClockwise : adClockwise);
    path.LineTo(apex.x, apex.y);
    path.CloseFigure();
    return TRegion::FromPath(path);
}
} // namespace

std::optional<TRegion> TTraining8Target::FigureRegion(const TRect& ARect, double sx,
                                                      double sy) const {
    if (!HasValidGeometry()) return std::nullopt;
    const TFigureMap map{ARect.CenterX(), ARect.CenterY(), sx, sy, fRotate};
    TRegion figure = LoopRegion(map, +1, -fX0, fX2, fY2, fRX, fRO);
    figure.Combine(LoopRegion(map, -1, -fX0, fX2, fY2, fRX, fRO), rgnOr);
    // Each hole lies inside the union, so exclusive-or removes it.
    figure.Combine(LoopRegion(map, +1, fX0, fX3, fY3, fRX, fRI), rgnXor);
    figure.Combine(LoopRegion(map, -1, fX0, fX3, fY3, fRX, fRI), rgnXor);
    return figure;
}

void TTraining8Target::DrawTarget(TCanvas& ACanvas, const TRect& ARect, double AScaleX,
                                  double AScaleY, TColor FgColor, TColor) const {
    FitScale(ARect, AScaleX, AScaleY, fBlankWidth, fBlankHeight);
    const std::optional<TRegion> figure = FigureRegion(ARect, AScaleX, AScaleY);
    if (!figure) return;
    ACanvas.Brush.Style = bsSolid;
    ACanvas.Brush.Color = FgColor;
    ACanvas.FillRgn(*figure);
}
