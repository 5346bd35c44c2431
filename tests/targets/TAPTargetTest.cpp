/*
 * Checks the air pistol target's fixed identity values, its ring diameters per score, and how hit
 * coordinates in millimetres become results in tenths and their text.
 */
#include "targets/TAPTarget.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(TAPTarget, Identity) {
    TAPTarget t;
    EXPECT_EQ(t.Tag(), "AP10");
    EXPECT_EQ(t.TargetType(), 1);
    EXPECT_EQ(t.TargetShape(), tsRing);
    EXPECT_EQ(t.GUID(), GuidFromString("{EE802967-C378-4ed8-B61A-609EC5061BBD}"));
    EXPECT_EQ(t.GUID().bytes[0], 0xEE);
    EXPECT_EQ(t.GUID().bytes[15], 0xBD);
    EXPECT_TRUE(t.Fracs());
    EXPECT_EQ(t.DefaultF(), 15.0);
    EXPECT_EQ(t.BlackSize(), 59.5);
    EXPECT_EQ(t.Distance(), 10.0);
    EXPECT_EQ(t.BlankWidth(), 170.0);
}

TEST(TAPTarget, RingSizes) {
    TAPTarget t;
    // Ring 10 has the smallest diameter and ring 1 the largest; a score outside 1..10 gets the 170
    // mm blank width instead.
    EXPECT_EQ(t.GetRingSize(10), 11.5);
    EXPECT_EQ(t.GetRingSize(1), 155.5);
    EXPECT_EQ(t.GetRingSize(7), 59.5);
    EXPECT_EQ(t.GetRingSize(0), 170.0);
    EXPECT_EQ(t.GetRingSize(11), 170.0);
}

TEST(TAPTarget, Results) {
    TAPTarget t;
    struct Case {
        double x, y;
        int32_t result;
    } cases[] = {{0, 0, 109},      {8, 0, 100},   {0, -8, 100},  {80.1, 0, 0},
                 {80, 0, 10},      {6, 8, 97},    {1e308, 0, 0}, {NAN, 0, 0},
                 {INFINITY, 0, 0}, {0.7, 0, 109}, {0.8, 0, 109}, {72, 0, 20}};
    // Results are in tenths: the centre gives 109 and 8 mm off gives 100, while huge, NaN or
    // infinite coordinates all score 0.
    for (const Case& c : cases)
        EXPECT_EQ(t.Get_Result(c.x, c.y), c.result) << c.x << "," << c.y;
    // FormatResultStr splits tenths, so 109 prints as "10.9" and a miss of 0 as "0.0".
    EXPECT_EQ(t.GetResultStr(0, 0), "10.9");
    EXPECT_EQ(t.GetResultStr(100, 0), "0.0");
}
