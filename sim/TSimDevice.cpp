/*
 * Serves the driver-device control protocol for one simulated sensor. HandleControl reads an
 * 8-byte little-endian header holding the control code and the output size, dispatches on the
 * code, and answers with a 4-byte little-endian status followed by any data. Vendor requests are
 * unpacked into a TSimVendorRequest and passed to the sensor. While logging is on, each vendor
 * request appends a line to a size-capped text log. Descriptor builds the 18-byte device
 * descriptor from the sensor's preset.
 */
#include "sim/TSimDevice.h"

#include <algorithm>
#include <cstdio>

namespace {

// Little-endian reads; the caller must have checked that 4 or 2 bytes remain.
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t Get16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

// Data is attached only on Done; any other status sends just the 4 status bytes, whatever data is
// passed.
std::vector<uint8_t> Reply(uint32_t status, const std::vector<uint8_t>& data = {}) {
    const size_t n = status == TSimReply::Done ? data.size() : 0;
    std::vector<uint8_t> r(4 + n);
    for (size_t i = 0; i < 4; ++i)
        r[i] = uint8_t(status >> (8 * i));
    std::copy(data.begin(), data.begin() + long(n), r.begin() + 4);
    return r;
}

// Cap of the driver log in bytes; AddLog drops the oldest text beyond it.
constexpr size_t LogLimit = 32 * 1024;

} // namespace

TSimDevice::TSimDevice(const TSimPreset& preset, uint64_t seed, int fps)
    : fSensor(preset, seed, fps) {}

std::vector<uint8_t> TSimDevice::HandleControl(const uint8_t* message, size_t size) {
    // A message shorter than the 8-byte header fails. So does one longer than that header plus the
    // 8-byte vendor header plus 65535 data bytes.
    if (size < 8 || size > MaxRequest) return Reply(TSimReply::Failed);
    const uint32_t code = Get32(message);
    const uint32_t outputSize = Get32(message + 4);
    const uint8_t* input = message + 8;
    const size_t inputSize = size - 8;
    const uint16_t version = fSensor.Preset().DriverVersion;
    switch (code) {
    case CodeVendorRequest:
        return VendorRequest(input, inputSize, outputSize);
    case CodeDriverVersion:
        // Each fixed-size answer needs room: 2 bytes for the version, 18 for the descriptor and 8
        // for the log size.
        if (outputSize < 2) return Reply(TSimReply::Failed);
        return Reply(TSimReply::Done, {uint8_t(version), uint8_t(version >> 8)});
    case CodeDescriptor:
        if (outputSize < 18) return Reply(TSimReply::Failed);
        return Reply(TSimReply::Done, Descriptor());
    case CodeLogSize: {
        if (outputSize < 8) return Reply(TSimReply::Failed);
        // The log size is sent as a 32-bit little-endian value followed by four zero bytes.
        const uint32_t n = uint32_t(fLog.size());
        return Reply(TSimReply::Done,
                     {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24), 0, 0, 0, 0});
    }
    case CodeLogRead: {
        // Returns at most outputSize bytes from the start of the log without consuming it.
        const size_t n = std::min<size_t>(outputSize, fLog.size());
        return Reply(TSimReply::Done, std::vector<uint8_t>(fLog.begin(), fLog.begin() + long(n)));
    }
    case CodeLogClear:
        fLog.clear();
        return Reply(TSimReply::Done);
    case CodeLogEnable:
        fLogging = true;
        return Reply(TSimReply::Done);
    case CodeLogDisable:
        fLogging = false;
        return Reply(TSimReply::Done);
    default:
        return Reply(TSimReply::NotSupported);
    }
}

std::vector<uint8_t> TSimDevice::VendorRequest(const uint8_t* input, size_t size,
                                               uint32_t outputSize) {
    if (size < 8) return Reply(TSimReply::Failed);
    TSimVendorRequest r;
    // The vendor header holds bRequest, wValue, wIndex and wLength, each a 16-bit little-endian
    // value, followed by the OUT payload.
    r.bRequest = Get16(input);
    r.wValue = Get16(input + 2);
    r.wIndex = Get16(input + 4);
    const uint16_t wLength = Get16(input + 6);
    // wLength must count the bytes after the header; a read carries none.
    if (wLength != size - 8 || (outputSize > 0 && wLength != 0)) return Reply(TSimReply::Failed);
    // The vendor request code is one byte on the wire.
    if (r.bRequest > 0xFF) return Reply(TSimReply::NotSupported);
    // A nonzero output size makes this an IN request for that many bytes; otherwise it is OUT,
    // carrying the payload bytes.
    r.In = outputSize > 0;
    r.InLength = outputSize;
    r.Out.assign(input + 8, input + size);
    const TSimReply reply = fSensor.VendorRequest(r);
    if (fLogging) {
        // snprintf truncates the line to 127 characters; the line records direction, the request
        // fields, the length and the sensor's status.
        char line[128];
        std::snprintf(line, sizeof line, "%s bRequest=%u wValue=%u wIndex=%u len=%u status=%u\n",
                      r.In ? "in " : "out", unsigned(r.bRequest), unsigned(r.wValue),
                      unsigned(r.wIndex), unsigned(r.In ? r.InLength : wLength),
                      unsigned(reply.Status));
        AddLog(line);
    }
    return Reply(reply.Status, reply.Data);
}

std::vector<uint8_t> TSimDevice::Descriptor() const {
    const TSimPreset& p = fSensor.Preset();
    // Packs FW as two decimal digits in the top nibbles and HW in the low byte, so FW 23 with HW 1
    // gives 0x2301.
    const uint16_t bcdDevice = uint16_t(((p.FW / 10) << 12) | ((p.FW % 10) << 8) | p.HW);
    // USB device descriptor: length 18, type 1, USB 2.00, class 0xFF, max packet 64, the preset's
    // ids, bcdDevice, string indexes 1 to 3 and one configuration.
    return {18,
            1,
            0x00,
            0x02,
            0xFF,
            0x00,
            0x00,
            64,
            uint8_t(p.VendorId),
            uint8_t(p.VendorId >> 8),
            uint8_t(p.ProductId),
            uint8_t(p.ProductId >> 8),
            uint8_t(bcdDevice),
            uint8_t(bcdDevice >> 8),
            1,
            2,
            3,
            1};
}

void TSimDevice::AddLog(const std::string& line) {
    fLog += line;
    // Erasing from the front keeps the newest LogLimit bytes, so the oldest kept line can start
    // partway through.
    if (fLog.size() > LogLimit) fLog.erase(0, fLog.size() - LogLimit);
}
