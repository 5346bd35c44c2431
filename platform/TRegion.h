#pragma once
#include "math/TRect.h"
#include "platform/TPath.h"

#include <QPainterPath>
#include <QRegion>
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
    // The pixels of the region as a Qt pixel region (used for framing).
    QRegion Pixels() const;
    const QPainterPath& Path() const { return fPath; }

private:
    explicit TRegion(QPainterPath path);
    QPainterPath fPath;
};
