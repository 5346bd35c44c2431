#pragma once
#include "math/TColor.h"
#include "math/TRect.h"
#include "view/TBreaches.h"
#include "view/TTargetIcons.h"
#include "view/TTargetSprite.h"
#include "view/TViewTypes.h"

#include <QImage>
#include <QRegion>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

class QPainter;
class TBaseTarget;
class TCanvas;
class TTargetAnimation;
class TTimer;
class TTraceHeaderTimer;

// The target view: one target model scaled to fit the control, and over it the
// aiming trace, the breaches with mouse dragging and correction, icons, the
// aim-point marker and animations, plus four corner labels, a sighting mark and
// a stop icon. Positions are target millimetres (origin at the aiming point, y
// upwards), drawn at (fCx + Round(x * fScale), fCy - Round(y * fScale)).
//
// Two images: the target layer (rendered only when the target, zoom, size,
// labels or marks change) and the screen image, which is what the widget shows:
// the composed picture (target layer plus overlays) with the marker on top. New
// trace lines, fast breaches, drag feedback and the marker go straight into the
// screen image and update only the area they touched; a recomposition rebuilds
// it from the target layer and the overlays' state. A paint the platform asks
// for alone shows it unchanged.
class TSimpleTarget : public QWidget {
    Q_OBJECT
public:
    explicit TSimpleTarget(QWidget* parent = nullptr);
    ~TSimpleTarget() override;

    // --- target and transform
    TBaseTarget* Target() const { return fTarget; }
    // Clears trace, breaches and animations. A null target is refused.
    void SetTarget(TBaseTarget* T);
    std::string TargetTag() const;
    // An unknown tag keeps the current target.
    void SetTargetTag(const std::string& tag);
    double Zoom() const { return fZoom; }
    void SetZoom(double v);
    double Scale() const { return fScale; }
    int32_t Cx() const { return fCx; }
    int32_t Cy() const { return fCy; }
    bool IsInside(double xmm, double ymm) const;
    // Pixel position of a target point, and the target point of a pixel.
    TPoint ToPixel(double xmm, double ymm) const;
    double ToMmX(double px) const;
    double ToMmY(double py) const;

    // --- appearance
    TColor BkColor() const { return fBkColor; }
    void SetBkColor(TColor v);
    TColor FgColor() const { return fFgColor; }
    void SetFgColor(TColor v);
    bool Shade() const { return fShade; }
    void SetShade(bool v);
    bool DrawGrid() const { return fDrawGrid; }
    void SetDrawGrid(bool v);
    TColor GridColor() const { return fGridColor; }
    void SetGridColor(TColor v);
    // c blended 75 % towards the paper colour while Shade is on.
    TColor ShadeColor(TColor c) const;

    // --- labels
    const std::string& ResultLabel() const { return fResultLabel; }
    void SetResultLabel(const std::string& v);
    const std::string& SumLabel() const { return fSumLabel; }
    void SetSumLabel(const std::string& v);
    const std::string& TopLeftLabel() const { return fTopLeftLabel; }
    void SetTopLeftLabel(const std::string& v);
    const std::string& TimeLabel() const { return fTimeLabel; }
    // Does not refit the label font.
    void SetTimeLabel(const std::string& v);
    TColor LabelColor() const { return fLabelColor; }
    void SetLabelColor(TColor v);
    TColor LabelFrameColor() const { return fLabelFrameColor; }
    void SetLabelFrameColor(TColor v);
    int32_t LabelFontHeight() const { return fLabelFontHeight; }

    // --- marks and background
    bool Sighting() const { return fSighting; }
    void SetSighting(bool v);
    TColor SightingColor() const { return fSightingColor; }
    void SetSightingColor(TColor v);
    const QImage* SightingImage() const { return fSightingImage; }
    void SetSightingImage(const QImage* v); // not owned
    bool Stopped() const { return fStopped; }
    void SetStopped(bool v);
    bool DrawStopIcon() const { return fDrawStopIcon; }
    void SetDrawStopIcon(bool v);
    void SetPaintBackgroundRoutine(TPaintTargetBackgroundRoutine routine);

    // --- trace
    void AddTracePoint(double xmm, double ymm);
    void AddTracePoint(double xmm, double ymm, bool breaked, TColor c, bool redraw);
    // Recolours points from..till (soBeginning) or, counted from the end,
    // length+from .. length+till-1; a range outside the trace does nothing.
    void RepaintTrace(int32_t from, int32_t till, TSeekOrigin origin, TColor C);
    TColor TraceColor() const { return fTraceColor; }
    void SetTraceColor(TColor v);
    TColor TraceHeaderColor() const { return fTraceHeaderColor; }
    void SetTraceHeaderColor(TColor v);
    int32_t TraceHeaderLength() const { return fTraceHeaderLen; }
    void SetTraceHeaderLength(int32_t ms) { fTraceHeaderLen = ms; }
    // mm; zero or negative: a fixed pen of -v pixels. Takes effect at the next
    // scale update (resize, zoom or target change).
    double TraceWidth() const { return fTraceWidth; }
    void SetTraceWidth(double v);
    int32_t MinEffectiveTraceWidth() const { return fMinEffectiveTraceWidth; }
    void SetMinEffectiveTraceWidth(int32_t v);
    // 0 or less: no limit.
    int32_t MaxTraceLength() const { return fMaxTraceLength; }
    void SetMaxTraceLength(int32_t v) { fMaxTraceLength = v; }
    int32_t TracePenWidth() const { return fTracePenWidth; }
    int32_t TraceLength() const { return fTraceLength; }
    // Points 0 .. TraceLength() - 1; any other index throws std::out_of_range.
    const TTracePoint& TracePoint(int32_t i) const;
    TPoint TracePixel(int32_t i) const;
    // Room for points; grows 100 points at a time.
    int32_t TraceCapacity() const { return fTraceArraySize; }
    const std::vector<TTraceSegment>& TraceSegments() const { return fTraceSegs; }
    int32_t PendingHeaderTimers() const { return int32_t(fHeaderTimers.size()); }

    // --- breaches, dragging and correction
    void AddBreach(double x, double y, double angle, bool selected, bool redraw);
    void AddBreachFast(double x, double y, double angle, bool selected);
    int32_t BreachCount() const { return fBreaches.Count(); }
    TBreach* Breach(int32_t index) const { return fBreaches.Items(index); }
    // Read-only: breaches come and go only through the view, which keeps the
    // selected and dragged breach pointers valid. A breach's position and angle
    // stay writable through Items.
    const TBreaches& Breaches() const { return fBreaches; }
    TBreach* SelectedBreach() const { return fSelectedBreach; }
    void SetSelectedBreach(TBreach* b);
    TBreach* DraggedBreach() const { return fDraggedBreach; }
    TBreach* MouseOverBreach() const { return fMouseOverBreach; }
    TColor InactiveBreachColor() const { return fInactiveBreachColor; }
    void SetInactiveBreachColor(TColor v);
    TColor ActiveBreachColor() const { return fActiveBreachColor; }
    void SetActiveBreachColor(TColor v);
    int32_t MinEffectiveBreachSize() const { return fMinEffectiveBreachSize; }
    void SetMinEffectiveBreachSize(int32_t v);
    bool DrawBreachIndex() const { return fDrawBreachIndex; }
    void SetDrawBreachIndex(bool v);
    TDragStyle DragStyle() const { return fDragStyle; }
    void SetDragStyle(TDragStyle v);
    bool DragDrawTrace() const { return fDragDrawTrace; }
    void SetDragDrawTrace(bool v);
    bool MouseCorrectionEnabled() const { return fMouseCorrectionEnabled; }
    void SetMouseCorrectionEnabled(bool v) { fMouseCorrectionEnabled = v; }
    bool Correction() const { return fCorrection; }
    void SetCorrection(bool v);
    bool Dragging() const { return fDragging; }
    void SetDragOrigin(double X, double Y);
    void SetDragDest(double X, double Y);
    void GetDragOrigin(double& X, double& Y) const;
    void GetDragDest(double& X, double& Y) const;
    // Breach disc radius in pixels: the calibre's, at least half the minimum size.
    int32_t BreachRadius() const;

    // --- icons, sprite, animations
    TTargetIcons& Icons() { return fIcons; }
    int32_t IconSpacing() const { return fIconSpacing; }
    void SetIconSpacing(int32_t v);
    TTargetSprite& Sprite() { return *fSprite; }
    // Takes ownership; (X, Y) in target mm.
    void AddAnimation(TTargetAnimation* Animation, float X, float Y);
    void AddShotAnimation(float X, float Y);
    void DeleteAnimations();
    int32_t AnimationCount() const { return int32_t(fAnimations.size()); }
    TTargetAnimation* Animation(int32_t i) const { return fAnimations.at(size_t(i)).get(); }
    bool AnimationTimerEnabled() const;
    // One tick of the animation timer.
    void UpdateAnimations();

    // --- refreshing
    // ClearBreaches: also the breaches and the selection; ClearAnimations: also
    // the animations. The trace and correction mode always go.
    void Clear(bool clearBreaches, bool clearAnimations);
    // Recompose the picture at the next paint.
    void Repaint();
    // Render the target layer again, then recompose.
    void Refresh();
    // Brings the screen image up to date (what a paint would show) and returns it.
    const QImage& ScreenImage();

    // --- events
    TTargetMouseEvent OnClick;
    TTargetMouseEvent OnMouseMove;
    TTargetMouseEvent OnMouseDown;
    TTargetMouseEvent OnMouseUp;
    TTargetCorrectionEvent OnCorrection;

    // For the sprite: draw straight onto the screen image.
    void DrawOnScreen(const std::function<void(TCanvas&)>& draw, const TRect& touched);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    int32_t ClientWidth() const { return width(); }
    int32_t ClientHeight() const { return height(); }
    TRect ClientRect() const { return TRect{0, 0, width(), height()}; }
    int32_t PixelX(double xmm) const;
    int32_t PixelY(double ymm) const;

    // layers
    void Resize();
    void UpdateScale();
    void UpdateTracePenWidth();
    void UpdateLabelFont();
    void UpdateScreen();
    void PaintTargetLayer(TCanvas& canvas);
    void PaintBackground(TCanvas& canvas);
    void PaintLabels(TCanvas& canvas);
    void PaintLabel(TCanvas& canvas, const std::string& text, int32_t x, int32_t y);
    void PaintSighting(TCanvas& canvas);
    void PaintStopIcon(TCanvas& canvas);
    // Recomposes the area of the screen image (the whole of it when it covers
    // the client area).
    void ComposePaint(const QRect& area);
    // Recomposes just this area at the next paint.
    void RepaintRect(const QRect& area);
    // Copy-mode drawing onto the screen image, kept under a shown marker.
    void DrawUnderSprite(const std::function<void(TCanvas&)>& draw, const TRect& touched);

    // trace
    void TrimTrace(int32_t n);
    void RebuildTrace();
    void ClearTrace();
    void PaintTrace(TCanvas& canvas);
    void PaintSegmentInArea(TCanvas& canvas, const TTraceSegment& s);
    QRect TrimmedArea(int32_t n) const;
    void DrawTraceLine(int32_t i, TColor color);
    // The owner map (fTraceOwner): which line each pixel of a full recomposition
    // shows. Kept from the first trimming on, while the trace, its pen, the clip
    // and the size stay; anything else drops it, and the next trimming builds it anew.
    bool EnsureTraceOwner();
    void InvalidateTraceOwner();
    uint32_t LineKey(int32_t i) const;
    void DrawOwnerLine(int32_t i);
    QRect LineArea(int32_t i) const;
    // Line i in the colour on the screen image where it is the line shown.
    void ShowOwnedLine(int32_t i, TColor color);
    // Line i leaves the owner map; onScreen: its pixels on the screen image show
    // what lies under the trace again.
    void ReleaseLine(int32_t i, bool onScreen);
    // Drops the n oldest points; with redraw the picture follows.
    void DropOldestPoints(int32_t n, bool redraw);
    // What a recomposition draws under the trace (target layer, animations,
    // breaches), at least in the area; the target layer itself where nothing else
    // lies there.
    const QImage& UnderTrace(const QRect& area);
    void StartHeaderTimer(int32_t i);
    void HeaderTimerFired(TTraceHeaderTimer* timer);
    void FreeHeaderTimers();
    int32_t BoundedPenWidth(int64_t w) const;

    // breaches and dragging
    void UpdateClipRegion();
    void SelectClip(TCanvas& canvas, const QRect& area) const;
    // The breaches that reach into the area.
    void PaintBreaches(TCanvas& canvas, const QRect& area);
    bool BreachesMeet(const QRect& area) const;
    void PaintBreach(TCanvas& canvas, TBreach* breach, bool active);
    TRect BreachBox(const TBreach* breach) const;
    void HoverTest(double x, double y);
    TBreach* HitBreach(double x, double y, double shiftX, double shiftY) const;
    void MouseDown(TMouseButton button, TShiftState shift, double x, double y);
    bool StartDrag(double x, double y);
    void DragOver(double x, double y);
    void DragDrop(double x, double y);
    void DragCanceled();
    // A drag whose button release can no longer arrive ends as cancelled.
    void CancelLostDrag();
    void ToggleFeedbackOnScreen();
    void DrawDragFeedback(TCanvas& canvas);
    void DrawSingleFeedback(TCanvas& canvas, TPoint o, TPoint d, int32_t r);
    void DrawGroupFeedback(TCanvas& canvas, int32_t r);
    void DrawCrossHair(TCanvas& canvas, TPoint d);
    void PaintDraggedTrace(TCanvas& canvas, TPoint shift);

    // icons and animations
    // Each enabled icon with the left edge it is drawn at, top edge 2.
    void ForEachIcon(const std::function<void(const QImage&, int32_t x)>& f) const;
    void PaintIcons(TCanvas& canvas);
    // Where PaintIcons draws.
    QRect IconsArea() const;
    void PaintAnimations(TCanvas& canvas);

    // appearance
    TColor fBkColor = 0xC0C0C0;
    TColor fFgColor = 0;
    bool fShade = false;
    bool fDrawGrid = false;
    TColor fGridColor = 0xC0C0C0;

    // target and transform
    TBaseTarget* fTarget = nullptr;
    double fZoom = 0;
    double fScale = 1.0;
    int32_t fCx = 0;
    int32_t fCy = 0;

    // labels
    std::string fResultLabel, fSumLabel, fTimeLabel, fTopLeftLabel;
    TColor fLabelColor = 0x00FFFF;
    TColor fLabelFrameColor = 0x800000;
    int32_t fLabelFontHeight = 0;

    // layers
    QImage fTargetBitmap;
    QImage fPaintBitmap; // the screen image
    bool fTargetInvalidated = true;
    bool fInvalidated = true;
    TPaintTargetBackgroundRoutine fPaintBackground;
    QImage fMeasure; // a tiny surface for measuring text
    bool fRebuildingScreen = false;
    QRect fDirtyRect;   // to be recomposed at the next paint
    QRect fComposeArea; // being recomposed

    // marks
    bool fSighting = false;
    TColor fSightingColor = 0x00FFFF;
    const QImage* fSightingImage = nullptr;
    bool fStopped = false;
    bool fDrawStopIcon = true;

    // trace
    std::vector<TTracePoint> fTraceArray;
    std::vector<TPoint> fPrecalcAP;
    int32_t fTraceLength = 0;
    int32_t fTraceArraySize = 0;
    std::vector<TTraceSegment> fTraceSegs;
    TColor fTraceColor = 0x008000;
    TColor fTraceHeaderColor = 0x0000FF;
    int32_t fTraceHeaderLen = 0;
    double fTraceWidth = 0.1;
    int32_t fTracePenWidth = 1;
    int32_t fMinEffectiveTraceWidth = 0;
    int32_t fMaxTraceLength = 0;
    std::vector<TTraceHeaderTimer*> fHeaderTimers;
    // The newest trace line covering each pixel (its LineKey as the pixel's colour,
    // clipped as the trace is), so dropping the oldest line at the length limit
    // restores just the pixels no newer line covers. The painter stays open on it.
    QImage fTraceOwner;
    std::unique_ptr<QPainter> fOwnerPainter;
    bool fOwnerValid = false;
    uint64_t fTraceDropped = 0; // points trimmed so far: a line keeps its key
    QImage fUnderTrace;         // what lies under the trace (with animations: in one area)
    bool fUnderTraceValid = false;

    // breaches and dragging
    TBreaches fBreaches;
    TBreach* fSelectedBreach = nullptr;
    TBreach* fMouseOverBreach = nullptr;
    TBreach* fDraggedBreach = nullptr;
    TColor fInactiveBreachColor = 0xFFFFFF;
    TColor fActiveBreachColor = 0xFF00FF;
    int32_t fMinEffectiveBreachSize = 10;
    bool fDrawBreachIndex = false;
    TDragStyle fDragStyle = dsSingle;
    bool fDragDrawTrace = false;
    bool fMouseCorrectionEnabled = false;
    bool fCorrection = false;
    double fDragSX = 0, fDragSY = 0;
    double fDragDX = 0, fDragDY = 0;
    double fDragDDX = 0, fDragDDY = 0;
    double fCorrectionSX = 0, fCorrectionSY = 0;
    bool fDragFirst = false;
    bool fDragging = false;
    // The drag feedback is part of the picture (on the screen image and in
    // every composition) until it is inverted away again.
    bool fFeedbackShown = false;
    QRegion fClipRegion; // client area minus the breach discs

    // icons, sprite, animations
    TTargetIcons fIcons{this};
    int32_t fIconSpacing = 1;
    std::unique_ptr<TTargetSprite> fSprite;
    std::vector<std::unique_ptr<TTargetAnimation>> fAnimations;
    TTimer* fAnimationsTimer = nullptr;
};
