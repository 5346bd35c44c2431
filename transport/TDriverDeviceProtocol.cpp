/*
 * Encodes and decodes the driver device's messages as fixed little-endian layouts, using the GetU
 * and PutU helpers for every multi-byte field. Decoders take raw bytes and return an empty
 * optional for anything that breaks the expected sizes or value ranges. Encoders build fresh
 * vectors. Data messages are a run of records, each a type byte and a 32-bit length followed by
 * that many payload bytes; AppendRecord builds them and WalkRecords takes them apart.
 */
#include "transport/TDriverDeviceProtocol.h"

#include <cstring>

namespace DriverDevice {

namespace {
const uint8_t Magic[4] = {'Z', 'R', '8', 'D'};

void Append(std::vector<uint8_t>& v, const void* data, size_t size) {
    if (size == 0) return;
    auto p = static_cast<const uint8_t*>(data);
    v.insert(v.end(), p, p + size);
}
} // namespace

uint16_t GetU16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void PutU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

std::vector<uint8_t> EncodeHello(const THello& h) {
    // Zero-filled, so bytes 6 and 7 go out as 0; the session sits at offset 8.
    std::vector<uint8_t> v(HelloSize, 0);
    std::memcpy(v.data(), Magic, 4);
    v[4] = h.version;
    v[5] = h.role;
    PutU32(&v[8], h.session);
    return v;
}

std::optional<THello> DecodeHello(const uint8_t* data, size_t size) {
    if (size != HelloSize || std::memcmp(data, Magic, 4) != 0) return std::nullopt;
    THello h;
    h.version = data[4];
    h.role = data[5];
    h.session = GetU32(data + 8);
    // Only roles 1 to 3 pass; the version byte is returned without being checked here.
    if (h.role < RoleControl || h.role > RoleWatch) return std::nullopt;
    return h;
}

std::vector<uint8_t> EncodeHelloAnswer(const THelloAnswer& a) {
    std::vector<uint8_t> v(HelloAnswerSize);
    PutU32(&v[0], a.status);
    PutU32(&v[4], a.session);
    return v;
}

std::optional<THelloAnswer> DecodeHelloAnswer(const uint8_t* data, size_t size) {
    if (size != HelloAnswerSize) return std::nullopt;
    return THelloAnswer{GetU32(data), GetU32(data + 4)};
}

std::vector<uint8_t> EncodeRequest(uint32_t code, uint32_t outputSize, const void* input,
                                   size_t inputSize) {
    std::vector<uint8_t> v(RequestHeadSize);
    PutU32(&v[0], code);
    PutU32(&v[4], outputSize);
    Append(v, input, inputSize);
    return v;
}

std::optional<TRequest> DecodeRequest(const uint8_t* data, size_t size) {
    // The bound is tested on the bytes after the header, so it cannot wrap; a message of exactly
    // RequestHeadSize has empty input.
    if (size < RequestHeadSize || size - RequestHeadSize > MaxRequestInput) return std::nullopt;
    TRequest r;
    r.code = GetU32(data);
    r.outputSize = GetU32(data + 4);
    r.input.assign(data + RequestHeadSize, data + size);
    return r;
}

std::vector<uint8_t> EncodeReply(uint32_t status, const void* output, size_t outputSize) {
    std::vector<uint8_t> v(ReplyHeadSize);
    PutU32(&v[0], status);
    Append(v, output, outputSize);
    return v;
}

std::optional<TReply> DecodeReply(const uint8_t* data, size_t size, uint32_t outputSize) {
    if (size < ReplyHeadSize) return std::nullopt;
    TReply r;
    r.status = GetU32(data);
    const size_t m = size - ReplyHeadSize;
    if (r.status > StatusNotSupported) return std::nullopt;
    // Data is allowed only with StatusDone and only up to the requested size. With outputSize 4, a
    // done reply of 10 bytes carries 6 data bytes and is rejected, while a failed reply of just
    // the 4-byte header passes.
    if (m > 0 && (r.status != StatusDone || m > outputSize)) return std::nullopt;
    r.output.assign(data + ReplyHeadSize, data + size);
    return r;
}

std::vector<uint8_t> EncodeVendorHeader(uint8_t bRequest, uint16_t wValue, uint16_t wIndex,
                                        uint16_t wLength) {
    std::vector<uint8_t> v(8);
    // bRequest widens into a 16-bit field, so its high byte goes out as 0.
    PutU16(&v[0], bRequest);
    PutU16(&v[2], wValue);
    PutU16(&v[4], wIndex);
    PutU16(&v[6], wLength);
    return v;
}

void AppendRecord(std::vector<uint8_t>& message, uint8_t type, const void* payload, size_t size) {
    uint8_t head[RecordHeadSize];
    head[0] = type;
    PutU32(head + 1, uint32_t(size));
    Append(message, head, RecordHeadSize);
    Append(message, payload, size);
}

void WalkRecords(const uint8_t* data, size_t size, const TRecordVisitor& OnRecord) {
    size_t offset = 0;
    // Compared as remaining bytes, so a length near 2^32 cannot wrap the offset.
    while (offset < size && size - offset >= RecordHeadSize) {
        const uint8_t type = data[offset];
        const uint32_t length = GetU32(data + offset + 1);
        const size_t payload = offset + RecordHeadSize;
        // A length beyond what remains ends the walk without calling OnRecord. E.g. a length of 10
        // at offset 0 of a 12-byte message, where only 7 bytes follow the header, is rejected.
        // Fewer than RecordHeadSize trailing bytes end the loop silently.
        if (length > size - payload) return;
        if (!OnRecord(type, data + payload, length)) return;
        offset = payload + length;
    }
}

} // namespace DriverDevice
