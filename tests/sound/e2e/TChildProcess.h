#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

// A helper program started by a test. It is killed when the test process dies, even
// by a crash or a time-out, so that nothing is left running.
class TChildProcess {
public:
    TChildProcess() = default;
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;
    ~TChildProcess() {
        Stop();
        CloseOutput();
    }

    // Starts argv[0] (searched in PATH). With captureOutput its standard output is
    // readable from OutputFd(); standard error goes to /dev/null unless keepErrors.
    bool Start(const std::vector<std::string>& argv, bool captureOutput = false,
               bool keepErrors = false);
    int OutputFd() const { return fOutput; }
    bool Running();
    // SIGTERM, then SIGKILL if it has not ended within the grace period; reaps it.
    void Stop(int graceMs = 3000);
    // SIGKILL at once (a crash, or an unplug that gives the program no warning); reaps it.
    void Kill();
    // After Stop, once nobody reads the output any more.
    void CloseOutput();
    // Waits for the end and returns the exit status, or -1 when killed or timed out.
    int Wait(int timeoutMs);

private:
    pid_t fPid = -1;
    int fOutput = -1;
    int fStatus = -1;
};

// Runs a program to its end (at most timeoutMs) and returns its exit status.
int RunProgram(const std::vector<std::string>& argv, int timeoutMs);
