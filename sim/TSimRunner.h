#pragma once
#include "sim/TSimServer.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A simulated sensor on threads of its own, reachable through its socket like
// any driver device: what `zr8 --simulate` and the tests start in-process.
// Start returns once the socket exists; Stop (or the destructor) removes it,
// which reads as an unplug. Steering and ground truth are thread-safe.
class TSimRunner {
public:
    struct TOptions {
        std::string Preset = "zr19";
        uint64_t Seed = 1;
        int Fps = 100;
        bool Paced = true;
        std::string Folder;           // where the socket goes (created if missing)
        std::string Name = "zr8-sim"; // socket file name without ".sock"
        std::string TruthLog;         // JSON lines of every frame, when not empty
        size_t TruthKept = 100000;    // frames kept for Truth()/TakeTruth()
    };

    explicit TSimRunner(TOptions options);
    ~TSimRunner();
    TSimRunner(const TSimRunner&) = delete;
    TSimRunner& operator=(const TSimRunner&) = delete;

    bool Start(std::string* error = nullptr);
    void Stop();
    bool Running() const { return fThread.joinable(); }
    const std::string& SocketPath() const { return fSocketPath; }
    const TOptions& Options() const { return fOptions; }

    // Steering: the text commands of ApplySimCommand, run on the simulator's
    // thread; waits for the answer.
    std::string Command(const std::string& line);
    void Hold() { Command("hold"); }
    void Leave() { Command("leave"); }
    void Lower() { Command("lower"); }
    void FireNow() { Command("fire"); }
    void SetCant(double degrees);
    void SetPath(const std::vector<TSimPathPoint>& path);
    // Any call on the sensor, run on the simulator's thread; waits for it.
    void Call(const std::function<void(TSimDevice&)>& call);

    // Ground truth of the frames sent since the last TakeTruth (at most TruthKept).
    std::vector<TSimTruth> TakeTruth();
    uint64_t FramesSent() const;
    // Waits until at least n frames have been sent in all; false on time-out.
    bool WaitForFrames(uint64_t n, std::chrono::milliseconds timeout);
    // Called on the simulator's thread for every frame; set before Start.
    std::function<void(const TSimTruth&)> OnFrame;

private:
    void Record(const TSimTruth& t);

    TOptions fOptions;
    std::string fSocketPath;
    std::unique_ptr<TSimDevice> fDevice;
    std::unique_ptr<TSimServer> fServer;
    std::thread fThread;
    std::FILE* fLog = nullptr;
    mutable std::mutex fLock;
    std::condition_variable fFrameSignal;
    std::deque<TSimTruth> fTruth;
    uint64_t fFrames = 0;
};
