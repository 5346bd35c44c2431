/*
 * Draws three rings that grow outward from the shot, each starting a third of the stages after the
 * previous one. They are drawn in XOR mode, so drawing a ring a second time takes it away again.
 */
#include "view/TShotAnimation.h"

#include "math/Round.h"
#include "platform/TCanvas.h"
#include "view/Pixels.h"

void TShotAnimation::StartAnimation(float X, float Y) {
    TTargetAnimation::StartAnimation(X, Y);
    fStages = 15;
}

TPoint TShotAnimation::Centre(float Ratio) const {
    // The shot position is scaled by Ratio around origin 0, with both coordinates clamped to the
    // pixel range.
    return TPoint{OffsetPx(0, double(fX) * Ratio), OffsetPx(0, double(Ratio) * fY)};
}

void TShotAnimation::DrawAnimation(TCanvas& C, float Ratio) {
    if (fCounter >= fStages) return;
    C.Brush.Style = bsClear;
    C.Pen.Width = 5;
    C.Pen.Style = psSolid;
    C.Pen.Color = 0x00FFFF;
    C.Pen.Mode = pmXor;
    const TPoint c = Centre(Ratio);
    // Example: with 15 stages at counter 6, the rings are -8 (skipped), 2 and 12. Only values
    // 1..30 are drawn.
    const int32_t rings[3] = {(fCounter - (fStages * 2) / 3) * 2, (fCounter - fStages / 3) * 2,
                              fCounter * 2};
    for (int32_t k : rings) {
        if (k <= 0 || k > fStages * 2) continue;
        const int32_t r = OffsetPx(0, double(Ratio) * k * fFactor);
        fRect = TRect{c.x - r, c.y - r, c.x + r, c.y + r};
        C.Ellipse(fRect);
    }
    C.Pen.Mode = pmCopy;
    C.Pen.Width = 1;
    fRect.Right = fRect.Left;
}

TRect TShotAnimation::GetAnimationRect(float Ratio) {
    // The radius of the newest ring plus a 5-pixel margin for the 5-pixel pen.
    const int32_t c = OffsetPx(5, double(Ratio) * fCounter * fFactor);
    const TPoint p = Centre(Ratio);
    return TRect{p.x - c, p.y - c, p.x + c, p.y + c};
}
