#include "CalibrationTestSupport.h"
#include "calibration/TCalibrationGeometry.h"
#include "calibration/TCalibrationTarget.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

// The main window's gauge at 500 x 500: outer radius 200 px for 175 units.
struct TargetGauge : ::testing::Test {
    TCalibrationTarget gauge;
    void SetUp() override {
        gauge.resize(500, 500);
        gauge.SetInnerRing(85);
        gauge.SetOuterRing(175);
    }
    // A gauge painted from scratch with the given point: what every sequence of
    // incremental pointer drawings must leave behind.
    QImage Fresh(float x, float y, int mode = 0) {
        TCalibrationTarget g;
        g.resize(500, 500);
        g.SetInnerRing(85);
        g.SetOuterRing(175);
        g.SetPointerMode(mode);
        g.SetPoint(x, y);
        return g.Image().copy();
    }
    QImage Empty() {
        TCalibrationTarget g;
        g.resize(500, 500);
        g.SetInnerRing(85);
        g.SetOuterRing(175);
        return g.Image().copy();
    }
};

constexpr int C = 250; // centre of the 500 x 500 gauge

} // namespace

TEST_F(TargetGauge, DiscsForTheMainWindowsRings) {
    const QImage& im = gauge.Image();
    EXPECT_EQ(gauge.TargetRadius(), 200);
    EXPECT_NEAR(gauge.Scale(), 200.0 / 175, 1e-6);
    EXPECT_EQ(gauge.Center(), (TPoint{C, C}));
    // Inner disc radius round(85 * 1.143) = 97, outer 200, white around.
    EXPECT_EQ(PixelAt(im, C + 95, C), Green);
    EXPECT_EQ(PixelAt(im, C + 99, C), Aqua);
    EXPECT_EQ(PixelAt(im, C, C - 95), Green);
    EXPECT_EQ(PixelAt(im, C, C - 99), Aqua);
    EXPECT_EQ(PixelAt(im, C + 198, C), Aqua);
    EXPECT_EQ(PixelAt(im, C + 202, C), clWhite);
    EXPECT_EQ(PixelAt(im, 2, 2), clWhite);
    EXPECT_FALSE(gauge.PointerVisible());
}

TEST_F(TargetGauge, CrossHairInvertsThroughThePoint) {
    const QImage before = gauge.Image().copy();
    gauge.SetPoint(174, 0); // 198.9 px: on the gauge, near its rim
    const QImage& im = gauge.Image();
    const int px = C + 199;
    EXPECT_TRUE(gauge.PointerVisible());
    // The horizontal line spans 225 px either side of the centre.
    EXPECT_EQ(PixelAt(im, C - 150, C), Inverted(Aqua));
    EXPECT_EQ(PixelAt(im, C - 20, C), Inverted(Green));
    EXPECT_EQ(PixelAt(im, C - 224, C), Inverted(clWhite));
    EXPECT_EQ(PixelAt(im, C - 226, C), clWhite);
    // The vertical line at the point.
    EXPECT_EQ(PixelAt(im, px, C - 100), Inverted(clWhite));
    EXPECT_EQ(PixelAt(im, px, C + 224), Inverted(clWhite));
    // The ring of radius 200 / 25 = 8 around the point, pen 3.
    EXPECT_EQ(PixelAt(im, px + 6, C - 6), Inverted(PixelAt(before, px + 6, C - 6)));
    EXPECT_EQ(PixelAt(im, px - 6, C + 6), Inverted(PixelAt(before, px - 6, C + 6)));
    EXPECT_EQ(PixelAt(im, px - 3, C + 3), PixelAt(before, px - 3, C + 3));
    // Nothing else changed.
    EXPECT_EQ(PixelAt(im, C - 100, C - 100), PixelAt(before, C - 100, C - 100));
    EXPECT_EQ(gauge.Image().pixel(C + 60, C + 60), before.pixel(C + 60, C + 60));
}

TEST_F(TargetGauge, DirectionMarkBeyondTheGauge) {
    gauge.SetPoint(176, 0);
    const QImage& im = gauge.Image();
    // No cross-hair; at 0° on the circle of radius 225 the pointer colour, faded by
    // (176 - 175) * 0.5 / 175 of the way to white: 255 * 0.00286 rounds to 1.
    EXPECT_EQ(PixelAt(im, C - 150, C), Aqua);
    EXPECT_EQ(PixelAt(im, C + 225, C), RGB(255, 1, 1));
    // The mark is 32 px wide and spans ±10°, fading towards its ends.
    EXPECT_EQ(PixelAt(im, C + 211, C), RGB(255, 1, 1));
    const double a = 12 * std::numbers::pi / 180;
    const TColor nearEnd = PixelAt(im, C + int(std::lround(225 * std::cos(a))),
                                   C - int(std::lround(225 * std::sin(a))));
    EXPECT_EQ(GetRValue(nearEnd), 255);
    EXPECT_GT(GetGValue(nearEnd), 100);
    EXPECT_LT(GetGValue(nearEnd), 255);
    const double beyond = 20 * std::numbers::pi / 180;
    EXPECT_EQ(PixelAt(im, C + int(std::lround(225 * std::cos(beyond))),
                      C - int(std::lround(225 * std::sin(beyond)))),
              clWhite);
}

TEST_F(TargetGauge, RimPointGetsTheMarkBecauseTheScaleIsSingle) {
    // 200/175 in single precision rounds up: 175 units lie just beyond 200 px.
    gauge.SetPoint(175, 0);
    const QImage& im = gauge.Image();
    EXPECT_EQ(PixelAt(im, C + 225, C), Red);
    EXPECT_EQ(PixelAt(im, C - 150, C), Aqua);
    EXPECT_FALSE(OnGauge(175, 0, GaugeScale(200, 175), 200));
    EXPECT_TRUE(OnGauge(174.99f, 0, GaugeScale(200, 175), 200));
}

TEST_F(TargetGauge, FarPointsMarkInTheBackgroundColour) {
    gauge.SetPoint(525, 0); // two rings beyond: fully faded
    EXPECT_EQ(CountDiff(gauge.Image(), Empty()), 0);
}

TEST_F(TargetGauge, MarkFollowsTheDirection) {
    gauge.SetPoint(0, 300);
    EXPECT_NE(PixelAt(gauge.Image(), C, C - 225), clWhite);
    gauge.SetPoint(-300, -300); // 225°
    const int d = int(std::lround(225 / std::sqrt(2.0)));
    EXPECT_NE(PixelAt(gauge.Image(), C - d, C + d), clWhite);
    EXPECT_EQ(PixelAt(gauge.Image(), C, C - 225), clWhite);
    gauge.SetUseDirection(false);
    EXPECT_EQ(CountDiff(gauge.Image(), Empty()), 0);
}

// Moving the pointer in and out of the gauge and changing its mode leaves exactly
// the picture of a gauge painted from scratch with the last point.
TEST_F(TargetGauge, IncrementalDrawingEqualsARepaint) {
    gauge.Image();
    const float path[][2] = {{10, 10}, {-40, 60}, {176, 0}, {0, -300}, {50, -50}, {50, -50}};
    for (auto [x, y] : path)
        gauge.SetPoint(x, y);
    EXPECT_EQ(CountDiff(gauge.Image(), Fresh(50, -50)), 0);
    gauge.SetPointerMode(1);
    EXPECT_EQ(CountDiff(gauge.Image(), Fresh(50, -50, 1)), 0);
    gauge.SetPoint(-200, 30);
    gauge.SetPointerMode(0);
    gauge.SetPoint(0, 0);
    EXPECT_EQ(CountDiff(gauge.Image(), Fresh(0, 0)), 0);
}

TEST_F(TargetGauge, CapturedDotIsADisc) {
    gauge.SetPointerMode(1);
    gauge.SetPoint(0, 0);
    const QImage& im = gauge.Image();
    EXPECT_EQ(PixelAt(im, C, C), Inverted(Green));
    EXPECT_EQ(PixelAt(im, C + 6, C), Inverted(Green));
    EXPECT_EQ(PixelAt(im, C + 10, C), Green);
    EXPECT_EQ(PixelAt(im, C - 150, C), Aqua); // no cross-hair lines
}

TEST_F(TargetGauge, FirstPointAtTheCentreIsShown) {
    gauge.Image();
    gauge.SetPoint(0, 0);
    EXPECT_TRUE(gauge.PointValid());
    EXPECT_EQ(PixelAt(gauge.Image(), C - 150, C), Inverted(Aqua));
}

TEST(GaugeGeometry, DirectionAngle) {
    constexpr double pi = std::numbers::pi;
    const struct {
        double x, y, angle;
    } cases[] = {{1, 0, 0},           {1, 1, pi / 4},      {0, 1, pi / 2},
                 {-1, 1, 3 * pi / 4}, {-1, 0, pi},         {-1, -1, 5 * pi / 4},
                 {0, -1, 3 * pi / 2}, {1, -1, 7 * pi / 4}, {0, 0, 0}};
    for (const auto& c : cases)
        EXPECT_NEAR(DirectionAngle(c.x, c.y), c.angle, 1e-12) << c.x << "," << c.y;
}

TEST(GaugeGeometry, DirectionColourFades) {
    EXPECT_EQ(DirectionColor(Red, clWhite, 175, 175), Red);
    EXPECT_EQ(DirectionColor(Red, clWhite, 350, 175), RGB(255, 128, 128)); // t = 0.5: 127.5 -> 128
    EXPECT_EQ(DirectionColor(Red, clWhite, 525, 175), clWhite);
    EXPECT_EQ(DirectionColor(Red, clWhite, 5000, 175), clWhite);
    EXPECT_EQ(DirectionColor(Red, clWhite, 5000, 0), Red); // no ring: no fading
}

TEST(GaugeGeometry, SmallGaugesHaveNoDisc) {
    EXPECT_EQ(GaugeRadius(500, 500), 200);
    EXPECT_EQ(GaugeRadius(640, 300), 100);
    EXPECT_EQ(GaugeRadius(60, 60), 0);
    TCalibrationTarget g;
    g.resize(60, 60);
    g.SetPoint(10, 10);
    const QImage& im = g.Image(); // nothing to draw, nothing to fail
    EXPECT_EQ(PixelAt(im, 5, 5), clWhite);
}
