// Icons, the aim-point sprite and animations of TSimpleTarget.
#include "platform/TCanvas.h"
#include "platform/TTimer.h"
#include "targets/TBaseTarget.h"
#include "view/Pixels.h"
#include "view/TShotAnimation.h"
#include "view/TSimpleTarget.h"

#include <algorithm>
#include <cfloat>

namespace {
// A double as a float without the undefined behaviour of an out-of-range cast.
float ToSingle(double v) {
    // NaN is the only value unequal to itself and becomes 0; infinities and out-of-range values
    // are clamped to ±FLT_MAX before the cast.
    if (v != v) return 0;
    return float(std::clamp(v, double(-FLT_MAX), double(FLT_MAX)));
}
} // namespace

// Enabled icons that have a bitmap are laid out left to right from x = 2, each after the previous
// width plus fIconSpacing; widths 16 and 16 with spacing 4 give x = 2 and 22. PaintIcons and
// IconsArea share this walk, so the area matches what is drawn.
void TSimpleTarget::ForEachIcon(const std::function<void(const QImage&, int32_t x)>& f) const {
    int32_t x = 2;
    for (int32_t i = 0; i < fIcons.Count(); ++i) {
        const TTargetIcon* icon = fIcons.Items(i);
        if (!icon->Enabled() || !icon->Bitmap()) continue;
        f(*icon->Bitmap(), x);
        // The sum is taken in 64 bits, so the addition cannot overflow before ClampPx.
        x = ClampPx(int64_t(x) + icon->Bitmap()->width() + fIconSpacing);
    }
}

void TSimpleTarget::PaintIcons(TCanvas& canvas) {
    ForEachIcon([&](const QImage& image, int32_t x) { canvas.Draw(x, 2, image); });
}

QRect TSimpleTarget::IconsArea() const {
    QRect area;
    // The area starts empty, so with no drawable icons IconsArea returns an empty rect.
    ForEachIcon([&](const QImage& image, int32_t x) { area |= QRect(QPoint(x, 2), image.size()); });
    return area;
}

void TSimpleTarget::PaintAnimations(TCanvas& canvas) {
    for (const auto& a : fAnimations)
        a->DrawAnimation(canvas, ToSingle(fScale));
}

void TSimpleTarget::AddAnimation(TTargetAnimation* Animation, float X, float Y) {
    if (!Animation) return;
    // From target mm to mm from the top-left corner, y downwards.
    const double s = fScale > 0 ? fScale : 1;
    // Y is negated because target Y points up; with fCx 200, scale 2 and X 5, the start x is 105.
    Animation->StartAnimation(ToSingle(fCx / s + X), ToSingle(fCy / s - Y));
    fAnimations.emplace_back(Animation);
    // The timer drives UpdateAnimations.
    fAnimationsTimer->SetEnabled(true);
}

void TSimpleTarget::AddShotAnimation(float X, float Y) {
    AddAnimation(new TShotAnimation, X, Y);
}

void TSimpleTarget::DeleteAnimations() {
    fAnimations.clear();
    fAnimationsTimer->SetEnabled(false);
    fTargetInvalidated = true;
    Repaint();
}

bool TSimpleTarget::AnimationTimerEnabled() const {
    return fAnimationsTimer->Enabled();
}

void TSimpleTarget::UpdateAnimations() {
    if (fAnimations.empty()) return;
    // i advances only for an animation that goes on; after an erase the next one moves into slot
    // i.
    for (size_t i = 0; i < fAnimations.size();) {
        TRect r;
        bool redraw = false;
        if (fAnimations[i]->UpdateAnimation(ToSingle(fScale), r, redraw))
            ++i;
        else
            fAnimations.erase(fAnimations.begin() + ptrdiff_t(i));
    }
    Repaint();
    if (fAnimations.empty()) fAnimationsTimer->SetEnabled(false);
}

// --- sprite

void TTargetSprite::Show(double X, double Y) {
    // Hiding first erases the marker at its old place before it is drawn at the new one.
    Hide();
    fX = X;
    fY = Y;
    Show();
}

void TTargetSprite::Show() {
    // Drawing an inverting marker twice would erase it while it counts as shown.
    if (fShown) return;
    Draw();
    fShown = true;
}

void TTargetSprite::Hide() {
    if (!fShown) return;
    Erase();
    fShown = false;
}

void TTargetBreachSprite::Draw() {
    const TBaseTarget* t = fTarget->Target();
    const double caliber = t ? t->Caliber() : 0;
    const TPoint c = fTarget->ToPixel(fX, fY);
    const int32_t r = OffsetPx(0, caliber * fTarget->Scale() / 2);
    const TRect box{ClampPx(int64_t(c.x) - r), ClampPx(int64_t(c.y) - r), ClampPx(int64_t(c.x) + r),
                    ClampPx(int64_t(c.y) + r)};
    // Two pixels on each side cover the width-2 pen.
    const TRect touched{box.Left - 2, box.Top - 2, box.Right + 2, box.Bottom + 2};
    fTarget->DrawOnScreen(
        [&](TCanvas& canvas) {
            // pmNot inverts, so a second identical draw restores the pixels underneath.
            canvas.Pen = TPen{0x00FFFF, 2, psSolid, pmNot};
            canvas.Brush.Style = bsClear;
            canvas.Ellipse(box);
        },
        touched);
}
