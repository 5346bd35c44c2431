#pragma once
#include "TChildProcess.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Seconds on the steady clock, the time base of every timestamp in these tests.
double Now();

// Records the null sink's monitor with parec (44100 Hz, mono, 16 bits) and notes when
// each piece of sound reached the recorder.
class TMonitorRecorder {
public:
    static constexpr int kRate = 44100;

    ~TMonitorRecorder() { Stop(); }
    bool Start(const std::string& server);
    // True once sound data flows (the monitor streams silence while nothing plays).
    bool WaitForData(double timeoutSeconds);
    void Stop();

    // Samples recorded so far (a copy).
    std::vector<int16_t> Samples();
    // How many samples had reached the recorder at time t.
    size_t CountAt(double t);
    // When the recorder received the sample with this index.
    double ArrivalOf(size_t index);

private:
    struct TArrival {
        double time;
        size_t count; // samples received up to and including this read
    };
    void ReadLoop();

    TChildProcess fParec;
    std::thread fReader;
    std::mutex fLock;
    std::vector<int16_t> fSamples;
    std::vector<TArrival> fArrivals;
};
