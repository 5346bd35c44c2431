#include "math/TColor.h"

#include "math/Round.h"

namespace {
uint32_t BlendByte(TColor c1, TColor c2, int shift, double t) {
    const int32_t a = int32_t((c1 >> shift) & 0xFF);
    const int32_t b = int32_t((c2 >> shift) & 0xFF);
    // Wrap-around instead of saturation: the sum is kept to its low 8 bits.
    return uint32_t(a + Round(double(b - a) * t)) & 0xFF;
}
} // namespace

TColor BlendColor(TColor C1, TColor C2, double T) {
    return BlendByte(C1, C2, 0, T) | (BlendByte(C1, C2, 8, T) << 8) |
           (BlendByte(C1, C2, 16, T) << 16);
}
