#pragma once
// A physical device standing in for a ZR sensor: answers the identity
// requests (serial number, version, protocol version), logs every request
// and hands transfers to the driver as the USB device would.
#include "transport/TOrvanCustomPhyDevice.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class TFakeZrPhy : public TOrvanCustomPhyDevice {
public:
    TFakeZrPhy(uint16_t hw, uint16_t fw, uint16_t protocolMajor, uint16_t protocolMinor = 0) {
        fConnectionType = ConnectionTypeUsb;
        answers[64] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
        answers[68] = {uint8_t(fw), uint8_t(fw >> 8), uint8_t(hw), uint8_t(hw >> 8)};
        answers[69] = {uint8_t(protocolMajor), uint8_t(protocolMajor >> 8), uint8_t(protocolMinor),
                       uint8_t(protocolMinor >> 8)};
        answers[165] = {uint8_t(protocolMajor), uint8_t(protocolMajor >> 8)};
        InitDefaults();
    }
    ~TFakeZrPhy() override { Cleanup(); }

    bool Open() override {
        RaiseConnect();
        return true;
    }
    void Close() override { RaiseDisconnect(); }
    int16_t VendorRequest(uint8_t bRequest, uint16_t, uint16_t) override {
        log.push_back(bRequest);
        return 0;
    }
    int16_t VendorRequestWrite(const void*, uint32_t, uint8_t bRequest, uint16_t,
                               uint16_t) override {
        log.push_back(bRequest);
        return 0;
    }
    int16_t VendorRequestRead(void* Buffer, uint32_t ASize, uint8_t bRequest, uint16_t, uint16_t,
                              uint32_t& WasRead) override {
        log.push_back(bRequest);
        auto it = answers.find(bRequest);
        if (it == answers.end()) return -1;
        WasRead = uint32_t(std::min<size_t>(ASize, it->second.size()));
        std::copy_n(it->second.begin(), WasRead, static_cast<uint8_t*>(Buffer));
        return 0;
    }
    using TOrvanCustomPhyDevice::VendorRequestRead;

    // One transfer from the sensor's data stream.
    void Transfer(const std::vector<uint8_t>& bytes) {
        DataArrived(bytes.data(), uint32_t(bytes.size()));
    }
    void Transfer(const uint8_t* data, size_t size) { DataArrived(data, uint32_t(size)); }

    std::map<uint8_t, std::vector<uint8_t>> answers;
    std::vector<uint8_t> log; // request codes in order
};
