/*
 * Sets up the PM target on the chest silhouette. Scoring first requires the point to lie inside
 * the cut-square shape, then counts 50 mm bands from the centre, from 10 inside 50 mm down to 6.
 * Drawing outlines the silhouette and, with score rings on, fills ring bands clipped to the
 * silhouette and writes the numbers 6 to 9 between them. GetTemplate returns a fixed set of
 * flagged reference points.
 */
#include "targets/TPMTarget.h"

#include "math/Round.h"
#include "platform/TCanvas.h"
#include "platform/TRegion.h"
#include "targets/TChestTarget.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

TPMTarget::TPMTarget() {
    SetIdentity(idPM25);
}

double TPMTarget::GetRingSize(double r) const {
    // Ring 10 is 100 mm across and each lower ring 100 mm more, so ring 6 is 500 mm.
    if (r >= 6 && r <= 10) return (10 - r) * 100 + 100;
    return std::max(fBlankWidth, fBlankHeight);
}

int32_t TPMTarget::Get_Result(double x, double y) const {
    if (!TChestTarget::kShape.Contains(x, y)) return 0;
    const double d = std::sqrt(x * x + y * y);
    // Inside the silhouette d is at most about 280 mm, so the conversion is safe.
    const int32_t v = 100 - 10 * int32_t(std::trunc(d / 50));
    // Example: d = 120 truncates to 2, giving 100 - 20 = 80; from d = 250 the value drops below 60
    // and is a miss.
    return v >= 60 ? v : 0;
}

TTargetTemplate TPMTarget::GetTemplate() const {
    TTargetTemplate t;
    AddTemplateItem(t, 1, 0, 0);
    // The points on the axes keep the floating-point results of cos and sin.
    const double quarter = 90 * std::numbers::pi / 180;
    // Four points on the axes at 350 mm with flag 0 and four at 125 mm with flag 1, starting on
    // the positive x axis and turning counter-clockwise.
    for (auto [radius, flag] : {std::pair{350.0, 0}, {125.0, 1}})
        for (int k = 0; k < 4; ++k)
            AddTemplateItem(t, uint8_t(flag), radius * std::cos(k * quarter),
                            radius * std::sin(k * quarter));
    AddTemplateItem(t, 1, 125, 125);
    AddTemplateItem(t, 1, -125, 125);
    AddTemplateItem(t, 0, 350, 350);
    AddTemplateItem(t, 0, -350, 350);
    AddTemplateItem(t, 0, 200, -200);
    AddTemplateItem(t, 0, -200, -200);
    return t;
}

// Each ring is a line 1 mm wide, kept to the silhouette.
void TPMTarget::DrawRings(TCanvas& ACanvas, const TRect& ARect, double sx, double sy) const {
    const int32_t cx = ARect.CenterX(), cy = ARect.CenterY();
    auto disc = [&](double radius) {
        return TRegion::Ellipse({Offset(cx, -(radius * sx)), Offset(cy, -(radius * sy)),
                                 Offset(cx, radius * sx), Offset(cy, radius * sy)});
    };
    const auto outline = TChestTarget::kShape.Outline();
    const std::vector<TPoint> silhouette = ToPixels(outline, ARect, sx, sy);
    const TRegion body = TRegion::Polygon(silhouette);
    for (int r = 6; r <= 10; ++r) {
        const double radius = GetRingSize(r) / 2;
        TRegion ring = disc(radius + 0.5);
        ring.Combine(disc(radius - 0.5), rgnDiff).Combine(body, rgnAnd);
        // Fills with the current brush, which DrawTarget sets to the ink colour before calling.
        ACanvas.FillRgn(ring);
    }
}

void TPMTarget::DrawRingNumbers(TCanvas& ACanvas, const TRect& ARect, double sx, double sy) const {
    const int32_t cx = ARect.CenterX(), cy = ARect.CenterY();
    ACanvas.Brush.Style = bsClear;
    ACanvas.Font.Name = "Arial";
    ACanvas.Font.Bold = false;
    ACanvas.Font.Italic = false;
    ACanvas.Font.Height = -Round(sy * 20);
    for (int r = 6; r <= 9; ++r) {
        const double dist = (9 - r) * 50 + 75; // between ring r and ring r + 1
        // Example: r = 6 gives 225 mm, between the 250 mm and 200 mm radii of rings 6 and 7.
        TextAround(ACanvas, cx, cy, dist * sx, dist * sy, std::to_string(r));
    }
}

void TPMTarget::DrawTarget(TCanvas& ACanvas, const TRect& ARect, double AScaleX, double AScaleY,
                           TColor FgColor, TColor) const {
    // Fits the whole blank into ARect, not the largest ring.
    FitScale(ARect, AScaleX, AScaleY, fBlankWidth, fBlankHeight);
    // The silhouette outline is 2 mm wide at the horizontal scale.
    ACanvas.Pen = TPen{FgColor, Round(AScaleX * 2), psSolid, pmCopy};
    ACanvas.Brush.Style = bsClear;
    ACanvas.Polygon(ToPixels(TChestTarget::kShape.Outline(), ARect, AScaleX, AScaleY));
    // Without score rings only the silhouette outline is drawn.
    if (!fDrawScoreRings) return;
    ACanvas.Brush.Style = bsSolid;
    ACanvas.Brush.Color = FgColor;
    DrawRings(ACanvas, ARect, AScaleX, AScaleY);
    // The ink colour is set here because DrawRingNumbers sets no font colour.
    ACanvas.Font.Color = FgColor;
    DrawRingNumbers(ACanvas, ARect, AScaleX, AScaleY);
}
