/*
 * Chooses the pixel format from the data length alone and always returns a full Width x Height
 * picture.
 */
#include "sensor/BitmapFromImageData.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr size_t PrefixSize = 16;
}

std::optional<TGreyImage> BitmapFromImageData(const uint8_t* Data, size_t Length, int Width,
                                              int Height) {
    if (Width <= 0 || Height <= 0) return std::nullopt;
    const size_t n = size_t(Width) * size_t(Height);
    if (n / 2 > Length) return std::nullopt; // not even a 4-bit picture of that side
    TGreyImage image;
    image.Width = Width;
    image.Height = Height;
    image.Pixels.assign(n, 0);
    // Example with 4 x 2 pixels (n 8): 8 or 24 bytes are read as 8-bit pixels, and the last n
    // bytes are taken, which skips the prefix.
    if (Length == n || Length == n + PrefixSize) {
        std::memcpy(image.Pixels.data(), Data + (Length - n), n);
        return image;
    }
    const uint8_t* p = Data;
    size_t available = Length;
    // With n 8, a length of 20 is a prefixed 4-bit picture.
    if (Length == n / 2 + PrefixSize) {
        p += PrefixSize;
        available -= PrefixSize;
    }
    const size_t bytes = std::min(available, n / 2);
    for (size_t i = 0; i < bytes; ++i) {
        // A low nibble of 0x0F becomes 240; the high nibble, masked in place, is already times 16.
        image.Pixels[2 * i] = uint8_t((p[i] & 0x0F) * 16);
        image.Pixels[2 * i + 1] = uint8_t(p[i] & 0xF0);
    }
    return image;
}
