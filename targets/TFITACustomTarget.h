#pragma once
#include "targets/TBaseTarget.h"

// An archery face of ten scoring zones of equal width in five colours, two
// zones each, around an inner ten; scored in whole points without the calibre.
class TFITACustomTarget : public TBaseTarget {
public:
    void DrawTarget(TCanvas& ACanvas, const TRect& ARect, double AScaleX, double AScaleY,
                    TColor FgColor, TColor BkColor) const override;
    int32_t Get_Result(double x, double y) const override;
    // Below 1 the blank, from 10.5 on the inner ten, else (11 - r) zones each side.
    double GetRingSize(double r) const override;

    bool IsCompound() const { return (fType & 0x100) != 0; }
    void SetDefaultColors();

    TColor BlackColor() const { return fBlackColor; }
    TColor BlueColor() const { return fBlueColor; }
    TColor RedColor() const { return fRedColor; }
    TColor YellowColor() const { return fYellowColor; }
    void SetBlackColor(TColor v) { fBlackColor = v; }
    void SetBlueColor(TColor v) { fBlueColor = v; }
    void SetRedColor(TColor v) { fRedColor = v; }
    void SetYellowColor(TColor v) { fYellowColor = v; }
    double InnerTenSize() const { return fInnerTenSize; }
    double ScoringZoneSize() const { return fScoringZoneSize; }
    double ScoreRingThickness() const { return fScoreRingThickness; }

protected:
    TFITACustomTarget();
    // Inner ten diameter, zone width and ring line width, mm.
    void SetFace(double innerTen, double zone, double line);

    TColor fBlackColor = 0;
    TColor fBlueColor = 0;
    TColor fRedColor = 0;
    TColor fYellowColor = 0;
    double fInnerTenSize = 0;
    double fScoringZoneSize = 0;
    double fScoreRingThickness = 1.0;
};

// FITA 122 cm face at 70 m ("FITA122").
class TFITA122Target : public TFITACustomTarget {
public:
    TFITA122Target();
};

// FITA 80 cm face at 60 m ("FITA80").
class TFITA80Target : public TFITACustomTarget {
public:
    TFITA80Target();
};

// FITA 80 cm face for the compound bow at 50 m ("FITA80C"): only the inner ten
// scores 10, the rest of the ten zone scores 9.
class TFITA80CTarget : public TFITA80Target {
public:
    TFITA80CTarget();
    int32_t Get_Result(double x, double y) const override;
};

// FITA 40 cm face at 18 m ("FITA40").
class TFITA40Target : public TFITACustomTarget {
public:
    TFITA40Target();
};
