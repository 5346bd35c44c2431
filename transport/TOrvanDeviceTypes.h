#pragma once
#include "transport/TQueuedPoint_V1.h"

#include <cstdint>
#include <functional>

class TOrvanCustomPhyDevice;
class TOrvanCustomDevice;

enum TOrvanDeviceConnectionType {
    ConnectionTypeNone = 0,
    ConnectionTypeUsb = 1,
    ConnectionTypeIp = 2,
    ConnectionTypeUnknown = 3
};

// Which USB chip a device model uses.
enum TOrvanUsbTransceiver { ORVAN_USB_D12 = 0, ORVAN_USB_MSP430X5XX = 1, ORVAN_USB_ESP32 = 2 };

// One raw packet from a physical device; the data is valid only during the call.
using TOrvanDataEvent =
    std::function<void(TOrvanCustomPhyDevice* Sender, const void* Data, uint32_t Size)>;
// One computed point; the handler may change it.
using TOrvanPointEvent = std::function<void(TOrvanCustomDevice* Sender, TQueuedPoint_V1* P)>;

// The maker's USB vendor id, a placeholder until a driver reads the real one.
constexpr uint16_t OrvanUsbVendorId = 0x2F1E;

// Result codes of device operations.
constexpr int16_t ResultOk = 0;
constexpr int16_t ResultFailed = -1;
constexpr int16_t ResultNotAvailable = -9;
constexpr int16_t ResultNoPhy = -102;
