#pragma once
// Records the sensor exchanges in its vendor requests. Each is read and
// written field by field at its wire offsets (little-endian); FromBytes never
// reads past the given length (missing bytes read as 0).
#include "transport/TSerialNum.h"

#include <array>
#include <cstddef>
#include <cstdint>

// Lens and optical centre as the sensor keeps them.
struct ZR_CALIBRATION {
    static constexpr size_t Size = 8;
    uint32_t dwLensDistance = 0; // lens focal length in micrometres
    uint16_t MT9CenterX = 0;
    uint16_t MT9CenterY = 0;

    static ZR_CALIBRATION FromBytes(const uint8_t* b, size_t n);
    std::array<uint8_t, Size> ToBytes() const;
    friend bool operator==(const ZR_CALIBRATION&, const ZR_CALIBRATION&) = default;
};

using TRowNoiseConstArray = std::array<uint8_t, 8>;

// Flash parameter block of the older firmware; it stores only a prefix of it
// (TZRUsb::FlashParamsSize).
struct TZR01FlashParams {
    static constexpr size_t Size = 26;
    uint32_t dwCalibratedDistance = 0;
    uint16_t wMT9CenterX = 0;
    uint16_t wMT9CenterY = 0;
    float ScaleK = 0;
    float LensDistance = 0; // mm
    TRowNoiseConstArray RowNoiseConst{};
    uint16_t Model = 0;

    static TZR01FlashParams FromBytes(const uint8_t* b, size_t n);
    std::array<uint8_t, Size> ToBytes() const;
    friend bool operator==(const TZR01FlashParams&, const TZR01FlashParams&) = default;
};

// Accelerometer calibration; the three 12-byte blocks are kept and sent back
// unchanged.
struct TZRAccCalibration {
    static constexpr size_t Size = 44;
    std::array<uint8_t, 12> XCal{};
    std::array<uint8_t, 12> YCal{};
    std::array<uint8_t, 12> ZCal{};
    int16_t XOffs = 0;
    int16_t YOffs = 0;
    int16_t ZOffs = 0;
    uint16_t wChecksum = 0;

    static TZRAccCalibration FromBytes(const uint8_t* b, size_t n);
    std::array<uint8_t, Size> ToBytes() const;
    // NOT of the 16-bit sum of the 21 Words before wChecksum.
    uint16_t ComputeChecksum() const;
    friend bool operator==(const TZRAccCalibration&, const TZRAccCalibration&) = default;
};

// Clock parameters of the sensor's matrix, per row binning.
struct TZRCLKParameters {
    static constexpr size_t Size = 6;
    uint16_t wCLKParametersBin1 = 0x0201;
    uint16_t wCLKParametersBin2 = 0x0101;
    uint16_t wCLKParametersBin4 = 0x0001;

    static TZRCLKParameters FromBytes(const uint8_t* b, size_t n);
    std::array<uint8_t, Size> ToBytes() const;
    friend bool operator==(const TZRCLKParameters&, const TZRCLKParameters&) = default;
};

// Shot-sensor (piezo) parameters.
struct TZRPiesoParameters {
    static constexpr size_t Size = 6;
    uint16_t wMinPiesoLevel = 64;
    uint16_t wMinPiesoDelta0 = 4;
    uint16_t wPiesoEdgeDetectionSamples = 4;

    static TZRPiesoParameters FromBytes(const uint8_t* b, size_t n);
    std::array<uint8_t, Size> ToBytes() const;
    friend bool operator==(const TZRPiesoParameters&, const TZRPiesoParameters&) = default;
};

// One record of the sensor's system information.
struct TZRSysInfo {
    static constexpr size_t Size = 8;
    uint8_t bNMIhappened = 0;
    uint8_t bIndex = 0;
    uint16_t wAddress = 0;
    uint16_t wSysUniv = 0; // also read as wSysSniv
    uint16_t wSysBerr = 0;

    uint16_t wSysSniv() const { return wSysUniv; }
    static TZRSysInfo FromBytes(const uint8_t* b, size_t n);
    std::array<uint8_t, Size> ToBytes() const;
    friend bool operator==(const TZRSysInfo&, const TZRSysInfo&) = default;
};

using TZRSysInfoArray = std::array<TZRSysInfo, 32>;

// Reply of the information request of the new protocol.
struct TZRInfoReply {
    static constexpr size_t Size = 25;
    TSerialNum Serial;
    uint16_t idVendor = 0;
    uint16_t idProduct = 0;
    uint16_t HW = 0;
    uint16_t FW = 0;
    uint16_t Model = 0;
    uint16_t ProtocolMajor = 0;
    uint16_t ProtocolMinor = 0;

    static TZRInfoReply FromBytes(const uint8_t* b, size_t n);
    std::array<uint8_t, Size> ToBytes() const;
};
