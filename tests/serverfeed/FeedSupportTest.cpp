/*
 * Checks the stream and number helpers of the feed client against small literal inputs: a memory
 * stream that grows, a read-only stream over an array, string lists, XOR copying, rounding and bit
 * counts. The cases share no state, but within one the stream's position carries over from call to
 * call.
 */
#include "serverfeed/client/FeedSupport.h"

#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(FeedSupport, MemoryStreamGrowsInPagesAndEndsAtTheLastWrite)
{
    // Capacity goes up in whole pages of 4096 bytes: 4097 is one byte past the first page and
    // takes a second.
    TMemoryStreamEx s(1);
    EXPECT_EQ(s.Capacity(), 4096);
    s.SetSize(4097);
    EXPECT_EQ(s.Capacity(), 8192);
    s.SetSize(10);
    EXPECT_EQ(s.Capacity(), 8192) << "never shrinks";

    TMemoryStreamEx w;
    const std::vector<uint8_t> hundred(100, 7), ten(10, 9);
    w.Write(hundred.data(), 100);
    // Ten bytes from position 2 end at 12, so the 88 old bytes behind them are gone.
    w.SetPosition(2);
    w.Write(ten.data(), 10);
    EXPECT_EQ(w.GetSize(), 12) << "writing inside the data cuts it after the write";
    EXPECT_EQ(w.Memory()[1], 7);
    EXPECT_EQ(w.Memory()[11], 9);
}

TEST(FeedSupport, MemoryStreamSeekCountsBackFromTheEndAndClamps)
{
    TMemoryStreamEx s;
    const std::vector<uint8_t> hundred(100, 1);
    s.Write(hundred.data(), 100);
    // The order matters: -20 from the current position gives 80 only because the case before left
    // it at 100.
    struct {
        int64_t Offset;
        TSeekOrigin Origin;
        int64_t Expected;
    } cases[] = {
        {10, soEnd, 90}, {-5, soBeginning, 0}, {500, soBeginning, 100}, {-20, soCurrent, 80}, {0, TSeekOrigin(3), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(s.Seek(c.Offset, c.Origin), c.Expected) << c.Offset << " from " << c.Origin;
    uint8_t b[4];
    s.SetPosition(98);
    EXPECT_EQ(s.Read(b, 4), 2);
    EXPECT_EQ(s.Read(b, -1), 0);
}

TEST(FeedSupport, BufferStreamReadsButNeverWrites)
{
    uint8_t data[4] = {1, 2, 3, 4};
    TBufferStream s(data, 4);
    const uint8_t x[2] = {9, 9};
    EXPECT_EQ(s.Write(x, 2), 0);
    EXPECT_EQ(data[0], 1);
    uint8_t out[8];
    EXPECT_EQ(s.Read(out, 8), 4);
    EXPECT_EQ(out[3], 4);
}

TEST(FeedSupport, StringListsAndXorCopy)
{
    // A four-byte count, then each text behind its length byte. The old entry must go.
    const uint8_t bytes[] = {2, 0, 0, 0, 1, 'a', 0};
    TBufferStream s(bytes, sizeof bytes);
    std::vector<std::string> list{"old"};
    ReadStringList(s, list);
    EXPECT_EQ(list, (std::vector<std::string>{"a", ""}));

    const uint8_t beyond[] = {9, 0, 0, 0, 1, 'a'};
    TBufferStream b(beyond, sizeof beyond);
    EXPECT_THROW(ReadStringList(b, list), EReadError) << "a count beyond the data";

    const uint8_t plain[] = {0x00, 0x6B, 0xFF};
    TBufferStream p(plain, sizeof plain);
    TMemoryStreamEx out;
    XorStreamCopy(p, out, 0x6B);
    ASSERT_EQ(out.GetSize(), 3);
    EXPECT_EQ(out.Memory()[0], 0x6B);
    EXPECT_EQ(out.Memory()[1], 0x00);
    EXPECT_EQ(out.Memory()[2], 0x94);
}

TEST(FeedSupport, RoundToTiesToEvenAndBitCounts)
{
    EXPECT_EQ(RoundTo(0, 2.5), 2);
    EXPECT_EQ(RoundTo(0, 3.5), 4);
    EXPECT_EQ(RoundTo(2, 1.005), 1.0) << "the stored double of 1.005 lies below it";
    EXPECT_EQ(RoundTo(2, 1.235), 1.24);
    EXPECT_EQ(CountBits16(0xFFFF), 16);
    EXPECT_EQ(CountBits16(0), 0);
    // The highest and lowest bits: the sign bit counts too.
    EXPECT_EQ(CountBits32(0x80000001u), 2);
}
