// Cost of one sample through the point filters (two TCheb2 for X and Y and
// one TAngleCheb2 for the tilt run once per sensor frame).
#include "math/TAngleCheb2.h"
#include "math/TCheb2.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Inputs prepared in advance so that only the filter is measured: a slow
// sine, and an angle sweeping across the +-pi seam.
std::vector<double> Samples(bool angle) {
    std::vector<double> v(4096);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = angle ? std::remainder(0.01 * double(i), 2 * std::numbers::pi)
                     : std::sin(0.01 * double(i));
    return v;
}

template <class TFilter> void Run(benchmark::State& state, double cutOff, bool angle) {
    TFilter f;
    f.Init(cutOff, LowPass, 0.5, 2);
    const std::vector<double> input = Samples(angle);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.Filter(input[i]));
        i = (i + 1) & (input.size() - 1);
    }
}

} // namespace

static void BM_Cheb2Filter(benchmark::State& state) {
    Run<TCheb2>(state, 0.15, false);
}
BENCHMARK(BM_Cheb2Filter);

static void BM_AngleCheb2Filter(benchmark::State& state) {
    Run<TAngleCheb2>(state, 0.025, true);
}
BENCHMARK(BM_AngleCheb2Filter);
