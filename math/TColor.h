#pragma once
#include <cstdint>

// Colours are 0x00BBGGRR: red in the low byte.
using TColor = uint32_t;

// Stands for "no colour": nothing is filled where a target accepts it.
constexpr TColor clNoColor = 0x1FFFFFFF;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;

constexpr TColor RGB(uint8_t r, uint8_t g, uint8_t b) {
    return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}
constexpr uint8_t GetRValue(TColor c) {
    return uint8_t(c & 0xFF);
}
constexpr uint8_t GetGValue(TColor c) {
    return uint8_t((c >> 8) & 0xFF);
}
constexpr uint8_t GetBValue(TColor c) {
    return uint8_t((c >> 16) & 0xFF);
}

// Mixes C1 towards C2 by T per colour byte: c1 + Round((c2 - c1) * T), kept to
// 8 bits. T = 0 gives C1, T = 1 gives C2; the top byte of the result is clear.
TColor BlendColor(TColor C1, TColor C2, double T);
