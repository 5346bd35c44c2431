/*
 * Checks how TSimpleTarget is set up and how it composes its picture. This covers choosing a
 * target by tag, fitting scale and centre to the window, and drawing the layers into ScreenImage.
 * The layers are paper, target, shading, sighting mark, stop icon, labels, trace and marker. The
 * tests build the view over a TTestTarget, whose Draws counter shows how often the target layer is
 * rendered, and show it at a set size with ShowSized. Colours given to PixelAt and CountColor
 * carry blue in the high byte, so 0x0000FF is red.
 */
#include "view/TSimpleTarget.h"
#include "targets/TAPTarget.h"
#include "targets/TTraining8Target.h"
#include "view/ViewTestSupport.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

TEST(TSimpleTargetView, DefaultTargetIsTheAirPistolPrototype) {
    TSimpleTarget v;
    ASSERT_NE(v.Target(), nullptr);
    EXPECT_EQ(v.TargetTag(), "AP10");
    v.SetTargetTag("training8");
    // Tags are stored in upper case, whatever case was given.
    EXPECT_EQ(v.TargetTag(), "TRAINING8");
    // An unknown tag and a null target keep the current one.
    v.SetTargetTag("NO SUCH TARGET");
    EXPECT_EQ(v.TargetTag(), "TRAINING8");
    v.SetTarget(nullptr);
    EXPECT_EQ(v.TargetTag(), "TRAINING8");
}

TEST(TSimpleTargetView, ScaleAndCentreFitTheRingSizeToTheSmallerSide) {
    TTraining8Target eight;
    TSimpleTarget v;
    v.SetTarget(&eight);
    ShowSized(v, 600, 400);
    // The smaller side, 400 px, spans this target's ring size of 170 mm, about 2.353 px/mm.
    EXPECT_DOUBLE_EQ(v.Scale(), 400.0 / 170);
    EXPECT_EQ(v.Cx(), 300);
    EXPECT_EQ(v.Cy(), 200);
    // 10 mm times 2.353 is 23.5, rounded to 24: x is 300 + 24, and y is 200 - 24 since y grows
    // upwards.
    EXPECT_EQ(v.ToPixel(10, 10), (TPoint{324, 176}));
    // The inverse turns 24 px back into millimetres without rounding.
    EXPECT_DOUBLE_EQ(v.ToMmX(324), 24 / (400.0 / 170));
    EXPECT_DOUBLE_EQ(v.ToMmY(176), 24 / (400.0 / 170));

    v.resize(601, 400);
    EXPECT_EQ(v.Cx(), 300); // odd width: the centre cuts towards zero

    TAPTarget ap;
    v.SetTarget(&ap);
    v.SetZoom(5);
    // With zoom 5 the AP target fits 91.5 mm to the 400 pixels.
    EXPECT_DOUBLE_EQ(v.Scale(), 400 / 91.5);
}

TEST(TSimpleTargetView, ATargetWithoutSizeLeavesNoScale) {
    TTestTarget empty(0);
    TSimpleTarget v;
    v.SetTarget(&empty);
    ShowSized(v, 100, 100);
    // Zero size gives zero scale, and the composition then draws nothing but paper.
    EXPECT_EQ(v.Scale(), 0);
    const QImage& im = v.ScreenImage();
    EXPECT_EQ(PixelAt(im, 50, 50), 0xC0C0C0u); // paper only
}

TEST(TSimpleTargetView, ShadingBlendsInkTowardsPaper) {
    TTestTarget t(100);
    TSimpleTarget v;
    v.SetTarget(&t);
    ShowSized(v, 200, 200);
    // The centre pixel of the test target shows its black ink.
    EXPECT_EQ(PixelAt(v.ScreenImage(), 100, 100), 0x000000u);
    v.SetShade(true);
    // Shading changes colours of the target layer only when it is rendered again.
    EXPECT_EQ(PixelAt(v.ScreenImage(), 100, 100), 0x000000u);
    v.Refresh();
    const QImage& im = v.ScreenImage();
    // Black ink shaded towards the paper comes out at 0x909090.
    EXPECT_EQ(PixelAt(im, 100, 100), 0x909090u);
    EXPECT_EQ(PixelAt(im, 2, 190), 0xC0C0C0u); // the paper itself is not shaded
}

TEST(TSimpleTargetView, TargetLayerIsRenderedOnlyWhenDirty) {
    TTestTarget t(100);
    TSimpleTarget v;
    v.SetTarget(&t);
    ShowSized(v, 200, 200);
    v.ScreenImage();
    // Draw count after the first composition; Repaint and a trace colour change must reuse the
    // target layer.
    const int draws = t.Draws;
    v.Repaint();
    v.SetTraceColor(0x123456);
    v.ScreenImage();
    EXPECT_EQ(t.Draws, draws);
    // Sighting changes the target layer, so the next composition renders it once more.
    v.SetSighting(true);
    v.ScreenImage();
    EXPECT_EQ(t.Draws, draws + 1);
}

TEST(TSimpleTargetView, PaintShowsTheScreenImage) {
    TTestTarget t(100);
    TSimpleTarget v;
    v.SetTarget(&t);
    ShowSized(v, 120, 90);
    // grab paints through the widget, so this checks that painting copies the screen image
    // unchanged.
    const QImage shown = v.grab().toImage();
    EXPECT_EQ(CountDiff(shown, v.ScreenImage()), 0);
    EXPECT_EQ(PixelAt(shown, 60, 45), 0x000000u);
}

TEST(TSimpleTargetView, SightingMarkAndStopIcon) {
    TTestTarget t(100);
    TSimpleTarget v;
    v.SetTarget(&t);
    ShowSized(v, 400, 200);
    v.SetSighting(true);
    v.SetStopped(true);
    const QImage& im = v.ScreenImage();
    // Sighting: the corner triangle of side min(400, 200) / 5 = 40.
    EXPECT_EQ(PixelAt(im, 398, 1), 0x00FFFFu);
    EXPECT_EQ(PixelAt(im, 398, 38), 0x00FFFFu);
    EXPECT_EQ(PixelAt(im, 362, 38), 0xC0C0C0u);
    // Stop icon: s = 25, the square (373, 2, 398, 27): red disc, white ring.
    EXPECT_EQ(PixelAt(im, 385, 4), 0x0000FFu);
    EXPECT_EQ(PixelAt(im, 385, 15), 0x0000FFu);
    EXPECT_EQ(PixelAt(im, 385, 28), 0xC0C0C0u);
    // The white ring lies inside the icon square.
    EXPECT_GT(CountColor(im, 0xFFFFFF, QRect(373, 2, 25, 25)), 20);
}

TEST(TSimpleTargetView, BackgroundRoutineReplacesThePaper) {
    TTestTarget t(100);
    TSimpleTarget v;
    v.SetTarget(&t);
    TRect seen;
    // The routine gets the whole client rect and paints in place of the default paper.
    v.SetPaintBackgroundRoutine([&](TSimpleTarget* sender, TCanvas& c, const TRect& r) {
        EXPECT_EQ(sender, &v);
        seen = r;
        c.Brush = TBrush{0x336699, bsSolid};
        c.FillRect(r);
    });
    ShowSized(v, 150, 100);
    const QImage& im = v.ScreenImage();
    EXPECT_EQ(seen, (TRect{0, 0, 150, 100}));
    EXPECT_EQ(PixelAt(im, 3, 3), 0x336699u);
    // The target is still drawn over the custom background.
    EXPECT_EQ(PixelAt(im, 75, 50), 0x000000u);
}

TEST(TSimpleTargetView, LabelFontFitsTheWidth) {
    TTestTarget t(100);
    TSimpleTarget v;
    v.SetTarget(&t);
    ShowSized(v, 300, 300);
    // With both labels empty the height is 30 for a width of 300.
    EXPECT_EQ(v.LabelFontHeight(), 30);
    v.SetResultLabel("10.9");
    // A short result label fits, so the height is unchanged.
    EXPECT_EQ(v.LabelFontHeight(), 30);
    // The time label is not refitted, however long.
    v.SetTimeLabel("00:00:00 00:00:00 00:00:00");
    EXPECT_EQ(v.LabelFontHeight(), 30);
    v.SetTimeLabel("");
    v.SetResultLabel("10.9 10.9 10.9 10.9 10.9");
    const int32_t h = v.LabelFontHeight();
    EXPECT_LT(h, 30);
    EXPECT_GT(h, 0);
    // The chosen height is the largest that fits beside the sum label.
    QImage probe(1, 1, QImage::Format_RGB32);
    TCanvas c(&probe);
    c.Font.Name = "Arial";
    c.Font.Bold = true;
    c.Font.Height = h;
    // h fits with 32 pixels to spare and h + 1 does not, so the search found the largest height
    // that fits.
    EXPECT_LE(c.TextWidth("10.9 10.9 10.9 10.9 10.9") + 32, 300);
    c.Font.Height = h + 1;
    EXPECT_GT(c.TextWidth("10.9 10.9 10.9 10.9 10.9") + 32, 300);
}

TEST(TSimpleTargetView, LabelsSitInTheirCornersOutlined) {
    TTestTarget t(100);
    t.InkSize = 0;
    TSimpleTarget v;
    v.SetTarget(&t);
    ShowSized(v, 400, 300);
    v.SetResultLabel("8");
    const QImage& im = v.ScreenImage();
    const QRect bottomRight(300, 200, 100, 100), topLeft(0, 0, 100, 100);
    // The label colour and its outline colour both show in the bottom-right corner.
    EXPECT_GT(CountColor(im, 0x00FFFF, bottomRight), 10);
    EXPECT_GT(CountColor(im, 0x800000, bottomRight), 10);
    EXPECT_EQ(CountColor(im, 0x00FFFF, topLeft), 0);
    v.SetResultLabel("");
    // The top-left label is drawn in the top-left corner instead.
    v.SetTopLeftLabel("8");
    const QImage& im2 = v.ScreenImage();
    EXPECT_EQ(CountColor(im2, 0x00FFFF, bottomRight), 0);
    EXPECT_GT(CountColor(im2, 0x00FFFF, topLeft), 10);
}

TEST(TSimpleTargetView, RepaintKeepsTheOldTargetLayerRefreshRendersIt) {
    TTestTarget t(100);
    TSimpleTarget v;
    v.SetTarget(&t);
    ShowSized(v, 100, 100);
    EXPECT_EQ(PixelAt(v.ScreenImage(), 2, 2), 0xC0C0C0u);
    v.SetBkColor(0x102030);
    // The paper belongs to the kept target layer, so the new colour shows only after Refresh
    // renders it again.
    EXPECT_EQ(PixelAt(v.ScreenImage(), 2, 2), 0xC0C0C0u);
    v.Refresh();
    EXPECT_EQ(PixelAt(v.ScreenImage(), 2, 2), 0x102030u);
}

TEST(TSimpleTargetView, TheWindowShowsIncrementalDrawingAndRecompositions) {
    TTestTarget t(100);
    TSimpleTarget v;
    v.SetTarget(&t);
    v.SetTraceWidth(-2);
    ShowSized(v, 200, 160);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
    const auto windowImage = [&] {
        QCoreApplication::processEvents();
        // Processes pending paint events, then grabs what the window shows rather than the
        // internal image.
        return v.screen()->grabWindow(v.winId()).toImage();
    };
    v.AddTracePoint(-30, -30);
    v.AddTracePoint(30, 20);
    v.Sprite().Show(0, 0);
    QImage shown = windowImage();
    // A grab of the wrong size means the window could not be captured, so the test is skipped
    // rather than failed.
    if (shown.size() != v.size()) GTEST_SKIP() << "this platform cannot grab windows";
    EXPECT_EQ(CountDiff(shown, v.ScreenImage()), 0);
    // The marker at (0, 0) mm sits on pixel (100, 80); in the 13-pixel square around it the marker
    // turns black ink white.
    EXPECT_GT(CountColor(shown, 0xFFFFFF, QRect(94, 74, 13, 13)), 8); // marker inverts the ink
    v.SetMaxTraceLength(2);
    // A limit of 2 with three points drops the oldest line, and the window must show the removal
    // too.
    v.AddTracePoint(-30, 20); // drops the first line
    shown = windowImage();
    EXPECT_EQ(CountDiff(shown, v.ScreenImage()), 0);
    v.Sprite().Hide();
    // The label change recomposes the picture, and the window must follow it.
    v.SetResultLabel("7");
    shown = windowImage();
    EXPECT_EQ(CountDiff(shown, v.ScreenImage()), 0);
}
