// Assembly of frames from USB transfers and the per-protocol packet handlers.
#include "sensor/TZRUsb.h"

#include "sensor/TLeReader.h"

namespace {

// Index of the working-parameter mirror that a header value goes to.
constexpr int ParamRowBin = 3;
constexpr int ParamAnalogGain = 27;
constexpr int ParamVrefADC = 30;
constexpr int ParamShutterWidth = 33;

} // namespace

void TZRUsb::DataPacketReceived(const void* Data, uint32_t Size) {
    if (Size == 0) return; // not even a chunk index
    const uint8_t* bytes = static_cast<const uint8_t*>(Data);
    const uint8_t index = bytes[0];
    if (index == 0) {
        if (fPacket && !fPacket->IsComplete()) ProcessPacket(); // the last frame, incomplete
        fPacket.reset();
        (this->*ProceedPacket)(bytes + 1, Size - 1);
        if (fPacket && fPacket->IsComplete()) ProcessPacket();
        return;
    }
    // A surplus transfer after completion is dropped: the frame was
    // processed once already.
    if (!fPacket || fPacket->IsComplete()) return;
    fPacket->AddData(index, bytes + 1, Size - 1);
    if (fPacket->IsComplete()) ProcessPacket();
}

void TZRUsb::ProtocolVersionChanged() {
    switch (fProtocolVersion.Major) {
    case 1:
        ProceedPacket = &TZRUsb::HandlePacketV1;
        break;
    case 2:
        ProceedPacket = &TZRUsb::HandlePacketV2;
        break;
    case 10:
        ProceedPacket = &TZRUsb::HandlePacketV10;
        break;
    case 11:
    case 16:
    case 17:
        ProceedPacket = &TZRUsb::HandlePacketV11;
        break;
    case 18:
        ProceedPacket = &TZRUsb::HandlePacketV18;
        break;
    case 19:
        ProceedPacket = &TZRUsb::HandlePacketV19;
        break;
    default:
        ProceedPacket = &TZRUsb::NullPacketHandler;
        break;
    }
}

bool TZRUsb::CreatePacket(const uint8_t* Data, uint32_t Size, bool otherKindsPossible) {
    if (Size == 0) return false; // no header at all
    if (TZrUsbDataPacket::HeaderLength(fProtocolVersion.Major) == 0) return false; // no parser
    // 128 to 131 mark other message kinds, which are not frames.
    if (otherKindsPossible && Data[0] >= 128 && Data[0] <= 131) return false;
    fPacket = std::make_shared<TZrUsbDataPacket>(Data, Size, fProtocolVersion);
    return true;
}

void TZRUsb::MirrorWord(int index, const uint8_t* Data, uint32_t Size, uint32_t offset) {
    TLeReader r(Data, Size);
    if (r.Has(offset, 2)) SetParameter(index, r.Word(offset));
}

void TZRUsb::MirrorByte(int index, const uint8_t* Data, uint32_t Size, uint32_t offset) {
    TLeReader r(Data, Size);
    if (r.Has(offset, 1)) SetParameter(index, r.Byte(offset));
}

void TZRUsb::HandlePacketV1(const uint8_t* Data, uint32_t Size) {
    if (!CreatePacket(Data, Size, false)) return;
    fPacket->ImageHeader.bVref = uint8_t(fWorkingParameters[ParamVrefADC]);
    MirrorWord(ParamShutterWidth, Data, Size, 23);
    MirrorByte(ParamRowBin, Data, Size, 48);
    MirrorWord(ParamAnalogGain, Data, Size, 45);
}

void TZRUsb::HandlePacketV2(const uint8_t* Data, uint32_t Size) {
    if (!CreatePacket(Data, Size, true)) return;
    fPacket->ImageHeader.bVref = uint8_t(fWorkingParameters[ParamVrefADC]);
    MirrorWord(ParamShutterWidth, Data, Size, 21);
    MirrorByte(ParamRowBin, Data, Size, 10);
    MirrorWord(ParamAnalogGain, Data, Size, 45);
}

void TZRUsb::HandlePacketV10(const uint8_t* Data, uint32_t Size) {
    if (!CreatePacket(Data, Size, true)) return;
    fPacket->ImageHeader.bVref = uint8_t(fWorkingParameters[ParamVrefADC]);
    MirrorWord(ParamShutterWidth, Data, Size, 21);
    MirrorByte(ParamRowBin, Data, Size, 10);
    MirrorWord(ParamAnalogGain, Data, Size, 49);
}

void TZRUsb::HandlePacketV11(const uint8_t* Data, uint32_t Size) {
    if (!CreatePacket(Data, Size, true)) return;
    fPacket->ImageHeader.bVref = uint8_t(fWorkingParameters[ParamVrefADC]);
    MirrorWord(ParamShutterWidth, Data, Size, 23);
    MirrorByte(ParamRowBin, Data, Size, 11);
    MirrorByte(ParamAnalogGain, Data, Size, 51);
}

void TZRUsb::HandlePacketV18(const uint8_t* Data, uint32_t Size) {
    if (!CreatePacket(Data, Size, true)) return;
    MirrorWord(ParamShutterWidth, Data, Size, 23);
    MirrorByte(ParamRowBin, Data, Size, 11);
    MirrorByte(ParamAnalogGain, Data, Size, 51);
    MirrorByte(ParamVrefADC, Data, Size, 53);
}

void TZRUsb::HandlePacketV19(const uint8_t* Data, uint32_t Size) {
    CreatePacket(Data, Size, false);
}
