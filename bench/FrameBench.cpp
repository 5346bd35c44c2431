// One sensor frame from its transfer bytes to the delivered point: assembly,
// header parsing, picture decoding and filtering (budget 100 us, aim 5 us).
#include "sensor/TZRUsb.h"
#include "transport/TOrvanCustomPhyDevice.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

// The sensor's side of the wire, as little as the driver needs: the identity
// answers of a protocol version, and transfers handed over as USB delivers them.
class TBenchPhy : public TOrvanCustomPhyDevice {
public:
    explicit TBenchPhy(uint16_t major) {
        fConnectionType = ConnectionTypeUsb;
        fAnswers[64] = {1, 2, 3, 4, 5, 6, 7, 8};  // serial number
        fAnswers[68] = {31, 0, 2, 0};             // firmware, hardware
        fAnswers[69] = {uint8_t(major), 0, 0, 0}; // protocol version
        fAnswers[165] = {uint8_t(major), 0};
        InitDefaults();
    }
    ~TBenchPhy() override { Cleanup(); }
    bool Open() override {
        RaiseConnect();
        return true;
    }
    void Close() override { RaiseDisconnect(); }
    int16_t VendorRequest(uint8_t, uint16_t, uint16_t) override { return 0; }
    int16_t VendorRequestWrite(const void*, uint32_t, uint8_t, uint16_t, uint16_t) override {
        return 0;
    }
    int16_t VendorRequestRead(void* buffer, uint32_t size, uint8_t request, uint16_t, uint16_t,
                              uint32_t& wasRead) override {
        auto it = fAnswers.find(request);
        if (it == fAnswers.end()) return -1;
        wasRead = uint32_t(std::min<size_t>(size, it->second.size()));
        std::copy_n(it->second.begin(), wasRead, static_cast<uint8_t*>(buffer));
        return 0;
    }
    using TOrvanCustomPhyDevice::VendorRequestRead;
    void Transfer(const std::vector<uint8_t>& t) { DataArrived(t.data(), uint32_t(t.size())); }

private:
    std::map<uint8_t, std::vector<uint8_t>> fAnswers;
};

// A little-endian field written at its offset of the header layout.
template <typename T> void Put(std::vector<uint8_t>& b, size_t at, T v) {
    std::memcpy(b.data() + at, &v, sizeof v); // the bench runs on little-endian hosts
}

// The first transfer of a frame (chunk index 0, then the header) of protocol
// 18 or 19 with the target at (x, y), the image state and `extra` picture bytes.
std::vector<uint8_t> FirstTransfer(uint16_t major, uint32_t extra, float x, float y,
                                   uint8_t imageState) {
    std::vector<uint8_t> t;
    if (major == 19) {
        t.assign(1 + 44, 0);
        Put<uint32_t>(t, 1 + 0, 44 + extra);
        Put<uint8_t>(t, 1 + 5, imageState);
        Put<float>(t, 1 + 12, x);
        Put<float>(t, 1 + 16, y);
        Put<uint16_t>(t, 1 + 20, 2050);
        Put<uint16_t>(t, 1 + 22, 2046);
    } else {
        t.assign(1 + 55, 0);
        Put<uint16_t>(t, 1 + 1, uint16_t(55 + extra));
        Put<uint8_t>(t, 1 + 12, imageState);
        Put<float>(t, 1 + 15, x);
        Put<float>(t, 1 + 19, y);
        Put<uint16_t>(t, 1 + 41, 2050);
        Put<uint16_t>(t, 1 + 43, 2046);
        Put<uint8_t>(t, 1 + 52, 4);
    }
    return t;
}

std::vector<uint8_t> Continuation(uint8_t index, const uint8_t* data, size_t size) {
    std::vector<uint8_t> t(size + 1, index);
    std::copy(data, data + size, t.begin() + 1);
    return t;
}

struct TDriver {
    TZRUsb zr;
    TBenchPhy* phy = nullptr;
    double sink = 0;
    int64_t points = 0;

    explicit TDriver(uint16_t major) {
        auto p = std::make_unique<TBenchPhy>(major);
        phy = p.get();
        zr.ConnectTo(std::move(p));
        zr.Open();
        zr.SetWorkingDistance(7000);
        zr.OnNewPoint = [this](TOrvanCustomDevice*, TQueuedPoint_V1* q) {
            sink += q->xmm;
            ++points;
        };
    }
};

void HeaderOnly(benchmark::State& state, uint16_t major) {
    TDriver d(major);
    const std::vector<uint8_t> transfer = FirstTransfer(major, 0, 376.5f, 240.25f, 1);
    for (auto _ : state) {
        d.phy->Transfer(transfer);
        benchmark::DoNotOptimize(d.sink);
    }
    // One delivered point per frame, or the bench measured a dropped frame.
    state.counters["points/frame"] = double(d.points) / double(state.iterations());
}

} // namespace

static void BM_FrameHeaderOnlyProtocol18(benchmark::State& state) {
    HeaderOnly(state, 18);
}
BENCHMARK(BM_FrameHeaderOnlyProtocol18);

static void BM_FrameHeaderOnlyProtocol19(benchmark::State& state) {
    HeaderOnly(state, 19);
}
BENCHMARK(BM_FrameHeaderOnlyProtocol19);

// Protocol 19 with an 80 x 80 8-bit picture: the header transfer and three
// continuation transfers.
static void BM_FramePicture80x80(benchmark::State& state) {
    TDriver d(19);
    const uint32_t extra = 16 + 80 * 80;
    std::vector<uint8_t> pictureData(extra, 90);
    pictureData[4] = 80; // image side in the image header
    pictureData[5] = 0;
    std::vector<std::vector<uint8_t>> transfers{FirstTransfer(19, extra, 376.5f, 240.25f, 1)};
    const uint32_t part = (extra + 2) / 3;
    for (uint32_t at = 0, i = 1; at < extra; at += part, ++i)
        transfers.push_back(
            Continuation(uint8_t(i), pictureData.data() + at, std::min(part, extra - at)));
    for (auto _ : state) {
        for (const auto& t : transfers)
            d.phy->Transfer(t);
        benchmark::DoNotOptimize(d.sink);
    }
    state.counters["points/frame"] = double(d.points) / double(state.iterations());
}
BENCHMARK(BM_FramePicture80x80);
