#pragma once
#include "math/TRect.h"
#include "platform/TPath.h"

#include <QPainterPath>
#include <QRegion>
#include <optional>
#include <span>

enum TRegionOp { rgnAnd, rgnOr, rgnXor, rgnDiff, rgnCopy };

// An area of pixels built from rectangles, ellipses, polygons and paths and
// combined with set operations. Kept as an exact outline so that it scales to
// any device; a pixel belongs to it when its position lies inside (right and
// bottom edges excluded).
class TRegion {
public:
    TRegion() = default;
    static TRegion Rect(const TRect& r);
    static TRegion Ellipse(const TRect& box);
    static TRegion Polygon(std::span<const TPoint> points);
    static TRegion FromPath(const TPath& path);

    // this := this op other. rgnCopy replaces this with other.
    TRegion& Combine(const TRegion& other, TRegionOp op);
    void Offset(int32_t dx, int32_t dy);

    bool IsEmpty() const { return fPath.isEmpty(); }
    bool Contains(int32_t x, int32_t y) const;
    // The region's pixels within limit as a list of rectangles (for clipping and
    // framing); kept until the region changes.
    QRegion Pixels(const QRect& limit) const;
    const QPainterPath& Path() const { return fPath; }

private:
    explicit TRegion(QPainterPath path);
    QPainterPath fPath;
    mutable QRect fPixelsLimit;
    mutable std::optional<QRegion> fPixels;
};
