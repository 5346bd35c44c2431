// The packet stream reader on arbitrary bytes: lengths are bounded, nothing
// is read past the stream, and what was read writes back the same way.
#include "sensor/TZrUsbDataPacket.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::stringstream in(std::string(reinterpret_cast<const char*>(data), size));
    TZrUsbDataPacket packet({19, 0});
    try {
        if (!packet.ReadFromStream(in)) return 0;
    } catch (const std::runtime_error&) {
        return 0; // a protocol without a parser
    }
    std::stringstream out;
    packet.WriteToStream(out);
    TZrUsbDataPacket back({19, 0});
    if (!back.ReadFromStream(out)) std::abort();
    if (back.RawPacketSize() != packet.RawPacketSize()) std::abort();
    return 0;
}
