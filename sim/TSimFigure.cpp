/*
 * Geometry of the paper target in millimetres: point tests for the blank and the figure, and a
 * centre line measured by arc length for the shooter. The eight is two rings centred at x =
 * ±Base/2, joined by crossing strokes through the origin. OnFigure folds x to its absolute value
 * and tests only the right half, while PointOnLine walks six segments over both halves. The frame
 * is a square band set Border in from the blank's edge.
 */
#include "sim/TSimFigure.h"

#include <algorithm>
#include <cmath>

namespace {

// Twice the signed area of triangle a, b, p; it is positive when p lies left of a→b.
double Cross(double ax, double ay, double bx, double by, double px, double py) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

bool InTriangle(double px, double py, double ax, double ay, double bx, double by, double cx,
                double cy) {
    const double d1 = Cross(ax, ay, bx, by, px, py);
    const double d2 = Cross(bx, by, cx, cy, px, py);
    const double d3 = Cross(cx, cy, ax, ay, px, py);
    // p counts as inside or on an edge when the three signs do not disagree.
    const bool neg = d1 < 0 || d2 < 0 || d3 < 0;
    const bool pos = d1 > 0 || d2 > 0 || d3 > 0;
    return !(neg && pos);
}

// Derived values of the figure eight: ring centre, annulus and the apexes and
// tangent points of the crossing strokes.
struct Eight {
    double RX, RI, RO, X0, X2, Y2, X3, Y3;
    explicit Eight(const TSimFigure& f) {
        // With the defaults Base 50, Radius 20 and Thickness 8: RX 25, RI 12, RO 28, X0 10, inner
        // tangent points (15.4, ±7.2) and outer ones (2.6, ±16.8).
        RX = f.Base / 2;
        RI = f.Radius - f.Thickness;
        RO = f.Radius + f.Thickness;
        X0 = (1 - RI / f.Radius) * RX;
        // Each tangent point lies t = r*Radius/RX left of the ring centre; max(0) keeps the square
        // root of a negative value from giving NaN.
        double t = RI * 2 * f.Radius / f.Base;
        X3 = RX - t;
        Y3 = std::sqrt(std::max(0.0, RI * RI - t * t));
        t = RO * 2 * f.Radius / f.Base;
        X2 = RX - t;
        Y2 = std::sqrt(std::max(0.0, RO * RO - t * t));
    }
};

constexpr double Pi = 3.14159265358979323846;

} // namespace

bool TSimFigure::Valid() const {
    // A frame must fit inside the blank. An eight needs a ring thinner than its radius, rings that
    // do not overlap, and Base under 170.
    if (IsFrame) return Border >= 0 && FrameThickness > 0 && Border + FrameThickness < BlankHalf;
    return Thickness > 0 && Thickness < Radius && Radius <= Base / 2 && Base < 2 * BlankHalf;
}

bool TSimFigure::OnBlank(double x, double y) const {
    return std::fabs(x) <= BlankHalf && std::fabs(y) <= BlankHalf;
}

bool TSimFigure::OnFigure(double x, double y) const {
    if (IsFrame) {
        const double a = BlankHalf - Border;
        if (std::fabs(x) > a || std::fabs(y) > a) return false;
        return std::fabs(x) >= a - FrameThickness || std::fabs(y) >= a - FrameThickness;
    }
    // Eight is recomputed from the current fields on every call.
    const Eight e(*this);
    x = std::fabs(x);
    const double d = std::hypot(x - e.RX, y);
    // Outside the outer ring, a point is ink only in the wide triangle from (-X0, 0) to the outer
    // tangent points, which forms the strokes. Inside the inner ring it is paper. The narrow
    // triangle from (X0, 0) to the inner tangent points stays paper even within the annulus.
    if (d > e.RO && !InTriangle(x, y, -e.X0, 0, e.X2, e.Y2, e.X2, -e.Y2)) return false;
    if (d < e.RI) return false;
    if (InTriangle(x, y, e.X0, 0, e.X3, e.Y3, e.X3, -e.Y3)) return false;
    return true;
}

double TSimFigure::LineLength() const {
    // The frame's centre line is a square of half-side h = BlankHalf - Border - FrameThickness/2;
    // the defaults give h 52.5 and length 420.
    if (IsFrame) return 8 * (BlankHalf - Border - FrameThickness / 2);
    const double RX = Base / 2;
    // stroke is the tangent length from the origin to a ring; the defaults give 15 and theta about
    // 2.498, so each arc is about 99.9 and the line about 260.
    const double stroke = std::sqrt(std::max(0.0, RX * RX - Radius * Radius));
    const double theta = std::atan2(stroke, -Radius); // tangent point seen from the ring centre
    return 4 * stroke + 2 * (2 * theta * Radius);
}

void TSimFigure::PointOnLine(double s, double& x, double& y) const {
    const double L = LineLength();
    // fmod and then adding L map any s, negative ones too, into [0, L).
    s = std::fmod(s, L);
    if (s < 0) s += L;
    if (IsFrame) {
        // Clockwise round the square centre line, from its top left corner.
        const double h = BlankHalf - Border - FrameThickness / 2;
        const double side = 2 * h;
        // k counts whole sides passed; a k above 3 from rounding falls to the left side.
        const int k = int(s / side);
        const double r = s - k * side;
        switch (k) {
        case 0:
            x = -h + r, y = h;
            return;
        case 1:
            x = h, y = h - r;
            return;
        case 2:
            x = h - r, y = -h;
            return;
        default:
            x = -h, y = -h + r;
            return;
        }
    }
    // Centre, stroke up to the right ring, round its far side, back through the
    // centre, round the left ring, back to the centre.
    const double RX = Base / 2, R = Radius;
    const double stroke = std::sqrt(std::max(0.0, RX * RX - R * R));
    const double theta = std::atan2(stroke, -R);
    // The tangent point seen from the origin; the defaults give (9, 12), which is 15 from the
    // origin as stroke says.
    const double tx = RX - R * R / RX, ty = R * stroke / RX; // upper right tangent point
    const double arc = 2 * theta * R;
    const double segments[6] = {stroke, arc, stroke, stroke, arc, stroke};
    int i = 0;
    // Whole segments are subtracted until s falls inside one; i stops at 5, so rounding leftovers
    // stay on the last stroke.
    while (i < 5 && s > segments[i])
        s -= segments[i++];
    // f is the fraction along segment i; a zero-length stroke (Radius equal to Base/2) gives 0.
    const double f = segments[i] > 0 ? s / segments[i] : 0;
    switch (i) {
    case 0:
        x = tx * f, y = ty * f;
        return;
    case 1: {
        const double a = theta - f * 2 * theta; // clockwise through angle 0
        x = RX + R * std::cos(a), y = R * std::sin(a);
        return;
    }
    case 2:
        x = tx * (1 - f), y = -ty * (1 - f);
        return;
    case 3:
        x = -tx * f, y = ty * f;
        return;
    case 4: {
        const double a = Pi - theta + f * 2 * theta; // counter-clockwise through angle pi
        x = -RX + R * std::cos(a), y = R * std::sin(a);
        return;
    }
    default:
        x = -tx * (1 - f), y = -ty * (1 - f);
        return;
    }
}

void TSimFigure::OffFigurePoint(double& x, double& y) const {
    // The right ring's centre for the eight, or the blank's centre for the frame; both lie in the
    // figure's hole.
    x = IsFrame ? 0.0 : Base / 2;
    y = 0.0;
}
