#pragma once
#include <array>
#include <cstdint>
#include <string_view>

// A GUID as its 16 bytes in the order the text form writes them.
struct TGUID {
    std::array<uint8_t, 16> bytes{};
    friend bool operator==(const TGUID&, const TGUID&) = default;
};
// Parses "{EE802967-C378-4ed8-B61A-609EC5061BBD}"; anything malformed gives all zero.
TGUID GuidFromString(std::string_view text);
