#include "platform/TRegion.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <utility>

TRegion::TRegion(QPainterPath path) : fPath(std::move(path)) {}

TRegion TRegion::Rect(const TRect& corners) {
    TRect r = corners;
    if (r.Right < r.Left) std::swap(r.Left, r.Right);
    if (r.Bottom < r.Top) std::swap(r.Top, r.Bottom);
    QPainterPath p;
    if (!r.IsEmpty()) p.addRect(QRectF(QPointF(r.Left, r.Top), QPointF(r.Right, r.Bottom)));
    return TRegion(p);
}

TRegion TRegion::Ellipse(const TRect& corners) {
    TRect box = corners;
    if (box.Right < box.Left) std::swap(box.Left, box.Right);
    if (box.Bottom < box.Top) std::swap(box.Top, box.Bottom);
    QPainterPath p;
    if (!box.IsEmpty())
        p.addEllipse(QRectF(QPointF(box.Left, box.Top), QPointF(box.Right, box.Bottom)));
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
    fPixels.reset();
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
    fPixels.reset();
    fPath.translate(dx, dy);
}

bool TRegion::Contains(int32_t x, int32_t y) const {
    // Filling samples a pixel at its own position with half-open edges; a
    // point nudged into the pixel tells the same without edge ambiguity.
    constexpr double nudge = 1.0 / 1024;
    return fPath.contains(QPointF(x + nudge, y + nudge));
}

namespace {
// Rows of equal spans are merged into one band, which keeps the rectangle list
// short and in the banded order QRegion expects.
QRegion RegionFromMask(const QImage& mask, QPoint origin) {
    std::vector<QRect> rects;
    std::vector<std::pair<int, int>> spans, previous;
    size_t bandStart = 0;
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* row = mask.constScanLine(y);
        spans.clear();
        for (int x = 0; x < mask.width();) {
            if (!row[x]) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < mask.width() && row[x])
                ++x;
            spans.emplace_back(start, x);
        }
        if (!spans.empty() && spans == previous) {
            for (size_t i = bandStart; i < rects.size(); ++i)
                rects[i].setBottom(y + origin.y());
            continue;
        }
        bandStart = rects.size();
        for (auto [a, b] : spans)
            rects.emplace_back(a + origin.x(), y + origin.y(), b - a, 1);
        previous = spans;
    }
    QRegion r;
    if (!rects.empty()) r.setRects(rects.data(), int(rects.size()));
    return r;
}
} // namespace

QRegion TRegion::Pixels(const QRect& limit) const {
    if (fPixels && fPixelsLimit == limit) return *fPixels;
    // An outline may reach the ends of the integer range: its bounds are clamped
    // far outside any device before they become a QRect, whose width is an int
    // (as the canvas does with its boxes).
    static constexpr qreal far = 1 << 29;
    const QRectF outline = fPath.boundingRect();
    const auto c = [](qreal v) { return std::clamp(v, -far, far); };
    const QRectF clamped(QPointF(c(outline.left()), c(outline.top())),
                         QPointF(c(outline.right()), c(outline.bottom())));
    const QRect bounds = clamped.toAlignedRect().adjusted(-1, -1, 1, 1).intersected(limit);
    QRegion r;
    if (!fPath.isEmpty() && !bounds.isEmpty()) {
        QImage mask(bounds.size(), QImage::Format_Grayscale8);
        mask.fill(0);
        {
            QPainter p(&mask);
            p.translate(-bounds.topLeft());
            p.fillPath(fPath, Qt::white);
        }
        r = RegionFromMask(mask, bounds.topLeft());
    }
    fPixels = r;
    fPixelsLimit = limit;
    return r;
}
