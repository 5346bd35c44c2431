#pragma once
#include "math/TRect.h"

class TCanvas;

// A short animation on the view, stepped by the view's 10 ms timer and drawn
// during every composition. The position is in millimetres from the view's
// top-left corner, y downwards, so multiplying by the scale gives pixels.
class TTargetAnimation {
public:
    virtual ~TTargetAnimation() = default;

    // Ratio: the view's pixels per millimetre.
    virtual void DrawAnimation(TCanvas& C, float Ratio) = 0;
    virtual void StartAnimation(float X, float Y);
    // One step; false once the animation had already run all its stages. ARect
    // receives the area covered before (and, while alive, after) the step.
    virtual bool UpdateAnimation(float Ratio, TRect& ARect, bool& Redraw);
    virtual TRect GetAnimationRect(float Ratio) = 0;

    const TRect& GetRect() const { return fRect; }
    int32_t Stages() const { return fStages; }
    int32_t Counter() const { return fCounter; }

protected:
    int32_t fStages = 0;
    int32_t fCounter = 0;
    float fX = 0;
    float fY = 0;
    TRect fRect;
};
