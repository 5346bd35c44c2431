// The request text parser on arbitrary input: no crash, and an accepted text
// gives a request whose own text parses back to the same request.
#include "transport/TVendorRequest.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    TVendorRequest r(0x40, 1, 2, 3, 0, 0);
    if (r.FromStr(text)) {
        TVendorRequest back(0xC0, 0, 0, 0, 0, 0);
        if (!back.FromStr(r.ToStr()) || back.Image() != r.Image()) std::abort();
        (void)r.InfoStr();
    }
    // the raw image form reads only the bytes present
    TVendorRequest raw(data, size);
    if (raw.Request().wLength < 64) (void)raw.InfoStr();
    return 0;
}
