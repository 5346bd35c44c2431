#pragma once
// The targets a sensor of the new protocol knows: GUID and distance each.
#include "math/TGUID.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct TZrTargetsListItem {
    static constexpr size_t Size = 20; // 16-byte GUID (Windows layout), Cardinal
    TGUID id;
    uint32_t dwDistance = 0;

    static TZrTargetsListItem FromBytes(const uint8_t* b);
    void ToBytes(uint8_t* b) const;
    friend bool operator==(const TZrTargetsListItem&, const TZrTargetsListItem&) = default;
};

using PZrTargetsListItem = TZrTargetsListItem*;

class TZrTargetsList {
public:
    size_t Count() const { return fTargets.size(); }
    void Clear() { fTargets.clear(); }
    // The list becomes the count / 20 items of buf; with none it is left as it was.
    bool LoadFromBuffer(const void* buf, uint32_t count);
    // Appends the count / 20 items of buf.
    bool AddFromBuffer(const void* buf, uint32_t count);
    // Grows the list with zero items up to Index when needed; a negative
    // Index does nothing.
    void SetTarget(int Index, const TZrTargetsListItem& Target);
    // A copy of item index; a zero item when there is none.
    TZrTargetsListItem Item(int index) const;

private:
    std::vector<TZrTargetsListItem> fTargets;
};
