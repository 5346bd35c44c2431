// Arbitrary transfer sequences into the sensor driver under every protocol
// family: no crash, no read or write outside a buffer, whatever the sizes
// the headers announce. Input: byte 0 picks the family, then records of a
// 2-byte length and that many transfer bytes.
#include "sensor/TZRUsb.h"
#include "tests/support/TFakeZrPhy.h"

#include <cmath>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint16_t families[] = {1, 2, 10, 11, 16, 17, 18, 19, 0};
    if (size < 1) return 0;
    const uint16_t major = families[data[0] % std::size(families)];
    TZRUsb zr;
    auto owned = std::make_unique<TFakeZrPhy>(2, 31, major);
    TFakeZrPhy* phy = owned.get();
    zr.ConnectTo(std::move(owned));
    zr.Open();
    zr.SetWorkingDistance(7000);
    zr.OnNewPoint = [](TOrvanCustomDevice*, TQueuedPoint_V1* q) {
        auto packet = static_cast<const TZRDataPacket*>(q->ExtraData);
        if (!packet) std::abort();
        if (packet->Bitmap && packet->Bitmap->Pixels.size() !=
                                  size_t(packet->Bitmap->Width) * size_t(packet->Bitmap->Height))
            std::abort();
    };
    size_t at = 1;
    while (at + 2 <= size) {
        size_t len = data[at] | (data[at + 1] << 8);
        at += 2;
        len = std::min(len, size - at);
        phy->Transfer(data + at, len);
        at += len;
    }
    return 0;
}
