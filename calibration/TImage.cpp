/*
 * Holds a picture and paints it unscaled at the widget's top-left corner; a null picture paints
 * nothing.
 */
#include "calibration/TImage.h"

#include <QPainter>

void TImage::SetPicture(const QImage& picture) {
    fPicture = picture;
    update();
}

void TImage::paintEvent(QPaintEvent*) {
    if (fPicture.isNull()) return;
    QPainter painter(this);
    painter.drawImage(0, 0, fPicture);
}
