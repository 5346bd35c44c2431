#include "transport/TOrvanCustomDevice.h"

// Counts how deep the call stack is inside code of a phy. A guard around a call
// into the phy frees released phys when the outermost one returns: the phy's code
// is then off the stack. A relay of an event the phy raised on its own does not
// know when the phy's code returns, so it only counts.
class TOrvanCustomDevice::TPhyCallGuard {
public:
    TPhyCallGuard(TOrvanCustomDevice& device, bool freeOnReturn)
        : fDevice(device), fFreeOnReturn(freeOnReturn) {
        ++fDevice.fInsidePhy;
    }
    ~TPhyCallGuard() {
        if (--fDevice.fInsidePhy == 0 && fFreeOnReturn) fDevice.FreeReleasedPhys();
    }
    TPhyCallGuard(const TPhyCallGuard&) = delete;
    TPhyCallGuard& operator=(const TPhyCallGuard&) = delete;

private:
    TOrvanCustomDevice& fDevice;
    bool fFreeOnReturn;
};

namespace {

void UnhookEvents(TOrvanCustomPhyDevice& phy) {
    phy.OnData = nullptr;
    phy.OnDataPacket = nullptr;
    phy.OnConnect = nullptr;
    phy.OnDisconnect = nullptr;
}

} // namespace

TOrvanCustomDevice::~TOrvanCustomDevice() {
    // A phy closing itself on destruction must not call back into this
    // half-destroyed device.
    if (fPhy) UnhookEvents(*fPhy);
    for (auto& phy : fReleasedPhys)
        UnhookEvents(*phy);
}

void TOrvanCustomDevice::HookPhyEvents(TOrvanCustomPhyDevice& phy) {
    // Events of a phy that is no longer bound are ignored.
    auto bound = [this](TOrvanCustomPhyDevice* sender) { return sender == fPhy.get(); };
    phy.OnData = [this, bound](TOrvanCustomPhyDevice* s) {
        TPhyCallGuard guard(*this, false);
        if (bound(s)) PhyData();
    };
    phy.SetUseFifo(WantsFifo());
    phy.OnDataPacket = [this, bound](TOrvanCustomPhyDevice* s, const void* data, uint32_t size) {
        TPhyCallGuard guard(*this, false);
        if (bound(s)) PhyDataPacket(data, size);
    };
    phy.OnConnect = [this, bound](TOrvanCustomPhyDevice* s) {
        TPhyCallGuard guard(*this, false);
        if (bound(s)) PhyConnect();
    };
    phy.OnDisconnect = [this, bound](TOrvanCustomPhyDevice* s) {
        TPhyCallGuard guard(*this, false);
        if (bound(s)) PhyDisconnect();
    };
}

void TOrvanCustomDevice::ConnectTo(std::unique_ptr<TOrvanCustomPhyDevice> PhyDevice) {
    Disconnect();
    fPhy = std::move(PhyDevice);
    if (fPhy) HookPhyEvents(*fPhy);
    FreeReleasedPhys();
}

void TOrvanCustomDevice::Disconnect() {
    if (!fPhy) {
        FreeReleasedPhys(); // a phy that reported its own disconnect
        return;
    }
    {
        TPhyCallGuard guard(*this, false);
        fPhy->Close();
    }
    // Close may have reported the disconnect and released the phy already.
    ReleasePhy();
    PhyDisconnect();
    FreeReleasedPhys();
}

bool TOrvanCustomDevice::Open() {
    if (!fPhy) return false;
    TPhyCallGuard guard(*this, true);
    return fPhy->Open();
}

TOrvanDeviceConnectionType TOrvanCustomDevice::ConnectionType() const {
    return fPhy ? fPhy->ConnectionType() : ConnectionTypeNone;
}

int16_t TOrvanCustomDevice::VendorRequest(uint8_t bRequest, uint16_t wValue, uint16_t wIndex) {
    if (!fPhy) return ResultNoPhy;
    TPhyCallGuard guard(*this, true);
    return fPhy->VendorRequest(bRequest, wValue, wIndex);
}

int16_t TOrvanCustomDevice::VendorRequestWrite(const void* Buffer, uint32_t ASize, uint8_t bRequest,
                                               uint16_t wValue, uint16_t wIndex) {
    if (!fPhy) return ResultNoPhy;
    TPhyCallGuard guard(*this, true);
    return fPhy->VendorRequestWrite(Buffer, ASize, bRequest, wValue, wIndex);
}

int16_t TOrvanCustomDevice::VendorRequestRead(void* Buffer, uint32_t ASize, uint8_t bRequest,
                                              uint16_t wValue, uint16_t wIndex, uint32_t& WasRead) {
    if (!fPhy) return ResultNoPhy;
    TPhyCallGuard guard(*this, true);
    return fPhy->VendorRequestRead(Buffer, ASize, bRequest, wValue, wIndex, WasRead);
}

int16_t TOrvanCustomDevice::VendorRequestRead(void* Buffer, uint32_t ASize, uint8_t bRequest,
                                              uint16_t wValue, uint16_t wIndex) {
    if (!fPhy) return ResultNoPhy;
    TPhyCallGuard guard(*this, true);
    return fPhy->VendorRequestRead(Buffer, ASize, bRequest, wValue, wIndex);
}

void TOrvanCustomDevice::DoConnect() {
    fConnected = true;
    AfterConnect();
}

void TOrvanCustomDevice::DoDisconnect() {
    fConnected = false;
    ReleasePhy();
}

void TOrvanCustomDevice::PhyData() {
    DataReceived();
}

void TOrvanCustomDevice::PhyDataPacket(const void* Data, uint32_t Size) {
    DataPacketReceived(Data, Size);
}

void TOrvanCustomDevice::PhyConnect() {
    DoConnect();
    if (OnConnect) OnConnect(this);
}

void TOrvanCustomDevice::PhyDisconnect() {
    DoDisconnect();
    if (OnDisconnect) OnDisconnect(this);
}

void TOrvanCustomDevice::ReleasePhy() {
    if (fPhy) fReleasedPhys.push_back(std::move(fPhy));
}

void TOrvanCustomDevice::FreeReleasedPhys() {
    if (fInsidePhy == 0) fReleasedPhys.clear();
}
