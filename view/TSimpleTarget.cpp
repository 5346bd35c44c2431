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

TSimpleTarget::TSimpleTarget(QWidget* parent)
    : QWidget(parent), fMeasure(1, 1, QImage::Format_RGB32) {
    // The view paints every pixel itself; nothing erases its background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    fSprite = std::make_unique<TTargetBreachSprite>(this);
    fAnimationsTimer = new TTimer(this);
    fAnimationsTimer->SetEnabled(false);
    fAnimationsTimer->SetInterval(10);
    fAnimationsTimer->OnTimer = [this](TTimer*) { UpdateAnimations(); };
    fTarget = FindTargetByTag("AP10");
    Resize();
}

TSimpleTarget::~TSimpleTarget() {
    FreeHeaderTimers();
}

// --- target and transform

void TSimpleTarget::SetTarget(TBaseTarget* T) {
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
    return OffsetPx(fCy, -(ymm * fScale));
}

TPoint TSimpleTarget::ToPixel(double xmm, double ymm) const {
    return TPoint{PixelX(xmm), PixelY(ymm)};
}

double TSimpleTarget::ToMmX(double px) const {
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
    UpdateTracePenWidth();
    fCx = ClientWidth() / 2;
    fCy = ClientHeight() / 2;
}

void TSimpleTarget::UpdateTracePenWidth() {
    int64_t w;
    if (fTraceWidth > 0) {
        w = std::max<int64_t>(Round64(fTraceWidth * fScale), fMinEffectiveTraceWidth);
    } else {
        w = Round64(-fTraceWidth); // NaN gives 0: a one-pixel pen
    }
    fTracePenWidth = BoundedPenWidth(w);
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
    UpdateClipRegion();
    UpdateScale();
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
    if (fTargetInvalidated) {
        TCanvas canvas(&fTargetBitmap);
        PaintTargetLayer(canvas);
    }
    if (fInvalidated || fPaintBitmap.isNull()) {
        ComposePaint();
        fRebuildingScreen = true;
        if (fSprite->Shown()) fSprite->Draw();
        fRebuildingScreen = false;
    }
}

const QImage& TSimpleTarget::ScreenImage() {
    UpdateScreen();
    return fPaintBitmap;
}

void TSimpleTarget::paintEvent(QPaintEvent* event) {
    UpdateScreen();
    if (fPaintBitmap.isNull()) return;
    QPainter painter(this);
    painter.drawImage(event->rect(), fPaintBitmap, event->rect());
}

void TSimpleTarget::DrawOnScreen(const std::function<void(TCanvas&)>& draw, const TRect& touched) {
    if (fPaintBitmap.isNull()) return;
    {
        TCanvas canvas(&fPaintBitmap);
        draw(canvas);
    }
    if (!fRebuildingScreen)
        update(QRect(touched.Left, touched.Top, touched.Width(), touched.Height()));
}

void TSimpleTarget::PaintTargetLayer(TCanvas& canvas) {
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
        canvas.Pen = TPen{};
        canvas.Brush = TBrush{};
        return;
    }
    canvas.Brush.Style = bsSolid;
    canvas.Brush.Color = fBkColor;
    canvas.FillRect(ClientRect());
}

void TSimpleTarget::ComposePaint() {
    fPaintBitmap = fTargetBitmap;
    {
        TCanvas canvas(&fPaintBitmap);
        PaintAnimations(canvas);
        PaintBreaches(canvas);
        PaintTrace(canvas);
        PaintIcons(canvas);
        if (fFeedbackShown) DrawDragFeedback(canvas);
    }
    fInvalidated = false;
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
    if (clearAnimations) {
        fAnimations.clear();
        fAnimationsTimer->SetEnabled(false);
    }
    if (clearBreaches) {
        fBreaches.Clear();
        fSelectedBreach = nullptr;
        fMouseOverBreach = nullptr;
    }
    ClearTrace();
    fCorrection = false;
    if (!fDragging) fFeedbackShown = false;
    fDraggedBreach = nullptr;
    UpdateClipRegion();
    Repaint();
}

// --- properties

TColor TSimpleTarget::ShadeColor(TColor c) const {
    return fShade ? BlendColor(c, fBkColor, 0.75) : c;
}

#define ZR8_SETTER(Name, field, Type, after)                                                       \
    void TSimpleTarget::Set##Name(Type v) {                                                        \
        if (v == field) return;                                                                    \
        field = v;                                                                                 \
        after;                                                                                     \
    }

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

ZR8_SETTER(ResultLabel, fResultLabel, const std::string&,
           (fTargetInvalidated = true, UpdateLabelFont(), Repaint()))
ZR8_SETTER(SumLabel, fSumLabel, const std::string&,
           (fTargetInvalidated = true, UpdateLabelFont(), Repaint()))
ZR8_SETTER(TopLeftLabel, fTopLeftLabel, const std::string&,
           (fTargetInvalidated = true, UpdateLabelFont(), Repaint()))
ZR8_SETTER(TimeLabel, fTimeLabel, const std::string&, (fTargetInvalidated = true, Repaint()))
ZR8_SETTER(LabelColor, fLabelColor, TColor, Repaint())
ZR8_SETTER(LabelFrameColor, fLabelFrameColor, TColor, Repaint())
ZR8_SETTER(Sighting, fSighting, bool, Refresh())
ZR8_SETTER(Stopped, fStopped, bool, Refresh())
ZR8_SETTER(TraceColor, fTraceColor, TColor, Repaint())
ZR8_SETTER(TraceHeaderColor, fTraceHeaderColor, TColor, Repaint())
ZR8_SETTER(MinEffectiveTraceWidth, fMinEffectiveTraceWidth, int32_t, Repaint())
ZR8_SETTER(InactiveBreachColor, fInactiveBreachColor, TColor, Repaint())
ZR8_SETTER(ActiveBreachColor, fActiveBreachColor, TColor, Repaint())
ZR8_SETTER(MinEffectiveBreachSize, fMinEffectiveBreachSize, int32_t, Repaint())
ZR8_SETTER(DrawBreachIndex, fDrawBreachIndex, bool, Repaint())
ZR8_SETTER(DragStyle, fDragStyle, TDragStyle, Repaint())
ZR8_SETTER(DragDrawTrace, fDragDrawTrace, bool, Repaint())
ZR8_SETTER(IconSpacing, fIconSpacing, int32_t, Repaint())
#undef ZR8_SETTER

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
