/*
 * Scores and draws the round ISSF ring targets from one constant TRingFace row each, so each
 * concrete class only picks its row and its identity. Get_Result turns the shot's distance from
 * the centre into tenths, GetRingSize gives ring diameters, and DrawTarget paints in a fixed order
 * that its later steps depend on. The faces have static storage duration, which the reference
 * member fFace relies on.
 */
#include "targets/TRingTarget.h"

#include "math/Round.h"
#include "platform/TCanvas.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {
using enum TInnerMark;

// clang-format off
//                       ring size        result                   picture: pen  ink  black   paper rings  outset  inner mark          numbers
//                       step  r10  first split ten  ring  low     factor     to   radius  from  to                                from to paper offset height
const TRingFace faceAP  {16,  11.5, 1,    false, 8,   0,    10,    0.1,       6,   29.75,  8,    10,    0,      InkDisc,    2.5,  0.05, 1, 8, 7,   9.25,  2};
const TRingFace faceAR  {5,   0.5,  1,    false, 2.5, 0,    10,    0.15,      3,   15.25,  5,    9,     0,      PaperDot,   0.25, 0.15, 1, 8, 4,   1.5,   1.5};
const TRingFace faceSBR {16,  10.4, 1,    false, 8,   0,    10,    0.25,      3,   56.2,   4,    10,    0.05,   PaperCircle, 2.5, 0.2,  1, 8, 4,   9.2,   5};
// This face and faceRFP are the only split ones. With a 5.6 mm calibre (h = 2.8), d = 10 gives d +
// h = 12.8 <= 25, so (11 - 10 / 27.8) * 10 = 106.4 and the result is 106. d = 30 gives (10 - 2.2 /
// 25) * 10 = 99.12 and the result is 99.
const TRingFace faceSBP {50,  50,   1,    true,  25,  25,   10,    0.35,      6,   100,    8,    10,    0,      None,       0,    0,    1, 9, 7,   37.5,  10};
// Rings 5 to 10 all lie on the black; the inner ten (50 mm) is outlined in paper.
const TRingFace faceRFP {80,  100,  5,    true,  50,  40,   50,    0.35,      4,   250,    6,    10,    0,      PaperCircle, 25,  0.35, 5, 9, 5,   70,    12};
// clang-format on
} // namespace

TAPTarget::TAPTarget() : TRingTarget(faceAP) {
    SetIdentity(idAP10);
}
TARTarget::TARTarget() : TRingTarget(faceAR) {
    SetIdentity(idAR10);
}
TSBRTarget::TSBRTarget() : TRingTarget(faceSBR) {
    SetIdentity(idSBR50);
}
TSBPTarget::TSBPTarget() : TRingTarget(faceSBP) {
    SetIdentity(idSBP50);
}
// TSPTarget derives from TSBPTarget, so faceSBP and idSBP50 are applied by the base constructor
// first, and only the identity is replaced here.
TSPTarget::TSPTarget() {
    SetIdentity(idSP25); // keeps the GUID of the 50 m pistol target
}
TRFPTarget::TRFPTarget() : TRingTarget(faceRFP) {
    SetIdentity(idRFP25);
}

double TRingTarget::GetRingSize(double r) const {
    // On faceAP ring 1 is (10 - 1) * 16 + 11.5 = 155.5 mm and ring 10 is 11.5 mm. Values outside
    // FirstRing..10 fall back to the larger blank side. faceRFP's rings start at 5, so
    // DrawTarget's GetRingSize(1) fits its whole 550 mm blank.
    if (r >= fFace.FirstRing && r <= 10) return (10 - r) * fFace.RingStep + fFace.Ring10;
    return std::max(fBlankWidth, fBlankHeight);
}

int32_t TRingTarget::Get_Result(double x, double y) const {
    const double d = std::sqrt(x * x + y * y);
    const double h = fCaliber / 2;
    double v;
    // Plain scoring on faceAP (Ten 8, Low 10): d = 4 gives (11 - 0.5) * 10 = 105, d = 80 gives 10,
    // and d = 88 gives 0, a miss.
    if (!fFace.Split)
        v = std::trunc((11 - d / fFace.Ten) * 10);
    else if (d + h <= fFace.Ten)
        v = std::trunc((11 - d / (h + fFace.Ten)) * 10);
    else
        v = std::trunc((10 - (d - h - fFace.Ten) / fFace.Ring) * 10);
    // Limits are applied to the real value, so that no NaN or huge distance is
    // ever converted to an integer.
    if (!(v >= fFace.Low)) return 0;
    // A shot at the very centre gives 110 on every face, so this cap is what holds the top result
    // to 109.
    if (v > 109) return 109;
    return int32_t(v);
}

void TRingTarget::DrawCircle(TCanvas& ACanvas, int32_t cx, int32_t cy, double radius, double sx,
                             double sy) {
    ACanvas.Ellipse(Offset(cx, -(radius * sx)), Offset(cy, -(radius * sy)), Offset(cx, radius * sx),
                    Offset(cy, radius * sy));
}

void TRingTarget::DrawInnerMark(TCanvas& ACanvas, int32_t cx, int32_t cy, double sx, double sy,
                                TColor BkColor) const {
    if (fFace.Inner == None) return;
    ACanvas.Pen.Color = BkColor;
    ACanvas.Pen.Width = Round(sx * fFace.InnerPenFactor);
    // The brush is left as DrawTarget set it for the black. An InkDisc is therefore filled with
    // ink and outlined in paper, a PaperDot is filled with paper, and a PaperCircle is only
    // outlined in paper.
    if (fFace.Inner == PaperDot) ACanvas.Brush.Color = BkColor;
    if (fFace.Inner == PaperCircle) ACanvas.Brush.Style = bsClear;
    DrawCircle(ACanvas, cx, cy, fFace.InnerRadius, sx, sy);
}

void TRingTarget::DrawRingNumbers(TCanvas& ACanvas, int32_t cx, int32_t cy, double sx, double sy,
                                  TColor FgColor, TColor BkColor) const {
    ACanvas.Brush.Style = bsClear;
    ACanvas.Font.Name = "Arial";
    ACanvas.Font.Bold = false;
    ACanvas.Font.Italic = false;
    ACanvas.Font.Height = -Round(sy * fFace.NumberHeight);
    for (int r = fFace.FirstNumber; r <= fFace.LastNumber; ++r) {
        ACanvas.Font.Color = r >= fFace.FirstPaperNumber ? BkColor : FgColor;
        // dist is the radius of ring r + 1 plus NumberOffset - Ring10 / 2. On faceAP number 1
        // stands 8 * 8 + 9.25 = 73.25 mm out, 3.5 mm outside ring 2's outline.
        const double dist = (9 - r) * fFace.RingStep / 2 + fFace.NumberOffset;
        TextAround(ACanvas, cx, cy, dist * sx, dist * sy, std::to_string(r));
    }
}

void TRingTarget::DrawTarget(TCanvas& ACanvas, const TRect& ARect, double AScaleX, double AScaleY,
                             TColor FgColor, TColor BkColor) const {
    FitScale(ARect, AScaleX, AScaleY, GetRingSize(1), GetRingSize(1));
    const int32_t cx = ARect.CenterX(), cy = ARect.CenterY();
    ACanvas.Pen.Style = psSolid;
    ACanvas.Pen.Mode = pmCopy;
    ACanvas.Pen.Color = FgColor;
    if (!fDrawScoreRings) {
        ACanvas.Pen.Width = 1;
        ACanvas.Brush.Style = bsSolid;
        ACanvas.Brush.Color = FgColor;
        DrawCircle(ACanvas, cx, cy, fFace.BlackRadius, AScaleX, AScaleY);
        return;
    }
    ACanvas.Pen.Width = Round(AScaleX * fFace.PenFactor);
    ACanvas.Brush.Style = bsClear;
    for (int r = fFace.FirstRing; r <= fFace.LastInkRing; ++r)
        DrawCircle(ACanvas, cx, cy, GetRingSize(r) / 2, AScaleX, AScaleY);
    // The black is filled after the ink rings and covers their inner parts. The paper outlines,
    // inner mark and numbers must come after it to show on the black.
    ACanvas.Brush.Style = bsSolid;
    ACanvas.Brush.Color = FgColor;
    DrawCircle(ACanvas, cx, cy, fFace.BlackRadius, AScaleX, AScaleY);
    ACanvas.Pen.Color = BkColor;
    for (int r = fFace.FirstPaperRing; r <= fFace.LastPaperRing; ++r)
        DrawCircle(ACanvas, cx, cy, GetRingSize(r) / 2 + fFace.PaperOutset, AScaleX, AScaleY);
    DrawInnerMark(ACanvas, cx, cy, AScaleX, AScaleY, BkColor);
    DrawRingNumbers(ACanvas, cx, cy, AScaleX, AScaleY, FgColor, BkColor);
}
