#pragma once
#include "transport/TCustomUsbDevice.h"
#include "transport/TOrvanCustomPhyDevice.h"

#include <memory>

// The physical device of a sensor on USB (or its driver device): wraps a
// TCustomUsbDevice, turns its data packets into the phy's data and reports a
// device found gone as a disconnect. Event packets are not used.
class TOrvanUsbPhyDevice : public TOrvanCustomPhyDevice {
public:
    TOrvanUsbPhyDevice(const std::string& APath, TMainThreadDispatcher& Dispatcher);
    ~TOrvanUsbPhyDevice() override;

    bool Open() override;
    // Closes the device and raises OnDisconnect.
    void Close() override;
    int16_t VendorRequest(uint8_t bRequest, uint16_t wValue, uint16_t wIndex) override;
    int16_t VendorRequestWrite(const void* Buffer, uint32_t ASize, uint8_t bRequest,
                               uint16_t wValue, uint16_t wIndex) override;
    int16_t VendorRequestRead(void* Buffer, uint32_t ASize, uint8_t bRequest, uint16_t wValue,
                              uint16_t wIndex, uint32_t& WasRead) override;
    int16_t VendorRequestRead(void* Buffer, uint32_t ASize, uint8_t bRequest, uint16_t wValue,
                              uint16_t wIndex) override;

    TCustomUsbDevice& Usb() { return *fUsb; }

private:
    void UsbData(TCustomUsbDevice* Sender, const void* ABuffer, uint32_t ABuferSize,
                 uint8_t PipeId);

    std::unique_ptr<TCustomUsbDevice> fUsb;
};
