#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_operation;

// One connection to the audio server: a PulseAudio context on a threaded main loop.
// Connect gives up after a time-out, so an unreachable server (a dead PULSE_SERVER)
// cannot hang the caller. Calls that touch the context or its streams hold Lock.
class TPulseConnection {
public:
    struct TSink {
        std::string name;
        std::string description;
        uint8_t channels = 0;
    };

    TPulseConnection() = default;
    ~TPulseConnection();
    TPulseConnection(const TPulseConnection&) = delete;
    TPulseConnection& operator=(const TPulseConnection&) = delete;

    bool Connect(uint64_t timeoutUsec = 1500000);
    // The outputs with the server's default first; empty without a server.
    std::vector<TSink> Sinks();

    pa_threaded_mainloop* Loop() const { return fLoop; }
    pa_context* Context() const { return fContext; }
    void Lock();
    void Unlock();
    // With the lock held: sleeps until a callback signals the loop.
    void Wait();
    // With the lock held: waits for an operation to end and releases it.
    void Finish(pa_operation* operation);

private:
    pa_threaded_mainloop* fLoop = nullptr;
    pa_context* fContext = nullptr;
    bool fStarted = false;
};
