// Arbitrary transfer sequences into the sensor driver under every protocol
// family: no crash, no read or write outside a buffer, whatever the sizes
// the headers announce. Input: byte 0 picks the family, then records. A
// record whose first byte is even is one raw transfer (2-byte length, then
// that many bytes). An odd one is a whole frame with a consistent total size
// and picture side (side, picture format, chunk size, then header and
// picture bytes), so that every picture format is reached in a short run.
#include "sensor/TZRUsb.h"
#include "tests/support/TFakeZrPhy.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct TInput {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    // Up to n bytes of input, padded with a pattern when the input runs out.
    std::vector<uint8_t> Bytes(size_t n) {
        std::vector<uint8_t> out(n);
        for (size_t i = 0; i < n; ++i)
            out[i] = at < size ? data[at++] : uint8_t(i * 31);
        return out;
    }
};

void PutWord(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

struct TFrameFuzz {
    uint16_t major;
    TFakeZrPhy* phy;
    std::vector<int> sides; // picture side of each delivered point, -1 without picture

    void Raw(TInput& in) {
        size_t len = in.Byte() | (in.Byte() << 8);
        len = std::min(len, in.size - in.at);
        phy->Transfer(in.data + in.at, len);
        in.at += len;
    }

    void Frame(TInput& in) {
        const uint32_t H = TZrUsbDataPacket::HeaderLength(major);
        const uint32_t side = in.Byte();
        const uint8_t format = in.Byte() % 5;
        const size_t chunk = 64 + size_t(in.Byte()) * 16;
        const uint32_t n = side * side;
        const uint32_t picture[] = {n, n + 16, n / 2, n / 2 + 16, uint32_t(in.Byte() * 7)};
        const uint32_t extra = picture[format] + (major == 19 ? 16 : 0);
        std::vector<uint8_t> header = in.Bytes(std::max<uint32_t>(H, 1));
        std::vector<uint8_t> data = in.Bytes(extra);
        if (major == 19) {
            for (int i = 0; i < 4; ++i)
                header[size_t(i)] = uint8_t((H + extra) >> (8 * i));
            PutWord(data, 4, side);
        } else if (H) {
            PutWord(header, 1, H + extra);
            if (major == 1)
                PutWord(header, 11, side);
            else
                header[9] = uint8_t(side);
        }
        std::vector<uint8_t> transfer(1, 0);
        transfer.insert(transfer.end(), header.begin(), header.end());
        phy->Transfer(transfer);
        sides.clear(); // points of earlier frames are not this frame's
        uint8_t index = 1;
        for (size_t at = 0; at < data.size(); at += chunk) {
            transfer.assign(1, index);
            index = index == 255 ? 1 : index + 1; // 0 would start a new frame
            transfer.insert(transfer.end(), data.begin() + long(at),
                            data.begin() + long(std::min(data.size(), at + chunk)));
            phy->Transfer(transfer);
        }
        // A recognised picture format always gives the picture of its side.
        if (!sides.empty() && format < 4 && side > 0 && picture[format] > 0 &&
            sides.back() != int(side))
            std::abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint16_t families[] = {1, 2, 10, 11, 16, 17, 18, 19, 0};
    if (size < 1) return 0;
    const uint16_t major = families[data[0] % std::size(families)];
    TZRUsb zr;
    auto owned = std::make_unique<TFakeZrPhy>(2, 31, major);
    TFrameFuzz fuzz{major, owned.get(), {}};
    zr.ConnectTo(std::move(owned));
    zr.Open();
    zr.SetWorkingDistance(7000);
    zr.OnNewPoint = [&fuzz](TOrvanCustomDevice*, TQueuedPoint_V1* q) {
        auto packet = static_cast<const TZRDataPacket*>(q->ExtraData);
        if (!packet) std::abort();
        const auto& bitmap = packet->Bitmap;
        if (bitmap && (bitmap->Width != bitmap->Height ||
                       bitmap->Pixels.size() != size_t(bitmap->Width) * size_t(bitmap->Height)))
            std::abort();
        // Valid exactly when the target was found at a finite position.
        if (q->valid != (packet->IsImageFound() && std::isfinite(packet->X) && std::isfinite(packet->Y)))
            std::abort();
        if (q->valid && !(std::isfinite(q->xmm) && std::isfinite(q->ymm))) std::abort();
        if (!q->valid && !std::isnan(q->xmm)) std::abort();
        fuzz.sides.push_back(bitmap ? bitmap->Width : -1);
    };
    TInput in{data, size, 1};
    while (in.More()) {
        if (in.Byte() % 2 == 0)
            fuzz.Raw(in);
        else
            fuzz.Frame(in);
    }
    return 0;
}
