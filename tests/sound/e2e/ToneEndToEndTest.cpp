// The tone as the main window plays it, recorded from a private PulseAudio server.

#include "TMonitorRecorder.h"
#include "TPulseServer.h"
#include "ToneAnalysis.h"
#include "sound/TSoundFrequency.h"
#include "sound/TWaveOutDevice.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>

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
        wave.SetSampleRate(11025);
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
    TEdge EdgeAfter(const TSamples& s, double t, bool sound) {
        TEdge e;
        const size_t before = recorder.CountAt(t);
        e.index = sound ? FindSound(s, before) : FindSilence(s, before);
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
    EXPECT_EQ(QMediaDevices::defaultAudioOutput().id(), "ci_sink");
    EXPECT_FALSE(wave.Name().isEmpty());
    EXPECT_TRUE(wave.Formats() & 0x1) << "11025 Hz mono 8 bits";
    CreateMainWindowTone();

    const double opened = At([&] { ASSERT_TRUE(wave.Open(true)); });
    EXPECT_EQ(wave.Error(), MMSYSERR_NOERROR);
    EXPECT_EQ(fills, 2);
    RunEventLoop(0.4);
    // Long enough to cross both ring buffers (0.93 s each) and refill them.
    const double resume1 = At([&] { wave.Resume(); });
    RunEventLoop(2.6);
    const double pause1 = At([&] { wave.Pause(); });
    RunEventLoop(0.5);
    wave.SetSampleRate(22050); // ignored while open: the pitch stays
    EXPECT_EQ(wave.SampleRate(), 11025);
    const double resume2 = At([&] { wave.Resume(); });
    RunEventLoop(0.4);
    const double pause2 = At([&] { wave.Pause(); });
    RunEventLoop(0.4);
    EXPECT_TRUE(wave.Close());
    EXPECT_EQ(wave.Error(), MMSYSERR_NOERROR);
    EXPECT_EQ(wave.SampleRate(), 11025);
    EXPECT_GE(fills, 4);
    EXPECT_LE(fills, 7);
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

    // Pausing silences it until the next Resume (whose first rising samples lie just
    // before the point where the tone is detected).
    EXPECT_TRUE(AllSilent(s, off1.index, on2.index - Ms(1)));
    EXPECT_TRUE(AllSilent(s, off2.index, s.size()));

    // How the tone starts and stops. Pause and Resume cork and uncork the stream, which
    // cuts the wave wherever it is: a rise or fall of at most half a period (1 ms) and a
    // jump far beyond the steady tone's steepest step is an audible click. Reported, not
    // checked: a fade would be heard only after the queue the server holds, and a queue
    // short enough for a prompt pause gaps on machines whose CPUs stall.
    const int full = PeakLevel(s, begin1, end1);
    const int steepest = LargestStep(s, begin1, end1);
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

// A buffer is refilled once it has been played, not when it has been handed to the
// audio server: with a ring of short buffers, what the generator writes is heard within
// the ring's length.
TEST_F(ToneEndToEnd, BuffersAreRefilledOnceTheyHaveBeenPlayed) {
    CreateMainWindowTone();
    wave.SetBufferSize(1103); // 0.1 s
    ASSERT_TRUE(wave.Open(false));
    EXPECT_EQ(fills, 2) << "refilled before anything could be played";
    RunEventLoop(1.0);
    // Ten buffers played in the second, give or take the server's own latency.
    EXPECT_GE(fills, 2 + 7);
    EXPECT_LE(fills, 2 + 11);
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

} // namespace
