#include "math/Polygon.h"
#include "math/TColor.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

TEST(PointInPolygon, SquareConcaveAndDegenerate) {
    const std::vector<TPoint2D> square{MakePoint2D(0, 0), MakePoint2D(1, 0), MakePoint2D(1, 1),
                                       MakePoint2D(0, 1)};
    EXPECT_TRUE(PointInPolygon(square, 0.5, 0.5));
    EXPECT_FALSE(PointInPolygon(square, 2, 0.5));
    EXPECT_FALSE(PointInPolygon(square, -0.5, 0.5));
    EXPECT_EQ(CrossingCount(square, -0.5, 0.5), 2);
    // A "C" shape: the notch is outside although left and right of it are inside.
    const std::vector<TPoint2D> c{MakePoint2D(0, 0), MakePoint2D(3, 0), MakePoint2D(3, 1),
                                  MakePoint2D(1, 1), MakePoint2D(1, 2), MakePoint2D(3, 2),
                                  MakePoint2D(3, 3), MakePoint2D(0, 3)};
    EXPECT_TRUE(PointInPolygon(c, 0.5, 1.5));
    EXPECT_FALSE(PointInPolygon(c, 2, 1.5));
    EXPECT_TRUE(PointInPolygon(c, 2, 0.5));
    // A triangle squashed to a line has no inside (no division by zero either).
    const std::vector<TPoint2D> flat{MakePoint2D(10, 0), MakePoint2D(-10, 0), MakePoint2D(-10, 0)};
    EXPECT_FALSE(PointInPolygon(flat, 0, 0));
    EXPECT_FALSE(PointInPolygon(std::vector<TPoint2D>{}, 0, 0));
}

TEST(PointInPolygon, SlantedEdgesCountOnlyWhereTheyCross) {
    // An edge from upper left to lower right whose lower end lies right of the
    // point crosses the line left of it at (80, 50): that point is outside.
    const std::vector<TPoint2D> tri{MakePoint2D(0, 100), MakePoint2D(100, 0), MakePoint2D(0, 0)};
    std::vector<TPoint2D> reversed(tri.rbegin(), tri.rend());
    const std::vector<TPoint2D> apex{MakePoint2D(0, 0), MakePoint2D(100, 0), MakePoint2D(50, 100)};
    // The "A" zone of the IPSC target: its upper sides slant outwards.
    const std::vector<TPoint2D> zoneA{
        MakePoint2D(-25, 260), MakePoint2D(25, 260),  MakePoint2D(75, 95),  MakePoint2D(75, 10),
        MakePoint2D(25, -65),  MakePoint2D(-25, -65), MakePoint2D(-75, 10), MakePoint2D(-75, 95)};
    struct Case {
        const std::vector<TPoint2D>* poly;
        double x, y;
        bool inside;
    } cases[] = {
        {&tri, 80, 50, false},   {&tri, 20, 50, true},       {&tri, 49.9, 50, true},
        {&tri, 50.1, 50, false}, {&reversed, 80, 50, false}, {&reversed, 20, 50, true},
        {&apex, 10, 50, false},  {&apex, 80, 50, false},     {&apex, 50, 50, true},
        {&apex, 74, 50, true},   {&zoneA, 70, 200, false},   {&zoneA, -70, 200, false},
        {&zoneA, 0, 200, true},  {&zoneA, 70, -20, false},   {&zoneA, 60, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PointInPolygon(*c.poly, c.x, c.y), c.inside) << c.x << "," << c.y;
    // Half-open rule: a vertex on the line counts as above it, so a side vertex
    // is crossed once, a top vertex twice and a bottom edge on the line not at all.
    EXPECT_EQ(CrossingCount(zoneA, 0, 95), 1);
    EXPECT_EQ(CrossingCount(apex, 20, 100), 2);
    EXPECT_EQ(CrossingCount(tri, -1, 0), 0);
    EXPECT_EQ(CrossingCount(tri, -1, 99.5), 2);
}

TEST(BlendColor, MixesEachByteRoundingHalfToEven) {
    const TColor a = RGB(10, 100, 200), b = RGB(20, 50, 255);
    EXPECT_EQ(BlendColor(a, b, 0), a);
    EXPECT_EQ(BlendColor(a, b, 1), b);
    // 10 + 5, 100 - 25, 200 + Round(27.5) = 228
    EXPECT_EQ(BlendColor(a, b, 0.5), RGB(15, 75, 228));
    // 0 + Round(0.5) = 0 (half to even), 0 + Round(1.5) = 2
    EXPECT_EQ(BlendColor(RGB(0, 0, 0), RGB(1, 3, 0), 0.5), RGB(0, 2, 0));
    // The top byte of the inputs never reaches the result.
    EXPECT_EQ(BlendColor(0x1FFFFFFF, 0xFF000000, 0), 0x00FFFFFFu);
}

TEST(BlendColor, AnyFactorIsDefined) {
    const TColor a = RGB(255, 128, 0), b = RGB(0, 0, 255);
    EXPECT_EQ(BlendColor(a, b, NAN), a); // no amount of b
    // Far beyond 0 .. 1 each byte wraps like any other sum kept to 8 bits.
    for (double t : {1e12, -1e12, double(INFINITY), -double(INFINITY)})
        EXPECT_EQ(BlendColor(a, b, t) >> 24, 0u) << t;
}
