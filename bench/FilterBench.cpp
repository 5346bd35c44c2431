// Cost of one sample through the point filters (two TCheb2 for X and Y and
// one TAngleCheb2 for the tilt run once per sensor frame).
#include "math/TAngleCheb2.h"
#include "math/TCheb2.h"

#include <benchmark/benchmark.h>
#include <cmath>

static void BM_Cheb2Filter(benchmark::State& state) {
    TCheb2 f;
    f.Init(0.15, LowPass, 0.5, 2);
    double x = 0;
    for (auto _ : state) {
        x += 0.01;
        benchmark::DoNotOptimize(f.Filter(std::sin(x)));
    }
}
BENCHMARK(BM_Cheb2Filter);

static void BM_AngleCheb2Filter(benchmark::State& state) {
    TAngleCheb2 f;
    f.Init(0.025, LowPass, 0.5, 2);
    double x = 0;
    for (auto _ : state) {
        // sweeps across the +-pi seam every 628 samples
        x += 0.01;
        benchmark::DoNotOptimize(f.Filter(std::remainder(x, 2 * 3.141592653589793)));
    }
}
BENCHMARK(BM_AngleCheb2Filter);
