#pragma once
#include "transport/TProtocolVersion.h"

#include <cstdint>
#include <iosfwd>
#include <vector>

// One data packet of the sensor: the header bytes as received plus the extra
// data (a picture) that follows in continuation transfers. The most derived
// class calls Construct from its constructor (virtual calls do not reach a
// derived class from a base constructor).
class TZRCustomPacket {
public:
    // Extra data the sensor can send at most: a full 8-bit picture of its
    // 752 x 480 matrix plus the 16-byte image header. A larger announcement
    // allocates nothing; the packet then carries no extra data.
    static constexpr uint32_t MaxExtraDataSize = 752 * 480 + 16;
    // A header copy larger than one USB transfer cannot come from the sensor.
    static constexpr uint32_t MaxRawPacketSize = 65536;

    virtual ~TZRCustomPacket() = default;

    const uint8_t* RawPacket() const { return pRawPacket.data(); }
    uint32_t RawPacketSize() const { return dwRawPacketSize; }
    const uint8_t* RawData() const { return pExtraData.data(); }
    uint32_t ExtraDataSize() const { return dwExtraDataSize; }
    uint32_t ExtraDataCount() const { return dwExtraDataCount; }

    // Prepares the extra-data buffer (bounded by MaxExtraDataSize).
    void AllocExtraData(uint32_t Size);
    // Appends a continuation transfer; surplus bytes are cut off.
    void AddData(uint16_t Index, const void* Buffer, uint32_t Size);
    bool IsComplete() const { return dwExtraDataCount == dwExtraDataSize; }
    // Deep copy of another packet.
    virtual void Assign(const TZRCustomPacket& Source);

    // Protocol version, header and extra data, little-endian. The stream
    // carries no received count: an incomplete packet reads back as complete.
    virtual void WriteToStream(std::ostream& Stream) const;
    // Starts from an empty packet, reads what WriteToStream wrote and parses
    // the header. Stored extra data of the size the header announces is kept,
    // complete. False when the stream ends early or announces more than a
    // packet can hold; the packet is then left empty.
    virtual bool ReadFromStream(std::istream& Stream);
    // Back to the state of a packet made without a header; the protocol
    // version stays.
    virtual void Clear();

    uint16_t wLastPacketIndex = 0;
    TProtocolVersion ProtocolVersion;
    uint32_t dwTimer = 0;
    uint16_t wIndex = 0;
    uint32_t dwTotalSize = 0;
    uint8_t bPacketId = 0;

protected:
    explicit TZRCustomPacket(const TProtocolVersion& ProtocolVer) : ProtocolVersion(ProtocolVer) {}
    TZRCustomPacket(const TZRCustomPacket&) = default;
    TZRCustomPacket& operator=(const TZRCustomPacket&) = default;

    // InitDefaults, then the header copy and ParseRawPacket when given.
    void Construct(const void* RawPacket, uint32_t Size);
    // All extra data has arrived.
    virtual void ExtraDataReady() {}
    virtual void ParseRawPacket() = 0;
    virtual void InitDefaults() {}

    std::vector<uint8_t> pRawPacket;
    uint32_t dwRawPacketSize = 0;
    std::vector<uint8_t> pExtraData;
    uint32_t dwExtraDataSize = 0;
    uint32_t dwExtraDataCount = 0; // also the write position
};
