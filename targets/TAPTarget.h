#pragma once
#include "targets/TBaseTarget.h"

// The ISSF 10 m air pistol target: ten rings 16 mm apart in diameter, ring 10
// 11.5 mm across, the black covering rings 7 to 10; results with tenths.
class TAPTarget : public TBaseTarget {
public:
    TAPTarget();

    void DrawTarget(TCanvas& ACanvas, const TRect& ARect, double AScaleX, double AScaleY,
                    TColor FgColor, TColor BkColor) const override;
    int32_t Get_Result(double x, double y) const override;
    double GetRingSize(double r) const override;

private:
    void DrawCircle(TCanvas& ACanvas, int32_t cx, int32_t cy, double radius, double sx,
                    double sy) const;
    void DrawRingNumbers(TCanvas& ACanvas, int32_t cx, int32_t cy, double sx, double sy,
                         TColor FgColor, TColor BkColor) const;
};
