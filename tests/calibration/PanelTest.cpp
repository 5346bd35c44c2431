#include "CalibrationTestSupport.h"
#include "calibration/TCalibrationPanel.h"
#include "calibration/TCalibrationPiezo.h"
#include "calibration/TCalibrationSignal.h"
#include "calibration/TCalibrationTarget.h"
#include "calibration/TImage.h"
#include "platform/TTimer.h"
#include "sensor/TGreyImage.h"

#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

TQueuedPoint_V1 Point(double xmm, double ymm, double mic = 0, bool valid = true) {
    TQueuedPoint_V1 p;
    p.xmm = valid ? xmm : std::nan("");
    p.ymm = valid ? ymm : std::nan("");
    p.x[0] = 320 + xmm;
    p.y[0] = 240 + ymm;
    p.mic = mic;
    p.valid = valid;
    p.angle = 0.01;
    return p;
}

// The panel as the main window sets it up: rings 85 and 175, signal bar off.
struct Panel : ::testing::Test {
    QWidget window;
    TCalibrationPanel* panel = new TCalibrationPanel(&window);
    int captures = 0;
    void SetUp() override {
        window.resize(700, 460);
        window.show();
        panel->setGeometry(30, 30, 640, 400);
        panel->Target()->SetInnerRing(85);
        panel->Target()->SetOuterRing(175);
        panel->SetUseSignal(false);
        panel->OnCapture = [this](TCalibrationPanel* s) {
            EXPECT_EQ(s, panel);
            ++captures;
        };
        panel->SetTargetMode();
        panel->Show();
    }
    void FireOffTargetTimer() { panel->OffTargetTimer()->OnTimer(panel->OffTargetTimer()); }
};

} // namespace

TEST_F(Panel, StartsAsTheWindowExpects) {
    TCalibrationPanel fresh;
    EXPECT_TRUE(fresh.isHidden());
    EXPECT_FALSE(fresh.Captured());
    EXPECT_EQ(fresh.Target()->OuterRing(), 1000);
    EXPECT_EQ(fresh.Target()->InnerRing(), 500);
    EXPECT_EQ(fresh.Shock()->FrameWidth(), 4);
    EXPECT_EQ(fresh.Shock()->BorderWidth(), 8);
    EXPECT_TRUE(fresh.Shock()->DrawDrag());
    EXPECT_EQ(fresh.Signal()->MaxSignal(), 8192);
    EXPECT_TRUE(fresh.UseSignal());
    EXPECT_TRUE(fresh.Picture()->isHidden());
    EXPECT_FALSE(fresh.OffTargetTimer()->Enabled());
    EXPECT_EQ(fresh.MicDetectLevel(), 100);
}

TEST_F(Panel, FrameAndArrangement) {
    const QImage shot = panel->grab().toImage();
    const TColor frame[] = {clBlack,        RGB(0, 0, 128), RGB(0, 0, 255),
                            RGB(0, 0, 255), clBlack,        clWhite};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(PixelAt(shot, i, 200), frame[i]) << i;
        EXPECT_EQ(PixelAt(shot, 639 - i, 100), frame[i]) << i;
        EXPECT_EQ(PixelAt(shot, 300, 399 - i), frame[i]) << i;
    }
    // Signal off: the gauge starts at 8 and reaches the shock bar.
    EXPECT_TRUE(panel->Signal()->isHidden());
    EXPECT_EQ(panel->Target()->geometry(), QRect(8, 8, 530, 384));
    EXPECT_EQ(panel->Shock()->geometry(), QRect(538, 8, 94, 384));
    EXPECT_EQ(panel->Picture()->geometry(), QRect(81, 8, 384, 384));
    // The gauge's discs show through the panel.
    EXPECT_EQ(PixelAt(shot, 8 + 265, 8 + 192), Green);
    panel->SetUseSignal(true);
    EXPECT_EQ(panel->Target()->geometry(), QRect(86, 8, 452, 384));
    EXPECT_FALSE(panel->Signal()->isHidden());
}

TEST_F(Panel, CaptureNeedsALevelAboveTheDetectLevel) {
    panel->SetMicDetectLevel(300);
    panel->ProceedPoint(Point(10, 5, 300)); // equal: no shot
    EXPECT_FALSE(panel->Captured());
    EXPECT_EQ(panel->Shock()->PiezoLevel(), 300);
    EXPECT_EQ(panel->Target()->X(), 10);
    panel->ProceedPoint(Point(12, 6, 300.4)); // rounds to 300
    EXPECT_FALSE(panel->Captured());
    panel->ProceedPoint(Point(14, 7, 301));
    EXPECT_TRUE(panel->Captured());
    EXPECT_TRUE(panel->Paused());
    EXPECT_EQ(captures, 1);
    EXPECT_EQ(panel->Target()->PointerMode(), 1);
    EXPECT_EQ(panel->Target()->X(), 14); // the dot stands where the shot was
    EXPECT_EQ(panel->ShotPoint().xmm, 14);
    EXPECT_EQ(panel->ShotPoint().x[0], 334);
    EXPECT_EQ(panel->ShotPoint().mic, 301);
    EXPECT_EQ(panel->ShotPoint().ExtraData, nullptr);
}

TEST_F(Panel, PointsWithoutATargetOrInImageModeDoNotCapture) {
    panel->ProceedPoint(Point(0, 0, 1000, false));
    EXPECT_FALSE(panel->Captured());
    EXPECT_EQ(panel->Shock()->PiezoLevel(), 1000); // the shock bar still follows
    EXPECT_FALSE(panel->Target()->PointValid());
    EXPECT_FALSE(panel->OffTargetTimer()->Enabled());
    panel->SetImageMode();
    panel->ProceedPoint(Point(5, 5, 1000));
    EXPECT_FALSE(panel->Captured());
    EXPECT_FALSE(panel->Target()->PointValid());
}

// After a shot the dot stays until the aim has been lost for two seconds; every
// valid point starts the two seconds again.
TEST_F(Panel, FreezeAndRelease) {
    panel->ProceedPoint(Point(14, 7, 500));
    ASSERT_TRUE(panel->Paused());
    panel->ProceedPoint(Point(40, 40, 0));
    EXPECT_EQ(panel->Target()->X(), 14);
    EXPECT_TRUE(panel->OffTargetTimer()->Enabled());
    EXPECT_EQ(panel->OffTargetTimer()->Interval(), 2000u);
    panel->ProceedPoint(Point(60, 60, 900)); // a second shot while frozen changes nothing
    EXPECT_EQ(captures, 1);
    EXPECT_EQ(panel->ShotPoint().xmm, 14);

    FireOffTargetTimer();
    EXPECT_FALSE(panel->Paused());
    EXPECT_TRUE(panel->Captured()); // the shot is kept
    EXPECT_EQ(panel->Target()->PointerMode(), 0);
    panel->ProceedPoint(Point(40, 40, 0));
    EXPECT_EQ(panel->Target()->X(), 40);
    panel->ProceedPoint(Point(-30, 20, 700)); // a later shot replaces the first
    EXPECT_EQ(captures, 2);
    EXPECT_EQ(panel->ShotPoint().xmm, -30);

    panel->Show();
    EXPECT_FALSE(panel->Captured());
    EXPECT_FALSE(panel->Paused());
}

TEST_F(Panel, FreezeEndsByItselfWhenTheAimIsLost) {
    panel->ProceedPoint(Point(14, 7, 500));
    ASSERT_TRUE(panel->Paused());
    panel->ProceedPoint(Point(0, 0, 0, false)); // no target: the timer runs on
    EXPECT_TRUE(panel->Paused());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->Paused(); }, 20000));
    EXPECT_EQ(panel->Target()->PointerMode(), 0);
}

namespace {

// A picture whose upper half is black and lower half white.
TGreyImage HalfBlack(int side) {
    TGreyImage g;
    g.Width = g.Height = side;
    g.Pixels.assign(size_t(side) * side, 255);
    std::fill(g.Pixels.begin(), g.Pixels.begin() + side * side / 2, 0);
    return g;
}

} // namespace

TEST_F(Panel, PictureIsTurnedUprightIntoACircle) {
    panel->SetImageMode();
    const TGreyImage picture = HalfBlack(80);
    panel->ProceedImage(&picture, 0);
    QImage im = panel->Picture()->Picture();
    ASSERT_EQ(im.size(), QSize(384, 384));
    EXPECT_EQ(PixelAt(im, 192, 96), clBlack);
    EXPECT_EQ(PixelAt(im, 192, 288), clWhite);
    EXPECT_EQ(PixelAt(im, 3, 3), clWhite); // the corner lies outside the circle
    EXPECT_EQ(PixelAt(im, 20, 150), clBlack);

    // Cant of a quarter turn: the picture's top row lies along the left edge.
    panel->ProceedImage(&picture, std::numbers::pi / 2);
    im = panel->Picture()->Picture();
    EXPECT_EQ(PixelAt(im, 96, 192), clBlack);
    EXPECT_EQ(PixelAt(im, 288, 192), clWhite);
    EXPECT_EQ(PixelAt(im, 100, 60), clBlack);
    EXPECT_EQ(PixelAt(im, 100, 330), clBlack);
    EXPECT_EQ(PixelAt(im, 290, 60), clWhite);
    EXPECT_EQ(PixelAt(im, 290, 330), clWhite);

    // No picture: the panel's colour.
    panel->ProceedImage(nullptr, 0);
    im = panel->Picture()->Picture();
    EXPECT_EQ(PixelAt(im, 96, 192), clWhite);
}

TEST_F(Panel, PictureOnlyInImageMode) {
    const TGreyImage picture = HalfBlack(80);
    panel->ProceedImage(&picture, 0);
    EXPECT_TRUE(panel->Picture()->Picture().isNull());
    panel->SetImageMode();
    TGreyImage broken = picture;
    broken.Pixels.resize(100); // fewer bytes than its sides say
    panel->ProceedImage(&broken, 0);
    EXPECT_EQ(PixelAt(panel->Picture()->Picture(), 192, 96), clWhite);
}
