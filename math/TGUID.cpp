#include "math/TGUID.h"

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

TGUID GuidFromString(std::string_view text) {
    TGUID g;
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return g;
    size_t n = 0;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == '-') continue;
        const int hi = HexDigit(text[i]);
        const int lo = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
        if (hi < 0 || lo < 0 || n >= g.bytes.size()) return TGUID{};
        g.bytes[n++] = uint8_t(hi * 16 + lo);
        ++i;
    }
    return n == g.bytes.size() ? g : TGUID{};
}
