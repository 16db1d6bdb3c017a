// History: the packed column form and the stored record against fixed bytes
// and the data server's own encoder, damaged blocks, and the history
// requests (12, 45) against the data server's synthetic bars.
#include "ServerSession.h"

#include "serverfeed/client/KvtHistory.h"
#include "serverfeed/client/KvtMarkets.h"
#include "serverfeed/client/WireReader.h"
#include "tools/dataserver/ServerEncoders.h"
#include "tools/dataserver/ServerReplies.h"
#include "tools/dataserver/SyntheticHistory.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

void Put32(dsrv::TBytes& b, uint32_t v)
{
    dsrv::PutU32(b, v);
}

// A header and columns given as raw bytes.
dsrv::TBytes Block(int16_t period, int32_t n, std::initializer_list<dsrv::TBytes> columns)
{
    // The header is six bytes, a 16-bit period and a 32-bit bar count, and the columns follow it
    // directly. That is why blocks without bars are passed on with a size of 6.
    dsrv::TBytes b;
    dsrv::PutU16(b, uint16_t(period));
    dsrv::PutI32(b, n);
    for (const auto& c : columns)
        b.insert(b.end(), c.begin(), c.end());
    return b;
}

// One column of 32-bit values: its length, the base, the mask and the packed bits. The length
// counts the bytes after itself, so a stream of two bytes gives 4 + 4 + 2 = 10. A caller can pass
// a length that disagrees with the stream to make a damaged column.
dsrv::TBytes Column32(uint32_t base, uint32_t mask, dsrv::TBytes stream = {}, int32_t length = -1)
{
    dsrv::TBytes c;
    dsrv::PutI32(c, length >= 0 ? length : int32_t(8 + stream.size()));
    Put32(c, base);
    Put32(c, mask);
    c.insert(c.end(), stream.begin(), stream.end());
    return c;
}

// The bit pattern of a single, since price and volume columns pack the raw bits and not a number.
// It is copied with memcpy because reading a float through an integer pointer is undefined.
uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

} // namespace

TEST(PackedHistory, ColumnEdgeCases)
{
    // Days: base 0x0010, mask 0x0003, stream 0x6C: 0x10, 0x11, 0x12, 0x13.
    dsrv::TBytes days{5, 0, 0, 0, 0x10, 0x00, 0x03, 0x00, 0x6C};
    // Mask 0 with base 5 (as a single): every value 5, whatever L adds.
    const dsrv::TBytes five = Column32(Bits(5.0f), 0, {0xAA, 0xBB}, 10);
    // A tick block has four columns: day, milliseconds of the day, price, volume. The day column
    // has 16-bit base and mask, so its length is 2 + 2 + 1 = 5, and four values of two changing
    // bits fill the one stream byte.
    const dsrv::TBytes ticks = Block(-1, 4, {days, Column32(0, 0), five, Column32(Bits(100.0f), 0)});
    THistory h;
    DecodePackedHistory(ticks.data(), ticks.size(), h);
    ASSERT_EQ(h.Count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(h.Items(i).DateTime, 0x10 + i);
        EXPECT_EQ(h.Items(i).Close, 5.0);
        EXPECT_EQ(h.Items(i).Open, 5.0) << "a tick is its own open, high and low";
        EXPECT_EQ(h.Items(i).High, 5.0);
        EXPECT_EQ(h.Items(i).Low, 5.0);
        EXPECT_EQ(h.Items(i).Volume, 100);
        EXPECT_EQ(h.Items(i).OpenInterest, 0);
    }

    // A daily block carries eight columns; the open interest is the truncated single.
    const dsrv::TBytes daily = Block(1440, 1,
                                     {dsrv::TBytes{4, 0, 0, 0, 0x10, 0, 0, 0}, Column32(43200000, 0),
                                      Column32(Bits(2.5f), 0), Column32(Bits(7.9f), 0), Column32(Bits(2.0f), 0),
                                      Column32(Bits(3.0f), 0), Column32(Bits(1.0f), 0), Column32(Bits(41.99f), 0)});
    // Without the clear, the four ticks from above could be counted with the daily bar.
    h.Clear();
    DecodePackedHistory(daily.data(), daily.size(), h);
    ASSERT_EQ(h.Count(), 1);
    // Day 0x10 is 16, and 43200000 of the day's 86400000 milliseconds is one half.
    EXPECT_EQ(h.Items(0).DateTime, 16.5);
    EXPECT_EQ(h.Items(0).Open, 2.0);
    EXPECT_EQ(h.Items(0).High, 3.0);
    EXPECT_EQ(h.Items(0).Low, 1.0);
    // The close is the third column, ahead of volume, open, high and low. A decoder that read them
    // in the usual open, high, low, close order would fail these four checks.
    EXPECT_EQ(h.Items(0).Close, 2.5);
    EXPECT_EQ(h.Items(0).Volume, 7);
    EXPECT_EQ(h.Items(0).OpenInterest, 41);

    // No bars: nothing follows the header.
    h.Clear();
    // A count of zero and a negative count both have to return quietly, without an exception. The
    // temporary block lives until the end of the statement, so the pointer is good for the whole
    // call.
    DecodePackedHistory(Block(5, 0, {}).data(), 6, h);
    DecodePackedHistory(Block(5, -3, {}).data(), 6, h);
    EXPECT_EQ(h.Count(), 0);
}

// Volume and open interest a 64-bit integer cannot hold: clamped, NaN as 0;
// a NaN price stays NaN through the rounding of prices.
TEST(PackedHistory, VolumesBeyondTheIntegerRangeAreClamped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* Why;
        float Value;
        // Expected for volume and open interest alike. The fraction is cut off and not rounded:
        // 1234.9 gives 1234.
        int64_t Expected;
    } cases[] = {
        {"1e32", 1e32f, INT64_MAX},
        {"3e38", 3e38f, INT64_MAX},
        {"-1e32", -1e32f, INT64_MIN},
        {"infinite", inf, INT64_MAX},
        {"NaN", nan, 0},
        {"an ordinary value", 1234.9f, 1234},
        {"just below 2^63", 9.2e18f, int64_t(9.2e18f)},
    };
    for (const auto& c : cases) {
        // Every mask is 0, so each base is the bar's value itself. The close is NaN in all cases,
        // to show that a missing price does not disturb the other columns.
        const dsrv::TBytes daily =
            Block(1440, 1,
                  {dsrv::TBytes{4, 0, 0, 0, 0x10, 0, 0, 0}, Column32(0, 0), Column32(Bits(nan), 0),
                   Column32(Bits(c.Value), 0), Column32(Bits(2.0f), 0), Column32(Bits(3.0f), 0),
                   Column32(Bits(1.0f), 0), Column32(Bits(c.Value), 0)});
        THistory h;
        DecodePackedHistory(daily.data(), daily.size(), h);
        h.RoundPrices();
        ASSERT_EQ(h.Count(), 1) << c.Why;
        EXPECT_EQ(h.Items(0).Volume, c.Expected) << c.Why;
        EXPECT_EQ(h.Items(0).OpenInterest, c.Expected) << c.Why;
        // NaN is unequal even to itself, so an equality check could not be used here.
        EXPECT_TRUE(std::isnan(h.Items(0).Close)) << c.Why;
        EXPECT_EQ(h.Items(0).Open, 2.0) << c.Why;
    }
}

// Bars the server sends that are no history: no date, a time of day that
// reaches weeks ahead, infinite prices. They are left out; the rest stays.
TEST(PackedHistory, BarsWithoutADateOrWithInfinitePricesAreLeftOut)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* Why;
        uint8_t Day;
        // Milliseconds, unsigned. 49 days are 4,233,600,000 ms, which still fits 32 bits but would
        // be negative if read as a signed number; 86399999 is the last value that belongs to the
        // day.
        uint32_t Time;
        float High, Low, Close;
        // NaN and infinity are treated differently: a NaN close keeps its bar, an infinite price
        // drops it.
        bool Kept;
    } cases[] = {
        {"an ordinary bar", 0x10, 0, 3, 1, 2, true},
        {"a missing close is a missing value", 0x10, 0, 3, 1, nan, true},
        {"the last millisecond of the day", 0x10, 86399999, 3, 1, 2, true},
        {"dated 30 Dec 1899", 0, 0, 3, 1, 2, false},
        {"a time of day of seven weeks", 0x10, 49u * 86400000u, 3, 1, 2, false},
        {"a time of day of one whole day", 0x10, 86400000, 3, 1, 2, false},
        {"an infinite high", 0x10, 0, inf, 1, 2, false},
        {"an infinite low", 0x10, 0, 3, -inf, 2, false},
        {"an infinite close", 0x10, 0, 3, 1, inf, false},
    };
    for (const auto& c : cases) {
        const dsrv::TBytes daily = Block(1440, 1,
                                         {dsrv::TBytes{4, 0, 0, 0, c.Day, 0, 0, 0}, Column32(c.Time, 0),
                                          Column32(Bits(c.Close), 0), Column32(Bits(5.0f), 0), Column32(Bits(2.0f), 0),
                                          Column32(Bits(c.High), 0), Column32(Bits(c.Low), 0), Column32(0, 0)});
        THistory h;
        DecodePackedHistory(daily.data(), daily.size(), h);
        // A bar left out is not an error: the decoder must return normally and leave the history
        // empty.
        EXPECT_EQ(h.Count(), c.Kept ? 1 : 0) << c.Why;
    }
}

namespace {

// The whole part of a single, within the 64-bit range.
int64_t Whole(float f)
{
    // NaN has to be caught first: it fails both comparisons below, and converting it to an integer
    // is undefined.
    if (std::isnan(f))
        return 0;
    // The limit is 2^63, which a single holds exactly. INT64_MAX is 2^63 - 1 and has no exact
    // single, so the test is made against the power of two with "or equal".
    if (f >= 0x1p63f)
        return INT64_MAX;
    if (f <= -0x1p63f)
        return INT64_MIN;
    return int64_t(std::trunc(f));
}

} // namespace

// Random histories of every column width (0 to 32 changing bits, contiguous
// or scattered) through the data server's encoder and back.
TEST(PackedHistory, DecodesTheServersRandomHistories)
{
    // The fixed seed gives the same histories on each run, so a failure can be repeated.
    std::mt19937_64 rng(20);
    for (int16_t period : {int16_t(-1), int16_t(1), int16_t(30), int16_t(1440)})
        for (int width = 0; width <= 32; ++width)
            for (bool scattered : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "period " << period << " width " << width << " scattered " << scattered);
                // Width 5 gives 0x1F. Width 32 is set apart because shifting a 32-bit value by 32
                // is undefined.
                uint32_t mask = width == 32 ? 0xFFFFFFFFu : (uint32_t(1) << width) - 1;
                // In the scattered case the mask is a random choice among the 16 positions set in
                // 0x5A5A5A5A. The width then matters only at 0, which gives an empty mask; the
                // other widths are further random tries.
                if (scattered)
                    mask = uint32_t(rng()) & 0x5A5A5A5Au & (width == 0 ? 0 : 0xFFFFFFFFu);
                const int n = 1 + int(rng() % 300);
                std::vector<dsrv::TPackedBar> bars(static_cast<size_t>(n));
                const double day0 = 40000 + double(rng() % 1000);
                for (int i = 0; i < n; ++i) {
                    // Takes the bits outside the mask from lo and random ones inside it, so the
                    // values of a column differ in masked bits alone. A pattern that comes out as
                    // infinity or NaN is replaced by lo: infinite prices would drop the bar and
                    // break the count below, and NaN would fail the equality checks.
                    auto value = [&](float lo) {
                        const uint32_t u = (Bits(lo) & ~mask) | (uint32_t(rng()) & mask);
                        float f;
                        std::memcpy(&f, &u, 4);
                        return std::isfinite(f) ? f : lo;
                    };
                    auto& b = bars[size_t(i)];
                    // The day climbs for seven bars and then starts again, so the bars are not in
                    // time order. As the results are compared index by index, the decoder has to
                    // keep the order of the block.
                    b.DateTime = day0 + double(i % 7) + double(rng() % 86400000) / 86400000.0;
                    b.Close = value(12.5f);
                    b.Volume = value(1000.0f);
                    b.Open = value(11.0f);
                    b.High = value(13.0f);
                    b.Low = value(10.0f);
                    b.OpenInterest = value(500.0f);
                }
                const dsrv::TBytes block = dsrv::EncodePackedHistory(period, bars);
                THistory h;
                DecodePackedHistory(block.data(), block.size(), h);
                ASSERT_EQ(h.Count(), n);
                for (int i = 0; i < n; ++i) {
                    const auto& e = bars[size_t(i)];
                    const auto& b = h.Items(i);
                    // One millisecond is about 1.16e-8 of a day, so the tolerance is less than one
                    // millisecond.
                    ASSERT_NEAR(b.DateTime, e.DateTime, 1e-8);
                    // Exact equality is right here: the bits must survive the packing, and a
                    // single widens to a double without loss.
                    ASSERT_EQ(b.Close, double(e.Close));
                    ASSERT_EQ(b.Volume, Whole(e.Volume));
                    // Ticks carry just a price and a volume; the open is filled from the price.
                    if (period == -1) {
                        ASSERT_EQ(b.Open, b.Close);
                    } else {
                        ASSERT_EQ(b.Open, double(e.Open));
                        ASSERT_EQ(b.High, double(e.High));
                        ASSERT_EQ(b.Low, double(e.Low));
                    }
                    // Open interest is carried by the daily form; the tick, 1-minute and 30-minute
                    // blocks must give 0.
                    ASSERT_EQ(b.OpenInterest, period == 1440 ? Whole(e.OpenInterest) : 0);
                }
            }
}

// Every cut of a block, columns claiming more than is present, and counts
// beyond what the bytes can carry: a clear error and no bars.
TEST(PackedHistory, DamagedBlocksRaiseAndAddNothing)
{
    std::vector<dsrv::TPackedBar> bars(50);
    for (size_t i = 0; i < bars.size(); ++i)
        bars[i] = {41000.0 + double(i), 1.0f + float(i), 2.0f + float(i), 0.5f, 1.5f + float(i), 100.0f * float(i), 7};
    const dsrv::TBytes block = dsrv::EncodePackedHistory(1440, bars);
    // Runs from no bytes at all, through a torn header, up to one byte short of the full block.
    for (size_t cut = 0; cut < block.size(); ++cut) {
        THistory h;
        EXPECT_THROW(DecodePackedHistory(block.data(), cut, h), EKvtDecodeError) << "cut at " << cut;
        EXPECT_EQ(h.Count(), 0);
    }
    struct {
        const char* Name;
        dsrv::TBytes Data;
    } cases[] = {
        {"column length beyond the data", Block(-1, 2, {Column32(0, 0, {}, 4000)})},
        {"column length below base and mask", Block(-1, 2, {Column32(0, 0, {}, 3)})},
        {"negative column length", Block(-1, 2, {Column32(0, 0, {}, -8)})},
        {"bits for fewer values than announced", Block(-1, 1000, {dsrv::TBytes{6, 0, 0, 0, 0, 0, 0xFF, 0, 1}})},
        {"a count beyond the cap", Block(-1, 0x7FFFFFFF, {})},
    };
    for (const auto& c : cases) {
        THistory h;
        // Caught by hand rather than with EXPECT_THROW, so that the text of the error can be
        // checked too.
        try {
            DecodePackedHistory(c.Data.data(), c.Data.size(), h);
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const EKvtDecodeError& e) {
            EXPECT_FALSE(e.Message().empty()) << c.Name;
        }
        EXPECT_EQ(h.Count(), 0) << c.Name;
    }
}

TEST(PackedHistory, StoredRecords)
{
    struct {
        dsrv::TRecordBar Bar;
        int Exponent;
    } cases[] = {
        {{2.0 + 600.0 / 1440, 12400, 12500, 12300, 12450, 9000, 77, false}, 6},
        {{45000.0 + 630.0 / 1440 + 30000 / 86400000.0, 10.25, 10.25, 10.25, 10.25, 300, 0, true}, 2},
        {{45000.0, 0.0123, 0.0125, 0.0120, 0.0121, 1, (int64_t(1) << 55) - 1, false}, 0},
    };
    for (const auto& c : cases) {
        // A record is 44 bytes long including these first four. They are 0xFF here and zero in the
        // handmade record below, and must not show in any decoded field.
        dsrv::TBytes rec{0xFF, 0xFF, 0xFF, 0xFF};
        dsrv::PutHistoryRecord(rec, c.Bar, c.Exponent);
        ASSERT_EQ(rec.size(), 44u);
        THistoryBar b;
        DecodeHistoryRecord(rec.data(), b);
        // Prices are stored in steps of 10^(e - 4): 100 for e = 6, 0.01 for e = 2, 0.0001 for e =
        // 0. The nearest step is at most half a step away, which is the tolerance below.
        const double unit = std::pow(10.0, c.Exponent - 4);
        EXPECT_NEAR(b.DateTime, c.Bar.DateTime, 1e-9);
        EXPECT_NEAR(b.Low, c.Bar.Low, unit / 2);
        EXPECT_NEAR(b.Open, c.Bar.Open, unit / 2);
        EXPECT_NEAR(b.High, c.Bar.High, unit / 2);
        EXPECT_NEAR(b.Close, c.Bar.Close, unit / 2);
        EXPECT_EQ(b.Volume, c.Bar.Volume);
        // A tick's record gives no open interest back.
        EXPECT_EQ(b.OpenInterest, c.Bar.Tick ? 0 : c.Bar.OpenInterest);
    }
    // e = 6 and base 123: low 12300.
    uint8_t rec[44] = {};
    const int64_t base = 123;
    // The base is a 64-bit integer at offset 8 and the exponent is the record's last byte. With e
    // = 6 the step is 100, so 123 steps make 12300.
    std::memcpy(rec + 8, &base, 8);
    rec[43] = 6;
    THistoryBar b;
    DecodeHistoryRecord(rec, b);
    EXPECT_EQ(b.Low, 12300);
    // Minutes are counted from 30 Dec 1899. 1 Jan 1900 is day 2, so 2 * 1440 = 2880, and the 59
    // seconds are dropped.
    EXPECT_EQ(DateTimeToMinuteStamp(EncodeDateTime(1900, 1, 1, 0, 0, 59, 0)), 2880u);
}

TEST(PackedHistory, SortKeepsTheOrderOfEqualTimes)
{
    THistory h;
    for (double t : {3.0, 1.0, 2.0, 1.0, 1.0}) {
        THistoryBar& b = h.Add();
        b.DateTime = t;
        // The volume serves as the number of insertion, 1 to 5. The three bars at time 1.0 are
        // numbers 2, 4 and 5 and must stay in that order, which calls for a stable sort.
        b.Volume = h.Count();
    }
    h.Sort();
    std::vector<int64_t> order;
    for (const auto& b : h.Bars())
        order.push_back(b.Volume);
    EXPECT_EQ(order, (std::vector<int64_t>{2, 4, 5, 3, 1}));
}

namespace {

// Gathers what the client's history callbacks deliver, by request id. The callbacks write and the
// tests read the maps under the same lock, through With, and a test waits until its id is marked
// done before it looks at the bars.
class HistoryRequests : public ServerSessionTest {
protected:
    void SetUp() override
    {
        ServerSessionTest::SetUp();
        // A whole reply comes in one call, so the request is done at once, even with no bars in
        // it.
        Client.OnHistoryCompleted = [this](TKvtClient*, int32_t id, THistory& h) {
            With([&] {
                auto& r = Replies[id];
                r.insert(r.end(), h.Bars().begin(), h.Bars().end());
                Done[id] = true;
            });
        };
        // A reply in blocks is appended piece by piece, and an empty block marks its end. The
        // empty block is counted in Blocks as well.
        Client.OnHistoryPartialDerived = [this](TKvtClient*, int32_t id, THistory& h) {
            With([&] {
                ++Blocks[id];
                auto& r = Replies[id];
                r.insert(r.end(), h.Bars().begin(), h.Bars().end());
                if (h.Count() == 0)
                    Done[id] = true;
            });
        };
        // Connecting comes last, so that both callbacks are in place before any reply can arrive.
        Connect();
    }
    // Sends one request and returns its bars once the reply is complete. The checks are EXPECT
    // because ASSERT cannot be used in a function that returns a value; if the wait fails, the
    // bars received so far are returned.
    std::vector<THistoryBar> Ask(int32_t command, const THistoryRequestParams& p)
    {
        const int32_t id = Client.SendRequest(command, &p);
        EXPECT_LT(id, 0);
        EXPECT_TRUE(Eventually([&] { return With([&] { return Done[id]; }); }));
        return With([&] { return Replies[id]; });
    }

    std::map<int32_t, std::vector<THistoryBar>> Replies; // Lock
    std::map<int32_t, bool> Done;                        // Lock
    std::map<int32_t, int> Blocks;                       // Lock
};

} // namespace

// Each request against the bars the server makes, as the packed form carries
// them (singles rounded to six decimals).
TEST_F(HistoryRequests, TableOfRequests)
{
    dsrv::TSyntheticMarket market(11);
    const double now = dsrv::NowDateTime();
    const dsrv::TSyntheticHistory synthetic(std::floor(now), now);
    const std::vector<int> days = synthetic.IntradayDays();
    const double today = std::floor(now);
    struct TCase {
        const char* Name;
        std::string Symbol;
        // 65535 stands for ticks, the same 16 bits as the -1 of a packed block. 32768 + 5 asks for
        // bars of five days.
        uint16_t Period;
        int32_t Count; // 0: the range
        double From, To;
        int32_t Command;
        // Guards against a comparison that passes because both sides are empty or short. Three
        // days of 5-minute bars are 3 * 78 = 234, and two days of minutes are 2 * 390 = 780.
        size_t AtLeast;
    } cases[] = {
        {"daily range", "ALPH", 1440, 0, today - 200, today - 100, kvt::cmdGetHistoryPartially, 60},
        {"daily count, whole history", "BRVO.E", 1440, 300, 0, 0, kvt::cmdGetHistory, 300},
        {"all daily bars in blocks", "CHRL", 1440, 100000, 0, 0, kvt::cmdGetHistoryPartially, 700},
        {"weekly-like 5-day bars", "DLTA", 32768 + 5, 0, today - 400, today, kvt::cmdGetHistoryPartially, 50},
        {"5-minute range", "ECHO", 5, 0, double(days[2]), double(days[4]) + 0.999, kvt::cmdGetHistoryPartially, 234},
        {"1-minute range, whole", "FXTR.A", 1, 0, double(days[0]), double(days[1]) + 0.999, kvt::cmdGetHistory, 780},
        {"60-minute count", "GOLF", 60, 20, 0, 0, kvt::cmdGetHistoryPartially, 20},
        {"ticks of a day", "HTLL", 65535, 0, double(days[3]), double(days[3]) + 0.999, kvt::cmdGetHistoryPartially,
         390},
        {"tick count, whole", "INDG", 65535, 5000, 0, 0, kvt::cmdGetHistory, 5000},
        {"any name is a symbol", "ZZ9.PLURAL", 1440, 50, 0, 0, kvt::cmdGetHistoryPartially, 50},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const THistoryRequestParams p = c.Count > 0 ? MakeHistoryCountParams(c.Symbol, c.Period, c.Count)
                                                    : MakeHistoryRangeParams(c.Symbol, c.Period, c.From, c.To);
        const dsrv::TSyntheticSymbol* s = market.Find(c.Symbol);
        // The server makes its bars at some moment between these two clock readings, so the
        // expected bars can be made for either side.
        const double before = dsrv::NowDateTime();
        const std::vector<THistoryBar> got = Ask(c.Command, p);
        const double after = dsrv::NowDateTime();
        // A bar of today may come between the two; the reply matches one side.
        std::vector<dsrv::TServerBar> expected =
            dsrv::TSyntheticHistory(std::floor(before), before).Select(*s, c.Period, c.From, c.To, c.Count);
        // Equal sizes with a non-empty reply mean that expected has a last bar too, so the call to
        // back() is reached only when there is one.
        if (expected.size() != got.size() ||
            (!got.empty() && std::fabs(expected.back().DateTime - got.back().DateTime) > 1e-8))
            expected = dsrv::TSyntheticHistory(std::floor(after), after).Select(*s, c.Period, c.From, c.To, c.Count);
        ASSERT_GE(got.size(), c.AtLeast);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            const auto& e = expected[i];
            ASSERT_NEAR(got[i].DateTime, e.DateTime, 1e-8) << i;
            // The server's double goes through a single, so it is narrowed the same way before
            // comparing. The tolerance covers the rounding to six decimals.
            ASSERT_NEAR(got[i].Close, double(float(e.Close)), 1e-6) << i;
            ASSERT_NEAR(got[i].Open, c.Period == 65535 ? double(float(e.Close)) : double(float(e.Open)), 1e-6);
            ASSERT_NEAR(got[i].High, c.Period == 65535 ? double(float(e.Close)) : double(float(e.High)), 1e-6);
            ASSERT_NEAR(got[i].Low, c.Period == 65535 ? double(float(e.Close)) : double(float(e.Low)), 1e-6);
            ASSERT_EQ(got[i].Volume, int64_t(e.Volume));
            // Ticks are tested by name because 65535 is above 1440 and would otherwise count as a
            // daily period.
            ASSERT_EQ(got[i].OpenInterest, c.Period == 65535 || c.Period < 1440 ? 0 : int64_t(e.OpenInterest));
            if (i > 0) {
                // Equal neighbours are allowed, since several ticks can share a time.
                ASSERT_LE(got[i - 1].DateTime, got[i].DateTime);
            }
        }
        if (c.Count == 0 && !got.empty()) {
            EXPECT_GE(got.front().DateTime, c.From);
            EXPECT_LE(got.back().DateTime, c.To);
        }
    }
    EXPECT_TRUE(With([&] { return FrameErrors.empty(); }));
}

TEST_F(HistoryRequests, EmptyRepliesAndTheEndOfABlockByBlockReply)
{
    struct {
        const char* Name;
        THistoryRequestParams Params;
    } cases[] = {
        {"a symbol the server does not have", MakeHistoryCountParams("NOSUCH", 1440, 10)},
        {"the second session (the markets have one)", MakeHistoryCountParams("ALPH", 1, 10, 2)},
        {"a range before the history", MakeHistoryRangeParams("ALPH", 1440, 100, 200)},
    };
    for (const auto& c : cases) {
        for (int32_t command : {kvt::cmdGetHistory, kvt::cmdGetHistoryPartially}) {
            EXPECT_TRUE(Ask(command, c.Params).empty()) << c.Name << " " << command;
        }
    }
    // 2,500 daily bars come in two blocks and the empty end.
    const THistoryRequestParams p = MakeHistoryCountParams("KILO", 1440, 2500);
    const int32_t id = Client.SendRequest(kvt::cmdGetHistoryPartially, &p);
    ASSERT_TRUE(Eventually([&] { return With([&] { return Done[id]; }); }));
    const size_t bars = With([&] { return Replies[id].size(); });
    // The number of blocks rounded up, plus one for the empty end: two blocks of bars make three
    // calls.
    EXPECT_EQ(With([&] { return Blocks[id]; }), int((bars + dsrv::HistoryBlockBars - 1) / dsrv::HistoryBlockBars) + 1);
    EXPECT_TRUE(Eventually([&] {
        // The pool is read under its own lock. The request may be released a little after the
        // listener has seen the last frame, so this is waited for as well.
        std::lock_guard lock(Client.Pool().Lock());
        return Client.Pool().Find(id) == nullptr;
    })) << "freed after the empty frame";
}

// A block the client cannot decode: for 45 the frame yields no bars, the
// error is reported and the request goes on; for 12 the request stays.
TEST_F(HistoryRequests, ABadBlockIsReportedAndTheRequestGoesOn)
{
    // Replaces the server's answer with three frames: a block that cannot be decoded, a good one
    // with one tick, and the empty end. The id to answer under is the first four bytes of the
    // request's body.
    Server.SetHandler(kvt::cmdGetHistoryPartially, [](dsrv::TSession& s, int32_t, const uint8_t* body, int32_t) {
        int32_t id;
        std::memcpy(&id, body, 4);
        s.Send(id, Block(-1, 1000, {dsrv::TBytes{6, 0, 0, 0, 0, 0, 0xFF, 0, 1}}));
        std::vector<dsrv::TPackedBar> one{{45000.5, 1, 1, 1, 1, 10, 0}};
        s.Send(id, dsrv::EncodePackedHistory(-1, one));
        s.Send(id, nullptr, 0);
    });
    const THistoryRequestParams p = MakeHistoryCountParams("ALPH", 65535, 10);
    const int32_t id = Client.SendRequest(kvt::cmdGetHistoryPartially, &p);
    // The bad block reaches the listener empty, like the reply's end: the
    // reply is over with the third block, not the first empty one.
    ASSERT_TRUE(Eventually([&] { return With([&] { return Blocks[id] == 3; }); }));
    EXPECT_EQ(With([&] { return Replies[id].size(); }), 1u);
    EXPECT_EQ(With([&] { return FrameErrors.size(); }), 1u);
}

// A request left unanswered is written again, with its id, after the next login.
TEST_F(HistoryRequests, AnUnansweredRequestIsWrittenAgainAfterTheNextLogin)
{
    // Atomic because the handler counts while the test thread reads. The handler refers to this
    // local, so it must be taken off the server before the test returns.
    std::atomic<int> seen{0};
    Server.SetHandler(kvt::cmdGetHistoryPartially, [&](dsrv::TSession&, int32_t, const uint8_t*, int32_t) { ++seen; });
    const THistoryRequestParams p = MakeHistoryCountParams("ALPH", 1440, 5);
    const int32_t id = Client.SendRequest(kvt::cmdGetHistoryPartially, &p);
    // The request must have reached the silent handler before that is removed; otherwise it could
    // be answered the first time and nothing would be left to write again.
    ASSERT_TRUE(Eventually([&] { return seen == 1; }));
    Server.SetHandler(kvt::cmdGetHistoryPartially, nullptr);
    Client.Disconnect();
    Connect();
    ASSERT_TRUE(Eventually([&] { return With([&] { return Done[id]; }); }));
    EXPECT_EQ(With([&] { return Replies[id].size(); }), 5u);
    std::vector<int32_t> ids;
    for (const auto& f : Server.Received())
        if (f.Command == kvt::cmdGetHistoryPartially)
            ids.push_back(f.RequestId);
    // Two frames with one id: the repeat is not a new request, so the caller's id still finds its
    // reply.
    EXPECT_EQ(ids, (std::vector<int32_t>{id, id}));
}

namespace {

// The spread of one-minute relative changes of a series of minute closes.
double MinuteVolatility(const std::vector<double>& closes)
{
    double sum = 0, squares = 0;
    int n = 0;
    for (size_t i = 1; i < closes.size(); ++i) {
        const double change = closes[i] / closes[i - 1] - 1;
        sum += change;
        squares += change * change;
        ++n;
    }
    // The standard deviation as the mean of the squares less the square of the mean. It needs at
    // least two closes, or n is 0; the callers pass 100 or more.
    const double mean = sum / n;
    return std::sqrt(squares / n - mean * mean);
}

} // namespace

// Live trading goes on from the history with the history's volatility, at
// whatever rate the server sends trades.
// What the server streamed is its history from then on: ticks, minute bars
// and the day's bar all end with the live trades.
TEST(SyntheticMarket, StreamedTradesFollowTheSyntheticHistory)
{
    dsrv::TSyntheticMarket market(7);
    dsrv::TSyntheticSymbol& s = *market.Find("ALPH");
    const double second = 1 / 86400.0;
    // Starting on a whole minute fixes which bar each trade belongs to: those at 5 and 10 seconds
    // fall in the first minute, the one at 65 seconds in the next.
    const double minute = std::ceil(dsrv::NowDateTime() * 1440) / 1440; // the next whole minute
    const double times[] = {minute + 5 * second, minute + 10 * second, minute + 65 * second};
    std::vector<std::pair<double, uint32_t>> trades;
    for (double t : times) {
        const uint32_t size = market.Step(s, t);
        // Step returns the size of the trade and leaves its price in the symbol.
        trades.push_back({s.Price, size});
    }
    // The history ends one second after the last trade, so that this trade is inside it.
    const double end = times[2] + second;
    const dsrv::TSyntheticHistory history(std::floor(end), end);

    const std::vector<dsrv::TServerBar> ticks = history.Select(s, 65535, 0, 0, 50);
    ASSERT_EQ(ticks.size(), 50u);
    for (size_t i = 0; i < 3; ++i) {
        const dsrv::TServerBar& t = ticks[ticks.size() - 3 + i];
        EXPECT_NEAR(t.DateTime, times[i], 1e-9);
        EXPECT_EQ(t.Close, trades[i].first);
        EXPECT_EQ(t.Volume, trades[i].second);
    }
    EXPECT_LE(ticks[ticks.size() - 4].DateTime, times[0]) << "no synthetic tick after the first trade";

    const std::vector<dsrv::TServerBar> minutes = history.Select(s, 1, 0, 0, 2);
    ASSERT_EQ(minutes.size(), 2u);
    EXPECT_NEAR(minutes[1].DateTime, minute + 1 / 1440.0, 1e-9);
    EXPECT_EQ(minutes[1].Open, trades[2].first);
    // The second minute holds the third trade alone, so its open and volume are exactly that
    // trade's. Bars carry the time at which their minute starts.
    EXPECT_EQ(minutes[1].Volume, trades[2].second);
    EXPECT_NEAR(minutes[0].DateTime, minute, 1e-9);
    EXPECT_EQ(minutes[0].Close, trades[1].first);
    // A lower bound, as the minute may hold volume from before the first streamed trade.
    EXPECT_GE(minutes[0].Volume, trades[0].second + trades[1].second);
    EXPECT_GE(minutes[0].High, std::max(trades[0].first, trades[1].first));

    const std::vector<dsrv::TServerBar> daily = history.Select(s, 1440, 0, 0, 1);
    ASSERT_EQ(daily.size(), 1u);
    EXPECT_EQ(daily[0].DateTime, std::floor(times[2]));
    EXPECT_EQ(daily[0].Close, trades[2].first);
}

TEST(SyntheticMarket, LiveTradesMoveAsFarAsTheMinuteHistoryAtAnyRate)
{
    dsrv::TSyntheticMarket market(7);
    const dsrv::TSyntheticSymbol& symbol = *market.Find("ALPH");
    const double now = dsrv::NowDateTime();
    const dsrv::TSyntheticHistory history(std::floor(now), now);
    double historic = 0;
    int days = 0;
    for (int day : history.IntradayDays()) {
        std::vector<double> closes;
        for (const dsrv::TServerBar& b : history.Minutes(symbol, day))
            closes.push_back(b.Close);
        // Days with few minutes, such as one that has just begun, would give an unsteady figure
        // and are left out of the average.
        if (closes.size() >= 100) {
            historic += MinuteVolatility(closes);
            ++days;
        }
    }
    // Stops the test before the division when too few days were usable.
    ASSERT_GT(days, 5);
    historic /= days;
    for (const int tradeMs : {250, 2000, 15000}) {
        // A fresh copy for each rate, so that all three start from the same price and state.
        dsrv::TSyntheticSymbol s = symbol;
        double t = std::floor(now) + dsrv::SessionStartMinute / 1440.0;
        std::vector<double> closes;
        for (int minute = 0; minute < 360; ++minute) {
            // The rates make 240, 30 and 4 trades a minute. Each divides 60000 evenly, so every
            // pass moves t on by exactly one minute, and the price after the last trade is the
            // minute's close.
            for (int ms = 0; ms < 60000; ms += tradeMs)
                market.Step(s, t += tradeMs / 86400000.0);
            closes.push_back(s.Price);
        }
        const double live = MinuteVolatility(closes);
        // A step of fixed size per trade would fail here: 240 independent steps a minute spread
        // about sqrt(60), or 7.7 times, as far as 4 do. To stay between 0.7 and 1.4 of the
        // history, the step has to shrink as trades come faster.
        EXPECT_GT(live, historic * 0.7) << "a trade every " << tradeMs << " ms; history " << historic;
        EXPECT_LT(live, historic * 1.4) << "a trade every " << tradeMs << " ms; history " << historic;
    }
}
