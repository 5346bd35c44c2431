/*
 * Declares the signal bar control. Its number setters repaint the whole bar only when the value
 * changes; the colour setters always do.
 */
#pragma once
#include "calibration/TGaugeControl.h"
#include "math/TColor.h"

// The signal bar: a level between MinSignal and MaxSignal in a red frame whose
// sides are green over the normal range.
class TCalibrationSignal : public TGaugeControl {
    Q_OBJECT
public:
    explicit TCalibrationSignal(QWidget* parent = nullptr);

    int Signal() const { return fSignal; }
    // Redraws only the level bar.
    void SetSignal(int v);
    int MinSignal() const { return fMinSignal; }
    void SetMinSignal(int v);
    int MaxSignal() const { return fMaxSignal; }
    void SetMaxSignal(int v);
    int MinNormalSignal() const { return fMinNormalSignal; }
    void SetMinNormalSignal(int v);
    int MaxNormalSignal() const { return fMaxNormalSignal; }
    void SetMaxNormalSignal(int v);
    int BorderWidth() const { return fBorderWidth; }
    void SetBorderWidth(int v);
    int LineWidth() const { return fLineWidth; }
    void SetLineWidth(int v);
    TColor ValidColor() const { return fValidColor; }
    void SetValidColor(TColor v);
    TColor InvalidColor() const { return fInvalidColor; }
    void SetInvalidColor(TColor v);
    TColor SignalColor() const { return fSignalColor; }
    void SetSignalColor(TColor v);

protected:
    void Paint(TCanvas& canvas) override;

private:
    void SetAndRepaint(int& field, int v);
    void PaintLevel(TCanvas& canvas);

    // Stored as given, without clamping to the range.
    int fSignal = 0;
    int fMinSignal = 0;
    // The panel widens this to 8192.
    int fMaxSignal = 255;
    // Levels whose span is marked green; nothing checks them against MinSignal and MaxSignal.
    int fMinNormalSignal = 40;
    int fMaxNormalSignal = 160;
    int fBorderWidth = 0;
    // The frame's pen width; half of it also sets how far in the level bar starts.
    int fLineWidth = 3;
    TColor fInvalidColor = RGB(255, 0, 0);
    TColor fValidColor = RGB(0, 255, 0);
    TColor fSignalColor = RGB(255, 255, 0);
};
