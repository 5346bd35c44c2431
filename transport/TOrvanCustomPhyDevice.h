#pragma once
#include "transport/TFifo.h"
#include "transport/TOrvanDeviceTypes.h"

#include <cstdint>
#include <functional>

// One connection to one device: opens and closes it, performs vendor control
// requests and delivers incoming data, either into its fifo (OnData) or packet
// by packet (OnDataPacket). Descendants call InitDefaults last in their
// constructor and Cleanup first in their destructor.
class TOrvanCustomPhyDevice {
public:
    using TNotifyEvent = std::function<void(TOrvanCustomPhyDevice* Sender)>;

    TOrvanCustomPhyDevice() = default;
    virtual ~TOrvanCustomPhyDevice() = default;
    TOrvanCustomPhyDevice(const TOrvanCustomPhyDevice&) = delete;
    TOrvanCustomPhyDevice& operator=(const TOrvanCustomPhyDevice&) = delete;

    virtual void InitDefaults() {}
    virtual void Cleanup() {}
    virtual bool Open() = 0;
    virtual void Close() = 0;
    // The request operations return 0 on success and -1 on failure.
    virtual int16_t VendorRequest(uint8_t bRequest, uint16_t wValue, uint16_t wIndex) = 0;
    virtual int16_t VendorRequestWrite(const void* Buffer, uint32_t ASize, uint8_t bRequest,
                                       uint16_t wValue, uint16_t wIndex) = 0;
    virtual int16_t VendorRequestRead(void* Buffer, uint32_t ASize, uint8_t bRequest,
                                      uint16_t wValue, uint16_t wIndex, uint32_t& WasRead) = 0;
    // Succeeds only when exactly ASize bytes were read.
    virtual int16_t VendorRequestRead(void* Buffer, uint32_t ASize, uint8_t bRequest,
                                      uint16_t wValue, uint16_t wIndex);

    TFifo& InFifo() { return fInFifo; }
    TOrvanDeviceConnectionType ConnectionType() const { return fConnectionType; }
    bool UseFifo() const { return fUseFifo; }
    void SetUseFifo(bool v) { fUseFifo = v; }

    TNotifyEvent OnData;          // new data in the fifo
    TOrvanDataEvent OnDataPacket; // one raw packet (fifo not used)
    TNotifyEvent OnConnect;       // the connection is open
    TNotifyEvent OnDisconnect;    // the connection is closed

protected:
    // For descendants: hands over one incoming packet on the owner's thread.
    void DataArrived(const void* Data, uint32_t Size);
    void RaiseConnect();
    void RaiseDisconnect();

    TOrvanDeviceConnectionType fConnectionType = ConnectionTypeUnknown;

private:
    bool fUseFifo = true;
    TFifo fInFifo{1024};
};
