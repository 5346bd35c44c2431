/*
 * Keeps the shock bar's levels and draws them. Every level goes through Clamp, and a new peak is
 * held by fTimer until PeakTimerFired drops it. The frame, bar and handle come from a
 * TPiezoGeometry built from the current size, widths and limits. fPointerRect caches the handle
 * and is recomputed whenever the limits, widths, detect level or size change, because both
 * painting and the mouse hit tests read it. A drag starts with a left press on the handle, sets
 * the detect level on each move and ends at release with OnDragEnd.
 */
#include "calibration/TCalibrationPiezo.h"

#include "platform/TCanvas.h"
#include "platform/TTimer.h"

#include <QMouseEvent>
#include <algorithm>

TCalibrationPiezo::TCalibrationPiezo(QWidget* parent)
    : TGaugeControl(parent), fTimer(new TTimer(this)) {
    fTimer->SetEnabled(false);
    fTimer->SetInterval(PeakHoldMs);
    fTimer->OnTimer = [this](TTimer*) { PeakTimerFired(); };
    setMouseTracking(true); // the cursor changes over the handle
}

// With the defaults 0 and 1024, 2000 gives 1024 and -5 gives 0.
int TCalibrationPiezo::Clamp(int v) const {
    // Limits set the wrong way round give the minimum, never undefined clamping.
    return std::max(fMinPiezoLevel, std::min(v, fMaxPiezoLevel));
}

TPiezoGeometry TCalibrationPiezo::Geometry() const {
    return TPiezoGeometry{width(),     height(),       fBorderWidth,
                          fFrameWidth, fMinPiezoLevel, fMaxPiezoLevel};
}

void TCalibrationPiezo::UpdatePointerRect() {
    fPointerRect = Geometry().HandleRect(fDetectLevel);
}

void TCalibrationPiezo::SetMinPiezoLevel(int v) {
    fMinPiezoLevel = v;
    UpdatePointerRect();
    Invalidate();
}

void TCalibrationPiezo::SetMaxPiezoLevel(int v) {
    fMaxPiezoLevel = v;
    UpdatePointerRect();
    Invalidate();
}

void TCalibrationPiezo::SetFrameWidth(int v) {
    // A negative width counts as none.
    fFrameWidth = std::max(0, v);
    UpdatePointerRect();
    Invalidate();
}

void TCalibrationPiezo::SetBorderWidth(int v) {
    fBorderWidth = std::max(0, v);
    UpdatePointerRect();
    Invalidate();
}

void TCalibrationPiezo::SetFrameColor(TColor v) {
    fFrameColor = v;
    Invalidate();
}
void TCalibrationPiezo::SetBarColor(TColor v) {
    fBarColor = v;
    Invalidate();
}
void TCalibrationPiezo::SetPeakBarColor(TColor v) {
    fPeakBarColor = v;
    Invalidate();
}
void TCalibrationPiezo::SetDrawDrag(bool v) {
    fDrawDrag = v;
    Invalidate();
}

void TCalibrationPiezo::SetPiezoDetectLevel(int v) {
    v = Clamp(v);
    // Dragging calls this on every mouse move; the check means OnDetectLevelChanged fires only
    // when the clamped level really changes.
    if (v == fDetectLevel) return;
    fDetectLevel = v;
    if (OnDetectLevelChanged) OnDetectLevelChanged(this, v);
    UpdatePointerRect();
    Invalidate();
}

void TCalibrationPiezo::SetPiezoLevel(int v) {
    v = Clamp(v);
    const bool peak = v > fPeakPiezoLevel;
    // A higher level becomes the peak and restarts the hold. For levels 300 then 200, the second
    // call draws the bar at 200 and leaves the peak at 300.
    if (peak) {
        fPeakPiezoLevel = v;
        fTimer->SetEnabled(false);
        fTimer->SetEnabled(true);
    }
    if (!peak && v == fPiezoLevel) return; // nothing to show
    fPiezoLevel = v;
    Invalidate();
}

void TCalibrationPiezo::SetPeakPiezoLevel(int v) {
    fPeakPiezoLevel = Clamp(v);
    Invalidate();
}

void TCalibrationPiezo::PeakTimerFired() {
    // Switched off here, so each held peak fires at most once.
    fTimer->SetEnabled(false);
    fPeakPiezoLevel = 0;
    Invalidate();
}

void TCalibrationPiezo::resizeEvent(QResizeEvent* event) {
    TGaugeControl::resizeEvent(event);
    UpdatePointerRect();
}

void TCalibrationPiezo::Paint(TCanvas& c) {
    c.Brush = TBrush{Color(), bsSolid};
    c.FillRect(ClientRect());
    const TPiezoGeometry g = Geometry();
    c.Pen = TPen{fFrameColor, fFrameWidth};
    c.Brush.Style = bsClear;
    if (fFrameWidth > 0) c.Rectangle(g.FrameRect());
    const TRect bar = g.BarRect();
    // Both bars grow up from the bottom. The peak is drawn first, so the current level covers it
    // and only the part of the peak above the level shows.
    if (!bar.IsEmpty() && HasRange(fMinPiezoLevel, fMaxPiezoLevel)) {
        auto fill = [&](int level, TColor colour) {
            const int32_t y = LevelY(level, fMinPiezoLevel, fMaxPiezoLevel, bar.Top, bar.Bottom);
            c.Brush = TBrush{colour, bsSolid};
            c.FillRect(TRect{bar.Left, y, bar.Right, bar.Bottom});
        };
        fill(fPeakPiezoLevel, fPeakBarColor);
        fill(fPiezoLevel, fBarColor);
    }
    if (fDrawDrag && HasRange(fMinPiezoLevel, fMaxPiezoLevel)) PaintHandle(c);
    c.Pen = TPen{};
    c.Brush = TBrush{};
}

void TCalibrationPiezo::PaintHandle(TCanvas& c) {
    const TRect r = fPointerRect;
    if (r.IsEmpty()) return;
    // Raised: white face, black outline, the lower and right edges shaded inwards
    // from dark to light.
    c.Pen = TPen{clBlack, 1};
    c.Brush = TBrush{clWhite, bsSolid};
    c.Rectangle(r);
    const TColor shades[] = {RGB(96, 96, 96), RGB(128, 128, 128), RGB(160, 160, 160)};
    for (int i = 0; i < 3; ++i) {
        const int32_t right = r.Right - 2 - i, bottom = r.Bottom - 2 - i;
        const int32_t left = r.Left + 1 + i, top = r.Top + 1 + i;
        // Stops once the handle is too small for another line: a handle 6 pixels wide gets lines
        // for i = 0 and 1 only.
        if (right <= left || bottom <= top) break;
        c.Pen = TPen{shades[i], 1};
        c.MoveTo(left, bottom);
        c.LineTo(right, bottom);
        c.LineTo(right, top - 1);
    }
    // While a drag is on, the focus rectangle sits two pixels outside the handle.
    if (fDragging) c.DrawFocusRect(TRect{r.Left - 2, r.Top - 2, r.Right + 2, r.Bottom + 2});
}

void TCalibrationPiezo::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    const TRect& r = fPointerRect;
    // The hit test treats right and bottom as exclusive; without DrawDrag there is no handle to
    // grab.
    if (event->button() == Qt::LeftButton && fDrawDrag && p.x() >= r.Left && p.x() < r.Right &&
        p.y() >= r.Top && p.y() < r.Bottom) {
        fDragging = true;
        Invalidate();
    }
    TGaugeControl::mousePressEvent(event);
}

void TCalibrationPiezo::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (fDragging) {
        // The geometry turns the y position into a level, which SetPiezoDetectLevel then clamps.
        SetPiezoDetectLevel(Geometry().LevelAt(p.y()));
    } else {
        const TRect& r = fPointerRect;
        const bool over =
            fDrawDrag && p.x() >= r.Left && p.x() < r.Right && p.y() >= r.Top && p.y() < r.Bottom;
        if (over)
            setCursor(Qt::PointingHandCursor);
        else
            unsetCursor();
    }
    TGaugeControl::mouseMoveEvent(event);
}

void TCalibrationPiezo::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && fDragging) {
        fDragging = false;
        Invalidate();
        if (OnDragEnd) OnDragEnd(this);
    }
    TGaugeControl::mouseReleaseEvent(event);
}
