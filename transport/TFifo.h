#pragma once
#include <cstdint>
#include <vector>

// Byte ring buffer. Holds at most Size() - 1 bytes. A write beyond the free
// space is stored anyway, overwrites unread data and is counted in
// OverflowCount(), which tells the reader that data was lost.
class TFifo {
public:
    explicit TFifo(int ASize = 1024);

    // Stores nCount bytes and returns nCount. A write longer than the whole
    // buffer keeps only its newest Size() bytes, as if written byte by byte.
    int Write(const void* Buffer, int nCount);
    // Removes and copies min(Count(), nCount) bytes; returns how many.
    int Read(void* Buffer, int nCount);
    // As Read, but the bytes stay in the fifo.
    int Check(void* Buffer, int nCount) const;
    void Skip(int nCount);
    // Head, tail and overflow count to 0.
    void Clear();

    int Count() const { return (fTail - fHead + fSize) % fSize; }
    int Avail() const { return fSize - Count() - 1; }
    int Size() const { return fSize; }
    // Reallocates (at least one byte); contents are lost, the overflow count stays.
    void SetSize(int ASize);
    int OverflowCount() const { return fOverflows; }
    const uint8_t* Buffer() const { return fBuffer.data(); }
    int Head() const { return fHead; }
    int Tail() const { return fTail; }

private:
    int CopyOut(uint8_t* dst, int n) const;
    void ResetIfEmpty();

    std::vector<uint8_t> fBuffer;
    int fHead = 0;
    int fTail = 0;
    int fSize = 0;
    int fOverflows = 0;
};
