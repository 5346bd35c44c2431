#pragma once
#include "targets/TBaseTarget.h"

// What marks the centre of a ring face.
enum class TInnerMark { None, InkDisc, PaperDot, PaperCircle };

// How one ISSF ring face is scored and drawn: one row per ring target.
struct TRingFace {
    // Ring r, FirstRing <= r <= 10, is (10 - r) * RingStep + Ring10 mm across.
    double RingStep, Ring10;
    int FirstRing;
    // Result, with d the distance of the shot's centre and h half the calibre:
    // plain: Trunc((11 - d / Ten) * 10); split: Trunc((11 - d / (h + Ten)) * 10)
    // while d + h <= Ten, else Trunc((10 - (d - h - Ten) / Ring) * 10). Then a
    // value below Low gives 0 and one above 109 gives 109.
    bool Split;
    double Ten, Ring;
    int32_t Low;
    // Picture. Pens are Round(scale * factor) pixels wide.
    double PenFactor;
    int LastInkRing;    // rings FirstRing .. LastInkRing outlined in ink
    double BlackRadius; // the black disc, the only mark without score rings
    int FirstPaperRing; // rings FirstPaperRing .. LastPaperRing outlined in paper colour on the
                        // black
    int LastPaperRing;
    double PaperOutset; // paper outlines lie this much outside their ring, mm
    TInnerMark Inner;   // drawn last, in paper colour
    double InnerRadius, InnerPenFactor;
    int FirstNumber, LastNumber, FirstPaperNumber;
    // Number r stands (9 - r) * RingStep / 2 + NumberOffset mm left, right,
    // above and below the centre, NumberHeight mm high.
    double NumberOffset, NumberHeight;
};

// A round ring target scored in tenths from the distance of the shot and drawn
// as outlined rings, the black, an inner mark and ring numbers.
class TRingTarget : public TBaseTarget {
public:
    void DrawTarget(TCanvas& ACanvas, const TRect& ARect, double AScaleX, double AScaleY,
                    TColor FgColor, TColor BkColor) const override;
    int32_t Get_Result(double x, double y) const override;
    double GetRingSize(double r) const override;

protected:
    explicit TRingTarget(const TRingFace& face) : fFace(face) {}

private:
    static void DrawCircle(TCanvas& ACanvas, int32_t cx, int32_t cy, double radius, double sx,
                           double sy);
    void DrawInnerMark(TCanvas& ACanvas, int32_t cx, int32_t cy, double sx, double sy,
                       TColor BkColor) const;
    void DrawRingNumbers(TCanvas& ACanvas, int32_t cx, int32_t cy, double sx, double sy,
                         TColor FgColor, TColor BkColor) const;

    const TRingFace& fFace;
};

// The ISSF 10 m air pistol target ("AP10"): ring 10 11.5 mm across, rings
// 16 mm apart, the black covering rings 7 to 10.
class TAPTarget : public TRingTarget {
public:
    TAPTarget();
};

// The ISSF 10 m air rifle target ("AR10"): ring 10 a 0.5 mm dot, rings 5 mm apart.
class TARTarget : public TRingTarget {
public:
    TARTarget();
};

// The ISSF 50 m small-bore rifle target ("SBR50").
class TSBRTarget : public TRingTarget {
public:
    TSBRTarget();
};

// The ISSF 50 m pistol target ("SBP50"): rings 50 mm apart, a 200 mm black.
class TSBPTarget : public TRingTarget {
public:
    TSBPTarget();
};

// The 25 m precision pistol target ("SP25"): the 50 m pistol face at 25 m.
class TSPTarget : public TSBPTarget {
public:
    TSPTarget();
};

// The 25 m rapid-fire pistol target ("RFP25"): rings 5 to 10, all on the black.
class TRFPTarget : public TRingTarget {
public:
    TRFPTarget();
};
