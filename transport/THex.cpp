/*
 * Converts single bytes to and from pairs of hex digits, accepting lower-case input only when the
 * caller allows it.
 */
#include "transport/THex.h"

void AppendHex(std::string& s, uint8_t x) {
    static const char digits[] = "0123456789ABCDEF";
    s += digits[x >> 4];
    s += digits[x & 15];
}

int HexDigitValue(char c, bool AllowLowerCase) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (AllowLowerCase && c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool ParseHexPairs(const std::string& s, size_t from, size_t count, uint8_t* out,
                   bool AllowLowerCase) {
    // Dividing the remaining length avoids overflow in 2 * count; an odd trailing character is
    // ignored, so "ABC" from 0 with count 1 yields one byte.
    if (from > s.size() || (s.size() - from) / 2 < count) return false;
    for (size_t i = 0; i < count; ++i) {
        int hi = HexDigitValue(s[from + 2 * i], AllowLowerCase);
        int lo = HexDigitValue(s[from + 2 * i + 1], AllowLowerCase);
        if (hi < 0 || lo < 0) return false;
        out[i] = uint8_t(hi * 16 + lo);
    }
    return true;
}
