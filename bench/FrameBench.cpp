// One sensor frame from its transfer bytes to the delivered point: assembly,
// header parsing, picture decoding and filtering (budget 100 us, aim 5 us).
#include "sensor/TZRUsb.h"
#include "tests/sensor/PacketBytes.h"
#include "tests/support/TFakeZrPhy.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

struct TDriver {
    TZRUsb zr;
    TFakeZrPhy* phy = nullptr;
    double sink = 0;

    explicit TDriver(uint16_t major) {
        auto p = std::make_unique<TFakeZrPhy>(2, 31, major);
        phy = p.get();
        zr.ConnectTo(std::move(p));
        zr.Open();
        zr.SetWorkingDistance(7000);
        zr.OnNewPoint = [this](TOrvanCustomDevice*, TQueuedPoint_V1* q) { sink += q->xmm; };
    }
};

void HeaderOnly(benchmark::State& state, uint16_t major) {
    TDriver d(major);
    std::vector<uint8_t> transfer =
        MinimalHeader(major, 0, 376.5f, 240.25f, 1, 2050, 2046).FirstTransfer();
    for (auto _ : state) {
        d.phy->Transfer(transfer);
        benchmark::DoNotOptimize(d.sink);
    }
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
    std::vector<std::vector<uint8_t>> transfers{
        MinimalHeader(19, extra, 376.5f, 240.25f, 1).FirstTransfer()};
    const uint32_t part = (extra + 2) / 3;
    for (uint32_t at = 0, i = 1; at < extra; at += part, ++i)
        transfers.push_back(
            Continuation(uint8_t(i), pictureData.data() + at, std::min(part, extra - at)));
    for (auto _ : state) {
        for (const auto& t : transfers)
            d.phy->Transfer(t);
        benchmark::DoNotOptimize(d.sink);
    }
}
BENCHMARK(BM_FramePicture80x80);
