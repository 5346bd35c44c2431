// The calibration workflow of the main window with a scripted sensor: the mode
// sequences, the capture, accept and cancel, the per-sensor values, the preview with
// its exposure commands, keys and buttons.
#include "app/TForm1.h"
#include "app/TSettings.h"
#include "calibration/TCalibrationPanel.h"
#include "calibration/TCalibrationPiezo.h"
#include "calibration/TCalibrationTarget.h"
#include "calibration/TImage.h"
#include "platform/TCanvas.h"
#include "platform/TRegistry.h"
#include "sensor/TZRUsb.h"
#include "sensor/TZrUsbDataPacket.h"
#include "sensor/ZrRequests.h"
#include "support/TFakeZrPhy.h"
#include "transport/TQueuedPoint_V1.h"
#include "view/TSimpleTarget.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace R = ZrRequest;

namespace {

TColor PixelAt(const QImage& im, int x, int y) {
    return FromQColor(QColor::fromRgb(im.pixel(x, y)));
}

// A sensor point on the matrix at (mx, my) with this shock level.
TQueuedPoint_V1 MatrixPoint(double mx, double my, double mic, double angle = 0.02) {
    TQueuedPoint_V1 P;
    P.x[0] = mx;
    P.y[0] = my;
    P.xmm = (mx - 376) * 0.5;
    P.ymm = (240 - my) * 0.5;
    P.mic = mic;
    P.angle = angle;
    P.valid = true;
    return P;
}

class CalibrationTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<TForm1> form;
    TFakeZrPhy* phy = nullptr;

    void SetUp() override {
        QDir(dir.path()).mkdir("run");
        qputenv("XDG_RUNTIME_DIR", (dir.path() + "/run").toLocal8Bit());
        form = std::make_unique<TForm1>(file());
        Connect();
    }
    QString file() const { return dir.path() + "/Zr8.reg"; }
    void Connect() {
        auto p = std::make_unique<TFakeZrPhy>(3, 33, 19);
        phy = p.get();
        form->Sensor().ConnectTo(std::move(p));
        form->Sensor().Open();
        ASSERT_EQ(form->WorkingMode(), wmAiming);
    }
    std::string SensorKey() const {
        return std::string(TSettings::Key) + "\\" + form->Sensor().SerialNum().ToSsid();
    }
    TCalibrationPanel& panel() { return *form->CalibrationPanel(); }
    QString caption() const { return form->btnCalibrate->text(); }
    void Key(int key) { EXPECT_TRUE(form->FormKeyDown(key)) << key; }
    void Point(const TQueuedPoint_V1& p) {
        TQueuedPoint_V1 q = p;
        form->OnDeviceNewPoint(q);
    }
    // Calibration with a shot captured at (mx, my).
    void CaptureAt(double mx, double my) {
        Key(Qt::Key_F2);
        ASSERT_EQ(form->WorkingMode(), wmCalibration);
        Point(MatrixPoint(mx - 3, my, 20));
        Point(MatrixPoint(mx, my, 400));
        ASSERT_TRUE(panel().Captured());
    }
    std::vector<TZrRequestRecord> Requests(uint8_t code) const { return phy->RequestsWith(code); }
    // Working parameters written since the last ClearLog, as (index, value).
    std::vector<std::pair<int, int>> Parameters() const {
        std::vector<std::pair<int, int>> out;
        for (const auto& r : Requests(R::WorkingParameter))
            out.emplace_back(r.wIndex, r.wValue);
        return out;
    }
    // The centre of the last mode command.
    std::pair<int, int> ModeCentre() const {
        const auto modes = Requests(R::ModeEx);
        if (modes.empty()) return {-1, -1};
        const auto& d = modes.back().data;
        return {d[2] | d[3] << 8, d[4] | d[5] << 8};
    }
    bool Stored(const char* name) const {
        TRegistry reg(file());
        return reg.OpenKeyReadOnly(SensorKey()) && reg.ValueExists(name);
    }
    int32_t StoredInteger(const char* name) const {
        TRegistry reg(file());
        EXPECT_TRUE(reg.OpenKeyReadOnly(SensorKey()));
        return reg.ReadInteger(name);
    }
};

} // namespace

TEST_F(CalibrationTest, StartShowsThePanelAndLooksAroundTheMatrixCentre) {
    phy->ClearLog();
    form->btnCalibrate->click();
    EXPECT_EQ(form->WorkingMode(), wmCalibration);
    const auto modes = Requests(R::ModeEx);
    ASSERT_EQ(modes.size(), 1u);
    const uint16_t cx = form->Sensor().MT9CenterX(), cy = form->Sensor().MT9CenterY();
    EXPECT_EQ(modes[0].data, (std::vector<uint8_t>{1, form->BinAdj(), uint8_t(cx), uint8_t(cx >> 8),
                                                   uint8_t(cy), uint8_t(cy >> 8), 80, 0}));
    EXPECT_EQ(modes[0].wValue, form->BinAdj() == 4 ? 2 : form->BinAim());
    EXPECT_EQ(Parameters(), (std::vector<std::pair<int, int>>{
                                {28, 0}, {29, 2}, {31, 1}, {32, 1}, {5, 1}, {23, 1}}));
    EXPECT_TRUE(Requests(R::Start).empty());
    // The panel floats over the visible view at three quarters of the window.
    EXPECT_FALSE(panel().isHidden());
    EXPECT_FALSE(form->View()->isHidden());
    EXPECT_FALSE(panel().Target()->isHidden());
    const QRect g = panel().geometry();
    EXPECT_EQ(g, QRect((form->width() - form->width() * 3 / 4) / 2,
                       (form->height() - form->height() * 3 / 4) / 2, form->width() * 3 / 4,
                       form->height() * 3 / 4));
    EXPECT_EQ(caption(), QString::fromUtf8("Отмена"));
    EXPECT_TRUE(form->btnCalibrate->isEnabled());
    EXPECT_FALSE(form->btnSettings->isEnabled());
    EXPECT_FALSE(form->btnReplay->isEnabled());
    EXPECT_FALSE(form->btnCCW->isEnabled());
    EXPECT_FALSE(form->btnCW->isEnabled());
    EXPECT_TRUE(form->btnExit->isEnabled());
    // Points now go to the panel, not the trace.
    Point(MatrixPoint(380, 236, 20));
    EXPECT_TRUE(panel().Target()->PointValid());
    EXPECT_TRUE(form->Trace().empty());
}

TEST_F(CalibrationTest, AcceptStoresTheCentreRoundedHalfToEvenAndAimsThere) {
    const struct {
        double x, y;
        int x0, y0;
    } cases[] = {{320.5, 240.5, 320, 240}, {321.5, 241.5, 322, 242}, {330.49, 250.51, 330, 251}};
    for (const auto& c : cases) {
        CaptureAt(c.x, c.y);
        EXPECT_EQ(caption(), "OK");
        EXPECT_TRUE(form->btnCalibrate->isEnabled());
        phy->ClearLog();
        Key(Qt::Key_Return);
        EXPECT_EQ(form->WorkingMode(), wmAiming);
        EXPECT_TRUE(panel().isHidden());
        EXPECT_EQ(form->CalibrationX0(), c.x0);
        EXPECT_EQ(form->CalibrationY0(), c.y0);
        EXPECT_FLOAT_EQ(form->CalibrationAngle0(), 0.02f);
        EXPECT_EQ(StoredInteger("X0"), c.x0);
        EXPECT_EQ(StoredInteger("Y0"), c.y0);
        TRegistry reg(file());
        ASSERT_TRUE(reg.OpenKeyReadOnly(SensorKey()));
        EXPECT_DOUBLE_EQ(reg.ReadFloat("A0"), double(0.02f));
        // Points first (the preview may have run), then the aiming mode at the new centre.
        ASSERT_FALSE(Requests(R::ModeEx).empty());
        EXPECT_EQ(Requests(R::ModeEx).back().data[0], 2);
        EXPECT_EQ(ModeCentre(), (std::pair{c.x0, c.y0}));
        EXPECT_EQ(caption(), QString::fromUtf8("Калибровка"));
        EXPECT_TRUE(form->btnSettings->isEnabled());
    }
    // The next connect of this sensor aims at the stored centre.
    form->Sensor().Disconnect();
    Connect();
    EXPECT_EQ(form->CalibrationX0(), 330);
    EXPECT_EQ(form->CalibrationY0(), 251);
    EXPECT_EQ(ModeCentre(), (std::pair{330, 251}));
}

TEST_F(CalibrationTest, EscapeAfterACaptureStoresNothingAndTheSensorAimsAgain) {
    const int x0 = form->CalibrationX0(), y0 = form->CalibrationY0();
    CaptureAt(300, 200);
    phy->ClearLog();
    Key(Qt::Key_Escape);
    EXPECT_EQ(form->WorkingMode(), wmAiming);
    EXPECT_EQ(caption(), QString::fromUtf8("Калибровка"));
    EXPECT_EQ(form->CalibrationX0(), x0);
    EXPECT_FALSE(Stored("X0"));
    // Cancelling puts the sensor back into the aiming mode at the old centre.
    ASSERT_EQ(Requests(R::ModeEx).size(), 1u);
    EXPECT_EQ(Requests(R::ModeEx)[0].data[0], 2);
    EXPECT_EQ(ModeCentre(), (std::pair{x0, y0}));
    // The "Отмена" button cancels the same way.
    Key(Qt::Key_F2);
    form->btnCalibrate->click();
    EXPECT_EQ(form->WorkingMode(), wmAiming);
    EXPECT_FALSE(Stored("X0"));
}

TEST_F(CalibrationTest, CaptureThenPreviewThenOkAccepts) {
    CaptureAt(350.5, 230);
    phy->ClearLog();
    Key(Qt::Key_Space);
    EXPECT_EQ(form->WorkingMode(), wmPreview);
    EXPECT_EQ(caption(), "OK"); // the preview keeps the button as it was
    EXPECT_TRUE(panel().Target()->isHidden());
    EXPECT_FALSE(panel().Picture()->isHidden());
    // The preview mode at the stored centre with binning 4, then its settings.
    ASSERT_EQ(Requests(R::ModeEx).size(), 1u);
    const TZrRequestRecord mode = Requests(R::ModeEx)[0];
    EXPECT_EQ(mode.data[0], 1);
    EXPECT_EQ(mode.data[1], 4);
    EXPECT_EQ(mode.wValue, 4);
    EXPECT_EQ(ModeCentre(), (std::pair{form->CalibrationX0(), form->CalibrationY0()}));
    EXPECT_EQ(Parameters(),
              (std::vector<std::pair<int, int>>{{32, 0}, {12, 80}, {28, 1}, {33, 30}, {27, 24}}));
    // Enter and F2 do nothing in the preview; the button accepts.
    Key(Qt::Key_Return);
    Key(Qt::Key_F2);
    EXPECT_EQ(form->WorkingMode(), wmPreview);
    form->btnCalibrate->click();
    EXPECT_EQ(form->WorkingMode(), wmAiming);
    EXPECT_EQ(StoredInteger("X0"), 350);
    EXPECT_EQ(StoredInteger("Y0"), 230);
}

TEST_F(CalibrationTest, PreviewAndBackDiscardsTheCapture) {
    CaptureAt(350, 230);
    Key(Qt::Key_Space);
    phy->ClearLog();
    Key(Qt::Key_Space);
    EXPECT_EQ(form->WorkingMode(), wmCalibration);
    EXPECT_FALSE(panel().Captured());
    EXPECT_EQ(panel().Target()->PointerMode(), 0); // the cross-hair follows the aim again
    EXPECT_EQ(caption(), QString::fromUtf8("Отмена"));
    EXPECT_FALSE(panel().Target()->isHidden());
    EXPECT_TRUE(panel().Picture()->isHidden());
    EXPECT_EQ(Requests(R::ModeEx).at(0).data[0], 1);
    EXPECT_EQ(Parameters(), (std::vector<std::pair<int, int>>{
                                {28, 0}, {32, 1}, {23, 1}, {5, 1}, {29, 2}, {31, 1}}));
    // Without a shot Enter and F2 do not accept.
    Key(Qt::Key_Return);
    Key(Qt::Key_F2);
    EXPECT_EQ(form->WorkingMode(), wmCalibration);
    form->btnCalibrate->click(); // "Отмена"
    EXPECT_EQ(form->WorkingMode(), wmAiming);
    EXPECT_FALSE(Stored("X0"));
}

TEST_F(CalibrationTest, F2AcceptsACapture) {
    CaptureAt(400, 250);
    Key(Qt::Key_F2);
    EXPECT_EQ(form->WorkingMode(), wmAiming);
    EXPECT_EQ(StoredInteger("X0"), 400);
}

TEST_F(CalibrationTest, OtherKeysAreNotConsumed) {
    Key(Qt::Key_F2);
    EXPECT_FALSE(form->FormKeyDown(Qt::Key_A));
    Key(Qt::Key_Space);
    EXPECT_FALSE(form->FormKeyDown(Qt::Key_A));
    Key(Qt::Key_Escape);
    EXPECT_EQ(form->WorkingMode(), wmAiming);
}

TEST_F(CalibrationTest, UnplugDuringCalibrationCancels) {
    CaptureAt(350, 230);
    form->Sensor().Disconnect();
    EXPECT_EQ(form->WorkingMode(), wmAiming);
    EXPECT_TRUE(panel().isHidden());
    EXPECT_FALSE(Stored("X0"));
    EXPECT_FALSE(form->btnCalibrate->isEnabled());
    form->OnDeviceDisconnect(); // the second report of the same unplug
    EXPECT_EQ(form->WorkingMode(), wmAiming);
}

// The preview keeps its mode and last picture through an unplug until Escape, or
// until a sensor connects again: then the panel goes and the sensor aims.
TEST_F(CalibrationTest, UnplugDuringThePreview) {
    Key(Qt::Key_F2);
    Key(Qt::Key_Space);
    form->Sensor().Disconnect();
    EXPECT_EQ(form->WorkingMode(), wmPreview);
    EXPECT_FALSE(panel().isHidden());
    Key(Qt::Key_Space); // no sensor: no way back to the calibration
    EXPECT_EQ(form->WorkingMode(), wmPreview);
    Key(Qt::Key_Escape);
    EXPECT_EQ(form->WorkingMode(), wmAiming);
    EXPECT_TRUE(panel().isHidden());

    Connect();
    Key(Qt::Key_F2);
    Key(Qt::Key_Space);
    form->Sensor().Disconnect();
    Connect();
    EXPECT_EQ(form->WorkingMode(), wmAiming);
    EXPECT_TRUE(panel().isHidden());
    EXPECT_EQ(caption(), QString::fromUtf8("Калибровка"));
    EXPECT_TRUE(form->Sensor().Started());
    Point(MatrixPoint(376, 240, 0));
    EXPECT_EQ(form->Trace().size(), 1u); // points reach the trace again
}

namespace {

std::unique_ptr<TZrUsbDataPacket> Picture(uint8_t grey, uint16_t shutter, uint8_t gain) {
    auto p = std::make_unique<TZrUsbDataPacket>(TProtocolVersion{19, 0});
    p->ImageHeader.wImageSize = 20;
    p->ImageHeader.wShutterWidth = shutter;
    p->ImageHeader.bAnalogGain = gain;
    TGreyImage g;
    g.Width = g.Height = 20;
    g.Pixels.assign(400, grey);
    p->Bitmap = g;
    return p;
}

} // namespace

TEST_F(CalibrationTest, PreviewSendsTheExposureOnlyWhenItChanges) {
    Key(Qt::Key_F2);
    Key(Qt::Key_Space);
    int seen = 0;
    form->OnPreviewImage = [&](const TGreyImage& im, int s, int g) {
        EXPECT_EQ(im.Width, 20);
        EXPECT_EQ(s, seen < 2 ? 30 : 42);
        EXPECT_EQ(g, seen < 2 ? 24 : 26);
        ++seen;
    };
    phy->ClearLog();
    // Dark at 30: 36 and the step 6 give 42; no contrast: gain 26.
    form->OnDevicePacket(Picture(0, 30, 24).get());
    EXPECT_EQ(phy->log,
              (std::vector<uint8_t>{R::Stop, R::WorkingParameter, R::WorkingParameter, R::Start}));
    EXPECT_EQ(Parameters(), (std::vector<std::pair<int, int>>{{33, 42}, {27, 26}}));
    EXPECT_EQ(PixelAt(panel().Picture()->Picture(), panel().Picture()->width() / 2,
                      panel().Picture()->height() / 2),
              clBlack);
    // A picture already on its way at 30 / 24: the same proposal is not sent again.
    phy->ClearLog();
    form->OnDevicePacket(Picture(0, 30, 24).get());
    EXPECT_TRUE(phy->log.empty());
    // Taken at 42 / 26: between decisions the proposal stays 42 and the gain stays.
    form->OnDevicePacket(Picture(128, 42, 26).get());
    EXPECT_TRUE(phy->log.empty());
    // A packet without a picture changes nothing.
    auto none = Picture(0, 42, 26);
    none->Bitmap.reset();
    form->OnDevicePacket(none.get());
    EXPECT_TRUE(phy->log.empty());
    EXPECT_EQ(seen, 3);
    // Packets outside the preview are not the preview's.
    Key(Qt::Key_Space);
    phy->ClearLog();
    form->OnDevicePacket(Picture(0, 42, 26).get());
    EXPECT_TRUE(phy->log.empty());
}

TEST_F(CalibrationTest, TheDraggedDetectLevelIsKeptPerSensor) {
    EXPECT_EQ(panel().MicDetectLevel(), 100);
    form->show();
    Key(Qt::Key_F2);
    TCalibrationPiezo* bar = panel().Shock();
    const TRect h = bar->PointerRect();
    const QPoint grip((h.Left + h.Right) / 2, (h.Top + h.Bottom) / 2);
    QTest::mousePress(bar, Qt::LeftButton, {}, grip);
    QTest::mouseMove(bar, QPoint(grip.x(), bar->height() / 2));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(grip.x(), bar->height() / 2));
    const int level = panel().MicDetectLevel();
    EXPECT_NEAR(level, 512, 10);
    EXPECT_EQ(StoredInteger("DetectLevel"), level);
    // The capture follows the new level.
    Point(MatrixPoint(350, 230, level));
    EXPECT_FALSE(panel().Captured());
    Point(MatrixPoint(350, 230, level + 1));
    EXPECT_TRUE(panel().Captured());
    Key(Qt::Key_Escape);
    // Back after a reconnect; a sensor without a stored level gets the default.
    form->Sensor().Disconnect();
    panel().SetMicDetectLevel(300);
    Connect();
    EXPECT_EQ(panel().MicDetectLevel(), level);
    {
        TRegistry reg(file());
        ASSERT_TRUE(reg.OpenKey(SensorKey(), true));
        reg.WriteFloat("DetectLevel", 1.5); // of the wrong type: ignored
    }
    form->Sensor().Disconnect();
    Connect();
    EXPECT_EQ(panel().MicDetectLevel(), 100);
    EXPECT_EQ(form->WorkingMode(), wmAiming);
    EXPECT_TRUE(form->Sensor().Started());
}
