/*
 * Draws the signal bar. Paint draws the frame with its normal-range marks and then the level.
 * SetSignal redraws only the level, straight into the shown image through DrawDirect, which falls
 * back to a full repaint when the image is stale.
 */
#include "calibration/TCalibrationSignal.h"

#include "calibration/TCalibrationGeometry.h"
#include "platform/TCanvas.h"

TCalibrationSignal::TCalibrationSignal(QWidget* parent) : TGaugeControl(parent) {}

void TCalibrationSignal::SetAndRepaint(int& field, int v) {
    // An unchanged value costs no repaint.
    if (field == v) return;
    field = v;
    Invalidate();
}

void TCalibrationSignal::SetMinSignal(int v) {
    SetAndRepaint(fMinSignal, v);
}
void TCalibrationSignal::SetMaxSignal(int v) {
    SetAndRepaint(fMaxSignal, v);
}
void TCalibrationSignal::SetMinNormalSignal(int v) {
    SetAndRepaint(fMinNormalSignal, v);
}
void TCalibrationSignal::SetMaxNormalSignal(int v) {
    SetAndRepaint(fMaxNormalSignal, v);
}
void TCalibrationSignal::SetBorderWidth(int v) {
    SetAndRepaint(fBorderWidth, v);
}
void TCalibrationSignal::SetLineWidth(int v) {
    SetAndRepaint(fLineWidth, v);
}

void TCalibrationSignal::SetValidColor(TColor v) {
    fValidColor = v;
    Invalidate();
}
void TCalibrationSignal::SetInvalidColor(TColor v) {
    fInvalidColor = v;
    Invalidate();
}
void TCalibrationSignal::SetSignalColor(TColor v) {
    fSignalColor = v;
    Invalidate();
}

void TCalibrationSignal::SetSignal(int v) {
    if (v == fSignal) return;
    fSignal = v;
    // PaintLevel covers the whole inner bar, so the old level needs no erasing.
    DrawDirect([this](TCanvas& c) { PaintLevel(c); });
}

void TCalibrationSignal::Paint(TCanvas& c) {
    c.Brush = TBrush{Color(), bsSolid};
    c.FillRect(ClientRect());
    const int b = fBorderWidth;
    const TRect inner{b, b, width() - b, height() - b};
    if (!inner.IsEmpty()) {
        c.Pen = TPen{fInvalidColor, fLineWidth};
        c.Brush.Style = bsClear;
        c.Rectangle(inner);
        if (HasRange(fMinSignal, fMaxSignal)) {
            const int32_t y0 =
                LevelY(fMinNormalSignal, fMinSignal, fMaxSignal, inner.Top, inner.Bottom);
            const int32_t y1 =
                LevelY(fMaxNormalSignal, fMinSignal, fMaxSignal, inner.Top, inner.Bottom);
            c.Pen = TPen{fValidColor, fLineWidth};
            // The green marks run along both inner sides, from the low to the high normal level;
            // Right is exclusive, hence Right - 1.
            for (int32_t x : {inner.Left, inner.Right - 1}) {
                c.MoveTo(x, y0);
                c.LineTo(x, y1);
            }
        }
    }
    PaintLevel(c);
    c.Pen = TPen{};
    c.Brush = TBrush{};
}

void TCalibrationSignal::PaintLevel(TCanvas& c) {
    const int in = fBorderWidth + fLineWidth / 2 + 2;
    const TRect bar{in, in, width() - in, height() - in};
    if (bar.IsEmpty()) return;
    // A bar with equal limits shows no level.
    const int32_t y = HasRange(fMinSignal, fMaxSignal)
                          ? LevelY(fSignal, fMinSignal, fMaxSignal, bar.Top, bar.Bottom)
                          : bar.Bottom;
    c.Brush = TBrush{Color(), bsSolid};
    // Background above the level, signal colour below it.
    c.FillRect(TRect{bar.Left, bar.Top, bar.Right, y});
    c.Brush = TBrush{fSignalColor, bsSolid};
    c.FillRect(TRect{bar.Left, y, bar.Right, bar.Bottom});
}
