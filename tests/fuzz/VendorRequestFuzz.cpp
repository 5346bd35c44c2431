// The request text parser on arbitrary input: no crash, and an accepted text
// gives a request whose own text parses back to the same request. Random
// text almost never passes the key check, so the input is also whitened into
// a text with a valid key: that reaches the header and length rules with
// arbitrary decoded bytes.
#include "transport/TVendorRequest.h"

#include <cstdlib>
#include <string>

namespace {

// The input bytes as a whitened text whose final key pair matches.
std::string Whiten(const uint8_t* data, size_t size) {
    const char* hex = "0123456789ABCDEF";
    uint8_t key = 0;
    std::string s;
    auto put = [&](uint8_t x) {
        s += hex[x >> 4];
        s += hex[x & 15];
    };
    for (size_t i = 0; i < size; ++i) {
        put(uint8_t(data[i] ^ key));
        key = uint8_t(uint8_t(data[i] + key) ^ 0xA5);
    }
    put(uint8_t(key ^ 0xFF));
    return s;
}

void ExpectRoundTrip(const TVendorRequest& r) {
    TVendorRequest back(0xC0, 0, 0, 0, 0, 0);
    if (!back.FromStr(r.ToStr()) || back.Image() != r.Image()) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    TVendorRequest r(0x40, 1, 2, 3, 0, 0);
    if (r.FromStr(text)) {
        ExpectRoundTrip(r);
        (void)r.InfoStr();
    }

    // A valid key: accepted exactly when the text is long enough and, with
    // data announced, its length matches.
    TVendorRequest w(0x40, 1, 2, 3, 0, 0);
    const std::string whitened = Whiten(data, size);
    const bool accepted = w.FromStr(whitened);
    if (size >= 9) {
        const size_t wLength = data[7] | (data[8] << 8);
        const bool lengthOk = wLength == 0 || whitened.size() == 2 * wLength + 20;
        if (accepted != lengthOk) std::abort();
        // accepted: the header is replaced; refused: the request is as it was
        if (w.Request().bRequest != (accepted ? data[2] : 1)) std::abort();
        if (accepted) ExpectRoundTrip(w);
    } else if (accepted) {
        std::abort(); // shorter than 20 characters
    }

    // the raw image form reads only the bytes present
    TVendorRequest raw(data, size);
    if (raw.Request().wLength <= 512) { // long texts only slow the run down
        ExpectRoundTrip(raw);
        (void)raw.InfoStr();
    }
    return 0;
}
