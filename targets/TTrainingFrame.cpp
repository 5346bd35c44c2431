/*
 * Implements a square frame target whose outer edge lies fBorder inside the blank and whose line
 * is fThickness wide. The setters and SetGeometry accept a change only while fBlankWidth/2 -
 * border > thickness, so the inner square keeps a positive half-width. GetAreaCode folds the point
 * into the first quadrant and tests it against the outer and inner squares. DrawTarget paints
 * those same two squares.
 */
#include "targets/TTrainingFrame.h"

#include "platform/TCanvas.h"
#include "platform/TLanguage.h"

#include <cmath>

TTrainingFrame::TTrainingFrame() {
    fType = 0x20008;
    fTag = "TRAINING8";
    fBlankWidth = 170.0;
    fBlankHeight = 170.0;
    fCaliber = 4.5;
    fDefaultTraceWidth = 1.0;
    fFracs = false;
    fDefaultF = 1.0;
    fDistance = 10.0;
    SetTexts(LANG_RUSSIAN, "Тренировочная мишень \"КВАДРАТ\"", "???", "Дистанция 10 метров");
    SetTexts(LANG_DEFAULT, "Training \"SQUARE\" target", "???", "Distance 10 meters");
}

void TTrainingFrame::SetBorder(double v) {
    // With the defaults (blank 170, thickness 25), a border is taken only when it is below 60.
    // Only the width is checked, not fBlankHeight.
    if (fBlankWidth / 2 - fThickness > v) fBorder = v;
}

void TTrainingFrame::SetThickness(double v) {
    if (fBlankWidth / 2 - fBorder > v) fThickness = v;
}

bool TTrainingFrame::IsValidGeometry(double thickness, double border) const {
    // std::isfinite rejects NaN and infinities, which the single setters let through.
    return std::isfinite(thickness) && std::isfinite(border) &&
           fBlankWidth / 2 - border > thickness;
}

bool TTrainingFrame::SetGeometry(double thickness, double border) {
    if (!IsValidGeometry(thickness, border)) return false;
    fThickness = thickness;
    fBorder = border;
    return true;
}

int32_t TTrainingFrame::GetAreaCode(double x, double y) const {
    const double a = fBlankWidth / 2 - fBorder;
    const double b = fBlankHeight / 2 - fBorder;
    x = std::fabs(x);
    y = std::fabs(y);
    if (x > a || y > b) return -1;
    // Both edges count as hits. With the defaults a = 65, so the line covers |x| or |y| from 40 to
    // 65: (50, 0) gives 0, (30, 10) falls in the hole and (70, 0) is off the frame, both -1.
    if (x >= a - fThickness || y >= b - fThickness) return 0;
    return -1;
}

double TTrainingFrame::GetRingSize(double) const {
    return fBlankWidth;
}

namespace {
// The sum is rounded as a whole here, unlike the other targets.
TRect CentredRect(const TRect& ARect, double a, double b, double sx, double sy) {
    const double cx = ARect.CenterX(), cy = ARect.CenterY();
    return TRect{TBaseTarget::Offset(0, cx - a * sx), TBaseTarget::Offset(0, cy - b * sy),
                 TBaseTarget::Offset(0, cx + a * sx), TBaseTarget::Offset(0, cy + b * sy)};
}
} // namespace

void TTrainingFrame::DrawTarget(TCanvas& ACanvas, const TRect& ARect, double AScaleX,
                                double AScaleY, TColor FgColor, TColor BkColor) const {
    FitScale(ARect, AScaleX, AScaleY, fBlankWidth, fBlankHeight);
    const double a = fBlankWidth / 2 - fBorder;
    const double b = fBlankHeight / 2 - fBorder;
    ACanvas.Brush.Style = bsSolid;
    ACanvas.Brush.Color = FgColor;
    ACanvas.FillRect(CentredRect(ARect, a, b, AScaleX, AScaleY));
    ACanvas.Brush.Color = BkColor;
    // Filling the inner square after the outer one leaves only the ring of width fThickness in
    // FgColor.
    ACanvas.FillRect(CentredRect(ARect, a - fThickness, b - fThickness, AScaleX, AScaleY));
}
