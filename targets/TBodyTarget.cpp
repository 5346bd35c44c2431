/*
 * Builds the full-figure target from a ten-point polygon in mm. The polygon is used for scoring,
 * where a point inside is area 1 and any other point is 0, and for drawing through DrawSilhouette
 * with the paper colour.
 */
#include "targets/TBodyTarget.h"

// Runs clockwise from the top of the head: the head is 230 mm wide down to 570 mm, the shoulders
// 500 mm wide, narrowing below -250 mm to 250 mm at the feet.
TBodyTarget::TBodyTarget()
    : fPoly{MakePoint2D(-115, 750),  MakePoint2D(115, 750),   MakePoint2D(115, 570),
            MakePoint2D(250, 570),   MakePoint2D(250, -250),  MakePoint2D(125, -750),
            MakePoint2D(-125, -750), MakePoint2D(-250, -250), MakePoint2D(-250, 570),
            MakePoint2D(-115, 570)} {
    SetIdentity(idBODY);
}

int32_t TBodyTarget::GetAreaCode(double x, double y) const {
    return PointInPolygon(fPoly, x, y) ? 1 : 0;
}

void TBodyTarget::DrawTarget(TCanvas& ACanvas, const TRect& ARect, double AScaleX, double AScaleY,
                             TColor, TColor BkColor) const {
    DrawSilhouette(ACanvas, ARect, AScaleX, AScaleY, BkColor, fPoly);
}
