#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One USB vendor and product id pair.
struct TUsbId {
    uint16_t Vendor = 0;
    uint16_t Product = 0;
    bool operator==(const TUsbId&) const = default;
};

// The ids a ZR sensor reports on USB. The sensor's documents do not give them, so
// this table holds the ids the sensor simulator presents (the maker's vendor id
// 0x2F1E, product 0x0019); a real sensor that reports other ids is added by the
// user in the settings (subkey "UsbIds", see README.md) and in the udev rule
// (scripts/udev/70-zr8-sensor.rules). Keep the table, the rule and README.md in
// step.
extern const std::vector<TUsbId> SensorUsbIdTable;

// A settings dword of the form 0xVVVVPPPP; false for one that names no device
// (vendor or product 0).
bool UsbIdFromDword(uint32_t Value, TUsbId& Id);
// The table followed by Extra, each pair once.
std::vector<TUsbId> SensorUsbIds(const std::vector<TUsbId>& Extra = {});
bool ContainsUsbId(const std::vector<TUsbId>& Ids, uint16_t Vendor, uint16_t Product);
// "vvvv:pppp", lower-case hexadecimal as lsusb and udev write it.
std::string UsbIdText(const TUsbId& Id);
