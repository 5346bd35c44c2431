// The main window with a scripted sensor: the connect sequence, templates, the aim-point
// pipeline, replay, the buttons and the keys.
#include "app/TForm1.h"
#include "app/TSettings.h"
#include "app/TargetTemplates.h"
#include "platform/TRegistry.h"
#include "sensor/TZRUsb.h"
#include "sensor/ZrRequests.h"
#include "support/TFakeZrPhy.h"
#include "targets/TTraining8Target.h"
#include "transport/TQueuedPoint_V1.h"
#include "transport/TTick.h"
#include "view/TSimpleTarget.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace R = ZrRequest;

namespace {

constexpr TColor Green = RGB(0, 255, 0);
constexpr TColor Red = RGB(255, 0, 0);

// Points of the default figure eight (Base 50, Radius 20, Thickness 8).
constexpr double OnFigureX = 45, OnFigureY = 0; // on the right ring
constexpr double HoleX = 25, HoleY = 0;         // inside the right ring: off the figure
constexpr double OffBlankX = 100, OffBlankY = 0;

TQueuedPoint_V1 Point(double x, double y, uint32_t tick, bool valid = true) {
    TQueuedPoint_V1 P;
    P.xmm = x;
    P.ymm = y;
    P.dwTick = tick;
    P.valid = valid;
    return P;
}

class AimingTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<TForm1> form;
    TFakeZrPhy* phy = nullptr;

    void SetUp() override {
        // A runtime folder of this test: no sensor of the machine is found.
        QDir(dir.path()).mkdir("run");
        qputenv("XDG_RUNTIME_DIR", (dir.path() + "/run").toLocal8Bit());
    }
    QString file() const { return dir.path() + "/Zr8.reg"; }
    void Create() {
        form = std::make_unique<TForm1>(file());
        ASSERT_FALSE(form->Sensor().Connected());
    }
    TSimpleTarget& view() { return *form->View(); }
    void SensorKey(const std::function<void(TRegistry&)>& write) {
        TRegistry reg(file());
        // The scripted sensor's serial number 11 22 33 44 55 66 77 88.
        ASSERT_TRUE(reg.OpenKey(std::string(TSettings::Key) + "\\" + SensorSsid(), true));
        write(reg);
    }
    static std::string SensorSsid() {
        TZRUsb probe;
        TFakeZrPhy* p = ConnectScripted(probe, 3, 33, 19);
        (void)p;
        return probe.SerialNum().ToSsid();
    }
    // Plugs a scripted sensor in as the notifier's arrival would: bind, then open.
    void Connect(uint16_t fw = 33) {
        auto p = std::make_unique<TFakeZrPhy>(3, fw, 19);
        phy = p.get();
        form->Sensor().ConnectTo(std::move(p));
        form->Sensor().Open();
    }
    std::vector<TZrRequestRecord> Requests(uint8_t code) const { return phy->RequestsWith(code); }
    void Show(double x, double y, uint32_t tick, bool valid = true) {
        TQueuedPoint_V1 P = Point(x, y, tick, valid);
        form->ProceedAimingPoint(P);
    }
    // The recorded trace as (x, y, brk).
    std::vector<std::tuple<double, double, bool>> Recorded() const {
        std::vector<std::tuple<double, double, bool>> out;
        for (const auto& r : form->Trace())
            out.emplace_back(r.x, r.y, r.brk);
        return out;
    }
};

using Points = std::vector<std::tuple<double, double, bool>>;

} // namespace

TEST_F(AimingTest, TheTestPointsLieWhereTheTestsSay) {
    TTraining8Target t;
    EXPECT_GT(t.Get_Result(OnFigureX, OnFigureY), 0);
    EXPECT_EQ(t.Get_Result(HoleX, HoleY), 0);
    EXPECT_TRUE(t.IsInside(HoleX, HoleY));
    EXPECT_FALSE(t.IsInside(OffBlankX, OffBlankY));
}

// --- connection

TEST_F(AimingTest, ConnectReadsTheSensorsCentreAndStartsAiming) {
    SensorKey([](TRegistry& reg) {
        reg.WriteInteger("X0", 376);
        reg.WriteInteger("Y0", 250);
        reg.WriteFloat("A0", 0.25);
    });
    Create();
    EXPECT_FALSE(form->btnCalibrate->isEnabled());
    Connect();
    EXPECT_TRUE(form->Sensor().Connected());
    EXPECT_EQ(form->CalibrationX0(), 376);
    EXPECT_EQ(form->CalibrationY0(), 250);
    EXPECT_FLOAT_EQ(form->CalibrationAngle0(), 0.25f);
    // The shutter settings, the templates 4, 2, 1, the aiming mode at the stored centre
    // (frame 80), then the start; at 7 m the default figure fits only binning 4's template.
    const auto modes = Requests(R::ModeEx);
    ASSERT_EQ(modes.size(), 1u);
    // The default figure is too wide for binning 1 at 7 m: binning 2, alternative fBinAdj.
    EXPECT_EQ(form->BinAim(), 2);
    EXPECT_EQ(modes[0].wValue, form->BinAdj());
    EXPECT_EQ(modes[0].data, (std::vector<uint8_t>{2, 2, 376 & 0xFF, 376 >> 8, 250, 0, 80, 0}));
    std::vector<uint8_t> order;
    for (const auto& r : phy->requests)
        if (r.code == R::InitCustomTemplate || r.code == R::ModeEx || r.code == R::Start)
            order.push_back(r.code == R::InitCustomTemplate ? uint8_t(r.wIndex) : r.code);
    // InitCustomTemplate carries the template index in wIndex.
    EXPECT_EQ(order, (std::vector<uint8_t>{4, R::ModeEx, R::Start}));
    EXPECT_EQ(form->WorkingMode(), wmAiming);
    // Mended: the buttons follow the sensor at once.
    EXPECT_TRUE(form->btnCalibrate->isEnabled());

    form->Sensor().Disconnect();
    EXPECT_FALSE(form->btnCalibrate->isEnabled());
    EXPECT_FALSE(form->ToneOn());
}

TEST_F(AimingTest, WithoutStoredValuesTheSensorAimsWithItsMatrixCentre) {
    Create();
    Connect();
    EXPECT_EQ(form->CalibrationX0(), form->Sensor().MT9CenterX());
    EXPECT_EQ(form->CalibrationY0(), form->Sensor().MT9CenterY());
    EXPECT_EQ(form->CalibrationAngle0(), 0);
    EXPECT_EQ(Requests(R::Start).size(), 1u);
}

TEST_F(AimingTest, AWrongTypedSensorValueStopsTheConnectAndIsShownAfterwards) {
    SensorKey([](TRegistry& reg) {
        reg.WriteInteger("X0", 376);
        reg.WriteFloat("Y0", 250); // a double where a dword belongs
    });
    Create();
    Connect();
    // The handler returned without a box: nothing modal ran inside it.
    EXPECT_EQ(form->Message(), nullptr);
    EXPECT_TRUE(form->Sensor().Connected());
    EXPECT_TRUE(Requests(R::ModeEx).empty());
    EXPECT_TRUE(Requests(R::Start).empty());
    EXPECT_EQ(form->CalibrationX0(), 376);
    EXPECT_TRUE(form->btnCalibrate->isEnabled());
    QCoreApplication::processEvents();
    ASSERT_NE(form->Message(), nullptr);
    EXPECT_FALSE(form->Message()->isModal());
    EXPECT_TRUE(form->Message()->text().contains("Y0"));
    EXPECT_TRUE(form->Message()->text().contains(QString::fromUtf8("Калибровка")));
    form->Message()->close();
}

TEST_F(AimingTest, OldFirmwareIsToldOnceAndNotStarted) {
    Create();
    Connect(14);
    EXPECT_TRUE(Requests(R::ModeEx).empty()); // refused without a request (-9)
    EXPECT_TRUE(Requests(R::Start).empty());
    QCoreApplication::processEvents();
    ASSERT_NE(form->Message(), nullptr);
    EXPECT_TRUE(form->Message()->text().contains(QString::fromUtf8("слишком старая")));
    EXPECT_FALSE(form->ToneOn());
    form->Message()->close();
}

// --- templates

TEST_F(AimingTest, TemplatesGoOnlyToAConnectedSensor) {
    Create();
    const uint8_t aim = form->BinAim(), adj = form->BinAdj();
    form->SendTargetTemplates(); // no sensor: nothing happens
    EXPECT_EQ(form->BinAim(), aim);
    EXPECT_EQ(form->BinAdj(), adj);

    Connect();
    phy->ClearLog();
    form->SendTargetTemplates();
    // Valid templates only: at 7 m the default figure is 141 pixels wide (65 mm is
    // 65 / (7000 / 45 * 0.006) = 69.6 pixels from the centre), too large for binning 1
    // and 2.
    auto inits = Requests(R::InitCustomTemplate);
    ASSERT_EQ(inits.size(), 1u);
    EXPECT_EQ(inits[0].wIndex, 4);
    EXPECT_EQ(form->Sensor().WorkingDistance(), 7000);
    EXPECT_EQ(form->BinAim(), 2);
    EXPECT_EQ(form->BinAdj(), 4);

    // A small figure fits all three: sent 4, 2, 1, each initialised, loaded, finalised.
    ASSERT_TRUE(form->Figure8()->SetGeometry(20, 8, 3));
    phy->ClearLog();
    form->SendTargetTemplates();
    std::vector<std::pair<uint8_t, uint16_t>> sent;
    for (const auto& r : phy->requests)
        if (r.code == R::InitCustomTemplate || r.code == R::FinalizeCustomTemplate)
            sent.emplace_back(r.code, r.wIndex);
    const uint8_t I = R::InitCustomTemplate, F = R::FinalizeCustomTemplate;
    EXPECT_EQ(sent, (std::vector<std::pair<uint8_t, uint16_t>>{
                        {I, 4}, {F, 4}, {I, 2}, {F, 2}, {I, 1}, {F, 1}}));
    EXPECT_EQ(form->BinAim(), 1);
    EXPECT_EQ(form->BinAdj(), 2); // T4 is narrower than 24 pixels
}

TEST(TargetTemplates, PairsRoundingAndWrap) {
    // 1 mm = 1 pixel: the items are the table's millimetres.
    const TTargetTemplates t = MakeTargetTemplates([](double mm) { return mm; }, 50, 20, 8);
    ASSERT_EQ(t.T1.bPoints, 21);
    EXPECT_EQ(t.T1.Items[0], (TEMPLATE_XY_ITEM{0, 0, 1}));
    EXPECT_EQ(t.T1.Items[1], (TEMPLATE_XY_ITEM{25, 0, 0}));
    EXPECT_EQ(t.T1.Items[2], (TEMPLATE_XY_ITEM{-25, 0, 0}));
    EXPECT_EQ(t.T1.Items[5], (TEMPLATE_XY_ITEM{25, 20, 1}));
    EXPECT_EQ(t.T1.Items[19], (TEMPLATE_XY_ITEM{65, 0, 0})); // B/2 + 2R, the outermost
    EXPECT_EQ(t.T1.AllSize, 131);
    EXPECT_FALSE(t.T1.bValid);
    // Halved and quartered values rounded on their own, half to even: 25/2 = 12.5 -> 12,
    // 25/4 = 6.25 -> 6, 65/4 = 16.25 -> 16, 45/2 = 22.5 -> 22 (not 25 rounded, then halved).
    EXPECT_EQ(t.T2.Items[1], (TEMPLATE_XY_ITEM{12, 0, 0}));
    EXPECT_EQ(t.T2.Items[2], (TEMPLATE_XY_ITEM{-12, 0, 0}));
    EXPECT_EQ(t.T4.Items[1], (TEMPLATE_XY_ITEM{6, 0, 0}));
    EXPECT_EQ(t.T2.Items[13], (TEMPLATE_XY_ITEM{22, 0, 1}));
    EXPECT_EQ(t.T4.Items[19], (TEMPLATE_XY_ITEM{16, 0, 0}));
    EXPECT_EQ(t.T4.AllSize, 33);
    EXPECT_TRUE(t.T4.bValid);
    EXPECT_EQ(t.T2.AllSize, 65); // 32.5 rounds to 32: just too large
    EXPECT_FALSE(t.T2.bValid);
    EXPECT_EQ(t.T2.bRotating, 1);

    // 130 pixels: the stored byte wraps to -126 (and its mirror -130 to 126).
    const TTargetTemplates big = MakeTargetTemplates([](double mm) { return mm * 2; }, 50, 20, 8);
    EXPECT_EQ(big.T1.Items[19], (TEMPLATE_XY_ITEM{-126, 0, 0}));
    EXPECT_EQ(big.T1.Items[20], (TEMPLATE_XY_ITEM{126, 0, 0}));
    EXPECT_EQ(big.T2.Items[19], (TEMPLATE_XY_ITEM{65, 0, 0}));
}

// --- the aim-point pipeline

TEST_F(AimingTest, PointsOnTheFigureAreGreenAndSilentOffItRedWithTone) {
    Create();
    Show(OnFigureX, OnFigureY, 10000);
    EXPECT_FALSE(form->ToneOn());
    Show(HoleX, HoleY, 10010);
    EXPECT_TRUE(form->ToneOn());
    EXPECT_TRUE(form->SoundTimerEnabled());
    ASSERT_EQ(view().TraceLength(), 2);
    EXPECT_EQ(view().TracePoint(0).color, Green);
    EXPECT_EQ(view().TracePoint(1).color, Red);
    EXPECT_EQ(Recorded(), (Points{{OnFigureX, OnFigureY, true}, {HoleX, HoleY, false}}));
    EXPECT_TRUE(view().Sprite().Shown());
    EXPECT_EQ(view().Sprite().X(), HoleX);
    Show(OnFigureX, OnFigureY, 10020); // back on the figure: silent at once
    EXPECT_FALSE(form->ToneOn());
    EXPECT_FALSE(form->SoundTimerEnabled());
}

TEST_F(AimingTest, TheToneStops100MsAfterTheLastPointOffTheFigure) {
    Create();
    Show(HoleX, HoleY, 10000);
    ASSERT_TRUE(form->ToneOn());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->ToneOn(); }, 5000));
    EXPECT_FALSE(form->SoundTimerEnabled());
}

TEST_F(AimingTest, AnInvalidPointSilencesHidesTheMarkerAndBreaksTheTrace) {
    Create();
    Show(HoleX, HoleY, 10000);
    ASSERT_TRUE(form->ToneOn());
    Show(0, 0, 10010, false);
    EXPECT_FALSE(form->ToneOn());
    EXPECT_FALSE(view().Sprite().Shown());
    Show(OnFigureX, OnFigureY, 10020);
    EXPECT_EQ(Recorded(), (Points{{HoleX, HoleY, true}, {OnFigureX, OnFigureY, true}}));
}

TEST_F(AimingTest, OnlyTheFirstPointOffTheBlankIsRecorded) {
    Create();
    Show(HoleX, HoleY, 10000);
    Show(OffBlankX, OffBlankY, 10010);
    Show(OffBlankX + 5, OffBlankY, 10020);
    EXPECT_EQ(Recorded(), (Points{{HoleX, HoleY, true}, {OffBlankX, OffBlankY, false}}));
    EXPECT_EQ(view().TraceLength(), 2);
    EXPECT_FALSE(view().Sprite().Shown());
    Show(HoleX, HoleY, 10030); // back: a new segment
    EXPECT_TRUE(std::get<2>(Recorded().back()));
}

TEST_F(AimingTest, ALongAbsenceStartsANewAttemptMeasuredInUnsignedTicks) {
    struct Case {
        uint32_t first, gap;
        size_t recorded; // 3: the attempt goes on; 1: cleared before the point
    } cases[] = {
        {10000, 2000, 3},        // exactly the limit: kept
        {10000, 2001, 1},        // beyond: cleared first
        {0xFFFFFF00u, 0x180, 3}, // across the 32-bit wrap, 384 ms: kept
        {0xFFFFFF00u, 0x900, 1}, // across the wrap, 2304 ms: cleared
    };
    for (const Case& c : cases) {
        Create();
        Show(HoleX, HoleY, c.first);
        Show(OffBlankX, OffBlankY, c.first + 10); // away from the blank
        Show(HoleX, HoleY, c.first + c.gap);
        EXPECT_EQ(form->Trace().size(), c.recorded) << c.first << " + " << c.gap;
        EXPECT_EQ(form->Trace().back().tick, c.first + c.gap);
    }
}

TEST_F(AimingTest, RotationTurnsWhatIsDrawnNotWhatIsScored) {
    struct Case {
        void (TForm1::*button)();
        double x, y;
    } cases[] = {{&TForm1::btnCCWClick, -OnFigureY, OnFigureX},
                 {&TForm1::btnCWClick, OnFigureY, -OnFigureX}};
    for (const Case& c : cases) {
        Create();
        Show(HoleX, HoleY, 10000);
        (form.get()->*c.button)();
        EXPECT_TRUE(form->Trace().empty()); // the rotation buttons clear
        EXPECT_TRUE(form->Figure8()->Rotate());
        Show(OnFigureX, OnFigureY, 10010);
        EXPECT_FALSE(form->ToneOn()); // scored unturned: on the figure
        ASSERT_EQ(view().TraceLength(), 1);
        EXPECT_EQ(view().TracePoint(0).color, Green);
        EXPECT_DOUBLE_EQ(view().TracePoint(0).x, c.x);
        EXPECT_DOUBLE_EQ(view().TracePoint(0).y, c.y);
        ASSERT_EQ(form->Trace().size(), 1u);
        EXPECT_DOUBLE_EQ(form->Trace()[0].x, c.x);
        EXPECT_DOUBLE_EQ(form->Trace()[0].y, c.y);
    }
    form->btnUpClick();
    EXPECT_FALSE(form->Figure8()->Rotate());
    EXPECT_EQ(form->Rotation(), 0);
}

TEST_F(AimingTest, PointsAreIgnoredWhileTheTraceIsDragged) {
    Create();
    form->resize(400, 440);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    Show(OnFigureX, OnFigureY, 10000);
    Show(HoleX, HoleY, 10010);
    ASSERT_TRUE(form->ToneOn());
    QTest::mousePress(&view(), Qt::LeftButton, {}, {200, 200});
    QTest::mouseMove(&view(), {210, 200});
    QTest::mouseMove(&view(), {220, 200});
    ASSERT_TRUE(view().Dragging());
    Show(OnFigureX, OnFigureY, 10020);
    EXPECT_EQ(form->Trace().size(), 2u);
    EXPECT_TRUE(form->ToneOn()); // the tone state does not change either
    QTest::mouseRelease(&view(), Qt::LeftButton, {}, {220, 200});
    EXPECT_TRUE(view().Correction());
    // The next point starts afresh: the drag moved the zero.
    Show(OnFigureX, OnFigureY, 10030);
    EXPECT_EQ(Recorded(), (Points{{OnFigureX, OnFigureY, true}}));
    EXPECT_FALSE(view().Correction());
}

TEST_F(AimingTest, ADragMovesTheSensorsZeroInTheUnturnedFrame) {
    Create();
    const double cx = form->Sensor().CenterX(), cy = form->Sensor().CenterY();
    form->OnTargetCorrection(10, 0);
    const double dx = form->Sensor().CenterX() - cx, dy = form->Sensor().CenterY() - cy;
    EXPECT_NE(dx, 0);
    EXPECT_NEAR(dy, 0, 1e-12);
    // Turned right, what shows at (10, 0) is (0, 10) in the sensor's frame: the zero
    // moves as for a drag of (0, 10) unturned.
    Create();
    form->btnCWClick();
    form->OnTargetCorrection(10, 0);
    TZRUsb probe;
    probe.DoCorrection(0, 10, 0);
    EXPECT_NEAR(form->Sensor().CenterX() - cx, probe.CenterX(), 1e-9);
    EXPECT_NEAR(form->Sensor().CenterY() - cy, probe.CenterY(), 1e-9);
}

// --- replay

TEST_F(AimingTest, ReplayRedrawsTheRecordingAtItsPace) {
    Create();
    Show(OnFigureX, OnFigureY, 10000);
    Show(HoleX, HoleY, 10030);
    Show(OffBlankX, OffBlankY, 10300);
    ASSERT_EQ(form->Trace().size(), 3u);
    form->StartReplay();
    EXPECT_TRUE(form->Replaying());
    EXPECT_EQ(view().TraceLength(), 0); // cleared at the start
    EXPECT_TRUE(QTest::qWaitFor([&] { return view().TraceLength() >= 1; }, 5000));
    // The last point comes 300 ms after the first.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->ReplayTimerEnabled(); }, 5000));
    ASSERT_EQ(view().TraceLength(), 3);
    EXPECT_EQ(view().TracePoint(0).color, Green);
    EXPECT_EQ(view().TracePoint(1).color, Red);
    EXPECT_DOUBLE_EQ(view().TracePoint(2).x, OffBlankX);
    EXPECT_TRUE(form->Replaying()); // finished: the picture stays
    EXPECT_EQ(form->Trace().size(), 3u);

    // An invalid point leaves the replay; a valid one ends it and drops the recording.
    Show(0, 0, 20000, false);
    EXPECT_TRUE(form->Replaying());
    Show(OnFigureX, OnFigureY, 20010);
    EXPECT_FALSE(form->Replaying());
    EXPECT_EQ(form->Trace().size(), 1u);
}

TEST_F(AimingTest, ReplayOfAnEmptyRecordingEndsAtTheFirstTick) {
    Create();
    QTest::keyClick(form.get(), Qt::Key_Return);
    EXPECT_TRUE(form->Replaying());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->ReplayTimerEnabled(); }, 5000));
    EXPECT_EQ(view().TraceLength(), 0);
}

// --- buttons and keys

TEST_F(AimingTest, ButtonsFollowTheRecordingAndTheRotation) {
    Create();
    EXPECT_FALSE(form->btnReplay->isEnabled());
    Show(HoleX, HoleY, 10000); // the first recorded point
    EXPECT_TRUE(form->btnReplay->isEnabled());
    QTest::keyClick(form.get(), Qt::Key_Space); // clears
    EXPECT_TRUE(form->Trace().empty());
    EXPECT_EQ(view().TraceLength(), 0);
    EXPECT_FALSE(form->btnReplay->isEnabled());

    struct Case {
        void (TForm1::*button)();
        bool ccw, up, cw;
    } cases[] = {{&TForm1::btnCCWClick, false, true, true},
                 {&TForm1::btnCWClick, true, true, false},
                 {&TForm1::btnUpClick, true, false, true}};
    for (const Case& c : cases) {
        (form.get()->*c.button)();
        EXPECT_EQ(form->btnCCW->isEnabled(), c.ccw);
        EXPECT_EQ(form->btnUp->isEnabled(), c.up);
        EXPECT_EQ(form->btnCW->isEnabled(), c.cw);
        EXPECT_TRUE(form->btnSettings->isEnabled());
        EXPECT_TRUE(form->btnExit->isEnabled());
    }
}

TEST_F(AimingTest, KeysOfTheAimingModeAreAlwaysConsumed) {
    Create();
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Space, Qt::Key_F2})
        EXPECT_TRUE(form->FormKeyDown(key)) << key;
    EXPECT_FALSE(form->FormKeyDown(Qt::Key_A));
    // Keys reach the window first even when the view has the focus.
    Show(HoleX, HoleY, 10000);
    QTest::keyClick(&view(), Qt::Key_Space);
    EXPECT_TRUE(form->Trace().empty());
    // F2 without a sensor stays in aiming.
    QTest::keyClick(form.get(), Qt::Key_F2);
    EXPECT_EQ(form->WorkingMode(), wmAiming);
}

TEST_F(AimingTest, CloseStopsAndDisconnectsTheSensor) {
    Create();
    Connect();
    ASSERT_TRUE(form->Sensor().Started());
    form->close();                          // frees the scripted device
    EXPECT_FALSE(form->Sensor().Started()); // the stop request succeeded
    EXPECT_FALSE(form->Sensor().Connected());
}
