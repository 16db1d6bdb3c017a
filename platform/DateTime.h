#pragma once
// TDateTime: a double counting days since 1899-12-30, the time of day as
// the fraction. Calendar helpers and conversions to QDateTime and chrono.
#include <chrono>
#include <cstdint>

class QDateTime;

using TDateTime = double;

constexpr int HoursPerDay = 24;
constexpr int MinsPerDay = 24 * 60;
constexpr int SecsPerDay = 24 * 60 * 60;
constexpr int64_t MSecsPerDay = int64_t(SecsPerDay) * 1000;
// Days between 0001-01-01 and 1899-12-30.
constexpr int DateDelta = 693594;
// Days between 1899-12-30 and 1970-01-01.
constexpr int UnixDateDelta = 25569;

// The span of dates the calendar helpers take: 0001-01-01 00:00 up to the
// end of 9999-12-31.
constexpr TDateTime MinDateTime = -693593.0;
constexpr TDateTime MaxDateTime = 2958466.0;
// A finite value in [MinDateTime, MaxDateTime): NaN, infinities and dates
// outside the years 1 to 9999 are not dates.
constexpr bool IsValidDateTime(TDateTime dt)
{
    return dt >= MinDateTime && dt < MaxDateTime; // false for NaN
}

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Raise EConvertError for an invalid date or time.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);

// The value is rounded to the millisecond first, so 23:59:59.9999 is the next day.
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec);
void DecodeDateTime(TDateTime dt, int& year, int& month, int& day, int& hour, int& min, int& sec, int& msec);

// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime dt);
// Whole day number (truncated) and time of day fraction.
TDateTime DateOf(TDateTime dt);
TDateTime TimeOf(TDateTime dt);

// Local wall-clock time of the machine, and UTC.
TDateTime Now();
TDateTime NowUTC();

TDateTime UnixToDateTime(int64_t unixSeconds);
int64_t DateTimeToUnix(TDateTime dt);

std::chrono::system_clock::time_point DateTimeToTimePoint(TDateTime utc);
TDateTime TimePointToDateTime(std::chrono::system_clock::time_point tp);

// The date-time read as wall-clock fields; the QDateTime has the given spec
// (Qt::LocalTime unless told otherwise) and no conversion is applied.
QDateTime DateTimeToQDateTime(TDateTime dt);
TDateTime QDateTimeToDateTime(const QDateTime& qdt);
