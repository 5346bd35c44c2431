#pragma once
#include <cstdint>

// Milliseconds since an arbitrary start, as a 32-bit counter that wraps after
// about 49.7 days. Differences are taken in uint32_t so they survive the wrap.
uint32_t GetTickCount();

// Milliseconds elapsed from `since` to `now`, correct across one wrap.
inline uint32_t TicksSince(uint32_t since, uint32_t now) {
    return now - since;
}
