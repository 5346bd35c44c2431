/*
 * Sets up the 10 m air pistol ring target: its identity, a 170 mm square blank, 4.5 mm calibre and
 * texts in two languages. Scoring turns the distance from the centre into tenths of a point.
 * Drawing fits the outer ring into the rectangle, draws the open rings 1 to 6 and a filled black
 * disc, then draws rings 8 to 10 and a centre circle in the paper colour, and writes the numbers 1
 * to 8 on the four axes.
 */
#include "targets/TAPTarget.h"

#include "math/Round.h"
#include "platform/TCanvas.h"
#include "platform/TLanguage.h"

#include <algorithm>
#include <cmath>
#include <string>

TAPTarget::TAPTarget() {
    fGUID = GuidFromString("{EE802967-C378-4ed8-B61A-609EC5061BBD}");
    fType = 1;
    fTag = "AP10";
    fBlankWidth = 170;
    fBlankHeight = 170;
    fCaliber = 4.5;
    fDistance = 10;
    fFracs = true;
    fDefaultF = 15;
    fDefaultTraceWidth = 1.0;
    fBlackSize = 59.5;
    SetTexts(LANG_DEFAULT, "Air pistol", "Caliber 4.5 mm", "Distance 10 meters");
    SetTexts(LANG_RUSSIAN, "Пневматический пистолет", "Калибр 4.5 мм", "Дистанция 10 метров");
}

double TAPTarget::GetRingSize(double r) const {
    // The diameter shrinks by 16 mm per ring, from 155.5 mm at ring 1 to 11.5 mm at ring 10; r = 7
    // gives 3 * 16 + 11.5 = 59.5 mm, the black disc.
    if (r >= 1 && r <= 10) return (10 - r) * 16 + 11.5;
    // Outside rings 1 to 10 the larger blank side is returned, 170 mm.
    return std::max(fBlankWidth, fBlankHeight);
}

int32_t TAPTarget::Get_Result(double x, double y) const {
    const double d = std::sqrt(x * x + y * y);
    // Limits are applied to the real value, so that no NaN or huge distance is
    // ever converted to an integer.
    const double v = std::trunc((11 - d / 8) * 10);
    // Anything below 1.0, NaN included, is a miss.
    if (!(v >= 10)) return 0;
    // A centre hit would give 110, so it is held at 10.9.
    if (v > 109) return 109;
    return int32_t(v);
}

void TAPTarget::DrawCircle(TCanvas& ACanvas, int32_t cx, int32_t cy, double radius, double sx,
                           double sy) const {
    // The bounding box of a circle of radius mm, scaled separately on each axis around (cx, cy).
    ACanvas.Ellipse(Offset(cx, -(radius * sx)), Offset(cy, -(radius * sy)), Offset(cx, radius * sx),
                    Offset(cy, radius * sy));
}

void TAPTarget::DrawRingNumbers(TCanvas& ACanvas, int32_t cx, int32_t cy, double sx, double sy,
                                TColor FgColor, TColor BkColor) const {
    ACanvas.Brush.Style = bsClear;
    ACanvas.Font.Name = "Arial";
    ACanvas.Font.Bold = false;
    ACanvas.Font.Italic = false;
    // The numbers are 2 mm high at the vertical scale.
    ACanvas.Font.Height = -Round(sy * 2);
    for (int r = 1; r <= 8; ++r) {
        // Numbers 7 and 8 lie inside the 29.75 mm black disc, so they take the paper colour.
        ACanvas.Font.Color = r >= 7 ? BkColor : FgColor;
        const std::string text = std::to_string(r);
        const TSize size = ACanvas.TextExtent(text);
        // Places number r between the line radii of rings r and r + 1: r = 1 gives 73.25 mm,
        // between 77.75 and 69.75 mm.
        const double dist = (9 - r) * 8 + 9.25;
        const TPoint at[4] = {{Offset(cx, -(dist * sx)), cy},
                              {Offset(cx, dist * sx), cy},
                              {cx, Offset(cy, -(dist * sy))},
                              {cx, Offset(cy, dist * sy)}};
        for (const TPoint& p : at)
            ACanvas.TextOut(p.x - size.cx / 2, p.y - size.cy / 2, text);
    }
}

void TAPTarget::DrawTarget(TCanvas& ACanvas, const TRect& ARect, double AScaleX, double AScaleY,
                           TColor FgColor, TColor BkColor) const {
    // Fits the 155.5 mm outer ring into ARect, not the blank.
    FitScale(ARect, AScaleX, AScaleY, GetRingSize(1), GetRingSize(1));
    const int32_t cx = ARect.CenterX(), cy = ARect.CenterY();
    ACanvas.Pen.Style = psSolid;
    ACanvas.Pen.Mode = pmCopy;
    ACanvas.Pen.Color = FgColor;
    // Without score rings only the black aiming disc is drawn.
    if (!fDrawScoreRings) {
        ACanvas.Pen.Width = 1;
        ACanvas.Brush.Style = bsSolid;
        ACanvas.Brush.Color = FgColor;
        DrawCircle(ACanvas, cx, cy, 29.75, AScaleX, AScaleY);
        return;
    }
    ACanvas.Pen.Width = Round(AScaleX * 0.1);
    ACanvas.Brush.Style = bsClear;
    // Rings 1 to 6 lie outside the black disc; ring 7 is the disc's own edge, at 29.75 mm.
    for (int r = 1; r <= 6; ++r)
        DrawCircle(ACanvas, cx, cy, (10 - r) * 8 + 5.75, AScaleX, AScaleY);
    ACanvas.Brush.Style = bsSolid;
    ACanvas.Brush.Color = FgColor;
    DrawCircle(ACanvas, cx, cy, 29.75, AScaleX, AScaleY);
    // Rings 8 to 10 are drawn largest first, with the black fill and a paper-coloured pen, so each
    // line shows on the black.
    ACanvas.Pen.Color = BkColor;
    for (int r = 8; r <= 10; ++r)
        DrawCircle(ACanvas, cx, cy, (10 - r) * 8 + 5.75, AScaleX, AScaleY);
    ACanvas.Pen.Width = Round(AScaleX * 0.05);
    // A 5 mm circle marks the centre, using the thinner 0.05 mm pen.
    DrawCircle(ACanvas, cx, cy, 2.5, AScaleX, AScaleY);
    DrawRingNumbers(ACanvas, cx, cy, AScaleX, AScaleY, FgColor, BkColor);
}
