// Breaches, mouse events, dragging and correction of TSimpleTarget.
#include "math/Round.h"
#include "platform/TCanvas.h"
#include "platform/TRegion.h"
#include "targets/TBaseTarget.h"
#include "view/Pixels.h"
#include "view/TSimpleTarget.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <string>

namespace {
// Any button other than right or middle counts as left, including no button at all.
TMouseButton ButtonOf(Qt::MouseButton b) {
    switch (b) {
    case Qt::RightButton:
        return mbRight;
    case Qt::MiddleButton:
        return mbMiddle;
    default:
        return mbLeft;
    }
}

// Uses the buttons held at the time of the event, not the one that changed, so on a release the
// released button is no longer in the state.
TShiftState ShiftOf(Qt::KeyboardModifiers m, Qt::MouseButtons b) {
    TShiftState s = 0;
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::AltModifier) s |= ssAlt;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    if (b & Qt::LeftButton) s |= ssLeft;
    if (b & Qt::RightButton) s |= ssRight;
    if (b & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

// Rounds the fractional position to a whole pixel, so mouse positions map to target millimetres
// from the same pixel grid the drawing uses.
TPoint PixelOf(const QMouseEvent* e) {
    return TPoint{Round(e->position().x()), Round(e->position().y())};
}

// Widens the rectangle by d on each side; for example, 10,10,20,20 grown by 2 gives 8,8,22,22.
TRect Grown(const TRect& r, int32_t d) {
    return TRect{r.Left - d, r.Top - d, r.Right + d, r.Bottom + d};
}

// QRect takes left, top, width and height, not right and bottom.
QRect ToQRect(const TRect& r) {
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}

// A square of half-side r around c, computed in 64 bits and clamped by ClampPx so that far-off
// points or large radii cannot overflow.
TRect Box(TPoint c, int32_t r) {
    return TRect{ClampPx(int64_t(c.x) - r), ClampPx(int64_t(c.y) - r), ClampPx(int64_t(c.x) + r),
                 ClampPx(int64_t(c.y) + r)};
}
} // namespace

// --- breaches

int32_t TSimpleTarget::BreachRadius() const {
    // Half the calibre scaled to pixels, never below half the minimum size (a minimum of 10 gives
    // at least 5); with no target the calibre counts as zero, so the minimum decides.
    const double caliber = fTarget ? fTarget->Caliber() : 0;
    return std::max(OffsetPx(0, caliber / 2 * fScale), fMinEffectiveBreachSize / 2);
}

TRect TSimpleTarget::BreachBox(const TBreach* breach) const {
    return Box(ToPixel(breach->X(), breach->Y()), BreachRadius());
}

// The clip region must be rebuilt because the trace is cut out around every breach; the group
// feedback shows the breaches, so it forces a recomposition even without redraw.
void TSimpleTarget::AddBreach(double x, double y, double angle, bool selected, bool redraw) {
    TBreach* b = fBreaches.Add();
    b->SetX(x);
    b->SetY(y);
    b->SetAngle(angle);
    if (selected) fSelectedBreach = b;
    UpdateClipRegion();
    if (redraw || fFeedbackShown) Repaint();
}

// Draws the new breach straight onto the screen image instead of recomposing; the previous
// selection is kept first so that its disc, still drawn as active, can be recomposed as inactive.
void TSimpleTarget::AddBreachFast(double x, double y, double angle, bool selected) {
    TBreach* const previous = fSelectedBreach;
    TBreach* b = fBreaches.Add();
    b->SetX(x);
    b->SetY(y);
    b->SetAngle(angle);
    if (selected) fSelectedBreach = b;
    // The same 2-pixel margin is used by PaintBreaches and BreachesMeet, so every part of the
    // program agrees on which area a breach touches.
    const TRect touched = Grown(BreachBox(b), 2);
    DrawUnderSprite([&](TCanvas& canvas) { PaintBreach(canvas, b, selected); }, touched);
    UpdateClipRegion();
    // Points at the trace limit recompose only what they drop, so no full
    // repaint comes soon: at the next paint the new breach (under the trace
    // beyond its cut-out) and a breach that lost the selection are recomposed.
    RepaintRect(QRect(touched.Left, touched.Top, touched.Width(), touched.Height()));
    // Only when the selection really moved away from another breach to the new one.
    if (selected && previous && previous != b) {
        const TRect old = Grown(BreachBox(previous), 2);
        RepaintRect(QRect(old.Left, old.Top, old.Width(), old.Height()));
    }
    // The group feedback shows the breaches: let the picture catch up.
    if (fFeedbackShown) Repaint();
}

// The whole picture is recomposed, which redraws both the old and the new selected disc.
void TSimpleTarget::SetSelectedBreach(TBreach* b) {
    fSelectedBreach = b;
    Repaint();
}

// Drawn in list order, so later breaches cover earlier ones; HitBreach searches from the end to
// pick the breach drawn on top.
void TSimpleTarget::PaintBreaches(TCanvas& canvas, const QRect& area) {
    for (int32_t i = 0; i < fBreaches.Count(); ++i) {
        TBreach* b = fBreaches.Items(i);
        // A breach draws within its box and two pixels around (as a fast one does).
        if (!area.intersects(ToQRect(Grown(BreachBox(b), 2)))) continue;
        PaintBreach(canvas, b, b == fSelectedBreach);
    }
}

// The same test as PaintBreaches; it stops at the first breach that reaches into the area.
bool TSimpleTarget::BreachesMeet(const QRect& area) const {
    for (int32_t i = 0; i < fBreaches.Count(); ++i)
        if (area.intersects(ToQRect(Grown(BreachBox(fBreaches.Items(i)), 2)))) return true;
    return false;
}

// Only the brush style is restored; the pen and font are left as set here.
void TSimpleTarget::PaintBreach(TCanvas& canvas, TBreach* breach, bool active) {
    const TBrushStyle saved = canvas.Brush.Style;
    canvas.Brush = TBrush{ShadeColor(active ? fActiveBreachColor : fInactiveBreachColor), bsSolid};
    canvas.Pen = TPen{ShadeColor(fFgColor), 1, psSolid, pmCopy};
    const double caliber = fTarget ? fTarget->Caliber() : 0;
    const int32_t r = BreachRadius();
    const TPoint c = ToPixel(breach->X(), breach->Y());
    // When the scaled half calibre is below half the minimum size (for example under 5 pixels with
    // a minimum of 10), the target's own drawing would be too small, so a plain disc of
    // BreachRadius is drawn.
    if (!fTarget || OffsetPx(0, caliber / 2 * fScale) < fMinEffectiveBreachSize / 2)
        canvas.Ellipse(Box(c, r));
    else
        fTarget->DrawBreach(canvas, ClientRect(), fScale, fScale, breach->X(), breach->Y());
    if (fDrawBreachIndex) {
        // The number is the breach's 1-based position in the list; the font height equals the
        // radius, and the text is centred on the disc by its measured extent.
        const std::string text = std::to_string(fBreaches.IndexOf(breach) + 1);
        canvas.Brush.Style = bsClear;
        canvas.Font.Height = r;
        canvas.Font.Color = ShadeColor(fFgColor);
        const TSize s = canvas.TextExtent(text);
        canvas.TextOut(c.x - s.cx / 2, c.y - s.cy / 2, text);
    }
    canvas.Brush.Style = saved;
}

// Rebuilds the area the trace may draw into: the client area minus an elliptic cut-out for each
// breach; it has to run whenever the breaches, the size or the target change.
void TSimpleTarget::UpdateClipRegion() {
    InvalidateTraceOwner();   // the trace's pixels follow the clip
    fUnderTraceValid = false; // and what lies under it, the breaches
    const QRect client(0, 0, std::max(0, ClientWidth()), std::max(0, ClientHeight()));
    fClipRegion = QRegion(client);
    // The cut-out takes the calibre in millimetres as pixels, at any zoom.
    const double caliber = fTarget ? fTarget->Caliber() : 0;
    // Because the scale is not applied here, at high zoom the cut-out is smaller than the drawn
    // disc, and the trace still crosses the outer part of the disc.
    const int32_t h = std::max(OffsetPx(0, caliber / 2), fMinEffectiveBreachSize / 2);
    for (int32_t i = 0; i < fBreaches.Count(); ++i) {
        const TRect box = Box(ToPixel(fBreaches.Items(i)->X(), fBreaches.Items(i)->Y()), h);
        const QRect qbox(box.Left, box.Top, box.Width(), box.Height());
        // Boxes wholly outside the client area are skipped; Pixels(client) limits each ellipse to
        // the client area.
        if (!qbox.intersects(client)) continue;
        fClipRegion -= TRegion::Ellipse(box).Pixels(client);
    }
}

// Intersecting with the area also confines drawing to the part being recomposed.
void TSimpleTarget::SelectClip(TCanvas& canvas, const QRect& area) const {
    canvas.Painter().setClipRegion(fClipRegion.intersected(area));
}

// --- mouse

void TSimpleTarget::mousePressEvent(QMouseEvent* event) {
    // With a scale of zero no pixel has a usable target position, so the press is ignored.
    if (fScale == 0) return;
    const TPoint p = PixelOf(event);
    MouseDown(ButtonOf(event->button()), ShiftOf(event->modifiers(), event->buttons()), ToMmX(p.x),
              ToMmY(p.y));
}

void TSimpleTarget::mouseMoveEvent(QMouseEvent* event) {
    if (fScale == 0) return;
    const TPoint p = PixelOf(event);
    const double x = ToMmX(p.x), y = ToMmY(p.y);
    // The release went elsewhere (a dialog opened while the button was held).
    if (fDragging && !(event->buttons() & Qt::LeftButton)) CancelLostDrag();
    if (fDragging) {
        // Only the view itself accepts the drag.
        if (rect().contains(p.x, p.y)) DragOver(x, y);
        return;
    }
    // The cursor is reset on every move and set again only over a breach that can be dragged.
    unsetCursor();
    HoverTest(x, y);
    if (fMouseOverBreach && (fMouseCorrectionEnabled || fCorrection))
        setCursor(Qt::PointingHandCursor);
    // The button is always reported as left; the held buttons are in the shift state.
    if (OnMouseMove) OnMouseMove(this, mbLeft, ShiftOf(event->modifiers(), event->buttons()), x, y);
}

void TSimpleTarget::mouseReleaseEvent(QMouseEvent* event) {
    // No event is fired, not even OnMouseUp.
    if (fScale == 0) {
        // The view lost its scale during a drag: end it without events.
        if (fDragging) DragCanceled();
        unsetCursor();
        return;
    }
    const TPoint p = PixelOf(event);
    const double x = ToMmX(p.x), y = ToMmY(p.y);
    const TMouseButton button = ButtonOf(event->button());
    // Only a left release ends a drag; a drop outside the view cancels it, which also ends
    // correction mode.
    if (fDragging && button == mbLeft) {
        if (rect().contains(p.x, p.y))
            DragDrop(x, y);
        else
            DragCanceled();
    }
    unsetCursor();
    // OnCorrection, fired inside DragDrop, reaches handlers before this OnMouseUp.
    if (OnMouseUp) OnMouseUp(this, button, ShiftOf(event->modifiers(), event->buttons()), x, y);
}

// Escape is taken only during a drag; every other key goes on to QWidget.
void TSimpleTarget::keyPressEvent(QKeyEvent* event) {
    if (fDragging && event->key() == Qt::Key_Escape) {
        DragCanceled();
        unsetCursor();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TSimpleTarget::hideEvent(QHideEvent* event) {
    CancelLostDrag();
    QWidget::hideEvent(event);
}

bool TSimpleTarget::event(QEvent* event) {
    // Once the window is inactive or the grab is gone, the release that would
    // end the drag never reaches the view.
    if (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::UngrabMouse)
        CancelLostDrag();
    return QWidget::event(event);
}

// Does nothing unless a drag is running, so callers need no check.
void TSimpleTarget::CancelLostDrag() {
    if (!fDragging) return;
    DragCanceled();
    unsetCursor();
}

// The hit radius in mm is the larger of half the calibre and half the minimum size divided by the
// scale; for example, calibre 4.5, minimum 10 and scale 2 give max(2.25, 2.5) = 2.5. The shift
// tests breaches at displaced positions.
TBreach* TSimpleTarget::HitBreach(double x, double y, double shiftX, double shiftY) const {
    const double caliber = fTarget ? fTarget->Caliber() : 0;
    const double a = std::max(caliber / 2, (fMinEffectiveBreachSize / 2) / fScale);
    for (int32_t i = fBreaches.Count() - 1; i >= 0; --i) {
        const TBreach* b = fBreaches.Items(i);
        const double dx = b->X() + shiftX - x, dy = b->Y() + shiftY - y;
        if (dx * dx + dy * dy <= a * a) return fBreaches.Items(i);
    }
    return nullptr;
}

// Outside these modes fMouseOverBreach keeps whatever value it had.
void TSimpleTarget::HoverTest(double x, double y) {
    if (!(fMouseCorrectionEnabled || fCorrection)) return;
    fMouseOverBreach = nullptr;
    switch (fDragStyle) {
    case dsSingle:
        // During a correction only the dragged breach, at its destination, can be grabbed, so the
        // user can refine the same move.
        if (fCorrection) {
            const double caliber = fTarget ? fTarget->Caliber() : 0;
            const double a = std::max(caliber / 2, (fMinEffectiveBreachSize / 2) / fScale);
            const double dx = fDragDX - x, dy = fDragDY - y;
            if (dx * dx + dy * dy <= a * a) fMouseOverBreach = fDraggedBreach;
        } else {
            fMouseOverBreach = HitBreach(x, y, 0, 0);
        }
        break;
    case dsGroup:
        // In group correction, breaches are tested at positions shifted by the current group
        // offset.
        if (fMouseCorrectionEnabled)
            fMouseOverBreach = fCorrection ? HitBreach(x, y, fDragDX - fDragSX, fDragDY - fDragSY)
                                           : HitBreach(x, y, 0, 0);
        break;
    // Nothing is hovered here; StartDrag accepts a drag from anywhere in this style.
    case dsAll:
        break;
    }
}

// OnMouseDown fires for every press, before any drag starts.
void TSimpleTarget::MouseDown(TMouseButton button, TShiftState shift, double x, double y) {
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
    if (!(fMouseCorrectionEnabled || fCorrection) || button != mbLeft) return;
    HoverTest(x, y); // the press may come without a move to its position
    // A press that starts no drag counts as a click.
    if (!StartDrag(x, y)) {
        setCursor(Qt::SplitHCursor);
        if (OnClick) OnClick(this, button, shift, x, y);
    }
}

// Outside a correction, the origin is the breach position (or the press point in dsAll), and
// fDragDD keeps the grab offset: a breach at (10,5) pressed at (10.5,5.2) gives offset (0.5,0.2),
// and a move to (12.5,6.2) puts the destination at (12,6).
bool TSimpleTarget::StartDrag(double x, double y) {
    TBreach* breach = fMouseOverBreach;
    if (!breach && fDragStyle != dsAll) return false;
    // The feedback of the last drop goes; this drag draws its own.
    if (fCorrection && fFeedbackShown) ToggleFeedbackOnScreen();
    if (fCorrection) {
        fDragDDX = x - fDragDX;
        fDragDDY = y - fDragDY;
        // A resumed correction is reported relative to where this drag began, that is, the
        // previous drop.
        fCorrectionSX = fDragDX;
        fCorrectionSY = fDragDY;
    } else {
        fDragSX = breach ? breach->X() : x;
        fDragSY = breach ? breach->Y() : y;
        fDragDDX = x - fDragSX;
        fDragDDY = y - fDragSY;
        fCorrectionSX = fDragSX;
        fCorrectionSY = fDragSY;
        fDraggedBreach = breach;
    }
    // Tells DragOver that there is no feedback from this drag to erase yet.
    fDragFirst = true;
    fDragging = true;
    setCursor(Qt::CrossCursor);
    DragOver(x, y); // the drag starts at once, where the button went down
    return true;
}

void TSimpleTarget::DragOver(double x, double y) {
    if (!fDragging) return;
    // All feedback is drawn with inverting pens, so drawing it again erases it; the old feedback
    // goes before the destination moves.
    if (!fDragFirst && fFeedbackShown) ToggleFeedbackOnScreen();
    fDragDX = x - fDragDDX;
    fDragDY = y - fDragDDY;
    if (!fFeedbackShown) ToggleFeedbackOnScreen();
    fDragFirst = false;
}

// The feedback stays on screen and correction mode begins; OnCorrection gets the shift since the
// drag began, for example from (10,5) to (12,6) gives (2,1), along with the dragged breach, which
// is null in dsAll.
void TSimpleTarget::DragDrop(double x, double y) {
    DragOver(x, y);
    fDragging = false;
    fCorrection = true;
    if (OnCorrection)
        OnCorrection(this, fDragDX - fCorrectionSX, fDragDY - fCorrectionSY, fDraggedBreach);
}

// Erases the feedback and leaves both the drag and correction mode without firing any event; the
// drag positions stay as they were.
void TSimpleTarget::DragCanceled() {
    if (fFeedbackShown) ToggleFeedbackOnScreen();
    fDragging = false;
    fCorrection = false;
}

// Outside a drag, the flag follows correction, so the next recomposition draws or omits the
// feedback; during a drag it tracks the on-screen toggles and must stay as it is.
void TSimpleTarget::SetCorrection(bool v) {
    fCorrection = v;
    if (!fDragging) fFeedbackShown = v;
    Repaint();
}

// The feedback is drawn from these positions, so the picture is recomposed.
void TSimpleTarget::SetDragOrigin(double X, double Y) {
    fDragSX = X;
    fDragSY = Y;
    Repaint();
}

void TSimpleTarget::SetDragDest(double X, double Y) {
    fDragDX = X;
    fDragDY = Y;
    Repaint();
}

void TSimpleTarget::GetDragOrigin(double& X, double& Y) const {
    X = fDragSX;
    Y = fDragSY;
}

void TSimpleTarget::GetDragDest(double& X, double& Y) const {
    X = fDragDX;
    Y = fDragDY;
}

// --- drag feedback

void TSimpleTarget::ToggleFeedbackOnScreen() {
    // Because every feedback pen inverts, the same call both shows and hides the feedback; the
    // flag must flip with each call to stay in step.
    DrawOnScreen([this](TCanvas& canvas) { DrawDragFeedback(canvas); }, ClientRect());
    fFeedbackShown = !fFeedbackShown;
}

void TSimpleTarget::DrawDragFeedback(TCanvas& canvas) {
    const TPoint o = ToPixel(fDragSX, fDragSY), d = ToPixel(fDragDX, fDragDY);
    canvas.Brush.Style = bsClear;
    switch (fDragStyle) {
    case dsSingle:
        DrawSingleFeedback(canvas, o, d, BreachRadius());
        break;
    case dsGroup:
        if (fDragDrawTrace) PaintDraggedTrace(canvas, TPoint{d.x - o.x, d.y - o.y});
        DrawGroupFeedback(canvas, BreachRadius());
        break;
    case dsAll:
        PaintDraggedTrace(canvas, TPoint{d.x - o.x, d.y - o.y});
        canvas.Pen = TPen{0, 0, psDash, pmNot};
        canvas.MoveTo(o.x, o.y);
        canvas.LineTo(d.x, d.y);
        break;
    }
    // Later drawing on the canvas copies normally again.
    canvas.Pen.Mode = pmCopy;
    canvas.Pen.Style = psSolid;
}

void TSimpleTarget::DrawSingleFeedback(TCanvas& canvas, TPoint o, TPoint d, int32_t r) {
    if (fDragDrawTrace) PaintDraggedTrace(canvas, TPoint{d.x - o.x, d.y - o.y});
    // Pen widths follow the zoom: 0.1 mm for the origin ring and 0.2 mm for the destination ring,
    // so a scale of 20 px/mm gives 2 and 4 pixels.
    canvas.Pen = TPen{0, BoundedPenWidth(Round64(fScale * 0.1)), psSolid, pmNot};
    canvas.Ellipse(Box(o, r));
    canvas.Pen.Width = BoundedPenWidth(Round64(fScale * 0.2));
    canvas.Ellipse(Box(d, r));
    canvas.Pen = TPen{0, 0, psDash, pmNot};
    canvas.MoveTo(o.x, o.y);
    canvas.LineTo(d.x, d.y);
    DrawCrossHair(canvas, d);
}

// Each breach is drawn at its shifted position, and the crosshair sits on their shifted mean:
// breaches at (0,0) and (4,2) with shift (1,1) give (3,2). An empty list returns before the
// division.
void TSimpleTarget::DrawGroupFeedback(TCanvas& canvas, int32_t r) {
    const int32_t n = fBreaches.Count();
    if (n == 0) return;
    const double sx = fDragDX - fDragSX, sy = fDragDY - fDragSY;
    canvas.Pen = TPen{0, BoundedPenWidth(Round64(fScale * 0.2)), psSolid, pmNot};
    double mx = 0, my = 0;
    for (int32_t i = 0; i < n; ++i) {
        const TBreach* b = fBreaches.Items(i);
        canvas.Ellipse(Box(ToPixel(b->X() + sx, b->Y() + sy), r));
        mx += b->X();
        my += b->Y();
    }
    canvas.Pen = TPen{0, 0, psDash, pmNot};
    DrawCrossHair(canvas, ToPixel(mx / n + sx, my / n + sy));
}

// Two lines through d across the whole client area, drawn with the caller's pen.
void TSimpleTarget::DrawCrossHair(TCanvas& canvas, TPoint d) {
    canvas.MoveTo(d.x, 0);
    canvas.LineTo(d.x, ClientHeight());
    canvas.MoveTo(0, d.y);
    canvas.LineTo(ClientWidth(), d.y);
}

// Shifts the precomputed pixel positions by the drag's pixel offset, with one entry needed for
// each trace point; a trace of fewer than two points draws nothing, and the inverting pen lets a
// second call erase it.
void TSimpleTarget::PaintDraggedTrace(TCanvas& canvas, TPoint shift) {
    if (fTraceLength < 2) return;
    std::vector<TPoint> points(static_cast<size_t>(fTraceLength));
    for (int32_t i = 0; i < fTraceLength; ++i) {
        const TPoint p = fPrecalcAP[size_t(i)];
        points[size_t(i)] =
            TPoint{ClampPx(int64_t(p.x) + shift.x), ClampPx(int64_t(p.y) + shift.y)};
    }
    canvas.Pen = TPen{0, BoundedPenWidth(Round64(fTraceWidth * fScale)), psSolid, pmNot};
    canvas.Polyline(points);
}
