#pragma once

// The paper target the sensor looks at, in target millimetres (x right, y up,
// origin at the centre of the 170 x 170 mm blank): the figure eight or the
// square frame, with its centre line for the shooter to follow.
struct TSimFigure {
    bool IsFrame = false;
    double Base = 50.0, Radius = 20.0, Thickness = 8.0; // figure eight
    double Border = 20.0, FrameThickness = 25.0;        // square frame
    static constexpr double BlankHalf = 85.0;

    // A geometry the figure can be drawn with (0 < Thickness < Radius <= Base/2,
    // or a frame that fits the blank).
    bool Valid() const;
    bool OnFigure(double x, double y) const;
    bool OnBlank(double x, double y) const;
    // Length of the centre line, and the point at arc length s along it (wraps).
    double LineLength() const;
    void PointOnLine(double s, double& x, double& y) const;
    // A point off the figure but on the blank (the middle of a loop, or of the frame).
    void OffFigurePoint(double& x, double& y) const;
};
