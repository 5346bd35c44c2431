/*
 * Owns one simulated device, the server that exposes it on a socket path and the thread that runs
 * that server. Start builds the device before the server because the server is handed the device,
 * then starts the thread. Command and Call move work onto that thread through Post and block until
 * it is done. Record runs on the server thread and feeds the truth log, the user callback and the
 * deque guarded by fLock.
 */
#include "sim/TSimRunner.h"

#include "sim/TSimCommand.h"

#include <future>
#include <sstream>
#include <sys/stat.h>

TSimRunner::TSimRunner(TOptions options) : fOptions(std::move(options)) {}

TSimRunner::~TSimRunner() {
    Stop();
}

bool TSimRunner::Start(std::string* error) {
    std::string message;
    auto fail = [&](const std::string& m) {
        if (error) *error = m;
        return false;
    };
    if (Running()) return fail("already running");
    const TSimPreset* preset = FindSimPreset(fOptions.Preset);
    if (!preset) return fail("unknown preset " + fOptions.Preset);
    if (fOptions.Folder.empty()) return fail("no folder for the socket");
    // The result is not checked, so a folder that already exists is accepted.
    mkdir(fOptions.Folder.c_str(), 0700);
    std::string folder = fOptions.Folder;
    if (folder.back() != '/') folder += '/';
    fSocketPath = folder + fOptions.Name + ".sock";
    fDevice = std::make_unique<TSimDevice>(*preset, fOptions.Seed, fOptions.Fps);
    fServer = std::make_unique<TSimServer>(*fDevice, fSocketPath, fOptions.Paced);
    if (!fServer->Listen(message)) {
        fServer.reset();
        return fail(message);
    }
    if (!fOptions.TruthLog.empty()) {
        fLog = std::fopen(fOptions.TruthLog.c_str(), "w");
        if (!fLog) {
            fServer.reset();
            return fail("cannot write " + fOptions.TruthLog);
        }
    }
    // Set before the thread starts, so the server never runs with it unset.
    fServer->OnFrame = [this](const TSimTruth& t) { Record(t); };
    fThread = std::thread([this] { fServer->Run(); });
    return true;
}

void TSimRunner::Stop() {
    if (!fThread.joinable()) return;
    fServer->Stop();
    fThread.join();
    fServer.reset();
    if (fLog) std::fclose(fLog);
    fLog = nullptr;
}

// Runs on the server thread. The file is flushed after every frame so readers see each line as
// soon as its frame is sent. OnFrame is called before fLock is taken.
void TSimRunner::Record(const TSimTruth& t) {
    if (fLog) {
        const std::string line = t.ToJson();
        std::fprintf(fLog, "%s\n", line.c_str());
        std::fflush(fLog);
    }
    if (OnFrame) OnFrame(t);
    {
        std::lock_guard<std::mutex> lock(fLock);
        fTruth.push_back(t);
        while (fTruth.size() > fOptions.TruthKept)
            fTruth.pop_front();
        ++fFrames;
    }
    // Notified after the lock is released, so woken waiters can take it at once.
    fFrameSignal.notify_all();
}

void TSimRunner::Call(const std::function<void(TSimDevice&)>& call) {
    if (!Running()) return;
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    // Capturing by reference works only because finished.wait() keeps this stack frame alive until
    // the posted work has run.
    fServer->Post([&](TSimDevice& d) {
        call(d);
        done.set_value();
    });
    finished.wait();
}

std::string TSimRunner::Command(const std::string& line) {
    if (!Running()) return "error: not running";
    std::string reply;
    Call([&](TSimDevice& d) { reply = ApplySimCommand(d, line); });
    return reply;
}

void TSimRunner::SetCant(double degrees) {
    std::ostringstream s;
    // 17 significant digits make the text parse back to the same double.
    s.precision(17);
    s << "cant " << degrees;
    Command(s.str());
}

void TSimRunner::SetPath(const std::vector<TSimPathPoint>& path) {
    Call([path](TSimDevice& d) { d.Sensor().Shooter().SetPath(path); });
}

std::vector<TSimTruth> TSimRunner::TakeTruth() {
    std::lock_guard<std::mutex> lock(fLock);
    std::vector<TSimTruth> out(fTruth.begin(), fTruth.end());
    fTruth.clear();
    return out;
}

uint64_t TSimRunner::FramesSent() const {
    std::lock_guard<std::mutex> lock(fLock);
    return fFrames;
}

bool TSimRunner::WaitForFrames(uint64_t n, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(fLock);
    return fFrameSignal.wait_for(lock, timeout, [&] { return fFrames >= n; });
}
