#pragma once
#include "targets/TSilhouetteTarget.h"

#include <array>

// The IPSC Classic target ("IPSCCLASSIC"): an octagon with the nested scoring
// zones A (area 5), C (3) and D (1); results 50, 30, 10 shown as their letters.
class TIPSCClassicTarget : public TSilhouetteTarget {
public:
    TIPSCClassicTarget();
    void DrawTarget(TCanvas& ACanvas, const TRect& ARect, double AScaleX, double AScaleY,
                    TColor FgColor, TColor BkColor) const override;
    int32_t GetAreaCode(double x, double y) const override;
    std::string GetResultStr(double x, double y) const override;

private:
    using TZone = std::array<TPoint2D, 8>;
    void DrawLetters(TCanvas& ACanvas, const TRect& ARect, double sx, double sy) const;

    TZone fA, fC, fD, fO;
};
