#include "CalibrationTestSupport.h"
#include "calibration/TCalibrationGeometry.h"
#include "calibration/TCalibrationPiezo.h"
#include "calibration/TCalibrationSignal.h"
#include "platform/TTimer.h"

#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The panel's shock bar: frame 4, border 8, levels 0 .. 1024, 100 wide, 420 high.
// Frame box inset 10 (17 at the sides); bar area x 20 .. 78 (left one further out for
// the even frame), y 14 .. 405; the handle moves over y 12 .. 408.
struct ShockBar : ::testing::Test {
    QWidget window;
    TCalibrationPiezo* bar = new TCalibrationPiezo(&window);
    std::vector<int> changes;
    void SetUp() override {
        bar->SetFrameWidth(4);
        bar->SetBorderWidth(8);
        bar->SetDrawDrag(true);
        bar->setGeometry(0, 0, 100, 420);
        window.resize(100, 420);
        window.show();
        bar->OnDetectLevelChanged = [this](TCalibrationPiezo* s, int v) {
            EXPECT_EQ(s, bar);
            changes.push_back(v);
        };
    }
    int BarTop(TColor colour) {
        const QImage& im = bar->Image();
        int top = -1;
        for (int y = 405; y >= 14; --y)
            if (PixelAt(im, 40, y) == colour) top = y;
        return top;
    }
};

} // namespace

TEST_F(ShockBar, Geometry) {
    const TPiezoGeometry g = bar->Geometry();
    EXPECT_EQ(g.FrameRect(), (TRect{17, 10, 83, 410}));
    EXPECT_EQ(g.BarRect(), (TRect{20, 14, 79, 406}));
    // Detect 100 of 1024 over 396 px: 408 - round(38.67) = 369.
    EXPECT_EQ(bar->PointerRect(), (TRect{10, 361, 88, 375}));
    bar->SetPiezoDetectLevel(1024);
    EXPECT_EQ(bar->PointerRect(), (TRect{10, 4, 88, 18}));
}

TEST_F(ShockBar, FrameLevelAndHandleArePainted) {
    bar->SetPiezoLevel(512);
    const QImage& im = bar->Image();
    EXPECT_EQ(PixelAt(im, 17, 200), Red);    // the frame's pen is centred on x 17
    EXPECT_EQ(PixelAt(im, 5, 200), clWhite); // the border
    // Half the bar area (392 px) is yellow: from 406 - 196 = 210 down.
    EXPECT_EQ(BarTop(Yellow), 210);
    EXPECT_EQ(PixelAt(im, 40, 200), clWhite);
    // The handle: black outline, white face, shaded lower edge.
    EXPECT_EQ(PixelAt(im, 10, 365), clBlack);
    EXPECT_EQ(PixelAt(im, 40, 362), clWhite);
    EXPECT_EQ(PixelAt(im, 40, 373), RGB(96, 96, 96));
    EXPECT_EQ(PixelAt(im, 40, 372), RGB(128, 128, 128));
}

TEST_F(ShockBar, PeakIsHeldForASecond) {
    bar->SetPiezoLevel(768);
    bar->SetPiezoLevel(256);
    EXPECT_EQ(bar->PeakPiezoLevel(), 768);
    EXPECT_EQ(BarTop(Yellow), 406 - 98);
    EXPECT_EQ(BarTop(DarkGreen), 406 - 294);
    EXPECT_TRUE(bar->PeakTimer()->Enabled());
    EXPECT_EQ(bar->PeakTimer()->Interval(), 1000u);
    bar->PeakTimer()->OnTimer(bar->PeakTimer());
    EXPECT_EQ(bar->PeakPiezoLevel(), 0);
    EXPECT_FALSE(bar->PeakTimer()->Enabled());
    EXPECT_EQ(BarTop(DarkGreen), -1);
    // Levels beyond the range are clamped.
    bar->SetPiezoLevel(5000);
    EXPECT_EQ(bar->PiezoLevel(), 1024);
    bar->SetPiezoLevel(-5);
    EXPECT_EQ(bar->PiezoLevel(), 0);
}

TEST_F(ShockBar, DraggingTheHandleSetsTheDetectLevel) {
    const TRect h = bar->PointerRect();
    const QPoint grip((h.Left + h.Right) / 2, (h.Top + h.Bottom) / 2);
    QTest::mousePress(bar, Qt::LeftButton, {}, grip);
    EXPECT_TRUE(bar->Dragging());
    // Inner box for dragging y 10 .. 410: y 210 is the middle.
    QTest::mouseMove(bar, QPoint(grip.x(), 210));
    EXPECT_EQ(bar->PiezoDetectLevel(), 512);
    QTest::mouseMove(bar, QPoint(grip.x(), 0)); // above the top: the maximum
    EXPECT_EQ(bar->PiezoDetectLevel(), 1024);
    QTest::mouseMove(bar, QPoint(grip.x(), 419)); // below the bottom: the minimum
    EXPECT_EQ(bar->PiezoDetectLevel(), 0);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(grip.x(), 419));
    EXPECT_FALSE(bar->Dragging());
    EXPECT_EQ(changes, (std::vector<int>{512, 1024, 0}));
    // Away from the handle a press does not drag.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(50, 100));
    QTest::mouseMove(bar, QPoint(50, 150));
    EXPECT_EQ(bar->PiezoDetectLevel(), 0);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(50, 150));
}

TEST_F(ShockBar, HandCursorOverTheHandle) {
    const TRect h = bar->PointerRect();
    QTest::mouseMove(bar, QPoint(40, (h.Top + h.Bottom) / 2));
    EXPECT_EQ(bar->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(bar, QPoint(40, 50));
    EXPECT_EQ(bar->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ShockBar, EqualLimitsDrawNoBars) {
    bar->SetMaxPiezoLevel(0);
    bar->SetPiezoLevel(10);
    EXPECT_EQ(bar->PiezoLevel(), 0);
    EXPECT_EQ(BarTop(Yellow), -1);
    EXPECT_EQ(PixelAt(bar->Image(), 17, 200), Red);
}

TEST(SignalBar, NormalRangeAndLevel) {
    TCalibrationSignal bar;
    bar.resize(60, 300);
    bar.SetMaxSignal(8192);
    bar.SetMinNormalSignal(2000);
    bar.SetMaxNormalSignal(4500);
    bar.SetBorderWidth(8);
    bar.SetLineWidth(4);
    bar.SetSignal(4096);
    const QImage& im = bar.Image();
    // Frame box 8 .. 52 x 8 .. 292; normal range from 292 - 69 = 223 up to 292 - 156 = 136.
    EXPECT_EQ(PixelAt(im, 8, 100), Red);
    EXPECT_EQ(PixelAt(im, 8, 180), Green);
    EXPECT_EQ(PixelAt(im, 51, 180), Green);
    EXPECT_EQ(PixelAt(im, 30, 9), Red);
    // The level inside the inset 12 .. 48 x 12 .. 288: half of 276 px yellow.
    EXPECT_EQ(PixelAt(im, 30, 149), clWhite);
    EXPECT_EQ(PixelAt(im, 30, 150), Yellow);
    // Writing the level redraws only the bar.
    bar.SetSignal(0);
    EXPECT_EQ(PixelAt(bar.Image(), 30, 200), clWhite);
    EXPECT_EQ(PixelAt(bar.Image(), 8, 180), Green);
}

TEST(GaugeGeometry, LevelHeight) {
    EXPECT_EQ(LevelY(0, 0, 100, 10, 110), 110);
    EXPECT_EQ(LevelY(100, 0, 100, 10, 110), 10);
    EXPECT_EQ(LevelY(25, 0, 100, 10, 110), 85);
    EXPECT_EQ(LevelY(500, 0, 100, 10, 110), 10); // clamped
    EXPECT_EQ(LevelY(-5, 0, 100, 10, 110), 110);
    EXPECT_EQ(LevelY(50, 7, 7, 10, 110), 110); // zero range: no height
}

TEST(GaugeGeometry, ArrangementOfThePanel) {
    // Signal on: 8 .. 86; shock bar (624 div 8 + 16 = 94 wide) 538 .. 632; the gauge
    // between them, and the picture the 384 px square centred in it.
    TGaugeLayout on = ArrangeGauges(640, 400, true, TRect{});
    EXPECT_EQ(on.Signal, (TRect{8, 8, 86, 392}));
    EXPECT_EQ(on.Shock, (TRect{538, 8, 632, 392}));
    EXPECT_EQ(on.Target, (TRect{86, 8, 538, 392}));
    EXPECT_EQ(on.Image, (TRect{120, 8, 504, 392}));
    TGaugeLayout off = ArrangeGauges(640, 400, false, on.Signal);
    EXPECT_EQ(off.Signal, on.Signal); // a switched-off bar is not moved
    EXPECT_EQ(off.Target, (TRect{8, 8, 538, 392}));
    EXPECT_EQ(off.Image, (TRect{81, 8, 465, 392}));
    // A tall panel centres the square vertically.
    TGaugeLayout tall = ArrangeGauges(216, 600, false, TRect{});
    EXPECT_EQ(tall.Target, (TRect{8, 8, 167, 592}));
    EXPECT_EQ(tall.Image, (TRect{8, 220, 167, 379}));
}
