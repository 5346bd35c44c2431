/*
 * Keeps the breaches of a view on the heap in insertion order, so a pointer from Add stays valid
 * until Clear. IndexOf searches linearly and returns -1 for a breach it does not hold.
 */
#include "view/TBreaches.h"

TBreach* TBreaches::Add() {
    fItems.push_back(std::make_unique<TBreach>());
    return fItems.back().get();
}

int32_t TBreaches::IndexOf(const TBreach* b) const {
    for (size_t i = 0; i < fItems.size(); ++i)
        if (fItems[i].get() == b) return int32_t(i);
    return -1;
}
