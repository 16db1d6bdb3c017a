#pragma once
// The system's own table of 75 world time zones, the detection of the
// computer's zone among them, and conversions between UTC and any zone of
// the table with its daylight-saving rule applied for the year converted.
// Zone ids are what settings store; -1 is the local zone, 1000 is UTC.
#include "platform/DateTime.h"

#include <cstdint>
#include <string>

class QTimeZone;

// A transition rule in the layout of a system date-and-time record:
// wMonth 0 = no rule; wDayOfWeek 0 = Sunday .. 6 = Saturday; wDay is the
// week 1..5 of the month (5 = the last such weekday); wHour and wMinute the
// local time of the change. wYear, wSecond and wMilliseconds stay 0.
struct TSystemTime {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;
    uint16_t wDayOfWeek = 0;
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};
static_assert(sizeof(TSystemTime) == 16, "a system date-and-time record is 16 bytes");

// One entry of the table. UTC = local standard time + Bias + StandardBias
// minutes; during daylight time DaylightBias is added in place of StandardBias.
struct TQvTimeZone {
    int32_t Id;
    const char* DisplayName;
    int32_t Bias;
    const char* StandardName;
    int32_t StandardBias;
    TSystemTime StandardDate;
    const char* DaylightName;
    int32_t DaylightBias;
    TSystemTime DaylightDate;
};

// What the computer says of its own zone, in the form the table is kept in.
struct TTimeZoneInformation {
    int32_t Bias = 0;
    std::string StandardName;
    TSystemTime StandardDate;
    int32_t StandardBias = 0;
    std::string DaylightName;
    TSystemTime DaylightDate;
    int32_t DaylightBias = 0;
};

constexpr int TimeZoneCount = 75;
constexpr int32_t tzLocal = -1;
constexpr int32_t tzUTC = 1000;
// The zone taken when the computer's zone matches no entry by bias.
constexpr int32_t tzDefault = 85;

// The table, in ascending Id order; index 0 .. TimeZoneCount - 1.
const TQvTimeZone& TimeZoneEntry(int index);

// The computer's zone described by the rules in force in the given year.
TTimeZoneInformation ReadTimeZoneInformation(const QTimeZone& zone, int year);
// The id of the entry that matches the information: exactly (rules and
// names), else by its rules, else by its bias, else tzDefault.
int32_t DetectLocalTimeZone(const TTimeZoneInformation& info);
// The id found for the computer's zone when the unit was first used.
int32_t LocalTimeZoneId();

// The index of the first entry whose Id is at least id; TimeZoneCount when
// the id is above every id of the table.
int FindTimeZoneIndex(int32_t id);
// Display name ("(GMT-05:00) Eastern Time (US & Canada)"); empty for an
// id that is not in the table.
std::string GetTimeZoneName(int32_t id);
// The display name's offset part ("GMT-05:00", "GMT", "UTC").
std::string GetTimeZoneOffsetText(int32_t id);

// The date and time at which a rule takes effect in a year; 0 for no rule.
TDateTime TransitionDate(const TSystemTime& rule, int year);
// Whether the zone-local time lies in the daylight period of its year.
bool IsDaylightTime(int index, TDateTime time);

// Id 1000, an id that is not in the table, times of 0 or less and values
// that are no date (NaN, infinities, past the calendar's end by more than a
// day) pass unchanged. A date near the calendar's end may convert to a time
// past it (year 10000), which still decodes and converts back; no
// conversion throws.
TDateTime UTCToZoneTime(int32_t id, TDateTime time);
TDateTime ZoneTimeToUTC(int32_t id, TDateTime time);
TDateTime ConvertZoneTime(int32_t fromId, int32_t toId, TDateTime time);
