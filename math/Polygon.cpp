#include "math/Polygon.h"

#include <cmath>

namespace {
bool EdgeCrossesRight(const TPoint2D& p1, const TPoint2D& p2, double X, double Y) {
    if (!(p1.x > X || p2.x > X)) return false;
    const bool straddles = (p1.y >= Y && p2.y < Y) || (p2.y >= Y && p1.y < Y);
    if (!straddles) return false;
    if (p1.y > Y && p2.x > X) return true;
    // Crossing abscissa, measured from the end with the smaller x. The straddle
    // test guarantees y1 != y2, so the divisions are defined.
    double ix;
    if (p1.x < p2.x)
        ix = p1.x + std::fabs(p1.y - Y) / std::fabs(p1.y - p2.y) * (p2.x - p1.x);
    else
        ix = p2.x + std::fabs(p2.y - Y) / std::fabs(p2.y - p1.y) * (p1.x - p2.x);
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
