/*
 * Keeps each gauge's picture in fImage. Invalidate marks it dirty, Image repaints it through Paint
 * when it is dirty or the wrong size, and paintEvent copies the asked-for area to the screen.
 */
#include "calibration/TGaugeControl.h"

#include "platform/TCanvas.h"

#include <QPaintEvent>
#include <QPainter>

TGaugeControl::TGaugeControl(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent); // the gauge covers every pixel itself
}

void TGaugeControl::SetColor(TColor v) {
    if (v == fColor) return;
    fColor = v;
    Invalidate();
}

void TGaugeControl::Invalidate() {
    fDirty = true;
    update();
}

bool TGaugeControl::Current() const {
    // A size change also counts as stale, even before resizeEvent's Invalidate runs.
    return !fDirty && fImage.width() == width() && fImage.height() == height();
}

const QImage& TGaugeControl::Image() {
    if (!Current()) {
        if (fImage.size() != size()) fImage = QImage(size(), QImage::Format_RGB32);
        // Cleared before Paint, so a Paint that invalidates again leaves the image dirty.
        fDirty = false;
        if (!fImage.isNull()) {
            TCanvas canvas(&fImage);
            Paint(canvas);
        }
    }
    return fImage;
}

bool TGaugeControl::DrawDirect(const std::function<void(TCanvas&)>& draw) {
    if (!Current()) {
        Invalidate();
        return false;
    }
    if (!fImage.isNull()) {
        TCanvas canvas(&fImage);
        draw(canvas);
    }
    update();
    return true;
}

void TGaugeControl::paintEvent(QPaintEvent* event) {
    const QImage& image = Image();
    if (image.isNull()) return;
    QPainter painter(this);
    painter.drawImage(event->rect(), image, event->rect());
}

void TGaugeControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Invalidate();
}
