#include "math/Polygon.h"

namespace {
// Even-odd crossing test on the half-open rule: an edge counts when one end lies
// on or above the line and the other below it, so a vertex on the line is
// counted once, and only where the edge actually crosses right of X.
bool EdgeCrossesRight(const TPoint2D& p1, const TPoint2D& p2, double X, double Y) {
    if (!(p1.x > X || p2.x > X)) return false;
    const bool straddles = (p1.y >= Y && p2.y < Y) || (p2.y >= Y && p1.y < Y);
    if (!straddles) return false;
    // Crossing abscissa, measured from the end with the smaller x so that it
    // never leaves the edge's span. The straddle test guarantees y1 != y2.
    const TPoint2D& a = p1.x < p2.x ? p1 : p2;
    const TPoint2D& b = p1.x < p2.x ? p2 : p1;
    const double ix = a.x + (Y - a.y) / (b.y - a.y) * (b.x - a.x);
    return ix > X;
}
} // namespace

int32_t CrossingCount(std::span<const TPoint2D> Poly, double X, double Y) {
    const size_t n = Poly.size();
    int32_t count = 0;
    for (size_t i = 0; i < n; ++i)
        if (EdgeCrossesRight(Poly[i], Poly[(i + 1) % n], X, Y)) ++count;
    return count;
}

bool PointInPolygon(std::span<const TPoint2D> Poly, double X, double Y) {
    return CrossingCount(Poly, X, Y) % 2 == 1;
}
