/*
 * Keeps the target list as a vector of 20-byte items, each a 16-byte GUID followed by a
 * little-endian distance at offset 16. Buffers are parsed in whole items only. SetTarget lets the
 * list be filled by position, which is how the paged read in TZRUsb stores each reply.
 */
#include "sensor/TZrTargetsList.h"

#include "sensor/TLeReader.h"

TZrTargetsListItem TZrTargetsListItem::FromBytes(const uint8_t* b) {
    // TGUID::FromWire decodes bytes 0..15; only the distance goes through TLeReader.
    return {TGUID::FromWire(b), TLeReader(b, Size).Cardinal(16)};
}

void TZrTargetsListItem::ToBytes(uint8_t* b) const {
    id.ToWire(b);
    for (int i = 0; i < 4; ++i)
        b[16 + i] = uint8_t(dwDistance >> (8 * i));
}

bool TZrTargetsList::LoadFromBuffer(const void* buf, uint32_t count) {
    if (count / TZrTargetsListItem::Size == 0) return true;
    fTargets.clear();
    return AddFromBuffer(buf, count);
}

bool TZrTargetsList::AddFromBuffer(const void* buf, uint32_t count) {
    const uint8_t* b = static_cast<const uint8_t*>(buf);
    const uint32_t n = count / TZrTargetsListItem::Size;
    for (uint32_t i = 0; i < n; ++i)
        fTargets.push_back(TZrTargetsListItem::FromBytes(b + i * TZrTargetsListItem::Size));
    return true;
}

void TZrTargetsList::SetTarget(int Index, const TZrTargetsListItem& Target) {
    if (Index < 0) return;
    if (size_t(Index) >= fTargets.size()) fTargets.resize(size_t(Index) + 1);
    fTargets[size_t(Index)] = Target;
}

TZrTargetsListItem TZrTargetsList::Item(int index) const {
    if (index < 0 || size_t(index) >= fTargets.size()) return {};
    return fTargets[size_t(index)];
}
