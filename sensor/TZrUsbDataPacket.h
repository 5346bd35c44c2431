#pragma once
#include "sensor/TZRDataPacket.h"

class TLeReader;

// A data packet of the USB sensor. The header layout depends on the
// protocol major: 1, 2, 10, 11/16/17, 18 and 19.
class TZrUsbDataPacket : public TZRDataPacket {
public:
    // Parses the header when RawPacket is given; an unknown protocol major
    // throws std::runtime_error("Unknown ZR USB protocol").
    TZrUsbDataPacket(const void* RawPacket, uint32_t Size, const TProtocolVersion& ProtocolVer);
    explicit TZrUsbDataPacket(const TProtocolVersion& ProtocolVer);
    TZrUsbDataPacket(const TZrUsbDataPacket& Source) : TZRDataPacket(Source) {}

    // Header length of a protocol major; 0 for an unknown one.
    static uint32_t HeaderLength(uint16_t Major);
    uint8_t Position() const override;

protected:
    void ExtraDataReady() override;
    void ParseRawPacket() override;
    void InitDefaults() override;

private:
    void ParsePacketV1();
    void ParseHeadV2(const TLeReader& r);
    void ParsePacketV2();
    void ParsePacketV10();
    void ParsePacketV11();
    void ParsePacketV18();
    void ParsePacketV19();
    // The part protocols 11 to 18 share (10 differs in its first bytes).
    void ParseCommonV11();
    void ApplyTemperatureRule(uint32_t shockTimeField);
    void AllocForHeader(uint32_t headerLength);
    void DecodePicture(const uint8_t* data, size_t length);
};
