#pragma once
#include "math/Polygon.h"
#include "targets/TCustomShapeTarget.h"

#include <array>
#include <span>
#include <vector>

// A square silhouette whose upper corners above the shoulder line are cut away,
// leaving a head: the chest and belt targets and the target No. 4.
struct TCutSquare {
    double HalfWidth, HalfHeight, Shoulder, HeadHalfWidth; // mm

    bool Contains(double x, double y) const;
    std::array<TPoint2D, 8> Outline() const;
};

// Paper coordinates to the pixels of a picture centred in ARect.
std::vector<TPoint> ToPixels(std::span<const TPoint2D> poly, const TRect& ARect, double sx,
                             double sy);
// The pixel box of the paper rectangle left..right x bottom..top.
TRect ToPixelBox(const TRect& ARect, double sx, double sy, double left, double bottom, double right,
                 double top);

// A shape target scored by areas (area n scores n * 10, area 0 is a miss) and
// drawn as a dark silhouette on the paper colour; the view fits the whole blank.
class TSilhouetteTarget : public TCustomShapeTarget {
public:
    int32_t Get_Result(double x, double y) const override;
    double GetRingSize(double r) const override;

protected:
    static constexpr TColor kSilhouetteColor = 0x404040;
    // Fills ARect with BkColor unless it is clNoColor.
    static void PaintBackground(TCanvas& ACanvas, const TRect& ARect, TColor BkColor);
    static void FillPolygon(TCanvas& ACanvas, const TRect& ARect, double sx, double sy,
                            std::span<const TPoint2D> poly, TColor color);
    // Fits the blank into ARect (the scales are passed through FitScale), paints
    // the background and fills the silhouette.
    void DrawSilhouette(TCanvas& ACanvas, const TRect& ARect, double& sx, double& sy,
                        TColor BkColor, std::span<const TPoint2D> poly) const;
};

// A silhouette hit anywhere on a cut square.
class TCutSquareTarget : public TSilhouetteTarget {
public:
    void DrawTarget(TCanvas& ACanvas, const TRect& ARect, double AScaleX, double AScaleY,
                    TColor FgColor, TColor BkColor) const override;
    int32_t GetAreaCode(double x, double y) const override;

protected:
    explicit TCutSquareTarget(const TCutSquare& shape) : fShape(shape) {}
    const TCutSquare fShape;
};
