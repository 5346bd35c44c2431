/*
 * Holds a sensor packet's header bytes and the buffer for the extra data that follows it, and
 * serialises both. Construct copies the header and hands it to the derived ParseRawPacket. AddData
 * then fills the buffer from continuation transfers, and ExtraDataReady runs when it becomes full.
 * WriteToStream and ReadFromStream store the protocol version, header and extra data,
 * little-endian.
 */
#include "sensor/TZRCustomPacket.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <ostream>

namespace {

// Low byte first, so 0x1234 is written as 0x34 then 0x12.
void PutWord(std::ostream& s, uint16_t v) {
    char b[2] = {char(v), char(v >> 8)};
    s.write(b, 2);
}

// Low word first: 0x12345678 becomes bytes 78 56 34 12.
void PutCardinal(std::ostream& s, uint32_t v) {
    PutWord(s, uint16_t(v));
    PutWord(s, uint16_t(v >> 16));
}

// True only when all n bytes arrived, so a stream that ends early fails the caller's chain.
bool GetBytes(std::istream& s, void* p, size_t n) {
    s.read(static_cast<char*>(p), std::streamsize(n));
    return size_t(s.gcount()) == n;
}

bool GetCardinal(std::istream& s, uint32_t& v) {
    uint8_t b[4];
    if (!GetBytes(s, b, 4)) return false;
    v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

} // namespace

// InitDefaults runs before the null check, so a packet made without a header still gets the
// derived defaults.
void TZRCustomPacket::Construct(const void* RawPacket, uint32_t Size) {
    InitDefaults();
    if (!RawPacket) return;
    const uint8_t* p = static_cast<const uint8_t*>(RawPacket);
    pRawPacket.assign(p, p + Size);
    dwRawPacketSize = Size;
    ParseRawPacket();
}

void TZRCustomPacket::Clear() {
    pRawPacket.clear();
    dwRawPacketSize = 0;
    AllocExtraData(0);
    dwTimer = 0;
    wIndex = 0;
    dwTotalSize = 0;
    bPacketId = 0;
    InitDefaults();
}

void TZRCustomPacket::AllocExtraData(uint32_t Size) {
    // An oversized announcement leaves a zero-length buffer, and AddData then ignores every
    // transfer.
    if (Size > MaxExtraDataSize) Size = 0;
    dwExtraDataSize = Size;
    pExtraData.assign(Size, 0);
    dwExtraDataCount = 0;
    wLastPacketIndex = 0;
}

void TZRCustomPacket::AddData(uint16_t Index, const void* Buffer, uint32_t Size) {
    // A full buffer ignores further transfers, so ExtraDataReady runs at most once per allocation.
    if (dwExtraDataSize == 0 || IsComplete()) return;
    wLastPacketIndex = Index;
    // Surplus is cut off: with a size of 100, a count of 90 and 64 bytes offered, 10 are copied
    // and the packet completes.
    uint32_t n = std::min(Size, dwExtraDataSize - dwExtraDataCount);
    if (n) std::memcpy(&pExtraData[dwExtraDataCount], Buffer, n);
    dwExtraDataCount += n;
    if (IsComplete()) ExtraDataReady();
}

// Explicitly the base assignment, so only the base part is copied here.
void TZRCustomPacket::Assign(const TZRCustomPacket& Source) {
    TZRCustomPacket::operator=(Source);
}

void TZRCustomPacket::WriteToStream(std::ostream& Stream) const {
    PutWord(Stream, ProtocolVersion.Major);
    PutWord(Stream, ProtocolVersion.Minor);
    PutCardinal(Stream, dwRawPacketSize);
    Stream.write(reinterpret_cast<const char*>(pRawPacket.data()),
                 std::streamsize(dwRawPacketSize));
    PutCardinal(Stream, dwExtraDataSize);
    Stream.write(reinterpret_cast<const char*>(pExtraData.data()),
                 std::streamsize(dwExtraDataSize));
}

bool TZRCustomPacket::ReadFromStream(std::istream& Stream) {
    uint32_t version = 0, rawSize = 0, extraSize = 0;
    std::vector<uint8_t> raw, extra;
    // Everything is read into locals first. The limits stop a corrupt length from resizing a
    // buffer to an unbounded size.
    bool ok = GetCardinal(Stream, version) && GetCardinal(Stream, rawSize) &&
              rawSize <= MaxRawPacketSize &&
              (raw.resize(rawSize), GetBytes(Stream, raw.data(), rawSize)) &&
              GetCardinal(Stream, extraSize) && extraSize <= MaxExtraDataSize &&
              (extra.resize(extraSize), GetBytes(Stream, extra.data(), extraSize));
    // Runs on both paths, so a failed read leaves an empty packet.
    Clear();
    if (!ok) return false;
    ProtocolVersion.SetValue(version);
    pRawPacket = std::move(raw);
    dwRawPacketSize = rawSize;
    dwExtraDataSize = extraSize;
    pExtraData = std::move(extra);
    dwExtraDataCount = 0;
    if (dwRawPacketSize == 0) return true;
    // The stored bytes are kept apart from ParseRawPacket. They are fed back only if the buffer
    // size then matches, and AddData completes the packet and triggers ExtraDataReady.
    std::vector<uint8_t> stored = pExtraData;
    ParseRawPacket();
    if (dwExtraDataSize != 0 && stored.size() == dwExtraDataSize)
        AddData(0, stored.data(), dwExtraDataSize);
    return true;
}
