#include "math/Polygon.h"
#include "math/TColor.h"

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
