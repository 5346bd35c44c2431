// Assembly of frames from USB transfers and the per-protocol packet handlers.
#include "sensor/TZRUsb.h"

#include "sensor/TLeReader.h"
#include "sensor/ZrRequests.h"

#include <array>

// A header field the handler copies into the mirror; size 0: not in this header.
struct TZrMirroredField {
    uint8_t offset;
    uint8_t size; // 1 Byte, 2 Word
};

// One row of the handler table.
struct TZrHandlerLayout {
    std::array<uint16_t, 3> majors; // unused places 0
    // Payload byte 0 of 128 to 131 marks another message kind, not a frame.
    bool otherKindsPossible;
    // The header carries no ADC reference: the packet takes the mirror's.
    bool vrefFromMirror;
    TZrMirroredField shutterWidth, rowBin, analogGain, vrefADC;
};

namespace {

constexpr TZrMirroredField None{0, 0};
constexpr TZrMirroredField Byte(uint8_t at) {
    return {at, 1};
}
constexpr TZrMirroredField Word(uint8_t at) {
    return {at, 2};
}

// The gain of protocols 1, 2 and 10 is a Word on the wire; the mirror keeps it whole.
// clang-format off
const TZrHandlerLayout HandlerLayouts[] = {
    // majors       other kinds  vref from mirror  shutter   row bin   gain      vref
    {{1},           false,       true,             Word(23), Byte(48), Word(45), None},
    {{2},           true,        true,             Word(21), Byte(10), Word(45), None},
    {{10},          true,        true,             Word(21), Byte(10), Word(49), None},
    {{11, 16, 17},  true,        true,             Word(23), Byte(11), Byte(51), None},
    {{18},          true,        false,            Word(23), Byte(11), Byte(51), Byte(53)},
    // the image header of each frame carries them
    {{19},          false,       false,            None,     None,     None,     None},
};
// clang-format on

const TZrHandlerLayout* LayoutOf(uint16_t major) {
    if (major == 0) return nullptr; // not read yet
    for (const auto& layout : HandlerLayouts)
        for (uint16_t m : layout.majors)
            if (m == major) return &layout;
    return nullptr;
}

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
    fHandlerLayout = LayoutOf(fProtocolVersion.Major);
    ProceedPacket = fHandlerLayout ? &TZRUsb::HandlePacket : &TZRUsb::NullPacketHandler;
}

bool TZRUsb::CreatePacket(const uint8_t* Data, uint32_t Size, bool otherKindsPossible) {
    if (Size == 0) return false; // no header at all
    if (TZrUsbDataPacket::HeaderLength(fProtocolVersion.Major) == 0) return false; // no parser
    // 128 to 131 mark other message kinds, which are not frames.
    if (otherKindsPossible && Data[0] >= 128 && Data[0] <= 131) return false;
    fPacket = std::make_shared<TZrUsbDataPacket>(Data, Size, fProtocolVersion);
    return true;
}

void TZRUsb::MirrorField(int index, const TZrMirroredField& field, const uint8_t* Data,
                         uint32_t Size) {
    const TLeReader r(Data, Size);
    if (field.size == 0 || !r.Has(field.offset, field.size)) return;
    SetParameter(index, field.size == 2 ? r.Word(field.offset) : r.Byte(field.offset));
}

void TZRUsb::HandlePacket(const uint8_t* Data, uint32_t Size) {
    const TZrHandlerLayout& L = *fHandlerLayout;
    if (!CreatePacket(Data, Size, L.otherKindsPossible)) return;
    if (L.vrefFromMirror)
        fPacket->ImageHeader.bVref = uint8_t(fWorkingParameters[ZrParam::VrefADC]);
    MirrorField(ZrParam::ShutterWidth, L.shutterWidth, Data, Size);
    MirrorField(ZrParam::RowBin, L.rowBin, Data, Size);
    MirrorField(ZrParam::AnalogGain, L.analogGain, Data, Size);
    MirrorField(ZrParam::VrefADC, L.vrefADC, Data, Size);
}
