#pragma once
#include "sensor/TGreyImage.h"

#include <cstddef>
#include <cstdint>
#include <optional>

// Decodes a sensor picture of Width x Height pixels: 8-bit pixels when the
// data holds exactly one byte per pixel (optionally after a 16-byte prefix),
// otherwise 4-bit pixels, two per byte, low nibble first (with the prefix
// skipped when the length says so). Pixels without data are 0.
// No picture when a side is 0 or the data is shorter than a 4-bit picture
// of that size, n / 2 bytes (the sides come from the device).
std::optional<TGreyImage> BitmapFromImageData(const uint8_t* Data, size_t Length, int Width,
                                              int Height);
