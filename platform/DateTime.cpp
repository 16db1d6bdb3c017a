/*
 * Converts between a double day count and calendar fields, Unix seconds, chrono time points and
 * QDateTime. Decoding first rounds the value to whole milliseconds and splits it, then works in
 * integers; encoding refuses fields out of range. Below zero the whole part carries the sign while
 * the fraction still counts forward from midnight, a rule that encoding, splitting and extracting
 * the time all share. The Unix and chrono conversions shift linearly by a fixed epoch offset
 * instead.
 */
#include "platform/DateTime.h"

#include "platform/Exception.h"

#include <QDateTime>
#include <cmath>

namespace {

constexpr int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                   {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// Milliseconds since 1899-12-30, rounded, and split into a day and a time.
void Split(TDateTime dt, int64_t& day, int64_t& msOfDay)
{
    // Rounding must come before the split so that a carry reaches the day. Both / and % truncate
    // toward zero: -1.25 becomes -108000000 ms, hence day -1 and, with the sign dropped, 21600000
    // ms, which is 06:00.
    const int64_t ms = std::llround(dt * double(MSecsPerDay));
    day = ms / MSecsPerDay;
    msOfDay = std::llabs(ms % MSecsPerDay);
}

// Days since 0001-01-01 of a date (1-based day count as in the calendar routines).
void DecodeDayNumber(int64_t days, int& year, int& month, int& day)
{
    // days counts from 0001-01-01 = 0.
    constexpr int D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
    int64_t t = days;
    int y = 1;
    while (t >= D400) {
        t -= D400;
        y += 400;
    }
    int64_t i = t / D100;
    int64_t d = t % D100;
    // The last day of a 400-year cycle divides into a fifth century that does not exist. For t =
    // 146096, i = 4 and d = 0 become 3 and 36524; the year step below likewise turns 4 and 0 into
    // 3 and 365, giving 31 December 400.
    if (i == 4) {
        i--;
        d += D100;
    }
    y += int(i * 100);
    i = d / D4;
    d = d % D4;
    y += int(i * 4);
    i = d / D1;
    d = d % D1;
    if (i == 4) {
        i--;
        d += D1;
    }
    y += int(i);
    const int leap = IsLeapYear(y) ? 1 : 0;
    int m = 0;
    while (d >= kMonthDays[leap][m]) {
        d -= kMonthDays[leap][m];
        m++;
    }
    year = y;
    month = m + 1;
    day = int(d) + 1;
}

} // namespace

bool IsLeapYear(int year)
{
    return (year % 4 == 0) && ((year % 100 != 0) || (year % 400 == 0));
}

int DaysInMonth(int year, int month)
{
    if (month < 1 || month > 12)
        return 0;
    return kMonthDays[IsLeapYear(year) ? 1 : 0][month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    const int leap = IsLeapYear(year) ? 1 : 0;
    int d = day;
    for (int m = 0; m < month - 1; ++m)
        d += kMonthDays[leap][m];
    const int y = year - 1;
    // Days of the whole years before, with their leap days, plus the day of the year. For
    // 1899-12-30 that is 692770 + 474 - 18 + 4 + 364 = 693594, so the result is 0.
    const int64_t days = int64_t(y) * 365 + y / 4 - y / 100 + y / 400 + d - DateDelta;
    result = double(days);
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime r;
    if (!TryEncodeDate(year, month, day, r))
        throw EConvertError("Invalid argument to date encode");
    return r;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result)
{
    if (hour < 0 || hour >= 24 || min < 0 || min >= 60 || sec < 0 || sec >= 60 || msec < 0 || msec >= 1000)
        return false;
    result =
        double((int64_t(hour) * 3600000 + int64_t(min) * 60000 + int64_t(sec) * 1000 + msec)) / double(MSecsPerDay);
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    TDateTime r;
    if (!TryEncodeTime(hour, min, sec, msec, r))
        throw EConvertError("Invalid argument to time encode");
    return r;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec)
{
    const TDateTime d = EncodeDate(year, month, day);
    const TDateTime t = EncodeTime(hour, min, sec, msec);
    // Before day zero the time is subtracted, moving away from zero: 1899-12-29 06:00 is -1 - 0.25
    // = -1.25.
    return d >= 0 ? d + t : d - t;
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day)
{
    int64_t d, ms;
    Split(dt, d, ms);
    // The encoder counts 0001-01-01 as day 1 but DecodeDayNumber counts it as 0, hence the extra
    // -1.
    DecodeDayNumber(d + DateDelta - 1, year, month, day);
}

void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec)
{
    int64_t d, ms;
    Split(dt, d, ms);
    hour = int(ms / 3600000);
    min = int(ms / 60000 % 60);
    sec = int(ms / 1000 % 60);
    msec = int(ms % 1000);
}

void DecodeDateTime(TDateTime dt, int& year, int& month, int& day, int& hour, int& min, int& sec, int& msec)
{
    DecodeDate(dt, year, month, day);
    DecodeTime(dt, hour, min, sec, msec);
}

int DayOfWeek(TDateTime dt)
{
    int64_t d, ms;
    Split(dt, d, ms);
    // 1899-12-30 was a Saturday (7).
    int64_t w = (d + 6) % 7;
    // The remainder is negative for early dates: day -7 gives -1, raised to 6, again a Saturday.
    if (w < 0)
        w += 7;
    return int(w) + 1;
}

TDateTime DateOf(TDateTime dt)
{
    // No rounding to the millisecond here, so just before midnight this can still give the day
    // that DecodeDate has already left.
    return std::trunc(dt);
}

TDateTime TimeOf(TDateTime dt)
{
    return std::fabs(dt - std::trunc(dt));
}

TDateTime UnixToDateTime(int64_t unixSeconds)
{
    return double(unixSeconds) / SecsPerDay + UnixDateDelta;
}

int64_t DateTimeToUnix(TDateTime dt)
{
    return std::llround((dt - UnixDateDelta) * SecsPerDay);
}

std::chrono::system_clock::time_point DateTimeToTimePoint(TDateTime utc)
{
    const int64_t ms = std::llround((utc - UnixDateDelta) * double(MSecsPerDay));
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
}

TDateTime TimePointToDateTime(std::chrono::system_clock::time_point tp)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch()).count();
    return double(ms) / double(MSecsPerDay) + UnixDateDelta;
}

TDateTime NowUTC()
{
    return TimePointToDateTime(std::chrono::system_clock::now());
}

TDateTime Now()
{
    return QDateTimeToDateTime(QDateTime::currentDateTime());
}

QDateTime DateTimeToQDateTime(TDateTime dt)
{
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(dt, y, mo, d, h, mi, s, ms);
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

TDateTime QDateTimeToDateTime(const QDateTime& qdt)
{
    const QDate d = qdt.date();
    const QTime t = qdt.time();
    // An invalid QDateTime has year 0, so the encoder raises EConvertError.
    return EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}
