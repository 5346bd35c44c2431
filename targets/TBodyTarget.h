#pragma once
#include "targets/TSilhouetteTarget.h"

#include <array>

// Body target No. 8 ("BODY"): a full figure 1500 mm high given as a polygon;
// a hit anywhere on it.
class TBodyTarget : public TSilhouetteTarget {
public:
    TBodyTarget();
    void DrawTarget(TCanvas& ACanvas, const TRect& ARect, double AScaleX, double AScaleY,
                    TColor FgColor, TColor BkColor) const override;
    int32_t GetAreaCode(double x, double y) const override;

private:
    std::array<TPoint2D, 10> fPoly;
};
