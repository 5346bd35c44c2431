// The calibration workflow end to end: the real window in this process, connected to
// the simulated sensor through the transport and discovery a real sensor uses.
#include "app/TForm1.h"
#include "app/TSettings.h"
#include "calibration/TCalibrationPanel.h"
#include "calibration/TCalibrationPiezo.h"
#include "calibration/TCalibrationTarget.h"
#include "calibration/TImage.h"
#include "math/Round.h"
#include "platform/TRegistry.h"
#include "sensor/TGreyImage.h"
#include "sensor/TZRUsb.h"
#include "sim/TSimRunner.h"
#include "view/TSimpleTarget.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <numeric>

namespace {

// Generous: other builds may run beside these tests.
constexpr int Timeout = 30000;

// Runs the event loop as the program does until ok() holds; false on time-out.
// (QTest::qWaitFor sleeps 10 ms between rounds of events, which would hold up
// every frame the sensor's reader hands over and throttle the stream.)
bool WaitUntil(const std::function<bool()>& ok, int timeoutMs = Timeout) {
    if (ok()) return true;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (ok() || clock.elapsed() > timeoutMs) loop.quit();
    });
    poll.start();
    loop.exec();
    return ok();
}

class CalibrationEndToEnd : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<TSimRunner> sim;
    std::unique_ptr<TForm1> form;

    void SetUp() override {
        const QString run = dir.path() + "/run";
        ASSERT_TRUE(QDir().mkdir(run));
        QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", run.toLocal8Bit());
        qputenv("PULSE_SERVER", "unix:/nonexistent/zr8-no-audio");
        TSimRunner::TOptions o;
        o.Folder = (dir.path() + "/devices").toStdString();
        o.Seed = 7;
        sim = std::make_unique<TSimRunner>(o);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
        sim->Hold();
    }
    void TearDown() override {
        form.reset();
        sim.reset();
    }
    QString file() const { return dir.path() + "/Zr8.reg"; }
    void Open() {
        form = std::make_unique<TForm1>(TForm1Options{file(), {sim->Options().Folder}});
        form->show();
        form->activateWindow();
        ASSERT_TRUE(
            WaitUntil([&] { return form->Sensor().Connected() && form->Sensor().Started(); }));
        ASSERT_EQ(form->WorkingMode(), wmAiming);
    }
    TCalibrationPanel& panel() { return *form->CalibrationPanel(); }
    void Key(int key) { QTest::keyClick(form.get(), Qt::Key(key)); }
    std::string SensorKey() const {
        return std::string(TSettings::Key) + "\\" + form->Sensor().SerialNum().ToSsid();
    }
};

double Mean(const TGreyImage& im) {
    if (im.Pixels.empty()) return 0;
    return std::accumulate(im.Pixels.begin(), im.Pixels.end(), 0.0) / double(im.Pixels.size());
}

} // namespace

TEST_F(CalibrationEndToEnd, ASimulatedShotCalibratesTheSensorForItsNextConnect) {
    Open();
    Key(Qt::Key_F2);
    ASSERT_EQ(form->WorkingMode(), wmCalibration);
    ASSERT_FALSE(panel().isHidden());
    // The cross-hair follows the aim.
    ASSERT_TRUE(WaitUntil([&] { return panel().Target()->PointValid(); }));
    EXPECT_FALSE(panel().Captured());
    sim->TakeTruth();
    sim->FireNow();
    ASSERT_TRUE(WaitUntil([&] { return panel().Captured(); }));
    EXPECT_EQ(form->btnCalibrate->text(), "OK");
    EXPECT_EQ(panel().Target()->PointerMode(), 1);
    // The captured point is the shot frame's: the target centre the sensor sent.
    const TQueuedPoint_V1 shot = panel().ShotPoint();
    const std::vector<TSimTruth> truth = sim->TakeTruth();
    const auto fired = std::find_if(truth.begin(), truth.end(), [](auto& t) { return t.Shot; });
    ASSERT_NE(fired, truth.end());
    EXPECT_NEAR(shot.x[0], fired->MatrixX, 0.01);
    EXPECT_NEAR(shot.y[0], fired->MatrixY, 0.01);

    Key(Qt::Key_Return);
    EXPECT_EQ(form->WorkingMode(), wmAiming);
    EXPECT_TRUE(panel().isHidden());
    const int32_t x0 = Round(shot.x[0]), y0 = Round(shot.y[0]);
    {
        TRegistry reg(file());
        ASSERT_TRUE(reg.OpenKeyReadOnly(SensorKey()));
        EXPECT_EQ(reg.ReadInteger("X0"), x0);
        EXPECT_EQ(reg.ReadInteger("Y0"), y0);
        EXPECT_DOUBLE_EQ(reg.ReadFloat("A0"), double(float(shot.angle)));
    }
    // Aiming goes on around the new zero: the sensor's aiming mode has it as its centre.
    sim->TakeTruth();
    const size_t before = form->View()->TraceLength();
    ASSERT_TRUE(
        WaitUntil([&] { return size_t(form->View()->TraceLength()) > before + 20u; }, Timeout));
    uint16_t cx = 0, cy = 0;
    sim->Call([&](TSimDevice& d) {
        cx = uint16_t(d.Sensor().CentreX());
        cy = uint16_t(d.Sensor().CentreY());
    });
    EXPECT_EQ(cx, x0);
    EXPECT_EQ(cy, y0);

    // The next start reads the values back for this sensor.
    form.reset();
    Open();
    EXPECT_EQ(form->CalibrationX0(), x0);
    EXPECT_EQ(form->CalibrationY0(), y0);
    EXPECT_FLOAT_EQ(form->CalibrationAngle0(), float(shot.angle));
}

TEST_F(CalibrationEndToEnd, EscapeCancelsAndTheSensorAimsAgain) {
    Open();
    const int32_t x0 = form->CalibrationX0();
    Key(Qt::Key_F2);
    ASSERT_TRUE(WaitUntil([&] { return panel().Target()->PointValid(); }));
    sim->FireNow();
    ASSERT_TRUE(WaitUntil([&] { return panel().Captured(); }));
    Key(Qt::Key_Escape);
    EXPECT_EQ(form->WorkingMode(), wmAiming);
    EXPECT_EQ(form->btnCalibrate->text(), QString::fromUtf8("Калибровка"));
    EXPECT_EQ(form->CalibrationX0(), x0);
    TRegistry reg(file());
    EXPECT_FALSE(reg.OpenKeyReadOnly(SensorKey()) && reg.ValueExists("X0"));
    const size_t before = form->View()->TraceLength();
    EXPECT_TRUE(
        WaitUntil([&] { return size_t(form->View()->TraceLength()) > before + 20u; }, Timeout));
}

namespace {

// The mean grey of each preview picture, from the moment the preview starts.
struct TPreviewLog {
    std::vector<double> means;
    // Frames until the mean first lies in 112 .. 144; -1 if never.
    int FramesToEnter() const {
        for (size_t i = 0; i < means.size(); ++i)
            if (means[i] >= 112 && means[i] <= 144) return int(i) + 1;
        return -1;
    }
};

} // namespace

TEST_F(CalibrationEndToEnd, PreviewExposureConvergesFromDarkAndBright) {
    Open();
    Key(Qt::Key_F2);
    TPreviewLog log;
    form->OnPreviewImage = [&](const TGreyImage& im, int, int) { log.means.push_back(Mean(im)); };
    for (const bool bright : {false, true}) {
        log = {};
        Key(Qt::Key_Space);
        ASSERT_EQ(form->WorkingMode(), wmPreview);
        ASSERT_FALSE(panel().isHidden());
        if (bright) // a brightly lit target: the sensor's exposure far too long
            sim->Call([](TSimDevice& d) {
                TSimVendorRequest r;
                r.bRequest = 186; // working parameter 33, the shutter width
                r.wValue = 1500;
                r.wIndex = 33;
                d.Sensor().VendorRequest(r);
            });
        QElapsedTimer clock;
        clock.start();
        const uint64_t sent0 = sim->FramesSent();
        ASSERT_TRUE(WaitUntil([&] { return log.means.size() >= 120; }));
        std::printf("120 pictures in %lld ms while the sensor sent %llu frames\n",
                    (long long)clock.elapsed(), (unsigned long long)(sim->FramesSent() - sent0));
        const int frames = log.FramesToEnter();
        const auto settled = log.means.begin() + std::max(frames, 0);
        const long outside =
            std::count_if(settled, log.means.end(), [](double m) { return m < 112 || m > 144; });
        std::printf("preview from %s (mean %.0f): in 112..144 after %d frames, then %ld of %ld "
                    "frames outside\n",
                    bright ? "bright" : "dark", log.means.front(), frames, outside,
                    long(log.means.end() - settled));
        EXPECT_GT(frames, 0);
        EXPECT_LE(frames, 40);
        if (bright)
            EXPECT_GT(log.means.front(), 200);
        else
            EXPECT_LT(log.means.front(), 60);
        Key(Qt::Key_Space); // back to the gauge
        ASSERT_EQ(form->WorkingMode(), wmCalibration);
    }
    // The camera picture shows in its circle: the ink of the figure on grey paper,
    // the panel's white outside.
    Key(Qt::Key_Space);
    ASSERT_TRUE(WaitUntil([&] { return log.means.size() >= 60; }));
    const QImage shown = panel().Picture()->Picture();
    ASSERT_FALSE(shown.isNull());
    int ink = 0;
    for (int y = 0; y < shown.height(); y += 2)
        for (int x = 0; x < shown.width(); x += 2)
            ink += qGray(shown.pixel(x, y)) < 60;
    EXPECT_GT(ink, 50);
    EXPECT_EQ(shown.pixel(1, 1), QColor(Qt::white).rgb());
    Key(Qt::Key_Escape);
    EXPECT_EQ(form->WorkingMode(), wmAiming);
}

TEST_F(CalibrationEndToEnd, UnplugAndReplugDuringThePreview) {
    Open();
    Key(Qt::Key_F2);
    Key(Qt::Key_Space);
    ASSERT_EQ(form->WorkingMode(), wmPreview);
    int pictures = 0;
    form->OnPreviewImage = [&](const TGreyImage&, int, int) { ++pictures; };
    ASSERT_TRUE(WaitUntil([&] { return pictures > 5; }));
    sim->Stop(); // unplugged
    ASSERT_TRUE(WaitUntil([&] { return !form->Sensor().Connected(); }));
    EXPECT_EQ(form->WorkingMode(), wmPreview);
    EXPECT_FALSE(panel().isHidden());
    std::string error;
    ASSERT_TRUE(sim->Start(&error)) << error; // plugged in again
    sim->Hold();
    ASSERT_TRUE(WaitUntil([&] { return form->Sensor().Connected() && form->Sensor().Started(); }));
    // The calibration has ended: no panel over the live trace, the sensor aims.
    EXPECT_EQ(form->WorkingMode(), wmAiming);
    EXPECT_TRUE(panel().isHidden());
    const size_t before = form->View()->TraceLength();
    EXPECT_TRUE(
        WaitUntil([&] { return size_t(form->View()->TraceLength()) > before + 20u; }, Timeout));
    Key(Qt::Key_F2); // and can calibrate again
    EXPECT_EQ(form->WorkingMode(), wmCalibration);
    Key(Qt::Key_Escape);
}
