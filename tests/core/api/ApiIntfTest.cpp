// The local API's frames, byte for byte, and the readers' checks on bodies
// that come from outside.
#include "core/api/ApiIntf.h"
#include "core/contract/DataFeedTypes.h"
#include "platform/Numeric.h"
#include "platform/Stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// A whole frame as it is written: command id in bytes 0 to 3, body length in bytes 4 to 7, then
// the body. The tests therefore pass data() + 8 to the readers, which take bodies only.
std::vector<uint8_t> Frame(const TBaseCommand& c)
{
    std::vector<uint8_t> b;
    c.WriteToBuffer(b);
    return b;
}

// Copies the bytes because a field may lie at an unaligned offset. There is no bounds check: at +
// 4 must not exceed the buffer's size.
int32_t I32(const std::vector<uint8_t>& b, size_t at)
{
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Pins the layout with literal bytes, so a change made alike in writer and reader still fails
// here. In the first frame the body length 9 is 4 for the RequestId, 1 for the text's length byte
// and 4 for the characters.
TEST(ApiIntf, ExampleFramesAreExactBytes)
{
    // A real-time query for a four-character symbol with RequestId 7.
    EXPECT_EQ(Frame(TRealtimeQueryCommand("ABCD", 7)),
              (std::vector<uint8_t>{5, 0, 0, 0, 9, 0, 0, 0, 7, 0, 0, 0, 4, 'A', 'B', 'C', 'D'}));

    // 255 characters: one full chunk and an empty one; 256: a full chunk and a
    // 1-byte chunk.
    const auto f255 = Frame(TSymbolInfoQueryCommand(std::string(255, 'x'), 1));
    // Header 8, RequestId 4, then the text. A length byte of 255 means that another chunk follows,
    // so a text of exactly 255 characters needs an empty chunk to end it.
    ASSERT_EQ(f255.size(), 8u + 4 + 1 + 255 + 1);
    EXPECT_EQ(f255[12], 255);
    EXPECT_EQ(f255.back(), 0);
    const auto f256 = Frame(TSymbolInfoQueryCommand(std::string(256, 'x'), 1));
    ASSERT_EQ(f256.size(), 8u + 4 + 1 + 255 + 1 + 1);
    // The first chunk's length byte is at 12 and its characters fill 13 to 267, which puts the
    // second length byte at 268.
    EXPECT_EQ(f256[12 + 256], 1);
    EXPECT_EQ(f256.back(), 'x');

    // A history result with no rows: RequestId and RowCount 0.
    EXPECT_EQ(Frame(TDailyHistoryResultCommand(3)),
              (std::vector<uint8_t>{103, 0, 0, 0, 8, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0}));

    // A lookup result of three rows.
    TSymbolInfo infos[3]{};
    TLookupResultCommand lookup(9);
    lookup.Assign(TSymbolInfoArray{infos, 3});
    const auto fl = Frame(lookup);
    // RequestId, RowCount and three rows of 153 bytes make 467. The header is not part of the
    // length.
    EXPECT_EQ(I32(fl, 4), 4 + 4 + 3 * 153);
    EXPECT_EQ(I32(fl, 12), 3);

    // Session1End of 600 minutes travels as 600 / 1440 at offset 148 of the
    // record.
    TSymbolInfo info{};
    info.Session1End = 600;
    const auto fs = Frame(TSymbolInfoResultCommand(info, true, 2));
    ASSERT_EQ(I32(fs, 4), 4 + 1 + 157);
    double end;
    // Past the 8-byte header, the 4-byte RequestId and the 1-byte flag the record starts at 13, so
    // the value lies at 161, where only a memcpy may read it as a double.
    std::memcpy(&end, fs.data() + 8 + 4 + 1 + 148, 8);
    EXPECT_DOUBLE_EQ(end, 600.0 / 1440);
}

TEST(ApiIntf, CommandsWrittenBackToBackShareOneStream)
{
    TMemoryStream s;
    TRealtimeQueryCommand("A", 1).WriteToStream(s);
    TCancelRealtimeQueryCommand("B", 2).WriteToStream(s);
    EXPECT_EQ(s.GetPosition(), s.GetSize());
    ASSERT_EQ(+s.GetSize(), 2 * (8 + 4 + 2));
    int32_t id;
    // The first command takes 14 bytes (header 8, RequestId 4, length byte and one character), so
    // the second one's id must follow at once at offset 14.
    std::memcpy(&id, s.Memory() + 14, 4);
    EXPECT_EQ(id, ciCancelRealtimeQuery);
}

// Writes each query, reads the body into a new object made from the id alone, and writes that
// again. A field lost or swapped in reading changes the second frame, so the fields need no
// separate checks.
TEST(ApiIntf, EveryQueryReadsBackWhatWasWritten)
{
    struct TCase {
        const char* Why;
        std::shared_ptr<TBaseCommand> Query;
        int32_t Id;
    };
    const TCase cases[] = {
        {"tick count", std::make_shared<TTickCountBackHistoryQueryCommand>("ES", 10, true, 1), 1},
        {"intraday count adds the interval",
         std::make_shared<TIntradayCountBackHistoryQueryCommand>("ES", 5, 10, false, 2), 2},
        {"daily count", std::make_shared<TDailyCountBackHistoryQueryCommand>("ES", 10, false, 3), 3},
        {"daily range", std::make_shared<TDailyDateRangeHistoryQueryCommand>("ES", 45000.0, 45100.5, true, 4), 4},
        {"intraday range", std::make_shared<TIntradayDateRangeHistoryQueryCommand>("ES", 15, 45000.0, 45001.0, true, 5),
         10},
        {"tick range", std::make_shared<TTickDateRangeHistoryQueryCommand>("ES", 45000.0, 45001.0, false, 6), 12},
        {"yearly range", std::make_shared<TYearlyDateRangeHistoryQueryCommand>("ES", 40000.0, 45000.0, false, 7), 30},
        {"lookup", std::make_shared<TLookupQueryCommand>("MR", 2, 8), 9},
        {"level 2 cancel", std::make_shared<TCancelLevel2QueryCommand>("ES", 9), 22},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        const auto bytes = Frame(*c.Query);
        EXPECT_EQ(I32(bytes, 0), c.Id);
        auto back = CreateApiCommand(c.Id);
        ASSERT_TRUE(back);
        back->LoadFromBuffer(bytes.data() + 8, I32(bytes, 4));
        EXPECT_EQ(Frame(*back), bytes);
    }
    // An id without a command gives a null pointer, not an exception, so callers have to test the
    // result.
    EXPECT_EQ(CreateApiCommand(7), nullptr);
    EXPECT_EQ(CreateApiCommand(107), nullptr);
}

// Tries every length from 0 to one byte short of the full body, so the cut falls at and inside
// each field in turn. The reader must raise for all of them instead of leaving a field unfilled.
TEST(ApiIntf, BodiesShorterThanTheirFieldsRaise)
{
    const auto bytes = Frame(TIntradayDateRangeHistoryQueryCommand("ESZ5", 15, 45000.0, 45001.0, true, 5));
    const int32_t length = I32(bytes, 4);
    for (int32_t cut = 0; cut < length; ++cut) {
        TIntradayDateRangeHistoryQueryCommand q;
        EXPECT_THROW(q.LoadFromBuffer(bytes.data() + 8, cut), EReadError) << cut;
    }
    TRealtimeQueryCommand q;
    EXPECT_THROW(q.LoadFromBuffer(bytes.data(), -1), EReadError);
    // A symbol whose chunk says more than the body holds.
    const std::vector<uint8_t> shortText{1, 0, 0, 0, 10, 'A', 'B'};
    EXPECT_THROW(q.LoadFromBuffer(shortText.data(), int32_t(shortText.size())), EReadError);
}

// A body is RequestId, RowCount and 56 bytes for each daily row, here 8 + 2 * 56 = 120. RowCount
// comes from outside, so it must agree exactly with the bytes that are there, neither more nor
// fewer.
TEST(ApiIntf, ResultRowsMustFillTheBodyExactly)
{
    TDailyHistoryResultCommand good(4);
    TApiDailyRow rows[2]{{45000, 1, 2, 0.5, 1.5, 10, 3}, {45001, 2, 3, 1, 2, 20, 4}};
    good.SetRows(rows, 2);
    auto bytes = Frame(good);
    TDailyHistoryResultCommand back;
    back.LoadFromBuffer(bytes.data() + 8, I32(bytes, 4));
    ASSERT_EQ(back.RowCount(), 2);
    EXPECT_EQ(std::memcmp(back.Rows(), rows, sizeof rows), 0);

    struct TCase {
        const char* Why;
        int32_t Count;
        int32_t Cut;
    };
    // In the last case 0x7FFFFFFF * 56 wraps to -56 in 32 bits, which would pass a check that only
    // looks for a product larger than the body.
    for (const TCase& c :
         {TCase{"more rows than bytes", 3, 0}, TCase{"fewer rows than bytes", 1, 0}, TCase{"negative count", -1, 0},
          TCase{"a row cut short", 2, 1}, TCase{"a count that overflows 32 bits when multiplied", 0x7FFFFFFF, 0}}) {
        SCOPED_TRACE(c.Why);
        auto b = bytes;
        // Offset 12 of the frame is RowCount, after the header and the RequestId; the rows
        // themselves stay as they were.
        std::memcpy(b.data() + 12, &c.Count, 4);
        TDailyHistoryResultCommand r;
        EXPECT_THROW(r.LoadFromBuffer(b.data() + 8, int32_t(b.size() - 8 - c.Cut)), EReadError);
    }
}

// Fills three histories with the same bars and checks what each row kind keeps of them. A tick row
// takes the close as its price, so the first one has 1.5.
TEST(ApiIntf, HistoryRowsComeFromTheBarsInOrder)
{
    auto fill = [](TApiHistory& h) {
        h.Add(45000, 1, 2, 0.5, 1.5, 10.5, 3.5); // volumes round half to even
        h.Add(45001, 2, 3, 1, 2, 11.5, 4.5);
        h.Add(45002, 3, 4, 2, 3, 12, 5);
    };
    TApiHistory tickBars(ciTickHistoryResult), intradayBars(ciIntradayHistoryResult), dailyBars;
    fill(tickBars);
    fill(intradayBars);
    fill(dailyBars);
    TTickHistoryResultCommand ticks(1);
    tickBars.AssignTo(ticks);
    ASSERT_EQ(ticks.RowCount(), 3);
    const auto* t = static_cast<const TApiTickRow*>(ticks.Rows());
    // The unary plus hands the macro a copy, as it takes its arguments by reference and a field
    // inside a wire row may not be aligned for one.
    EXPECT_EQ(+t[0].DateTime, 45000);
    EXPECT_EQ(+t[0].Price, 1.5);
    // Half to even takes 10.5 down to 10 and 11.5 up to 12; plain rounding up would give 11 here.
    EXPECT_EQ(+t[0].Volume, 10);
    EXPECT_EQ(+t[1].Volume, 12);
    TIntradayHistoryResultCommand intraday(1);
    intradayBars.AssignTo(intraday);
    const auto* i = static_cast<const TApiIntradayRow*>(intraday.Rows());
    EXPECT_EQ(+i[1].Open, 2);
    EXPECT_EQ(+i[1].Low, 1);
    EXPECT_EQ(+i[1].Volume, 12);

    // Reversed, the frame carries the rows back to front.
    dailyBars.Reverse();
    std::vector<uint8_t> frame;
    // The callback owns the block and has to release it. The frame lies in that memory, so it is
    // copied first.
    dailyBars.SendFrames(7, [&](void* block, uint8_t* f, size_t size) {
        frame.assign(f, f + size);
        ReleaseApiBlock(block);
    });
    // Sending empties the history, which is why the same object can serve as the empty one below.
    EXPECT_EQ(dailyBars.Count(), 0);
    ASSERT_EQ(frame.size(), 16u + 3 * 56);
    EXPECT_EQ(I32(frame, 0), ciDailyHistoryResult);
    EXPECT_EQ(I32(frame, 4), 8 + 3 * 56);
    EXPECT_EQ(I32(frame, 8), 7);
    EXPECT_EQ(I32(frame, 12), 3);
    TDailyHistoryResultCommand daily;
    daily.LoadFromBuffer(frame.data() + 8, I32(frame, 4));
    const auto* d = static_cast<const TApiDailyRow*>(daily.Rows());
    EXPECT_EQ(+d[0].DateTime, 45002);
    EXPECT_EQ(+d[2].DateTime, 45000);
    EXPECT_EQ(+d[2].OpenInterest, 4);

    // Nothing collected is still one answer, without rows.
    int frames = 0;
    dailyBars.SendFrames(8, [&](void* block, uint8_t*, size_t size) {
        EXPECT_EQ(size, 16u);
        ++frames;
        ReleaseApiBlock(block);
    });
    EXPECT_EQ(frames, 1);
}

TEST(ApiIntf, HistoriesBeyondTheFrameCapGoInSeveralResults)
{
    TApiHistory h(ciTickHistoryResult);
    // The 8 bytes taken off are RequestId and RowCount, which count towards the body length. The
    // division rounds down, so a full frame stays within the cap and the 5 extra rows need a
    // second one.
    const size_t perFrame = (size_t(ApiMaxFrameLength) - 8) / sizeof(TApiTickRow);
    for (size_t i = 0; i < perFrame + 5; ++i)
        h.Add(45000 + double(i), 1, 1, 1, 1, 1, 0);
    std::vector<int32_t> counts;
    h.SendFrames(1, [&](void* block, uint8_t* f, size_t size) {
        int32_t length, rows;
        std::memcpy(&length, f + 4, 4);
        std::memcpy(&rows, f + 12, 4);
        EXPECT_LE(length, ApiMaxFrameLength);
        EXPECT_EQ(size, 8 + size_t(length));
        counts.push_back(rows);
        ReleaseApiBlock(block);
    });
    EXPECT_EQ(counts, (std::vector<int32_t>{int32_t(perFrame), 5}));
}

// Converting a NaN or an out-of-range double to an integer is undefined in C++, so these helpers
// must settle such values first. Halves go to the even neighbour: 2.5 becomes 2 and -3.5 becomes
// -4.
TEST(ApiIntf, WireIntegersTakeNaNAsZeroAndClampToTheirRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(ApiInt64(nan), 0);
    EXPECT_EQ(ApiInt64(2.5), 2);
    EXPECT_EQ(ApiInt64(-3.5), -4);
    EXPECT_EQ(ApiInt64(1e300), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(ApiInt64(-1e300), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(ApiInt32(nan), 0);
    EXPECT_EQ(ApiInt32(3e9), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(ApiInt32(-3e9), std::numeric_limits<int32_t>::min());

    const TApiLevel2Record l = MakeApiLevel2(ApiMaxLevelIndex, TBidAsk{0, nan, 1e30, 9.5});
    EXPECT_EQ(+l.Index, 0xFF);
    EXPECT_EQ(+l.Side, 1);
    EXPECT_EQ(+l.Count, 0);
    // 1e30 is far beyond the 64-bit range, so the volume arrives as the largest value.
    EXPECT_EQ(+l.Volume, std::numeric_limits<int64_t>::max());

    TTickData tick;
    ClearTickData(tick);
    tick.Bid = 10;
    const TApiSnapshotRecord s = MakeApiSnapshot(tick);
    EXPECT_TRUE(std::isnan(+s.Last)); // prices travel as they are
    EXPECT_EQ(+s.Bid, 10);
    EXPECT_EQ(+s.Volume, 0);
    EXPECT_EQ(+s.BidSize, 0);
}

// The sources are filled up to their last byte, which the {} left zero as terminator. The same
// description comes out with 79 characters in one record and 99 in the other, as each is cut to
// its own field. Building a std::string from a field relies on the terminator being there.
TEST(ApiIntf, TextsLongerThanTheirFieldsAreCutAndTerminated)
{
    TSymbolInfo info{};
    std::memset(info.Description, 'd', sizeof info.Description - 1);
    std::memset(info.Exchange, 'e', sizeof info.Exchange - 1);
    std::memset(info.Ident, 'i', sizeof info.Ident - 1);
    const TApiSymbolInfoRecord r = MakeApiSymbolInfo(info);
    EXPECT_EQ(std::string(r.Description), std::string(79, 'd'));
    EXPECT_EQ(std::string(r.Exchange), std::string(21, 'e'));
    const TApiLookupRow row = MakeApiLookupRow(info);
    EXPECT_EQ(std::string(row.Ident), std::string(29, 'i'));
    EXPECT_EQ(std::string(row.Description), std::string(99, 'd'));
}

} // namespace
