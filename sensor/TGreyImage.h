#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// A plain 8-bit grey picture: Width x Height bytes, rows from the top, each
// byte a grey level (0 black, 255 white). The display converts it to its own
// image type.
struct TGreyImage {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Pixels;

    uint8_t Pixel(int x, int y) const {
        return Pixels[std::size_t(y) * std::size_t(Width) + std::size_t(x)];
    }
    friend bool operator==(const TGreyImage&, const TGreyImage&) = default;
};
