#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The 8-byte USB control request header. On the wire it is followed by
// wLength data bytes; here it is read and written field by field.
struct VENDOR_REQUEST {
    static constexpr size_t Size = 8;

    uint8_t bmRequestType = 0; // bit 7 set: device-to-host
    uint8_t bRequest = 0;
    uint16_t wValue = 0;
    uint16_t wIndex = 0;
    uint16_t wLength = 0;

    bool IsInput() const { return (bmRequestType & 0x80) != 0; }
    bool IsOutput() const { return !IsInput(); }
    // "bmRequestType=0x..., bRequest=0x..., wValue=.., wIndex=.., wLength=.."
    // and, for an output request with data, "[A,B,...]" of its data bytes.
    // Data holds wLength bytes or is null.
    std::string InfoStr(const uint8_t* Data = nullptr) const;

    static VENDOR_REQUEST FromBytes(const uint8_t* p);
    void ToBytes(uint8_t* p) const;
};

// One vendor request with its output data and, after execution, the data
// the device returned.
class TVendorRequest {
public:
    TVendorRequest(uint8_t bmRequestType, uint8_t bRequest, uint16_t wValue, uint16_t wIndex,
                   uint16_t wLength, uint32_t ATimeout);
    // From a raw request image (header, then data). Time-out 10000 ms. Only
    // the bytes present are taken; missing data bytes stay 0.
    TVendorRequest(const void* buf, size_t len);

    const VENDOR_REQUEST& Request() const { return fRequest; }
    const uint8_t* DataOut() const { return fDataOut.data(); }
    // The header followed by the output data.
    std::vector<uint8_t> Image() const;
    const uint8_t* ReturnedData() const { return fDataIn.empty() ? nullptr : fDataIn.data(); }
    uint16_t ReturnedLen() const { return fReadLen; }
    uint32_t Timeout() const { return fTimeout; }
    int8_t Result() const { return fResult; }
    void SetResult(int8_t res) { fResult = res; }

    // Appends output data, growing wLength when it would end beyond it. The
    // data never grows beyond 65535 bytes (wLength is a Word): the rest is cut.
    void AddData(const void* d, uint16_t len);
    void SetInputData(const void* d, uint16_t len);
    // Copies min(ReturnedLen(), len) returned bytes; returns that count.
    int GetDataIn(void* buf, uint16_t len) const;

    // Whitened hex text form.
    std::string ToStr() const;
    bool FromStr(const std::string& s);
    std::string InfoStr() const { return fRequest.InfoStr(DataOut()); }

private:
    VENDOR_REQUEST fRequest;
    std::vector<uint8_t> fDataOut; // wLength bytes
    size_t fDataPtr = 0;           // append position in fDataOut
    std::vector<uint8_t> fDataIn;
    uint32_t fTimeout = 0;
    int8_t fResult = 0;
    uint16_t fReadLen = 0;
};
