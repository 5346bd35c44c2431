#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One kind of virtual sensor: hardware, firmware and protocol versions with the
// identity and calibration a unit of that kind answers with.
struct TSimPreset {
    std::string Name;
    std::string Purpose;         // one line for --list-presets
    uint16_t HW = 3;             // hardware version
    uint16_t FW = 33;            // firmware version
    uint16_t ProtocolMajor = 19; // what the sensor streams and reports
    uint16_t ProtocolMinor = 0;
    uint16_t Model = 1;
    uint8_t Serial[8] = {};          // TSerialNum bytes
    uint32_t LensDistanceUm = 45000; // focal length in micrometres
    uint16_t MT9CenterX = 501;
    uint16_t MT9CenterY = 240;
    uint32_t CalibratedDistance = 0xFFFFFFFF; // 16.16 mm, none
    uint16_t GtoSubVersion = 0;
    uint16_t DriverVersion = 0x230; // above 0x216: descriptor and log exist
    uint16_t VendorId = 0x2B5A;
    uint16_t ProductId = 0x0019;
    uint32_t TransferSize = 64; // bytes per USB transfer, chunk index included
};

// The presets, default first.
const std::vector<TSimPreset>& SimPresets();
// nullptr when there is no preset of that name.
const TSimPreset* FindSimPreset(const std::string& name);
