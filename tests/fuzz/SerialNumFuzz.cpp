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

    // Random text rarely parses: the input bytes as serial numbers must print
    // in forms that parse back to the same value.
    if (size >= 8) {
        TSerialNum v;
        for (int i = 0; i < 8; ++i)
            v.b[i] = data[i];
        if (!v.IsWireless() && !(v.IsSsid() ? v.SameAs(v.ToSsid()) : v.SameAs(v.ToStr())))
            std::abort();
        TSerialNum fromHex, fromCode;
        if (fromHex.FromHex(v.ToHex()) != v.IsOk() || !fromHex.SameAs(v)) std::abort();
        if (!v.IsWireless() && (!fromCode.FromCode128(v.Code128()) || !fromCode.SameAs(v)))
            std::abort();
        TWirelessSerialNum ws{uint8_t(data[0] % 9), uint16_t(data[1] | (data[2] << 8))};
        TSerialNum wireless = TSerialNum::Wireless(ws);
        if (!wireless.IsWireless() || !wireless.IsOk() || !wireless.SameAs(wireless.ToStr()))
            std::abort();
        TWirelessSerialNum back;
        if (!back.FromCode128(ws.Code128()) || back.bModel != ws.bModel ||
            back.wSerial != ws.wSerial)
            std::abort();
        if (WordToCode128(ws.wSerial).size() != 3) std::abort();
    }
    return 0;
}
