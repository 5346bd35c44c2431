#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// Reads little-endian wire fields at byte offsets of a buffer. Bytes beyond
// the buffer read as 0, so a short header can never be read past its end.
class TLeReader {
public:
    TLeReader(const uint8_t* data, size_t size) : fData(data), fSize(size) {}

    bool Has(size_t offset, size_t n) const { return offset + n <= fSize; }
    uint8_t Byte(size_t offset) const { return offset < fSize ? fData[offset] : 0; }
    uint16_t Word(size_t offset) const { return uint16_t(Byte(offset) | (Byte(offset + 1) << 8)); }
    int16_t SmallInt(size_t offset) const { return int16_t(Word(offset)); }
    uint32_t Cardinal(size_t offset) const {
        return uint32_t(Word(offset)) | (uint32_t(Word(offset + 2)) << 16);
    }
    float Single(size_t offset) const {
        uint32_t bits = Cardinal(offset);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

    // The Word at the start of a buffer known to hold two bytes.
    static uint16_t WordOf(const uint8_t* b) { return uint16_t(b[0] | (b[1] << 8)); }

private:
    const uint8_t* fData;
    size_t fSize;
};
