#pragma once
#include "TChildProcess.h"

#include <string>

// A private PulseAudio server with one null sink, "ci_sink" (mono, 44100 Hz), whose
// monitor source records what is played. It lives in its own runtime directory
// (mode 700), so it meets no other server on the machine, and this process is pointed
// at it through XDG_RUNTIME_DIR and PULSE_SERVER before any audio code runs.
class TPulseServer {
public:
    ~TPulseServer() { Stop(); }
    // Empty on success, else what went wrong.
    std::string Start();
    void Stop();
    const std::string& Address() const { return fAddress; }

private:
    std::string fRuntimeDir;
    std::string fAddress;
    TChildProcess fServer;
};
