#pragma once
#include "transport/TOrvanCustomPhyDevice.h"
#include "transport/TOrvanDeviceTypes.h"

#include <functional>
#include <memory>
#include <vector>

// A device bound to at most one physical device (phy) at a time. It owns the
// phy, turns the phy's events into its own virtual operations and events, and
// forwards vendor requests (-102 without a phy).
//
// C++ does not dispatch virtual calls from a base constructor, so the most
// derived class calls InitDefaults() last in its constructor and Cleanup()
// first in its destructor.
class TOrvanCustomDevice {
public:
    using TNotifyEvent = std::function<void(TOrvanCustomDevice* Sender)>;

    TOrvanCustomDevice() = default;
    virtual ~TOrvanCustomDevice();
    TOrvanCustomDevice(const TOrvanCustomDevice&) = delete;
    TOrvanCustomDevice& operator=(const TOrvanCustomDevice&) = delete;

    // Releases a previous phy, then takes ownership of this one and hooks its events.
    void ConnectTo(std::unique_ptr<TOrvanCustomPhyDevice> PhyDevice);
    // Closes and releases the bound phy; without one it does nothing.
    void Disconnect();
    // Opens the bound phy; false without one.
    bool Open();
    TOrvanDeviceConnectionType ConnectionType() const;
    bool Connected() const { return fConnected; }
    TOrvanCustomPhyDevice* Phy() const { return fPhy.get(); }

    // Request forwarders: the phy's result, or -102 when no phy is bound.
    int16_t VendorRequest(uint8_t bRequest, uint16_t wValue, uint16_t wIndex);
    int16_t VendorRequestWrite(const void* Buffer, uint32_t ASize, uint8_t bRequest,
                               uint16_t wValue, uint16_t wIndex);
    int16_t VendorRequestRead(void* Buffer, uint32_t ASize, uint8_t bRequest, uint16_t wValue,
                              uint16_t wIndex, uint32_t& WasRead);
    int16_t VendorRequestRead(void* Buffer, uint32_t ASize, uint8_t bRequest, uint16_t wValue,
                              uint16_t wIndex);

    TNotifyEvent OnConnect;    // after the device has processed a connect
    TNotifyEvent OnDisconnect; // after the device has processed a disconnect

protected:
    // Sets Connected and calls AfterConnect.
    virtual void DoConnect();
    // Clears Connected and releases the phy.
    virtual void DoDisconnect();
    virtual void AfterConnect() = 0;
    // The phy has put new data into its fifo.
    virtual void DataReceived() = 0;
    // One packet from the phy; the data is valid only during the call.
    virtual void DataPacketReceived(const void* Data, uint32_t Size) = 0;
    virtual void InitDefaults() {}
    virtual void Cleanup() {}
    // Decides the phy's UseFifo when it is bound.
    virtual bool WantsFifo() { return true; }

    // Relays from the phy's events.
    void PhyData();
    void PhyDataPacket(const void* Data, uint32_t Size);
    void PhyConnect();
    void PhyDisconnect();

private:
    class TPhyCallGuard;
    void HookPhyEvents(TOrvanCustomPhyDevice& phy);
    void ReleasePhy();
    void FreeReleasedPhys();

    std::unique_ptr<TOrvanCustomPhyDevice> fPhy;
    bool fConnected = false;
    // A phy may report its disconnect from inside its own code (Close, a request,
    // a data hand-over): it is released there but freed only once no call of it
    // is on the stack (at the return of the outermost call into it, or at the
    // next Disconnect or ConnectTo).
    std::vector<std::unique_ptr<TOrvanCustomPhyDevice>> fReleasedPhys;
    int fInsidePhy = 0;
};
