#include "transport/TOrvanCustomDevice.h"

namespace {

// Counts how deep the call stack is inside code of a phy.
struct TPhyCallGuard {
    int& depth;
    explicit TPhyCallGuard(int& d) : depth(d) { ++depth; }
    ~TPhyCallGuard() { --depth; }
};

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
        TPhyCallGuard guard(fInsidePhy);
        if (bound(s)) PhyData();
    };
    phy.SetUseFifo(WantsFifo());
    phy.OnDataPacket = [this, bound](TOrvanCustomPhyDevice* s, const void* data, uint32_t size) {
        TPhyCallGuard guard(fInsidePhy);
        if (bound(s)) PhyDataPacket(data, size);
    };
    phy.OnConnect = [this, bound](TOrvanCustomPhyDevice* s) {
        TPhyCallGuard guard(fInsidePhy);
        if (bound(s)) PhyConnect();
    };
    phy.OnDisconnect = [this, bound](TOrvanCustomPhyDevice* s) {
        TPhyCallGuard guard(fInsidePhy);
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
    if (!fPhy) return;
    {
        TPhyCallGuard guard(fInsidePhy);
        fPhy->Close();
    }
    // Close may have reported the disconnect and released the phy already.
    ReleasePhy();
    PhyDisconnect();
    FreeReleasedPhys();
}

bool TOrvanCustomDevice::Open() {
    if (!fPhy) return false;
    TPhyCallGuard guard(fInsidePhy);
    return fPhy->Open();
}

TOrvanDeviceConnectionType TOrvanCustomDevice::ConnectionType() const {
    return fPhy ? fPhy->ConnectionType() : ConnectionTypeNone;
}

int16_t TOrvanCustomDevice::VendorRequest(uint8_t bRequest, uint16_t wValue, uint16_t wIndex) {
    return fPhy ? fPhy->VendorRequest(bRequest, wValue, wIndex) : ResultNoPhy;
}

int16_t TOrvanCustomDevice::VendorRequestWrite(const void* Buffer, uint32_t ASize, uint8_t bRequest,
                                               uint16_t wValue, uint16_t wIndex) {
    return fPhy ? fPhy->VendorRequestWrite(Buffer, ASize, bRequest, wValue, wIndex) : ResultNoPhy;
}

int16_t TOrvanCustomDevice::VendorRequestRead(void* Buffer, uint32_t ASize, uint8_t bRequest,
                                              uint16_t wValue, uint16_t wIndex, uint32_t& WasRead) {
    if (!fPhy) return ResultNoPhy;
    return fPhy->VendorRequestRead(Buffer, ASize, bRequest, wValue, wIndex, WasRead);
}

int16_t TOrvanCustomDevice::VendorRequestRead(void* Buffer, uint32_t ASize, uint8_t bRequest,
                                              uint16_t wValue, uint16_t wIndex) {
    return fPhy ? fPhy->VendorRequestRead(Buffer, ASize, bRequest, wValue, wIndex) : ResultNoPhy;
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
