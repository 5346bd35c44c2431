#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// Writes little-endian wire fields at byte offsets of a buffer of known size;
// a field that would not fit is not written.
class TLeWriter {
public:
    TLeWriter(uint8_t* data, size_t size) : fData(data), fSize(size) {}

    void Byte(size_t offset, uint8_t v) {
        if (offset < fSize) fData[offset] = v;
    }
    void Word(size_t offset, uint16_t v) {
        Byte(offset, uint8_t(v));
        Byte(offset + 1, uint8_t(v >> 8));
    }
    void Cardinal(size_t offset, uint32_t v) {
        Word(offset, uint16_t(v));
        Word(offset + 2, uint16_t(v >> 16));
    }
    void Single(size_t offset, float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        Cardinal(offset, bits);
    }

private:
    uint8_t* fData;
    size_t fSize;
};
