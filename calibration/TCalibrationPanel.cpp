/*
 * Routes sensor points and camera pictures to the child gauges, which ArrangeControls lays out on
 * every resize. SetTargetMode and SetImageMode choose which input counts, since ProceedPoint stops
 * short while the target is hidden and ProceedImage does nothing while the picture is hidden.
 * fPaused, fShot and fCaptured are shared by ProceedPoint, the off-target timer and Show. A shock
 * captures the point and freezes the pointer, and the timer lifts the freeze once valid points
 * stop arriving.
 */
#include "calibration/TCalibrationPanel.h"

#include "calibration/TCalibrationGeometry.h"
#include "calibration/TCalibrationPiezo.h"
#include "calibration/TCalibrationSignal.h"
#include "calibration/TCalibrationTarget.h"
#include "calibration/TImage.h"
#include "math/Round.h"
#include "platform/TCanvas.h"
#include "platform/TRegion.h"
#include "platform/TTimer.h"
#include "sensor/TGreyImage.h"

#include <QPainter>
#include <cmath>

namespace {
constexpr TColor PanelColor = clWhite;

// TRect's right and bottom are exclusive, so the width is Right - Left; a rectangle turned inside
// out gives a zero-sized QRect, not a negative one.
QRect ToQRect(const TRect& r) {
    return QRect(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
}

// Gives a null image when the size is not positive or Pixels holds fewer than Width × Height
// bytes. Rows are copied one at a time because QImage pads each scan line to four bytes: a
// 10-pixel row takes 12 bytes in the image but 10 in Pixels.
QImage ToQImage(const TGreyImage& g) {
    if (g.Width <= 0 || g.Height <= 0 || g.Pixels.size() < size_t(g.Width) * size_t(g.Height))
        return {};
    QImage im(g.Width, g.Height, QImage::Format_Grayscale8);
    for (int y = 0; y < g.Height; ++y)
        std::copy_n(g.Pixels.data() + size_t(y) * size_t(g.Width), g.Width, im.scanLine(y));
    // Turned and scaled at every frame: the painter's fast paths want 32-bit pixels.
    return im.convertToFormat(QImage::Format_RGB32);
}
} // namespace

TCalibrationPanel::TCalibrationPanel(QWidget* owner)
    : QWidget(owner), fOffTargetTimer(new TTimer(this)), cTarget(new TCalibrationTarget(this)),
      fImage(new TImage(this)), cPieso(new TCalibrationPiezo(this)),
      cSignal(new TCalibrationSignal(this)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    fOffTargetTimer->SetEnabled(false);
    fOffTargetTimer->SetInterval(OffTargetMs);
    fOffTargetTimer->OnTimer = [this](TTimer*) { OffTargetTimerFired(); };
    cTarget->SetOuterRing(1000);
    cTarget->SetInnerRing(500);
    fImage->hide();
    cPieso->SetFrameWidth(4);
    cPieso->SetBorderWidth(8);
    cPieso->SetDrawDrag(true);
    cSignal->SetMinSignal(0);
    cSignal->SetMaxSignal(8192);
    cSignal->SetMinNormalSignal(2000);
    cSignal->SetMaxNormalSignal(4500);
    cSignal->SetBorderWidth(8);
    cSignal->SetLineWidth(4);
    QWidget::hide();
}

void TCalibrationPanel::Show() {
    fPaused = false;
    fCaptured = false;
    show();
}

void TCalibrationPanel::SetTargetMode() {
    cTarget->show();
    fImage->hide();
}

void TCalibrationPanel::SetImageMode() {
    cTarget->hide();
    fImage->show();
}

bool TCalibrationPanel::UseSignal() const {
    return cSignal->isEnabled();
}

void TCalibrationPanel::SetUseSignal(bool v) {
    cSignal->setEnabled(v);
    // A switched-off bar would still paint its frame over the gauge's area.
    cSignal->setVisible(v);
    ArrangeControls();
}

int TCalibrationPanel::MicDetectLevel() const {
    return cPieso->PiezoDetectLevel();
}

void TCalibrationPanel::SetMicDetectLevel(int v) {
    cPieso->SetPiezoDetectLevel(v);
}

void TCalibrationPanel::ArrangeControls() {
    const QRect s = cSignal->geometry();
    const TGaugeLayout l = ArrangeGauges(width(), height(), UseSignal(),
                                         TRect{s.left(), s.top(), s.right() + 1, s.bottom() + 1});
    cSignal->setGeometry(ToQRect(l.Signal));
    cPieso->setGeometry(ToQRect(l.Shock));
    cTarget->setGeometry(ToQRect(l.Target));
    fImage->setGeometry(ToQRect(l.Image));
    // With no room for the picture, the old bitmap and clip are kept; ProceedImage checks only the
    // bitmap's own size.
    if (!l.Image.IsEmpty()) {
        fCurrentBitmap = QImage(fImage->size(), QImage::Format_RGB32);
        // Kept with the bitmap: the region works out its pixels once, not per picture.
        fImageClip = TRegion::Ellipse(TRect{0, 0, fCurrentBitmap.width(), fCurrentBitmap.height()});
    }
}

void TCalibrationPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ArrangeControls();
}

void TCalibrationPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    TCanvas c(painter);
    c.Brush = TBrush{PanelColor, bsSolid};
    c.FillRect(TRect{0, 0, width(), height()});
    const TColor frame[] = {clBlack, RGB(0, 0, 128), RGB(0, 0, 255), RGB(0, 0, 255), clBlack};
    c.Brush.Style = bsClear;
    for (int i = 0; i < 5; ++i) {
        c.Pen = TPen{frame[i], 1};
        c.Rectangle(i, i, width() - i, height() - i);
    }
}

void TCalibrationPanel::ProceedPoint(const TQueuedPoint_V1& qp) {
    const int m = Round(qp.mic);
    cPieso->SetPiezoLevel(m);
    // The shock level is always passed on, and the signal whenever the bar is switched on. Both
    // happen before the validity check, so invalid points still move the bars.
    if (cSignal->isEnabled()) cSignal->SetSignal(Round(qp.sum[0]));
    if (!qp.valid || cTarget->isHidden()) return;
    // Any valid point keeps the freeze: it ends only once the aim has been lost.
    fOffTargetTimer->SetEnabled(false);
    fOffTargetTimer->SetInterval(OffTargetMs);
    fOffTargetTimer->SetEnabled(true);
    if (fPaused) return;
    cTarget->SetPoint(float(qp.xmm), float(qp.ymm));
    // Strictly above: with a detect level of 100, a level of 100 does not capture and 101 does.
    if (m > cPieso->PiezoDetectLevel()) {
        cTarget->SetPointerMode(1);
        fPaused = true;
        fShot = qp;
        fShot.ExtraData = nullptr; // the packet lives only during the event
        fCaptured = true;
        if (OnCapture) OnCapture(this);
    }
}

void TCalibrationPanel::OffTargetTimerFired() {
    fPaused = false;
    cTarget->SetPointerMode(0);
}

void TCalibrationPanel::ProceedImage(const TGreyImage* AImage, double A) {
    if (fImage->isHidden()) return;
    const int w = fCurrentBitmap.width(), h = fCurrentBitmap.height();
    if (w <= 0 || h <= 0) return;
    {
        TCanvas c(&fCurrentBitmap);
        c.Brush = TBrush{PanelColor, bsSolid};
        c.FillRect(TRect{0, 0, w, h});
        const QImage picture = AImage ? ToQImage(*AImage) : QImage();
        if (!picture.isNull()) {
            // Each corner is turned by A about the bitmap's centre: x' = x·cos A + y·sin A, y' =
            // y·cos A − x·sin A. With A = 0 the corners are (0,0), (w,0), (0,h); with A = π/2 and
            // w = h = 100 they become (0,100), (0,0), (100,100).
            const double ca = std::cos(A), sa = std::sin(A);
            const int a = -w / 2, b = -h / 2;
            const int xs[3] = {a, a + w, a}, ys[3] = {b, b, b + h};
            // Where the picture's upper-left, upper-right and lower-left corners go, in that
            // order.
            TPoint corners[3];
            for (int i = 0; i < 3; ++i)
                corners[i] = TPoint{Round(ca * xs[i] + sa * ys[i]) + w / 2,
                                    Round(ca * ys[i] - sa * xs[i]) + h / 2};
            c.SelectClipRgn(&fImageClip);
            c.PlgBlt(corners, picture);
            c.SelectClipRgn(nullptr);
        }
    }
    // The canvas has been destroyed by now, so painting is over; the copy keeps the shown picture
    // apart from the bitmap that later frames draw into.
    fImage->SetPicture(fCurrentBitmap.copy());
}
