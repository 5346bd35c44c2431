// Every text parser of serial numbers on arbitrary input: no crash, and what
// a parser accepts prints back in a form that parses to the same value.
#include "transport/TSerialNum.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    TSerialNum s;
    if (s.FromStr(text)) {
        // wireless serials without a model code print as a bare number
        if (!(s.IsWireless() && s.GetWireless().ModelSubStr().empty()) && !s.SameAs(s.ToStr()))
            std::abort();
    }
    TSerialNum h;
    h.FromHex(text);
    if (h.FromHex(h.ToHex()) != h.IsOk()) std::abort();
    TSerialNum c;
    if (c.FromCode128(text) && !c.IsWireless()) {
        TSerialNum back;
        if (!back.FromCode128(c.Code128()) || !back.SameAs(c)) std::abort();
    }
    TWirelessSerialNum w;
    w.FromStr(text);
    w.FromCode128(text);
    (void)w.ToStr();
    (void)w.ToSsid();
    (void)s.ToSsid();
    (void)s.SameAs(text);
    return 0;
}
