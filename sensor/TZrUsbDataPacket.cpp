/*
 * Decodes a data packet from the USB sensor. ParseRawPacket picks a fixed-offset header parser by
 * protocol major. Each parser fills the base packet's fields from pRawPacket and ends by reserving
 * extra data for the bytes after its header. ExtraDataReady turns that extra data into a bitmap;
 * for protocol 19 it first takes a 16-byte image header from its front. HeaderLength and the
 * parser switch cover the same majors and must agree on each header size.
 */
#include "sensor/TZrUsbDataPacket.h"

#include "sensor/BitmapFromImageData.h"
#include "sensor/TLeReader.h"

#include <cstdlib>
#include <stdexcept>

TZrUsbDataPacket::TZrUsbDataPacket(const void* RawPacket, uint32_t Size,
                                   const TProtocolVersion& ProtocolVer)
    : TZRDataPacket(ProtocolVer) {
    Construct(RawPacket, Size);
}

TZrUsbDataPacket::TZrUsbDataPacket(const TProtocolVersion& ProtocolVer)
    : TZRDataPacket(ProtocolVer) {
    Construct(nullptr, 0);
}

void TZrUsbDataPacket::InitDefaults() {
    TZRDataPacket::InitDefaults();
    wCharge = 0;
    fVoltage = 0;
    // The USB sensor defaults to cable powered, with zero charge, voltage and power state.
    bCablePowered = 1;
    wPowerState = 0;
}

// These values are the header lengths each parser passes to AllocForHeader. For example, major 18
// adds bVref at byte 53, giving 55 against 54 for 11.
uint32_t TZrUsbDataPacket::HeaderLength(uint16_t Major) {
    switch (Major) {
    case 1:
        return 51;
    case 2:
        return 49;
    case 10:
    case 11:
    case 16:
    case 17:
        return 54;
    case 18:
        return 55;
    case 19:
        return 44;
    default:
        return 0;
    }
}

void TZrUsbDataPacket::ParseRawPacket() {
    switch (ProtocolVersion.Major) {
    case 1:
        ParsePacketV1();
        break;
    case 2:
        ParsePacketV2();
        break;
    case 10:
        ParsePacketV10();
        break;
    case 11:
    case 16:
    case 17:
        ParsePacketV11();
        break;
    case 18:
        ParsePacketV18();
        break;
    case 19:
        ParsePacketV19();
        break;
    default:
        throw std::runtime_error("Unknown ZR USB protocol");
    }
}

void TZrUsbDataPacket::AllocForHeader(uint32_t headerLength) {
    // Reserves what is left of dwTotalSize after the header. A total no larger than the header
    // gives 0 instead of an unsigned wrap; for example, a total of 1075 with a 54-byte header
    // reserves 1021.
    AllocExtraData(dwTotalSize > headerLength ? dwTotalSize - headerLength : 0);
}

void TZrUsbDataPacket::ParsePacketV1() {
    TLeReader r(pRawPacket.data(), pRawPacket.size());
    bPacketId = r.Byte(0);
    dwTotalSize = r.Word(1);
    ImageHeader.wStartX = r.Word(3);
    ImageHeader.wStartY = r.Word(5);
    ImageHeader.bBitmapX = r.Byte(7);
    ImageHeader.bBitmapY = r.Byte(9);
    // Protocol 1 has one Word for the image side and uses it for width, height and wImageSize.
    // Bytes 8 and 10 are not read.
    ImageHeader.wImageSize = wImageWidth = wImageHeight = r.Word(11);
    wAverageBlack = r.Word(13);
    X = r.Single(15);
    Y = r.Single(19);
    ImageHeader.wShutterWidth = r.Word(23);
    wIndex = r.Word(25);
    dwTimer = r.Cardinal(27);
    // The Word at 31 feeds the shock value, the edge value and the acceleration value alike.
    dwShockValue = wShockEdgeValue = r.Word(31);
    dwAccValue = r.Word(31);
    // The SmallInt is sign-extended before the cast, so -1 becomes 0xFFFFFFFF rather than
    // 0x0000FFFF.
    dwShockTime = uint32_t(int32_t(r.SmallInt(33)));
    wAxisX = r.Word(39);
    wAxisY = r.Word(41);
    wAxisZ = r.Word(43);
    ImageHeader.bAnalogGain = uint8_t(r.Word(45));
    bImageState = r.Byte(47);
    ImageHeader.bRowBin = r.Byte(48);
    wShockEdgeStart = 0;
    dwShockPreSum = 0;
    bShockDetectionState = 0;
    AllocForHeader(51);
}

// Bytes 0 .. 28: the same in the layouts of protocols 2 and 10.
void TZrUsbDataPacket::ParseHeadV2(const TLeReader& r) {
    bPacketId = r.Byte(0);
    dwTotalSize = r.Word(1);
    ImageHeader.wStartX = r.Word(3);
    ImageHeader.wStartY = r.Word(5);
    ImageHeader.bBitmapX = r.Byte(7);
    ImageHeader.bBitmapY = r.Byte(8);
    // From protocol 2 on, the image side is a single byte, again used for width, height and size.
    ImageHeader.wImageSize = wImageWidth = wImageHeight = r.Byte(9);
    ImageHeader.bRowBin = r.Byte(10);
    wAverageBlack = r.Word(11);
    X = r.Single(13);
    Y = r.Single(17);
    ImageHeader.wShutterWidth = r.Word(21);
    wIndex = r.Word(23);
    dwTimer = r.Cardinal(25);
}

void TZrUsbDataPacket::ParsePacketV2() {
    TLeReader r(pRawPacket.data(), pRawPacket.size());
    ParseHeadV2(r);
    dwShockTime = r.Cardinal(29);
    dwShockValue = wShockEdgeValue = r.Word(33);
    wAxisX = r.Word(35);
    wAxisY = r.Word(37);
    wAxisZ = r.Word(39);
    dwAccValue = r.Cardinal(41);
    ImageHeader.bAnalogGain = uint8_t(r.Word(45));
    bImageState = r.Byte(47);
    dwShockPreSum = 4096;
    wShockEdgeStart = 0;
    // A nonzero shot time sets detection state 4; otherwise the state is 0.
    bShockDetectionState = dwShockTime > 0 ? 4 : 0;
    AllocForHeader(49);
}

void TZrUsbDataPacket::ApplyTemperatureRule(uint32_t shockTimeField) {
    wShockEdgeStart = 0;
    // The same field holds the shot time in state 4 and the temperature in tenths otherwise, so
    // this must run after bShockDetectionState is parsed. For example, 235 gives 23.5.
    if (bShockDetectionState == 4) return; // the field is the shot time
    wTemperature10 = uint16_t(shockTimeField);
    fTemperature = float(wTemperature10 / 10.0);
    fTemperatureAvailable = true;
}

void TZrUsbDataPacket::ParsePacketV10() {
    TLeReader r(pRawPacket.data(), pRawPacket.size());
    ParseHeadV2(r);
    dwShockValue = wShockEdgeValue = r.Word(29);
    dwShockTime = r.Cardinal(31);
    dwShockPreSum = r.Cardinal(35);
    wAxisX = r.Word(39);
    wAxisY = r.Word(41);
    wAxisZ = r.Word(43);
    dwAccValue = r.Cardinal(45);
    ImageHeader.bAnalogGain = uint8_t(r.Word(49));
    bImageState = r.Byte(51);
    bShockDetectionState = r.Byte(52);
    ApplyTemperatureRule(dwShockTime);
    AllocForHeader(54);
}

void TZrUsbDataPacket::ParseCommonV11() {
    TLeReader r(pRawPacket.data(), pRawPacket.size());
    bPacketId = r.Byte(0);
    dwTotalSize = r.Word(1);
    ImageHeader.wStartX = r.Word(3);
    ImageHeader.wStartY = r.Word(5);
    ImageHeader.bBitmapX = r.Byte(7);
    ImageHeader.bBitmapY = r.Byte(8);
    // From protocol 11 on, width and height are separate bytes, and wImageSize takes the width.
    ImageHeader.wImageSize = wImageWidth = r.Byte(9);
    wImageHeight = r.Byte(10);
    ImageHeader.bRowBin = r.Byte(11);
    bImageState = r.Byte(12);
    wAverageBlack = r.Word(13);
    X = r.Single(15);
    Y = r.Single(19);
    ImageHeader.wShutterWidth = r.Word(23);
    wIndex = r.Word(25);
    dwTimer = r.Cardinal(27);
    dwShockValue = wShockEdgeValue = r.Word(31);
    dwShockTime = r.Cardinal(33);
    dwShockPreSum = r.Cardinal(37);
    wAxisX = r.Word(41);
    wAxisY = r.Word(43);
    wAxisZ = r.Word(45);
    dwAccValue = r.Cardinal(47);
    // Analog gain is a single byte here, unlike the Word read for protocols 1, 2 and 10.
    ImageHeader.bAnalogGain = r.Byte(51);
    bShockDetectionState = r.Byte(52);
    ApplyTemperatureRule(dwShockTime);
}

void TZrUsbDataPacket::ParsePacketV11() {
    ParseCommonV11();
    AllocForHeader(54);
}

void TZrUsbDataPacket::ParsePacketV18() {
    ParseCommonV11();
    // Uses a second reader over the same bytes, because ParseCommonV11 keeps its reader local.
    ImageHeader.bVref = TLeReader(pRawPacket.data(), pRawPacket.size()).Byte(53);
    AllocForHeader(55);
}

void TZrUsbDataPacket::ParsePacketV19() {
    TLeReader r(pRawPacket.data(), pRawPacket.size());
    // Protocol 19 puts the total size first as a Cardinal and leaves the image fields to the
    // header at the front of the extra data.
    dwTotalSize = r.Cardinal(0);
    bPacketId = r.Byte(4);
    bImageState = r.Byte(5);
    wIndex = r.Word(6);
    dwTimer = r.Cardinal(8);
    X = r.Single(12);
    Y = r.Single(16);
    wAxisX = r.Word(20);
    wAxisY = r.Word(22);
    wAxisZ = r.Word(24);
    dwShockValue = wShockEdgeValue = r.Word(26);
    dwShockTime = r.Cardinal(28);
    dwShockPreSum = r.Cardinal(32);
    dwAccValue = r.Cardinal(36);
    wTemperature10 = r.Word(40);
    fTemperature = float(wTemperature10 / 10.0);
    fTemperatureAvailable = true;
    bShockDetectionState = r.Byte(42);
    // This layout has no black level, so it is zeroed.
    wAverageBlack = 0;
    wShockEdgeStart = 0;
    AllocForHeader(44);
}

void TZrUsbDataPacket::ExtraDataReady() {
    if (ProtocolVersion.Major != 19) {
        DecodePicture(pExtraData.data(), pExtraData.size());
        return;
    }
    // When the data is too short for the header, neither ImageHeader nor Bitmap changes.
    if (pExtraData.size() < ZR_IMAGE_HEADER::Size) return; // no room for the image header
    // Replaces every image header field with this frame's values before the picture is decoded
    // with its size.
    ImageHeader = ZR_IMAGE_HEADER::FromBytes(pExtraData.data());
    DecodePicture(pExtraData.data() + ZR_IMAGE_HEADER::Size,
                  pExtraData.size() - ZR_IMAGE_HEADER::Size);
}

void TZrUsbDataPacket::DecodePicture(const uint8_t* data, size_t length) {
    // The picture is square, also where the header carries a separate height.
    int side = ImageHeader.wImageSize;
    Bitmap = BitmapFromImageData(data, length, side, side);
}

namespace {

enum TLevel { Low, Near, High, Other };

TLevel Classify(uint16_t v) {
    // Axis readings are centred on 2048. Within 191 of it is Near, 2560 and above is High, 1536
    // and below is Low, and the bands in between are Other. For example, 1900 is Near and 2300 is
    // Other.
    if (std::abs(int(v) - 2048) < 192) return Near;
    if (v >= 2560) return High;
    if (v <= 1536) return Low;
    return Other;
}

} // namespace

uint8_t TZrUsbDataPacket::Position() const {
    TLevel x = Classify(wAxisX), y = Classify(wAxisY), z = Classify(wAxisZ);
    // Two axes Near with the third High or Low picks one of six positions. Any other mix returns
    // 0.
    if (x == Near && y == Near && z == High) return 1;
    if (x == Near && y == Near && z == Low) return 2;
    if (x == Near && z == Near && y == High) return 3;
    if (x == Near && z == Near && y == Low) return 4;
    if (y == Near && z == Near && x == High) return 5;
    if (y == Near && z == Near && x == Low) return 6;
    return 0;
}
