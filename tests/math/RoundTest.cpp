/*
 * Checks that Round takes a double to the nearest int32 with ties going to the even neighbour,
 * clamps values past either int32 limit (infinities included) to that limit, and gives 0 for NaN;
 * Round64 is checked near the top of exact doubles and for clamping to INT64_MAX.
 */
#include "math/Round.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(Round, HalfToEvenAndDefinedEverywhere) {
    struct Case {
        double in;
        int32_t out;
    } cases[] = {{2.5, 2},
                 {3.5, 4},
                 {-2.5, -2},
                 {-3.5, -4},
                 {0.5, 0},
                 {1.5, 2},
                 {2.4999, 2},
                 {2.5001, 3},
                 {-0.4, 0},
                 {1e300, INT32_MAX},
                 {-1e300, INT32_MIN},
                 {2147483647.4, INT32_MAX},
                 {2147483648.0, INT32_MAX},
                 {-2147483648.0, INT32_MIN},
                 {-2147483649.0, INT32_MIN}};
    for (auto c : cases)
        EXPECT_EQ(Round(c.in), c.out) << c.in;
    EXPECT_EQ(Round(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(Round(std::numeric_limits<double>::infinity()), INT32_MAX);
    EXPECT_EQ(Round(-std::numeric_limits<double>::infinity()), INT32_MIN);
    // 2^52 + 1 is an odd integer a double holds exactly with no fraction left, so it must come
    // back unchanged.
    EXPECT_EQ(Round64(4503599627370497.0), 4503599627370497LL);
    EXPECT_EQ(Round64(1e30), INT64_MAX);
}
