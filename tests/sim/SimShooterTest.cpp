/*
 * Checks the simulated shooter inside TSimSensor through the truth record that each NextFrame
 * returns. It covers determinism by seed, the statistics of five autonomous minutes, the frequency
 * of the tremor, and steering calls that show in the very next frame. Frames builds a sensor from
 * a preset and a seed and collects one truth per frame. The preset name must exist, because
 * FindSimPreset's result is dereferenced directly.
 */
#include "sim/TSimSensor.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

std::vector<TSimTruth> Frames(uint64_t seed, int frames, const char* preset = "zr19") {
    TSimSensor s(*FindSimPreset(preset), seed);
    std::vector<TSimTruth> out;
    for (int i = 0; i < frames; ++i)
        out.push_back(s.NextFrame().Truth);
    return out;
}

} // namespace

TEST(SimShooter, SameSeedSameRunOtherSeedOtherRun) {
    // Identical seeds must match frame by frame through ToJson, while seed 43 may share AimX in
    // fewer than 300 of the 3000 frames.
    const auto a = Frames(42, 3000), b = Frames(42, 3000), c = Frames(43, 3000);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i].ToJson(), b[i].ToJson()) << i;
    size_t same = 0;
    for (size_t i = 0; i < a.size(); ++i)
        same += a[i].AimX == c[i].AimX;
    EXPECT_LT(same, a.size() / 10);
}

// Five simulated minutes of the autonomous shooter show everything a session
// needs: holding on the figure most of the time, excursions off the figure and
// off the blank, lowered phases with the target lost, single lost frames,
// shots every few seconds, a small changing cant and a warming sensor.
TEST(SimShooter, AutonomousShooterDoesWhatShootersDo) {
    // 100 frames per second for five minutes gives 30000 frames.
    const int fps = 100, frames = 5 * 60 * fps;
    const auto t = Frames(7, frames);
    int onFigure = 0, offFigureOnBlank = 0, offBlank = 0, lowered = 0, shots = 0, lowerPhases = 0,
        dropouts = 0, jumps = 0;
    double cantMin = 1, cantMax = -1;
    for (int i = 0; i < frames; ++i) {
        const TSimTruth& f = t[size_t(i)];
        if (f.Lowered) {
            ++lowered;
            EXPECT_FALSE(f.Found);
            // A lowered phase is counted at each change from raised to lowered, so a run that is
            // already lowered at frame 0 is not counted.
            if (i > 0 && !t[size_t(i - 1)].Lowered) ++lowerPhases;
        } else if (std::string(f.Phase) == "hold") {
            onFigure += f.OnFigure;
            offFigureOnBlank += !f.OnFigure && f.OnBlank;
            offBlank += !f.OnBlank;
            // A dropout is a lost target while the aim is still on the blank, unlike the losses
            // while lowered.
            if (!f.Found && f.OnBlank) ++dropouts;
        }
        shots += f.Shot;
        jumps += f.Jump;
        cantMin = std::min(cantMin, f.Cant);
        cantMax = std::max(cantMax, f.Cant);
    }
    EXPECT_GT(onFigure, offFigureOnBlank * 3) << "mostly on the figure";
    EXPECT_GT(offFigureOnBlank, 2 * fps) << "excursions off the figure";
    EXPECT_GT(offBlank, fps / 4) << "excursions off the blank";
    EXPECT_GE(lowerPhases, 8);
    EXPECT_GT(lowered, 30 * fps);
    EXPECT_GE(shots, 25);
    EXPECT_LE(shots, 100);
    EXPECT_GE(dropouts, 5);
    // One fewer jump than lowered phases is allowed, since the last phase may not yet have ended
    // in a reacquisition.
    EXPECT_GE(jumps, lowerPhases - 1) << "every reacquisition restarts the filters";
    EXPECT_GT(cantMax - cantMin, 0.002);
    // The cant must vary by more than 0.002 but stay within 0.1 of zero either way.
    EXPECT_LT(std::max(std::fabs(cantMin), std::fabs(cantMax)), 0.1);
    EXPECT_GT(t.back().Temperature, t.front().Temperature + 1.0);
}

// Tremor is the fast part of the hold: its strongest frequency, taken from the
// frame-to-frame motion while holding, lies between 8 and 12 Hz.
TEST(SimShooter, TremorLiesBetweenEightAndTwelveHertz) {
    TSimSensor s(*FindSimPreset("zr19"), 11);
    s.Shooter().SetMode(TSimShooter::TMode::Hold);
    const int n = 2048;
    std::vector<double> y(n);
    for (int i = 0; i < n; ++i)
        y[size_t(i)] = s.NextFrame().Truth.AimX;
    // Second difference removes drift and the walk along the line.
    std::vector<double> d(n - 2);
    for (int i = 0; i + 2 < n; ++i)
        d[size_t(i)] = y[size_t(i + 2)] - 2 * y[size_t(i + 1)] + y[size_t(i)];
    double best = 0, bestF = 0;
    // Scans 1 to 40 in steps of 0.25, with 100 samples per second in the phase term, and forms one
    // Fourier sum at each frequency.
    for (double f = 1; f <= 40; f += 0.25) {
        double re = 0, im = 0;
        for (size_t i = 0; i < d.size(); ++i) {
            re += d[i] * std::cos(2 * M_PI * f * double(i) / 100.0);
            im += d[i] * std::sin(2 * M_PI * f * double(i) / 100.0);
        }
        // Dividing by f to the fourth undoes the second difference, whose power gain grows about
        // as f to the fourth at low frequency: (2 - 2cos w) squared is about w to the fourth.
        const double power = (re * re + im * im) / (f * f * f * f);
        // Frequencies below 3 are summed but can never be chosen as the peak.
        if (power > best && f >= 3) best = power, bestF = f;
    }
    EXPECT_GE(bestF, 8.0);
    EXPECT_LE(bestF, 12.0);
}

TEST(SimShooter, SteeringCommandsTakeEffectAtTheNextFrame) {
    TSimSensor s(*FindSimPreset("zr19"), 3);
    TSimShooter& sh = s.Shooter();
    sh.SetMode(TSimShooter::TMode::Hold);
    // In hold mode every one of 300 frames must be on the figure with the target found.
    for (int i = 0; i < 300; ++i) {
        const TSimTruth t = s.NextFrame().Truth;
        EXPECT_TRUE(t.OnFigure) << i;
        EXPECT_TRUE(t.Found);
    }
    sh.SetMode(TSimShooter::TMode::Leave);
    for (int i = 0; i < 50; ++i)
        s.NextFrame();
    // 51 frames after Leave the aim must be off the figure.
    EXPECT_FALSE(s.NextFrame().Truth.OnFigure);
    sh.SetMode(TSimShooter::TMode::Lower);
    const TSimTruth low = s.NextFrame().Truth;
    EXPECT_TRUE(low.Lowered);
    EXPECT_FALSE(low.Found);
    // FireNow marks exactly one following frame as a shot, not the one after it.
    sh.FireNow();
    EXPECT_TRUE(s.NextFrame().Truth.Shot);
    EXPECT_FALSE(s.NextFrame().Truth.Shot);
    sh.SetCant(0.05);
    // Each path point is a time followed by x and y. After 50 frames the aim is expected at
    // exactly half of (10, -20), and the 1e-9 tolerance leaves no room for tremor on a path.
    sh.SetPath({{0, 0, 0}, {1, 10, -20}});
    TSimTruth t;
    for (int i = 0; i < 50; ++i)
        t = s.NextFrame().Truth;
    EXPECT_NEAR(t.AimX, 5, 1e-9);
    EXPECT_NEAR(t.AimY, -10, 1e-9);
    EXPECT_DOUBLE_EQ(t.Cant, 0.05);
}
