/*
 * Converts date-times between zones by way of UTC, using a fixed table of offsets and yearly
 * changeover rules. The system's own zone data serves to pick the local zone's entry: its rules
 * for the current year are put into the table's form and compared, and the answer is kept for the
 * life of the process. A conversion turns an id into a table index, gets the zone's daylight
 * period for the year from a per-thread cache, and shifts the time. Biases are the minutes to add
 * to local time to reach UTC, so zones east of Greenwich have negative ones.
 */
#include "base/XvTimeZone.h"

#include <QLocale>
#include <QTimeZone>
#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

// Builds a yearly rule, not a date: the day field carries the week of the month (5 for the last),
// the weekday counts from 0 for Sunday, and the year stays 0. R(10, 0, 5, 3) is the last Sunday of
// October at 3:00.
constexpr TSystemTime R(uint16_t month, uint16_t dayOfWeek, uint16_t week, uint16_t hour)
{
    return TSystemTime{0, month, dayOfWeek, week, hour, 0, 0, 0};
}

// Month 0 marks a zone without daylight time; TransitionDate turns it into 0.
constexpr TSystemTime kNoRule{};
// The US and Canadian zones change on the second Sunday of March and the
// first Sunday of November, at 2:00 local time.
constexpr TSystemTime kUsDaylight = R(3, 0, 2, 2);
constexpr TSystemTime kUsStandard = R(11, 0, 1, 2);

// Fields: Id, DisplayName, Bias, StandardName, StandardBias, StandardDate,
// DaylightName, DaylightBias, DaylightDate.
constexpr TQvTimeZone kZones[TimeZoneCount] = {
    {0, "(GMT-12:00) Eniwetok, Kwajalein", 720, "Dateline Standard Time", 0, kNoRule, "Dateline Daylight Time", -60,
     kNoRule},
    {1, "(GMT-11:00) Midway Island, Samoa", 660, "Samoa Standard Time", 0, kNoRule, "Samoa Daylight Time", -60,
     kNoRule},
    {2, "(GMT-10:00) Hawaii", 600, "Hawaiian Standard Time", 0, kNoRule, "Hawaiian Daylight Time", -60, kNoRule},
    {3, "(GMT-09:00) Alaska", 540, "Alaskan Standard Time", 0, kUsStandard, "Alaskan Daylight Time", -60, kUsDaylight},
    {4, "(GMT-08:00) Pacific Time (US & Canada)", 480, "Pacific Standard Time", 0, kUsStandard, "Pacific Daylight Time",
     -60, kUsDaylight},
    {10, "(GMT-07:00) Mountain Time (US & Canada)", 420, "Mountain Standard Time", 0, kUsStandard,
     "Mountain Daylight Time", -60, kUsDaylight},
    {15, "(GMT-07:00) Arizona", 420, "US Mountain Standard Time", 0, kNoRule, "US Mountain Daylight Time", -60,
     kNoRule},
    {20, "(GMT-06:00) Central Time (US & Canada)", 360, "Central Standard Time", 0, kUsStandard,
     "Central Daylight Time", -60, kUsDaylight},
    {25, "(GMT-06:00) Saskatchewan", 360, "Canada Central Standard Time", 0, kNoRule, "Canada Central Daylight Time",
     -60, kNoRule},
    {30, "(GMT-06:00) Mexico City", 360, "Mexico Standard Time", 0, R(10, 0, 5, 2), "Mexico Daylight Time", -60,
     R(4, 0, 1, 2)},
    {33, "(GMT-06:00) Central America", 360, "Central America Standard Time", 0, kNoRule,
     "Central America Daylight Time", -60, kNoRule},
    {35, "(GMT-05:00) Eastern Time (US & Canada)", 300, "Eastern Standard Time", 0, kUsStandard,
     "Eastern Daylight Time", -60, kUsDaylight},
    {40, "(GMT-05:00) Indiana (East)", 300, "US Eastern Standard Time", 0, kNoRule, "US Eastern Daylight Time", -60,
     kNoRule},
    {45, "(GMT-05:00) Bogota, Lima, Quito", 300, "SA Pacific Standard Time", 0, kNoRule, "SA Pacific Daylight Time", 0,
     kNoRule},
    {50, "(GMT-04:00) Atlantic Time (Canada)", 240, "Atlantic Standard Time", 0, kUsStandard, "Atlantic Daylight Time",
     -60, kUsDaylight},
    {55, "(GMT-04:00) Caracas, La Paz", 240, "SA Western Standard Time", 0, kNoRule, "SA Western Daylight Time", 0,
     kNoRule},
    {56, "(GMT-04:00) Santiago", 240, "Pacific SA Standard Time", 0, R(3, 6, 2, 0), "Pacific SA Daylight Time", -60,
     R(10, 6, 2, 0)},
    {60, "(GMT-03:30) Newfoundland", 210, "Newfoundland Standard Time", 0, kUsStandard, "Newfoundland Daylight Time",
     -60, kUsDaylight},
    {65, "(GMT-03:00) Brasilia", 180, "E. South America Standard Time", 0, R(2, 0, 2, 2),
     "E. South America Daylight Time", -60, R(10, 0, 3, 2)},
    {70, "(GMT-03:00) Buenos Aires, Georgetown", 180, "SA Eastern Standard Time", 0, kNoRule,
     "SA Eastern Daylight Time", -60, kNoRule},
    {73, "(GMT-03:00) Greenland", 180, "Greenland Standard Time", 0, R(10, 0, 5, 2), "Greenland Daylight Time", -60,
     R(4, 0, 1, 2)},
    {75, "(GMT-02:00) Mid-Atlantic", 120, "Mid-Atlantic Standard Time", 0, R(9, 0, 5, 2), "Mid-Atlantic Daylight Time",
     -60, R(3, 0, 5, 2)},
    {80, "(GMT-01:00) Azores", 60, "Azores Standard Time", 0, R(10, 0, 5, 3), "Azores Daylight Time", -60,
     R(3, 0, 5, 2)},
    {83, "(GMT-01:00) Cape Verde Is.", 60, "Cape Verde Standard Time", 0, kNoRule, "Cape Verde Daylight Time", -60,
     kNoRule},
    {85, "(GMT) Greenwich Mean Time (Dublin, Edinburgh, Lisbon, London)", 0, "GMT Standard Time", 0, R(10, 0, 5, 2),
     "GMT Daylight Time", -60, R(3, 0, 5, 1)},
    {90, "(GMT) Casablanca, Monrovia", 0, "Greenwich Standard Time", 0, kNoRule, "Greenwich Daylight Time", -60,
     kNoRule},
    {95, "(GMT+01:00) Belgrade, Bratislava, Budapest, Ljubljana, Prague", -60, "Central Europe Standard Time", 0,
     R(10, 0, 5, 3), "Central Europe Daylight Time", -60, R(3, 0, 5, 2)},
    {100, "(GMT+01:00) Sarajevo, Skopje, Sofija, Vilnius, Warsaw, Zagreb", -60, "Central European Standard Time", 0,
     R(10, 0, 5, 3), "Central European Daylight Time", -60, R(3, 0, 5, 2)},
    {105, "(GMT+01:00) Brussels, Copenhagen, Madrid, Paris", -60, "Romance Standard Time", 0, R(10, 0, 5, 3),
     "Romance Daylight Time", -60, R(3, 0, 5, 2)},
    {110, "(GMT+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna", -60, "W. Europe Standard Time", 0,
     R(10, 0, 5, 3), "W. Europe Daylight Time", -60, R(3, 0, 5, 2)},
    {113, "(GMT+01:00) West Central Africa", -60, "W. Central Africa Standard Time", 0, kNoRule,
     "W. Central Africa Daylight Time", -60, kNoRule},
    {115, "(GMT+02:00) Bucharest", -120, "E. Europe Standard Time", 0, R(9, 0, 5, 1), "E. Europe Daylight Time", -60,
     R(3, 0, 5, 0)},
    {120, "(GMT+02:00) Cairo", -120, "Egypt Standard Time", 0, R(9, 3, 5, 2), "Egypt Daylight Time", -60,
     R(5, 5, 1, 2)},
    {125, "(GMT+02:00) Helsinki, Riga, Tallinn", -120, "FLE Standard Time", 0, R(10, 0, 5, 4), "FLE Daylight Time", -60,
     R(3, 0, 5, 3)},
    {130, "(GMT+02:00) Athens, Istanbul, Kiev, Minsk", -120, "GTB Standard Time", 0, R(10, 0, 5, 3),
     "GTB Daylight Time", -60, R(3, 0, 5, 2)},
    {135, "(GMT+02:00) Jerusalem", -120, "Jerusalem Standard Time", 0, kNoRule, "Jerusalem Daylight Time", -60,
     kNoRule},
    {140, "(GMT+02:00) Harare, Pretoria", -120, "South Africa Standard Time", 0, kNoRule, "South Africa Daylight Time",
     -60, kNoRule},
    {145, "(GMT+03:00) Moscow, St. Petersburg, Volgograd", -180, "Russian Standard Time", 0, R(10, 0, 5, 3),
     "Russian Daylight Time", -60, R(3, 0, 5, 2)},
    {150, "(GMT+03:00) Kuwait, Riyadh", -180, "Arab Standard Time", 0, kNoRule, "Arab Daylight Time", -60, kNoRule},
    {155, "(GMT+03:00) Nairobi", -180, "E. Africa Standard Time", 0, kNoRule, "E. Africa Daylight Time", -60, kNoRule},
    {158, "(GMT+03:00) Baghdad", -180, "Arabic Standard Time", 0, R(10, 0, 1, 4), "Arabic Daylight Time", -60,
     R(4, 0, 1, 3)},
    {160, "(GMT+03:30) Tehran", -210, "Iran Standard Time", 0, R(9, 2, 4, 2), "Iran Daylight Time", -60, R(3, 0, 1, 2)},
    {165, "(GMT+04:00) Abu Dhabi, Muscat", -240, "Arabian Standard Time", 0, kNoRule, "Arabian Daylight Time", -60,
     kNoRule},
    {170, "(GMT+04:00) Baku, Tbilisi, Yerevan", -240, "Caucasus Standard Time", 0, R(10, 0, 5, 3),
     "Caucasus Daylight Time", -60, R(3, 0, 5, 2)},
    {175, "(GMT+04:30) Kabul", -270, "Afghanistan Standard Time", 0, kNoRule, "Afghanistan Daylight Time", -60,
     kNoRule},
    {180, "(GMT+05:00) Ekaterinburg", -300, "Ekaterinburg Standard Time", 0, R(10, 0, 5, 3),
     "Ekaterinburg Daylight Time", -60, R(3, 0, 5, 2)},
    {185, "(GMT+05:00) Islamabad, Karachi, Tashkent", -300, "West Asia Standard Time", 0, kNoRule,
     "West Asia Daylight Time", -60, kNoRule},
    {190, "(GMT+05:30) Calcutta, Chennai, Mumbai, New Delhi", -330, "India Standard Time", 0, kNoRule,
     "India Daylight Time", -60, kNoRule},
    {193, "(GMT+05:45) Kathmandu", -345, "Nepal Standard Time", 0, kNoRule, "Nepal Daylight Time", -60, kNoRule},
    {195, "(GMT+06:00) Astana, Dhaka", -360, "Central Asia Standard Time", 0, kNoRule, "Central Asia Daylight Time",
     -60, kNoRule},
    {200, "(GMT+06:00) Sri Jayawardenepura", -360, "Sri Lanka Standard Time", 0, kNoRule, "Sri Lanka Daylight Time",
     -60, kNoRule},
    {201, "(GMT+06:00) Almaty, Novosibirsk", -360, "N. Central Asia Standard Time", 0, R(10, 0, 5, 3),
     "N. Central Asia Daylight Time", -60, R(3, 0, 5, 2)},
    {203, "(GMT+06:30) Rangoon", -390, "Myanmar Standard Time", 0, kNoRule, "Myanmar Daylight Time", -60, kNoRule},
    {205, "(GMT+07:00) Bangkok, Hanoi, Jakarta", -420, "SE Asia Standard Time", 0, kNoRule, "SE Asia Daylight Time",
     -60, kNoRule},
    {207, "(GMT+07:00) Krasnoyarsk", -420, "North Asia Standard Time", 0, R(10, 0, 5, 3), "North Asia Daylight Time",
     -60, R(3, 0, 5, 2)},
    {210, "(GMT+08:00) Beijing, Chongqing, Hong Kong, Urumqi", -480, "China Standard Time", 0, kNoRule,
     "China Daylight Time", -60, kNoRule},
    {215, "(GMT+08:00) Kuala Lumpur, Singapore", -480, "Malay Peninsula Standard Time", 0, kNoRule,
     "Malay Peninsula Daylight Time", -60, kNoRule},
    {220, "(GMT+08:00) Taipei", -480, "Taipei Standard Time", 0, kNoRule, "Taipei Daylight Time", -60, kNoRule},
    {225, "(GMT+08:00) Perth", -480, "W. Australia Standard Time", 0, kNoRule, "W. Australia Daylight Time", -60,
     kNoRule},
    {227, "(GMT+08:00) Irkutsk, Ulaan Bataar", -480, "North Asia East Standard Time", 0, R(10, 0, 5, 3),
     "North Asia East Daylight Time", -60, R(3, 0, 5, 2)},
    {230, "(GMT+09:00) Seoul", -540, "Korea Standard Time", 0, kNoRule, "Korea Daylight Time", -60, kNoRule},
    {235, "(GMT+09:00) Osaka, Sapporo, Tokyo", -540, "Tokyo Standard Time", 0, kNoRule, "Tokyo Daylight Time", -60,
     kNoRule},
    {240, "(GMT+09:00) Yakutsk", -540, "Yakutsk Standard Time", 0, R(10, 0, 5, 3), "Yakutsk Daylight Time", -60,
     R(3, 0, 5, 2)},
    {245, "(GMT+09:30) Darwin", -570, "AUS Central Standard Time", 0, kNoRule, "AUS Central Daylight Time", -60,
     kNoRule},
    {250, "(GMT+09:30) Adelaide", -570, "Cen. Australia Standard Time", 0, R(3, 0, 5, 2),
     "Cen. Australia Daylight Time", -60, R(10, 0, 5, 2)},
    {255, "(GMT+10:00) Canberra, Melbourne, Sydney", -600, "AUS Eastern Standard Time", 0, R(3, 0, 5, 2),
     "AUS Eastern Daylight Time", -60, R(10, 0, 5, 2)},
    {260, "(GMT+10:00) Brisbane", -600, "E. Australia Standard Time", 0, kNoRule, "E. Australia Daylight Time", -60,
     kNoRule},
    {265, "(GMT+10:00) Hobart", -600, "Tasmania Standard Time", 0, R(3, 0, 5, 2), "Tasmania Daylight Time", -60,
     R(10, 0, 1, 2)},
    {270, "(GMT+10:00) Vladivostok", -600, "Vladivostok Standard Time", 0, R(10, 0, 5, 3), "Vladivostok Daylight Time",
     -60, R(3, 0, 5, 2)},
    {275, "(GMT+10:00) Guam, Port Moresby", -600, "West Pacific Standard Time", 0, kNoRule,
     "West Pacific Daylight Time", -60, kNoRule},
    {280, "(GMT+11:00) Magadan, Solomon Is., New Caledonia", -660, "Central Pacific Standard Time", 0, kNoRule,
     "Central Pacific Daylight Time", -60, kNoRule},
    {285, "(GMT+12:00) Fiji, Kamchatka, Marshall Is.", -720, "Fiji Standard Time", 0, kNoRule, "Fiji Daylight Time",
     -60, kNoRule},
    {290, "(GMT+12:00) Auckland, Wellington", -720, "New Zealand Standard Time", 0, R(3, 0, 3, 2),
     "New Zealand Daylight Time", -60, R(10, 0, 1, 2)},
    {300, "(GMT+13:00) Nuku'alofa", -780, "Tonga Standard Time", 0, kNoRule, "Tonga Daylight Time", -60, kNoRule},
    {1000, "(UTC) Coordinated Universal Time", 0, "Coordinated Universal Time", 0, kNoRule,
     "Coordinated Universal Time", 0, kNoRule},
};

// FindTimeZoneIndex stops at the first id that is not smaller, so it depends on this order. Equal
// ids fail the check as well.
constexpr bool IdsAscend()
{
    for (int i = 1; i < TimeZoneCount; ++i)
        if (kZones[i - 1].Id >= kZones[i].Id)
            return false;
    return true;
}
static_assert(IdsAscend(), "the zone table is kept in ascending Id order");
static_assert(kZones[TimeZoneCount - 1].Id == tzUTC, "UTC is the last entry");

// The table index of an id that is in the table, else -1 (UTC, the unknown
// ids and the ones between table ids convert as UTC).
int ExactIndex(int32_t id)
{
    if (id == tzLocal)
        id = LocalTimeZoneId();
    // The search gives a place even for an id that is not in the table, so the bound is tested
    // first and then the id itself: 5 lands on the entry of id 10 and gives -1.
    const int i = FindTimeZoneIndex(id);
    return i < TimeZoneCount && kZones[i].Id == id ? i : -1;
}

bool SameRule(const TSystemTime& a, const TSystemTime& b)
{
    return std::memcmp(&a, &b, sizeof(TSystemTime)) == 0;
}

// The rule of a transition in the system record's form: the local time
// before the change, its weekday, and its week (5 when it is the last such
// weekday of the month).
TSystemTime RuleOf(const QDateTime& localBefore)
{
    const QDate d = localBefore.date();
    const QTime t = localBefore.time();
    TSystemTime r;
    r.wMonth = uint16_t(d.month());
    r.wDayOfWeek = uint16_t(d.dayOfWeek() % 7); // Qt: 1 = Monday .. 7 = Sunday
    // If a week later falls outside the month, this is the last such weekday: 27 October 2024
    // gives 34 > 31, so 5. For 10 March 2024, 17 still fits, and (10 - 1) / 7 + 1 = 2, the second.
    r.wDay = uint16_t(d.day() + 7 > d.daysInMonth() ? 5 : (d.day() - 1) / 7 + 1);
    r.wHour = uint16_t(t.hour());
    r.wMinute = uint16_t(t.minute());
    return r;
}

TDateTime AddMinutes(TDateTime t, int minutes)
{
    // The sum is made in minutes, where the offset is a whole number; 60 minutes as a fraction of
    // a day is 1/24, which a double cannot hold exactly.
    return (t * MinsPerDay + minutes) / MinsPerDay;
}

} // namespace

// The index is not checked and must be from 0 to TimeZoneCount - 1. FindTimeZoneIndex can return
// TimeZoneCount, so its result needs a test before it comes here.
const TQvTimeZone& TimeZoneEntry(int index)
{
    return kZones[index];
}

// Describes a system zone in the table's terms, so that DetectLocalTimeZone can compare field by
// field. The rules are read off the changes that occur in the given year.
TTimeZoneInformation ReadTimeZoneInformation(const QTimeZone& zone, int year)
{
    TTimeZoneInformation info;
    const QDateTime yearStart(QDate(year, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime yearEnd(QDate(year + 1, 1, 1), QTime(0, 0), Qt::UTC);
    // Qt counts seconds east of UTC, the table minutes west: New York's -18000 becomes 300.
    info.Bias = -zone.standardTimeOffset(yearStart) / 60;
    info.DaylightBias = -60; // the table's value for zones without a rule
    // The table's names are English, so the user's own language must not decide the names compared
    // with them.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    info.StandardName = zone.displayName(QTimeZone::StandardTime, QTimeZone::LongName, english).toStdString();
    info.DaylightName = zone.displayName(QTimeZone::DaylightTime, QTimeZone::LongName, english).toStdString();
    if (!zone.hasDaylightTime())
        return info;
    for (const QTimeZone::OffsetData& tr : zone.transitions(yearStart, yearEnd)) {
        // A rule is stated on the clock in force before the change, hence the offset one second
        // earlier. In New York on 10 March 2024 the change comes at 7:00 UTC; with -18000 seconds
        // that reads 2:00, the hour of the table's rule.
        const int before = zone.offsetFromUtc(tr.atUtc.addSecs(-1));
        const QDateTime localBefore = tr.atUtc.addSecs(before).toUTC();
        // A daylight offset after the change means that daylight time begins: 3600 seconds give a
        // bias of -60. Otherwise standard time begins.
        if (tr.daylightTimeOffset != 0) {
            info.DaylightDate = RuleOf(localBefore);
            info.DaylightBias = -tr.daylightTimeOffset / 60;
        } else {
            info.StandardDate = RuleOf(localBefore);
        }
    }
    // A zone that moved for good in this year has no yearly rule.
    if (info.DaylightDate.wMonth == 0 || info.StandardDate.wMonth == 0) {
        // Both are cleared, so that the dates equal those of the table's kNoRule entries; one date
        // alone would match none of them.
        info.DaylightDate = TSystemTime{};
        info.StandardDate = TSystemTime{};
    }
    return info;
}

// Looks for the best entry in one pass. Entries with another bias are out; among the rest, equal
// rules with both names win at once, then the first entry with equal rules, then the first with an
// equal bias. For example, biases of 300, 0 and -60 without rules and with unknown names remember
// id 35 by bias, but return id 40, whose rules agree.
int32_t DetectLocalTimeZone(const TTimeZoneInformation& info)
{
    int biasMatch = -1;
    int ruleMatch = -1;
    for (int i = 0; i < TimeZoneCount; ++i) {
        const TQvTimeZone& z = kZones[i];
        if (z.Bias != info.Bias)
            continue;
        if (biasMatch < 0)
            biasMatch = i;
        if (z.StandardBias != info.StandardBias || !SameRule(z.StandardDate, info.StandardDate) ||
            z.DaylightBias != info.DaylightBias || !SameRule(z.DaylightDate, info.DaylightDate))
            continue;
        if (ruleMatch < 0)
            ruleMatch = i;
        if (strcasecmp(z.StandardName, info.StandardName.c_str()) == 0 &&
            strcasecmp(z.DaylightName, info.DaylightName.c_str()) == 0)
            return z.Id;
    }
    if (ruleMatch >= 0)
        return kZones[ruleMatch].Id;
    if (biasMatch >= 0)
        return kZones[biasMatch].Id;
    return tzDefault;
}

int32_t LocalTimeZoneId()
{
    // Worked out once, on the first call, even when several threads arrive together. A later
    // change of the system's zone, or a new year, is not noticed until the process restarts.
    static const int32_t id =
        DetectLocalTimeZone(ReadTimeZoneInformation(QTimeZone::systemTimeZone(), QDate::currentDate().year()));
    return id;
}

// Returns the first index whose id is not below the given one: 11 gives 6, the entry of id 15, and
// an id above the last entry's gives TimeZoneCount.
int FindTimeZoneIndex(int32_t id)
{
    int i = 0;
    while (i < TimeZoneCount && kZones[i].Id < id)
        ++i;
    return i;
}

std::string GetTimeZoneName(int32_t id)
{
    const int i = ExactIndex(id);
    return i < 0 ? std::string() : std::string(kZones[i].DisplayName);
}

std::string GetTimeZoneOffsetText(int32_t id)
{
    const std::string name = GetTimeZoneName(id);
    const auto close = name.find(')');
    if (close == std::string::npos || close < 1)
        return std::string();
    // Takes what stands between the first parentheses: in "(GMT-03:30) Newfoundland" the closing
    // one is at 10, so 9 characters from 1 give "GMT-03:30". Daylight time does not enter into it.
    return name.substr(1, close - 1);
}

// Finds the local date and time at which a rule falls in a year. 0 stands for no rule, and
// DaylightPeriod relies on it.
TDateTime TransitionDate(const TSystemTime& rule, int year)
{
    if (rule.wMonth == 0)
        return 0;
    const TDateTime first = EncodeDate(year, rule.wMonth, 1);
    // DayOfWeek counts from 1 for Sunday, the rule from 0; adding 8 evens that out and keeps the
    // remainder from going negative. Second Sunday of March 2024: the 1st is a Friday (6), (0 - 6
    // + 8) % 7 = 2, and 2 + 14 - 6 = 10.
    int day = (int(rule.wDayOfWeek) - DayOfWeek(first) + 8) % 7 + int(rule.wDay) * 7 - 6;
    const int length = DaysInMonth(year, rule.wMonth);
    // Week 5 can overshoot a month: the last Sunday of October 2024 comes out as 34 and steps back
    // to 27.
    while (day > length)
        day -= 7;
    return first + (day - 1) + (rule.wHour * 60 + rule.wMinute) / double(MinsPerDay);
}

namespace {

// The daylight period of one zone in one year; conversions come in runs of
// the same zone and year, so each thread keeps the last one it computed.
struct TDaylightPeriod {
    // No table index is -1, so a thread's first call computes the period.
    int Index = -1;
    TDateTime YearStart = 0, NextYearStart = 0;
    TDateTime Start = 0, End = 0; // 0: no daylight time that year
};

// The reference is to the thread's one cached record, which a later call for another zone or year
// overwrites, so it must be used before the next call.
const TDaylightPeriod& DaylightPeriod(int index, TDateTime time)
{
    thread_local TDaylightPeriod p;
    if (p.Index == index && time >= p.YearStart && time < p.NextYearStart)
        return p;
    // A zone's local time can leave the calendar by a few hours (the last
    // hours of 9999 east of UTC): it takes the rules of the nearest year,
    // and what is no date at all those of the first.
    int year = 1, month, day;
    if (time >= MaxDateTime)
        year = 9999;
    else if (time >= MinDateTime)
        DecodeDate(time, year, month, day);
    year = std::clamp(year, 1, 9999);
    const TQvTimeZone& z = kZones[index];
    p.Index = index;
    p.YearStart = EncodeDate(year, 1, 1);
    // DecodeDate rounds to the millisecond: keep the range to what it decodes.
    p.YearStart -= 0.5 / double(MSecsPerDay);
    // There is no year 10000 to encode, so for 9999 the range gets an end that no date reaches.
    p.NextYearStart = year < 9999 ? EncodeDate(year + 1, 1, 1) - 0.5 / double(MSecsPerDay) : 1e300;
    p.Start = TransitionDate(z.DaylightDate, year);
    // Start and End are either both set or both 0, so callers need to test Start alone.
    p.End = p.Start == 0 ? 0 : TransitionDate(z.StandardDate, year);
    if (p.End == 0)
        p.Start = 0;
    return p;
}

} // namespace

// Tells whether a time on the zone's own clock lies in daylight time. Both ends count as daylight
// time, and so does the repeated hour before the end.
bool IsDaylightTime(int index, TDateTime time)
{
    if (index < 0 || index >= TimeZoneCount)
        return false;
    const TDaylightPeriod& p = DaylightPeriod(index, time);
    if (p.Start == 0)
        return false;
    if (p.Start < p.End)
        return p.Start <= time && time <= p.End;
    // South of the equator the period runs over the new year: in Sydney it starts in October and
    // ends in March, so January passes the end test and July fails both.
    return time >= p.Start || time <= p.End;
}

namespace {

// Times a conversion takes: after day 0, up to a day past the calendar's end
// (a zone's local time there); NaN and infinities fail.
bool InZoneRange(TDateTime time)
{
    return time > 0 && time < MaxDateTime + 1;
}

} // namespace

// Works in standard time first and adds the daylight shift afterwards. A time out of range, or an
// id outside the table, comes back unchanged.
TDateTime UTCToZoneTime(int32_t id, TDateTime time)
{
    if (id == tzUTC || !InZoneRange(time))
        return time;
    const int i = ExactIndex(id);
    if (i < 0)
        return time;
    const TQvTimeZone& z = kZones[i];
    // The bias leads from local time to UTC, so the way back subtracts it: for id 35, 12:00 UTC
    // less 300 minutes is 7:00.
    TDateTime local = AddMinutes(time, -(z.Bias + z.StandardBias));
    // The period starts at its start in standard time but ends at its end in
    // daylight time, which is earlier in standard time: the hour repeated
    // when the clocks go back is already standard time.
    const TDaylightPeriod& p = DaylightPeriod(i, local);
    if (p.Start == 0)
        return local;
    const TDateTime end = AddMinutes(p.End, z.DaylightBias - z.StandardBias);
    // The end itself is left out here. On 3 November 2024 the end for id 35 is 1:00 in standard
    // time: 5:30 UTC is 0:30, still before it, and becomes 1:30 daylight time, while 6:30 UTC is
    // 1:30 and stays so.
    const bool daylight = p.Start < end ? p.Start <= local && local < end : local >= p.Start || local < end;
    if (daylight)
        local = AddMinutes(local, -(z.DaylightBias - z.StandardBias));
    return local;
}

TDateTime ZoneTimeToUTC(int32_t id, TDateTime time)
{
    if (id == tzUTC || !InZoneRange(time))
        return time;
    const int i = ExactIndex(id);
    if (i < 0)
        return time;
    const TQvTimeZone& z = kZones[i];
    // The time is on the zone's clock, so the period can be tested as it stands. For id 110, 12:00
    // on 15 July adds -60 - 60 = -120 minutes and gives 10:00 UTC; in January it adds -60 and
    // gives 11:00. A time in the repeated hour is taken as its first pass, in daylight time.
    return AddMinutes(time, z.Bias + (IsDaylightTime(i, time) ? z.DaylightBias : z.StandardBias));
}

// An id that converts as UTC leaves its half of the way unchanged, so with tzUTC on one side just
// the other zone's shift is applied.
TDateTime ConvertZoneTime(int32_t fromId, int32_t toId, TDateTime time)
{
    return UTCToZoneTime(toId, ZoneTimeToUTC(fromId, time));
}
