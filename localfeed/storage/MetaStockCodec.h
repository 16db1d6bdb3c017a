#pragma once
// Value encodings of MetaStock and CSI files: the 4-byte Microsoft Binary
// Format single, short dates (CYYMMDD), long dates (YYYYMMDD), HHMMSS times
// and the periodicity letters of the index files.
#include "platform/DateTime.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace localfeed {

// Bytes 0..2: the 23-bit fraction, low byte first, whose top bit (bit 7 of
// byte 2) is the sign; byte 3: the exponent, biased by 129; 0 means 0.0.
using TMbfSingle = std::array<uint8_t, 4>;

inline double MbfToDouble(const uint8_t* b)
{
    const uint64_t exponent = b[3];
    if (exponent == 0)
        return 0.0;
    // The same sign, fraction and value as an IEEE double: rebias the
    // exponent (129 to 1023) and widen the fraction from 23 to 52 bits.
    const uint64_t fraction = (uint64_t(b[2] & 0x7F) << 16) | (uint64_t(b[1]) << 8) | b[0];
    const uint64_t bits = (uint64_t(b[2] & 0x80) << 56) | ((exponent + 1023 - 129) << 52) | (fraction << 29);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
inline double MbfToDouble(const TMbfSingle& m)
{
    return MbfToDouble(m.data());
}
// Fraction bits below the 23 kept are dropped, not rounded. Values too small
// for the format become 0; NaN, infinities and values beyond the largest
// single ((2 - 2^-23) x 2^126) raise EConvertError.
TMbfSingle DoubleToMbf(double value);
void DoubleToMbf(double value, uint8_t* bytes);

// Little-endian IEEE single, as EMASTER stores dates and times.
float ReadIeeeSingle(const uint8_t* bytes);
void WriteIeeeSingle(float value, uint8_t* bytes);

// Short date CYYMMDD: C x 1000000 + YY x 10000 + MM x 100 + DD, the year
// being 1900 + 100 x C + YY; negative values hold dates before 1900.
// 0 and NaN give the date 0; an impossible date raises EConvertError.
TDateTime MetaStockDateToDateTime(double value);

// MetaStockDateToDateTime for a reader of records in date order: a date of
// the month last decoded is that month's start plus its day, with no
// calendar sums.
class TMetaStockDateDecoder {
public:
    TDateTime operator()(double value)
    {
        if (!(value > 0 && value < 1e9))
            return MetaStockDateToDateTime(value);
        // Half to even; unsigned, as the value is positive.
        const auto n = static_cast<uint64_t>((value + 6755399441055744.0) - 6755399441055744.0);
        const uint64_t month = n / 100, day = n - month * 100;
        if (int64_t(month) == FMonth && day >= 1 && int64_t(day) <= FDays)
            return FStart + double(day);
        const TDateTime date = MetaStockDateToDateTime(value); // raises for an impossible date
        FMonth = int64_t(month);
        FDays = DaysInMonth(int(1900 + 100 * (n / 1000000) + n / 10000 % 100), int(month % 100));
        FStart = date - double(day);
        return date;
    }

private:
    int64_t FMonth = -1; // CYYMM of the month last decoded
    int64_t FDays = 0;
    TDateTime FStart = 0;
};
// The time of day is dropped; the date 0 gives 0. Other years before 1900
// cannot be written and raise EConvertError.
double DateTimeToMetaStockDate(TDateTime date);

// HHMMSS (hours not padded), read back to the second as written. In six
// digits minutes of 60 or more carry into the hour (the seconds then drop)
// and seconds of 60 or more drop; a value that forms no time of day (hour
// 24 or more, minutes or seconds of 60 or more in the seven-character forms)
// gives 00:00.
TDateTime MetaStockTimeToTime(double value);

// The time of day of a second of the day, as EncodeTime gives it.
inline constexpr TDateTime SecondOfDayTime(int64_t second)
{
    return double(second * 1000) / double(MSecsPerDay);
}

// SecondOfDayTime of each whole minute of the day: bars of whole minutes
// take their time of day without a division.
inline constexpr auto kMinuteOfDayTimes = [] {
    std::array<TDateTime, 24 * 60> times{};
    for (int m = 0; m < 24 * 60; ++m)
        times[size_t(m)] = SecondOfDayTime(int64_t(m) * 60);
    return times;
}();

// MetaStockTimeToTime without a call for the usual times of a day, for
// readers of many records.
inline TDateTime FastMetaStockTimeToTime(double value)
{
    if (value > 0 && value < 240000) {
        // Round half to even (the default rounding of the addition).
        // Unsigned: n is not negative, and its digits then need no sign fix.
        const auto n = static_cast<uint64_t>((value + 6755399441055744.0) - 6755399441055744.0);
        const uint64_t hhmm = n / 100, seconds = n - hhmm * 100;
        const uint64_t hours = hhmm / 100, minutes = hhmm - hours * 100;
        // Values from 239999.5 round to 240000, which is no time of day.
        if (minutes < 60 && seconds < 60 && n < 240000) {
            const uint64_t minute = hours * 60 + minutes;
            return seconds == 0 ? kMinuteOfDayTimes[minute] : SecondOfDayTime(int64_t(minute * 60 + seconds));
        }
    }
    return MetaStockTimeToTime(value);
}
double TimeToMetaStockTime(TDateTime time);

// Long date YYYYMMDD; 0 means no date (the date 0).
TDateTime LongDateToDateTime(int32_t value);
int32_t DateTimeToLongDate(TDateTime date);

// Periodicity index by letter of "TIDWMQY" (T 0 tick ... Y 6 yearly);
// an unknown letter gives 255.
enum : uint8_t {
    mpTick = 0,
    mpIntraday = 1,
    mpDaily = 2,
    mpWeekly = 3,
    mpMonthly = 4,
    mpQuarterly = 5,
    mpYearly = 6,
    mpUnknown = 255,
};
uint8_t PeriodicityFromLetter(char letter);
// The letter of an index 0..6; any other index raises EConvertError.
char PeriodicityLetter(uint8_t periodicity);
// "Tick", "Intraday", "Daily", "Weekly", "Monthly", "Quarterly", "Yearly";
// empty for an unknown index.
std::string PeriodicityName(uint8_t periodicity);

} // namespace localfeed
