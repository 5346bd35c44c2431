#pragma once
#include "sensor/TGreyImage.h"
#include "sensor/TZRCustomPacket.h"
#include "sensor/ZR_IMAGE_HEADER.h"

#include <cstdint>
#include <optional>

// One decoded sensor frame: target centre on the matrix, accelerometer,
// shot detector, exposure state and, when the frame carries one, its picture.
class TZRDataPacket : public TZRCustomPacket {
public:
    bool TemperatureAvailable() const { return fTemperatureAvailable; }
    bool VoltageAvailable() const { return fVoltageAvailable; }
    bool ChargeAvailable() const { return fChargeCurrentAvailable; }

    // Bit 0 of bImageState: the target was found in this frame.
    bool IsImageFound() const { return (bImageState & 1) != 0; }
    float ChargeCurrent() const;
    // Orientation code from the accelerometer; 0 in the base.
    virtual uint8_t Position() const { return 0; }
    void Assign(const TZRCustomPacket& Source) override;
    void Clear() override;

    ZR_IMAGE_HEADER ImageHeader;
    uint16_t wImageWidth = 0;
    uint16_t wImageHeight = 0;
    uint16_t wAverageBlack = 0;
    float X = 0; // target centre on the matrix, in matrix pixels
    float Y = 0;
    uint16_t wAxisX = 0; // accelerometer; 2048 is zero acceleration
    uint16_t wAxisY = 0;
    uint16_t wAxisZ = 0;
    uint32_t dwAccValue = 0;
    // bit 0: target found; bits 2, 3, 4: the point jumped (filters restart)
    uint8_t bImageState = 0;
    uint32_t dwShockTime = 0;
    uint32_t dwShockValue = 0;
    uint16_t wShockEdgeValue = 0;
    uint16_t wShockEdgeStart = 0;
    uint32_t dwShockPreSum = 0;
    uint8_t bShockDetectionState = 0; // 4: the frame carries a shot
    float fVoltage = 0;
    uint8_t bCharging = 0;
    uint8_t bCablePowered = 0;
    uint16_t wPowerState = 0;
    uint16_t wTemperature10 = 0; // tenths of a degree
    float fTemperature = 0;
    std::optional<TGreyImage> Bitmap; // the decoded picture, if any
    uint8_t bTriggerConnected = 0;
    uint16_t wTrigger = 0;
    uint16_t wCharge = 0;

protected:
    using TZRCustomPacket::TZRCustomPacket;
    TZRDataPacket(const TZRDataPacket&) = default;
    TZRDataPacket& operator=(const TZRDataPacket&) = default;
    void InitDefaults() override;

    bool fTemperatureAvailable = false;
    bool fVoltageAvailable = false;
    bool fChargeCurrentAvailable = false;
};
