#pragma once
#include "targets/TBaseTarget.h"

// Target No. 4 ("PM25"), the service pistol target: rings 6 to 10, 100 mm
// apart in diameter, on the chest silhouette; only hits on the silhouette score.
class TPMTarget : public TBaseTarget {
public:
    TPMTarget();

    void DrawTarget(TCanvas& ACanvas, const TRect& ARect, double AScaleX, double AScaleY,
                    TColor FgColor, TColor BkColor) const override;
    int32_t Get_Result(double x, double y) const override;
    double GetRingSize(double r) const override;
    TTargetTemplate GetTemplate() const override;
    bool IsTemplateRotatable() const override { return true; }

private:
    void DrawRings(TCanvas& ACanvas, const TRect& ARect, double sx, double sy) const;
    void DrawRingNumbers(TCanvas& ACanvas, const TRect& ARect, double sx, double sy) const;
};
