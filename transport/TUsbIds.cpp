/*
 * Holds the built-in USB id table and helpers that merge it with user ids, test membership and
 * format an id as text.
 */
#include "transport/TUsbIds.h"

#include <algorithm>
#include <cstdio>

const std::vector<TUsbId> SensorUsbIdTable = {
    {0x2F1E, 0x0019}, // ZR sensor as the simulator presents it
};

bool UsbIdFromDword(uint32_t Value, TUsbId& Id) {
    // The high word is the vendor and the low word the product: 0x12340056 gives vendor 0x1234 and
    // product 0x0056.
    TUsbId id{uint16_t(Value >> 16), uint16_t(Value & 0xFFFF)};
    if (id.Vendor == 0 || id.Product == 0) return false;
    Id = id;
    return true;
}

std::vector<TUsbId> SensorUsbIds(const std::vector<TUsbId>& Extra) {
    std::vector<TUsbId> ids;
    // Table first, then Extra; the first occurrence keeps its place and later duplicates are
    // dropped.
    for (const auto* list : {&SensorUsbIdTable, &Extra})
        for (const TUsbId& id : *list)
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    return ids;
}

bool ContainsUsbId(const std::vector<TUsbId>& Ids, uint16_t Vendor, uint16_t Product) {
    return std::find(Ids.begin(), Ids.end(), TUsbId{Vendor, Product}) != Ids.end();
}

std::string UsbIdText(const TUsbId& Id) {
    char text[16];
    // Two four-digit fields, a colon and the NUL take 10 bytes, within 16.
    std::snprintf(text, sizeof text, "%04x:%04x", unsigned(Id.Vendor), unsigned(Id.Product));
    return text;
}
