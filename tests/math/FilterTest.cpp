#include "math/RotateVector.h"
#include "math/TAngleCheb2.h"
#include "math/TAverageFilter.h"
#include "math/TCheb2.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

// The check values are given to six significant digits: the stored value,
// rounded to six digits, must read the same.
void ExpectSignificant(double actual, const char* expected, const char* name) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", actual);
    EXPECT_STREQ(text, expected) << name;
}

} // namespace

TEST(TCheb2, CoefficientsMatchCheckValues) {
    struct Case {
        double fc;
        const char *a0, *a1, *a2, *b1, *b2;
    } cases[] = {{0.15, "0.125428", "0.250857", "0.125428", "0.807078", "-0.308792"},
                 {0.025, "0.00511238", "0.0102248", "0.00511238", "1.79715", "-0.817603"}};
    for (auto c : cases) {
        TCheb2 f;
        f.Init(c.fc, LowPass, 0.5, 2);
        SCOPED_TRACE(c.fc);
        EXPECT_TRUE(f.Ok());
        ExpectSignificant(f.A()[0], c.a0, "a0");
        ExpectSignificant(f.A()[1], c.a1, "a1");
        ExpectSignificant(f.A()[2], c.a2, "a2");
        ExpectSignificant(f.B()[1], c.b1, "b1");
        ExpectSignificant(f.B()[2], c.b2, "b2");
        EXPECT_EQ(f.B()[0], 0.0);
        for (int i = 3; i <= 20; ++i)
            EXPECT_EQ(f.A()[i], 0.0) << i;
    }
}

TEST(TCheb2, UnitGainAtItsPassBand) {
    // Low-pass: a constant stays constant. High-pass: an alternating signal
    // (the Nyquist frequency) keeps its amplitude.
    for (double fc : {0.01, 0.15, 0.4}) {
        TCheb2 lp;
        lp.Init(fc, LowPass, 0.5, 2);
        for (int i = 0; i < 200; ++i)
            EXPECT_NEAR(lp.Filter(7.25), 7.25, 1e-9) << fc;
    }
    // Only the first biquad takes part in the recursion: two poles.
    TCheb2 hp;
    hp.Init(0.1, HighPass, 0, 2);
    hp.Filter(0);
    double y = 0;
    for (int i = 1; i <= 400; ++i) {
        const double x = (i % 2) ? -3 : 3;
        y = hp.Filter(x);
        if (i > 300) {
            EXPECT_NEAR(y, x, 1e-9) << i;
        }
    }
    // and blocks a constant
    TCheb2 dc;
    dc.Init(0.1, HighPass, 0, 2);
    dc.Filter(0);
    for (int i = 0; i < 400; ++i)
        y = dc.Filter(5);
    EXPECT_NEAR(y, 0, 1e-9);
}

TEST(TCheb2, FirstSampleAfterResetPassesThenSmooths) {
    TCheb2 f;
    f.Init(0.15, LowPass, 0.5, 2);
    EXPECT_EQ(f.Filter(10.0), 10.0);
    double second = f.Filter(20.0);
    EXPECT_GT(second, 10.0);
    EXPECT_LT(second, 20.0);
    f.Reset();
    EXPECT_EQ(f.Filter(-3.0), -3.0);
    // A NaN in the output history restarts at the next sample.
    f.Filter(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(f.Filter(5.0), 5.0);
}

TEST(TCheb2, AnyNonFiniteSampleRestartsAtTheNext) {
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {inf, -inf, std::numeric_limits<double>::quiet_NaN()}) {
        TCheb2 f;
        f.Init(0.15, LowPass, 0.5, 2);
        f.Filter(1.0);
        f.Filter(2.0);
        f.Filter(bad);
        EXPECT_EQ(f.Filter(5.0), 5.0) << bad;
        EXPECT_TRUE(std::isfinite(f.Filter(6.0))) << bad;
    }
}

TEST(TCheb2, BeforeInitGivesZeroAfterFirstSample) {
    TCheb2 f;
    EXPECT_FALSE(f.Ok());
    EXPECT_EQ(f.Filter(4.0), 4.0);
    EXPECT_EQ(f.Filter(4.0), 0.0);
}

TEST(TCheb2, InitKeepsHistory) {
    TCheb2 f;
    f.Init(0.15, LowPass, 0.5, 2);
    f.Filter(1.0);
    f.Init(0.025, LowPass, 0.5, 2);
    EXPECT_NE(f.Filter(2.0), 2.0);
}

TEST(TAngleCheb2, CrossingTheSeamStaysContinuous) {
    TAngleCheb2 f;
    f.Init(0.025, LowPass, 0.5, 2);
    EXPECT_EQ(f.Filter(3.1), 3.1);
    // The history moves by -2 pi: the output stays near -3.1 instead of
    // swinging through 0.
    double y = f.Filter(-3.1);
    EXPECT_NEAR(y, 3.1 - 2 * pi, 0.02);
    EXPECT_LT(y, -3.1);
    // and the other way round
    TAngleCheb2 g;
    g.Init(0.025, LowPass, 0.5, 2);
    g.Filter(-3.1);
    EXPECT_NEAR(g.Filter(3.1), -3.1 + 2 * pi, 0.02);
    // Inside the range nothing is shifted: the same as TCheb2.
    TAngleCheb2 a;
    TCheb2 c;
    a.Init(0.025, LowPass, 0.5, 2);
    c.Init(0.025, LowPass, 0.5, 2);
    for (double v : {0.1, 1.0, 1.5, -1.0, 2.0})
        EXPECT_DOUBLE_EQ(a.Filter(v), c.Filter(v));
}

TEST(TAverageFilter, AveragesTheLastNMinusOneValues) {
    TAverageFilter f;
    f.Init(3);
    double expected[] = {1, 1.5, 2.5, 3.5};
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(f.Filter(i + 1), expected[i]);
    f.Reset();
    EXPECT_DOUBLE_EQ(f.Filter(10), 10);
}

TEST(TAverageFilter, OneSlotOrNoneReturnsInput) {
    TAverageFilter one;
    one.Init(1);
    EXPECT_EQ(one.Filter(2.0), 2.0);
    EXPECT_EQ(one.Filter(3.0), 3.0);
    TAverageFilter none;
    EXPECT_EQ(none.Filter(4.0), 4.0);
    none.Init(0);
    EXPECT_EQ(none.Filter(5.0), 5.0);
}

TEST(RotateVector, ClockwiseWithYUp) {
    TVector2 v{1, 0}, r;
    RotateVector(v, r, pi / 2);
    EXPECT_NEAR(r.x, 0, 1e-15);
    EXPECT_NEAR(r.y, -1, 1e-15);
    // in place: Src is read completely before Dst is written
    TVector2 w{3, 4};
    RotateVector(w, w, 0.3);
    EXPECT_NEAR(w.x, 3 * std::cos(0.3) + 4 * std::sin(0.3), 1e-14);
    EXPECT_NEAR(w.y, 4 * std::cos(0.3) - 3 * std::sin(0.3), 1e-14);
}
