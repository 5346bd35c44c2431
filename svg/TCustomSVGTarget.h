#pragma once
#include "targets/TCustomShapeTarget.h"

#include <memory>
#include <string>

class TSVGDocument;

// A target whose picture is an SVG document, rebuilt from GetSVGText whenever
// the picture changes. It has no scoring areas: every shot scores 0. The most
// derived class calls Changed() last in its constructor to load the picture.
class TCustomSVGTarget : public TCustomShapeTarget {
public:
    TCustomSVGTarget();
    ~TCustomSVGTarget() override;

    void Changed() override;
    void DrawTarget(TCanvas& ACanvas, const TRect& ARect, double AScaleX, double AScaleY,
                    TColor FgColor, TColor BkColor) const override;
    int32_t GetAreaCode(double x, double y) const override;
    int32_t Get_Result(double x, double y) const override;
    // There are no rings: the view fits the whole blank, its longer side.
    double GetRingSize(double r) const override;

    virtual std::string GetSVGText() const = 0;
    const TSVGDocument& SVG() const { return *fSVG; }

private:
    std::unique_ptr<TSVGDocument> fSVG;
};
