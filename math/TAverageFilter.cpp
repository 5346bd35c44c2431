/*
 * Moving average over a ring buffer: Init sizes and zeroes the slots, and Filter writes at fTail,
 * then averages from fHead up to fTail.
 */
#include "math/TAverageFilter.h"

void TAverageFilter::Init(int N) {
    fValues.assign(N > 0 ? std::size_t(N) : 0, 0.0);
    fHead = fTail = 0;
}

double TAverageFilter::Filter(double A) {
    const int L = int(fValues.size());
    if (L == 0) return A; // never initialised: nothing to average, no division by zero
    fValues[fTail] = A;
    if (++fTail == L) fTail = 0;
    // When the buffer is full, the head moves with the tail, so one slot always stays outside the
    // window; with N = 4, three values are averaged.
    if (fTail == fHead && ++fHead == L) fHead = 0;
    double sum = 0;
    int count = 0;
    for (int i = fHead; i != fTail; i = (i + 1 == L) ? 0 : i + 1) {
        sum += fValues[i];
        ++count;
    }
    return count ? sum / count : A;
}
