// The preview's exposure loop closed over the simulated camera: the rule of
// TAutoExposure against the pictures the simulator renders for a range of scenes,
// with the one frame the sensor takes to apply a new exposure.
#include "sensor/TAutoExposure.h"
#include "sim/TSimCamera.h"
#include "sim/TSimFigure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <numeric>
#include <string>
#include <vector>

namespace {

struct TScene {
    std::string name;
    TSimFigure figure;
    double aimX = 0, aimY = 0; // where the weapon points, target millimetres
    double cant = 0;
};

struct TRun {
    int framesToEnter = -1; // first frame whose mean lies in 112 .. 144
    int outside = 0;        // frames out of range after frame Settle
    double low = 255, high = 0;
};

constexpr int Frames = 200;
constexpr int Settle = 80;

// The preview's picture: 80 x 80 at binning 4, the window centred on the target.
TSimCameraView View(const TScene& s, int shutter, int gain) {
    TSimCameraView v;
    const double k = v.MMPerPixel;
    const double u = s.aimX * std::cos(s.cant) + s.aimY * std::sin(s.cant);
    const double w = -s.aimX * std::sin(s.cant) + s.aimY * std::cos(s.cant);
    v.CentreX = 376 - u / k;
    v.CentreY = 240 + w / k;
    v.StartX = std::clamp(int(std::lround(v.CentreX - 160)), 0, 752 - 320);
    v.StartY = std::clamp(int(std::lround(v.CentreY - 160)), 0, 480 - 320);
    v.Cant = s.cant;
    v.Shutter = shutter;
    v.Gain = gain;
    return v;
}

TRun RunLoop(const TScene& s, int shutter, int gain) {
    TSimCamera camera(11);
    TAutoExposure ae;
    ae.Reset(shutter, gain);
    int pendingShutter = shutter, pendingGain = gain; // applied from the next frame
    TRun r;
    for (int frame = 0; frame < Frames; ++frame) {
        const std::vector<uint8_t> picture = camera.Render(s.figure, View(s, shutter, gain));
        const double mean =
            std::accumulate(picture.begin(), picture.end(), 0.0) / double(picture.size());
        const bool in = mean >= 112 && mean <= 144;
        if (in && r.framesToEnter < 0) r.framesToEnter = frame + 1;
        if (frame >= Settle) {
            r.outside += !in;
            r.low = std::min(r.low, mean);
            r.high = std::max(r.high, mean);
        }
        int sh = shutter, g = gain;
        ae.Process(picture.data(), 80, 80, sh, g);
        shutter = pendingShutter;
        gain = pendingGain;
        pendingShutter = sh;
        pendingGain = g;
    }
    return r;
}

std::vector<TScene> Scenes() {
    TSimFigure eight, frame;
    frame.IsFrame = true;
    TSimFigure wide = eight;
    wide.Base = 70, wide.Radius = 30, wide.Thickness = 14;
    std::vector<TScene> out;
    auto add = [&](const char* kind, const TSimFigure& f, double x, double y, double cant) {
        char name[96];
        std::snprintf(name, sizeof name, "%s at (%.0f, %.0f) cant %.2f", kind, x, y, cant);
        out.push_back({name, f, x, y, cant});
    };
    // The aim across the whole blank and beyond: the wall, paper and ink in every mix.
    for (double x = -160; x <= 160; x += 20)
        add("eight", eight, x, 0, 0);
    for (double y = -120; y <= 120; y += 20)
        add("eight", eight, 30, y, 0.15);
    for (auto [x, y] : {std::pair{0.0, 0.0}, {25.0, 0.0}, {40.0, 30.0}, {-60.0, -60.0}}) {
        add("wide eight", wide, x, y, 0);
        add("frame", frame, x, y, 0);
        add("frame", frame, x, y, 0.15);
    }
    return out;
}

} // namespace

// From a dark and a bright start the mean grey reaches 112 .. 144 within 40 frames in
// every scene. The rule overshoots by design (the next shutter is the desired value
// plus the step), so some scenes swing about the range for good: counted and printed.
TEST(AutoExposureLoop, ReachesTheTargetRangeInEveryScene) {
    int scenes = 0, swinging = 0, outside = 0, settled = 0;
    for (const TScene& s : Scenes())
        for (const bool bright : {false, true}) {
            const TRun r = RunLoop(s, bright ? 1500 : 30, 24);
            EXPECT_GT(r.framesToEnter, 0) << s.name << (bright ? " bright" : " dark");
            EXPECT_LE(r.framesToEnter, 40) << s.name << (bright ? " bright" : " dark");
            ++scenes;
            settled += Frames - Settle;
            outside += r.outside;
            if (r.outside > 0) {
                ++swinging;
                std::printf("%-34s %-6s in range after %2d frames; later %3d of %d frames "
                            "outside, mean %.0f .. %.0f\n",
                            s.name.c_str(), bright ? "bright" : "dark", r.framesToEnter, r.outside,
                            Frames - Settle, r.low, r.high);
            }
        }
    std::printf("%d of %d runs swing out of 112 .. 144 after settling; %.1f %% of their "
                "settled frames overall\n",
                swinging, scenes, 100.0 * outside / settled);
}
