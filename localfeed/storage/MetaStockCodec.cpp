/*
 * Converts single values between the forms MetaStock files store and the program's own: numbers to
 * MBF or IEEE singles, packed decimal dates and times to TDateTime, periodicity letters to
 * indexes. The functions share no changing state, so calls need no order. Dates and times arrive
 * as doubles, already decoded from their stored bytes, and are split into decimal digit groups. A
 * stored zero date or time means none and gives 0; impossible dates raise EConvertError, while
 * impossible times become 00:00.
 */
#include "localfeed/storage/MetaStockCodec.h"

#include "localfeed/storage/FastRound.h"

#include "platform/Exception.h"
#include "platform/Numeric.h"

#include <array>
#include <cmath>
#include <cstring>

namespace localfeed {

void DoubleToMbf(double value, uint8_t* b)
{
    if (!std::isfinite(value))
        throw EConvertError("Floating point value cannot be stored as a MBF single");
    // Zero and underflow both return with these four zero bytes, the form whose exponent byte 0
    // stands for 0.0.
    std::memset(b, 0, 4);
    if (value == 0.0)
        return;
    int e = 0;
    const double m = std::frexp(std::fabs(value), &e); // |value| = m x 2^e, m in [0.5, 1)
    const int exponent = e + 128;
    if (exponent > 255)
        throw EConvertError("Floating point overflow: the value is beyond the range of a MBF single");
    if (exponent < 1)
        return; // underflow: the format has no smaller value than 2^-128
    // The leading 1 of the mantissa is implied, so only the 23 bits after it are kept. For 10.0, m
    // is 0.625 and e is 4: the fraction is 0.25 x 2^23 = 0x200000, the exponent 132, the bytes 00
    // 00 20 84.
    const auto fraction = static_cast<uint32_t>(std::ldexp(m * 2.0 - 1.0, 23)); // truncates
    b[0] = uint8_t(fraction);
    b[1] = uint8_t(fraction >> 8);
    b[2] = uint8_t((fraction >> 16) & 0x7F) | (value < 0 ? 0x80 : 0);
    b[3] = uint8_t(exponent);
}

TMbfSingle DoubleToMbf(double value)
{
    TMbfSingle m;
    DoubleToMbf(value, m.data());
    return m;
}

float ReadIeeeSingle(const uint8_t* bytes)
{
    float f;
    std::memcpy(&f, bytes, 4);
    return f;
}

void WriteIeeeSingle(float value, uint8_t* bytes)
{
    std::memcpy(bytes, &value, 4);
}

namespace {

// EncodeDate without a call: readers decode one date per record.
TDateTime EncodeDateFast(int64_t year, int64_t month, int64_t day)
{
    // Both tables have an unused entry 0 so that the month indexes them directly; the month must
    // be checked before either is read.
    static constexpr int kBefore[2][13] = {{0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
                                           {0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};
    static constexpr int kDays[2][13] = {{0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                         {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
    if (year < 1 || year > 9999 || month < 1 || month > 12)
        throw EConvertError("Invalid argument to date encode");
    const int leap = (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) ? 1 : 0;
    if (day < 1 || day > kDays[leap][month])
        throw EConvertError("Invalid argument to date encode");
    // Leap days are counted over the full years before this one; the current year's own is already
    // in kBefore.
    const int64_t y = year - 1;
    return double(y * 365 + y / 4 - y / 100 + y / 400 + kBefore[leap][month] + day - DateDelta);
}

} // namespace

TDateTime MetaStockDateToDateTime(double value)
{
    if (value == 0.0 || std::isnan(value))
        return 0.0;
    // The bound also rejects infinities and keeps the rounded value well inside 64 bits.
    if (!(std::fabs(value) < 1e9))
        throw EConvertError("Invalid MetaStock date");
    const int64_t n = std::llabs(RoundFast(value));
    // 1050315 gives century 1, year 5, month 3, day 15: 2005-03-15.
    if (value > 0)
        return EncodeDateFast(1900 + 100 * (n / 1000000) + n / 10000 % 100, n / 100 % 100, n % 100);
    // Before 1900 the year part is negative while month and day were added to it, so each is
    // recovered by complement: 1899-12-31 is -10000 + 1231 = -8769, and 8769 gives 1899, 99 - 87 =
    // 12 and 100 - 69 = 31.
    return EncodeDateFast(1899 - n / 10000, 99 - (n % 10000) / 100, 100 - n % 100);
}

double DateTimeToMetaStockDate(TDateTime date)
{
    if (Trunc(date) == 0)
        return 0.0; // no date, as reading 0 gives
    int y, m, d;
    DecodeDate(date, y, m, d);
    if (y < 1900)
        throw EConvertError("Dates before 1900 cannot be stored as MetaStock dates");
    return double((y - 1900) * 10000 + m * 100 + d);
}


TDateTime MetaStockTimeToTime(double value)
{
    // NaN fails the comparison too, so it ends here as 00:00.
    if (value == 0.0 || !(std::fabs(value) < 1e9))
        return 0.0;
    // The value written with at least six digits ("%6.6d"): six characters
    // give HHMMSS, with minutes of 60 or more carried into the hour; seven
    // characters (a seventh digit or a minus sign) give the hour from the
    // second and third; longer texts give 00:00.
    const int64_t n = RoundFast(value);
    int64_t hours = 0, minutes = 0;
    // Seconds are dropped: 93045 gives 9:30. The carry discards the excess minutes: 96500 gives
    // 10:00, not 10:05.
    if (n >= 0 && n < 1000000) {
        hours = n / 10000;
        minutes = n / 100 % 100;
        if (minutes >= 60) {
            ++hours;
            minutes = 0;
        }
    } else if (n >= 1000000 && n < 10000000) {
        hours = n / 10000 % 100;
        minutes = n / 100 % 100;
    } else if (n < 0 && n > -1000000) {
        hours = -n / 10000 % 100;
        minutes = -n / 100 % 100;
    }
    // No carry in the longer forms: minutes of 60 or more there form no time.
    if (hours >= 24 || minutes >= 60)
        return 0.0;
    // The checks above keep the index within 0..1439.
    return kMinuteTimes[size_t(hours * 60 + minutes)];
}

double TimeToMetaStockTime(TDateTime time)
{
    int h, m, s, ms;
    DecodeTime(time, h, m, s, ms);
    return double(h * 10000 + m * 100 + s);
}

TDateTime LongDateToDateTime(int32_t value)
{
    if (value == 0)
        return 0.0;
    if (value < 0)
        throw EConvertError("Invalid long date");
    // The year is stored in full here, not counted from 1900: 20050315 is 2005-03-15.
    return EncodeDate(value / 10000, value / 100 % 100, value % 100);
}

int32_t DateTimeToLongDate(TDateTime date)
{
    int y, m, d;
    DecodeDate(date, y, m, d);
    return y * 10000 + m * 100 + d;
}

namespace {
// A periodicity index is the position in both tables, so their order must stay the same.
constexpr char kLetters[] = "TIDWMQY";
constexpr const char* kNames[] = {"Tick", "Intraday", "Daily", "Weekly", "Monthly", "Quarterly", "Yearly"};
} // namespace

uint8_t PeriodicityFromLetter(char letter)
{
    for (uint8_t i = 0; i < 7; ++i)
        if (kLetters[i] == letter)
            return i;
    return mpUnknown;
}

char PeriodicityLetter(uint8_t periodicity)
{
    if (periodicity > mpYearly)
        throw EConvertError("Invalid periodicity index " + std::to_string(periodicity));
    return kLetters[periodicity];
}

std::string PeriodicityName(uint8_t periodicity)
{
    return periodicity <= mpYearly ? kNames[periodicity] : std::string();
}

} // namespace localfeed
