#pragma once
#include "math/TRect.h"

#include <QPainterPath>

// Direction of an arc as seen on the screen (y grows downwards).
enum TArcDirection { adCounterClockwise, adClockwise };

// A closed outline built from lines and elliptic arcs in integer pixel
// coordinates, turned into a TRegion to be filled or clipped to. Vertices are
// pixel positions: a figure through (0,0), (10,0), (10,10), (0,10) covers the
// pixels 0 .. 9 on both axes, as a filled GDI path does.
class TPath {
public:
    void MoveTo(int32_t x, int32_t y);
    void LineTo(int32_t x, int32_t y);
    // Elliptic arc of the ellipse in Box (right and bottom edge excluded), from
    // where the ray from the centre towards Start meets it to where the ray
    // towards End meets it. A straight line joins the current position to the
    // arc's start. Equal rays give the whole ellipse.
    void ArcTo(const TRect& Box, TPoint Start, TPoint End, TArcDirection Direction);
    void CloseFigure();

    bool IsEmpty() const { return fPath.isEmpty(); }
    const QPainterPath& Path() const { return fPath; }

private:
    QPainterPath fPath;
};
