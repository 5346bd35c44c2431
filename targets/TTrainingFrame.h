#pragma once
#include "targets/TCustomShapeTarget.h"

// The training square frame: a square outline of width Thickness whose outer
// edge lies Border inside the blank's edge. A point on the line is a hit.
class TTrainingFrame : public TCustomShapeTarget {
public:
    TTrainingFrame();

    double Border() const { return fBorder; }
    double Thickness() const { return fThickness; }
    // Each refused (the old value kept) unless BlankWidth/2 - other > v.
    void SetBorder(double v);
    void SetThickness(double v);

    // Applies thickness and border together, under the same rule applied to
    // the pair itself; refused, keeping the old values, when it breaks it.
    bool SetGeometry(double thickness, double border);
    bool IsValidGeometry(double thickness, double border) const;

    void DrawTarget(TCanvas& ACanvas, const TRect& ARect, double AScaleX, double AScaleY,
                    TColor FgColor, TColor BkColor) const override;
    int32_t GetAreaCode(double x, double y) const override;
    double GetRingSize(double r) const override;

private:
    double fBorder = 20.0;
    double fThickness = 25.0;
};
