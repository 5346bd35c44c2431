/*
 * A phy over a TCustomUsbDevice: requests are forwarded and their bool results become 0 or -1, and
 * incoming data from any pipe goes on through DataArrived. Open raises the connect event and Close
 * the disconnect, and a device reported gone raises the disconnect by itself.
 */
#include "transport/TOrvanUsbPhyDevice.h"

TOrvanUsbPhyDevice::TOrvanUsbPhyDevice(const std::string& APath,
                                       TMainThreadDispatcher& Dispatcher)
    : fUsb(std::make_unique<TCustomUsbDevice>(APath, Dispatcher)) {
    fConnectionType = ConnectionTypeUsb;
    fUsb->OnData = [this](TCustomUsbDevice* s, const void* b, uint32_t n, uint8_t pipe) {
        UsbData(s, b, n, pipe);
    };
    // A device that stopped answering is closed as if unplugged, so the
    // framework releases it instead of waiting for each later request to time out.
    fUsb->OnGone = [this](TCustomUsbDevice*) { RaiseDisconnect(); };
    // Called last in the constructor, as the base asks of its descendants.
    InitDefaults();
}

TOrvanUsbPhyDevice::~TOrvanUsbPhyDevice() {
    Cleanup();
    // Unhooked before Close, so closing during destruction cannot raise a disconnect from this
    // half-destroyed phy.
    fUsb->OnGone = nullptr;
    fUsb->Close();
}

bool TOrvanUsbPhyDevice::Open() {
    // Only in fifo mode does the fifo grow to 10240 bytes from its initial 1024.
    if (UseFifo()) InFifo().SetSize(10240);
    if (!fUsb->Open()) return false;
    fUsb->GetDriverVersion(nullptr);
    fUsb->GetDeviceDescriptor(nullptr);
    // The two queries above may find the device unresponsive and raise the disconnect; then no
    // connect follows and Open fails.
    if (fUsb->Gone()) return false; // closed and reported while asking
    RaiseConnect();
    return true;
}

void TOrvanUsbPhyDevice::Close() {
    fUsb->Close();
    // Raised after every close, so the owner processes the disconnect even when it asked for it.
    RaiseDisconnect();
}

int16_t TOrvanUsbPhyDevice::VendorRequest(uint8_t bRequest, uint16_t wValue, uint16_t wIndex) {
    return fUsb->VendorRequest(bRequest, wValue, wIndex) ? 0 : -1;
}

int16_t TOrvanUsbPhyDevice::VendorRequestWrite(const void* Buffer, uint32_t ASize,
                                               uint8_t bRequest, uint16_t wValue,
                                               uint16_t wIndex) {
    return fUsb->VendorRequestWrite(Buffer, ASize, bRequest, wValue, wIndex) ? 0 : -1;
}

int16_t TOrvanUsbPhyDevice::VendorRequestRead(void* Buffer, uint32_t ASize, uint8_t bRequest,
                                              uint16_t wValue, uint16_t wIndex,
                                              uint32_t& WasRead) {
    return fUsb->VendorRequestRead(Buffer, ASize, bRequest, wValue, wIndex, WasRead) ? 0 : -1;
}

int16_t TOrvanUsbPhyDevice::VendorRequestRead(void* Buffer, uint32_t ASize, uint8_t bRequest,
                                              uint16_t wValue, uint16_t wIndex) {
    return fUsb->VendorRequestRead(Buffer, ASize, bRequest, wValue, wIndex) ? 0 : -1;
}

void TOrvanUsbPhyDevice::UsbData(TCustomUsbDevice*, const void* ABuffer, uint32_t ABuferSize,
                                 uint8_t) {
    // The pipe number is dropped; every pipe feeds the same fifo or packet event.
    DataArrived(ABuffer, ABuferSize);
}
