/*
 * Converts a wireless device's model index and 16-bit serial to and from a text form, a network
 * name and a 5-character barcode form. ModelCodes maps each index below ModelCount to its code for
 * ToStr, FromStr and ModelSubStr. Code128 and WordToCode128 pack the values into printable
 * characters.
 */
#include "transport/TWirelessSerialNum.h"

#include "transport/THex.h"

#include <cstdio>

namespace {

// The maker's wireless model codes, by model index.
const char* const ModelCodes[TWirelessSerialNum::ModelCount] = {"ZRW", "ZR2W", "SCW", "BIA", "ARC",
                                                                "TRG", "PWR",  "RMT", "HUB"};

// A decimal number of digits only, at most 65535.
bool ParseWord(const std::string& s, uint16_t& value) {
    // value is written only on success. FromStr passes at most 5 characters, so v stays below
    // 100000.
    if (s.empty()) return false;
    uint32_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint32_t(c - '0');
    }
    if (v > 0xFFFF) return false;
    value = uint16_t(v);
    return true;
}

} // namespace

std::string TWirelessSerialNum::ModelSubStr() const {
    // Any index outside the table, UnknownModel included, gives an empty code.
    return bModel < ModelCount ? ModelCodes[bModel] : "";
}

std::string TWirelessSerialNum::ToStr() const {
    std::string code = ModelSubStr();
    std::string serial = std::to_string(wSerial);
    // Example: model 0 with serial 1234 gives "WS-ZRW-1234". With bModel 0xFF the result is just
    // "1234".
    return code.empty() ? serial : "WS-" + code + "-" + serial;
}

bool TWirelessSerialNum::FromStr(const std::string& s) {
    // Only the dash at index 2 is checked, not the two characters before it. An unknown model code
    // still succeeds and sets UnknownModel. At most 5 serial digits are read. Example:
    // "WS-ZR2W-65535" gives model 1 and serial 65535.
    if (s.size() < 3 || s[2] != '-') return false;
    size_t dash = s.find('-', 3);
    if (dash == std::string::npos) return false;
    std::string code = s.substr(3, dash - 3);
    uint16_t serial;
    if (!ParseWord(s.substr(dash + 1, 5), serial)) return false;
    bModel = UnknownModel;
    for (int i = 0; i < ModelCount; ++i)
        if (code == ModelCodes[i]) bModel = uint8_t(i);
    wSerial = serial;
    return true;
}

std::string TWirelessSerialNum::ToSsid() const {
    std::string s = "ORVAN_WS";
    AppendHex(s, uint8_t(wSerial & 0xFF));
    AppendHex(s, uint8_t(wSerial >> 8));
    AppendHex(s, bModel);
    return s;
}

std::string TWirelessSerialNum::Code128() const {
    std::string s;
    // The model is split into two nibbles and the serial into 6, 6 and 4 bits, each lifted into
    // the printable range. Example: serial 1234 = 19 * 64 + 18 gives '2' (18 + 32), '3' (19 + 32)
    // and ' ' (0 | 0x20).
    s += char((bModel & 0x0F) | 0x20);
    s += char(((bModel >> 4) & 0x0F) | 0x20);
    s += char((wSerial & 0x3F) + 32);
    s += char(((wSerial >> 6) & 0x3F) + 32);
    s += char((wSerial >> 12) | 0x20);
    return s;
}

bool TWirelessSerialNum::FromCode128(const std::string& s) {
    if (s.size() < 5) return false;
    // Masks each character, so any 5 characters decode to some value.
    auto c = [&](int i) { return unsigned(uint8_t(s[i])); };
    bModel = uint8_t((c(0) & 0x0F) | ((c(1) & 0x0F) << 4));
    wSerial = uint16_t(((c(2) - 32) & 0x3F) | (((c(3) - 32) & 0x3F) << 6) | ((c(4) & 0x0F) << 12));
    return true;
}

// The same 3 characters as the serial part of Code128.
std::string WordToCode128(uint16_t v) {
    std::string s;
    s += char((v & 0x3F) + 32);
    s += char(((v >> 6) & 0x3F) + 32);
    s += char((v >> 12) | 0x20);
    return s;
}
