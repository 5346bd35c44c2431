// One read of the driver device's data stream, as a hostile server could send
// it: the record walk never reads outside the buffer, delivers payloads that lie
// wholly inside it, in order, and stops at the first record of another type.
#include "transport/TCustomUsbDevice.h"
#include "transport/TDriverDeviceProtocol.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > DriverDevice::MaxDataMessage) return 0;
    static TQueueDispatcher dispatcher;
    static TCustomUsbDevice device("/fuzz.sock", dispatcher);
    auto buffer = std::make_unique<uint8_t[]>(size);
    if (size) std::memcpy(buffer.get(), data, size);
    const uint8_t* begin = buffer.get();
    const uint8_t* expected = begin; // where the next record must start
    auto check = [&](const void* payload, uint32_t n) {
        auto p = static_cast<const uint8_t*>(payload);
        if (p != expected + DriverDevice::RecordHeadSize) std::abort();
        if (n > size || p + n > begin + size) std::abort();
        if (expected[0] != DriverDevice::RecordData && expected[0] != DriverDevice::RecordEvent)
            std::abort();
        expected = p + n;
    };
    device.OnData = [&](TCustomUsbDevice*, const void* p, uint32_t n, uint8_t) { check(p, n); };
    device.OnEvent = [&](TCustomUsbDevice*, const void* p, uint32_t n) { check(p, n); };
    device.ProcessReadBuffer(std::move(buffer), uint32_t(size));
    return 0;
}
