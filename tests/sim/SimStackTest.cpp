// The program's sensor stack against the simulator, through the real
// driver-device backend and the notifier: connect, identity, the connect
// sequences without a failed request, streaming, and points that are the
// simulated aim through the program's own filters.
#include "SimClient.h"
#include "math/TCheb2.h"
#include "sensor/TZRUsb.h"
#include "sim/TSimRunner.h"
#include "transport/TDeviceInterfaceClass.h"
#include "transport/TDeviceNotifier.h"
#include "transport/TOrvanUsbPhyDevice.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <thread>

namespace {

struct TPoint {
    uint32_t index;
    bool valid;
    double xmm, ymm, angle;
};

struct TPacketSeen {
    uint16_t index;
    float x, y;
    uint16_t ax, ay;
    uint8_t shockState;
    bool temperature;
    float celsius;
    bool picture;
    int mean;
    uint16_t shutter;
    uint8_t gain;
    uint16_t startX;
    int atCentre, atLoop; // grey at the target's centre and 25 mm right of it
};

// Requests the sensor refused or did not know, from its driver log.
std::vector<std::string> Refused(const std::string& log) {
    std::vector<std::string> out;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line))
        if (line.find("status=0") == std::string::npos) out.push_back(line);
    return out;
}

struct Stack {
    TSimTempDir runtime, dir;
    TQueueDispatcher dispatcher;
    std::unique_ptr<TSimRunner> sim;
    std::unique_ptr<TDeviceNotifier> notifier;
    TZRUsb zr;
    std::vector<TPoint> points;
    std::vector<TPacketSeen> packets;
    std::map<uint16_t, TSimTruth> truth;

    explicit Stack(const std::string& preset) {
        setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
        TSimRunner::TOptions o;
        o.Preset = preset;
        o.Folder = dir.path + "/devices";
        o.Seed = 5;
        sim = std::make_unique<TSimRunner>(o);
        std::string error;
        EXPECT_TRUE(sim->Start(&error)) << error;
        sim->Call([](TSimDevice& d) { d.SetLogging(true); });
        notifier = std::make_unique<TDeviceNotifier>(dispatcher);
        EXPECT_TRUE(notifier->AddFolder(o.Folder));
        notifier->AddInterface(
            ZrSensorInterfaceClass,
            [this](TDeviceNotifier*, const TGUID&, const std::string& path) {
                if (zr.Connected()) return;
                zr.ConnectTo(std::make_unique<TOrvanUsbPhyDevice>(path, dispatcher));
                zr.Open();
            },
            [this](TDeviceNotifier*, const TGUID&, const std::string&) { zr.Disconnect(); });
        zr.OnNewPoint = [this](TOrvanCustomDevice*, TQueuedPoint_V1* q) {
            points.push_back({q->dwSampleCounter, q->valid, q->xmm, q->ymm, q->angle});
        };
        zr.OnPacket = [this](TOrvanCustomDevice*, TZRDataPacket* p) {
            int mean = -1, atCentre = -1, atLoop = -1;
            if (p->Bitmap) {
                long sum = 0;
                for (uint8_t v : p->Bitmap->Pixels)
                    sum += v;
                mean = int(sum / long(p->Bitmap->Pixels.size()));
                const double bin = p->ImageHeader.bRowBin;
                const int cx = int((p->X - p->ImageHeader.wStartX) / bin);
                const int cy = int((p->Y - p->ImageHeader.wStartY) / bin);
                const int loop = cx + int(25.0 / zr.PixToMMScale() / bin + 0.5);
                auto grey = [&](int x, int y) {
                    const bool inside =
                        x >= 0 && y >= 0 && x < p->Bitmap->Width && y < p->Bitmap->Height;
                    return inside ? int(p->Bitmap->Pixel(x, y)) : -1;
                };
                atCentre = grey(cx, cy);
                atLoop = grey(loop, cy);
            }
            packets.push_back({p->wIndex, p->X, p->Y, p->wAxisX, p->wAxisY, p->bShockDetectionState,
                               p->TemperatureAvailable(), p->fTemperature, bool(p->Bitmap), mean,
                               p->ImageHeader.wShutterWidth, p->ImageHeader.bAnalogGain,
                               p->ImageHeader.wStartX, atCentre, atLoop});
        };
    }
    ~Stack() {
        if (zr.Connected()) zr.Disconnect();
        notifier.reset();
        sim->Stop();
    }
    std::string Log() {
        std::string log;
        sim->Call([&](TSimDevice& d) { log = d.Log(); });
        return log;
    }
    // Runs the main thread until Done holds (or the seconds pass).
    template <class F> bool Pump(F done, double seconds = 10) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            dispatcher.ProcessPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    void Collect(double seconds) {
        const uint64_t until = sim->FramesSent() + uint64_t(seconds * 100);
        Pump([&] { return sim->FramesSent() >= until; }, seconds + 10);
        Pump([] { return false; }, 0.2); // the last frames through the transport
        for (const TSimTruth& t : sim->TakeTruth())
            truth[t.Index] = t;
    }
    // What the main window does on connect and on the start of aiming, with a
    // stored calibration centre off the sensor's own.
    void AimLikeTheProgram() {
        zr.ResetWorkingParameters();
        zr.SetAdjustShutterIfTargetLost(1);
        zr.SetWorkingParameter(5, 1);
        zr.SetAutoAdjustShutter(2);
        zr.SetAdjustShutter(1);
        zr.SetWorkingDistance(7000);
        const int16_t mode =
            zr.SetModeEx(2, 2, uint16_t(zr.MT9CenterX() + 7), uint16_t(zr.MT9CenterY() - 5), 80, 4);
        // Without the mode command (FW < 15) the centre keeps the sensor's own,
        // in pixels at this working distance.
        if (mode != 0) zr.SetCenterPix(zr.X0(), zr.Y0());
        zr.SetAdjustShutterIfTargetLost(1);
        zr.SetDataMode(0);
        zr.SetWorkingParameter(23, 1);
        zr.SetWorkingParameter(22, 1);
        EXPECT_EQ(zr.Start(), 0);
    }
};

class SimStack : public ::testing::TestWithParam<std::string> {};

} // namespace

TEST_P(SimStack, ConnectsAimsAndDeliversTheAimThroughTheProgramsFilters) {
    const TSimPreset& preset = *FindSimPreset(GetParam());
    Stack s(preset.Name);
    s.notifier->FindDevices();
    ASSERT_TRUE(s.zr.Connected());
    EXPECT_EQ(s.zr.VersionHW(), preset.HW);
    EXPECT_EQ(s.zr.VersionFW(), preset.FW);
    EXPECT_EQ(s.zr.ProtocolVersion().Major, preset.ProtocolMajor);
    EXPECT_TRUE(s.zr.SerialNumValid());
    EXPECT_EQ(std::memcmp(s.zr.SerialNum().b, preset.Serial, 8), 0);
    EXPECT_EQ(s.zr.MT9CenterX(), preset.MT9CenterX);
    EXPECT_FLOAT_EQ(s.zr.LensDistance(), preset.LensDistanceUm / 1000.0f);
    EXPECT_EQ(Refused(s.Log()), std::vector<std::string>{}) << "the connect sequence";

    // A scripted aim over the blank at a small cant, a shot, the weapon
    // lowered, and back.
    EXPECT_EQ(s.sim->Command("cant 1.5"), "ok");
    s.AimLikeTheProgram();
    EXPECT_EQ(Refused(s.Log()), std::vector<std::string>{}) << "the start of aiming";
    EXPECT_EQ(s.sim->Command("path 0:0,0 0.5:20,5 1:35,-10 1.5:-30,25 2:-60,-20 2.5:5,0"), "ok");
    s.Collect(1.2);
    EXPECT_EQ(s.sim->Command("fire"), "ok");
    s.Collect(1.3);
    EXPECT_EQ(s.sim->Command("lower"), "ok");
    s.Collect(0.3);
    EXPECT_EQ(s.sim->Command("path 0:-10,10 1:10,-10"), "ok");
    s.Collect(0.8);

    ASSERT_GT(s.points.size(), 300u);
    TCheb2 fx, fy;
    fx.Init(0.15, LowPass, 0.5, 2);
    fy.Init(0.15, LowPass, 0.5, 2);
    size_t compared = 0, invalid = 0, jumps = 0;
    double worst = 0, worstAngle = 0;
    for (const TPoint& p : s.points) {
        auto it = s.truth.find(uint16_t(p.index));
        ASSERT_NE(it, s.truth.end()) << "every point is a frame the sensor sent";
        const TSimTruth& t = it->second;
        ASSERT_EQ(p.valid, t.Found) << p.index;
        if (!t.Found) {
            ++invalid;
            continue;
        }
        if (t.Jump) {
            fx.Reset();
            fy.Reset();
            ++jumps;
        }
        // The aim seen through the true cant, turned back by the angle the
        // program took from the accelerometer, then its XY filters.
        const double c = std::cos(t.Cant), sn = std::sin(t.Cant);
        const double u = t.AimX * c + t.AimY * sn, v = -t.AimX * sn + t.AimY * c;
        const double a = p.angle;
        const double ex = fx.Filter(u * std::cos(a) - v * std::sin(a));
        const double ey = fy.Filter(u * std::sin(a) + v * std::cos(a));
        worst = std::max({worst, std::fabs(p.xmm - ex), std::fabs(p.ymm - ey)});
        if (compared++ > 100) worstAngle = std::max(worstAngle, std::fabs(p.angle - t.Cant));
    }
    RecordProperty("worst_mm", std::to_string(worst));
    EXPECT_LT(worst, 0.01) << "same frame, within 0.01 mm";
    EXPECT_LT(worstAngle, 0.003) << "the program's tilt follows the simulated cant";
    EXPECT_GT(compared, 300u);
    EXPECT_GE(invalid, 20u) << "the lowered weapon";
    EXPECT_GE(jumps, 1u) << "reacquisition restarts the filters";

    // The packets decode with no field lost.
    size_t shots = 0;
    for (const TPacketSeen& p : s.packets) {
        const TSimTruth& t = s.truth.at(p.index);
        EXPECT_EQ(p.x, t.MatrixX);
        EXPECT_EQ(p.y, t.MatrixY);
        EXPECT_EQ(p.ax, t.AxisX);
        EXPECT_EQ(p.ay, t.AxisY);
        if (preset.ProtocolMajor >= 2) {
            EXPECT_EQ(p.shockState == 4, t.Shot) << p.index;
        }
        shots += t.Shot;
        if (preset.ProtocolMajor >= 10 && !t.Shot) {
            ASSERT_TRUE(p.temperature);
            EXPECT_NEAR(p.celsius, t.Temperature, 0.051);
        }
    }
    EXPECT_EQ(shots, 1u);
    EXPECT_EQ(s.packets.size(), s.points.size());
}

INSTANTIATE_TEST_SUITE_P(EveryPreset, SimStack,
                         ::testing::Values("zr19", "zr19-fw30", "zr18", "zr17", "zr11", "zr10",
                                           "zr2", "zr1"));

// Camera pictures through the program's stack, as the preview asks for them:
// brighter with a longer shutter and with more gain, and the figure where the
// aim puts it.
TEST(SimStackPictures, BrighterWithShutterAndGainFigureWhereTheAimIs) {
    Stack s("zr19");
    s.notifier->FindDevices();
    ASSERT_TRUE(s.zr.Connected());
    s.zr.SetWorkingDistance(7000);
    ASSERT_EQ(s.zr.SetModeEx(1, 4, s.zr.MT9CenterX(), s.zr.MT9CenterY(), 80, 4), 0);
    ASSERT_EQ(s.zr.SetAdjustShutter(0), 0);
    ASSERT_EQ(s.zr.SetDataMode(1), 0);
    s.sim->Command("path 0:0,0");
    auto meanAt = [&](uint16_t shutter, uint16_t gain) {
        s.zr.Stop();
        EXPECT_EQ(s.zr.SetShutterWidth(shutter), 0);
        EXPECT_EQ(s.zr.SetWorkingParameter(27, gain), 0);
        s.packets.clear();
        EXPECT_EQ(s.zr.Start(), 0);
        // Frames of the previous exposure may still be on their way.
        auto taken = [&] {
            return std::count_if(s.packets.begin(), s.packets.end(), [&](const TPacketSeen& p) {
                return p.shutter == shutter && p.gain == gain;
            });
        };
        EXPECT_TRUE(s.Pump([&] { return taken() >= 3; }));
        s.packets.erase(std::remove_if(s.packets.begin(), s.packets.end(),
                                       [&](const TPacketSeen& p) {
                                           return p.shutter != shutter || p.gain != gain;
                                       }),
                        s.packets.end());
        const TPacketSeen& p = s.packets.back();
        EXPECT_TRUE(p.picture);
        return p.mean;
    };
    int last = -1;
    for (uint16_t shutter : {20, 60, 120, 200}) {
        const int m = meanAt(shutter, 24);
        EXPECT_GT(m, last) << "shutter " << shutter;
        last = m;
    }
    last = -1;
    for (uint16_t gain : {24, 40, 64}) {
        const int m = meanAt(80, gain);
        EXPECT_GT(m, last) << "gain " << gain;
        last = m;
    }
    // The crossing of the figure eight at the target's centre is dark, the middle
    // of its right loop bright; aiming 30 mm right moves the window 30 mm left.
    meanAt(150, 32);
    const TPacketSeen centred = s.packets.back();
    EXPECT_LT(centred.atCentre, 60);
    EXPECT_GT(centred.atLoop, 120);
    s.sim->Command("path 0:30,0");
    meanAt(151, 32); // another shutter tells the new frames from the old

    const double moved = 30.0 / s.zr.PixToMMScale();
    EXPECT_NEAR(double(centred.startX) - s.packets.back().startX, moved, 1.0);
    EXPECT_LT(s.packets.back().atCentre, 60);
}
