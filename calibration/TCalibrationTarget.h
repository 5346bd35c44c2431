#pragma once
#include "calibration/TGaugeControl.h"
#include "math/TColor.h"
#include "math/TRect.h"

#include <functional>

// The aiming gauge: two concentric discs and a pointer for the current point
// (x right, y up, in point units). On the gauge the pointer is an inverting
// cross-hair (mode 0) or dot (mode 1); beyond it, a mark on a circle just outside
// the outer disc shows the direction, fading as the point goes further away.
class TCalibrationTarget : public TGaugeControl {
    Q_OBJECT
public:
    explicit TCalibrationTarget(QWidget* parent = nullptr);

    TColor OuterColor() const { return fOuterColor; }
    void SetOuterColor(TColor v);
    TColor InnerColor() const { return fInnerColor; }
    void SetInnerColor(TColor v);
    TColor PointerColor() const { return fPointerColor; }
    void SetPointerColor(TColor v);
    float OuterRing() const { return fOuterRing; }
    void SetOuterRing(float v);
    float InnerRing() const { return fInnerRing; }
    void SetInnerRing(float v);
    bool UseDirection() const { return fUseDirection; }
    void SetUseDirection(bool v);
    // 0: cross-hair, 1: captured dot.
    int PointerMode() const { return fPointerMode; }
    void SetPointerMode(int v);

    float X() const { return fX; }
    void SetX(float v) { SetPoint(v, fY); }
    float Y() const { return fY; }
    void SetY(float v) { SetPoint(fX, v); }
    void SetPoint(float X, float Y);

    bool PointValid() const { return fPointValid; }
    bool PointerVisible() const { return fPointerVisible; }
    // The geometry of the last repaint.
    int32_t TargetRadius() const { return fTargetRadius; }
    float Scale() const { return fScale; }
    TPoint Center() const { return fCenter; }

    // Raised on every mouse move over the gauge (client pixels).
    std::function<void(TCalibrationTarget* Sender, int X, int Y)> OnMouseMoveEvent;

protected:
    void Paint(TCanvas& canvas) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void UpdateGeometry();
    // Redraws the pointer through fn (erase, change, draw) where the image is current.
    void ChangePointer(const std::function<void()>& change);
    void DrawPointer(TCanvas& canvas);
    void ErasePointer(TCanvas& canvas);
    void DrawCross(TCanvas& canvas);
    void DrawDirection(TCanvas& canvas);

    TColor fOuterColor = RGB(0, 255, 255);
    TColor fInnerColor = RGB(0, 255, 0);
    TColor fPointerColor = RGB(255, 0, 0);
    float fScale = 0;
    float fOuterRing = 100;
    float fInnerRing = 50;
    int32_t fTargetRadius = 0;
    float fX = 0;
    float fY = 0;
    TPoint fCenter;
    bool fPointerVisible = false;
    int fPointerMode = 0;
    bool fPointValid = false;
    bool fUseDirection = true;
};
