#pragma once
#include <cstdint>
#include <string>

// The short serial number of a wireless device: a model index (0..8 name a
// model of the maker's table) and a 16-bit serial.
struct TWirelessSerialNum {
    uint8_t bModel = 0;
    uint16_t wSerial = 0;

    // bModel after FromStr met an unknown model code: names no model.
    static constexpr uint8_t UnknownModel = 0xFF;
    static constexpr int ModelCount = 9;

    static TWirelessSerialNum Create(uint8_t Model, uint16_t Serial) { return {Model, Serial}; }

    // The model code of bModel; empty outside 0..8.
    std::string ModelSubStr() const;
    // "WS-<model>-<serial>", or just the decimal serial without a model code.
    std::string ToStr() const;
    // Parses the ToStr form with a model code: "WS-ZRW-1234".
    bool FromStr(const std::string& s);
    // "ORVAN_WS" + serial low byte, serial high byte and model index in hex.
    std::string ToSsid() const;
    // 5 printable characters.
    std::string Code128() const;
    // Needs at least 5 characters; the characters are not checked.
    bool FromCode128(const std::string& s);
};

// The 3-character barcode form of a 16-bit value.
std::string WordToCode128(uint16_t v);
