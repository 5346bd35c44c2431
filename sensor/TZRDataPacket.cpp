/*
 * Adds field resets, type-aware copying and the charge-current conversion to the base packet.
 */
#include "sensor/TZRDataPacket.h"

void TZRDataPacket::InitDefaults() {
    TZRCustomPacket::InitDefaults();
    Bitmap.reset();
    fTemperatureAvailable = fVoltageAvailable = fChargeCurrentAvailable = false;
}

// Worked example: wCharge 4095 gives 2.8 × 400 / 4300 ≈ 0.2605, then × 210 / 232 ≈ 0.2358. wCharge
// 0 gives 0.
float TZRDataPacket::ChargeCurrent() const {
    float c = float(wCharge / 4095.0 * 2.8 * 400 / 4300);
    return float(c * 210.0 / 232);
}

// From another data packet every field is copied, including the picture. From any other packet
// only the base part is copied.
void TZRDataPacket::Assign(const TZRCustomPacket& Source) {
    if (auto data = dynamic_cast<const TZRDataPacket*>(&Source))
        TZRDataPacket::operator=(*data);
    else
        TZRCustomPacket::Assign(Source);
}

void TZRDataPacket::Clear() {
    ImageHeader = {};
    wImageWidth = wImageHeight = wAverageBlack = 0;
    X = Y = 0;
    wAxisX = wAxisY = wAxisZ = 0;
    dwAccValue = 0;
    bImageState = 0;
    dwShockTime = dwShockValue = 0;
    wShockEdgeValue = wShockEdgeStart = 0;
    dwShockPreSum = 0;
    bShockDetectionState = 0;
    fVoltage = 0;
    bCharging = bCablePowered = 0;
    wPowerState = wTemperature10 = 0;
    fTemperature = 0;
    bTriggerConnected = 0;
    wTrigger = wCharge = 0;
    // The base clears the buffers and runs InitDefaults (picture, flags).
    TZRCustomPacket::Clear();
}
