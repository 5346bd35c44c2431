#include "view/TShotAnimation.h"
#include "view/TSimpleTarget.h"
#include "view/ViewTestSupport.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {
// A 600 x 400 view at 2 pixels per mm, centre (300, 200).
struct OverlayView : ::testing::Test {
    TTestTarget target{200};
    TSimpleTarget view;
    void SetUp() override {
        target.InkSize = 0;
        view.SetTarget(&target);
        ShowSized(view, 600, 400);
    }
    QImage Screen() { return view.ScreenImage().copy(); }
};

QImage Filled(int w, int h, QRgb c) {
    QImage im(w, h, QImage::Format_RGB32);
    im.fill(c);
    return im;
}
} // namespace

TEST_F(OverlayView, MarkerMovesWithoutTrailsAndHidesExactly) {
    const QImage base = Screen();
    view.Sprite().Show(10, 0);
    const QImage atTen = Screen();
    const int marker = CountDiff(base, atTen);
    EXPECT_GT(marker, 20);
    view.Sprite().Hide();
    EXPECT_EQ(CountDiff(base, Screen()), 0);

    view.Sprite().Show(-20, 5);
    view.Sprite().Show(10, 0);
    EXPECT_EQ(CountDiff(atTen, Screen()), 0); // only one marker left
    view.Sprite().Show();                     // already shown: stays
    EXPECT_EQ(CountDiff(atTen, Screen()), 0);
    // The marker survives recompositions.
    view.Repaint();
    EXPECT_EQ(CountDiff(atTen, Screen()), 0);
    view.Refresh();
    EXPECT_EQ(CountDiff(atTen, Screen()), 0);
    view.Sprite().Hide();
    EXPECT_EQ(CountDiff(base, Screen()), 0);
}

TEST_F(OverlayView, ShotAnimationDrawsOnFourteenStepsAndEndsOnTheSixteenthTick) {
    const QImage base = Screen();
    view.AddShotAnimation(0, 0);
    EXPECT_TRUE(view.AnimationTimerEnabled());
    auto* shot = dynamic_cast<TShotAnimation*>(view.Animation(0));
    ASSERT_NE(shot, nullptr);
    int drawn = 0;
    for (int tick = 1; tick <= 16; ++tick) {
        view.UpdateAnimations();
        const QImage im = Screen();
        if (CountDiff(base, im) > 0) {
            ++drawn;
            // Rings around the centre pixel (300, 200); the newest has radius
            // Round(2 * counter * 2).
            const int r = 4 * tick;
            EXPECT_NE(PixelAt(im, 300 + r, 200), PixelAt(base, 300 + r, 200)) << tick;
            EXPECT_EQ(shot->GetRect().Right, shot->GetRect().Left);
        }
        if (tick < 16) {
            EXPECT_EQ(view.AnimationCount(), 1) << tick;
            EXPECT_TRUE(view.AnimationTimerEnabled()) << tick;
        }
    }
    EXPECT_EQ(drawn, 14);
    EXPECT_EQ(view.AnimationCount(), 0);
    EXPECT_FALSE(view.AnimationTimerEnabled());
    EXPECT_EQ(CountDiff(base, Screen()), 0);
}

TEST_F(OverlayView, AnimationTimerRunsTheAnimationToItsEnd) {
    view.AddShotAnimation(10, 10);
    for (int i = 0; i < 300 && view.AnimationCount() > 0; ++i)
        QTest::qWait(10);
    EXPECT_EQ(view.AnimationCount(), 0);
    EXPECT_FALSE(view.AnimationTimerEnabled());
}

TEST_F(OverlayView, DeleteAnimationsStopsAllAndKeepsTheViewUsable) {
    const QImage base = Screen();
    view.AddShotAnimation(0, 0);
    view.AddShotAnimation(20, 20);
    view.UpdateAnimations();
    view.DeleteAnimations();
    EXPECT_EQ(view.AnimationCount(), 0);
    EXPECT_FALSE(view.AnimationTimerEnabled());
    EXPECT_EQ(CountDiff(base, Screen()), 0);
    view.AddShotAnimation(0, 0);
    EXPECT_TRUE(view.AnimationTimerEnabled());
    view.UpdateAnimations();
    EXPECT_GT(CountDiff(base, Screen()), 0);
    view.Clear(false, true);
    EXPECT_EQ(view.AnimationCount(), 0);
}

TEST_F(OverlayView, DisabledIconsTakeNoRoom) {
    const QImage first = Filled(16, 16, qRgb(255, 0, 0));
    const QImage second = Filled(24, 16, qRgb(0, 0, 255));
    view.Icons().Add(&first, false);
    view.Icons().Add(&second, true);
    QImage im = Screen();
    EXPECT_EQ(PixelAt(im, 2, 2), 0xFF0000u); // the second icon, blue
    EXPECT_EQ(PixelAt(im, 25, 17), 0xFF0000u);
    EXPECT_EQ(PixelAt(im, 26, 2), 0xC0C0C0u);
    EXPECT_EQ(PixelAt(im, 1, 2), 0xC0C0C0u);
    view.Icons().Items(0)->SetEnabled(true);
    view.SetIconSpacing(3);
    im = Screen();
    EXPECT_EQ(PixelAt(im, 2, 2), 0x0000FFu);
    EXPECT_EQ(PixelAt(im, 18, 2), 0xC0C0C0u);
    EXPECT_EQ(PixelAt(im, 21, 2), 0xFF0000u); // 2 + 16 + 3
}

TEST_F(OverlayView, DrawingUnderAShownMarkerLeavesNothingWhenItHides) {
    // A header line turning back, a trace line or a fast breach may be drawn
    // while the marker is shown: hiding it afterwards must leave the picture.
    view.SetTraceHeaderLength(20);
    view.Sprite().Show(0, 0);
    view.AddTracePoint(-20, 0);
    view.AddTracePoint(20, 0); // through the marker at (300, 200)
    view.AddBreachFast(2, 0, 0, false);
    for (int i = 0; i < 500 && view.PendingHeaderTimers() > 0; ++i)
        QTest::qWait(5);
    view.Sprite().Hide();
    const QImage shown = Screen();
    view.Repaint();
    EXPECT_EQ(CountDiff(shown, Screen()), 0);
}

TEST_F(OverlayView, IconsStayOverANewTraceLine) {
    // The composition draws icons over the trace; a line drawn at once must
    // not leave one crossed until a repaint comes.
    const QImage icon = Filled(16, 16, qRgb(0, 0, 255));
    view.Icons().Add(&icon, true);
    view.ScreenImage();
    view.AddTracePoint(-150, 90);  // pixel (0, 20)
    view.AddTracePoint(-130, 100); // pixel (40, 0): through the icon at (2, 2)
    const QImage& im = view.ScreenImage();
    EXPECT_EQ(PixelAt(im, 12, 14), 0xFF0000u);
    EXPECT_EQ(PixelAt(im, 30, 5), 0x008000u); // the line beside the icon
    const QImage shown = Screen();
    view.Repaint();
    EXPECT_EQ(CountDiff(shown, Screen()), 0);
}
