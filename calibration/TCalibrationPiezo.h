/*
 * Declares the shock bar control. Most setters clamp or floor their value, recompute the handle
 * where it depends on them and schedule a repaint. The two callbacks report detect-level changes
 * and the end of a drag.
 */
#pragma once
#include "calibration/TCalibrationGeometry.h"
#include "calibration/TGaugeControl.h"
#include "math/TColor.h"

#include <functional>

class TTimer;

// The shock bar: the shot detector's level over the peak of the last second, and
// a detect level the user drags by its handle.
class TCalibrationPiezo : public TGaugeControl {
    Q_OBJECT
public:
    using TPiezoDetectLevelNotify = std::function<void(TCalibrationPiezo* Sender, int DetectLevel)>;
    // Interval of the peak-hold timer, in milliseconds.
    static constexpr uint32_t PeakHoldMs = 1000;

    explicit TCalibrationPiezo(QWidget* parent = nullptr);

    int MinPiezoLevel() const { return fMinPiezoLevel; }
    void SetMinPiezoLevel(int v);
    int MaxPiezoLevel() const { return fMaxPiezoLevel; }
    void SetMaxPiezoLevel(int v);
    int PiezoDetectLevel() const { return fDetectLevel; }
    void SetPiezoDetectLevel(int v);
    int PiezoLevel() const { return fPiezoLevel; }
    // A new peak is held for a second.
    void SetPiezoLevel(int v);
    int PeakPiezoLevel() const { return fPeakPiezoLevel; }
    void SetPeakPiezoLevel(int v);
    int FrameWidth() const { return fFrameWidth; }
    void SetFrameWidth(int v);
    int BorderWidth() const { return fBorderWidth; }
    void SetBorderWidth(int v);
    TColor FrameColor() const { return fFrameColor; }
    void SetFrameColor(TColor v);
    TColor BarColor() const { return fBarColor; }
    void SetBarColor(TColor v);
    TColor PeakBarColor() const { return fPeakBarColor; }
    void SetPeakBarColor(TColor v);
    bool DrawDrag() const { return fDrawDrag; }
    void SetDrawDrag(bool v);

    // Fires during a drag too, once for each change of the clamped level, before the handle is
    // moved.
    TPiezoDetectLevelNotify OnDetectLevelChanged;
    // The user let go of the handle: the level is the one chosen.
    std::function<void(TCalibrationPiezo* Sender)> OnDragEnd;

    // The handle in client pixels, as last computed.
    TRect PointerRect() const { return fPointerRect; }
    bool Dragging() const { return fDragging; }
    // Built fresh on each call from the current size, widths and limits.
    TPiezoGeometry Geometry() const;
    TTimer* PeakTimer() const { return fTimer; }

protected:
    void Paint(TCanvas& canvas) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int Clamp(int v) const;
    void UpdatePointerRect();
    void PaintHandle(TCanvas& canvas);
    void PeakTimerFired();

    int fBorderWidth = 0;
    int fMaxPiezoLevel = 1024;
    int fMinPiezoLevel = 0;
    // SetPiezoDetectLevel keeps this within the limits; the default itself is not clamped at
    // construction.
    int fDetectLevel = 100;
    int fPiezoLevel = 0;
    int fFrameWidth = 2;
    TColor fFrameColor = RGB(255, 0, 0);
    TRect fPointerRect;
    bool fDragging = false;
    TColor fBarColor = RGB(255, 255, 0);
    // Raised by SetPiezoLevel, set directly by SetPeakPiezoLevel, and reset to 0 when the hold
    // runs out.
    int fPeakPiezoLevel = 0;
    TColor fPeakBarColor = RGB(0, 128, 0);
    // While off, no handle is drawn and presses never start a drag.
    bool fDrawDrag = false;
    TTimer* fTimer;
};
