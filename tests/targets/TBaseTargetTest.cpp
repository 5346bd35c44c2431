/*
 * Exercises behaviour that the targets share through their base class: scale fitting, result
 * formatting, the blank boundary, the breach rectangle, per-language texts, lookup by tag in the
 * registry and breach drawing. TProbe and TAdd derive from TAPTarget only to reach protected base
 * members. Drawing tests paint onto a QImage through TCanvas and read the pixels back.
 */
#include "platform/TCanvas.h"
#include "targets/TAPTarget.h"
#include "targets/TTraining8Target.h"
#include "targets/TTrainingFrame.h"
#include "targets/TargetRegistry.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {
// Opens the protected helpers of the base for testing.
struct TProbe : TAPTarget {
    using TBaseTarget::BreachRect;
    using TBaseTarget::FitScale;
    // fFracs decides whether FormatResultStr prints tenths ("10.9") or whole points ("10").
    void SetFracs(bool v) { fFracs = v; }
};
} // namespace

TEST(TBaseTarget, FitScale) {
    const TRect r{0, 0, 400, 300};
    double sx = 0, sy = 0;
    // With both scales 0, both axes get the smaller ratio, 300/170, so the 170 mm blank fits the
    // 300 px height.
    TProbe::FitScale(r, sx, sy, 170, 170);
    EXPECT_DOUBLE_EQ(sx, 300.0 / 170);
    EXPECT_DOUBLE_EQ(sy, 300.0 / 170);
    // A negative sx is replaced by the width ratio 400/170, and sy ends at 300/170.
    sx = -1;
    TProbe::FitScale(r, sx, sy, 170, 170);
    EXPECT_DOUBLE_EQ(sx, 400.0 / 170);
    EXPECT_DOUBLE_EQ(sy, 300.0 / 170);
    sx = 2.5, sy = 3.5;
    TProbe::FitScale(r, sx, sy, 170, 170);
    EXPECT_EQ(sx, 2.5);
    EXPECT_EQ(sy, 3.5);
    sx = 0, sy = 0;
    TProbe::FitScale(r, sx, sy, 0, 170); // nothing to fit: no division by zero
    EXPECT_EQ(sx, 0);
}

TEST(TBaseTarget, FormatResultStr) {
    TProbe t;
    struct Case {
        bool fracs;
        int32_t res;
        const char* text;
    } cases[] = {{true, 0, "0.0"},   {false, 0, "0"},     {true, 109, "10.9"}, {false, 10, "1"},
                 {false, 109, "10"}, {true, 100, "10.0"}, {true, -5, "-0.5"}};
    // In whole-point mode tenths are dropped: 109 gives "10" and 10 gives "1"; in tenths mode a
    // negative result keeps its sign, -5 giving "-0.5".
    for (const Case& c : cases) {
        t.SetFracs(c.fracs);
        EXPECT_EQ(t.FormatResultStr(c.res), c.text) << c.res;
    }
}

TEST(TBaseTarget, IsInsideCountsTheBlankEdge) {
    TAPTarget t;
    // The blank is 170 mm wide, so |x| and |y| up to 85 count as inside, the edge included.
    EXPECT_TRUE(t.IsInside(85, -85));
    EXPECT_TRUE(t.IsInside(0, 0));
    EXPECT_FALSE(t.IsInside(85.01, 0));
    EXPECT_FALSE(t.IsInside(0, -85.01));
}

// Paper y grows upward: y 5 mm at scale 4 lands 20 px above the centre row 50, at row 30.
TEST(TBaseTarget, BreachRectIsTheCalibreAroundThePoint) {
    TProbe t; // calibre 4.5
    // Centre (100, 50); 2.25 * 4 = 9; point (10, 5) mm -> (140, 30).
    EXPECT_EQ(t.BreachRect({0, 0, 200, 101}, 4, 4, 10, 5), (TRect{131, 21, 149, 39}));
    // Absurd scales stay inside the integer range.
    const TRect huge = t.BreachRect({0, 0, 200, 100}, 1e300, 1e300, 1, 1);
    // With scales of 1e300 the right edge is clamped at INT32_MAX.
    EXPECT_EQ(huge.Right, INT32_MAX);
}

TEST(TBaseTarget, TextsPerLanguageFallBackToTheDefault) {
    TAPTarget t;
    // A language without its own record, here 1031, falls back to the default English text.
    EXPECT_EQ(t.Name(1049), "Пневматический пистолет");
    EXPECT_EQ(t.Name(1031), "Air pistol");
    EXPECT_EQ(t.CaliberInfo(1049), "Калибр 4.5 мм");
    EXPECT_EQ(t.DistanceInfo(0), "Distance 10 meters");
    TTraining8Target eight;
    EXPECT_EQ(eight.Name(1049), "Тренировочная мишень \"8\"");
    EXPECT_EQ(eight.Name(0), "Training \"8\" target");
    EXPECT_EQ(eight.CaliberInfo(1049), "???");
    TTrainingFrame frame;
    EXPECT_EQ(frame.Name(1049), "Тренировочная мишень \"КВАДРАТ\"");
    EXPECT_EQ(frame.Name(0), "Training \"SQUARE\" target");
    EXPECT_EQ(frame.DistanceInfo(1049), "Дистанция 10 метров");
    // AddTextInfo returns the existing record instead of adding a second one.
    struct TAdd : TAPTarget {
        using TBaseTarget::AddTextInfo;
    } a;
    a.AddTextInfo(1049).SetName("x");
    EXPECT_EQ(a.Name(1049), "x");
}

TEST(TargetRegistry, FindTargetByTagIgnoresCaseAndPrefersTheFirst) {
    // Lookup ignores case; both training targets carry the tag "TRAINING8", so the first one
    // registered, the figure eight, is returned.
    TBaseTarget* ap = FindTargetByTag("ap10");
    ASSERT_NE(ap, nullptr);
    EXPECT_EQ(ap->Tag(), "AP10");
    EXPECT_EQ(ap, FindTargetByTag("AP10"));
    TBaseTarget* eight = FindTargetByTag("Training8");
    ASSERT_NE(eight, nullptr);
    EXPECT_EQ(eight->TargetType(), 0x20001); // the figure eight, not the frame
    EXPECT_EQ(FindTargetByTag(""), nullptr);
    EXPECT_EQ(FindTargetByTag("AP1"), nullptr);
    EXPECT_EQ(TargetRegistry::Instance().Item(0), ap);
}

TEST(TBaseTarget, IdentityOfTheTrainingTargets) {
    TTraining8Target eight;
    TTrainingFrame frame;
    EXPECT_EQ(eight.TargetShape(), tsShape);
    EXPECT_EQ(frame.TargetType(), 0x20008);
    // The frame shares its tag with the figure eight; only TargetType tells them apart.
    EXPECT_EQ(frame.Tag(), "TRAINING8");
    EXPECT_EQ(eight.GUID(), TGUID{});
    EXPECT_EQ(eight.GetRingSize(3), 170.0);
    EXPECT_EQ(frame.GetRingSize(-1), 170.0);
    EXPECT_FALSE(eight.Fracs());
    EXPECT_EQ(eight.DefaultF(), 1.0);
    EXPECT_EQ(eight.Caliber(), 4.5);
}

TEST(TBaseTarget, DrawBreachUsesTheCanvasPenAndBrush) {
    TAPTarget t;
    QImage im(100, 100, QImage::Format_RGB32);
    im.fill(Qt::white);
    {
        TCanvas cv(&im);
        // The brush fills the breach and the pen outlines it: x 66 and 73 fall on the outline, and
        // x 74 is outside it.
        cv.Brush.Color = RGB(255, 0, 0);
        cv.Pen.Color = RGB(0, 0, 255);
        t.DrawBreach(cv, {0, 0, 100, 100}, 2, 2, 10, -5); // centre (70, 60), radius 4.5 px -> 4
    }
    auto at = [&](int x, int y) { return FromQColor(QColor::fromRgb(im.pixel(x, y))); };
    EXPECT_EQ(at(70, 60), RGB(255, 0, 0));
    EXPECT_EQ(at(66, 60), RGB(0, 0, 255));
    EXPECT_EQ(at(73, 60), RGB(0, 0, 255));
    EXPECT_EQ(at(74, 60), clWhite);
}
