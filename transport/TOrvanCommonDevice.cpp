/*
 * Gives the maker's devices their identity: every connect clears the serial number, versions and
 * protocol version, then AfterConnect reads them again unless reading is off or the device is a
 * stub.
 */
#include "transport/TOrvanCommonDevice.h"

int16_t TOrvanCommonDevice::CheckIfStub() {
    fIsStub = false;
    return 0;
}

void TOrvanCommonDevice::InitDefaults() {
    TOrvanCustomDevice::InitDefaults();
    // Derived devices read their identity on connect by default.
    fGetInfoAfterOpen = true;
}

void TOrvanCommonDevice::DoConnect() {
    fSerialNum.Clear();
    fSerialNumValid = false;
    fVersionHW = fVersionFW = 0;
    fIsStub = false;
    fProtocolVersion = {};
    TOrvanCustomDevice::DoConnect();
}

void TOrvanCommonDevice::AfterConnect() {
    idVendor = OrvanUsbVendorId;
    idProduct = 0;
    if (!fGetInfoAfterOpen) return;
    CheckIfStub();
    if (fIsStub) return;
    GetSerialNum(nullptr);
    if (GetVersion(fVersionHW, fVersionFW) != 0) {
        // Without a version the driver's version gates assume the first generation.
        if (fVersionHW == 0) fVersionHW = 1;
        if (fVersionFW == 0) fVersionFW = 1;
    }
    GetProtocolVersion(nullptr);
}
