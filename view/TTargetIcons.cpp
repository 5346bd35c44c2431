/*
 * Manages the view's icon row: each icon reports its changes to the list, which repaints the
 * target view when one is set.
 */
#include "view/TTargetIcons.h"

#include "view/TSimpleTarget.h"

void TTargetIcon::SetBitmap(const QImage* v) {
    fBitmap = v;
    fOwner->Update();
}

void TTargetIcon::SetEnabled(bool v) {
    if (v == fEnabled) return;
    fEnabled = v;
    fOwner->Update();
}

TTargetIcon* TTargetIcons::Add(const QImage* AGraphic, bool AEnabled) {
    fItems.push_back(std::make_unique<TTargetIcon>(this));
    TTargetIcon* icon = fItems.back().get();
    // Both setters notify the list, and Add updates once more, so one Add can repaint two or three
    // times.
    icon->SetBitmap(AGraphic);
    icon->SetEnabled(AEnabled);
    Update();
    return icon;
}

void TTargetIcons::Clear() {
    fItems.clear();
    Update();
}

void TTargetIcons::Update() {
    if (fTarget) fTarget->Repaint();
}
