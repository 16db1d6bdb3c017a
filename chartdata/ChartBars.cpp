/*
 * Sorts dates into bars and minutes into sessions by plain arithmetic, with no state kept between
 * calls. A date counts days, its fraction being the time of day, so intraday work is done on the
 * fraction and longer periods on the day or the calendar date.
 */
#include "chartdata/ChartBars.h"

#include <cmath>

namespace {

int Sign(double V) { return V < 0 ? -1 : (V > 0 ? 1 : 0); }

int CompareInt(int A, int B) { return A < B ? -1 : (A > B ? 1 : 0); }

int DayNumber(TDateTime D) { return static_cast<int>(std::floor(D)); }

int MinuteOfDay(TDateTime D)
{
    int h, m, s, ms;
    DecodeTime(D, h, m, s, ms);
    return h * 60 + m;
}

} // namespace

TDateTime RoundBarDate(TChartPeriodicity Periodicity, int Interval, TDateTime Date)
{
    switch (Periodicity) {
    case cpIntraday: {
        if (Interval <= 0)
            return Date;
        if (1440 % Interval == 0) {
            const int N = 1440 / Interval;
            // Adding 0.9999 rounds up but leaves a time on a boundary where it is. For 5 minutes N
            // is 288: 10:03 is slot 120.6 and becomes 121, which is 10:05, while 10:05 itself
            // stays.
            return std::trunc(Date * N + 0.9999) / N;
        }
        // Slots of Interval minutes from midnight; the day's last slot is
        // cut at midnight.
        const double Day = std::floor(Date);
        // With 7 minutes, 23:58 is minute 1438 and gets slot 206, ending at 1442, which is cut to
        // 1440. Midnight gets slot 0 and keeps its date.
        const double Slot = std::trunc((Date - Day) * 1440.0 / Interval + 0.9999);
        const double Minutes = std::min(Slot * Interval, 1440.0);
        return Day + Minutes / 1440.0;
    }
    case cpYearly:
    case cpQuarterly:
    case cpMonthly:
    case cpWeekly:
    case cpDaily:
        return std::trunc(Date);
    default:
        return Date;
    }
}

int ComparePeriods(int IndexA, int IndexB, TChartPeriodicity Periodicity, TDateTime DateA, TDateTime DateB,
    int Interval)
{
    int YA, MA, DA, YB, MB, DB;
    switch (Periodicity) {
    case cpTicks:
        return CompareInt(IndexA, IndexB);
    case cpYearly:
    case cpQuarterly:
    case cpMonthly: {
        DecodeDate(DateA, YA, MA, DA);
        DecodeDate(DateB, YB, MB, DB);
        if (YA != YB)
            return CompareInt(YA, YB);
        if (Periodicity == cpYearly)
            return 0;
        if (Periodicity == cpQuarterly)
            return CompareInt((MA - 1) / 3, (MB - 1) / 3);
        return CompareInt(MA, MB);
    }
    case cpWeekly: {
        // Weeks run Sunday to Saturday, keyed by their Friday.
        const int FA = DayNumber(DateA) + 6 - DayOfWeek(DateA);
        const int FB = DayNumber(DateB) + 6 - DayOfWeek(DateB);
        return CompareInt(FA, FB);
    }
    case cpDaily:
        return CompareInt(DayNumber(DateA), DayNumber(DateB));
    case cpIntraday:
        if (Interval <= 0)
            return Sign(DateA - DateB);
        if (DayNumber(DateA) != DayNumber(DateB))
            return CompareInt(DayNumber(DateA), DayNumber(DateB));
        // Slots are numbered from their start here, so a raw time and its bar's stamp can differ:
        // for 5 minutes, 10:03 gives 120 and its stamp 10:05 gives 121.
        return CompareInt(MinuteOfDay(DateA) / Interval, MinuteOfDay(DateB) / Interval);
    }
    return 0;
}

TDateTime AlignPeriodStart(TChartPeriodicity Periodicity, TDateTime Date)
{
    if (Date < 0)
        return Date;
    switch (Periodicity) {
    case cpWeekly:
        // A Wednesday is day 4, so 3 days come off to reach Sunday.
        return std::floor(Date) - (DayOfWeek(Date) - 1);
    case cpMonthly: {
        int Y, M, D;
        DecodeDate(Date, Y, M, D);
        return EncodeDate(Y, M, 1);
    }
    case cpQuarterly:
    case cpYearly:
        return -1;
    default:
        return Date;
    }
}

bool InSessionWindow(int M, int Start, int Finish)
{
    if (Start == Finish)
        return true;
    // A session of the whole day keeps the minutes next to midnight too.
    if (Start <= 0 && Finish >= 1440)
        return true;
    if (Start < Finish)
        return Start < M && M < Finish;
    // With 1320..120, minute 1380 passes by the first half and 60 by the second.
    return (Start < M && M <= 1440) || (0 <= M && M <= Finish);
}
