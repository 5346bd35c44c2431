#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// A GUID as its text form shows it: the 16 bytes in reading order. On the
// wire the sensor uses the Windows layout (Data1 32-bit, Data2 and Data3
// 16-bit little-endian, then Data4), so FromWire and ToWire swap the first
// three fields.
struct TGUID {
    std::array<uint8_t, 16> bytes{}; // in the order the text form writes them

    static constexpr size_t WireSize = 16;
    static TGUID FromWire(const uint8_t* wire);
    void ToWire(uint8_t* wire) const;
    // "{EE802967-C378-4ED8-B61A-609EC5061BBD}"
    std::string ToString() const;
    friend bool operator==(const TGUID&, const TGUID&) = default;
};
// Parses "{EE802967-C378-4ed8-B61A-609EC5061BBD}"; anything malformed gives all zero.
TGUID GuidFromString(std::string_view text);
