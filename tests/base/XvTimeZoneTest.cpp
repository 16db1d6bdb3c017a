/*
 * Checks the zone table and its conversions against two references: the tz database as read
 * through Qt, and dates worked out by hand. Entries are reached by position through TimeZoneEntry,
 * while the conversions take the stored id, so loops go from position to entry to id. kPlaces ties
 * ids to places of the tz database, and kStale names those left out of that comparison. Further
 * tests cover ids outside the table, the end of the calendar, transition rules and detection of
 * the computer's zone.
 */
#include "base/XvTimeZone.h"

#include <QTimeZone>
#include <gtest/gtest.h>
#include <cmath>
#include <map>
#include <set>

namespace {

TDateTime At(int y, int m, int d, int h, int mi = 0)
{
    return EncodeDateTime(y, m, d, h, mi, 0, 0);
}

::testing::AssertionResult SameMinute(TDateTime a, TDateTime b)
{
    // Day fractions such as 5/24 have no exact binary form, so times are compared with a
    // tolerance: 0.001 minute is 60 ms. A NaN on either side fails, as its comparison with the
    // limit is false.
    if (std::fabs(a - b) * MinsPerDay < 0.001)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "minutes differ by " << (a - b) * MinsPerDay;
}

// A place of the tz database for every entry of the table.
const std::map<int, const char*> kPlaces = {
    {0, "Etc/GMT+12"},
    {1, "Pacific/Pago_Pago"},
    {2, "Pacific/Honolulu"},
    {3, "America/Anchorage"},
    {4, "America/Los_Angeles"},
    {10, "America/Denver"},
    {15, "America/Phoenix"},
    {20, "America/Chicago"},
    {25, "America/Regina"},
    {30, "America/Mexico_City"},
    {33, "America/Guatemala"},
    {35, "America/New_York"},
    {40, "America/Indiana/Indianapolis"},
    {45, "America/Bogota"},
    {50, "America/Halifax"},
    {55, "America/La_Paz"},
    {56, "America/Santiago"},
    {60, "America/St_Johns"},
    {65, "America/Sao_Paulo"},
    {70, "America/Argentina/Buenos_Aires"},
    {73, "America/Nuuk"},
    {75, "Atlantic/South_Georgia"},
    {80, "Atlantic/Azores"},
    {83, "Atlantic/Cape_Verde"},
    {85, "Europe/London"},
    {90, "Africa/Monrovia"},
    {95, "Europe/Budapest"},
    {100, "Europe/Warsaw"},
    {105, "Europe/Paris"},
    {110, "Europe/Berlin"},
    {113, "Africa/Lagos"},
    {115, "Europe/Bucharest"},
    {120, "Africa/Cairo"},
    {125, "Europe/Helsinki"},
    {130, "Europe/Athens"},
    {135, "Asia/Jerusalem"},
    {140, "Africa/Johannesburg"},
    {145, "Europe/Moscow"},
    {150, "Asia/Riyadh"},
    {155, "Africa/Nairobi"},
    {158, "Asia/Baghdad"},
    {160, "Asia/Tehran"},
    {165, "Asia/Dubai"},
    {170, "Asia/Baku"},
    {175, "Asia/Kabul"},
    {180, "Asia/Yekaterinburg"},
    {185, "Asia/Karachi"},
    {190, "Asia/Kolkata"},
    {193, "Asia/Kathmandu"},
    {195, "Asia/Dhaka"},
    {200, "Asia/Colombo"},
    {201, "Asia/Almaty"},
    {203, "Asia/Yangon"},
    {205, "Asia/Bangkok"},
    {207, "Asia/Krasnoyarsk"},
    {210, "Asia/Shanghai"},
    {215, "Asia/Singapore"},
    {220, "Asia/Taipei"},
    {225, "Australia/Perth"},
    {227, "Asia/Irkutsk"},
    {230, "Asia/Seoul"},
    {235, "Asia/Tokyo"},
    {240, "Asia/Yakutsk"},
    {245, "Australia/Darwin"},
    {250, "Australia/Adelaide"},
    {255, "Australia/Sydney"},
    {260, "Australia/Brisbane"},
    {265, "Australia/Hobart"},
    {270, "Asia/Vladivostok"},
    {275, "Pacific/Port_Moresby"},
    {280, "Pacific/Guadalcanal"},
    {285, "Pacific/Fiji"},
    {290, "Pacific/Auckland"},
    {300, "Pacific/Tongatapu"},
    {1000, "UTC"},
};

} // namespace

// Entries whose rule or offset the world has since changed; their rules are
// kept as the table gives them, since only the ids are stored.
const std::map<int, const char*> kStale = {
    {30, "Mexico ended daylight time in 2022"},
    {40, "Indiana keeps daylight time since 2006"},
    {56, "Chile changes in April and September"},
    {65, "Brazil ended daylight time in 2019"},
    {73, "Greenland moved to UTC-2 in 2023"},
    {75, "no zone keeps this daylight rule"},
    {115, "Romania ends daylight time in October"},
    {120, "Egypt changes in April and October"},
    {135, "Israel keeps daylight time"},
    {145, "Russia ended daylight time in 2011"},
    {158, "Iraq ended daylight time in 2008"},
    {160, "Iran ended daylight time in 2022"},
    {170, "Azerbaijan ended daylight time in 2016"},
    {180, "Russia ended daylight time in 2011"},
    {200, "Sri Lanka is at UTC+5:30"},
    {201, "Kazakhstan moved to UTC+5 in 2024"},
    {207, "Russia ended daylight time in 2011"},
    {227, "Russia ended daylight time in 2011"},
    {240, "Russia ended daylight time in 2011"},
    {250, "Australia ends daylight time in April"},
    {255, "Australia ends daylight time in April"},
    {265, "Australia ends daylight time in April"},
    {270, "Russia ended daylight time in 2011"},
    {290, "New Zealand changes in September and April"},
};

// Noon UTC of every day of 2024-2026, away from the tz database's
// transitions, converted by the table and by the tz database.
TEST(XvTimeZone, AgreesWithTzDatabaseOutsideTransitions)
{
    // Stale entries are recorded here too, so the size check at the end covers the whole table: a
    // repeated id would leave the set smaller than TimeZoneCount.
    std::set<int> seen;
    for (int i = 0; i < TimeZoneCount; ++i) {
        const TQvTimeZone& z = TimeZoneEntry(i);
        ASSERT_TRUE(kPlaces.count(z.Id)) << z.Id;
        seen.insert(z.Id);
        if (kStale.count(z.Id))
            continue;
        const QTimeZone tz(kPlaces.at(z.Id));
        ASSERT_TRUE(tz.isValid()) << kPlaces.at(z.Id) << ": install tzdata";
        int bad = 0;
        for (TDateTime t = At(2024, 1, 1, 12); t < At(2027, 1, 1, 0); t += 1) {
            const QDateTime q = QDateTime::fromSecsSinceEpoch(DateTimeToUnix(t), Qt::UTC);
            const QTimeZone::OffsetData prev = tz.previousTransition(q);
            const QTimeZone::OffsetData next = tz.nextTransition(q);
            // Around a transition a local time can be skipped or occur twice, so noons within 26
            // hours of one are left out. New York changes on 8 March 2026 at 07:00 UTC: noon on
            // the 7th is 19 hours before and noon on the 8th 5 hours after, both dropped, while
            // noon on the 9th, at 29 hours, is compared. A zone without a transition on one side
            // gives invalid data there, hence the isValid checks.
            if ((prev.atUtc.isValid() && prev.atUtc.secsTo(q) < 26 * 3600) ||
                (next.atUtc.isValid() && q.secsTo(next.atUtc) < 26 * 3600))
                continue;
            // Qt gives the offset in seconds while the date counts days, so -18000 seconds become
            // about -0.2083. The cast makes this a floating-point division.
            const TDateTime local = t + tz.offsetFromUtc(q) / double(SecsPerDay);
            if (!SameMinute(UTCToZoneTime(z.Id, t), local) || !SameMinute(ZoneTimeToUTC(z.Id, local), t))
                ++bad;
        }
        EXPECT_EQ(bad, 0) << z.Id << " " << kPlaces.at(z.Id);
    }
    EXPECT_EQ(seen.size(), size_t(TimeZoneCount));
}

TEST(XvTimeZone, ConversionsOfTheTable)
{
    // A row holds the same instant in UTC and in the zone, so it checks both directions. With id
    // 0, 06:00 UTC less 12 hours is 18:00 of the day before.
    struct Case {
        const char* why;
        int32_t id;
        TDateTime utc, local;
    } cases[] = {
        {"eastern summer is daylight time", 35, At(2026, 7, 15, 12), At(2026, 7, 15, 8)},
        {"eastern winter is standard time", 35, At(2026, 1, 15, 12), At(2026, 1, 15, 7)},
        {"southern summer is daylight time", 255, At(2026, 1, 15, 0), At(2026, 1, 15, 11)},
        {"southern winter is standard time", 255, At(2026, 7, 15, 0), At(2026, 7, 15, 10)},
        {"pacific daylight from the 2nd Sunday of March", 4, At(2026, 3, 9, 12), At(2026, 3, 9, 5)},
        {"pacific standard before it", 4, At(2026, 3, 7, 12), At(2026, 3, 7, 4)},
        {"pacific standard after the 1st Sunday of November", 4, At(2026, 11, 2, 12), At(2026, 11, 2, 4)},
        {"half-hour zone", 190, At(2026, 5, 1, 0), At(2026, 5, 1, 5, 30)},
        {"quarter-hour zone", 193, At(2026, 5, 1, 0), At(2026, 5, 1, 5, 45)},
        {"west of UTC crosses back a day", 0, At(2026, 5, 1, 6), At(2026, 4, 30, 18)},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(SameMinute(UTCToZoneTime(c.id, c.utc), c.local)) << c.why;
        EXPECT_TRUE(SameMinute(ZoneTimeToUTC(c.id, c.local), c.utc)) << c.why;
    }
    // The source zone comes first, then the target: 07:00 eastern standard time is 12:00 UTC,
    // which is 23:00 in Sydney at UTC+11.
    EXPECT_TRUE(SameMinute(ConvertZoneTime(35, 255, At(2026, 1, 15, 7)), At(2026, 1, 15, 23)));
}

TEST(XvTimeZone, UtcUnknownIdsAndNonPositiveTimesPassUnchanged)
{
    const TDateTime t = At(2026, 7, 15, 12);
    // Several ids lie in gaps or next to known ones, such as 5 between 4 and 10, so a search that
    // settles for the nearest entry would fail. Equality is exact here since the value must come
    // back untouched.
    for (int32_t id : {tzUTC, 5, 299, 301, 999, 1001, -2, INT32_MAX}) {
        EXPECT_EQ(UTCToZoneTime(id, t), t) << id;
        EXPECT_EQ(ZoneTimeToUTC(id, t), t) << id;
        if (id != tzUTC) {
            EXPECT_EQ(GetTimeZoneName(id), "") << id;
        }
    }
    for (TDateTime v : {0.0, -1.5}) {
        EXPECT_EQ(UTCToZoneTime(35, v), v);
        EXPECT_EQ(ZoneTimeToUTC(35, v), v);
    }
}

// The last hours of 9999 lie past the calendar in every zone east of UTC;
// a local time there still converts both ways, and what is no date passes.
TEST(XvTimeZone, EveryZoneConvertsTheCalendarsLastHoursAndLeavesNonDates)
{
    // lastMs is one millisecond short of MaxDateTime, so a zone ahead of UTC pushes it into year
    // 10000.
    const TDateTime lastMs = MaxDateTime - 1.0 / MSecsPerDay, lastHour = At(9999, 12, 31, 23);
    int pastTheCalendar = 0;
    for (int i = 0; i < TimeZoneCount; ++i) {
        const int32_t id = TimeZoneEntry(i).Id;
        for (TDateTime utc : {lastMs, lastHour}) {
            TDateTime local = 0;
            ASSERT_NO_THROW(local = UTCToZoneTime(id, utc)) << TimeZoneEntry(i).DisplayName;
            EXPECT_LE(std::fabs(local - utc) * HoursPerDay, 14.0) << TimeZoneEntry(i).DisplayName;
            TDateTime back = 0;
            ASSERT_NO_THROW(back = ZoneTimeToUTC(id, local)) << TimeZoneEntry(i).DisplayName;
            EXPECT_TRUE(SameMinute(back, utc)) << TimeZoneEntry(i).DisplayName;
            int y = 0, m = 0, d = 0;
            DecodeDate(local, y, m, d);
            // Only lastMs is counted, so a zone adds at most one. The minimum checked at the end
            // proves that the crossing into year 10000 really took place.
            pastTheCalendar += utc == lastMs && y == 10000 ? 1 : 0;
        }
        for (TDateTime none : {std::nan(""), HUGE_VAL, -HUGE_VAL, 3e6}) {
            const TDateTime to = UTCToZoneTime(id, none), from = ZoneTimeToUTC(id, none);
            // NaN is unequal even to itself, so it needs isnan; the infinities and 3e6 must come
            // back exactly.
            EXPECT_TRUE(std::isnan(none) ? std::isnan(to) && std::isnan(from) : to == none && from == none)
                << TimeZoneEntry(i).DisplayName << " " << none;
        }
        // IsDaylightTime takes the position in the table, not the id.
        EXPECT_NO_THROW(IsDaylightTime(i, MaxDateTime + 0.5)) << TimeZoneEntry(i).DisplayName;
    }
    EXPECT_GE(pastTheCalendar, 40) << "the zones east of UTC";
}

TEST(XvTimeZone, NamesOffsetTextsAndLookUp)
{
    EXPECT_EQ(GetTimeZoneName(0), "(GMT-12:00) Eniwetok, Kwajalein");
    EXPECT_EQ(GetTimeZoneOffsetText(85), "GMT");
    EXPECT_EQ(GetTimeZoneOffsetText(35), "GMT-05:00");
    EXPECT_EQ(GetTimeZoneOffsetText(tzUTC), "UTC");
    EXPECT_EQ(GetTimeZoneOffsetText(7), "");
    EXPECT_EQ(GetTimeZoneName(tzLocal), GetTimeZoneName(LocalTimeZoneId()));
    // The look-up gives the position of the first entry whose id is not below the one asked for,
    // so a caller must still compare the id found. Past the last id it gives TimeZoneCount, which
    // is no valid position.
    EXPECT_EQ(FindTimeZoneIndex(-5), 0);
    EXPECT_EQ(FindTimeZoneIndex(5), 5); // the first id at least 5 is 10
    EXPECT_EQ(TimeZoneEntry(FindTimeZoneIndex(35)).Id, 35);
    EXPECT_EQ(FindTimeZoneIndex(1001), TimeZoneCount);
}

TEST(XvTimeZone, TransitionDates)
{
    // The fields follow the Windows SYSTEMTIME: year, month, day of week with Sunday as 0, then
    // the week of the month in place of the day, then the hour. Year 0 marks a rule that recurs
    // yearly. 1 March 2026 is a Sunday, so week 2 falls on the 8th.
    const TSystemTime secondSundayMarch{0, 3, 0, 2, 2, 0, 0, 0};
    const TSystemTime lastSundayOctober{0, 10, 0, 5, 3, 0, 0, 0};
    const TSystemTime lastWednesdaySeptember{0, 9, 3, 5, 2, 0, 0, 0};
    EXPECT_TRUE(SameMinute(TransitionDate(secondSundayMarch, 2026), At(2026, 3, 8, 2)));
    EXPECT_TRUE(SameMinute(TransitionDate(lastSundayOctober, 2026), At(2026, 10, 25, 3)));
    // Week 5 in a month with five such days is the fifth; else the fourth.
    EXPECT_TRUE(SameMinute(TransitionDate(lastSundayOctober, 2027), At(2027, 10, 31, 3)));
    EXPECT_TRUE(SameMinute(TransitionDate(lastWednesdaySeptember, 2026), At(2026, 9, 30, 2)));
    // A rule of all zeros stands for no transition and gives 0 rather than a date.
    EXPECT_EQ(TransitionDate(TSystemTime{}, 2026), 0);
}

TEST(XvTimeZone, DetectsTheComputersZone)
{
    struct Case {
        const char* place;
        int32_t id;
    } cases[] = {
        {"America/Los_Angeles", 4}, {"America/New_York", 35}, {"America/Phoenix", 15}, // by its rule: no daylight time
        {"Europe/London", 85},      {"Asia/Kolkata", 190},    {"Pacific/Chatham", tzDefault}, // no entry has its bias
    };
    for (const Case& c : cases) {
        const QTimeZone tz(c.place);
        ASSERT_TRUE(tz.isValid()) << c.place;
        // The rules are read for 2026 and matched against the table. Phoenix shares UTC-7 with
        // Denver in winter, so the lack of a daylight rule is what picks 15 over 10.
        EXPECT_EQ(DetectLocalTimeZone(ReadTimeZoneInformation(tz, 2026)), c.id) << c.place;
    }
}
