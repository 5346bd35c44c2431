#pragma once
#include <cstdint>

// Data-protocol version of a device. Value overlays both halves, Major in the
// low Word.
struct TProtocolVersion {
    uint16_t Major = 0;
    uint16_t Minor = 0;

    uint32_t Value() const { return uint32_t(Major) | (uint32_t(Minor) << 16); }
    void SetValue(uint32_t v) {
        Major = uint16_t(v);
        Minor = uint16_t(v >> 16);
    }
    friend bool operator==(const TProtocolVersion&, const TProtocolVersion&) = default;
};
