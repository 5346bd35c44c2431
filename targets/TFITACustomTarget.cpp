/*
 * Sets up the archery faces. The base class holds the colours and three face sizes; GetRingSize
 * derives each zone's diameter from the zone width, and Get_Result counts zones from the centre in
 * whole points. Each subclass loads an identity row and its face sizes. The compound face also
 * overrides scoring for its inner ten.
 */
#include "targets/TFITACustomTarget.h"

#include "math/Round.h"
#include "platform/TCanvas.h"

#include <cmath>

namespace {
// Points from the zone count: 10 * Trunc(11 - d / zone) within the ten zones,
// then 9 or less gives 0 and more than 100 gives 100. Limits are applied to the
// real value, so no NaN is ever converted to an integer.
int32_t Limited(double v) {
    // A value of 9 or less, or NaN, is a miss.
    if (!(v > 9)) return 0;
    if (v > 100) return 100;
    return int32_t(v);
}
} // namespace

TFITACustomTarget::TFITACustomTarget() {
    fType = tsArchery;
    SetDefaultColors();
}

void TFITACustomTarget::SetDefaultColors() {
    fBlackColor = 0;
    fBlueColor = 0xE2BC00;
    fRedColor = 0x2C35E5;
    fYellowColor = 0x26E5F9;
}

void TFITACustomTarget::SetFace(double innerTen, double zone, double line) {
    fInnerTenSize = innerTen;
    fScoringZoneSize = zone;
    fScoreRingThickness = line;
}

double TFITACustomTarget::GetRingSize(double r) const {
    if (r < 1) return fBlankWidth;
    // Example with 61 mm zones: r = 1 gives 1220 mm and r = 10 gives 122 mm.
    if (r >= 10.5) return fInnerTenSize;
    return (11 - r) * fScoringZoneSize * 2;
}

int32_t TFITACustomTarget::Get_Result(double x, double y) const {
    const double d = std::sqrt(x * x + y * y);
    const double z = fScoringZoneSize;
    // Example with 61 mm zones: d = 100 gives 11 - 1.64 = 9.36, truncated to 9, so 90 points; any
    // d beyond 610 mm is a miss.
    return d <= 10 * z ? Limited(10 * std::trunc(11 - d / z)) : 0;
}

void TFITACustomTarget::DrawTarget(TCanvas& ACanvas, const TRect& ARect, double AScaleX,
                                   double AScaleY, TColor, TColor) const {
    // Fits the ring-1 diameter, the outer edge of the scoring face.
    FitScale(ARect, AScaleX, AScaleY, GetRingSize(1), GetRingSize(1));
    const int32_t cx = ARect.CenterX(), cy = ARect.CenterY();
    // The discs are drawn largest first, so each smaller disc covers the middle of the one before;
    // 10.5 adds the inner ten.
    const struct {
        double r;
        TColor fill;
    } discs[] = {{1, clWhite},      {2, clWhite},       {3, fBlackColor},    {4, fBlackColor},
                 {5, fBlueColor},   {6, fBlueColor},    {7, fRedColor},      {8, fRedColor},
                 {9, fYellowColor}, {10, fYellowColor}, {10.5, fYellowColor}};
    ACanvas.Pen.Style = psSolid;
    ACanvas.Pen.Mode = pmCopy;
    ACanvas.Brush.Style = bsSolid;
    for (const auto& disc : discs) {
        const double radius = GetRingSize(disc.r) / 2;
        ACanvas.Brush.Color = disc.fill;
        if (fDrawScoreRings) {
            // The line between the two black zones would vanish in black.
            ACanvas.Pen.Color = disc.r == 4 ? clWhite : clBlack;
            // The line width comes from the ring thickness in mm at the horizontal scale.
            ACanvas.Pen.Width = Round(fScoreRingThickness * AScaleX);
        } else {
            // Each disc is outlined in its own fill, so no ring lines show.
            ACanvas.Pen.Color = disc.fill;
            ACanvas.Pen.Width = 1;
        }
        ACanvas.Ellipse(Offset(cx, -(radius * AScaleX)), Offset(cy, -(radius * AScaleY)),
                        Offset(cx, radius * AScaleX), Offset(cy, radius * AScaleY));
    }
}

TFITA122Target::TFITA122Target() {
    SetIdentity(idFITA122);
    SetFace(61, 61, 1.0);
}

TFITA80Target::TFITA80Target() {
    SetIdentity(idFITA80);
    SetFace(40, 40, 0.6);
}

TFITA80CTarget::TFITA80CTarget() {
    SetIdentity(idFITA80C); // keeps the GUID of the 80 cm face
    SetFace(40, 40, 0.6);
}

int32_t TFITA80CTarget::Get_Result(double x, double y) const {
    const double d = std::sqrt(x * x + y * y);
    const double z = fScoringZoneSize;
    if (!(d <= 10 * z)) return 0;
    // The inner ten is compared by radius: a 40 mm diameter means d up to 20 mm scores 100.
    if (d <= fInnerTenSize / 2) return 100;
    if (d <= z) return 90;
    // Outside the ten zone the normal zone count applies: d = 100 with 40 mm zones gives 11 - 2.5
    // = 8.5, truncated to 8, so 80.
    return Limited(10 * std::trunc(11 - d / z));
}

TFITA40Target::TFITA40Target() {
    SetIdentity(idFITA40);
    SetFace(20, 20, 0.3);
}
