/*
 * Drives a USB device by one of two routes chosen from its path: a path starting with "usb:" is
 * opened through libusb with a claimed interface, and any other goes to a kernel driver device
 * that takes coded control requests. Vendor requests and the descriptor and version queries go to
 * whichever route is open, with fIsLibUsb choosing the branch. On the libusb route one reader
 * thread per bulk or interrupt IN endpoint hands its data to DoData or DoEvent; on the driver
 * route ProcessReadBuffer splits a buffer of typed records the same way. A lost or silent device
 * leads to BecomeGone, which closes everything once and raises OnGone.
 */
#include "transport/TCustomUsbDevice.h"

#include "transport/TDriverDeviceProtocol.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>

using namespace DriverDevice;

namespace {

// Used for log lines only; the final return covers any value outside the four named results.
const char* ResultText(TDriverDeviceClient::TResult r) {
    switch (r) {
    case TDriverDeviceClient::Done:
        return "done";
    case TDriverDeviceClient::Failed:
        return "failed";
    case TDriverDeviceClient::NotSupported:
        return "not supported";
    case TDriverDeviceClient::Gone:
        return "device gone";
    }
    return "?";
}

} // namespace

// rfind starting at position 0 tests only the prefix and never scans the rest of the string.
bool IsLibUsbPath(const std::string& Path) {
    return Path.rfind("usb:", 0) == 0;
}

// Reads the 18 bytes of a standard USB device descriptor, so p must hold at least that many. The
// two-byte fields go through GetU16, in the low-byte-first order that GetDeviceDescriptor packs.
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

// The qualified call runs this class's InitDefaults; during construction virtual dispatch would
// not reach a derived override anyway.
TCustomUsbDevice::TCustomUsbDevice(std::string APath, TMainThreadDispatcher& Dispatcher)
    : TUsbDevice(std::move(APath), Dispatcher) {
    TCustomUsbDevice::InitDefaults();
}

TCustomUsbDevice::~TCustomUsbDevice() {
    TCustomUsbDevice::Close();
}

// The base resets first; then this layer starts on the driver route, with no version known, no
// descriptor cached and logging off.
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

// The driver route starts its reader thread only when fPollReads is set, and clears fGone only
// after a successful open.
bool TCustomUsbDevice::Open() {
    fStartThreadAfterOpen = false;
    if (IsLibUsbPath(fDevicePath)) return OpenWinUsb();
    if (!OpenDriverDevice()) return false;
    fGone = false;
    fIsLibUsb = false;
    if (fPollReads) StartReaderThread();
    return true;
}

// Returns false at once when a handle is already open.
bool TCustomUsbDevice::OpenWinUsb() {
    fLastError = 0;
    if (Opened()) return false;
    // Up to three attempts while another program holds the interface.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(OpenRetryPauseMs));
        if (!OpenLibUsbDevice()) {
            if (fLastError == EBUSY) continue;
            return false;
        }
        // A failed claim drops the handle, so after the loop fUsbHandle is set only when
        // ClaimInterface returned 0. EBUSY leads to another attempt after the pause, and any other
        // error stops the loop.
        fLastError = fUsbHandle->ClaimInterface();
        if (fLastError == 0) break;
        fUsbHandle.reset();
        if (fLastError != EBUSY) break;
    }
    if (!fUsbHandle) return false;
    fGone = false;
    fIsLibUsb = true;
    if (fPollReads) StartWinUsbReaders();
    return true;
}

// Looks up alternate setting 0 of the claimed interface in the active configuration and starts one
// reader per IN endpoint of bulk or interrupt type: bulk readers feed BulkPipeRead and interrupt
// readers InterruptPipeRead. When the configuration cannot be read, no reader starts and the open
// still succeeds.
void TCustomUsbDevice::StartWinUsbReaders() {
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(fUsbHandle->Device(), &config) != LIBUSB_SUCCESS)
        return;
    const libusb_interface_descriptor* settings = nullptr;
    // The outer loop stops once a setting is found; the inner break leaves only the
    // alternate-setting loop.
    for (int i = 0; i < config->bNumInterfaces && !settings; ++i)
        for (int a = 0; a < config->interface[i].num_altsetting; ++a) {
            const libusb_interface_descriptor& d = config->interface[i].altsetting[a];
            if (d.bInterfaceNumber == fUsbHandle->Interface() && d.bAlternateSetting == 0) {
                settings = &d;
                break;
            }
        }
    for (int e = 0; settings && e < settings->bNumEndpoints; ++e) {
        const libusb_endpoint_descriptor& ep = settings->endpoint[e];
        if (!(ep.bEndpointAddress & LIBUSB_ENDPOINT_IN)) continue;
        int type = ep.bmAttributes & 3;
        if (type != LIBUSB_TRANSFER_TYPE_BULK && type != LIBUSB_TRANSFER_TYPE_INTERRUPT) continue;
        TWinUsbPipeInformation pipe;
        pipe.PipeType = uint8_t(type);
        pipe.PipeId = ep.bEndpointAddress;
        // Bits 11 and 12 of an interrupt endpoint's size add transactions per frame.
        unsigned size = ep.wMaxPacketSize & 0x7FF;
        // Example: wMaxPacketSize 0x1400 gives 0x400 = 1024 bytes times 1 + 2, that is 3072;
        // 0x0040 gives 64. The largest result, 2047 times 4, still fits in 16 bits.
        if (type == LIBUSB_TRANSFER_TYPE_INTERRUPT) size *= 1 + ((ep.wMaxPacketSize >> 11) & 3);
        if (size == 0) continue; // an endpoint that can carry nothing
        pipe.MaximumPacketSize = uint16_t(size);
        TWinUsbPipeReadDataEvent handler =
            type == LIBUSB_TRANSFER_TYPE_BULK
                ? TWinUsbPipeReadDataEvent(
                      [this](TWinUsbBulkPipeReader* r, uint8_t id, std::unique_ptr<uint8_t[]> b,
                             uint32_t n) { BulkPipeRead(r, id, std::move(b), n); })
                : TWinUsbPipeReadDataEvent(
                      [this](TWinUsbBulkPipeReader* r, uint8_t id, std::unique_ptr<uint8_t[]> b,
                             uint32_t n) { InterruptPipeRead(r, id, std::move(b), n); });
        auto reader = std::make_unique<TWinUsbBulkPipeReader>(fUsbHandle, pipe, std::move(handler),
                                                              fSynchronizeThread, fDispatcher);
        reader->OnDeviceGone = [this] { ReaderHungUp(); };
        reader->Resume();
        fWinUsbReaders.push_back(std::move(reader));
    }
    // Freed on every path after a successful fetch, including when no matching setting was found.
    libusb_free_config_descriptor(config);
}

void TCustomUsbDevice::Close() {
    // Each reader stops and gets its reads back; one whose own hand-over is on
    // the stack is freed once that hand-over has returned, and keeps the libusb
    // handle until then.
    auto readers = std::move(fWinUsbReaders);
    fWinUsbReaders.clear();
    for (auto& reader : readers)
        CThread::Dispose(std::move(reader));
    TUsbDevice::Close();
}

// The buffer is owned here and freed when DoData returns, so an OnData handler must copy whatever
// it keeps.
void TCustomUsbDevice::BulkPipeRead(TWinUsbBulkPipeReader*, uint8_t PipeId,
                                    std::unique_ptr<uint8_t[]> Buffer, uint32_t BufferLength) {
    DoData(Buffer.get(), BufferLength, PipeId);
}

// The pipe id is dropped because events are passed on without one; the buffer is freed after
// DoEvent returns.
void TCustomUsbDevice::InterruptPipeRead(TWinUsbBulkPipeReader*, uint8_t,
                                         std::unique_ptr<uint8_t[]> Buffer, uint32_t BufferLength) {
    DoEvent(Buffer.get(), BufferLength);
}

// Maps a libusb control transfer onto the driver client's results, where a non-negative return is
// the byte count. The size must fit the 16-bit wLength and a nonzero size needs a buffer,
// otherwise the result is Failed without touching the device. A missing handle counts as Gone.
TDriverDeviceClient::TResult TCustomUsbDevice::WinUsbControl(uint8_t RequestType, uint8_t bRequest,
                                                             uint16_t wValue, uint16_t wIndex,
                                                             void* Data, uint32_t Size,
                                                             uint32_t& Transferred) {
    Transferred = 0;
    if (!fUsbHandle) return TDriverDeviceClient::Gone;
    if (Size > 0xFFFF || (Size > 0 && !Data)) return TDriverDeviceClient::Failed;
    int r = fUsbHandle->ControlTransfer(RequestType, bRequest, wValue, wIndex,
                                        static_cast<unsigned char*>(Data), uint16_t(Size),
                                        unsigned(ReplyTimeoutMs()));
    if (r >= 0) {
        Transferred = uint32_t(r);
        return TDriverDeviceClient::Done;
    }
    // Only failed transfers are logged, naming the request type, the request and libusb's error
    // name.
    if (fLogging) {
        char line[96];
        std::snprintf(line, sizeof line, "ControlTransfer 0x%02X %u: %s", unsigned(RequestType),
                      unsigned(bRequest), libusb_error_name(r));
        Log(line);
    }
    // A device that does not answer within the time-out is treated as unplugged,
    // so the requests after it fail at once instead of each waiting again.
    if (r == LIBUSB_ERROR_NO_DEVICE || r == LIBUSB_ERROR_TIMEOUT) {
        BecomeGone();
        return TDriverDeviceClient::Gone;
    }
    return TDriverDeviceClient::Failed;
}

// Runs once per open: fGone blocks reentry from the Close it calls and from later failures, and a
// successful Open clears it again. OnGone is raised after Close, so its handler sees a closed
// device.
void TCustomUsbDevice::BecomeGone() {
    if (fGone) return;
    fGone = true;
    Log("The device does not answer: closed");
    Close();
    if (OnGone) OnGone(this);
}

// Acts only while the device is open. Several readers hanging up still close it once, because
// BecomeGone checks fGone.
void TCustomUsbDevice::ReaderHungUp() {
    if (Opened()) BecomeGone();
}

// The single entry to the driver route. Every result other than Done is logged when logging is on,
// and Gone closes the device through BecomeGone. On the libusb route nothing is sent.
TDriverDeviceClient::TResult TCustomUsbDevice::Control(uint32_t Code, const void* In, size_t InSize,
                                                       void* Out, uint32_t OutSize,
                                                       uint32_t& Returned) {
    Returned = 0;
    if (!Opened()) return TDriverDeviceClient::Gone;
    if (fIsLibUsb) return TDriverDeviceClient::NotSupported; // no kernel driver to ask
    auto result = fDriver.Request(Code, In, InSize, Out, OutSize, Returned);
    if (result != TDriverDeviceClient::Done && fLogging) {
        char line[64];
        std::snprintf(line, sizeof line, "IoControl 0x%X: %s", unsigned(Code), ResultText(result));
        Log(line);
    }
    if (result == TDriverDeviceClient::Gone) BecomeGone();
    return result;
}

// Data records are passed on as pipe 0 and event records as events.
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

// Both hand the buffer on only when a handler is set; otherwise the data is dropped.
void TCustomUsbDevice::DoData(const void* ABuffer, uint32_t ABuferSize, uint8_t PipeId) {
    if (OnData) OnData(this, ABuffer, ABuferSize, PipeId);
}

void TCustomUsbDevice::DoEvent(const void* ABuffer, uint32_t ABuferSize) {
    if (OnEvent) OnEvent(this, ABuffer, ABuferSize);
}

// 0x40 is a host-to-device vendor request addressed to the device. The driver route instead wraps
// the same fields in a header whose length is 0.
bool TCustomUsbDevice::VendorRequest(uint8_t bRequest, uint16_t wValue, uint16_t wIndex) {
    if (fIsLibUsb) {
        uint32_t transferred = 0;
        return WinUsbControl(0x40, bRequest, wValue, wIndex, nullptr, 0, transferred) ==
               TDriverDeviceClient::Done;
    }
    auto header = EncodeVendorHeader(bRequest, wValue, wIndex, 0);
    uint32_t returned = 0;
    return Control(IoctlVendorRequest, header.data(), header.size(), nullptr, 0, returned) ==
           TDriverDeviceClient::Done;
}

// The 16-bit length is checked before either route. The libusb route also needs every byte sent.
// The driver route appends the payload after a header carrying its length and sends the whole
// block as input; for example, 4 bytes become the header followed by those 4 bytes.
bool TCustomUsbDevice::VendorRequestWrite(const void* Buffer, uint32_t ASize, uint8_t bRequest,
                                          uint16_t wValue, uint16_t wIndex) {
    if (ASize > 0xFFFF || (ASize > 0 && !Buffer)) return false;
    if (fIsLibUsb) {
        uint32_t transferred = 0;
        return WinUsbControl(0x40, bRequest, wValue, wIndex, const_cast<void*>(Buffer), ASize,
                             transferred) == TDriverDeviceClient::Done &&
               transferred == ASize;
    }
    auto block = EncodeVendorHeader(bRequest, wValue, wIndex, uint16_t(ASize));
    auto data = static_cast<const uint8_t*>(Buffer);
    if (ASize > 0) block.insert(block.end(), data, data + ASize);
    uint32_t returned = 0;
    return Control(IoctlVendorRequest, block.data(), block.size(), nullptr, 0, returned) ==
           TDriverDeviceClient::Done;
}

// 0xC0 reads from the device by vendor request. The driver route sends a header with length 0 and
// lets the output size ASize bound the reply; WasRead gets the count that either route reports.
bool TCustomUsbDevice::VendorRequestRead(void* Buffer, uint32_t ASize, uint8_t bRequest,
                                         uint16_t wValue, uint16_t wIndex, uint32_t& WasRead) {
    WasRead = 0;
    if (ASize > 0xFFFF || (ASize > 0 && !Buffer)) return false;
    if (fIsLibUsb)
        return WinUsbControl(0xC0, bRequest, wValue, wIndex, Buffer, ASize, WasRead) ==
               TDriverDeviceClient::Done;
    auto header = EncodeVendorHeader(bRequest, wValue, wIndex, 0);
    return Control(IoctlVendorRequest, header.data(), header.size(), Buffer, ASize, WasRead) ==
           TDriverDeviceClient::Done;
}

// Succeeds only on a full read, so a short reply counts as a failure.
bool TCustomUsbDevice::VendorRequestRead(void* Buffer, uint32_t ASize, uint8_t bRequest,
                                         uint16_t wValue, uint16_t wIndex) {
    uint32_t wasRead = 0;
    return VendorRequestRead(Buffer, ASize, bRequest, wValue, wIndex, wasRead) && wasRead == ASize;
}

// Input requests read into a buffer of wLength bytes and pass on only the bytes that arrived.
// Output requests without data use the plain request. The result code is 0 on success and -1
// otherwise.
bool TCustomUsbDevice::VendorRequest(TVendorRequest& vr) {
    const VENDOR_REQUEST& r = vr.Request();
    if (r.IsInput()) {
        std::vector<uint8_t> buffer(r.wLength);
        uint32_t wasRead = 0;
        bool ok =
            VendorRequestRead(buffer.data(), r.wLength, r.bRequest, r.wValue, r.wIndex, wasRead);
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

// On the libusb route there is no driver to ask: version 0, no log, and false. A two-byte reply
// sets the version, and log support needs a version above 0x216; for example, 0x220 gives the text
// "0x220" with logging available, while 0x216 does not.
bool TCustomUsbDevice::GetDriverVersion(uint16_t* Version) {
    if (fIsLibUsb) {
        fDriverVersion = 0;
        fDriverVersionStr = "WinUsb";
        fLogAvailable = false;
        if (Version) *Version = 0;
        return false;
    }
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

// The libusb route packs libusb's parsed descriptor back into wire order, low byte first, so both
// routes decode through FromBytes. The driver route needs fDriverVersion, which GetDriverVersion
// sets, to be 0x207 or higher. A failed or short reply leaves the cached descriptor and its valid
// flag as they were.
bool TCustomUsbDevice::GetDeviceDescriptor(TUsbDeviceDescriptor* DeviceDescriptor) {
    if (fIsLibUsb) {
        libusb_device_descriptor d{};
        if (!fUsbHandle || libusb_get_device_descriptor(fUsbHandle->Device(), &d) != LIBUSB_SUCCESS)
            return false;
        const uint8_t bytes[TUsbDeviceDescriptor::Size] = {d.bLength,
                                                           d.bDescriptorType,
                                                           uint8_t(d.bcdUSB),
                                                           uint8_t(d.bcdUSB >> 8),
                                                           d.bDeviceClass,
                                                           d.bDeviceSubClass,
                                                           d.bDeviceProtocol,
                                                           d.bMaxPacketSize0,
                                                           uint8_t(d.idVendor),
                                                           uint8_t(d.idVendor >> 8),
                                                           uint8_t(d.idProduct),
                                                           uint8_t(d.idProduct >> 8),
                                                           uint8_t(d.bcdDevice),
                                                           uint8_t(d.bcdDevice >> 8),
                                                           d.iManufacturer,
                                                           d.iProduct,
                                                           d.iSerialNumber,
                                                           d.bNumConfigurations};
        fDeviceDescriptor = TUsbDeviceDescriptor::FromBytes(bytes);
        fVendorId = fDeviceDescriptor.idVendor;
        fProductId = fDeviceDescriptor.idProduct;
        fDeviceDescriptorValid = true;
        if (DeviceDescriptor) *DeviceDescriptor = fDeviceDescriptor;
        return true;
    }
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

// IN endpoints are refused, and so are sizes beyond int, the type BulkTransfer takes. Success
// needs every byte written. Only a lost device closes it here; unlike control transfers, a
// time-out just fails.
bool TCustomUsbDevice::WritePipe(uint8_t PipeId, const void* Buf, uint32_t Size) {
    // The driver device has no pipes to write.
    if (!fIsLibUsb || !fUsbHandle || (PipeId & LIBUSB_ENDPOINT_IN) || Size > INT_MAX ||
        (Size > 0 && !Buf))
        return false;
    int written = 0;
    int r = fUsbHandle->BulkTransfer(PipeId, static_cast<unsigned char*>(const_cast<void*>(Buf)),
                                     int(Size), written, unsigned(ReplyTimeoutMs()));
    if (r == LIBUSB_ERROR_NO_DEVICE) BecomeGone();
    return r == LIBUSB_SUCCESS && uint32_t(written) == Size;
}

// The reply buffer has room for 8 bytes, but any reply of 4 or more is accepted and only the first
// 4 are read.
bool TCustomUsbDevice::GetLogSize(uint32_t& size) {
    uint8_t out[8] = {};
    uint32_t returned = 0;
    if (Control(IoctlLogSize, nullptr, 0, out, 8, returned) != TDriverDeviceClient::Done ||
        returned < 4)
        return false;
    size = GetU32(out);
    return true;
}

// LogSize receives the byte count the driver returned.
bool TCustomUsbDevice::GetLog(void* Buffer, uint32_t BufferSize, uint32_t& LogSize) {
    return Control(IoctlReadLog, nullptr, 0, Buffer, BufferSize, LogSize) ==
           TDriverDeviceClient::Done;
}

// Each of these goes through IoControl and then Control, so on the libusb route they return false.
bool TCustomUsbDevice::ClearLog() {
    return IoControl(IoctlClearLog);
}

bool TCustomUsbDevice::EnableLog() {
    return IoControl(IoctlEnableLog);
}

bool TCustomUsbDevice::DisableLog() {
    return IoControl(IoctlDisableLog);
}

// The device type is the top 16 bits of the code: 0x00222004 >> 16 is 0x22 and is sent, while
// 0x00012004 is refused without a request.
bool TCustomUsbDevice::IoControl(uint32_t Code, const void* InBuffer, uint32_t InBufSize) {
    // Only codes of the driver's device type 0x22.
    if ((Code >> 16) != 0x22) return false;
    uint32_t returned = 0;
    return Control(Code, InBuffer, InBufSize, nullptr, 0, returned) == TDriverDeviceClient::Done;
}

// The line goes to fLog when one is set, and OnLog is raised even when fLog is null.
void TCustomUsbDevice::Log(const std::string& s) {
    if (!fLogging) return;
    if (fLog) fLog->push_back(s);
    if (OnLog) OnLog(this);
}
