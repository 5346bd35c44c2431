#pragma once
// Builds sensor headers byte by byte at the offsets of the layout tables.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

struct TPacketBytes {
    std::vector<uint8_t> b;
    explicit TPacketBytes(size_t size) : b(size, 0) {}
    TPacketBytes& U8(size_t at, uint8_t v) {
        b.at(at) = v;
        return *this;
    }
    TPacketBytes& U16(size_t at, uint16_t v) {
        U8(at, uint8_t(v));
        return U8(at + 1, uint8_t(v >> 8));
    }
    TPacketBytes& U32(size_t at, uint32_t v) {
        U16(at, uint16_t(v));
        return U16(at + 2, uint16_t(v >> 16));
    }
    TPacketBytes& F32(size_t at, float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return U32(at, bits);
    }
    // The transfer that starts a frame: chunk index 0, then the header.
    std::vector<uint8_t> FirstTransfer() const {
        std::vector<uint8_t> t(b.size() + 1, 0);
        std::copy(b.begin(), b.end(), t.begin() + 1);
        return t;
    }
};

// A continuation transfer with its chunk index.
inline std::vector<uint8_t> Continuation(uint8_t index, const uint8_t* data, size_t size) {
    std::vector<uint8_t> t(size + 1, index);
    std::copy(data, data + size, t.begin() + 1);
    return t;
}

// Minimal headers of each family: total size, target position, accelerometer
// and image state; everything else 0.
inline TPacketBytes MinimalHeader(uint16_t major, uint32_t extra, float x, float y,
                                  uint8_t imageState, uint16_t ax = 2048, uint16_t ay = 2048) {
    switch (major) {
    case 19: {
        TPacketBytes p(44);
        p.U32(0, 44 + extra).U8(5, imageState).F32(12, x).F32(16, y).U16(20, ax).U16(22, ay);
        return p;
    }
    case 18: {
        TPacketBytes p(55);
        p.U16(1, uint16_t(55 + extra)).U8(12, imageState).F32(15, x).F32(19, y);
        p.U16(41, ax).U16(43, ay).U8(52, 4);
        return p;
    }
    default: { // 11, 16, 17
        TPacketBytes p(54);
        p.U16(1, uint16_t(54 + extra)).U8(12, imageState).F32(15, x).F32(19, y);
        p.U16(41, ax).U16(43, ay).U8(52, 4);
        return p;
    }
    }
}
