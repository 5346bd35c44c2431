#pragma once
#include "targets/TCustomShapeTarget.h"

#include <optional>

class TRegion;

// The training figure eight: two rings of centre-line radius Radius whose
// centres lie Base apart, joined by two crossing straight strokes, drawn with a
// line Thickness wide on either side of its centre line. A point on the line
// is a hit (area 0). With Rotate the picture is turned by a quarter turn, the
// loops below and above the centre; scoring always uses the unrotated figure.
class TTraining8Target : public TCustomShapeTarget {
public:
    TTraining8Target();

    double Base() const { return fBase; }
    double Radius() const { return fRadius; }
    double Thickness() const { return fThickness; }
    bool Rotate() const { return fRotate; }
    void SetBase(double v);
    void SetRadius(double v);
    // Refused (the old value kept) unless v < Radius.
    void SetThickness(double v);
    void SetRotate(bool v) { fRotate = v; }

    // Applies a whole geometry at once. Refused, keeping the old one, unless
    // 0 < thickness <= radius <= base / 2. Thickness = Radius is the figure with
    // no hole in its rings, which the settings dialog produces on purpose when it
    // lowers the radius below the thickness; the Thickness setter alone stays strict.
    bool SetGeometry(double base, double radius, double thickness);
    static bool IsValidGeometry(double base, double radius, double thickness);
    bool HasValidGeometry() const { return IsValidGeometry(fBase, fRadius, fThickness); }

    void DrawTarget(TCanvas& ACanvas, const TRect& ARect, double AScaleX, double AScaleY,
                    TColor FgColor, TColor BkColor) const override;
    int32_t GetAreaCode(double x, double y) const override;
    double GetRingSize(double r) const override;

    // Derived values (mm): ring centre RX, centre-line radius R, half width W,
    // inner and outer radius RI and RO, the stroke apexes at +-X0 and where the
    // strokes meet the outer (X2, +-Y2) and inner (X3, +-Y3) circles.
    double RX() const { return fRX; }
    double RI() const { return fRI; }
    double RO() const { return fRO; }
    double X0() const { return fX0; }
    double X2() const { return fX2; }
    double Y2() const { return fY2; }
    double X3() const { return fX3; }
    double Y3() const { return fY3; }

private:
    void Recalc();
    std::optional<TRegion> FigureRegion(const TRect& ARect, double sx, double sy) const;

    double fBase = 50.0;
    double fRadius = 25.0;
    double fThickness = 10.0;
    bool fRotate = false;
    double fR = 0, fW = 0, fRI = 0, fRO = 0, fRX = 0;
    double fX0 = 0, fX2 = 0, fY2 = 0, fX3 = 0, fY3 = 0;
};
