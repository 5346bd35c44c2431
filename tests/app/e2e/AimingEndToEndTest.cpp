// The main window in this process, aiming with the simulated sensor through the real
// transport, discovery and driver. Each test has its own runtime folder (simulator
// sockets, audio server), config folder and simulator.
#include "TChildProcess.h"
#include "TMonitorRecorder.h"
#include "TPulseServer.h"
#include "ToneAnalysis.h"
#include "app/TForm1.h"
#include "math/TCheb2.h"
#include "platform/TRegistry.h"
#include "sensor/TZRUsb.h"
#include "sim/TSimRunner.h"
#include "transport/TQueuedPoint_V1.h"
#include "view/TSimpleTarget.h"

#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>

namespace {

constexpr int TimeoutMs = 30000; // generous: other builds may run beside the tests

struct TShown {
    uint16_t index;
    double x, y;
    double time;
};

double Median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Worst(const std::vector<double>& v) {
    return v.empty() ? NAN : *std::max_element(v.begin(), v.end());
}

class AimingEndToEnd : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<TSimRunner> sim;
    std::unique_ptr<TForm1> form;
    std::vector<TShown> shown;

    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X display";
        QDir d(dir.path());
        d.mkdir("run");
        d.mkdir("config");
        QFile::setPermissions(dir.path() + "/run",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", (dir.path() + "/run").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toLocal8Bit());
        // Silent unless a test starts its own audio server.
        qputenv("PULSE_SERVER", "unix:/nonexistent/zr8-no-audio");
    }
    void TearDown() override {
        form.reset();
        sim.reset();
    }
    std::string SimFolder() const { return (dir.path() + "/sim").toStdString(); }
    QString SettingsFile() const { return dir.path() + "/Zr8.reg"; }

    void StartSim(uint64_t seed = 1) {
        TSimRunner::TOptions o;
        o.Folder = SimFolder();
        o.Seed = seed;
        sim = std::make_unique<TSimRunner>(o);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
    }
    void CreateForm() {
        QDir().mkpath(QString::fromStdString(SimFolder()));
        QFile::setPermissions(QString::fromStdString(SimFolder()),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        form = std::make_unique<TForm1>(TForm1Options{SettingsFile(), {SimFolder()}});
        form->OnPointShown = [this](const TQueuedPoint_V1& P) {
            shown.push_back({uint16_t(P.dwSampleCounter), P.xmm, P.ymm, Now()});
        };
        form->resize(800, 640);
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    bool WaitForAiming() {
        return QTest::qWaitFor(
            [&] { return form->Sensor().Connected() && form->Sensor().Started(); }, TimeoutMs);
    }
    bool WaitForPoints(size_t n) {
        const size_t target = shown.size() + n;
        return QTest::qWaitFor([&] { return shown.size() >= target; }, TimeoutMs);
    }
    TSimpleTarget& view() { return *form->View(); }
    double PixelsPerMm() {
        // The target is fitted into the view: its 170 mm blank fills the shorter side.
        return std::min(view().width(), view().height()) / 170.0;
    }
    // Mean of the points shown since index `from`.
    std::pair<double, double> MeanSince(size_t from) {
        double x = 0, y = 0;
        for (size_t i = from; i < shown.size(); ++i) {
            x += shown[i].x;
            y += shown[i].y;
        }
        const double n = double(shown.size() - from);
        return {x / n, y / n};
    }
};

} // namespace

// The points the window shows are the simulator's aim through the driver's filters, and
// the screen shows their trace line.
TEST_F(AimingEndToEnd, TraceOnScreenFollowsTheGroundTruth) {
    CreateForm();
    StartSim(7);
    ASSERT_TRUE(WaitForAiming());
    ASSERT_TRUE(WaitForPoints(400));
    const std::vector<TSimTruth> truth = sim->TakeTruth();

    // The ground truth through the driver's coordinate filters (restarted where the
    // target was lost or the frame says the point jumped), by frame index.
    TCheb2 fx, fy;
    fx.Init(0.15, LowPass, 0.5, 2);
    fy.Init(0.15, LowPass, 0.5, 2);
    std::map<uint16_t, std::pair<double, double>> expected;
    for (const TSimTruth& t : truth) {
        if (!t.Found || t.Jump) {
            fx.Reset();
            fy.Reset();
        }
        if (t.Found) expected[t.Index] = {fx.Filter(t.AimX), fy.Filter(t.AimY)};
    }
    // Within a pixel and one frame of the filtered truth.
    const double px = PixelsPerMm();
    std::vector<double> errors;
    size_t compared = 0, close = 0;
    for (size_t i = 50; i < shown.size(); ++i) { // the filters settle first
        double best = INFINITY;
        for (int d = -1; d <= 1; ++d) {
            auto e = expected.find(uint16_t(shown[i].index + d));
            if (e == expected.end()) continue;
            best = std::min(
                best, std::hypot(shown[i].x - e->second.first, shown[i].y - e->second.second) * px);
        }
        if (!std::isfinite(best)) continue;
        ++compared;
        errors.push_back(best);
        if (best <= 1.0) ++close;
    }
    std::printf("trace against truth: %zu points, error median %.3f px, worst %.3f px "
                "(%.2f px/mm)\n",
                compared, Median(errors), Worst(errors), px);
    ASSERT_GT(compared, 300u);
    EXPECT_GE(double(close) / double(compared), 0.98);

    // What the view holds is drawn: the pixels of the newest lines are trace colours.
    const QImage& screen = view().ScreenImage();
    const std::vector<QRgb> traceColours = {qRgb(0, 255, 0), qRgb(255, 0, 0),
                                            qRgb(GetRValue(view().TraceHeaderColor()),
                                                 GetGValue(view().TraceHeaderColor()),
                                                 GetBValue(view().TraceHeaderColor()))};
    int checked = 0, drawn = 0;
    const int n = view().TraceLength();
    for (int i = std::max(0, n - 60); i < n - 5; ++i) { // the marker inverts the newest
        const TPoint p = view().TracePixel(i);
        if (!screen.rect().contains(p.x, p.y)) continue;
        ++checked;
        const QRgb c = screen.pixel(p.x, p.y) | 0xFF000000;
        if (std::find(traceColours.begin(), traceColours.end(), c) != traceColours.end()) ++drawn;
    }
    ASSERT_GT(checked, 20);
    EXPECT_GE(drawn, checked * 9 / 10);
}

// The tone follows the window's own SoundOn/SoundOff: recorded from a private audio
// server's null sink.
TEST_F(AimingEndToEnd, ToneFollowsTheProgramsSwitches) {
    TPulseServer server; // points this process at its own server
    const std::string error = server.Start();
    ASSERT_EQ(error, "");
    TMonitorRecorder recorder;
    ASSERT_TRUE(recorder.Start(server.Address()));
    ASSERT_TRUE(recorder.WaitForData(20));
    std::vector<std::pair<double, bool>> switches;
    CreateForm();
    form->OnToneSwitched = [&](bool on) { switches.emplace_back(Now(), on); };
    QTest::qWait(500);
    const double started = Now();
    StartSim(3);
    ASSERT_TRUE(WaitForAiming());
    // The shooter leaves the figure and comes back, again and again.
    const int rounds = qEnvironmentVariableIntValue("ZR8_AIMING_TONE_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("ZR8_AIMING_TONE_ROUNDS")
                           : 8;
    for (int i = 0; i < rounds; ++i) {
        sim->Leave();
        QTest::qWait(500 + 37 * (i % 5));
        sim->Hold();
        QTest::qWait(600 + 53 * (i % 3));
    }
    form.reset(); // closes the sound device: nothing after the last switch is compared
    const double end = Now();
    QTest::qWait(300);
    const TSamples s = recorder.Samples();
    recorder.Stop();

    // Silent from the start until the first point off the figure.
    const double firstOn = switches.empty() ? end : switches.front().first;
    EXPECT_TRUE(AllSilent(s, recorder.CountAt(started - 0.4), recorder.CountAt(firstOn)));

    // Each switch that held for at least 80 ms shows in the recording.
    std::vector<double> onDelays, offDelays, onStream, offStream;
    size_t stable = 0, found = 0;
    for (size_t i = 0; i < switches.size(); ++i) {
        const double t = switches[i].first;
        const double next = i + 1 < switches.size() ? switches[i + 1].first : end;
        if (next - t < 0.08) continue;
        ++stable;
        const size_t before = recorder.CountAt(t);
        const size_t edge = switches[i].second ? FindSound(s, before) : FindSilence(s, before);
        if (edge == kNone) continue;
        const double delay = (recorder.ArrivalOf(edge) - t) * 1000;
        const double stream = (edge - before) * 1000.0 / TMonitorRecorder::kRate;
        if (stream > 80 + (next - t) * 1000) continue; // not this switch's edge
        ++found;
        (switches[i].second ? onDelays : offDelays).push_back(delay);
        (switches[i].second ? onStream : offStream).push_back(stream);
    }
    std::printf("tone: %zu switches, %zu held >= 80 ms, %zu heard\n"
                "  on:  at the recorder median %.1f ms, worst %.1f ms; in the stream median "
                "%.1f ms, worst %.1f ms\n"
                "  off: at the recorder median %.1f ms, worst %.1f ms; in the stream median "
                "%.1f ms, worst %.1f ms\n",
                switches.size(), stable, found, Median(onDelays), Worst(onDelays), Median(onStream),
                Worst(onStream), Median(offDelays), Worst(offDelays), Median(offStream),
                Worst(offStream));
    ASSERT_GE(stable, 4u) << "the simulated shooter should leave the figure now and then";
    EXPECT_GE(double(found), 0.9 * double(stable));
}

// A drag of the trace moves the sensor's zero: later points land shifted by the offset.
TEST_F(AimingEndToEnd, DragCorrectionShiftsLaterPoints) {
    CreateForm();
    StartSim(5);
    sim->SetPath({{0, 45, 0}, {3600, 45, 0}}); // a steady aim on the right ring
    ASSERT_TRUE(WaitForAiming());
    ASSERT_TRUE(WaitForPoints(100));
    const size_t before = shown.size() - 50;
    const auto [x0, y0] = MeanSince(before);

    double DX = 0, DY = 0;
    auto handler = view().OnCorrection;
    view().OnCorrection = [&](TSimpleTarget* s, double dx, double dy, TBreach* b) {
        DX = dx;
        DY = dy;
        handler(s, dx, dy, b);
    };
    const QPoint from = view().rect().center();
    const QPoint to = from + QPoint(60, -40);
    QTest::mousePress(&view(), Qt::LeftButton, {}, from);
    QTest::mouseMove(&view(), (from + to) / 2);
    QTest::mouseMove(&view(), to);
    QTest::mouseRelease(&view(), Qt::LeftButton, {}, to);
    ASSERT_NE(DX, 0);
    ASSERT_GT(DY, 0); // up the screen is up the target

    ASSERT_TRUE(WaitForPoints(60)); // the filters follow the jump
    const size_t after = shown.size();
    ASSERT_TRUE(WaitForPoints(50));
    const auto [x1, y1] = MeanSince(after);
    std::printf("drag (%.2f, %.2f) mm moved the points by (%.2f, %.2f) mm\n", DX, DY, x1 - x0,
                y1 - y0);
    EXPECT_NEAR(x1 - x0, DX, 0.3);
    EXPECT_NEAR(y1 - y0, DY, 0.3);
}

// With the weapon lowered, Enter replays the recording: the same trace is drawn again.
TEST_F(AimingEndToEnd, ReplayRedrawsTheSameTrace) {
    CreateForm();
    StartSim(9);
    sim->Hold();
    ASSERT_TRUE(WaitForAiming());
    ASSERT_TRUE(WaitForPoints(150));
    sim->Lower();
    // Lowering takes a moment; then the sensor sees no target.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const size_t count = shown.size();
            QTest::qWait(300);
            return shown.size() == count;
        },
        TimeoutMs));
    const std::vector<TReplayPoint> recording = form->Trace();
    ASSERT_GT(recording.size(), 100u);
    ASSERT_LE(recording.size(), size_t(view().MaxTraceLength()));

    QTest::keyClick(form.get(), Qt::Key_Return);
    ASSERT_TRUE(form->Replaying());
    EXPECT_LT(view().TraceLength(), 5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->ReplayTimerEnabled(); }, TimeoutMs));
    ASSERT_TRUE(form->Replaying()) << "a live point ended the replay";
    ASSERT_EQ(view().TraceLength(), int(recording.size()));
    for (int i = 0; i < view().TraceLength(); ++i) {
        EXPECT_EQ(view().TracePoint(i).x, recording[size_t(i)].x) << i;
        EXPECT_EQ(view().TracePoint(i).y, recording[size_t(i)].y) << i;
        EXPECT_EQ(view().TracePoint(i).brk, recording[size_t(i)].brk) << i;
    }
}

// Killing the simulator is an unplug: the tone stops, the trace freezes; starting it
// again reconnects and aiming resumes by itself.
TEST_F(AimingEndToEnd, UnplugAndReplugOfTheSimulatorProgram) {
    const std::string program =
        qEnvironmentVariable("ZR8_BINARY_DIR").toStdString() + "/sim/zr8-sensor-sim";
    CreateForm();
    for (bool kill : {true, false}) {
        TChildProcess simulator;
        ASSERT_TRUE(simulator.Start({program, "--folder", SimFolder(), "--seed", "4"}));
        ASSERT_TRUE(WaitForAiming()) << (kill ? "first plug" : "replug");
        ASSERT_TRUE(WaitForPoints(100));
        if (kill)
            simulator.Kill(); // no warning at all
        else
            simulator.Stop(); // SIGTERM
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Sensor().Connected(); }, TimeoutMs));
        EXPECT_FALSE(form->ToneOn());
        EXPECT_FALSE(form->btnCalibrate->isEnabled());
        const int frozen = view().TraceLength();
        const size_t count = shown.size();
        QTest::qWait(300);
        EXPECT_EQ(view().TraceLength(), frozen);
        EXPECT_EQ(shown.size(), count);
    }
}

// A per-sensor value of the wrong type: the sensor stays connected, the message comes
// after the arrival handler, and the next unplug and plug are still seen.
TEST_F(AimingEndToEnd, WrongTypedSensorValueKeepsTheSensorAndTheNotifierWorking) {
    CreateForm();
    StartSim();
    ASSERT_TRUE(WaitForAiming());
    const std::string ssid = form->Sensor().SerialNum().ToSsid();
    form.reset();
    {
        TRegistry reg(SettingsFile());
        ASSERT_TRUE(reg.OpenKey(std::string(TSettings::Key) + "\\" + ssid, true));
        reg.WriteFloat("X0", 376); // a double where a dword belongs
    }
    CreateForm(); // the sensor is present: it connects during start-up
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Message() != nullptr; }, TimeoutMs));
    EXPECT_TRUE(form->Message()->text().contains("X0"));
    EXPECT_TRUE(form->Sensor().Connected());
    EXPECT_FALSE(form->Sensor().Started());
    EXPECT_TRUE(form->btnCalibrate->isEnabled());

    sim->Stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Sensor().Connected(); }, TimeoutMs));
    EXPECT_FALSE(form->btnCalibrate->isEnabled());
    StartSim(); // plugged in again: seen, connected, and told again
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Sensor().Connected(); }, TimeoutMs));
}
