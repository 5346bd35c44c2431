/*
 * Steps an animation through its stages and reports the area each step covers, so the view can
 * redraw just that region.
 */
#include "view/TTargetAnimation.h"

#include <algorithm>

void TTargetAnimation::StartAnimation(float X, float Y) {
    fCounter = 0;
    fStages = 0;
    fX = X;
    fY = Y;
}

namespace {
TRect Union(const TRect& a, const TRect& b) {
    // An empty rectangle is skipped, so the union does not stretch to include it.
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    return TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                 std::max(a.Bottom, b.Bottom)};
}
} // namespace

bool TTargetAnimation::UpdateAnimation(float Ratio, TRect& ARect, bool& /*Redraw*/) {
    const bool alive = fCounter < fStages;
    ARect = GetAnimationRect(Ratio);
    ++fCounter;
    // While stages remain, ARect spans the areas before and after the counter moves.
    if (fCounter < fStages) ARect = Union(ARect, GetAnimationRect(Ratio));
    return alive;
}
