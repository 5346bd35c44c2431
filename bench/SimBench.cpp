// The sensor simulator: frames per second it makes unpaced (in memory and
// through its socket to a reader), and the CPU the program's sensor stack alone
// uses while a 100 Hz simulated sensor streams into it (goal under 1 % of one
// core; the simulator runs as its own process so its CPU is not counted).
#include "sensor/TZRUsb.h"
#include "sim/TSimRunner.h"
#include "tests/sim/SimClient.h"
#include "transport/TOrvanUsbPhyDevice.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>

namespace {

double Max(const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end());
}

double CpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace

// One frame of the default preset: the shooter step, the header and its transfers.
static void BM_SimFrameInMemory(benchmark::State& state) {
    TSimSensor sensor(*FindSimPreset("zr19"), 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(sensor.NextFrame());
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_SimFrameInMemory)->UseRealTime();

// Frames a reader takes from the socket of an unpaced simulator.
static void BM_SimFramesUnpacedThroughSocket(benchmark::State& state) {
    TSimTempDir dir;
    TSimRunner::TOptions o;
    o.Folder = dir.path;
    o.Paced = false;
    o.TruthKept = 16;
    TSimRunner sim(o);
    if (!sim.Start()) {
        state.SkipWithError("simulator did not start");
        return;
    }
    uint32_t status, id;
    const int control = SimOpen(sim.SocketPath(), 1, 0, status, id);
    const int data = SimOpen(sim.SocketPath(), 2, id, status, id);
    SimRequest(control, SimVendorMessage(128, 0, 0, 0));
    int64_t frames = 0;
    for (auto _ : state) {
        for (const auto& t : SimRecords(SimRecv(data)))
            frames += t[0] == 0;
    }
    state.SetItemsProcessed(frames);
    close(control);
    close(data);
}
BENCHMARK(BM_SimFramesUnpacedThroughSocket)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The stack: driver-device backend with its reader thread, the dispatcher and
// TZRUsb turning 100 frames a second into points, for three seconds a run.
static void BM_SensorStackCpuAt100Hz(benchmark::State& state) {
    TSimTempDir dir;
    const pid_t sim = fork();
    if (sim == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 2);
        execl(ZR8_SIM_PROGRAM, ZR8_SIM_PROGRAM, "--folder", dir.path.c_str(), "--name", "bench",
              nullptr);
        _exit(127);
    }
    const std::string path = dir.path + "/bench.sock";
    for (int i = 0; i < 500 && access(path.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    std::mutex lock;
    std::condition_variable wake;
    bool queued = false;
    TQueueDispatcher dispatcher;
    dispatcher.OnQueued = [&] {
        std::lock_guard<std::mutex> l(lock);
        queued = true;
        wake.notify_one();
    };
    TZRUsb zr;
    uint64_t points = 0;
    zr.OnNewPoint = [&](TOrvanCustomDevice*, TQueuedPoint_V1*) { ++points; };
    zr.ConnectTo(std::make_unique<TOrvanUsbPhyDevice>(path, dispatcher));
    zr.Open();
    zr.SetWorkingDistance(7000);
    zr.SetModeEx(2, 2, zr.MT9CenterX(), zr.MT9CenterY(), 80, 4);
    zr.Start();
    // The main thread sleeps until a worker hands it something, as an event loop does.
    auto runFor = [&](double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            {
                std::unique_lock<std::mutex> l(lock);
                wake.wait_until(l, end, [&] { return queued; });
                queued = false;
            }
            dispatcher.ProcessPending();
        }
    };
    runFor(0.5);
    for (auto _ : state) {
        const uint64_t before = points;
        const double cpu0 = CpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        runFor(3.0);
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(wall);
        state.counters["cpu_percent"] = 100.0 * (CpuSeconds() - cpu0) / wall;
        state.counters["points_per_s"] = double(points - before) / wall;
    }
    zr.Disconnect();
    kill(sim, SIGTERM);
    waitpid(sim, nullptr, 0);
}
BENCHMARK(BM_SensorStackCpuAt100Hz)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("max", Max)
    ->Unit(benchmark::kSecond);
