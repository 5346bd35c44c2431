#include "platform/TRegion.h"

#include <QBitmap>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <utility>

TRegion::TRegion(QPainterPath path) : fPath(std::move(path)) {}

TRegion TRegion::Rect(const TRect& corners) {
    TRect r = corners;
    if (r.Right < r.Left) std::swap(r.Left, r.Right);
    if (r.Bottom < r.Top) std::swap(r.Top, r.Bottom);
    QPainterPath p;
    if (!r.IsEmpty()) p.addRect(QRectF(r.Left, r.Top, r.Width(), r.Height()));
    return TRegion(p);
}

TRegion TRegion::Ellipse(const TRect& corners) {
    TRect box = corners;
    if (box.Right < box.Left) std::swap(box.Left, box.Right);
    if (box.Bottom < box.Top) std::swap(box.Top, box.Bottom);
    QPainterPath p;
    if (!box.IsEmpty()) p.addEllipse(QRectF(box.Left, box.Top, box.Width(), box.Height()));
    // Flattened like every path that went through a set operation, so that an
    // ellipse covers the same pixels however it was built.
    return TRegion(p.simplified());
}

TRegion TRegion::Polygon(std::span<const TPoint> points) {
    QPolygonF poly;
    for (const TPoint& pt : points)
        poly << QPointF(pt.x, pt.y);
    QPainterPath p;
    if (poly.size() >= 3) {
        p.addPolygon(poly);
        p.closeSubpath();
    }
    return TRegion(p);
}

TRegion TRegion::FromPath(const TPath& path) {
    // Boolean operations flatten the path into one simple outline per figure.
    QPainterPath p = path.Path();
    p.closeSubpath();
    return TRegion(p.simplified());
}

TRegion& TRegion::Combine(const TRegion& other, TRegionOp op) {
    switch (op) {
    case rgnAnd:
        fPath = fPath.intersected(other.fPath);
        break;
    case rgnOr:
        fPath = fPath.united(other.fPath);
        break;
    case rgnXor:
        fPath = fPath.united(other.fPath).subtracted(fPath.intersected(other.fPath));
        break;
    case rgnDiff:
        fPath = fPath.subtracted(other.fPath);
        break;
    case rgnCopy:
        fPath = other.fPath;
        break;
    }
    return *this;
}

void TRegion::Offset(int32_t dx, int32_t dy) {
    fPath.translate(dx, dy);
}

bool TRegion::Contains(int32_t x, int32_t y) const {
    // Filling samples a pixel at its own position with half-open edges; a
    // point nudged into the pixel tells the same without edge ambiguity.
    constexpr double nudge = 1.0 / 1024;
    return fPath.contains(QPointF(x + nudge, y + nudge));
}

QRegion TRegion::Pixels() const {
    const QRect bounds = fPath.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
    if (fPath.isEmpty() || bounds.isEmpty()) return {};
    QImage mask(bounds.size(), QImage::Format_RGB32);
    mask.fill(Qt::white);
    {
        QPainter p(&mask);
        p.translate(-bounds.topLeft());
        p.fillPath(fPath, Qt::black);
    }
    QRegion r(QBitmap::fromImage(mask.createMaskFromColor(qRgb(0, 0, 0), Qt::MaskOutColor)));
    r.translate(bounds.topLeft());
    return r;
}
