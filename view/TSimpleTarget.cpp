/*
 * Shows a shooting target with its breaches, trace, labels and animations, placing millimetre
 * positions on the widget. Two images are kept. fTargetBitmap is the still layer (background,
 * target, sighting, stop icon, labels), repainted only when fTargetInvalidated is set.
 * fPaintBitmap is that layer with breaches, trace, animations, icons and drag feedback on top; it
 * is recomposed whole when fInvalidated is set, or else only inside fDirtyRect. paintEvent and
 * ScreenImage both call UpdateScreen first. The breach marker sprite inverts what lies under it,
 * so it is drawn last and lifted before anything is drawn beneath it.
 */
#include "view/TSimpleTarget.h"

#include "math/Round.h"
#include "platform/TCanvas.h"
#include "platform/TTimer.h"
#include "targets/TBaseTarget.h"
#include "targets/TargetRegistry.h"
#include "view/Pixels.h"
#include "view/TTargetAnimation.h"
#include "view/TTraceHeaderTimer.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {
constexpr TColor kStopRed = 0x0000FF;
constexpr TColor kStopWhite = 0xFFFFFF;
const char* const kLabelFont = "Arial";
} // namespace

// fMeasure is a 1x1 image that serves only as a canvas for measuring label text.
TSimpleTarget::TSimpleTarget(QWidget* parent)
    : QWidget(parent), fMeasure(1, 1, QImage::Format_RGB32) {
    // The view paints every pixel itself; nothing erases its background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    fSprite = std::make_unique<TTargetBreachSprite>(this);
    fAnimationsTimer = new TTimer(this);
    // The 10 ms timer stays off until there is an animation to run.
    fAnimationsTimer->SetEnabled(false);
    fAnimationsTimer->SetInterval(10);
    fAnimationsTimer->OnTimer = [this](TTimer*) { UpdateAnimations(); };
    // The view starts on this target before any SetTarget; Resize then gives it a scale.
    fTarget = FindTargetByTag("AP10");
    Resize();
}

TSimpleTarget::~TSimpleTarget() {
    FreeHeaderTimers();
}

// --- target and transform

void TSimpleTarget::SetTarget(TBaseTarget* T) {
    // A null target is ignored and the current one stays. Breaches and animations are cleared
    // before the switch.
    if (!T) return;
    Clear(true, true);
    fTarget = T;
    UpdateScale();
    UpdateClipRegion();
    fTargetInvalidated = true;
    Repaint();
}

std::string TSimpleTarget::TargetTag() const {
    return fTarget ? fTarget->Tag() : std::string();
}

void TSimpleTarget::SetTargetTag(const std::string& tag) {
    SetTarget(FindTargetByTag(tag));
}

void TSimpleTarget::SetZoom(double v) {
    if (v == fZoom) return;
    fZoom = v;
    UpdateScale();
    UpdateClipRegion(); // the breaches moved with the scale
    fTargetInvalidated = true;
    RebuildTrace();
    Repaint();
}

bool TSimpleTarget::IsInside(double xmm, double ymm) const {
    return fTarget && fTarget->IsInside(xmm, ymm);
}

int32_t TSimpleTarget::PixelX(double xmm) const {
    return OffsetPx(fCx, xmm * fScale);
}

int32_t TSimpleTarget::PixelY(double ymm) const {
    // The y axis is flipped so that positive millimetres point up. Example: with fScale 2 and fCy
    // 100, ymm 10 lands on pixel 80.
    return OffsetPx(fCy, -(ymm * fScale));
}

TPoint TSimpleTarget::ToPixel(double xmm, double ymm) const {
    return TPoint{PixelX(xmm), PixelY(ymm)};
}

double TSimpleTarget::ToMmX(double px) const {
    // A zero scale gives 0 instead of dividing by zero.
    return fScale == 0 ? 0 : (px - fCx) / fScale;
}

double TSimpleTarget::ToMmY(double py) const {
    return fScale == 0 ? 0 : (fCy - py) / fScale;
}

void TSimpleTarget::UpdateScale() {
    const double size = fTarget ? fTarget->GetRingSize(fZoom) : 0;
    double scale = 0;
    // A target without a usable size leaves the view without a scale: nothing
    // is drawn at a position and the mouse is ignored.
    if (size > 0 && std::isfinite(size))
        scale = std::min(ClientWidth() / size, ClientHeight() / size);
    fScale = std::isfinite(scale) ? scale : 0;
    // Must follow the fScale update, because the pen width depends on it.
    UpdateTracePenWidth();
    fCx = ClientWidth() / 2;
    fCy = ClientHeight() / 2;
}

void TSimpleTarget::UpdateTracePenWidth() {
    int64_t w;
    if (fTraceWidth > 0) {
        // A positive width is in millimetres, scaled and raised to the minimum. Zero or negative
        // is a pixel count: -3 gives a 3-pixel pen.
        w = std::max<int64_t>(Round64(fTraceWidth * fScale), fMinEffectiveTraceWidth);
    } else {
        w = Round64(-fTraceWidth); // NaN gives 0: a one-pixel pen
    }
    const int32_t width = BoundedPenWidth(w);
    if (width != fTracePenWidth) InvalidateTraceOwner();
    fTracePenWidth = width;
}

int32_t TSimpleTarget::BoundedPenWidth(int64_t w) const {
    // A stored width can be anything; no pen needs to be wider than the view.
    const int64_t diagonal =
        std::max<int64_t>(1, Round64(std::hypot(ClientWidth(), ClientHeight())));
    return int32_t(std::clamp<int64_t>(w, 0, diagonal));
}

// --- size and layers

void TSimpleTarget::resizeEvent(QResizeEvent*) {
    Resize();
}

void TSimpleTarget::Resize() {
    // The clip follows the scale and centre: the breach cut-outs move with them.
    UpdateScale();
    UpdateClipRegion();
    RebuildTrace();
    UpdateLabelFont();
    if (fTargetBitmap.width() != ClientWidth() || fTargetBitmap.height() != ClientHeight()) {
        fTargetBitmap =
            QImage(std::max(0, ClientWidth()), std::max(0, ClientHeight()), QImage::Format_RGB32);
        fPaintBitmap = QImage();
        fTargetInvalidated = true;
    }
    Repaint();
}

void TSimpleTarget::Repaint() {
    fInvalidated = true;
    update();
}

void TSimpleTarget::Refresh() {
    fTargetInvalidated = true;
    Repaint();
}

void TSimpleTarget::UpdateScreen() {
    if (fTargetBitmap.isNull()) return;
    // Recomposes everything when invalidated or when there is no composed image yet, otherwise
    // only the dirty area. The dirty area is reset in either case.
    bool whole = fInvalidated || fPaintBitmap.isNull();
    if (fTargetInvalidated) {
        TCanvas canvas(&fTargetBitmap);
        PaintTargetLayer(canvas);
        whole = true; // a new layer shows everywhere
    }
    const QRect client(0, 0, ClientWidth(), ClientHeight());
    if (whole)
        ComposePaint(client);
    else if (!fDirtyRect.isEmpty())
        ComposePaint(fDirtyRect);
    fDirtyRect = QRect();
}

const QImage& TSimpleTarget::ScreenImage() {
    UpdateScreen();
    return fPaintBitmap;
}

void TSimpleTarget::paintEvent(QPaintEvent* event) {
    UpdateScreen();
    if (fPaintBitmap.isNull()) return;
    QPainter painter(this);
    // Copies only the area Qt asked for.
    painter.drawImage(event->rect(), fPaintBitmap, event->rect());
}

void TSimpleTarget::DrawOnScreen(const std::function<void(TCanvas&)>& draw, const TRect& touched) {
    if (fPaintBitmap.isNull()) return;
    {
        TCanvas canvas(&fPaintBitmap);
        // While ComposePaint draws the sprite, drawing stays inside the composed area and no
        // update is requested, because the composed area is shown anyway.
        if (fRebuildingScreen) canvas.Painter().setClipRect(fComposeArea);
        draw(canvas);
    }
    if (!fRebuildingScreen)
        update(QRect(touched.Left, touched.Top, touched.Width(), touched.Height()));
}

void TSimpleTarget::DrawUnderSprite(const std::function<void(TCanvas&)>& draw,
                                    const TRect& touched) {
    // The drag feedback inverts on top of everything: drawn over, it would leave
    // stray pixels when it goes. The picture is recomposed with it on top.
    if (fFeedbackShown) {
        Repaint();
        return;
    }
    // The marker inverts what lies under it: drawn over, it would leave
    // inverted pixels behind when it hides. It is lifted and put back on top.
    const bool lift = fSprite->Shown();
    if (lift) fSprite->Erase();
    DrawOnScreen(draw, touched);
    if (lift) fSprite->Draw();
}

void TSimpleTarget::RepaintRect(const QRect& area) {
    const QRect a = area.intersected(QRect(0, 0, ClientWidth(), ClientHeight()));
    if (a.isEmpty()) return;
    // The dirty area grows only while no whole recompose is pending, because that recompose would
    // cover it.
    if (!fInvalidated) fDirtyRect |= a;
    update(a);
}

void TSimpleTarget::PaintTargetLayer(TCanvas& canvas) {
    // The flag is cleared first, so a drawing routine that invalidates again is not lost.
    fTargetInvalidated = false;
    PaintBackground(canvas);
    if (fTarget && fScale > 0)
        fTarget->DrawTarget(canvas, ClientRect(), fScale, fScale, ShadeColor(fFgColor),
                            ShadeColor(fBkColor));
    if (fSighting) PaintSighting(canvas);
    if (fStopped && fDrawStopIcon) PaintStopIcon(canvas);
    PaintLabels(canvas);
}

void TSimpleTarget::PaintBackground(TCanvas& canvas) {
    if (fPaintBackground) {
        fPaintBackground(this, canvas, ClientRect());
        // Pen and brush are reset because the routine may leave them changed.
        canvas.Pen = TPen{};
        canvas.Brush = TBrush{};
        return;
    }
    canvas.Brush.Style = bsSolid;
    canvas.Brush.Color = fBkColor;
    canvas.FillRect(ClientRect());
}

void TSimpleTarget::ComposePaint(const QRect& area) {
    const bool whole = area.contains(fTargetBitmap.rect()) || fPaintBitmap.isNull();
    fComposeArea = whole ? fTargetBitmap.rect() : area;
    if (whole) {
        // The assignment shares the layer's pixels until the first drawing detaches them.
        fPaintBitmap = fTargetBitmap; // shared until drawn on
        fUnderTraceValid = false;     // whatever changed, the breaches may have
    }
    {
        TCanvas canvas(&fPaintBitmap);
        // For a partial compose, the still layer is copied back into the area with Source
        // composition, and every upper layer is redrawn over it under the clip.
        if (!whole) {
            // Everything below is drawn as over the whole picture, clipped.
            QPainter& p = canvas.Painter();
            p.setClipRect(area);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(area.topLeft(), fTargetBitmap, area);
        }
        PaintAnimations(canvas);
        PaintBreaches(canvas, fComposeArea);
        PaintTrace(canvas);
        PaintIcons(canvas);
        if (fFeedbackShown) DrawDragFeedback(canvas);
    }
    fInvalidated = false;
    // The marker sits on top of the composed picture.
    fRebuildingScreen = true;
    if (fSprite->Shown()) fSprite->Draw();
    fRebuildingScreen = false;
}

// --- labels and marks

namespace {
TFont LabelFont(int32_t height, TColor color) {
    TFont f;
    f.Name = kLabelFont;
    f.Bold = true;
    f.Height = height;
    f.Color = color;
    return f;
}
} // namespace

void TSimpleTarget::UpdateLabelFont() {
    TCanvas canvas(&fMeasure);
    const auto fits = [&](int32_t h) {
        canvas.Font = LabelFont(h, 0);
        const int32_t w = ClientWidth();
        return w >= canvas.TextWidth(fSumLabel) + canvas.TextWidth(fResultLabel) + 32 &&
               w >= canvas.TextWidth(fTopLeftLabel) + canvas.TextWidth(fTimeLabel) + 32;
    };
    // Tries heights from a tenth of the client height down to 1 and keeps the first at which both
    // label pairs fit with 32 pixels to spare, or 0 if none fits. Example: a 300-pixel-high view
    // starts at 30.
    int32_t h = ClientHeight() / 10;
    while (h > 0 && !fits(h))
        --h;
    fLabelFontHeight = std::max(0, h);
}

void TSimpleTarget::PaintLabels(TCanvas& canvas) {
    canvas.Brush.Style = bsClear;
    canvas.Font = LabelFont(fLabelFontHeight, fLabelColor);
    const int32_t W = ClientWidth(), H = ClientHeight();
    if (!fResultLabel.empty()) {
        const TSize s = canvas.TextExtent(fResultLabel);
        // Placed at the bottom right with a 5-pixel margin.
        PaintLabel(canvas, fResultLabel, W - s.cx - 5, H - s.cy - 5);
    }
    if (!fSumLabel.empty()) {
        const TSize s = canvas.TextExtent(fSumLabel);
        PaintLabel(canvas, fSumLabel, 5, H - s.cy - 5);
    }
    if (!fTopLeftLabel.empty()) PaintLabel(canvas, fTopLeftLabel, 5, 5);
    if (!fTimeLabel.empty()) {
        const TSize s = canvas.TextExtent(fTimeLabel);
        PaintLabel(canvas, fTimeLabel, W - s.cx - 5, 5);
    }
}

void TSimpleTarget::PaintLabel(TCanvas& canvas, const std::string& text, int32_t x, int32_t y) {
    // Four passes in the frame colour around the text give it an outline.
    static constexpr TPoint kFrame[] = {{-2, 0}, {2, 0}, {0, 1}, {0, -1}};
    canvas.Font.Color = fLabelFrameColor;
    for (const TPoint& d : kFrame)
        canvas.TextOut(x + d.x, y + d.y, text);
    canvas.Font.Color = fLabelColor;
    canvas.TextOut(x, y, text);
}

void TSimpleTarget::PaintSighting(TCanvas& canvas) {
    const int32_t W = ClientWidth(), H = ClientHeight();
    const int32_t size = std::min(W, H) / 5;
    if (fSightingImage) {
        canvas.StretchDraw(TRect{W - size, 0, W, size}, *fSightingImage);
        return;
    }
    const TPoint corner[] = {{W - size, 0}, {W, 0}, {W, size}};
    canvas.Pen = TPen{fSightingColor, 1, psSolid, pmCopy};
    canvas.Brush = TBrush{fSightingColor, bsSolid};
    canvas.Polygon(corner);
}

void TSimpleTarget::PaintStopIcon(TCanvas& canvas) {
    const int32_t W = ClientWidth(), H = ClientHeight();
    // The icon is an eighth of the smaller side. Example: s = 80 gives a white ring inset by 4
    // pixels with a pen 2 pixels wide.
    const int32_t s = std::min(W / 8, H / 8);
    TRect box{W - s - 2, 2, W - 2, s + 2};
    canvas.Pen = TPen{kStopRed, 1, psSolid, pmCopy};
    canvas.Brush = TBrush{kStopRed, bsSolid};
    canvas.Ellipse(box);
    const int32_t inset = s / 20;
    box = TRect{box.Left + inset, box.Top + inset, box.Right - inset, box.Bottom - inset};
    canvas.Pen = TPen{kStopWhite, s / 40, psSolid, pmCopy};
    canvas.Brush.Style = bsClear;
    canvas.Ellipse(box);
    canvas.Pen = TPen{};
    canvas.Brush = TBrush{};
}

// --- refreshing

void TSimpleTarget::Clear(bool clearBreaches, bool clearAnimations) {
    // Trace, correction and drag state are always cleared. The drag feedback stays while a drag is
    // in progress.
    if (clearAnimations) {
        fAnimations.clear();
        fAnimationsTimer->SetEnabled(false);
    }
    if (clearBreaches) {
        fBreaches.Clear();
        // These pointers would dangle once the breaches are freed.
        fSelectedBreach = nullptr;
        fMouseOverBreach = nullptr;
    }
    ClearTrace();
    fCorrection = false;
    if (!fDragging) fFeedbackShown = false;
    fDraggedBreach = nullptr;
    // The clip is recomputed because its cut-outs follow the breaches.
    UpdateClipRegion();
    Repaint();
}

// --- properties

TColor TSimpleTarget::ShadeColor(TColor c) const {
    return fShade ? BlendColor(c, fBkColor, 0.75) : c;
}

namespace {
// Stores v in field; true when the value changed.
template <typename T, typename V> bool Assign(T& field, const V& v) {
    // Needs the field and value types to compare with ==; unchanged values skip the repaint.
    if (field == v) return false;
    field = v;
    return true;
}
} // namespace

void TSimpleTarget::SetBkColor(TColor v) {
    fBkColor = v;
    Repaint();
}

void TSimpleTarget::SetFgColor(TColor v) {
    fFgColor = v;
    Repaint();
}

void TSimpleTarget::SetShade(bool v) {
    fShade = v;
    Repaint();
}

void TSimpleTarget::SetDrawGrid(bool v) {
    fDrawGrid = v;
    Repaint();
}

void TSimpleTarget::SetGridColor(TColor v) {
    fGridColor = v;
    Repaint();
}

void TSimpleTarget::SetResultLabel(const std::string& v) {
    if (!Assign(fResultLabel, v)) return;
    // Labels belong to the still layer, so a changed text rebuilds that layer and fits the font
    // again.
    fTargetInvalidated = true;
    UpdateLabelFont();
    Repaint();
}

void TSimpleTarget::SetSumLabel(const std::string& v) {
    if (!Assign(fSumLabel, v)) return;
    fTargetInvalidated = true;
    UpdateLabelFont();
    Repaint();
}

void TSimpleTarget::SetTopLeftLabel(const std::string& v) {
    if (!Assign(fTopLeftLabel, v)) return;
    fTargetInvalidated = true;
    UpdateLabelFont();
    Repaint();
}

void TSimpleTarget::SetTimeLabel(const std::string& v) {
    if (!Assign(fTimeLabel, v)) return;
    fTargetInvalidated = true;
    Repaint();
}

void TSimpleTarget::SetLabelColor(TColor v) {
    if (!Assign(fLabelColor, v)) return;
    Repaint();
}

void TSimpleTarget::SetLabelFrameColor(TColor v) {
    if (!Assign(fLabelFrameColor, v)) return;
    Repaint();
}

void TSimpleTarget::SetSighting(bool v) {
    if (!Assign(fSighting, v)) return;
    // Sighting and stop icon are drawn in the still layer; Refresh rebuilds it.
    Refresh();
}

void TSimpleTarget::SetStopped(bool v) {
    if (!Assign(fStopped, v)) return;
    Refresh();
}

void TSimpleTarget::SetTraceColor(TColor v) {
    if (!Assign(fTraceColor, v)) return;
    Repaint();
}

void TSimpleTarget::SetTraceHeaderColor(TColor v) {
    if (!Assign(fTraceHeaderColor, v)) return;
    Repaint();
}

void TSimpleTarget::SetMinEffectiveTraceWidth(int32_t v) {
    if (!Assign(fMinEffectiveTraceWidth, v)) return;
    Repaint();
}

void TSimpleTarget::SetInactiveBreachColor(TColor v) {
    fInactiveBreachColor = v;
    Repaint();
}

void TSimpleTarget::SetActiveBreachColor(TColor v) {
    fActiveBreachColor = v;
    Repaint();
}

void TSimpleTarget::SetMinEffectiveBreachSize(int32_t v) {
    if (!Assign(fMinEffectiveBreachSize, v)) return;
    UpdateClipRegion(); // the cut-outs have the minimum size too
    Repaint();
}

void TSimpleTarget::SetDrawBreachIndex(bool v) {
    if (!Assign(fDrawBreachIndex, v)) return;
    Repaint();
}

void TSimpleTarget::SetDragStyle(TDragStyle v) {
    if (!Assign(fDragStyle, v)) return;
    Repaint();
}

void TSimpleTarget::SetDragDrawTrace(bool v) {
    if (!Assign(fDragDrawTrace, v)) return;
    Repaint();
}

void TSimpleTarget::SetIconSpacing(int32_t v) {
    if (!Assign(fIconSpacing, v)) return;
    Repaint();
}

void TSimpleTarget::SetTraceWidth(double v) {
    // NaN never equals itself; two NaNs count as the same width.
    if (v == fTraceWidth || (std::isnan(v) && std::isnan(fTraceWidth))) return;
    fTraceWidth = v;
    Repaint();
}

void TSimpleTarget::SetSightingColor(TColor v) {
    fSightingColor = v;
    Refresh();
}

void TSimpleTarget::SetSightingImage(const QImage* v) {
    // Only the pointer is kept; the image must stay alive for as long as the view may draw it.
    fSightingImage = v;
    Refresh();
}

void TSimpleTarget::SetDrawStopIcon(bool v) {
    fDrawStopIcon = v;
    Repaint();
}

void TSimpleTarget::SetPaintBackgroundRoutine(TPaintTargetBackgroundRoutine routine) {
    fPaintBackground = std::move(routine);
    Repaint();
}
