#pragma once
#include <cstdint>
#include <span>

// A point of a polygon in target millimetres.
struct TPoint2D {
    double x = 0;
    double y = 0;
};

inline TPoint2D MakePoint2D(double X, double Y) {
    return TPoint2D{X, Y};
}

// Number of edges of the closed polygon that cross the horizontal line y = Y to
// the right of X.
int32_t CrossingCount(std::span<const TPoint2D> Poly, double X, double Y);

// True when (X, Y) lies inside the polygon (odd crossing count).
bool PointInPolygon(std::span<const TPoint2D> Poly, double X, double Y);
