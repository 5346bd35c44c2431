#pragma once
#include "transport/TUsbDevice.h"
#include "transport/TVendorRequest.h"
#include "transport/TWinUsbBulkPipeReader.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

// The standard 18-byte USB device descriptor.
struct TUsbDeviceDescriptor {
    uint8_t bLength = 0;
    uint8_t bDescriptorType = 0;
    uint16_t bcdUSB = 0;
    uint8_t bDeviceClass = 0;
    uint8_t bDeviceSubClass = 0;
    uint8_t bDeviceProtocol = 0;
    uint8_t bMaxPacketSize0 = 0;
    uint16_t idVendor = 0;
    uint16_t idProduct = 0;
    uint16_t bcdDevice = 0;
    uint8_t iManufacturer = 0;
    uint8_t iProduct = 0;
    uint8_t iSerialNumber = 0;
    uint8_t bNumConfigurations = 0;
    static constexpr size_t Size = 18;
    static TUsbDeviceDescriptor FromBytes(const uint8_t* p);
};

// A USB device with its control requests, driver version, descriptor and driver
// log, and the data stream split into data and event packets. The backend is
// chosen by the path at Open: a socket path is a driver device; a "usb:" path is
// opened through libusb (the WinUSB path of the original): its first interface is
// claimed, control transfers go to the default pipe, and each IN endpoint of
// alternate setting 0 gets a reader (bulk: data packets, interrupt: event packets).
class TCustomUsbDevice : public TUsbDevice {
public:
    using TUsbDataNotify = std::function<void(TCustomUsbDevice* Sender, const void* ABuffer,
                                              uint32_t ABuferSize, uint8_t PipeId)>;
    using TUsbEventNotify =
        std::function<void(TCustomUsbDevice* Sender, const void* ABuffer, uint32_t ABuferSize)>;
    using TNotifyEvent = std::function<void(TCustomUsbDevice* Sender)>;

    TCustomUsbDevice(std::string APath, TMainThreadDispatcher& Dispatcher);
    ~TCustomUsbDevice() override;

    bool Open() override;
    void Close() override;
    // Splits one read into its records: data packets to DoData, event packets to
    // DoEvent; any other type, or a record running past the end, ends the walk.
    void ProcessReadBuffer(std::unique_ptr<uint8_t[]> Buffer, uint32_t Size) override;
    void ReaderHungUp() override;

    bool VendorRequest(uint8_t bRequest, uint16_t wValue, uint16_t wIndex);
    bool VendorRequestWrite(const void* Buffer, uint32_t ASize, uint8_t bRequest, uint16_t wValue,
                            uint16_t wIndex);
    bool VendorRequestRead(void* Buffer, uint32_t ASize, uint8_t bRequest, uint16_t wValue,
                           uint16_t wIndex, uint32_t& WasRead);
    // True only when exactly ASize bytes were read.
    bool VendorRequestRead(void* Buffer, uint32_t ASize, uint8_t bRequest, uint16_t wValue,
                           uint16_t wIndex);
    bool VendorRequest(TVendorRequest& vr);
    bool GetDriverVersion(uint16_t* Version);
    bool GetDeviceDescriptor(TUsbDeviceDescriptor* DeviceDescriptor);
    // Pipe writes exist only on the libusb backend: all of Size bytes to an OUT
    // endpoint within the request time-out.
    bool WritePipe(uint8_t PipeId, const void* Buf, uint32_t Size);
    // Exact comparison: Linux paths are case-sensitive.
    bool SamePath(const std::string& APath) const { return APath == fDevicePath; }

    bool GetLogSize(uint32_t& size);
    bool GetLog(void* Buffer, uint32_t BufferSize, uint32_t& LogSize);
    bool ClearLog();
    bool EnableLog();
    bool DisableLog();
    bool IoControl(uint32_t Code, const void* InBuffer = nullptr, uint32_t InBufSize = 0);
    void Log(const std::string& s);

    uint16_t DriverVersion() const { return fDriverVersion; }
    const std::string& DriverVersionStr() const { return fDriverVersionStr; }
    const TUsbDeviceDescriptor& DeviceDescriptor() const { return fDeviceDescriptor; }
    bool DeviceDescriptorValid() const { return fDeviceDescriptorValid; }
    uint16_t idProduct() const { return fProductId; }
    uint16_t idVendor() const { return fVendorId; }
    bool LogAvailable() const { return fLogAvailable; }
    // The libusb backend is in use (WinUSB in the original).
    bool IsWinUsb() const { return fIsLibUsb; }
    size_t WinUsbReaderCount() const { return fWinUsbReaders.size(); }
    bool Logging() const { return fLogging; }
    void SetLogging(bool v) { fLogging = v; }
    std::vector<std::string>* LogStrings() const { return fLog; }
    void SetLogStrings(std::vector<std::string>* v) { fLog = v; }
    // The device stopped answering or hung up: the connections are closed and
    // every request fails at once.
    bool Gone() const { return fGone; }
    int ReplyTimeoutMs() const { return fDriver.ReplyTimeoutMs; }
    void SetReplyTimeoutMs(int ms) { fDriver.ReplyTimeoutMs = ms; }

    TUsbDataNotify OnData;
    TUsbEventNotify OnEvent;
    TNotifyEvent OnLog;
    // Raised on the main thread when the device is found gone (see Gone).
    TNotifyEvent OnGone;

protected:
    void InitDefaults() override;
    virtual void DoData(const void* ABuffer, uint32_t ABuferSize, uint8_t PipeId);
    virtual void DoEvent(const void* ABuffer, uint32_t ABuferSize);
    // Handlers of the libusb pipe readers: a bulk IN packet is data, an interrupt
    // IN packet an event.
    virtual void BulkPipeRead(TWinUsbBulkPipeReader* Sender, uint8_t PipeId,
                              std::unique_ptr<uint8_t[]> Buffer, uint32_t BufferLength);
    virtual void InterruptPipeRead(TWinUsbBulkPipeReader* Sender, uint8_t PipeId,
                                   std::unique_ptr<uint8_t[]> Buffer, uint32_t BufferLength);

private:
    // One control code; a result of Gone closes the device.
    TDriverDeviceClient::TResult Control(uint32_t Code, const void* In, size_t InSize, void* Out,
                                         uint32_t OutSize, uint32_t& Returned);
    void BecomeGone();
    bool OpenWinUsb();
    void StartWinUsbReaders();
    // One control transfer on the default pipe; a time-out or a vanished device
    // closes the device (Gone).
    TDriverDeviceClient::TResult WinUsbControl(uint8_t RequestType, uint8_t bRequest,
                                               uint16_t wValue, uint16_t wIndex, void* Data,
                                               uint32_t Size, uint32_t& Transferred);

    std::vector<std::string>* fLog = nullptr;
    bool fLogging = false;
    bool fIsLibUsb = false;
    uint16_t fDriverVersion = 0;
    std::string fDriverVersionStr;
    TUsbDeviceDescriptor fDeviceDescriptor;
    uint16_t fProductId = 0;
    uint16_t fVendorId = 0;
    bool fDeviceDescriptorValid = false;
    bool fLogAvailable = false;
    bool fGone = false;
    std::vector<std::unique_ptr<TWinUsbBulkPipeReader>> fWinUsbReaders;
};

// A "usb:<bus>-<port path>" device path of the libusb backend.
bool IsLibUsbPath(const std::string& Path);
