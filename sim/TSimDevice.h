#pragma once
#include "sim/TSimSensor.h"

#include <cstdint>
#include <string>
#include <vector>

// The sensor as a driver device: the control codes of the driver-device
// protocol (vendor requests, driver version, device descriptor, driver log)
// over one simulated sensor.
class TSimDevice {
public:
    static constexpr uint32_t CodeVendorRequest = 0x222000;
    static constexpr uint32_t CodeDriverVersion = 0x222204;
    static constexpr uint32_t CodeDescriptor = 0x222208;
    static constexpr uint32_t CodeLogSize = 0x222214;
    static constexpr uint32_t CodeLogRead = 0x222218;
    static constexpr uint32_t CodeLogClear = 0x22221C;
    static constexpr uint32_t CodeLogEnable = 0x222220;
    static constexpr uint32_t CodeLogDisable = 0x222224;
    static constexpr size_t MaxRequest = 8 + 8 + 65535;

    TSimDevice(const TSimPreset& preset, uint64_t seed, int fps = 100);

    // One control request message to its reply message (status, then data).
    // Any bytes give a reply; a malformed request is a failure.
    std::vector<uint8_t> HandleControl(const uint8_t* message, size_t size);

    TSimSensor& Sensor() { return fSensor; }
    const std::string& Log() const { return fLog; }

private:
    std::vector<uint8_t> VendorRequest(const uint8_t* input, size_t size, uint32_t outputSize);
    std::vector<uint8_t> Descriptor() const;
    void AddLog(const std::string& line);

    TSimSensor fSensor;
    bool fLogging = false;
    std::string fLog;
};
