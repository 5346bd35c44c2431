#pragma once
#include "targets/TSilhouetteTarget.h"

// Chest target No. 6 ("CHEST"): a 500 mm square whose upper corners above
// 70 mm are cut away, leaving a head 230 mm wide; a hit anywhere on it.
class TChestTarget : public TCutSquareTarget {
public:
    static constexpr TCutSquare kShape{250, 250, 70, 115};

    TChestTarget();

protected:
    // The scoring rectangle of the "c" and "s" variants, mm.
    static constexpr double kLeft = -105, kRight = 105, kBottom = -152, kTop = 145;
};

// Chest target No. 6c ("CHEST_C"): only a white rectangle on the chest scores.
class TChestCTarget : public TChestTarget {
public:
    TChestCTarget();
    void DrawTarget(TCanvas& ACanvas, const TRect& ARect, double AScaleX, double AScaleY,
                    TColor FgColor, TColor BkColor) const override;
    int32_t GetAreaCode(double x, double y) const override;
};

// Chest target No. 4s ("CHEST_S"): the rectangle of No. 6c, drawn as ink
// outlines of the silhouette and the rectangle on the paper colour.
class TChestSTarget : public TChestCTarget {
public:
    TChestSTarget();
    void DrawTarget(TCanvas& ACanvas, const TRect& ARect, double AScaleX, double AScaleY,
                    TColor FgColor, TColor BkColor) const override;
};
