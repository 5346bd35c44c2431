/*
 * Converts a TGUID to and from the sensor's wire layout and its braced hex text. FromWire and
 * ToWire share one permutation table that is its own inverse, so a round trip restores the bytes.
 * GuidFromString reads digit pairs, skipping dashes, and falls back to all zero on any flaw.
 */
#include "math/TGUID.h"

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Wire position of each text-order byte: Data1, Data2 and Data3 are reversed.
constexpr uint8_t WireOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};

} // namespace

TGUID TGUID::FromWire(const uint8_t* wire) {
    TGUID g;
    for (size_t i = 0; i < 16; ++i)
        g.bytes[i] = wire[WireOrder[i]];
    return g;
}

void TGUID::ToWire(uint8_t* wire) const {
    for (size_t i = 0; i < 16; ++i)
        wire[WireOrder[i]] = bytes[i];
}

std::string TGUID::ToString() const {
    static const char digits[] = "0123456789ABCDEF";
    std::string s = "{";
    for (size_t i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 digit groups.
        if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s + "}";
}

TGUID GuidFromString(std::string_view text) {
    TGUID g;
    // Two braces, 32 digits and 4 dashes make exactly 38 characters.
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return g;
    size_t n = 0;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == '-') continue;
        const int hi = HexDigit(text[i]);
        // The low digit must come before the closing brace, or the pair is rejected.
        const int lo = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
        if (hi < 0 || lo < 0 || n >= g.bytes.size()) return TGUID{};
        g.bytes[n++] = uint8_t(hi * 16 + lo);
        ++i;
    }
    // Text that holds fewer than 16 pairs, such as extra dashes in place of digits, also gives all
    // zero.
    return n == g.bytes.size() ? g : TGUID{};
}
