/*
 * Converts each sensor record between its struct form and the little-endian byte layout the sensor
 * uses. Each FromBytes reads fields at fixed offsets through TLeReader. Each ToBytes writes the
 * same offsets through TLeWriter into a zeroed array of the record's Size. The two sides mirror
 * each other, so moving a field means changing both. Byte blocks go through ReadBlock and
 * WriteBlock, and ComputeChecksum builds on ToBytes, so it sums exactly the bytes that would be
 * sent.
 */
#include "sensor/TZRUsbRecords.h"

#include "sensor/TLeReader.h"
#include "sensor/TLeWriter.h"

namespace {

// Takes the N bytes from offset onward one Byte call at a time, so a block is copied as raw bytes
// with no endian conversion.
template <size_t N> void ReadBlock(const TLeReader& r, size_t offset, std::array<uint8_t, N>& out) {
    for (size_t i = 0; i < N; ++i)
        out[i] = r.Byte(offset + i);
}

// Mirror of ReadBlock: writes the M bytes of in unchanged to offset .. offset+M-1.
template <size_t M> void WriteBlock(TLeWriter& w, size_t offset, const std::array<uint8_t, M>& in) {
    for (size_t i = 0; i < M; ++i)
        w.Byte(offset + i, in[i]);
}

} // namespace

ZR_CALIBRATION ZR_CALIBRATION::FromBytes(const uint8_t* b, size_t n) {
    TLeReader r(b, n);
    // The braced order must match the struct's member order: the Cardinal at 0 is dwLensDistance
    // and the Words at 4 and 6 are the two centre coordinates, so reordering the fields would
    // silently swap them.
    return {r.Cardinal(0), r.Word(4), r.Word(6)};
}

std::array<uint8_t, ZR_CALIBRATION::Size> ZR_CALIBRATION::ToBytes() const {
    // Value-initialised so that any byte no field writes goes out as 0.
    std::array<uint8_t, Size> b{};
    TLeWriter w(b.data(), b.size());
    w.Cardinal(0, dwLensDistance);
    w.Word(4, MT9CenterX);
    w.Word(6, MT9CenterY);
    return b;
}

TZR01FlashParams TZR01FlashParams::FromBytes(const uint8_t* b, size_t n) {
    TLeReader r(b, n);
    TZR01FlashParams p;
    p.dwCalibratedDistance = r.Cardinal(0);
    p.wMT9CenterX = r.Word(4);
    p.wMT9CenterY = r.Word(6);
    // Singles are 4-byte floats at 8 and 12. RowNoiseConst then fills bytes 16..23 and Model sits
    // at 24, ending exactly at Size 26.
    p.ScaleK = r.Single(8);
    p.LensDistance = r.Single(12);
    ReadBlock(r, 16, p.RowNoiseConst);
    p.Model = r.Word(24);
    return p;
}

std::array<uint8_t, TZR01FlashParams::Size> TZR01FlashParams::ToBytes() const {
    std::array<uint8_t, Size> b{};
    TLeWriter w(b.data(), b.size());
    w.Cardinal(0, dwCalibratedDistance);
    w.Word(4, wMT9CenterX);
    w.Word(6, wMT9CenterY);
    w.Single(8, ScaleK);
    w.Single(12, LensDistance);
    WriteBlock(w, 16, RowNoiseConst);
    w.Word(24, Model);
    return b;
}

TZRAccCalibration TZRAccCalibration::FromBytes(const uint8_t* b, size_t n) {
    TLeReader r(b, n);
    TZRAccCalibration c;
    // The three 12-byte blocks at 0, 12 and 24 fill bytes 0..35. The signed offsets follow at 36,
    // 38 and 40, and the stored checksum at 42.
    ReadBlock(r, 0, c.XCal);
    ReadBlock(r, 12, c.YCal);
    ReadBlock(r, 24, c.ZCal);
    c.XOffs = r.SmallInt(36);
    c.YOffs = r.SmallInt(38);
    c.ZOffs = r.SmallInt(40);
    c.wChecksum = r.Word(42);
    return c;
}

std::array<uint8_t, TZRAccCalibration::Size> TZRAccCalibration::ToBytes() const {
    std::array<uint8_t, Size> b{};
    TLeWriter w(b.data(), b.size());
    WriteBlock(w, 0, XCal);
    WriteBlock(w, 12, YCal);
    WriteBlock(w, 24, ZCal);
    // The signed offsets go out as their 16-bit two's-complement pattern, matching SmallInt on the
    // read side; for example, -2 is written as 0xFFFE.
    w.Word(36, uint16_t(XOffs));
    w.Word(38, uint16_t(YOffs));
    w.Word(40, uint16_t(ZOffs));
    w.Word(42, wChecksum);
    return b;
}

uint16_t TZRAccCalibration::ComputeChecksum() const {
    const auto b = ToBytes();
    TLeReader r(b.data(), b.size());
    uint16_t sum = 0;
    // Serialising through ToBytes first means the sum is taken over the wire layout. The 21 Words
    // cover bytes 0..41 and stop right before wChecksum at 42, so the stored value never feeds its
    // own check. The uint16_t cast wraps each addition; for example, 0xFFFF + 0x0002 gives 0x0001.
    for (size_t i = 0; i < 21; ++i)
        sum = uint16_t(sum + r.Word(2 * i));
    return uint16_t(~sum);
}

TZRCLKParameters TZRCLKParameters::FromBytes(const uint8_t* b, size_t n) {
    TLeReader r(b, n);
    return {r.Word(0), r.Word(2), r.Word(4)};
}

std::array<uint8_t, TZRCLKParameters::Size> TZRCLKParameters::ToBytes() const {
    std::array<uint8_t, Size> b{};
    TLeWriter w(b.data(), b.size());
    w.Word(0, wCLKParametersBin1);
    w.Word(2, wCLKParametersBin2);
    w.Word(4, wCLKParametersBin4);
    return b;
}

TZRPiesoParameters TZRPiesoParameters::FromBytes(const uint8_t* b, size_t n) {
    TLeReader r(b, n);
    return {r.Word(0), r.Word(2), r.Word(4)};
}

std::array<uint8_t, TZRPiesoParameters::Size> TZRPiesoParameters::ToBytes() const {
    std::array<uint8_t, Size> b{};
    TLeWriter w(b.data(), b.size());
    w.Word(0, wMinPiesoLevel);
    w.Word(2, wMinPiesoDelta0);
    w.Word(4, wPiesoEdgeDetectionSamples);
    return b;
}

TZRSysInfo TZRSysInfo::FromBytes(const uint8_t* b, size_t n) {
    TLeReader r(b, n);
    // Single bytes at 0 and 1 come first, then three Words from offset 2, in the struct's member
    // order.
    return {r.Byte(0), r.Byte(1), r.Word(2), r.Word(4), r.Word(6)};
}

std::array<uint8_t, TZRSysInfo::Size> TZRSysInfo::ToBytes() const {
    std::array<uint8_t, Size> b{};
    TLeWriter w(b.data(), b.size());
    w.Byte(0, bNMIhappened);
    w.Byte(1, bIndex);
    w.Word(2, wAddress);
    w.Word(4, wSysUniv);
    w.Word(6, wSysBerr);
    return b;
}

TZRInfoReply TZRInfoReply::FromBytes(const uint8_t* b, size_t n) {
    TLeReader r(b, n);
    TZRInfoReply i;
    // The first eight bytes are the serial number, copied byte by byte without endian change.
    // Bytes 18 and 19 are not read, and ProtocolMajor starts at 20.
    for (int k = 0; k < 8; ++k)
        i.Serial.b[k] = r.Byte(size_t(k));
    i.idVendor = r.Word(8);
    i.idProduct = r.Word(10);
    i.HW = r.Word(12);
    i.FW = r.Word(14);
    i.Model = r.Word(16);
    i.ProtocolMajor = r.Word(20);
    i.ProtocolMinor = r.Word(22);
    return i;
}

std::array<uint8_t, TZRInfoReply::Size> TZRInfoReply::ToBytes() const {
    // Zeroed so that the gap at 18..19 and the last of the 25 bytes go out as 0.
    std::array<uint8_t, Size> b{};
    TLeWriter w(b.data(), b.size());
    for (int k = 0; k < 8; ++k)
        w.Byte(size_t(k), Serial.b[k]);
    w.Word(8, idVendor);
    w.Word(10, idProduct);
    w.Word(12, HW);
    w.Word(14, FW);
    w.Word(16, Model);
    w.Word(20, ProtocolMajor);
    w.Word(22, ProtocolMinor);
    return b;
}
