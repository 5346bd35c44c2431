#include "targets/TTraining8Target.h"
#include "targets/TTrainingFrame.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {
struct TDerived {
    double RX, RI, RO, X0, X3, Y3, X2, Y2;
};

void ExpectDerived(const TTraining8Target& t, const TDerived& d) {
    EXPECT_NEAR(t.RX(), d.RX, 1e-9);
    EXPECT_NEAR(t.RI(), d.RI, 1e-9);
    EXPECT_NEAR(t.RO(), d.RO, 1e-9);
    EXPECT_NEAR(t.X0(), d.X0, 1e-9);
    EXPECT_NEAR(t.X3(), d.X3, 1e-9);
    EXPECT_NEAR(t.Y3(), d.Y3, 1e-9);
    EXPECT_NEAR(t.X2(), d.X2, 1e-9);
    EXPECT_NEAR(t.Y2(), d.Y2, 1e-9);
}
} // namespace

TEST(TTraining8Target, DefaultGeometryAndHits) {
    TTraining8Target t;
    EXPECT_EQ(t.Base(), 50.0);
    EXPECT_EQ(t.Radius(), 25.0);
    EXPECT_EQ(t.Thickness(), 10.0);
    EXPECT_FALSE(t.Rotate());
    ExpectDerived(t, {25, 15, 35, 10, 10, 0, -10, 0});
    struct Case {
        double x, y;
        int area;
    } cases[] = {{0, 0, 0},   {25, 0, -1},  {60, 0, 0}, {61, 0, -1},   {-25, 20, 0},
                 {-60, 0, 0}, {-25, 0, -1}, {40, 0, 0}, {39.9, 0, -1}, {0, 30, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(t.GetAreaCode(c.x, c.y), c.area) << c.x << "," << c.y;
        EXPECT_EQ(t.Get_Result(c.x, c.y), c.area == 0 ? 10 : 0) << c.x << "," << c.y;
    }
}

TEST(TTraining8Target, CrossedGeometryAndHits) {
    TTraining8Target t;
    ASSERT_TRUE(t.SetGeometry(50, 20, 8));
    ExpectDerived(t, {25, 12, 28, 10, 15.4, 7.2, 2.6, 16.8});
    struct Case {
        double x, y;
        int area;
    } cases[] = {{0, 0, 0},   {0, 10, 0},   {25, 15, 0},   {12, 0, -1}, {25, 0, -1},
                 {55, 0, -1}, {-12, 0, -1}, {-25, -15, 0}, {53, 0, 0},  {0, 14, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(t.GetAreaCode(c.x, c.y), c.area) << c.x << "," << c.y;
    // Scoring ignores Rotate: the caller gives unrotated paper coordinates.
    t.SetRotate(true);
    EXPECT_EQ(t.GetAreaCode(25, 15), 0);
    EXPECT_EQ(t.GetAreaCode(0, 25), -1);
}

TEST(TTraining8Target, SettersKeepTheirOwnRules) {
    TTraining8Target t;
    t.SetThickness(25); // equal to Radius: refused, values recomputed unchanged
    EXPECT_EQ(t.Thickness(), 10.0);
    ExpectDerived(t, {25, 15, 35, 10, 10, 0, -10, 0});
    t.SetThickness(24.9);
    EXPECT_EQ(t.Thickness(), 24.9);
    t.SetBase(80); // no check
    EXPECT_EQ(t.Base(), 80.0);
    EXPECT_EQ(t.RX(), 40.0);
    t.SetRadius(30);
    EXPECT_EQ(t.Radius(), 30.0);
}

TEST(TTraining8Target, GeometryIsAppliedAsAWhole) {
    // One setter at a time from the defaults, Base 30 with Radius 25 would be
    // an impossible figure; applied together it is a valid one.
    TTraining8Target t;
    ASSERT_TRUE(t.SetGeometry(30, 15, 5));
    EXPECT_EQ(t.Base(), 30.0);
    EXPECT_EQ(t.Radius(), 15.0);
    EXPECT_EQ(t.Thickness(), 5.0);
    EXPECT_EQ(t.RO(), 20.0);
    EXPECT_EQ(t.GetAreaCode(35, 0), 0);
    EXPECT_EQ(t.GetAreaCode(15, 0), -1);
    struct Case {
        double base, radius, thickness;
    } invalid[] = {{30, 16, 5},  {30, 15, 15.1}, {30, 15, 0},   {30, 15, -1},     {0, 0, 0},
                   {NAN, 15, 5}, {30, NAN, 5},   {30, 15, NAN}, {INFINITY, 15, 5}};
    for (const Case& c : invalid) {
        EXPECT_FALSE(t.SetGeometry(c.base, c.radius, c.thickness)) << c.base << c.radius;
        EXPECT_EQ(t.Base(), 30.0);
        EXPECT_EQ(t.Radius(), 15.0);
        EXPECT_EQ(t.Thickness(), 5.0);
    }
    EXPECT_TRUE(t.SetGeometry(50, 25, 24.9)); // Radius = Base / 2 is allowed
}

TEST(TTraining8Target, TouchingRingsHaveFlatTrianglesWhateverTheRounding) {
    // Radius = Base / 2: the strokes' triangles have no height. Rounding may put
    // the square roots' arguments a hair below zero; that is still no height.
    for (double thickness : {21.1, 21.6, 23.3, 10.0}) {
        TTraining8Target t;
        ASSERT_TRUE(t.SetGeometry(50, 25, thickness));
        EXPECT_EQ(t.Y3(), 0.0) << thickness;
        EXPECT_EQ(t.Y2(), 0.0) << thickness;
        EXPECT_EQ(t.GetAreaCode(0, 0), 0);
    }
}

TEST(TTraining8Target, ThicknessEqualToRadiusLeavesNoHole) {
    // What the settings dialog makes of Radius 5 at Thickness 8: both 5.
    TTraining8Target t;
    ASSERT_TRUE(t.SetGeometry(50, 5, 5));
    EXPECT_TRUE(t.HasValidGeometry());
    EXPECT_EQ(t.RI(), 0.0);
    EXPECT_EQ(t.X0(), 25.0);
    // The ring is a solid disc of radius 10 about (25, 0), joined by the strokes.
    for (double x : {15.0, 25.0, 35.0, -25.0})
        EXPECT_EQ(t.GetAreaCode(x, 0), 0) << x;
    EXPECT_EQ(t.GetAreaCode(35.1, 0), -1);
    EXPECT_EQ(t.GetAreaCode(0, 0), 0);
}

TEST(TTraining8Target, ABrokenGeometryScoresNothing) {
    TTraining8Target t;
    t.SetBase(30); // Radius 25 > Base / 2
    EXPECT_FALSE(t.HasValidGeometry());
    for (double x : {0.0, 15.0, 40.0})
        EXPECT_EQ(t.GetAreaCode(x, 0), -1);
}

TEST(TTrainingFrame, DefaultsAndHits) {
    TTrainingFrame f;
    EXPECT_EQ(f.Border(), 20.0);
    EXPECT_EQ(f.Thickness(), 25.0);
    struct Case {
        double x, y;
        int area;
    } cases[] = {{65, 0, 0},  {65.1, 0, -1}, {40, 0, 0}, {39.9, 39.9, -1},
                 {0, -65, 0}, {-50, 10, 0},  {0, 0, -1}, {80, 80, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(f.GetAreaCode(c.x, c.y), c.area) << c.x << "," << c.y;
        EXPECT_EQ(f.Get_Result(c.x, c.y), c.area == 0 ? 10 : 0);
    }
}

TEST(TTrainingFrame, SettersAndWholeGeometry) {
    TTrainingFrame f;
    f.SetBorder(60); // 85 - 25 = 60 is not greater than 60
    EXPECT_EQ(f.Border(), 20.0);
    f.SetBorder(59.9);
    EXPECT_EQ(f.Border(), 59.9);

    // Thickness 70 only fits with the smaller border that comes with it.
    TTrainingFrame g;
    g.SetThickness(70);
    EXPECT_EQ(g.Thickness(), 25.0);
    ASSERT_TRUE(g.SetGeometry(70, 5));
    EXPECT_EQ(g.Thickness(), 70.0);
    EXPECT_EQ(g.Border(), 5.0);
    EXPECT_EQ(g.GetAreaCode(10, 0), 0);
    EXPECT_FALSE(g.SetGeometry(75, 10)); // 85 - 10 = 75 is not greater than 75
    EXPECT_FALSE(g.SetGeometry(NAN, 5));
    EXPECT_EQ(g.Thickness(), 70.0);
    EXPECT_EQ(g.Border(), 5.0);
}
