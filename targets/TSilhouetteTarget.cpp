/*
 * Tests and draws cut-square silhouettes and supplies the scoring, sizing and painting steps
 * shared by silhouette targets. Paper millimetres, with y up, become pixels about the centre of
 * ARect with y negated, because screen rows grow downwards. DrawSilhouette fits the scales before
 * the polygon is converted, since the conversion uses them.
 */
#include "targets/TSilhouetteTarget.h"

#include "platform/TCanvas.h"

#include <cmath>

bool TCutSquare::Contains(double x, double y) const {
    const double ax = std::fabs(x);
    // Edges count as hits, and so does the shoulder line itself; only points strictly above it and
    // strictly beyond the head are cut. With HalfWidth 100, Shoulder 50 and HeadHalfWidth 30, (40,
    // 40) is inside and (40, 60) is outside.
    return ax <= HalfWidth && std::fabs(y) <= HalfHeight && !(y > Shoulder && ax > HeadHalfWidth);
}

std::array<TPoint2D, 8> TCutSquare::Outline() const {
    const double w = HalfWidth, h = HalfHeight, s = Shoulder, head = HeadHalfWidth;
    // The eight corners run counter-clockwise in paper coordinates, starting at the bottom left,
    // going up the right side and round the head.
    return {MakePoint2D(-w, -h),   MakePoint2D(w, -h),   MakePoint2D(w, s),
            MakePoint2D(head, s),  MakePoint2D(head, h), MakePoint2D(-head, h),
            MakePoint2D(-head, s), MakePoint2D(-w, s)};
}

std::vector<TPoint> ToPixels(std::span<const TPoint2D> poly, const TRect& ARect, double sx,
                             double sy) {
    const int32_t cx = ARect.CenterX(), cy = ARect.CenterY();
    std::vector<TPoint> pts;
    pts.reserve(poly.size());
    for (const TPoint2D& p : poly)
        pts.push_back({TBaseTarget::Offset(cx, p.x * sx), TBaseTarget::Offset(cy, -(p.y * sy))});
    return pts;
}

TRect ToPixelBox(const TRect& ARect, double sx, double sy, double left, double bottom, double right,
                 double top) {
    const int32_t cx = ARect.CenterX(), cy = ARect.CenterY();
    return {TBaseTarget::Offset(cx, left * sx), TBaseTarget::Offset(cy, -(top * sy)),
            TBaseTarget::Offset(cx, right * sx), TBaseTarget::Offset(cy, -(bottom * sy))};
}

int32_t TSilhouetteTarget::Get_Result(double x, double y) const {
    const int32_t area = GetAreaCode(x, y);
    // Area codes of zero or below are misses; area 1 scores 10.
    return area > 0 ? area * 10 : 0;
}

// Every silhouette blank stands upright or is square: its height is its size.
double TSilhouetteTarget::GetRingSize(double) const {
    return fBlankHeight;
}

void TSilhouetteTarget::PaintBackground(TCanvas& ACanvas, const TRect& ARect, TColor BkColor) {
    if (BkColor == clNoColor) return;
    ACanvas.Brush.Style = bsSolid;
    ACanvas.Brush.Color = BkColor;
    ACanvas.FillRect(ARect);
}

void TSilhouetteTarget::FillPolygon(TCanvas& ACanvas, const TRect& ARect, double sx, double sy,
                                    std::span<const TPoint2D> poly, TColor color) {
    // The pen takes the fill colour so the polygon's outline cannot differ from its fill.
    ACanvas.Pen = TPen{color, 1, psSolid, pmCopy};
    ACanvas.Brush.Style = bsSolid;
    ACanvas.Brush.Color = color;
    ACanvas.Polygon(ToPixels(poly, ARect, sx, sy));
}

void TSilhouetteTarget::DrawSilhouette(TCanvas& ACanvas, const TRect& ARect, double& sx, double& sy,
                                       TColor BkColor, std::span<const TPoint2D> poly) const {
    FitScale(ARect, sx, sy, fBlankWidth, fBlankHeight);
    PaintBackground(ACanvas, ARect, BkColor);
    FillPolygon(ACanvas, ARect, sx, sy, poly, kSilhouetteColor);
}

int32_t TCutSquareTarget::GetAreaCode(double x, double y) const {
    return fShape.Contains(x, y) ? 1 : 0;
}

void TCutSquareTarget::DrawTarget(TCanvas& ACanvas, const TRect& ARect, double AScaleX,
                                  double AScaleY, TColor, TColor BkColor) const {
    // The scales are local copies, so the fitted values go no further. FgColor is unused, and the
    // silhouette always takes kSilhouetteColor.
    DrawSilhouette(ACanvas, ARect, AScaleX, AScaleY, BkColor, fShape.Outline());
}
