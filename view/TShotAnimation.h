#pragma once
#include "view/TTargetAnimation.h"

// Three rings expanding from the shot, drawn in exclusive-or mode; 15 stages.
class TShotAnimation : public TTargetAnimation {
public:
    void DrawAnimation(TCanvas& C, float Ratio) override;
    void StartAnimation(float X, float Y) override;
    TRect GetAnimationRect(float Ratio) override;

    // Millimetres of ring radius per step.
    double Factor() const { return fFactor; }
    void SetFactor(double v) { fFactor = v; }

private:
    TPoint Centre(float Ratio) const;
    double fFactor = 1.0;
};
