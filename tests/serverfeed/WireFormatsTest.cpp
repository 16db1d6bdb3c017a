// Wire primitives and listener records against reference bytes made by
// Python (struct, zlib, datetime) and Free Pascal (6-byte reals), and the
// data server's encoders against the same bytes.
#include "TestData.h"

#include "serverfeed/client/KvtClient.h"
#include "serverfeed/client/KvtReaders.h"
#include "serverfeed/client/WireReader.h"
#include "tools/dataserver/ServerEncoders.h"

#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include <bit>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The order is that of both fixtures: value i starts at byte 6 * i of real48.bin and at byte 8 * i
// of real48_doubles.bin. The price test below also picks entries 3 to 5 by position, so a value
// moved or inserted here needs both files made again and those offsets changed.
const double Real48Values[] = {0, 1, -1, 0.29, 12.3456789, 123456.789, 0.00001, -25000000000.5};

// Copies the eight bytes instead of casting the pointer, because an offset into a byte buffer need
// not be aligned for a double. The length is not checked: offset + 8 must lie within b.
double At(const std::vector<uint8_t>& b, size_t offset)
{
    double v;
    std::memcpy(&v, b.data() + offset, 8);
    return v;
}

} // namespace

TEST(WireFormats, Real48MatchesFreePascalBothWays)
{
    const auto bytes = ReadFixture("real48.bin");
    const auto doubles = ReadFixture("real48_doubles.bin");
    // The loop below indexes by the table's size, so the fixture must hold exactly 6 bytes for
    // each of the 8 values, 48 in all.
    ASSERT_EQ(bytes.size(), 6 * std::size(Real48Values));
    for (size_t i = 0; i < std::size(Real48Values); ++i) {
        SCOPED_TRACE(Real48Values[i]);
        // Exact equality holds because a 6-byte real has fewer mantissa bits than a double, so
        // widening loses nothing. The reference is the widened value, not the table's: 0.29 comes
        // back as 0.2899999999999636.
        EXPECT_EQ(Real48ToDouble(bytes.data() + 6 * i), At(doubles, 8 * i));
        dsrv::TBytes encoded;
        // Encodes the table's own double, not the decoded one, so the encoder has to round to 6
        // bytes just as Free Pascal did.
        dsrv::PutReal48(encoded, Real48Values[i]);
        EXPECT_EQ(encoded, std::vector<uint8_t>(bytes.begin() + long(6 * i), bytes.begin() + long(6 * i + 6)));
    }
}

TEST(WireFormats, CompactPricesAreCutInTheirShortestDecimalForm)
{
    // Digits after the fifth decimal are dropped, not rounded: 12.3456789f has the shortest form
    // 12.345679 and gives 12.34567, where rounding would give 12.34568. Starting from the shortest
    // form matters for 0.29f, whose binary value lies just under 0.29 and would otherwise be cut
    // to 0.28999.
    struct {
        float Single;
        double Expected;
    } singles[] = {{0.29f, 0.29}, {12.3456789f, 12.34567}, {100000.5f, 100000.5}, {1.99999f, 1.99999}, {0.000001f, 0}};
    for (const auto& c : singles)
        EXPECT_EQ(CutSinglePrice(c.Single), c.Expected) << c.Single;
    const auto doubles = ReadFixture("real48_doubles.bin");
    EXPECT_EQ(CutReal48Price(At(doubles, 3 * 8)), 0.29);     // 0.2899999999999636
    EXPECT_EQ(CutReal48Price(At(doubles, 4 * 8)), 12.34567); // 12.345678900004714
    EXPECT_EQ(CutReal48Price(At(doubles, 5 * 8)),
              123456.789); // 123456.78900003433
}

TEST(WireFormats, CompactCountsBothForms)
{
    // A first word with its top bit set holds the count in its other 31 bits. With that bit clear
    // it is the high half of a 64-bit count and the low half follows: {1, 0} is 1 * 2^32 + 0 =
    // 4294967296.
    struct {
        std::vector<uint32_t> Words;
        uint64_t Value;
    } cases[] = {{{0x80000005u}, 5},
                 {{0x80000000u}, 0},
                 {{0xFFFFFFFFu}, 2147483647},
                 {{1, 0}, 4294967296ull},
                 {{0, 0x80000000u}, 2147483648ull}};
    for (const auto& c : cases) {
        TWireReader r(c.Words.data(), c.Words.size() * 4);
        EXPECT_EQ(r.CompactCount(), c.Value);
        EXPECT_TRUE(r.AtEnd());
        dsrv::TBytes encoded;
        dsrv::PutCompactCount(encoded, c.Value);
        // The encoder has to pick the shorter form whenever the count fits: 2147483647 still takes
        // one word, 2147483648 is the first to need two.
        EXPECT_EQ(encoded.size(), c.Words.size() * 4) << c.Value;
        TWireReader back(encoded.data(), encoded.size());
        EXPECT_EQ(back.CompactCount(), c.Value);
    }
}

TEST(WireFormats, TimeOfDayIsDatedBackOnlyWhenMoreThanHalfADayAhead)
{
    const TDateTime day = EncodeDate(2026, 12, 14);
    // Each case sets a time of day against Now. At 00:01:26 a time of 23:59:59 is nearly a whole
    // day ahead, so it belongs to the day before; at 12:00 a time of 12:01 is one minute ahead and
    // stays. At 06:00 a time of 18:00 is ahead by exactly 0.5, which pins the comparison as
    // strict.
    struct {
        const char* Why;
        TDateTime Now;
        uint32_t Msecs;
        TDateTime Expected;
    } cases[] = {
        {"earlier today", day + 0.5, 3600000, day + 1.0 / 24},
        {"a little ahead (clock skew)", day + 0.5, 12 * 3600000 + 60000, day + 0.5 + 1.0 / 1440},
        {"late yesterday seen just after midnight", day + 0.001, 86399000, day - 1 + 86399.0 / 86400},
        {"exactly half a day ahead stays today", day + 0.25, 18 * 3600000, day + 0.75},
    };
    // The tolerance is in days: 1e-9 is about 0.09 ms, enough for rounding in the sums yet far
    // below the 1 ms step of the wire format.
    for (const auto& c : cases)
        EXPECT_NEAR(TimeOfDayToDateTime(c.Msecs, c.Now), c.Expected, 1e-9) << c.Why;
}

TEST(WireFormats, PlainTickFromPython)
{
    const auto rec = ReadFixture("tick_plain.bin");
    const double dt = At(ReadFixture("tick_plain_datetime.bin"), 0);
    // The first byte is the record's head. It goes to Decode as an argument, so the reader starts
    // at the byte after it.
    TWireReader r(rec.data() + 1, rec.size() - 1);
    TTickReader t;
    // Now can be 0 because a plain record carries its full date; only a bare time of day needs a
    // day to be placed on.
    t.Decode(r, rec[0], 0);
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(t.Mask(), (1 << 0) | (1 << 1) | (1 << 3) | (1 << 5)) << "a Bid of 0 is absent";
    EXPECT_EQ(t.Value(kvt::tfDateTime), dt);
    EXPECT_EQ(dt, EncodeDateTime(2026, 12, 14, 13, 45, 30, 250));
    EXPECT_EQ(t.Value(kvt::tfLast), 101.25);
    EXPECT_EQ(t.Value(kvt::tfTotalVolume), 12345);
    // An absent field reads as NaN, which equals nothing, itself included, so it has to be tested
    // with isnan.
    EXPECT_TRUE(std::isnan(t.Value(kvt::tfBid)));
    EXPECT_EQ(t.Value(kvt::tfAsk), 101.5);
    EXPECT_TRUE(std::isnan(t.Value(kvt::tfOpen)));
}

TEST(WireFormats, CompactTicksFromPython)
{
    // Now is later than the tick's 13:45:30.250, so that time of day falls on the same date.
    const TDateTime now = EncodeDateTime(2026, 12, 14, 14, 0, 0, 0);
    {
        const auto rec = ReadFixture("tick_compact.bin");
        TWireReader r(rec.data() + 1, rec.size() - 1);
        TTickReader t;
        t.Decode(r, rec[0], now);
        EXPECT_TRUE(r.AtEnd());
        EXPECT_EQ(t.Mask(), 0x000F);
        EXPECT_NEAR(t.Value(kvt::tfDateTime), EncodeDateTime(2026, 12, 14, 13, 45, 30, 250), 1e-9);
        EXPECT_EQ(t.Value(kvt::tfLast), 12.34567);
        EXPECT_EQ(t.Value(kvt::tfTradeVolume), 5);
        // This volume is 2^32, beyond the 31 bits of a one-word count, so the record also
        // exercises the two-word form inside a tick.
        EXPECT_EQ(t.Value(kvt::tfTotalVolume), 4294967296.0);
    }
    {
        const auto rec = ReadFixture("tick_compact_real48.bin");
        TWireReader r(rec.data() + 1, rec.size() - 1);
        TTickReader t;
        t.Decode(r, rec[0], now);
        EXPECT_TRUE(r.AtEnd());
        EXPECT_EQ(t.Value(kvt::tfDateTime), EncodeDateTime(2026, 12, 14, 13, 45, 30, 250));
        // The 6-byte real holds 0.2899999999999636; the reader has to apply the price cut to
        // arrive at 0.29.
        EXPECT_EQ(t.Value(kvt::tfLast), 0.29);
    }
}

// A tick whose date is no day of the calendar, or whose time of day runs
// past midnight (0xFFFFFFFF ms would land weeks ahead), comes out undated;
// its other fields stay. A valid date of each form is kept.
TEST(WireFormats, TicksWithoutAValidDateComeOutUndated)
{
    const double inf = std::numeric_limits<double>::infinity();
    const TDateTime now = EncodeDateTime(2026, 12, 14, 13, 0, 0, 0);
    // Both ends of the valid range are left out: day 0 and MaxDateTime itself are refused. For a
    // time of day the limit is 86400000 ms, so 86399999 is the last one kept.
    const struct {
        const char* Why;
        dsrv::TTickForm Form;
        double Date; // a date, or the time of day in ms in the time-of-day form
        bool Kept;
    } cases[] = {
        {"NaN", dsrv::tfPlain, std::nan(""), false},
        {"+infinity", dsrv::tfPlain, inf, false},
        {"-infinity", dsrv::tfCompactFullTime, -inf, false},
        {"day 0", dsrv::tfPlain, 0, false},
        {"before day 0", dsrv::tfCompactFullTime, -3, false},
        {"past the year 9999", dsrv::tfPlain, MaxDateTime, false},
        {"the largest double", dsrv::tfCompactFullTime, 1.7e308, false},
        {"a time of day of 0xFFFFFFFF ms", dsrv::tfCompactSingle, 4294967295.0, false},
        {"a time of day of a whole day", dsrv::tfCompactSingle, 86400000, false},
        {"a date of now, plain", dsrv::tfPlain, now, true},
        {"a date of now, compact", dsrv::tfCompactFullTime, now, true},
        {"the last millisecond of a day", dsrv::tfCompactSingle, 86399999, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        dsrv::TServerTick tick;
        // Bits 0 and 1 announce a date and a last price. The record thus claims a date in every
        // case, and it is the reader that has to drop it.
        tick.Mask = 0x0003;
        tick.Values[0] = c.Date;
        tick.Values[1] = 12.5;
        const dsrv::TBytes rec = dsrv::EncodeTickRecord(kvt::rkTick, tick, c.Form);
        TWireReader r(rec.data() + 1, rec.size() - 1);
        TTickReader t;
        t.Decode(r, rec[0], now);
        // The bytes of a refused date must still be consumed; otherwise the price after it would
        // be read from the wrong place.
        EXPECT_TRUE(r.AtEnd());
        EXPECT_EQ(t.Has(kvt::tfDateTime), c.Kept);
        EXPECT_EQ(std::isnan(t.Value(kvt::tfDateTime)), !c.Kept);
        EXPECT_EQ(t.Value(kvt::tfLast), 12.5);
    }
}

TEST(WireFormats, ServerTickRecordsDecode)
{
    dsrv::TServerTick tick;
    // Fourteen bits, one for each field from 0 to 13. Each value is 10 + index + 0.25, so a field
    // read from its neighbour's place shows, and the quarter tells prices, which keep it, from
    // counts, which lose it: 12.25 arrives as 12.
    tick.Mask = 0x3FFF;
    for (int i = 0; i < 14; ++i)
        tick.Values[i] = 10 + i + 0.25;
    // Both forms tried below carry the date field as milliseconds since midnight, so the pattern's
    // 10.25 is replaced here: (12 * 3600 + 34 * 60 + 56) * 1000.
    tick.Values[0] = 45296000; // 12:34:56 as a time of day
    const TDateTime now = EncodeDateTime(2026, 12, 14, 13, 0, 0, 0);
    for (auto form : {dsrv::tfCompactSingle, dsrv::tfCompactReal48}) {
        const dsrv::TBytes rec = dsrv::EncodeTickRecord(kvt::rkTick, tick, form);
        TWireReader r(rec.data() + 1, rec.size() - 1);
        TTickReader t;
        t.Decode(r, rec[0], now);
        EXPECT_TRUE(r.AtEnd());
        EXPECT_EQ(t.Mask(), 0x3FFF);
        EXPECT_NEAR(t.Value(0), EncodeDateTime(2026, 12, 14, 12, 34, 56, 0), 1e-9);
        EXPECT_EQ(t.Value(kvt::tfLast), 11.25);
        EXPECT_EQ(t.Value(kvt::tfTradeVolume), 12) << "counts are whole";
        EXPECT_EQ(t.Value(kvt::tfOpenInt), 23);
    }
}

TEST(WireFormats, BookLevelsFromPython)
{
    const auto rec = ReadFixture("book_compact.bin");
    TWireReader r(rec.data() + 1, rec.size() - 1);
    TMarketBookReader level;
    // The flag says whether the price is a 6-byte real; false reads a single.
    level.DecodeCompact(r, false);
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(level.Side, kvt::BookBid);
    EXPECT_EQ(level.Position, 5);
    EXPECT_EQ(level.Count, 7);
    EXPECT_EQ(level.Volume, 1500);
    EXPECT_EQ(level.Price, 0.29);

    const auto book = ReadFixture("book_full.bin");
    // The full-book calls below get a bare pointer and no length, so the size has to be right
    // before they run.
    ASSERT_EQ(book.size(), 1u + kvt::FullBookSize);
    std::vector<std::pair<int, int>> reported;
    for (int i = 0; i < kvt::BookLevels; ++i)
        for (uint8_t side : {kvt::BookBid, kvt::BookAsk})
            if (TMarketBookReader::FullBookLevelFilled(book.data() + 1, side, i)) {
                level.LoadFullBookLevel(book.data() + 1, side, i);
                reported.emplace_back(level.Side, level.Position);
            }
    EXPECT_EQ(reported.size(), 19u);
    // Levels 0 to 2 fill entries 0 to 5, bid before ask. Entry 6 would be level 3's bid; finding
    // its ask there shows that the empty side was skipped.
    EXPECT_EQ(reported[6], std::make_pair(int(kvt::BookAsk), 3)) << "level 3 has only its ask side";
    level.LoadFullBookLevel(book.data() + 1, kvt::BookAsk, 9);
    EXPECT_EQ(level.Count, 10);
    EXPECT_EQ(level.Volume, 1000);
    EXPECT_DOUBLE_EQ(level.Price, 50.09);
}

TEST(WireFormats, PlainAndCompactBookLevelsFromTheServer)
{
    const dsrv::TServerLevel ask{kvt::BookAsk, 7, 0, 2147483647, 12.3456789};
    const dsrv::TBytes compact = dsrv::EncodeCompactLevelRecord(ask, true, true);
    TWireReader r(compact.data() + 1, compact.size() - 1);
    TMarketBookReader level;
    // The price's width is taken from the head byte the encoder wrote, so the head and the body
    // are tested to agree.
    level.DecodeCompact(r, compact[0] & kvt::RecordReal48);
    EXPECT_EQ(level.Side, kvt::BookAsk);
    EXPECT_EQ(level.Position, 7);
    EXPECT_EQ(level.Count, 0) << "a 16-bit count is taken as it is";
    EXPECT_TRUE(std::isnan(level.Volume)) << "2147483647 means no volume";
    EXPECT_EQ(level.Price, 12.34567);

    // What stands for an absent number depends on the form: here a count of -1 and a volume of 0
    // both come out as NaN, while the compact record above kept its count of 0. The same level
    // object is decoded into again, so values left from the first record would show.
    const dsrv::TBytes plain = dsrv::EncodePlainLevelRecord({kvt::BookBid, 3, -1, 0, 99.5});
    ASSERT_EQ(plain.size(), 1u + kvt::PlainBookLevelSize);
    TWireReader p(plain.data() + 1, plain.size() - 1);
    level.DecodePlain(p);
    EXPECT_EQ(level.Side, kvt::BookBid);
    EXPECT_EQ(level.Position, 3);
    EXPECT_TRUE(std::isnan(level.Count));
    EXPECT_TRUE(std::isnan(level.Volume));
    EXPECT_EQ(level.Price, 99.5);
}

TEST(WireFormats, AddressRepliesFromPythonZlib)
{
    TKvtClient client;
    // The request is built on the stack and never added to the pool, and the client is never
    // opened: the reply's bytes are handed straight to ReadReply.
    TGetAddressRequest request(client.Pool(), kvt::cmdGetAddress);
    auto z = ReadFixture("address_move.bin");
    request.ReadReply(z.data(), int32_t(z.size()));
    EXPECT_TRUE(request.NewAddress);
    EXPECT_EQ(request.NewHost, "node3.example");
    z = ReadFixture("address_long_host.bin");
    // The same request reads a second reply, so the flag has to fall back to false and the new
    // host has to replace the old one, not extend it.
    request.ReadReply(z.data(), int32_t(z.size()));
    EXPECT_FALSE(request.NewAddress);
    EXPECT_EQ(request.NewHost, std::string(300, 'h')) << "a host in two chunks";

    std::vector<uint8_t> ours, python;
    // The two sides are compared after inflating, since different compressors may pack equal data
    // into different bytes. Each call here makes its own temporary, which lives until the
    // statement ends; pointer and size match only because equal input encodes to equal output.
    InflateCapped(dsrv::EncodeAddressReply(true, "node3.example").data(),
                  dsrv::EncodeAddressReply(true, "node3.example").size(), ours, 1 << 20);
    const auto fixture = ReadFixture("address_move.bin");
    InflateCapped(fixture.data(), fixture.size(), python, 1 << 20);
    EXPECT_EQ(ours, python);
}

TEST(WireFormats, LoginBlockOfAbFromPython)
{
    dsrv::TLoginFields f;
    const auto block = ReadFixture("login_ab.bin");
    ASSERT_EQ(block.size(), 15u);
    ASSERT_TRUE(dsrv::DecodeLoginBlock(block.data(), block.size(), kvt::LoginKey, f));
    EXPECT_EQ(f.Login, "ab");
    // The empty password keeps its place between the other two fields, so the version is not taken
    // for it.
    EXPECT_EQ(f.Password, "");
    EXPECT_EQ(f.Version, "$01000300");
    EXPECT_FALSE(dsrv::DecodeLoginBlock(block.data(), block.size() - 1, kvt::LoginKey, f)) << "cut short";
}

// Records that claim more than they carry: a clear error, nothing read
// past the buffer.
TEST(WireFormats, ShortAndInflatedDataRaiseClearErrors)
{
    // Byte 0 is the head and the next two are the mask, low byte first. In the third case mask
    // 0x0004 asks for a trade volume whose word 1 has its top bit clear, so a second word is due
    // and missing. In the fourth, mask 0x0002 asks for a price of 6 bytes and 3 are there.
    struct {
        const char* Why;
        std::vector<uint8_t> Record;
    } ticks[] = {
        {"mask announces 14 fields, 3 bytes follow", {0x10, 0xFF, 0x3F, 1, 2, 3}},
        {"no mask", {0x00, 0x01}},
        {"two-word count cut after its first word", {0x10, 0x04, 0x00, 0x01, 0, 0, 0}},
        {"6-byte price cut", {0x18, 0x02, 0x00, 0x81, 0, 0}},
    };
    for (const auto& c : ticks) {
        TWireReader r(c.Record.data() + 1, c.Record.size() - 1);
        TTickReader t;
        EXPECT_THROW(t.Decode(r, c.Record[0], 0), EKvtDecodeError) << c.Why;
    }

    TWireReader r(nullptr, 0);
    // Five items of one byte cannot fit in an empty buffer, and a negative count is refused too.
    EXPECT_THROW(r.CheckedCount(5, 1), EKvtDecodeError);
    EXPECT_THROW(r.CheckedCount(-1, 1), EKvtDecodeError);

    // One byte more than the cap, all zeros, so that the compressed input stays small while its
    // output is just too long.
    const dsrv::TBytes bomb = dsrv::Deflate(dsrv::TBytes(size_t(kvt::MaxDecodedSize) + 1, 0));
    std::vector<uint8_t> out;
    // Caught by hand because the text is checked as well; it names 64 MiB, so a change of
    // MaxDecodedSize has to reach the message and this line.
    try {
        InflateCapped(bomb.data(), bomb.size(), out, size_t(kvt::MaxDecodedSize));
        ADD_FAILURE() << "inflated past the cap";
    } catch (const EKvtDecodeError& e) {
        EXPECT_STREQ(e.what(), "Compressed data inflates beyond 64 MiB");
    }
    const dsrv::TBytes reply = dsrv::EncodeAddressReply(false, "host");
    // A stream that ends halfway has to raise an error, not pass off the part inflated so far as
    // the whole.
    EXPECT_THROW(InflateCapped(reply.data(), reply.size() / 2, out, 1 << 20), EKvtDecodeError);
    const uint8_t garbage[] = {1, 2, 3, 4, 5, 6};
    EXPECT_THROW(InflateCapped(garbage, sizeof garbage, out, 1 << 20), EKvtDecodeError);
}

// Prices met again (the cuts are remembered per thread, several prices to a
// slot) are cut as the first time, whichever price last took their slot; a
// zero keeps its sign.
TEST(WireFormats, RepeatedPricesAreCutAsTheFirstTime)
{
    std::vector<float> prices{0.0f, -0.0f, 0.29f, 12.3456789f, 100000.5f};
    // Adds 3000 different prices between 1.00 and 200.99; the step of 7919 scatters them, so i = 1
    // gives 80.19 and i = 3 gives 38.57.
    for (int i = 0; i < 3000; ++i)
        prices.push_back(float(100 + (i * 7919) % 20000) / 100.0f);
    // The first round meets the prices fresh; the later ones find slots holding either the same
    // price or another that took its place.
    for (int round = 0; round < 3; ++round)
        for (const float f : prices) {
            const double cut = CutSinglePrice(f);
            ASSERT_EQ(cut, CutShortestForm(f)) << f << " in round " << round;
            // The comparison above cannot see the sign of a zero, because -0.0 equals 0.0.
            ASSERT_EQ(std::signbit(cut), std::signbit(f)) << f << " in round " << round;
        }
}

// The quick cut of prices gives the digits of the shortest decimal form, as
// the text route does, over a sweep of floats: small ones, prices of five
// decimals, prices above 128, quarters where two numbers of one decimal
// read back as the same float, and any finite bit pattern.
TEST(WireFormats, QuickPriceCutAgreesWithTheShortestDecimalForm)
{
    // A fixed seed makes a failure repeat. The multiplication wraps at 64 bits by design, and the
    // draws use shifted-down high bits because the lowest bits of such a generator repeat after
    // short cycles.
    uint64_t state = 12345;
    for (int i = 0; i < 500000; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        float f;
        switch (i % 5) {
        case 0: f = float(double(state >> 11) / 9007199254740992.0 * 128); break;
        // Whole hundred-thousandths below 128: 1234567 becomes 12.34567.
        case 1: f = float(int(state >> 40) % 12800000) / 100000.0f; break;
        case 2: f = float(128 + double(state >> 11) / 9007199254740992.0 * 1e6); break;
        // From 2^20 up to 2^22 a float still holds quarters exactly but not tenths: 2097152.2 and
        // 2097152.3 both read back as 2097152.25, so the two routes must settle on the same one.
        case 3: f = float(double(0x100000 + (state >> 40) % 0x300000) + 0.25 * double((state >> 20) % 4)); break;
        default: f = std::bit_cast<float>(uint32_t(state >> 32)); break;
        }
        // Only raw bit patterns can give infinity or NaN, and a NaN result would fail the equality
        // check even if both routes agreed.
        if (!std::isfinite(f))
            continue;
        ASSERT_EQ(CutSinglePrice(f), CutShortestForm(f)) << f;
        ASSERT_EQ(CutSinglePrice(-f), CutShortestForm(-f)) << -f;
    }
}
