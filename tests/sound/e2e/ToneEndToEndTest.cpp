// The tone as the main window plays it, recorded from a private PulseAudio server.

#include "TMonitorRecorder.h"
#include "TPulseServer.h"
#include "ToneAnalysis.h"
#include "sound/TSoundFrequency.h"
#include "sound/TWaveOutDevice.h"

#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kRate = TMonitorRecorder::kRate;

size_t Ms(double ms) {
    return static_cast<size_t>(ms * kRate / 1000);
}

void RunEventLoop(double seconds) {
    QTest::qWait(static_cast<int>(seconds * 1000));
}

class ToneEndToEnd : public ::testing::Test {
protected:
    // One server for the suite, started before any audio code looks for outputs.
    static void SetUpTestSuite() {
        server = new TPulseServer;
        startError = server->Start();
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        ASSERT_EQ(startError, "");
        ASSERT_TRUE(recorder.Start(server->Address()));
        ASSERT_TRUE(recorder.WaitForData(20)) << "no data from parec";
    }

    // The sound device and tone generator as the main window creates them.
    void CreateMainWindowTone() {
        wave.SetBufferCount(2);
        wave.SetBufferSize(10240);
        wave.SetStereo(false);
        wave.SetSampleRate(kToneSampleRate);
        wave.SetBitsPerSample(8);
        tone.SetWaveOutDevice(&wave);
        tone.SetFrequency(0, 500.0f);
        tone.SetVolume(0, 100);
        auto fill = wave.OnData;
        wave.OnData = [this, fill](TWaveOutDevice* sender, void* data, uint32_t size) {
            ++fills;
            fill(sender, data, size);
        };
    }

    // Calls the action and returns when it was called.
    template <typename F> double At(F action) {
        const double t = Now();
        action();
        return t;
    }

    // Where sound starts (or stops) after the call at time t, and two upper bounds of
    // the delay: when the recorder had the change (this includes parec's own latency,
    // 20 ms), and how much recorded sound lies between the last sample the recorder had
    // before the call and the change.
    struct TEdge {
        size_t index = kNone;
        double delayMs = 0;
        double streamMs = 0;
    };
    // `notBefore`: the previous switch's edge. A stalled recorder stamps its chunks
    // late, so the sample count at t can fall before an edge that was already heard.
    TEdge EdgeAfter(const TSamples& s, double t, bool sound, size_t notBefore = 0) {
        TEdge e;
        const size_t before = recorder.CountAt(t);
        e.index = sound ? FindSound(s, std::max(before, notBefore))
                        : FindSilence(s, std::max(before, notBefore));
        if (e.index == kNone) return e;
        e.delayMs = (recorder.ArrivalOf(e.index) - t) * 1000;
        e.streamMs = (e.index - before) * 1000.0 / kRate;
        return e;
    }

    static inline TPulseServer* server = nullptr;
    static inline std::string startError;
    TMonitorRecorder recorder;
    TWaveOutDevice wave{nullptr, 0};
    TSoundFrequency tone;
    int fills = 0;
};

TEST_F(ToneEndToEnd, MainWindowTonePlaysCleanlyAndPausesAtOnce) {
    EXPECT_FALSE(wave.Name().isEmpty()) << "the null sink is the default output";
    EXPECT_TRUE(wave.Formats() & 0x1) << "11025 Hz mono 8 bits";
    EXPECT_TRUE(wave.Formats() & 0x100) << "44100 Hz mono 8 bits";
    EXPECT_EQ(wave.Channels(), 1);
    CreateMainWindowTone();

    const double opened = At([&] { ASSERT_TRUE(wave.Open(true)); });
    EXPECT_EQ(wave.Error(), MMSYSERR_NOERROR);
    EXPECT_EQ(fills, 2);
    RunEventLoop(0.4);
    // Long enough to cross both ring buffers (0.23 s each) several times.
    const double resume1 = At([&] { wave.Resume(); });
    RunEventLoop(2.6);
    const double pause1 = At([&] { wave.Pause(); });
    RunEventLoop(0.5);
    wave.SetSampleRate(22050); // ignored while open: the pitch stays
    EXPECT_EQ(wave.SampleRate(), kToneSampleRate);
    const double resume2 = At([&] { wave.Resume(); });
    RunEventLoop(0.4);
    const double pause2 = At([&] { wave.Pause(); });
    RunEventLoop(0.4);
    EXPECT_TRUE(wave.Close());
    EXPECT_EQ(wave.Error(), MMSYSERR_NOERROR);
    EXPECT_EQ(wave.SampleRate(), kToneSampleRate);
    // Refilled as queued: 3 s of sound and the 0.25 s queue ahead of it are about 14
    // buffers of 0.23 s; the pauses take none.
    EXPECT_GE(fills, 2 + 10);
    EXPECT_LE(fills, 2 + 18);
    recorder.Stop();
    const TSamples s = recorder.Samples();

    EXPECT_TRUE(AllSilent(s, recorder.CountAt(opened), recorder.CountAt(resume1)))
        << "opened paused, yet sound came out";
    const TEdge on1 = EdgeAfter(s, resume1, true);
    ASSERT_NE(on1.index, kNone) << "no sound after Resume";
    const TEdge off1 = EdgeAfter(s, pause1, false);
    ASSERT_NE(off1.index, kNone) << "no silence after Pause";
    const TEdge on2 = EdgeAfter(s, resume2, true);
    ASSERT_NE(on2.index, kNone) << "no sound after the second Resume";
    const TEdge off2 = EdgeAfter(s, pause2, false);
    ASSERT_NE(off2.index, kNone) << "no silence after the second Pause";
    ASSERT_LT(on1.index, off1.index);
    ASSERT_LT(off1.index, on2.index);
    ASSERT_LT(on2.index, off2.index);

    // The played stretches: pitch, no gap (also at the ring's buffer boundaries, where
    // a missing or repeated sample would shift the phase), at full level.
    const size_t begin1 = on1.index + Ms(15), end1 = off1.index - Ms(5);
    EXPECT_GT(end1 - begin1, Ms(2000));
    EXPECT_NEAR(Pitch(s, begin1, end1, kRate), 500.0, 10.0);
    EXPECT_NEAR(Pitch(s, on2.index + Ms(5), off2.index - Ms(5), kRate), 500.0, 10.0);
    EXPECT_GT(LowestLevel(s, begin1, end1), 15000);
    EXPECT_LT(LargestPhaseJump(s, begin1, end1, 500, kRate), 0.15);
    EXPECT_LT(LargestPhaseJump(s, on2.index, off2.index - Ms(5), 500, kRate), 0.15);

    // Pausing silences it until the next Resume. The resume's fade-in crosses the
    // silence level well before the sound level, as much as a fade (5 ms) earlier.
    EXPECT_TRUE(AllSilent(s, off1.index, on2.index - Ms(5)));
    EXPECT_TRUE(AllSilent(s, off2.index, s.size()));

    // How the tone starts and stops: faded, so no step is steeper than the sine's own.
    const int full = PeakLevel(s, begin1, end1);
    const int steepest = LargestStep(s, begin1, end1);
    for (const TEdge& e : {on1, on2, off1, off2})
        EXPECT_LE(LargestStep(s, e.index - Ms(10), e.index + Ms(10)), steepest + 300);
    std::printf("steady tone: level %d, steepest step %d\n", full, steepest);
    for (const TEdge& e : {on1, on2})
        std::printf("resume: rise %.2f ms, largest step %d\n", RiseMs(s, e.index, full, kRate),
                    LargestStep(s, e.index - Ms(10), e.index + Ms(10)));
    for (const TEdge& e : {off1, off2})
        std::printf("pause: fall %.2f ms, largest step %d\n", FallMs(s, e.index, full, kRate),
                    LargestStep(s, e.index - Ms(10), e.index + Ms(10)));

    for (const auto& [name, e] : {std::pair{"resume", on1}, std::pair{"pause", off1},
                                  std::pair{"resume", on2}, std::pair{"pause", off2}})
        std::printf("%s: change at the recorder after %.1f ms, %.1f ms into the stream\n", name,
                    e.delayMs, e.streamMs);
    RecordProperty("resume_ms", std::to_string(on1.delayMs) + " " + std::to_string(on2.delayMs));
    RecordProperty("pause_ms", std::to_string(off1.delayMs) + " " + std::to_string(off2.delayMs));
    // Functional bounds only; the measured figures above are what the goal is judged by.
    EXPECT_LT(on1.delayMs, 500);
    EXPECT_LT(off1.delayMs, 500);
    EXPECT_LT(on2.delayMs, 500);
    EXPECT_LT(off2.delayMs, 500);
}

TEST_F(ToneEndToEnd, OpenUnpausedPlaysAtOnceAtTheSetVolumeAndCloseSilences) {
    CreateMainWindowTone();
    wave.SetVolume(0x8000);
    const double opened = At([&] { ASSERT_TRUE(wave.Open(false)); });
    RunEventLoop(0.6);
    const double closed = At([&] { EXPECT_TRUE(wave.Close()); });
    EXPECT_FALSE(wave.Opened());
    RunEventLoop(0.3);
    // A closed device can be opened again.
    ASSERT_TRUE(wave.Open(true));
    EXPECT_TRUE(wave.Close());
    recorder.Stop();
    const TSamples s = recorder.Samples();

    const TEdge on = EdgeAfter(s, opened, true);
    const TEdge off = EdgeAfter(s, closed, false);
    ASSERT_NE(on.index, kNone);
    ASSERT_NE(off.index, kNone);
    ASSERT_GT(off.index, on.index + Ms(300));
    // Half volume: half the amplitude, still centred on 0.
    const size_t begin = on.index + Ms(20), end = off.index - Ms(5);
    const auto [low, high] = std::minmax_element(s.begin() + begin, s.begin() + end);
    EXPECT_NEAR(*high, 16320, 1500);
    EXPECT_NEAR(*low, -16320, 1500);
    EXPECT_TRUE(AllSilent(s, off.index, s.size()));
    std::printf("open to sound %.1f ms (%.1f ms into the stream), close to silence %.1f ms\n",
                on.delayMs, on.streamMs, off.delayMs);
}

// Refills keep the pace of playback: with a ring of short buffers the generator is
// asked for one buffer per buffer's length played, not as fast as it can fill.
TEST_F(ToneEndToEnd, RefillsFollowPlayback) {
    CreateMainWindowTone();
    wave.SetBufferSize(4410); // 0.1 s
    ASSERT_TRUE(wave.Open(false));
    EXPECT_EQ(fills, 2) << "refilled before anything could be queued";
    RunEventLoop(1.0);
    const int early = fills;
    RunEventLoop(1.0);
    // Ten buffers played in the second, give or take the server's timing.
    EXPECT_GE(fills - early, 7);
    EXPECT_LE(fills - early, 13);
    EXPECT_TRUE(wave.Close());
    recorder.Stop();
}

// With no data handler the ring plays silence, not the last tone it was given.
TEST_F(ToneEndToEnd, DetachedGeneratorLeavesSilence) {
    CreateMainWindowTone();
    ASSERT_TRUE(wave.Open(false));
    RunEventLoop(0.5);
    const double detached = At([&] { tone.SetWaveOutDevice(nullptr); });
    EXPECT_FALSE(wave.OnData);
    // Both buffers of the ring (0.93 s each) are played and refilled meanwhile.
    RunEventLoop(2.6);
    const double late = Now();
    RunEventLoop(0.3);
    EXPECT_TRUE(wave.Close());
    recorder.Stop();
    const TSamples s = recorder.Samples();
    ASSERT_NE(FindSound(s, recorder.CountAt(detached) - Ms(100)), kNone);
    EXPECT_TRUE(AllSilent(s, recorder.CountAt(late), s.size()));
}

// Two processes that keep both cores busy while they live.
class TBusyLoad {
public:
    explicit TBusyLoad(int processes) {
        for (int i = 0; i < processes; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                volatile unsigned long x = 0;
                for (;;)
                    x = x + 1;
            }
            if (pid > 0) fPids.push_back(pid);
        }
    }
    ~TBusyLoad() {
        for (pid_t pid : fPids) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

private:
    std::vector<pid_t> fPids;
};

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The main window's use: the tone switched on and off as the aim leaves and enters the
// figure, every 50..300 ms, with Pause or Resume in the same state at every aim point
// (100 Hz) in between. Judged on the recording alone: every switch is heard (edges
// alternate), none clicks (no step beyond the sine's own), and no tone run has a
// silent stretch inside it.
class ToneSwitching : public ToneEndToEnd {
protected:
    // Returns the share of switches that clicked.
    double Run(const char* label) {
        const double seconds =
            std::getenv("ZR8_TONE_SECONDS") ? std::atof(std::getenv("ZR8_TONE_SECONDS")) : 10.0;
        CreateMainWindowTone();
        EXPECT_TRUE(wave.Open(true));
        if (!wave.Opened()) return 1;
        RunEventLoop(0.3);
        std::mt19937 random(7);
        std::uniform_int_distribution<int> interval(50, 300);
        std::vector<std::pair<double, bool>> switches; // time, sound on
        bool on = false;
        QTimer sameState; // every aim point calls Pause or Resume in the state it has
        QObject::connect(&sameState, &QTimer::timeout, [&] { on ? wave.Resume() : wave.Pause(); });
        sameState.start(10);
        const double end = Now() + seconds;
        while (Now() < end) {
            on = !on;
            switches.push_back({At([&] { on ? wave.Resume() : wave.Pause(); }), on});
            RunEventLoop(interval(random) / 1000.0);
        }
        sameState.stop();
        if (on) switches.push_back({At([&] { wave.Pause(); }), false});
        RunEventLoop(0.3);
        EXPECT_TRUE(wave.Close());
        recorder.Stop();
        const TSamples s = recorder.Samples();
        if (const char* dump = std::getenv("ZR8_TONE_DUMP")) {
            if (FILE* f = std::fopen(dump, "wb")) {
                std::fwrite(s.data(), 2, s.size(), f);
                std::fclose(f);
            }
        }

        // The steady tone's steepest step, from the longest run.
        std::vector<TEdge> edges;
        for (const auto& [t, sound] : switches)
            edges.push_back(
                EdgeAfter(s, t, sound,
                          edges.empty() || edges.back().index == kNone ? 0 : edges.back().index));
        int steepest = 0;
        for (size_t i = 0; i + 1 < edges.size(); i += 2)
            if (edges[i].index != kNone && edges[i + 1].index != kNone &&
                edges[i + 1].index > edges[i].index + Ms(20))
                steepest = std::max(
                    steepest, LargestStep(s, edges[i].index + Ms(10), edges[i + 1].index - Ms(10)));
        EXPECT_GT(steepest, 1000);

        std::vector<double> onDelays, offDelays;
        int largestSwitchStep = 0, clicks = 0;
        size_t previous = 0;
        for (size_t i = 0; i < edges.size(); ++i) {
            const TEdge& e = edges[i];
            EXPECT_NE(e.index, kNone) << "switch " << i << " not heard";
            EXPECT_GE(e.index, previous) << "switch " << i << " heard out of order";
            if (e.index == kNone || e.index < previous) return 1;
            previous = e.index;
            (switches[i].second ? onDelays : offDelays).push_back(e.delayMs);
            const int step =
                LargestStep(s, e.index > Ms(15) ? e.index - Ms(15) : 0, e.index + Ms(15));
            largestSwitchStep = std::max(largestSwitchStep, step);
            if (step > steepest + 300) ++clicks;
            // No gap: from the end of the fade-in to the start of the fade-out, the tone
            // is at full level in every 2 ms window.
            if (switches[i].second && i + 1 < edges.size() && edges[i + 1].index != kNone &&
                edges[i + 1].index > e.index + Ms(20)) {
                EXPECT_GT(LowestLevel(s, e.index + Ms(8), edges[i + 1].index - Ms(8)), 12000)
                    << "gap in the tone run after switch " << i;
            }
        }
        std::printf("%s: %zu switches; Resume to audible median %.1f ms worst %.1f ms; "
                    "Pause to silent median %.1f ms worst %.1f ms; largest step at a switch %d, "
                    "the sine's own %d; %d switches clicked, %d written late\n",
                    label, switches.size(), Median(onDelays),
                    *std::max_element(onDelays.begin(), onDelays.end()), Median(offDelays),
                    *std::max_element(offDelays.begin(), offDelays.end()), largestSwitchStep,
                    steepest, clicks, wave.LateSwitches());
        // A switch the device itself found written late (a stall) may click; others may not.
        return double(std::max(0, clicks - wave.LateSwitches())) / double(switches.size());
    }
};

// A switch is written 20 ms ahead of the play position; one that reaches the server
// later than that (the machine stalls all CPUs now and then) enters its fade late and
// may click. The device counts those; of the others a small share may still be
// misjudged by the click measure. The figures are printed.
TEST_F(ToneSwitching, QuietMachine) {
    EXPECT_LE(Run("quiet"), 0.05);
}

// Under load gaps are ruled out as on a quiet machine; late switches are reported.
TEST_F(ToneSwitching, UnderLoad) {
    TBusyLoad load(2);
    Run("two busy processes");
}

// Every pitch the settings allow is carried: 10 000 Hz is heard at 10 000 Hz.
TEST_F(ToneEndToEnd, HighestPitchIsHeardRight) {
    CreateMainWindowTone();
    tone.SetFrequency(0, 10000.0f);
    ASSERT_TRUE(wave.Open(false));
    RunEventLoop(0.8);
    EXPECT_TRUE(wave.Close());
    recorder.Stop();
    const TSamples s = recorder.Samples();
    const size_t on = FindSound(s, 0);
    ASSERT_NE(on, kNone);
    EXPECT_NEAR(Pitch(s, on + Ms(20), on + Ms(500), kRate), 10000.0, 50.0);
}

} // namespace
