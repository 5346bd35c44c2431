#include "platform/TCanvas.h"
#include "targets/TAPTarget.h"
#include "targets/TTraining8Target.h"
#include "targets/TTrainingFrame.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {
constexpr TColor kInk = clBlack;
constexpr TColor kPaper = clWhite;

QImage Paint(const TBaseTarget& t, int w, int h, double scale) {
    QImage im(w, h, QImage::Format_RGB32);
    im.fill(Qt::white);
    TCanvas cv(&im);
    t.DrawTarget(cv, TRect{0, 0, w, h}, scale, scale, kInk, kPaper);
    return im;
}

TColor At(const QImage& im, int x, int y) {
    return FromQColor(QColor::fromRgb(im.pixel(x, y)));
}

// Compares the picture with the target's areas on a grid of pixels: ink
// exactly where the area code is 0. Pixels within `margin` pixels of an area
// edge are skipped (rounding of vertices may put them either way).
// With `rotated`, screen right is paper y and screen down is paper x.
void ExpectInkOnAreas(const TBaseTarget& t, const QImage& im, double scale, bool rotated,
                      int step = 2, double margin = 1.5) {
    const int cx = im.width() / 2, cy = im.height() / 2;
    int checked = 0, inked = 0;
    auto paper = [&](double px, double py) {
        const double a = (px - cx) / scale, b = (py - cy) / scale;
        return rotated ? std::pair{b, a} : std::pair{a, -b};
    };
    for (int py = 0; py < im.height(); py += step)
        for (int px = 0; px < im.width(); px += step) {
            const auto [x, y] = paper(px, py);
            const int area = t.GetAreaCode(x, y);
            bool clear = true;
            for (double dy : {-margin, 0.0, margin})
                for (double dx : {-margin, 0.0, margin}) {
                    const auto [nx, ny] = paper(px + dx, py + dy);
                    clear = clear && t.GetAreaCode(nx, ny) == area;
                }
            if (!clear) continue;
            ++checked;
            const bool ink = At(im, px, py) == kInk;
            inked += ink;
            ASSERT_EQ(ink, area == 0) << "pixel " << px << "," << py << " paper " << x << "," << y;
            if (!ink) {
                ASSERT_EQ(At(im, px, py), kPaper);
            }
        }
    EXPECT_GT(checked, im.width() * im.height() / (step * step) / 2);
    EXPECT_GT(inked, checked / 50);
}
} // namespace

TEST(TargetRendering, FigureEightInkFollowsItsAreas) {
    struct Case {
        double base, radius, thickness;
        int w, h;
        bool rotate;
    } cases[] = {{50, 20, 8, 400, 300, false}, {50, 20, 8, 900, 700, false},
                 {50, 20, 8, 400, 300, true},  {50, 25, 10, 300, 300, false},
                 {30, 15, 5, 500, 420, true},  {80, 30, 12, 640, 480, false},
                 {50, 5, 5, 400, 400, false}}; // no hole: thickness = radius
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.base << "/" << c.radius << "/" << c.thickness << " "
                                        << c.w << "x" << c.h << (c.rotate ? " turned" : ""));
        TTraining8Target t;
        ASSERT_TRUE(t.SetGeometry(c.base, c.radius, c.thickness));
        t.SetRotate(c.rotate);
        const double scale = std::min(c.w, c.h) / 170.0; // what a fit chooses
        const QImage fitted = Paint(t, c.w, c.h, 0);
        ExpectInkOnAreas(t, fitted, scale, c.rotate);
        EXPECT_EQ(Paint(t, c.w, c.h, scale), fitted);
    }
}

TEST(TargetRendering, TurnedFigureEightStandsUpright) {
    TTraining8Target t;
    ASSERT_TRUE(t.SetGeometry(50, 20, 8));
    t.SetRotate(true);
    const QImage im = Paint(t, 340, 340, 2);
    // The ring line 25 + 20 mm below the centre, not to the right of it.
    EXPECT_EQ(At(im, 170, 170 + 90), kInk);
    EXPECT_EQ(At(im, 170 + 90, 170), kPaper);
}

TEST(TargetRendering, BrokenFigureEightDrawsNothing) {
    TTraining8Target t;
    t.SetBase(30);
    const QImage im = Paint(t, 200, 200, 0);
    QImage blank(200, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_EQ(im, blank);
}

TEST(TargetRendering, FrameInkFollowsItsAreas) {
    for (auto [thickness, border] : {std::pair{25.0, 20.0}, {70.0, 5.0}, {10.0, 40.0}}) {
        TTrainingFrame f;
        ASSERT_TRUE(f.SetGeometry(thickness, border));
        for (auto [w, h] : {std::pair{400, 300}, {850, 850}}) {
            SCOPED_TRACE(testing::Message() << thickness << "/" << border << " " << w << "x" << h);
            ExpectInkOnAreas(f, Paint(f, w, h, 0), std::min(w, h) / 170.0, false);
        }
    }
}

TEST(TargetRendering, AirPistolPicture) {
    TAPTarget t;
    const double s = 4; // rings with one-pixel pens; a circle of radius R mm spans
    const int c = 350;  // the pixels c - Round(R * s) .. c + Round(R * s) - 1
    QImage im = Paint(t, 700, 700, s);
    struct Probe {
        int dx;
        TColor colour;
        const char* what;
    } rings[] = {{-311, kInk, "ring 1 line, left"},    {310, kInk, "ring 1 line, right"},
                 {311, kPaper, "outside ring 1"},      {182, kInk, "ring 5 line"},
                 {181, kPaper, "between 5 and 6"},     {160, kPaper, "between 5 and 6"},
                 {86, kPaper, "ring 8 line in paper"}, {85, kInk, "the black inside 8"},
                 {9, kPaper, "inner ten outline"},     {3, kInk, "inside the inner ten"}};
    for (const Probe& p : rings)
        EXPECT_EQ(At(im, c + p.dx, c), p.colour) << p.what;
    // The black between rings 8 and 7, off the axis where the ring numbers stand.
    EXPECT_EQ(At(im, c + 100, c + 30), kInk) << "the black";
    // The ring number "1" 73.25 mm left of the centre.
    int numberInk = 0;
    for (int y = c - 8; y <= c + 8; ++y)
        for (int x = c - 293 - 6; x <= c - 293 + 6; ++x)
            numberInk += At(im, x, y) != kPaper;
    EXPECT_GT(numberInk, 5);

    t.SetDrawScoreRings(false); // only the black disc
    im = Paint(t, 700, 700, s);
    EXPECT_EQ(At(im, c + 118, c), kInk);
    EXPECT_EQ(At(im, c + 119, c), kPaper);
    EXPECT_EQ(At(im, c + 86, c), kInk);
    EXPECT_EQ(At(im, c + 182, c), kPaper);
    EXPECT_EQ(At(im, c - 293, c), kPaper);
}

TEST(TargetRendering, FrameFarBeyondThePictureIsStillDrawn) {
    // The frame's rule allows a border far outside the blank; its opening is
    // then 95 mm from the centre and all around it is frame.
    TTrainingFrame f;
    ASSERT_TRUE(f.SetGeometry(1e12 - 10, -1e12));
    const QImage im = Paint(f, 400, 400, 1);
    EXPECT_EQ(At(im, 5, 5), kInk);
    EXPECT_EQ(At(im, 394, 200), kInk);
    EXPECT_EQ(At(im, 200, 200), kPaper);
    EXPECT_EQ(At(im, 200 + 94, 200), kPaper);
    EXPECT_EQ(At(im, 200 + 95, 200), kInk);
}
