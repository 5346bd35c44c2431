// The running program's figures while it aims with the simulated sensor (run under an X
// display, e.g. xvfb-run): latency from a frame leaving the simulator to the paint of
// the view that shows its trace line; CPU use at 100 Hz; resident memory after one
// minute against later, the recording excluded. Not a Google Benchmark: these are
// distributions and totals over whole runs.
//
//   bench_aiming [--latency-seconds N] [--cpu-seconds N] [--memory-minutes N]
#include "app/TForm1.h"
#include "sensor/TZRUsb.h"
#include "sim/TSimRunner.h"
#include "transport/TQueuedPoint_V1.h"
#include "view/TSimpleTarget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double ResidentMiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void Report(const char* what, std::vector<double> v, const char* unit) {
    if (v.empty()) {
        std::printf("%s: no samples\n", what);
        return;
    }
    std::sort(v.begin(), v.end());
    std::printf("%s: %zu samples, median %.2f %s, 99th %.2f %s, worst %.2f %s\n", what, v.size(),
                v[v.size() / 2], unit, v[v.size() * 99 / 100], unit, v.back(), unit);
}

// Times every paint of the view, taken once the paint has run.
class TPaintClock : public QObject {
public:
    explicit TPaintClock(std::function<void(double)> painted) : fPainted(std::move(painted)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || fInside) return false;
        fInside = true;
        watched->event(event);
        fInside = false;
        fPainted(Now());
        return true;
    }

private:
    std::function<void(double)> fPainted;
    bool fInside = false;
};

// Runs the event loop as the program does (QTest::qWait sleeps 10 ms between batches of
// events, which would add to every latency measured here).
void Run(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    check.start(20);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!done()) loop.exec();
    return done();
}

QString MakePrivateFolder(const QString& path) {
    QDir().mkpath(path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

std::unique_ptr<TForm1> ShowForm(const QTemporaryDir& dir, const std::string& simFolder) {
    auto form =
        std::make_unique<TForm1>(TForm1Options{dir.path() + "/Zr8.reg", {simFolder}}, nullptr);
    form->resize(1280, 800);
    form->show();
    form->activateWindow();
    if (!QTest::qWaitForWindowExposed(form.get())) std::printf("the window was not shown\n");
    return form;
}

bool WaitAiming(TForm1& form) {
    return RunUntil([&] { return form.Sensor().Connected() && form.Sensor().Started(); }, 30000);
}

// Frame leaving the in-process simulator -> the view's paint that shows its line.
void MeasureLatency(const QTemporaryDir& dir, int seconds) {
    const std::string simFolder = MakePrivateFolder(dir.path() + "/sim-latency").toStdString();
    std::mutex lock;
    std::unordered_map<uint16_t, double> sent; // frame index -> time it left
    TSimRunner::TOptions o;
    o.Folder = simFolder;
    TSimRunner sim(o);
    sim.OnFrame = [&](const TSimTruth& t) {
        std::lock_guard<std::mutex> g(lock);
        sent[t.Index] = Now();
    };
    auto form = ShowForm(dir, simFolder);
    std::string error;
    if (!sim.Start(&error)) {
        std::printf("simulator: %s\n", error.c_str());
        return;
    }
    if (!WaitAiming(*form)) {
        std::printf("the window did not start aiming\n");
        return;
    }
    std::vector<double> toPipeline, toPaint;
    std::vector<double> pending; // frame times of points drawn since the last paint
    size_t recorded = 0;
    form->OnPointShown = [&](const TQueuedPoint_V1& P) {
        // Only points that drew a line wait for a paint (later points off the blank draw
        // nothing).
        const bool drawn = form->Trace().size() != recorded;
        recorded = form->Trace().size();
        double t = 0;
        {
            std::lock_guard<std::mutex> g(lock);
            auto i = sent.find(uint16_t(P.dwSampleCounter));
            if (i == sent.end()) return;
            t = i->second;
        }
        toPipeline.push_back((Now() - t) * 1000);
        if (drawn) pending.push_back(t);
    };
    TPaintClock clock([&](double painted) {
        for (double t : pending)
            toPaint.push_back((painted - t) * 1000);
        pending.clear();
    });
    form->View()->installEventFilter(&clock);
    Run(seconds * 1000);
    form->View()->removeEventFilter(&clock);
    form->OnPointShown = nullptr;
    Report("frame -> pipeline", toPipeline, "ms");
    Report("frame -> paint of its trace line", toPaint, "ms");
}

pid_t StartSimulatorProgram(const std::string& folder) {
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM); // goes with the bench, however it ends
        const std::string program = ZR8_SIM_PROGRAM;
        execl(program.c_str(), program.c_str(), "--folder", folder.c_str(), "--seed", "11",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// CPU of this process (window, drawing, sensor stack) while a 100 Hz simulator in its
// own process streams into it; resident memory over the run, the recording excluded.
void MeasureCpuAndMemory(const QTemporaryDir& dir, int cpuSeconds, int memoryMinutes) {
    const std::string simFolder = MakePrivateFolder(dir.path() + "/sim-cpu").toStdString();
    auto form = ShowForm(dir, simFolder);
    const pid_t sim = StartSimulatorProgram(simFolder);
    if (!WaitAiming(*form)) {
        std::printf("the window did not start aiming\n");
        kill(sim, SIGTERM);
        waitpid(sim, nullptr, 0);
        return;
    }
    size_t points = 0;
    form->OnPointShown = [&](const TQueuedPoint_V1&) { ++points; };
    Run(2000); // settle
    const double cpu0 = CpuSeconds(), wall0 = Now();
    const size_t points0 = points;
    Run(cpuSeconds * 1000);
    const double cpu = CpuSeconds() - cpu0, wall = Now() - wall0;
    std::printf("CPU at %.0f points/s: %.2f %% of one core over %.0f s\n",
                double(points - points0) / wall, 100 * cpu / wall, wall);

    auto recording = [&] {
        return double(form->Trace().capacity() * sizeof(TReplayPoint)) / (1024.0 * 1024.0);
    };
    const double start = wall0 - 2;
    Run(int(std::max(0.0, 60 - (Now() - start)) * 1000));
    const double rss1 = ResidentMiB() - recording();
    std::printf("resident after 1 min: %.2f MiB (recording %.3f MiB excluded)\n", rss1,
                recording());
    double peak = rss1;
    while (Now() - start < memoryMinutes * 60.0) {
        Run(10000);
        peak = std::max(peak, ResidentMiB() - recording());
    }
    const double rssEnd = ResidentMiB() - recording();
    std::printf("resident after %d min: %.2f MiB (recording %.3f MiB excluded), highest %.2f "
                "MiB; growth %.2f MiB\n",
                memoryMinutes, rssEnd, recording(), peak, rssEnd - rss1);
    form.reset();
    kill(sim, SIGTERM);
    waitpid(sim, nullptr, 0);
}

} // namespace

int main(int argc, char** argv) {
    int latencySeconds = 15, cpuSeconds = 60, memoryMinutes = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--latency-seconds")) latencySeconds = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--cpu-seconds")) cpuSeconds = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--memory-minutes")) memoryMinutes = std::atoi(argv[i + 1]);
    }
    // Private folders: no sensor, settings or audio server of the user is touched.
    QTemporaryDir dir;
    MakePrivateFolder(dir.path() + "/run");
    qputenv("XDG_RUNTIME_DIR", (dir.path() + "/run").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("ZR8_BENCH_AUDIO"))
        qputenv("PULSE_SERVER", "unix:/nonexistent/zr8-no-audio");
    QApplication app(argc, argv);
    if (latencySeconds > 0) MeasureLatency(dir, latencySeconds);
    if (cpuSeconds > 0) MeasureCpuAndMemory(dir, cpuSeconds, memoryMinutes);
    return 0;
}
