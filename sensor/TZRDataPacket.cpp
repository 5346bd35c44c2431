#include "sensor/TZRDataPacket.h"

void TZRDataPacket::InitDefaults() {
    TZRCustomPacket::InitDefaults();
    Bitmap.reset();
    fTemperatureAvailable = fVoltageAvailable = fChargeCurrentAvailable = false;
}

float TZRDataPacket::ChargeCurrent() const {
    float c = float(wCharge / 4095.0 * 2.8 * 400 / 4300);
    return float(c * 210.0 / 232);
}

void TZRDataPacket::Assign(const TZRCustomPacket& Source) {
    if (auto data = dynamic_cast<const TZRDataPacket*>(&Source))
        TZRDataPacket::operator=(*data);
    else
        TZRCustomPacket::Assign(Source);
}
