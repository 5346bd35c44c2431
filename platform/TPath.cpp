#include "platform/TPath.h"

#include <cmath>
#include <numbers>

namespace {
// Parametric angle in degrees, counter-clockwise on the screen, of the point
// where the ray from the ellipse centre towards p meets the ellipse.
double ParamAngle(const QRectF& box, TPoint p) {
    const double rx = box.width() / 2, ry = box.height() / 2;
    if (rx <= 0 || ry <= 0) return 0;
    const QPointF c = box.center();
    const double a = std::atan2((c.y() - p.y) / ry, (p.x - c.x()) / rx);
    return a * 180 / std::numbers::pi;
}
} // namespace

void TPath::MoveTo(int32_t x, int32_t y) {
    fPath.moveTo(x, y);
}

void TPath::LineTo(int32_t x, int32_t y) {
    fPath.lineTo(x, y);
}

void TPath::ArcTo(const TRect& Box, TPoint Start, TPoint End, TArcDirection Direction) {
    const QRectF box(Box.Left, Box.Top, Box.Width(), Box.Height());
    const double a0 = ParamAngle(box, Start);
    double sweep = ParamAngle(box, End) - a0;
    if (Direction == adCounterClockwise) {
        while (sweep <= 0)
            sweep += 360;
    } else {
        while (sweep >= 0)
            sweep -= 360;
    }
    if (fPath.elementCount() == 0) {
        fPath.arcMoveTo(box, a0);
    }
    fPath.arcTo(box, a0, sweep);
}

void TPath::CloseFigure() {
    fPath.closeSubpath();
}
