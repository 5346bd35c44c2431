#include "transport/TCustomUsbDevice.h"

#include "transport/TDriverDeviceProtocol.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace DriverDevice;

namespace {

const char* ResultText(TDriverDeviceClient::TResult r) {
    switch (r) {
    case TDriverDeviceClient::Done: return "done";
    case TDriverDeviceClient::Failed: return "failed";
    case TDriverDeviceClient::NotSupported: return "not supported";
    case TDriverDeviceClient::Gone: return "device gone";
    }
    return "?";
}

} // namespace

bool IsLibUsbPath(const std::string& Path) {
    return Path.rfind("usb:", 0) == 0;
}

TUsbDeviceDescriptor TUsbDeviceDescriptor::FromBytes(const uint8_t* p) {
    TUsbDeviceDescriptor d;
    d.bLength = p[0];
    d.bDescriptorType = p[1];
    d.bcdUSB = GetU16(p + 2);
    d.bDeviceClass = p[4];
    d.bDeviceSubClass = p[5];
    d.bDeviceProtocol = p[6];
    d.bMaxPacketSize0 = p[7];
    d.idVendor = GetU16(p + 8);
    d.idProduct = GetU16(p + 10);
    d.bcdDevice = GetU16(p + 12);
    d.iManufacturer = p[14];
    d.iProduct = p[15];
    d.iSerialNumber = p[16];
    d.bNumConfigurations = p[17];
    return d;
}

TCustomUsbDevice::TCustomUsbDevice(std::string APath, TMainThreadDispatcher& Dispatcher)
    : TUsbDevice(std::move(APath), Dispatcher) {
    TCustomUsbDevice::InitDefaults();
}

TCustomUsbDevice::~TCustomUsbDevice() {
    TCustomUsbDevice::Close();
}

void TCustomUsbDevice::InitDefaults() {
    TUsbDevice::InitDefaults();
    fIsLibUsb = false;
    fDriverVersion = 0;
    fDriverVersionStr.clear();
    fDeviceDescriptorValid = false;
    fLog = nullptr;
    OnLog = nullptr;
    fLogging = false;
    fLogAvailable = false;
}

bool TCustomUsbDevice::Open() {
    fStartThreadAfterOpen = false;
    if (IsLibUsbPath(fDevicePath)) {
        // The libusb backend plugs in here: it opens the device by its bus and
        // port path, sets fIsLibUsb and starts one reader per IN pipe. Until it
        // exists such a path cannot be opened.
        fLastError = ENODEV;
        return false;
    }
    if (!OpenDriverDevice()) return false;
    fGone = false;
    fIsLibUsb = false;
    if (fPollReads) StartReaderThread();
    return true;
}

void TCustomUsbDevice::Close() {
    TUsbDevice::Close();
}

void TCustomUsbDevice::BecomeGone() {
    if (fGone) return;
    fGone = true;
    Log("The device does not answer: closed");
    Close();
    if (OnGone) OnGone(this);
}

void TCustomUsbDevice::ReaderHungUp() {
    if (Opened()) BecomeGone();
}

TDriverDeviceClient::TResult TCustomUsbDevice::Control(uint32_t Code, const void* In, size_t InSize,
                                                       void* Out, uint32_t OutSize,
                                                       uint32_t& Returned) {
    Returned = 0;
    if (!Opened()) return TDriverDeviceClient::Gone;
    auto result = fDriver.Request(Code, In, InSize, Out, OutSize, Returned);
    if (result != TDriverDeviceClient::Done && fLogging) {
        char line[64];
        std::snprintf(line, sizeof line, "IoControl 0x%X: %s", unsigned(Code), ResultText(result));
        Log(line);
    }
    if (result == TDriverDeviceClient::Gone) BecomeGone();
    return result;
}

void TCustomUsbDevice::ProcessReadBuffer(std::unique_ptr<uint8_t[]> Buffer, uint32_t Size) {
    WalkRecords(Buffer.get(), Size, [this](uint8_t type, const uint8_t* payload, uint32_t size) {
        if (type == RecordData)
            DoData(payload, size, 0);
        else if (type == RecordEvent)
            DoEvent(payload, size);
        else
            return false;
        return true;
    });
}

void TCustomUsbDevice::DoData(const void* ABuffer, uint32_t ABuferSize, uint8_t PipeId) {
    if (OnData) OnData(this, ABuffer, ABuferSize, PipeId);
}

void TCustomUsbDevice::DoEvent(const void* ABuffer, uint32_t ABuferSize) {
    if (OnEvent) OnEvent(this, ABuffer, ABuferSize);
}

bool TCustomUsbDevice::VendorRequest(uint8_t bRequest, uint16_t wValue, uint16_t wIndex) {
    auto header = EncodeVendorHeader(bRequest, wValue, wIndex, 0);
    uint32_t returned = 0;
    return Control(IoctlVendorRequest, header.data(), header.size(), nullptr, 0, returned) ==
           TDriverDeviceClient::Done;
}

bool TCustomUsbDevice::VendorRequestWrite(const void* Buffer, uint32_t ASize, uint8_t bRequest,
                                          uint16_t wValue, uint16_t wIndex) {
    if (ASize > 0xFFFF || (ASize > 0 && !Buffer)) return false;
    auto block = EncodeVendorHeader(bRequest, wValue, wIndex, uint16_t(ASize));
    auto data = static_cast<const uint8_t*>(Buffer);
    if (ASize > 0) block.insert(block.end(), data, data + ASize);
    uint32_t returned = 0;
    return Control(IoctlVendorRequest, block.data(), block.size(), nullptr, 0, returned) ==
           TDriverDeviceClient::Done;
}

bool TCustomUsbDevice::VendorRequestRead(void* Buffer, uint32_t ASize, uint8_t bRequest,
                                         uint16_t wValue, uint16_t wIndex, uint32_t& WasRead) {
    WasRead = 0;
    if (ASize > 0xFFFF || (ASize > 0 && !Buffer)) return false;
    auto header = EncodeVendorHeader(bRequest, wValue, wIndex, 0);
    return Control(IoctlVendorRequest, header.data(), header.size(), Buffer, ASize, WasRead) ==
           TDriverDeviceClient::Done;
}

bool TCustomUsbDevice::VendorRequestRead(void* Buffer, uint32_t ASize, uint8_t bRequest,
                                         uint16_t wValue, uint16_t wIndex) {
    uint32_t wasRead = 0;
    return VendorRequestRead(Buffer, ASize, bRequest, wValue, wIndex, wasRead) && wasRead == ASize;
}

bool TCustomUsbDevice::VendorRequest(TVendorRequest& vr) {
    const VENDOR_REQUEST& r = vr.Request();
    if (r.IsInput()) {
        std::vector<uint8_t> buffer(r.wLength);
        uint32_t wasRead = 0;
        bool ok = VendorRequestRead(buffer.data(), r.wLength, r.bRequest, r.wValue, r.wIndex,
                                    wasRead);
        if (ok) vr.SetInputData(buffer.data(), uint16_t(wasRead));
        vr.SetResult(ok ? 0 : -1);
        return ok;
    }
    bool ok = r.wLength != 0
                  ? VendorRequestWrite(vr.DataOut(), r.wLength, r.bRequest, r.wValue, r.wIndex)
                  : VendorRequest(r.bRequest, r.wValue, r.wIndex);
    vr.SetResult(ok ? 0 : -1);
    return ok;
}

bool TCustomUsbDevice::GetDriverVersion(uint16_t* Version) {
    uint8_t out[2] = {};
    uint32_t returned = 0;
    if (Control(IoctlDriverVersion, nullptr, 0, out, 2, returned) == TDriverDeviceClient::Done &&
        returned == 2) {
        fDriverVersion = GetU16(out);
        char text[16];
        std::snprintf(text, sizeof text, "0x%X", unsigned(fDriverVersion));
        fDriverVersionStr = text;
        fLogAvailable = fDriverVersion > 0x216;
        if (Version) *Version = fDriverVersion;
        return true;
    }
    // A driver that does not answer the query predates it.
    fDriverVersion = 0x100;
    fDriverVersionStr = "Early";
    fLogAvailable = false;
    if (Version) *Version = fDriverVersion;
    return false;
}

bool TCustomUsbDevice::GetDeviceDescriptor(TUsbDeviceDescriptor* DeviceDescriptor) {
    if (fDriverVersion < 0x207) {
        fDeviceDescriptorValid = false;
        return false;
    }
    uint8_t out[TUsbDeviceDescriptor::Size] = {};
    uint32_t returned = 0;
    if (Control(IoctlDeviceDescriptor, nullptr, 0, out, sizeof out, returned) !=
            TDriverDeviceClient::Done ||
        returned != sizeof out)
        return false;
    fDeviceDescriptor = TUsbDeviceDescriptor::FromBytes(out);
    fVendorId = fDeviceDescriptor.idVendor;
    fProductId = fDeviceDescriptor.idProduct;
    fDeviceDescriptorValid = true;
    if (DeviceDescriptor) *DeviceDescriptor = fDeviceDescriptor;
    return true;
}

bool TCustomUsbDevice::WritePipe(uint8_t, const void*, uint32_t) {
    return false; // the driver device has no pipes to write
}

bool TCustomUsbDevice::GetLogSize(uint32_t& size) {
    uint8_t out[8] = {};
    uint32_t returned = 0;
    if (Control(IoctlLogSize, nullptr, 0, out, 8, returned) != TDriverDeviceClient::Done ||
        returned < 4)
        return false;
    size = GetU32(out);
    return true;
}

bool TCustomUsbDevice::GetLog(void* Buffer, uint32_t BufferSize, uint32_t& LogSize) {
    return Control(IoctlReadLog, nullptr, 0, Buffer, BufferSize, LogSize) ==
           TDriverDeviceClient::Done;
}

bool TCustomUsbDevice::ClearLog() {
    return IoControl(IoctlClearLog);
}

bool TCustomUsbDevice::EnableLog() {
    return IoControl(IoctlEnableLog);
}

bool TCustomUsbDevice::DisableLog() {
    return IoControl(IoctlDisableLog);
}

bool TCustomUsbDevice::IoControl(uint32_t Code, const void* InBuffer, uint32_t InBufSize) {
    // Only codes of the driver's device type 0x22.
    if ((Code >> 16) != 0x22) return false;
    uint32_t returned = 0;
    return Control(Code, InBuffer, InBufSize, nullptr, 0, returned) == TDriverDeviceClient::Done;
}

void TCustomUsbDevice::Log(const std::string& s) {
    if (!fLogging) return;
    if (fLog) fLog->push_back(s);
    if (OnLog) OnLog(this);
}
