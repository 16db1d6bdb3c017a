/*
 * Checks the number, date and time conversions of the MetaStock storage and the fast rounding
 * helpers against hand-worked values. Several tests walk a table whose rows name their reason, and
 * SCOPED_TRACE prints that reason when a row fails. Where a fast or stateful variant stands beside
 * a plain one, both get the same inputs and must agree, so the plain one serves as the reference.
 * The tests share no state and can run in any order.
 */
#include "localfeed/storage/MetaStockCodec.h"

#include "localfeed/storage/FastRound.h"
#include "localfeed/storage/SymbolRecords.h"
#include "platform/Exception.h"
#include "platform/Numeric.h"

#include <gtest/gtest.h>

#include <cmath>

namespace localfeed::test {

namespace {

// Bytes holds the fraction low byte first, then the exponent in byte 3. The leading 1 of the
// fraction is not stored; the sign takes its bit. Value must fit in 24 significant bits, because a
// row is checked in both directions for exact equality.
struct TMbfCase {
    const char* Why;
    double Value;
    TMbfSingle Bytes;
};

// Worked row: 1234.5 lies between 2^10 and 2^11, so the exponent byte is 129 + 10 = 139 = 0x8B.
// 1234.5 * 2^13 is 0x9A5000; without its top bit that is 0x1A5000, stored as 00 50 1A.
const TMbfCase kMbfCases[] = {
    {"one: exponent 129, empty fraction", 1.0, {0x00, 0x00, 0x00, 0x81}},
    {"minus one: sign in bit 7 of byte 2", -1.0, {0x00, 0x00, 0x80, 0x81}},
    {"one half: exponent one lower", 0.5, {0x00, 0x00, 0x00, 0x80}},
    {"1234.5: fraction bytes low first", 1234.5, {0x00, 0x50, 0x1A, 0x8B}},
    {"zero: all bytes zero", 0.0, {0x00, 0x00, 0x00, 0x00}},
    {"largest value", std::ldexp(2.0 - std::ldexp(1.0, -23), 126), {0xFF, 0xFF, 0x7F, 0xFF}},
    {"smallest normal value", std::ldexp(1.0, -128), {0x00, 0x00, 0x00, 0x01}},
    {"a short date", 1040315.0, {0xB0, 0xFB, 0x7D, 0x94}},
};

TEST(MbfCodec, EncodesAndDecodesTheTable)
{
    for (const TMbfCase& c : kMbfCases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(DoubleToMbf(c.Value), c.Bytes);
        EXPECT_EQ(MbfToDouble(c.Bytes), c.Value);
    }
}

TEST(MbfCodec, DropsLowFractionBitsInsteadOfRounding)
{
    // 0.1 has the fraction 0x4CCCCC.CCC...: truncation keeps ...CC, rounding would give ...CD.
    EXPECT_EQ(DoubleToMbf(0.1), (TMbfSingle{0xCC, 0xCC, 0x4C, 0x7D}));
    // The sign changes only bit 7 of byte 2, 0x4C becoming 0xCC, so negative values are cut toward
    // zero as well.
    EXPECT_EQ(DoubleToMbf(-0.1), (TMbfSingle{0xCC, 0xCC, 0xCC, 0x7D}));
    // Just below 1.0 does not round up to 1.0.
    EXPECT_EQ(DoubleToMbf(1.0 - std::ldexp(1.0, -30)), (TMbfSingle{0xFF, 0xFF, 0x7F, 0x80}));
}

TEST(MbfCodec, RangeLimits)
{
    // 2^127 would need the exponent 129 + 127 = 256, one more than a byte holds. Too large a value
    // raises, while too small a one turns into zero.
    EXPECT_THROW(DoubleToMbf(std::ldexp(1.0, 127)), EConvertError);
    EXPECT_THROW(DoubleToMbf(NAN), EConvertError);
    EXPECT_THROW(DoubleToMbf(INFINITY), EConvertError);
    EXPECT_EQ(DoubleToMbf(std::ldexp(1.0, -140)), (TMbfSingle{0, 0, 0, 0})); // underflow
    // Exponent 0 is zero whatever the fraction bytes hold.
    EXPECT_EQ(MbfToDouble(TMbfSingle{0x12, 0x34, 0xD6, 0x00}), 0.0);
}

TEST(MetaStockDates, ShortDates)
{
    // A short date is (year - 1900) * 10000 + month * 100 + day. For 31 December 1899 that is
    // -10000 + 1231 = -8769, so the digits of a negative date can't be read off directly.
    struct {
        const char* Why;
        double Stored;
        int Y, M, D;
    } cases[] = {
        {"21st century carries a leading 1", 1040315, 2004, 3, 15},
        {"20th century", 990315, 1999, 3, 15},
        {"first day of 1900", 101, 1900, 1, 1},
        {"negative: before 1900", -8769, 1899, 12, 31},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(MetaStockDateToDateTime(c.Stored), EncodeDate(c.Y, c.M, c.D));
    }
    // The 0.75 is 18:00; the time of day must not reach the stored date.
    EXPECT_EQ(DateTimeToMetaStockDate(EncodeDate(2004, 3, 15) + 0.75), 1040315);
    EXPECT_EQ(DateTimeToMetaStockDate(EncodeDate(1999, 3, 15)), 990315);
    EXPECT_EQ(DateTimeToMetaStockDate(EncodeDate(2099, 12, 31)), 1991231);
    // Zero and NaN count as "no date" and give 0, whereas a number that names an impossible day
    // raises.
    EXPECT_EQ(MetaStockDateToDateTime(0), 0.0);
    EXPECT_EQ(MetaStockDateToDateTime(NAN), 0.0);
    EXPECT_THROW(MetaStockDateToDateTime(1040230), EConvertError); // 30 February
    EXPECT_THROW(DateTimeToMetaStockDate(EncodeDate(1850, 1, 1)), EConvertError);
}

// The decoder for records in date order gives what the plain decode gives,
// or raises where it raises, through runs of one month, a month's last day,
// leap days, impossible days right after a valid one, halves that round into
// the next day, and dates that are no short dates at all.
TEST(MetaStockDates, TheDecoderOfOrderedRecordsAgreesWithThePlainDecode)
{
    const double values[] = {1040227,   1040228, 1040229, 1040230, 1040229.5, 1040301, 1040331, 1040332,
                             1040400,   1030228, 1030229, 1030301, 991231,    1000101, 1000229, 1000228.5,
                             1000229,   0,       NAN,     -10101,  -20101,    1040301, 1040310, 1040310.4,
                             1040311.5, 1041300, 1041231, 2e9,     1040101,   1040102};
    // One decoder serves the whole list, so what it remembers from one value, even one that
    // raised, is in place for the next. The order of the values is therefore part of the test.
    TMetaStockDateDecoder decode;
    for (const double v : values) {
        bool plainRaised = false, orderedRaised = false;
        TDateTime plain = 0, got = 0;
        // Each decode has its own try block, so that a raise in the plain one does not skip the
        // ordered one and leave its state behind.
        try {
            plain = MetaStockDateToDateTime(v);
        } catch (const EConvertError&) {
            plainRaised = true;
        }
        try {
            got = decode(v);
        } catch (const EConvertError&) {
            orderedRaised = true;
        }
        EXPECT_EQ(orderedRaised, plainRaised) << v;
        // After a raise the result still holds its initial 0, so values are compared only when
        // both calls returned.
        if (!plainRaised && !orderedRaised) {
            EXPECT_EQ(got, plain) << v;
        }
    }
}

TEST(MetaStockDates, Times)
{
    // Stored times read as HHMMSS. In 96000 the 60 minutes make 9:60, which is 10:00. Rows that
    // form no time expect 0:00:00, the same result as a stored zero.
    struct {
        const char* Why;
        double Stored;
        int H, M, S;
    } cases[] = {
        {"seconds are read back as written", 93015, 9, 30, 15},
        {"minutes of 60 carry into the hour", 96000, 10, 0, 0},
        {"seconds of 60 or more drop", 93075, 9, 30, 0},
        {"zero is midnight", 0, 0, 0, 0},
        {"seven digits: hours from the second character", 1093000, 9, 30, 0},
        {"seven digits keep their seconds", 1093007, 9, 30, 7},
        {"hours beyond the day give midnight", 250000, 0, 0, 0},
        {"afternoon", 155900, 15, 59, 0},
        {"seven digits with minutes of 60 or more form no time", 1237959, 0, 0, 0},
        {"negative with minutes of 60 or more form no time", -237959, 0, 0, 0},
        {"a fraction that rounds to 240000 is no time", 239999.7, 0, 0, 0},
        {"the last second of the day rounds to 240000", 239999.5, 0, 0, 0},
        {"a fraction below the half keeps its second", 235959.4, 23, 59, 59},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        // The unit is a day, so 1e-9 is under a tenth of a millisecond: room for floating-point
        // noise, but far less than one second.
        EXPECT_NEAR(MetaStockTimeToTime(c.Stored), EncodeTime(c.H, c.M, c.S, 0), 1e-9);
        EXPECT_NEAR(FastMetaStockTimeToTime(c.Stored), EncodeTime(c.H, c.M, c.S, 0), 1e-9);
    }
    // Whole minutes come from a table: the same doubles the plain decode gives.
    for (int minute = 0; minute < 24 * 60; ++minute) {
        // Minute 570 gives 9 * 10000 + 30 * 100 = 93000. The comparison below is exact, without
        // the tolerance used above.
        const double stored = minute / 60 * 10000 + minute % 60 * 100;
        ASSERT_EQ(FastMetaStockTimeToTime(stored), MetaStockTimeToTime(stored)) << stored;
    }
    EXPECT_EQ(TimeToMetaStockTime(EncodeTime(9, 30, 15, 0)), 93015);
    EXPECT_EQ(TimeToMetaStockTime(EncodeTime(16, 0, 0, 0)), 160000);
}

TEST(MetaStockDates, LongDatesAndPeriodicityLetters)
{
    // Long dates carry the full year, so 2004 is written as such and not as 104.
    EXPECT_EQ(LongDateToDateTime(20040315), EncodeDate(2004, 3, 15));
    EXPECT_EQ(LongDateToDateTime(0), 0.0);
    EXPECT_EQ(DateTimeToLongDate(EncodeDate(2004, 3, 15)), 20040315);
    EXPECT_THROW(LongDateToDateTime(20041345), EConvertError);

    // A letter's position in this string is its periodicity code, so the order matters. Code 7 is
    // the first one past the end and raises, while an unknown letter gives mpUnknown.
    const char* letters = "TIDWMQY";
    for (uint8_t i = 0; i < 7; ++i) {
        EXPECT_EQ(PeriodicityFromLetter(letters[i]), i);
        EXPECT_EQ(PeriodicityLetter(i), letters[i]);
    }
    EXPECT_EQ(PeriodicityFromLetter('X'), mpUnknown);
    EXPECT_EQ(PeriodicityName(mpWeekly), "Weekly");
    EXPECT_THROW(PeriodicityLetter(7), EConvertError);
}

} // namespace

namespace {

TEST(FastRound, AgreesWithRoundHalfToEven)
{
    // The last value is 2^52 - 0.5, the largest double that still has a fraction of one half; it
    // rounds to the even 2^52.
    const double values[] = {0.5, 1.5, 2.5, -0.5, -1.5, -2.5, 2.4999999, 2.5000001, -7.5, 1e12 + 0.5, 1e12 + 1.5,
                             123456.49, -123456.51, 0.0, -0.0, 4503599627370495.5};
    for (double v : values)
        EXPECT_EQ(RoundFast(v), Round(v)) << v;
    EXPECT_EQ(PriceValue(85.1f), 85.1);  // the nearest four-decimal value of the stored single
    EXPECT_EQ(PriceValue(1.03125), 1.0312); // 10312.5: half to even
    // 10937.5 goes up to the even 10938, where the line above goes down to the even 10312.
    EXPECT_EQ(PriceValue(1.09375), 1.0938);
    EXPECT_EQ(IntegerValue(2.5), 2);
    EXPECT_GT(IntegerValue(1e30), int64_t(9.2e18)); // the largest it can hold
    EXPECT_EQ(IntegerValue(NAN), 0);
}

} // namespace

} // namespace localfeed::test
