/*
 * Implements a fixed-size byte ring in which Write advances fTail and Read or Skip advance fHead,
 * both modulo fSize; Count derives the fill level from their distance alone.
 */
#include "transport/TFifo.h"

#include <algorithm>
#include <cstring>

TFifo::TFifo(int ASize) {
    SetSize(ASize);
}

void TFifo::SetSize(int ASize) {
    // At least 1, so the modulo arithmetic never divides by zero.
    fSize = std::max(ASize, 1);
    fBuffer.assign(size_t(fSize), 0);
    fHead = fTail = 0;
}

int TFifo::Write(const void* Buffer, int nCount) {
    if (nCount <= 0) return 0;
    const uint8_t* src = static_cast<const uint8_t*>(Buffer);
    if (nCount > Avail()) ++fOverflows;
    int n = nCount;
    if (n > fSize) {
        // Only the last fSize bytes survive; the tail ends where a
        // byte-by-byte write would have left it.
        int skipped = n - fSize;
        // E.g. size 8, tail 3 and a 20-byte write: 12 bytes are skipped and tail moves to 7. The
        // last 8 bytes fill index 7 and then 0 to 6, leaving tail at 7, which is (3 + 20) mod 8.
        fTail = int((int64_t(fTail) + skipped) % fSize);
        src += skipped;
        n = fSize;
    }
    int toEnd = fSize - fTail;
    if (n < toEnd) {
        std::memcpy(&fBuffer[fTail], src, size_t(n));
        fTail += n;
    } else {
        std::memcpy(&fBuffer[fTail], src, size_t(toEnd));
        std::memcpy(fBuffer.data(), src + toEnd, size_t(n - toEnd));
        fTail = n - toEnd;
    }
    return nCount;
}

int TFifo::CopyOut(uint8_t* dst, int n) const {
    int toEnd = fSize - fHead;
    if (n < toEnd) {
        std::memcpy(dst, &fBuffer[fHead], size_t(n));
    } else {
        std::memcpy(dst, &fBuffer[fHead], size_t(toEnd));
        std::memcpy(dst + toEnd, fBuffer.data(), size_t(n - toEnd));
    }
    return n;
}

int TFifo::Read(void* Buffer, int nCount) {
    int n = std::clamp(nCount, 0, Count());
    CopyOut(static_cast<uint8_t*>(Buffer), n);
    fHead = (fHead + n) % fSize;
    ResetIfEmpty();
    return n;
}

int TFifo::Check(void* Buffer, int nCount) const {
    return CopyOut(static_cast<uint8_t*>(Buffer), std::clamp(nCount, 0, Count()));
}

void TFifo::Skip(int nCount) {
    fHead += std::clamp(nCount, 0, Count());
    if (fHead >= fSize) fHead -= fSize;
    ResetIfEmpty();
}

void TFifo::Clear() {
    fHead = fTail = fOverflows = 0;
}

void TFifo::ResetIfEmpty() {
    // Moving back to 0 when empty lets the next writes start at the front of the buffer instead of
    // wrapping.
    if (fHead == fTail) fHead = fTail = 0;
}
