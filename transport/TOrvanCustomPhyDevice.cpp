/*
 * Shared phy behaviour: the exact-size read built on the counting read, and the hand-over of
 * incoming data and connection events to whatever handlers the owner hooked.
 */
#include "transport/TOrvanCustomPhyDevice.h"

int16_t TOrvanCustomPhyDevice::VendorRequestRead(void* Buffer, uint32_t ASize, uint8_t bRequest,
                                                 uint16_t wValue, uint16_t wIndex) {
    uint32_t wasRead = 0;
    int16_t res = VendorRequestRead(Buffer, ASize, bRequest, wValue, wIndex, wasRead);
    if (res != 0) return res;
    // A short read, e.g. 6 of 8 bytes, turns a success into -1.
    return wasRead == ASize ? int16_t(0) : int16_t(-1);
}

void TOrvanCustomPhyDevice::DataArrived(const void* Data, uint32_t Size) {
    if (fUseFifo) {
        // Write takes an int, so a size above the int range is clamped to its maximum.
        fInFifo.Write(Data, int(Size > 0x7FFFFFFF ? 0x7FFFFFFF : Size));
        if (OnData) OnData(this);
    } else if (OnDataPacket) {
        OnDataPacket(this, Data, Size);
    }
}

void TOrvanCustomPhyDevice::RaiseConnect() {
    if (OnConnect) OnConnect(this);
}

void TOrvanCustomPhyDevice::RaiseDisconnect() {
    if (OnDisconnect) OnDisconnect(this);
}
