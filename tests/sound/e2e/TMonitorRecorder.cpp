/*
 * Runs parec on the null sink's monitor with its output captured, and a reader thread turns the
 * raw bytes into 16-bit samples. After each read it appends an arrival holding the steady-clock
 * time and the total sample count so far, so arrivals grow in both time and count, which CountAt
 * and ArrivalOf rely on. fLock guards both vectors between the reader and the test thread. Stop
 * must end parec before joining, because the reader only returns when read reports the end of the
 * pipe.
 */
#include "TMonitorRecorder.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <unistd.h>

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool TMonitorRecorder::Start(const std::string& server) {
    const bool started =
        fParec.Start({"parec", "--server=" + server, "-d", "ci_sink.monitor", "--latency-msec=20",
                      "--format=s16le", "--rate=" + std::to_string(kRate), "--channels=1", "--raw"},
                     true);
    if (!started) return false;
    fReader = std::thread([this] { ReadLoop(); });
    return true;
}

void TMonitorRecorder::ReadLoop() {
    char buffer[65536];
    size_t pending = 0; // a byte of a sample split across two reads
    char carry = 0;
    for (;;) {
        const ssize_t n = read(fParec.OutputFd(), buffer + pending, sizeof buffer - pending);
        if (n <= 0) return; // parec ended or was stopped
        const double t = Now();
        // A read may end inside a sample: its odd byte is kept in carry and put back at the front,
        // and the next read lands just after it. For example, 5 bytes give two samples and carry
        // one; 3 more bytes then make 4, which gives two samples.
        if (pending) buffer[0] = carry;
        const size_t bytes = pending + static_cast<size_t>(n);
        std::lock_guard lock(fLock);
        for (size_t i = 0; i + 1 < bytes; i += 2) {
            int16_t s;
            std::memcpy(&s, buffer + i, 2);
            fSamples.push_back(s);
        }
        pending = bytes % 2;
        if (pending) carry = buffer[bytes - 1];
        fArrivals.push_back({t, fSamples.size()});
    }
}

bool TMonitorRecorder::WaitForData(double timeoutSeconds) {
    const double end = Now() + timeoutSeconds;
    while (Now() < end) {
        {
            std::lock_guard lock(fLock);
            // kRate / 10 is 4410 samples, 0.1 s of data.
            if (fSamples.size() > kRate / 10) return true;
        }
        usleep(10000);
    }
    return false;
}

void TMonitorRecorder::Stop() {
    fParec.Stop(); // the reader then sees the end of the pipe
    if (fReader.joinable()) fReader.join();
    fParec.CloseOutput();
}

std::vector<int16_t> TMonitorRecorder::Samples() {
    std::lock_guard lock(fLock);
    return fSamples;
}

size_t TMonitorRecorder::CountAt(double t) {
    std::lock_guard lock(fLock);
    size_t count = 0;
    for (const TArrival& a : fArrivals) {
        // Arrivals are in time order, so the first later one ends the search; with none by t the
        // count is 0.
        if (a.time > t) break;
        count = a.count;
    }
    return count;
}

double TMonitorRecorder::ArrivalOf(size_t index) {
    std::lock_guard lock(fLock);
    // Finds the first read whose total count exceeds index, which is the read that delivered that
    // sample. With counts 100 and 250, index 99 maps to the first read and index 100 to the
    // second. If the sample never arrived, 1e300 is returned.
    const auto it = std::upper_bound(fArrivals.begin(), fArrivals.end(), index,
                                     [](size_t i, const TArrival& a) { return i < a.count; });
    return it == fArrivals.end() ? 1e300 : it->time;
}
