/*
 * Sets up the IPSC Classic target from four octagons in mm: fO is the outer edge, and fD, fC and
 * fA are the nested zones. Scoring tests the innermost zone first and gives area codes 5, 3 and 1.
 * The result string turns the results 50, 30 and 10 into letters. Drawing fills the outer octagon
 * with the paper colour, then the zones in cardboard colour, largest first, then writes the
 * letters.
 */
#include "targets/TIPSCClassicTarget.h"

#include "math/Round.h"
#include "platform/TCanvas.h"

namespace {
constexpr TColor kZoneColor = 0x5C97C5; // cardboard

// An octagon symmetric about both axes from its right half, top to bottom.
std::array<TPoint2D, 8> Octagon(double topX, double topY, double upperX, double upperY,
                                double lowerX, double lowerY, double bottomX, double bottomY) {
    // The points run clockwise from the top left, each left-hand point mirroring a right-hand one.
    return {MakePoint2D(-topX, topY),      MakePoint2D(topX, topY),
            MakePoint2D(upperX, upperY),   MakePoint2D(lowerX, lowerY),
            MakePoint2D(bottomX, bottomY), MakePoint2D(-bottomX, bottomY),
            MakePoint2D(-lowerX, lowerY),  MakePoint2D(-upperX, upperY)};
}
} // namespace

// Example: A is 50 mm wide at the top, 150 mm wide from 95 mm down to 10 mm, and 50 mm wide at -65
// mm; O spans 460 x 580 mm.
TIPSCClassicTarget::TIPSCClassicTarget()
    : fA(Octagon(25, 260, 75, 95, 75, 10, 25, -65)),
      fC(Octagon(75, 285, 150, 95, 150, -50, 50, -165)),
      fD(Octagon(75, 285, 225, 95, 225, -95, 75, -285)),
      fO(Octagon(80, 290, 230, 100, 230, -100, 80, -290)) {
    SetIdentity(idIPSCCLASSIC);
}

int32_t TIPSCClassicTarget::GetAreaCode(double x, double y) const {
    // The zones nest, so the first match from the inside is the best zone for the point.
    if (PointInPolygon(fA, x, y)) return 5;
    if (PointInPolygon(fC, x, y)) return 3;
    if (PointInPolygon(fD, x, y)) return 1;
    return 0;
}

std::string TIPSCClassicTarget::GetResultStr(double x, double y) const {
    switch (Get_Result(x, y)) {
    case 50:
        return "A";
    case 30:
        return "C";
    case 10:
        return "D";
    default:
        // Any other result, a miss included, shows nothing.
        return "";
    }
}

void TIPSCClassicTarget::DrawLetters(TCanvas& ACanvas, const TRect& ARect, double sx,
                                     double sy) const {
    ACanvas.Brush.Style = bsClear;
    ACanvas.Font.Name = "Arial";
    ACanvas.Font.Bold = true;
    ACanvas.Font.Italic = false;
    ACanvas.Font.Color = clBlack;
    ACanvas.Font.Height = -Round(sy * 15);
    // Each letter centred in its part of the zone at the height of the zones'
    // widest corners, its bottom edge 95 mm above the centre.
    const struct {
        const char* text;
        double x;
    } letters[] = {{"D", -187.5}, {"C", -112.5}, {"A", 0}, {"C", 112.5}, {"D", 187.5}};
    // Pixels grow downwards, so subtracting 95 mm puts this line above the centre; each letter's
    // top then sits one text height above it.
    const int32_t bottom = Offset(ARect.CenterY(), -(95 * sy));
    for (const auto& l : letters) {
        const TSize size = ACanvas.TextExtent(l.text);
        const int32_t x = Offset(ARect.CenterX(), l.x * sx);
        ACanvas.TextOut(x - size.cx / 2, bottom - size.cy, l.text);
    }
}

void TIPSCClassicTarget::DrawTarget(TCanvas& ACanvas, const TRect& ARect, double AScaleX,
                                    double AScaleY, TColor, TColor BkColor) const {
    FitScale(ARect, AScaleX, AScaleY, fBlankWidth, fBlankHeight);
    PaintBackground(ACanvas, ARect, BkColor);
    ACanvas.Pen = TPen{clBlack, Round(AScaleX * 1.5), psSolid, pmCopy};
    // With no paper colour, the outer octagon is only outlined.
    ACanvas.Brush.Style = BkColor == clNoColor ? bsClear : bsSolid;
    ACanvas.Brush.Color = BkColor;
    ACanvas.Polygon(ToPixels(fO, ARect, AScaleX, AScaleY));
    ACanvas.Brush.Style = bsSolid;
    ACanvas.Brush.Color = kZoneColor;
    // Drawn largest first, so each inner zone covers the middle of the zone around it and the
    // nested outlines stay visible.
    for (const TZone* zone : {&fD, &fC, &fA})
        ACanvas.Polygon(ToPixels(*zone, ARect, AScaleX, AScaleY));
    DrawLetters(ACanvas, ARect, AScaleX, AScaleY);
}
