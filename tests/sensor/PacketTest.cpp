/*
 * Tests how TZrUsbDataPacket reads sensor headers for each protocol family, how it reassembles
 * extra data sent in later chunks, how it builds a bitmap from that data, and how it writes itself
 * to and reads itself from a stream. Each layout test writes distinct values at known offsets with
 * TPacketBytes, parses them under a given protocol major, and compares every field through
 * ExpectFields, so a wrong offset shows up by field name. Extra data arrives through AddData in
 * chunk order. Once the announced size is reached, the packet is complete and may carry a Bitmap.
 */
#include "PacketBytes.h"
#include "sensor/BitmapFromImageData.h"
#include "sensor/TZrUsbDataPacket.h"

#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>

namespace {

// Both values are widened to uint64_t so that byte, word and double-word fields all compare
// through one EXPECT_EQ. Floats are checked on their own.
struct TField {
    const char* name;
    uint64_t actual;
    uint64_t expected;
};

// A mismatch does not stop the loop, and each failure is tagged with its field name, so one run
// lists every wrong field.
void ExpectFields(std::initializer_list<TField> fields) {
    for (const auto& f : fields)
        EXPECT_EQ(f.actual, f.expected) << f.name;
}

// Hands the whole buffer to the constructor as the first transfer, with version {major, 0}.
TZrUsbDataPacket Parse(const TPacketBytes& p, uint16_t major) {
    return TZrUsbDataPacket(p.b.data(), uint32_t(p.b.size()), {major, 0});
}

} // namespace

TEST(TZrUsbDataPacket, Protocol1Layout) {
    TPacketBytes p(51);
    // The total size of 51 + 10 announces 10 extra bytes. The word 0xFFFE at offset 33 is the
    // shock time, and the word 0x1234 at 45 carries the gain.
    p.U8(0, 0x11).U16(1, 51 + 10).U16(3, 0x0123).U16(5, 0x0234).U8(7, 7).U8(9, 9).U16(11, 64);
    p.U16(13, 0x0345).F32(15, 500.25f).F32(19, 240.5f).U16(23, 0x0456).U16(25, 0x0567);
    p.U32(27, 0x89ABCDEF).U16(31, 0x0678).U16(33, 0xFFFE).U16(39, 2001).U16(41, 2002);
    p.U16(43, 2003).U16(45, 0x1234).U8(47, 0x05).U8(48, 2);
    auto k = Parse(p, 1);
    // In protocol 1 the word at offset 31 feeds three fields: shock value, edge value and
    // accelerometer value. The single image size sets both width and height. bCablePowered is 1
    // even though no byte was written for it.
    ExpectFields({{"bPacketId", k.bPacketId, 0x11},
                  {"dwTotalSize", k.dwTotalSize, 61},
                  {"wStartX", k.ImageHeader.wStartX, 0x0123},
                  {"wStartY", k.ImageHeader.wStartY, 0x0234},
                  {"bBitmapX", k.ImageHeader.bBitmapX, 7},
                  {"bBitmapY", k.ImageHeader.bBitmapY, 9},
                  {"wImageSize", k.ImageHeader.wImageSize, 64},
                  {"wImageWidth", k.wImageWidth, 64},
                  {"wImageHeight", k.wImageHeight, 64},
                  {"wAverageBlack", k.wAverageBlack, 0x0345},
                  {"wShutterWidth", k.ImageHeader.wShutterWidth, 0x0456},
                  {"wIndex", k.wIndex, 0x0567},
                  {"dwTimer", k.dwTimer, 0x89ABCDEF},
                  {"dwShockValue", k.dwShockValue, 0x0678},
                  {"wShockEdgeValue", k.wShockEdgeValue, 0x0678},
                  {"dwAccValue", k.dwAccValue, 0x0678},
                  {"dwShockTime (sign-extended)", k.dwShockTime, 0xFFFFFFFE},
                  {"wAxisX", k.wAxisX, 2001},
                  {"wAxisY", k.wAxisY, 2002},
                  {"wAxisZ", k.wAxisZ, 2003},
                  {"bAnalogGain (low byte)", k.ImageHeader.bAnalogGain, 0x34},
                  {"bImageState", k.bImageState, 5},
                  {"bRowBin", k.ImageHeader.bRowBin, 2},
                  {"wShockEdgeStart", k.wShockEdgeStart, 0},
                  {"dwShockPreSum", k.dwShockPreSum, 0},
                  {"bShockDetectionState", k.bShockDetectionState, 0},
                  {"ExtraDataSize", k.ExtraDataSize(), 10},
                  {"bCablePowered", k.bCablePowered, 1}});
    EXPECT_EQ(k.X, 500.25f);
    EXPECT_EQ(k.Y, 240.5f);
    // Protocol 1 offers no temperature, even with shock state 0, which in protocols 10 to 18 would
    // yield one.
    EXPECT_FALSE(k.TemperatureAvailable());
    EXPECT_TRUE(k.IsImageFound());
}

TEST(TZrUsbDataPacket, Protocol2Layout) {
    TPacketBytes p(49);
    // Only the low byte 0x50 of the word 0x0150 at offset 45 becomes the gain. The shock time at
    // 29 is 0 here.
    p.U8(0, 0x22).U16(1, 49).U16(3, 0x0101).U16(5, 0x0202).U8(7, 3).U8(8, 4).U8(9, 80);
    p.U8(10, 4).U16(11, 0x0303).F32(13, 1.5f).F32(17, -2.5f).U16(21, 0x0404).U16(23, 0x0505);
    p.U32(25, 0x01020304).U32(29, 0).U16(33, 0x0606).U16(35, 2100).U16(37, 2200).U16(39, 2300);
    p.U32(41, 0x0A0B0C0D).U16(45, 0x0150).U8(47, 0);
    auto k = Parse(p, 2);
    // dwShockPreSum reads 4096 although no byte was written for it. The shock state is 0 while the
    // shock time is 0. A total size equal to the header length leaves no extra data.
    ExpectFields({{"bPacketId", k.bPacketId, 0x22},
                  {"dwTotalSize", k.dwTotalSize, 49},
                  {"wStartX", k.ImageHeader.wStartX, 0x0101},
                  {"wStartY", k.ImageHeader.wStartY, 0x0202},
                  {"bBitmapX", k.ImageHeader.bBitmapX, 3},
                  {"bBitmapY", k.ImageHeader.bBitmapY, 4},
                  {"wImageSize", k.ImageHeader.wImageSize, 80},
                  {"wImageWidth", k.wImageWidth, 80},
                  {"wImageHeight", k.wImageHeight, 80},
                  {"bRowBin", k.ImageHeader.bRowBin, 4},
                  {"wAverageBlack", k.wAverageBlack, 0x0303},
                  {"wShutterWidth", k.ImageHeader.wShutterWidth, 0x0404},
                  {"wIndex", k.wIndex, 0x0505},
                  {"dwTimer", k.dwTimer, 0x01020304},
                  {"dwShockTime", k.dwShockTime, 0},
                  {"dwShockValue", k.dwShockValue, 0x0606},
                  {"wShockEdgeValue", k.wShockEdgeValue, 0x0606},
                  {"wAxisX", k.wAxisX, 2100},
                  {"wAxisY", k.wAxisY, 2200},
                  {"wAxisZ", k.wAxisZ, 2300},
                  {"dwAccValue", k.dwAccValue, 0x0A0B0C0D},
                  {"bAnalogGain (low byte)", k.ImageHeader.bAnalogGain, 0x50},
                  {"bImageState", k.bImageState, 0},
                  {"dwShockPreSum", k.dwShockPreSum, 4096},
                  {"bShockDetectionState", k.bShockDetectionState, 0},
                  {"ExtraDataSize", k.ExtraDataSize(), 0}});
    EXPECT_EQ(k.X, 1.5f);
    EXPECT_EQ(k.Y, -2.5f);
    // any positive shock time marks a shot
    p.U32(29, 1);
    // Even the smallest positive time, 1, sets state 4, and the pre-sum stays 4096.
    EXPECT_EQ(Parse(p, 2).bShockDetectionState, 4);
    EXPECT_EQ(Parse(p, 2).dwShockPreSum, 4096u);
}

TEST(TZrUsbDataPacket, Protocol10Layout) {
    TPacketBytes p(54);
    // The total of 54 + 4 leaves 4 extra bytes. The shock time 0x000100FA at offset 31 also
    // supplies the temperature: its low word 0x00FA = 250, divided by 10, is 25.0. The shock state
    // is 1, at offset 52.
    p.U8(0, 0x33).U16(1, 54 + 4).U16(3, 10).U16(5, 20).U8(7, 5).U8(8, 6).U8(9, 64).U8(10, 1);
    p.U16(11, 77).F32(13, 3.25f).F32(17, 4.75f).U16(21, 300).U16(23, 9).U32(25, 123456);
    p.U16(29, 999).U32(31, 0x000100FA).U32(35, 0x0BADF00D).U16(39, 1900).U16(41, 2000);
    p.U16(43, 2100).U32(45, 0x11223344).U16(49, 0x0120).U8(51, 0x09).U8(52, 1);
    auto k = Parse(p, 10);
    ExpectFields({{"bPacketId", k.bPacketId, 0x33},
                  {"dwTotalSize", k.dwTotalSize, 58},
                  {"wStartX", k.ImageHeader.wStartX, 10},
                  {"wStartY", k.ImageHeader.wStartY, 20},
                  {"bBitmapX", k.ImageHeader.bBitmapX, 5},
                  {"bBitmapY", k.ImageHeader.bBitmapY, 6},
                  {"wImageSize", k.ImageHeader.wImageSize, 64},
                  {"wImageHeight", k.wImageHeight, 64},
                  {"bRowBin", k.ImageHeader.bRowBin, 1},
                  {"wAverageBlack", k.wAverageBlack, 77},
                  {"wShutterWidth", k.ImageHeader.wShutterWidth, 300},
                  {"wIndex", k.wIndex, 9},
                  {"dwTimer", k.dwTimer, 123456},
                  {"dwShockValue", k.dwShockValue, 999},
                  {"wShockEdgeValue", k.wShockEdgeValue, 999},
                  {"dwShockTime", k.dwShockTime, 0x000100FA},
                  {"dwShockPreSum", k.dwShockPreSum, 0x0BADF00D},
                  {"wAxisX", k.wAxisX, 1900},
                  {"wAxisY", k.wAxisY, 2000},
                  {"wAxisZ", k.wAxisZ, 2100},
                  {"dwAccValue", k.dwAccValue, 0x11223344},
                  {"bAnalogGain (low byte)", k.ImageHeader.bAnalogGain, 0x20},
                  {"bImageState", k.bImageState, 9},
                  {"bShockDetectionState", k.bShockDetectionState, 1},
                  {"wShockEdgeStart", k.wShockEdgeStart, 0},
                  {"wTemperature10 (low Word of shock time)", k.wTemperature10, 250},
                  {"ExtraDataSize", k.ExtraDataSize(), 4}});
    EXPECT_EQ(k.X, 3.25f);
    EXPECT_EQ(k.Y, 4.75f);
    // Available because the shock state is 1, not 4.
    EXPECT_TRUE(k.TemperatureAvailable());
    EXPECT_FLOAT_EQ(k.fTemperature, 25.0f);
}

TEST(TZrUsbDataPacket, Protocol11To18Layout) {
    // Protocols 11, 16 and 17 share a 54-byte header. Protocol 18 adds byte 53 for bVref, which
    // the other three report as 0.
    for (uint16_t major : {11, 16, 17, 18}) {
        SCOPED_TRACE(major);
        const uint32_t H = major == 18 ? 55 : 54;
        TPacketBytes p(H);
        p.U8(0, 0x44).U16(1, uint16_t(H)).U16(3, 30).U16(5, 40).U8(7, 1).U8(8, 2).U8(9, 80);
        // Width (byte 9, 80) and height (byte 10, 60) are separate here, unlike protocols 1, 2 and
        // 10, where one image size sets both.
        p.U8(10, 60).U8(11, 2).U8(12, 0x11).U16(13, 55).F32(15, 376.0f).F32(19, 239.5f);
        p.U16(23, 640).U16(25, 4321).U32(27, 0xCAFEBABE).U16(31, 1500).U32(33, 77777);
        p.U32(37, 8888).U16(41, 2048).U16(43, 2049).U16(45, 2600).U32(47, 0x55667788);
        p.U8(51, 0x42).U8(52, 4);
        // Byte 53 exists only in protocol 18's 55-byte header.
        if (major == 18) p.U8(53, 0x17);
        auto k = Parse(p, major);
        ExpectFields({{"bPacketId", k.bPacketId, 0x44},
                      {"dwTotalSize", k.dwTotalSize, H},
                      {"wStartX", k.ImageHeader.wStartX, 30},
                      {"wStartY", k.ImageHeader.wStartY, 40},
                      {"bBitmapX", k.ImageHeader.bBitmapX, 1},
                      {"bBitmapY", k.ImageHeader.bBitmapY, 2},
                      {"wImageSize", k.ImageHeader.wImageSize, 80},
                      {"wImageWidth", k.wImageWidth, 80},
                      {"wImageHeight", k.wImageHeight, 60},
                      {"bRowBin", k.ImageHeader.bRowBin, 2},
                      {"bImageState", k.bImageState, 0x11},
                      {"wAverageBlack", k.wAverageBlack, 55},
                      {"wShutterWidth", k.ImageHeader.wShutterWidth, 640},
                      {"wIndex", k.wIndex, 4321},
                      {"dwTimer", k.dwTimer, 0xCAFEBABE},
                      {"dwShockValue", k.dwShockValue, 1500},
                      {"wShockEdgeValue", k.wShockEdgeValue, 1500},
                      {"dwShockTime", k.dwShockTime, 77777},
                      {"dwShockPreSum", k.dwShockPreSum, 8888},
                      {"wAxisX", k.wAxisX, 2048},
                      {"wAxisY", k.wAxisY, 2049},
                      {"wAxisZ", k.wAxisZ, 2600},
                      {"dwAccValue", k.dwAccValue, 0x55667788},
                      {"bAnalogGain", k.ImageHeader.bAnalogGain, 0x42},
                      {"bShockDetectionState", k.bShockDetectionState, 4},
                      {"bVref", k.ImageHeader.bVref, major == 18 ? 0x17u : 0u}});
        EXPECT_EQ(k.X, 376.0f);
        EXPECT_EQ(k.Y, 239.5f);
        // state 4: the field is the shot time, no temperature
        EXPECT_FALSE(k.TemperatureAvailable());
        // Axes 2048, 2049 and 2600 give position 1, as the first Orientation case does.
        EXPECT_EQ(k.Position(), 1);
    }
}

TEST(TZrUsbDataPacket, Protocol19Layout) {
    TPacketBytes p(44);
    // Here the total size is a 32-bit value at offset 0: 44 + 32 announces 32 extra bytes, the
    // first 16 of which are the image header.
    p.U32(0, 44 + 16 + 16).U8(4, 0x55).U8(5, 1).U16(6, 65000).U32(8, 0xDEADBEEF);
    p.F32(12, 100.5f).F32(16, 200.25f).U16(20, 1000).U16(22, 2048).U16(24, 2048);
    p.U16(26, 0x0777).U32(28, 0x12345678).U32(32, 4096).U32(36, 0x0F0F0F0F).U16(40, 312);
    p.U8(42, 4);
    auto k = Parse(p, 19);
    // wAverageBlack has no place in this layout and reads 0. An X axis of 1000 with the others at
    // 2048 gives position 6, as in the Orientation table.
    ExpectFields({{"dwTotalSize", k.dwTotalSize, 76},
                  {"bPacketId", k.bPacketId, 0x55},
                  {"bImageState", k.bImageState, 1},
                  {"wIndex", k.wIndex, 65000},
                  {"dwTimer", k.dwTimer, 0xDEADBEEF},
                  {"wAxisX", k.wAxisX, 1000},
                  {"wAxisY", k.wAxisY, 2048},
                  {"wAxisZ", k.wAxisZ, 2048},
                  {"dwShockValue", k.dwShockValue, 0x0777},
                  {"wShockEdgeValue", k.wShockEdgeValue, 0x0777},
                  {"dwShockTime", k.dwShockTime, 0x12345678},
                  {"dwShockPreSum", k.dwShockPreSum, 4096},
                  {"dwAccValue", k.dwAccValue, 0x0F0F0F0F},
                  {"wTemperature10", k.wTemperature10, 312},
                  {"bShockDetectionState", k.bShockDetectionState, 4},
                  {"wAverageBlack", k.wAverageBlack, 0},
                  {"ExtraDataSize", k.ExtraDataSize(), 32},
                  {"Position (X low)", k.Position(), 6}});
    EXPECT_EQ(k.X, 100.5f);
    EXPECT_EQ(k.Y, 200.25f);
    // protocol 19 reports the temperature whatever the shock state
    EXPECT_TRUE(k.TemperatureAvailable());
    // 312 divided by 10 gives 31.2.
    EXPECT_FLOAT_EQ(k.fTemperature, 31.2f);
    // Incomplete until all 32 announced extra bytes have arrived.
    EXPECT_FALSE(k.IsComplete());

    // the image header is the first 16 extra-data bytes; a 4x4 picture follows
    TPacketBytes ih(16);
    // Words at offsets 0 to 8 and bytes at 10 to 15, in the order checked below. An image size of
    // 4 makes the picture 4 by 4.
    ih.U16(0, 11).U16(2, 22).U16(4, 4).U16(6, 33).U16(8, 44).U8(10, 1).U8(11, 2).U8(12, 3);
    ih.U8(13, 4).U8(14, 5).U8(15, 6);
    std::vector<uint8_t> picture(16);
    for (int i = 0; i < 16; ++i)
        picture[size_t(i)] = uint8_t(i * 10);
    // After chunk 1 the image header is known but no picture bytes have arrived, so there is no
    // bitmap yet.
    k.AddData(1, ih.b.data(), 16);
    EXPECT_FALSE(k.Bitmap.has_value());
    // The 16 picture bytes complete the 32 and fill a 4-by-4 picture at one byte per pixel.
    k.AddData(2, picture.data(), 16);
    ASSERT_TRUE(k.IsComplete());
    EXPECT_EQ(k.wLastPacketIndex, 2);
    ExpectFields({{"wStartX", k.ImageHeader.wStartX, 11},
                  {"wStartY", k.ImageHeader.wStartY, 22},
                  {"wImageSize", k.ImageHeader.wImageSize, 4},
                  {"wSensitiveAreaSize", k.ImageHeader.wSensitiveAreaSize, 33},
                  {"wShutterWidth", k.ImageHeader.wShutterWidth, 44},
                  {"bBitmapX", k.ImageHeader.bBitmapX, 1},
                  {"bBitmapY", k.ImageHeader.bBitmapY, 2},
                  {"bRowBin", k.ImageHeader.bRowBin, 3},
                  {"bAnalogGain", k.ImageHeader.bAnalogGain, 4},
                  {"bVref", k.ImageHeader.bVref, 5},
                  {"bDataMode", k.ImageHeader.bDataMode, 6},
                  {"wImageWidth (not set)", k.wImageWidth, 0}});
    ASSERT_TRUE(k.Bitmap.has_value());
    EXPECT_EQ(k.Bitmap->Width, 4);
    // Pixel(x, y) is index y * 4 + x: (3, 3) is index 15, giving 150, and (1, 2) is index 9,
    // giving 90.
    EXPECT_EQ(k.Bitmap->Pixel(3, 3), 150);
    EXPECT_EQ(k.Bitmap->Pixel(1, 2), 90);
}

TEST(TZrUsbDataPacket, TemperatureRule) {
    // shock state other than 4 on protocols 10 to 18: the low Word is the temperature
    for (uint16_t major : {10, 11, 16, 17, 18}) {
        // The same header length the parser expects for each major, so the total size announces no
        // extra data.
        uint32_t H = TZrUsbDataPacket::HeaderLength(major);
        // The shock time sits at offset 31 in protocol 10 and at 33 in the others. The shock state
        // is at offset 52 in all five.
        uint32_t shockAt = major == 10 ? 31 : 33, stateAt = 52;
        TPacketBytes p(H);
        // Only the low word 0x00FA = 250 counts; the high word 0xABCD is ignored.
        p.U16(1, uint16_t(H)).U32(shockAt, 0xABCD00FA).U8(stateAt, 2);
        auto k = Parse(p, major);
        EXPECT_TRUE(k.TemperatureAvailable()) << major;
        EXPECT_EQ(k.wTemperature10, 250) << major;
        EXPECT_FLOAT_EQ(k.fTemperature, 25.0f) << major;
        p.U8(stateAt, 4);
        EXPECT_FALSE(Parse(p, major).TemperatureAvailable()) << major;
        // With state 4 the word is a shot time, and wTemperature10 stays 0.
        EXPECT_EQ(Parse(p, major).wTemperature10, 0) << major;
    }
}

TEST(TZrUsbDataPacket, ExtraDataAssembly) {
    TPacketBytes p(54);
    // 54 + 10 announces ten extra bytes.
    p.U16(1, 54 + 10).U8(9, 0);
    auto k = Parse(p, 11);
    EXPECT_EQ(k.ExtraDataSize(), 10u);
    uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    k.AddData(1, data, 8);
    EXPECT_FALSE(k.IsComplete());
    k.AddData(2, data, 8); // surplus bytes cut off
    EXPECT_TRUE(k.IsComplete());
    // The second chunk fills indexes 8 and 9 with 1 and 2, so index 9 holds 2 and bytes 3 to 8 of
    // that chunk are dropped.
    EXPECT_EQ(k.RawData()[9], 2);
    k.AddData(3, data, 8); // complete: nothing happens
    // The ignored chunk 3 does not advance the last index.
    EXPECT_EQ(k.wLastPacketIndex, 2);
    // a header-only packet is complete at once
    p.U16(1, 54);
    EXPECT_TRUE(Parse(p, 11).IsComplete());
    // a total size below the header length: no extra data
    p.U16(1, 20);
    // 20 minus 54 does not wrap into a huge count; the size is 0.
    EXPECT_EQ(Parse(p, 11).ExtraDataSize(), 0u);
    EXPECT_TRUE(Parse(p, 11).IsComplete());
}

TEST(TZrUsbDataPacket, OversizedAnnouncementCarriesNoExtraData) {
    TPacketBytes p(44);
    // Exactly MaxExtraDataSize is still accepted.
    p.U32(0, 44 + TZRCustomPacket::MaxExtraDataSize);
    EXPECT_EQ(Parse(p, 19).ExtraDataSize(), TZRCustomPacket::MaxExtraDataSize);
    // One byte more and the whole announcement is dropped: no extra data, so the packet is
    // complete at once.
    p.U32(0, 44 + TZRCustomPacket::MaxExtraDataSize + 1);
    auto k = Parse(p, 19);
    EXPECT_EQ(k.ExtraDataSize(), 0u);
    EXPECT_TRUE(k.IsComplete());
    // The largest 32-bit total also yields 0.
    p.U32(0, 0xFFFFFFFF);
    EXPECT_EQ(Parse(p, 19).ExtraDataSize(), 0u);
}

TEST(TZrUsbDataPacket, ShortHeaderReadsZeros) {
    TPacketBytes p(10);
    // Only 10 of protocol 2's 49 header bytes are given. Fields inside them, such as a total of
    // 1000 and a width of 64, are read, while fields beyond them read 0 rather than failing.
    p.U8(0, 9).U16(1, 1000).U16(3, 5).U8(9, 64);
    auto k = Parse(p, 2);
    EXPECT_EQ(k.dwTotalSize, 1000u);
    EXPECT_EQ(k.ImageHeader.wStartX, 5);
    EXPECT_EQ(k.wImageWidth, 64);
    EXPECT_EQ(k.X, 0.0f);
    EXPECT_EQ(k.bImageState, 0);
}

TEST(TZrUsbDataPacket, UnknownProtocolThrows) {
    TPacketBytes p(60);
    try {
        // Major 12 has no layout, so the constructor throws.
        Parse(p, 12);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unknown ZR USB protocol");
    }
    // HeaderLength answers 0 for an unknown major instead of throwing.
    EXPECT_EQ(TZrUsbDataPacket::HeaderLength(12), 0u);
}

TEST(TZrUsbDataPacket, Orientation) {
    struct Case {
        uint16_t x, y, z;
        uint8_t position;
    } cases[] = {{2048, 2048, 2600, 1}, {2240, 2048, 2600, 0}, {2239, 2048, 2600, 1},
                 {2048, 2048, 1536, 2}, {2048, 2560, 2048, 3}, {2048, 1000, 2048, 4},
                 {3000, 2048, 2048, 5}, {1000, 2048, 2048, 6}, {2048, 2048, 2048, 0},
                 {2048, 2048, 2559, 0}};
    // The cases sit on both sides of each boundary: X at 2239 still gives 1 and 2240 gives 0, and
    // Z at 2559 gives 0, as all three at 2048 do.
    for (auto c : cases) {
        // Built from a version alone, the packet has no header; only the three axis words are set.
        TZrUsbDataPacket k({18, 0});
        k.wAxisX = c.x;
        k.wAxisY = c.y;
        k.wAxisZ = c.z;
        EXPECT_EQ(k.Position(), c.position) << c.x << " " << c.y << " " << c.z;
    }
}

TEST(TZrUsbDataPacket, ChargeCurrent) {
    TZrUsbDataPacket k({18, 0});
    EXPECT_EQ(k.wCharge, 0);
    // A charge of 0 gives exactly 0.
    EXPECT_EQ(k.ChargeCurrent(), 0.0f);
    k.wCharge = 4095;
    float c = float(2.8 * 400 / 4300);
    // The expected value is rounded to float after each of the two scaling steps, because
    // EXPECT_EQ compares floats exactly.
    EXPECT_EQ(k.ChargeCurrent(), float(c * 210.0 / 232));
}

TEST(BitmapFromImageData, SizeDecidesTheFormat) {
    std::vector<uint8_t> data(4096 + 16);
    // Byte i holds i * 7 modulo 256, so each pixel can be traced back to its offset.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7);
    // 4096 bytes at side 64: 8-bit
    auto eight = BitmapFromImageData(data.data(), 4096, 64, 64);
    ASSERT_TRUE(eight);
    // 4096 = 64 * 64 bytes, one per pixel, so Pixel(5, 1) is index 64 + 5.
    EXPECT_EQ(eight->Pixel(5, 1), uint8_t((64 + 5) * 7));
    // 4112: 8-bit after the 16-byte prefix
    auto prefixed = BitmapFromImageData(data.data(), 4112, 64, 64);
    ASSERT_TRUE(prefixed);
    // The first 16 bytes are skipped, so Pixel(0, 0) is data[16].
    EXPECT_EQ(prefixed->Pixel(0, 0), uint8_t(16 * 7));
    // 2064: 4-bit after the prefix, low nibble first
    auto four = BitmapFromImageData(data.data(), 2064, 64, 64);
    ASSERT_TRUE(four);
    uint8_t b = data[16];
    // Within each byte the low nibble is the even pixel, multiplied by 16; the high nibble is the
    // odd pixel, kept in place.
    EXPECT_EQ(four->Pixel(0, 0), uint8_t((b & 0x0F) * 16));
    EXPECT_EQ(four->Pixel(1, 0), uint8_t(b & 0xF0));
    // 2048: 4-bit without prefix
    auto plain4 = BitmapFromImageData(data.data(), 2048, 64, 64);
    ASSERT_TRUE(plain4);
    EXPECT_EQ(plain4->Pixel(2, 0), uint8_t((data[1] & 0x0F) * 16));
    // Pixel(2, 0) is the low nibble of byte 1, and Pixel(63, 63), pixel 4095, is the high nibble
    // of byte 2047.
    EXPECT_EQ(plain4->Pixel(63, 63), uint8_t(data[2047] & 0xF0));
    // less data than a 4-bit picture: the rest stays black
    auto partial = BitmapFromImageData(data.data(), 2100, 64, 64);
    ASSERT_TRUE(partial);
    // 2100 is none of the four sizes above, yet it is read as unprefixed 4-bit data: the last
    // pixel matches plain4.
    EXPECT_EQ(partial->Pixel(63, 63), uint8_t(data[2047] & 0xF0));
}

TEST(BitmapFromImageData, SideBoundedByData) {
    std::vector<uint8_t> data(100, 0x55);
    // 65535 squared pixels could never fit in 100 bytes, so no bitmap.
    EXPECT_FALSE(BitmapFromImageData(data.data(), 100, 65535, 65535));
    EXPECT_FALSE(BitmapFromImageData(data.data(), 100, 15, 15)); // 225 pixels > 200
    // 14 * 14 = 196 pixels fit in the 200 that 100 bytes hold at 4 bits each.
    EXPECT_TRUE(BitmapFromImageData(data.data(), 100, 14, 14));
    // A zero side gives no bitmap.
    EXPECT_FALSE(BitmapFromImageData(data.data(), 100, 0, 0));
}

TEST(BitmapFromImageData, OddSideInFourBits) {
    // 15 x 15 = 225 pixels in 112 bytes: every pixel but the last has data
    std::vector<uint8_t> data(112 + 16, 0x9A);
    // 112 is the 4-bit size without prefix and 128 the size with the 16-byte prefix. Both must
    // give the same pixels, since every byte is 0x9A.
    for (size_t length : {size_t(112), size_t(112 + 16)}) {
        auto image = BitmapFromImageData(data.data(), length, 15, 15);
        ASSERT_TRUE(image) << length;
        EXPECT_EQ(image->Pixel(12, 14), 0xA0) << length; // pixel 222: low nibble x 16
        EXPECT_EQ(image->Pixel(13, 14), 0x90) << length; // pixel 223: high nibble
        EXPECT_EQ(image->Pixel(14, 14), 0) << length;    // pixel 224: no data
    }
}

TEST(TZrUsbDataPacket, StreamRoundTrip) {
    TPacketBytes p(55);
    // Byte 9 = 4 sets the side to 4, so the 16 extra bytes make a 4-by-4 bitmap.
    p.U16(1, 55 + 16).U8(9, 4).U8(12, 1).F32(15, 12.5f);
    TZrUsbDataPacket k(p.b.data(), 55, {18, 3});
    std::vector<uint8_t> picture(16, 200);
    k.AddData(1, picture.data(), 16);
    ASSERT_TRUE(k.Bitmap);
    std::stringstream s;
    k.WriteToStream(s);
    // Version, header length, 55 header bytes, extra length, 16 extra bytes: 4 + 4 + 55 + 4 + 16 =
    // 83 bytes.
    EXPECT_EQ(s.str().size(), 4u + 4 + 55 + 4 + 16);
    // Starts at a different version, so the {18, 3} checked next must come from the stream.
    TZrUsbDataPacket back({0, 0});
    ASSERT_TRUE(back.ReadFromStream(s));
    EXPECT_EQ(back.ProtocolVersion, (TProtocolVersion{18, 3}));
    EXPECT_EQ(back.X, 12.5f);
    EXPECT_TRUE(back.IsComplete());
    ASSERT_TRUE(back.Bitmap);
    EXPECT_EQ(*back.Bitmap, *k.Bitmap);
}

TEST(TZrUsbDataPacket, StreamReaderBoundsItsLengths) {
    auto stream = [](std::vector<uint8_t> bytes) {
        return std::stringstream(std::string(bytes.begin(), bytes.end()));
    };
    TZrUsbDataPacket k({18, 0});
    // Version 18.0 followed by a header length of 0xFFFFFFFF is refused.
    auto huge = stream({18, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_FALSE(k.ReadFromStream(huge));
    // A header length of 10 with only 2 bytes behind it is refused.
    auto truncated = stream({18, 0, 0, 0, 10, 0, 0, 0, 1, 2});
    EXPECT_FALSE(k.ReadFromStream(truncated));
    // The failed read leaves no raw header behind.
    EXPECT_EQ(k.RawPacketSize(), 0u);
    // A header length of 0 followed by an extra length of 0x7FFFFFFF is refused too.
    auto hugeExtra = stream({18, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F});
    EXPECT_FALSE(k.ReadFromStream(hugeExtra));
}

TEST(TZrUsbDataPacket, StreamReadStartsFromAnEmptyPacket) {
    // a used packet: picture, temperature, frame fields
    TPacketBytes used(55);
    // Shock time 250 at offset 33 with state 0 gives a temperature, and the word at 25 sets wIndex
    // to 9.
    used.U16(1, 55 + 16).U8(9, 4).U8(12, 1).F32(15, 12.5f).U32(33, 250).U8(52, 0).U16(25, 9);
    TZrUsbDataPacket k(used.b.data(), 55, {18, 0});
    std::vector<uint8_t> picture(16, 200);
    k.AddData(1, picture.data(), 16);
    ASSERT_TRUE(k.Bitmap);
    ASSERT_TRUE(k.TemperatureAvailable());
    // into it, a header-only frame of protocol 2 (no temperature there)
    TPacketBytes plain(49);
    plain.U16(1, 49).F32(13, 3.0f);
    TZrUsbDataPacket source(plain.b.data(), 49, {2, 0});
    std::stringstream s;
    source.WriteToStream(s);
    // Reading replaces the packet as a whole, so the old bitmap and temperature must not survive
    // into the protocol 2 frame.
    ASSERT_TRUE(k.ReadFromStream(s));
    EXPECT_FALSE(k.Bitmap);
    EXPECT_FALSE(k.TemperatureAvailable());
    EXPECT_EQ(k.fTemperature, 0.0f);
    EXPECT_EQ(k.X, 3.0f);
    EXPECT_EQ(k.ExtraDataSize(), 0u);
    // a failed read leaves it empty
    TZrUsbDataPacket again(used.b.data(), 55, {18, 0});
    again.AddData(1, picture.data(), 16);
    // Version 18.0 and a header length of 0x37 = 55, but only one header byte follows.
    std::stringstream cut(std::string("\x12\x00\x00\x00\x37\x00\x00\x00\x01", 9));
    EXPECT_FALSE(again.ReadFromStream(cut));
    EXPECT_EQ(again.RawPacketSize(), 0u);
    EXPECT_EQ(again.ExtraDataSize(), 0u);
    EXPECT_FALSE(again.Bitmap);
    EXPECT_FALSE(again.TemperatureAvailable());
    EXPECT_EQ(again.X, 0.0f);
    EXPECT_EQ(again.wIndex, 0);
    EXPECT_EQ(again.bImageState, 0);
    EXPECT_EQ(again.bCablePowered, 1); // as a fresh USB packet
}

TEST(TZrUsbDataPacket, AssignIsDeep) {
    TPacketBytes p(55);
    p.U16(1, 55 + 16).U8(9, 4).U8(12, 1).F32(15, 12.5f).U16(41, 1234);
    TZrUsbDataPacket k(p.b.data(), 55, {18, 0});
    uint8_t half[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // Only 8 of the 16 announced extra bytes, so the source stays incomplete.
    k.AddData(1, half, 8);
    TZrUsbDataPacket copy({1, 0});
    // A bitmap the source lacks, to show that Assign replaces it.
    copy.Bitmap = TGreyImage{1, 1, {5}};
    copy.Assign(k);
    EXPECT_EQ(copy.wAxisX, 1234);
    EXPECT_EQ(copy.ExtraDataCount(), 8u);
    EXPECT_FALSE(copy.Bitmap); // the source has none
    // Different buffer addresses show that Assign gave the copy its own storage.
    EXPECT_NE(copy.RawPacket(), k.RawPacket());
    copy.AddData(2, half, 8); // continues at the same offset in its own buffer
    EXPECT_TRUE(copy.IsComplete());
    // The copy's second chunk leaves the source unchanged.
    EXPECT_FALSE(k.IsComplete());
    // Completing the copy builds its own 4-by-4 bitmap.
    EXPECT_TRUE(copy.Bitmap);
}
