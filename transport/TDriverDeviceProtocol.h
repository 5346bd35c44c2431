#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The wire format of docs/driver-device.md: hellos, control requests and replies,
// and the records of the data stream. Pure functions over bytes, shared by the
// client (TCustomUsbDevice) and any server (the simulator).
namespace DriverDevice {

constexpr uint8_t ProtocolVersion = 1;
constexpr uint8_t RoleControl = 1;
constexpr uint8_t RoleData = 2;
constexpr uint8_t RoleWatch = 3;

constexpr uint32_t HelloAccepted = 0;
constexpr uint32_t HelloBusy = 1;
constexpr uint32_t HelloBad = 2;

constexpr uint32_t StatusDone = 0;
constexpr uint32_t StatusFailed = 1;
constexpr uint32_t StatusNotSupported = 2;

constexpr uint32_t IoctlVendorRequest = 0x222000;
constexpr uint32_t IoctlDriverVersion = 0x222204;
constexpr uint32_t IoctlDeviceDescriptor = 0x222208;
constexpr uint32_t IoctlLogSize = 0x222214;
constexpr uint32_t IoctlReadLog = 0x222218;
constexpr uint32_t IoctlClearLog = 0x22221C;
constexpr uint32_t IoctlEnableLog = 0x222220;
constexpr uint32_t IoctlDisableLog = 0x222224;

constexpr size_t HelloSize = 12;
constexpr size_t HelloAnswerSize = 8;
constexpr size_t RequestHeadSize = 8;
constexpr size_t MaxRequestInput = 8 + 65535;
constexpr size_t ReplyHeadSize = 4;
constexpr size_t MaxDataMessage = 10240;
constexpr size_t RecordHeadSize = 5;
constexpr uint8_t RecordData = 0x44;
constexpr uint8_t RecordEvent = 0x88;
constexpr int ReplyTimeoutMs = 10000;

struct THello {
    uint8_t version = ProtocolVersion;
    uint8_t role = 0;
    uint32_t session = 0;
};
struct THelloAnswer {
    uint32_t status = HelloAccepted;
    uint32_t session = 0;
};
struct TRequest {
    uint32_t code = 0;
    uint32_t outputSize = 0;
    std::vector<uint8_t> input;
};
struct TReply {
    uint32_t status = StatusDone;
    std::vector<uint8_t> output;
};

std::vector<uint8_t> EncodeHello(const THello& h);
// Empty when the bytes are not a hello of this protocol (wrong size, magic or role).
std::optional<THello> DecodeHello(const uint8_t* data, size_t size);
std::vector<uint8_t> EncodeHelloAnswer(const THelloAnswer& a);
std::optional<THelloAnswer> DecodeHelloAnswer(const uint8_t* data, size_t size);

std::vector<uint8_t> EncodeRequest(uint32_t code, uint32_t outputSize, const void* input,
                                   size_t inputSize);
std::optional<TRequest> DecodeRequest(const uint8_t* data, size_t size);
std::vector<uint8_t> EncodeReply(uint32_t status, const void* output = nullptr,
                                 size_t outputSize = 0);
// Checks a reply against the request's output size: an unknown status, data with a
// status other than done, or more data than asked are protocol errors (empty).
std::optional<TReply> DecodeReply(const uint8_t* data, size_t size, uint32_t outputSize);

// The 8-byte header of a vendor request of the control code 0x222000.
std::vector<uint8_t> EncodeVendorHeader(uint8_t bRequest, uint16_t wValue, uint16_t wIndex,
                                        uint16_t wLength);

// Appends one record of the data stream.
void AppendRecord(std::vector<uint8_t>& message, uint8_t type, const void* payload, size_t size);
// Walks the records of one data message: each whole record goes to OnRecord. A
// record that runs past the end, or whose length would overflow the offset, ends
// the walk; so does OnRecord returning false.
using TRecordVisitor = std::function<bool(uint8_t type, const uint8_t* payload, uint32_t size)>;
void WalkRecords(const uint8_t* data, size_t size, const TRecordVisitor& OnRecord);

uint16_t GetU16(const uint8_t* p);
uint32_t GetU32(const uint8_t* p);
void PutU16(uint8_t* p, uint16_t v);
void PutU32(uint8_t* p, uint32_t v);

} // namespace DriverDevice
