// The target view at full-HD size with a 1000-point trace and 10 breaches: one
// new trace point with its line drawn straight onto the screen image, the same at
// the trace's length limit (the steady state: every point drops the oldest), and a
// full recomposition.
#include "targets/TTraining8Target.h"
#include "view/TSimpleTarget.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {
// A wandering aim over the figure eight, green on the figure and red off it.
void AddAimPoint(TSimpleTarget& v, int i, bool redraw) {
    const double a = i * 0.031;
    const double x = 45 * std::sin(a) + 3 * std::sin(i * 0.7);
    const double y = 22 * std::sin(2 * a) + 3 * std::cos(i * 0.9);
    v.AddTracePoint(x, y, false, (i / 40) % 3 == 0 ? 0x0000FF : 0x00FF00, redraw);
}

struct FullHdView {
    TTraining8Target eight;
    TSimpleTarget view;
    int next = 0;
    explicit FullHdView(int limit = 1000) {
        view.SetTarget(&eight);
        view.SetTraceWidth(0.5);
        view.SetMaxTraceLength(limit);
        view.resize(1920, 1080);
        view.show();
        Fill();
    }
    // A 1000-point trace, the breaches, and the picture composed.
    void Fill() {
        view.Clear(true, false);
        for (int i = 0; i < 1000; ++i)
            AddAimPoint(view, next++, false);
        for (int b = 0; b < 10; ++b)
            view.AddBreach(8 * std::cos(b), 8 * std::sin(b), 0, b == 9, false);
        view.ScreenImage();
    }
};
} // namespace

// An ordinary append below the limit: the new line drawn, nothing dropped. The
// trace goes back to 1000 points (untimed) every 1000 points.
static void BM_AddTracePoint(benchmark::State& state) {
    FullHdView v(0);
    // The first incremental line gives the screen image its own pixels.
    AddAimPoint(v.view, v.next++, true);
    for (auto _ : state) {
        AddAimPoint(v.view, v.next++, true);
        benchmark::DoNotOptimize(v.view.ScreenImage().constBits());
        if (v.view.TraceLength() >= 2000) {
            state.PauseTiming();
            v.Fill();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_AddTracePoint)->Unit(benchmark::kMicrosecond);

// The steady state: at the trace limit every new point drops the oldest line, whose
// pixels show what lies under the trace again where no newer line covers them. The
// cost of one point with the repaint that follows it (the first point builds the
// view's map of which line each pixel shows, untimed).
static void BM_PointAtTheLimitWithRepaint(benchmark::State& state) {
    FullHdView v;
    AddAimPoint(v.view, v.next++, true);
    v.view.ScreenImage();
    for (auto _ : state) {
        AddAimPoint(v.view, v.next++, true);
        benchmark::DoNotOptimize(v.view.ScreenImage().constBits());
    }
}
BENCHMARK(BM_PointAtTheLimitWithRepaint)->Unit(benchmark::kMicrosecond);

static void BM_Recompose(benchmark::State& state) {
    FullHdView v;
    for (auto _ : state) {
        v.view.Repaint();
        benchmark::DoNotOptimize(v.view.ScreenImage().constBits());
    }
}
BENCHMARK(BM_Recompose)->Unit(benchmark::kMillisecond);

// One shot on the picture: a fast breach drawn straight onto the screen image and
// the trace clip (the client minus every breach's disc) rebuilt, with 10
// breaches already there.
static void BM_FastBreach(benchmark::State& state) {
    FullHdView v;
    int shot = 0;
    for (auto _ : state) {
        v.view.AddBreachFast(20 * std::cos(shot * 0.3), 20 * std::sin(shot * 0.3), 0, true);
        ++shot;
        state.PauseTiming();
        v.view.Clear(true, false);
        for (int b = 0; b < 10; ++b)
            v.view.AddBreach(8 * std::cos(b), 8 * std::sin(b), 0, false, false);
        v.view.ScreenImage();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FastBreach)->Unit(benchmark::kMicrosecond);

// The widgets need an application for their whole life, which ends before Qt's
// own globals go.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
