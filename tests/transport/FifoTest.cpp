/*
 * Tests the byte ring TFifo. It holds one byte less than its size, and a write that does not fit
 * counts an overflow and keeps the newest bytes as if written one by one. Reading or skipping
 * everything resets head and tail to 0.
 */
#include "transport/TFifo.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

std::vector<uint8_t> Sequence(int n, int start = 0) {
    std::vector<uint8_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = uint8_t(start + i);
    return v;
}

} // namespace

TEST(TFifo, HoldsOneByteLessThanItsSize) {
    TFifo f;
    EXPECT_EQ(f.Size(), 1024);
    auto data = Sequence(1023);
    EXPECT_EQ(f.Write(data.data(), 1023), 1023);
    EXPECT_EQ(f.OverflowCount(), 0);
    EXPECT_EQ(f.Count(), 1023);
    EXPECT_EQ(f.Avail(), 0);
    std::vector<uint8_t> out(1023);
    // Asking for more than Count reads only what is there.
    EXPECT_EQ(f.Read(out.data(), 2000), 1023);
    EXPECT_EQ(out, data);
    // reading everything resets head and tail
    EXPECT_EQ(f.Head(), 0);
    EXPECT_EQ(f.Tail(), 0);
}

TEST(TFifo, FullSizeWriteOverflowsToEmpty) {
    TFifo f;
    auto data = Sequence(1024);
    // 1024 bytes into a ring of 1024 move the tail all the way round to the head, which reads as
    // empty, and count one overflow.
    EXPECT_EQ(f.Write(data.data(), 1024), 1024);
    EXPECT_EQ(f.OverflowCount(), 1);
    EXPECT_EQ(f.Count(), 0);
    EXPECT_EQ(f.Tail(), 0);
}

TEST(TFifo, WriteEndingAtBufferEndWrapsTail) {
    TFifo f(16);
    auto a = Sequence(10);
    // Tail 10, then Skip(4) puts the head at 4; the next 6 bytes end at index 16, so the tail
    // wraps to 0 with 12 bytes held.
    f.Write(a.data(), 10);
    f.Skip(4);
    f.Write(a.data(), 6);
    EXPECT_EQ(f.Tail(), 0);
    EXPECT_EQ(f.Count(), 12);
    // a read across the end of the buffer
    f.Write(a.data(), 3);
    std::vector<uint8_t> out(15);
    EXPECT_EQ(f.Read(out.data(), 15), 15);
    std::vector<uint8_t> expected = {4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5, 0, 1, 2};
    EXPECT_EQ(out, expected);
}

TEST(TFifo, CheckLeavesBytesAndSkipWraps) {
    TFifo f(8);
    auto a = Sequence(6, 10);
    // Size 8: bytes 10..15 sit at 0..5, and Skip(5) leaves 15 at index 5; the next five bytes fill
    // 6, 7, 0, 1, 2, so Check sees 15, 10, 11, 12, 13, 14 and removes none.
    f.Write(a.data(), 6);
    f.Skip(5);
    f.Write(a.data(), 5); // wraps
    uint8_t peek[8] = {};
    EXPECT_EQ(f.Check(peek, 8), 6);
    EXPECT_EQ(peek[0], 15);
    EXPECT_EQ(peek[1], 10);
    EXPECT_EQ(f.Count(), 6);
    f.Skip(100);
    EXPECT_EQ(f.Count(), 0);
    EXPECT_EQ(f.Head(), 0);
    EXPECT_EQ(f.Tail(), 0);
    EXPECT_EQ(f.Read(peek, 4), 0);
}

TEST(TFifo, WriteLargerThanBufferStaysInsideAndKeepsNewestBytes) {
    TFifo f(16);
    auto small = Sequence(5, 200);
    f.Write(small.data(), 5);
    auto big = Sequence(100);
    EXPECT_EQ(f.Write(big.data(), 100), 100);
    EXPECT_EQ(f.OverflowCount(), 1);
    // as if written byte by byte: the tail moved by 105
    EXPECT_EQ(f.Tail(), 105 % 16);
    for (int i = 0; i < 16; ++i) {
        int pos = (f.Tail() - 16 + i + 16) % 16;
        EXPECT_EQ(f.Buffer()[pos], uint8_t(84 + i)) << i;
    }
    // the fifo keeps working
    f.Clear();
    EXPECT_EQ(f.OverflowCount(), 0);
    f.Write(small.data(), 5);
    uint8_t out[5];
    EXPECT_EQ(f.Read(out, 5), 5);
    EXPECT_EQ(out[4], 204);
}

TEST(TFifo, ResizeDropsContentKeepsOverflowCount) {
    TFifo f(4);
    auto a = Sequence(4);
    f.Write(a.data(), 4);
    f.SetSize(32);
    EXPECT_EQ(f.Size(), 32);
    EXPECT_EQ(f.Count(), 0);
    EXPECT_EQ(f.OverflowCount(), 1);
    f.SetSize(0); // never a zero-sized ring
    EXPECT_EQ(f.Size(), 1);
    EXPECT_EQ(f.Avail(), 0);
    EXPECT_EQ(f.Write(a.data(), 4), 4);
    // A ring of size 1 holds nothing, so the whole write is overflow.
    EXPECT_EQ(f.Count(), 0);
}
