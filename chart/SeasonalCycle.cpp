/*
 * Measures how a series tends to move in each calendar month. BuildMervanCycleData walks every
 * month through the years of the series, takes the change between the start bars that
 * FindPeriodStartBar gives for that month and the next, and condenses the years into one record.
 * GetMervanCycleValues then looks a date's month up in those records. The bars must be sorted by
 * date, since the start bar is found by a date search.
 */
#include "chart/SeasonalCycle.h"

#include <algorithm>
#include <cmath>

int FindPeriodStartBar(const TSymbolDataList& Series, int Month, int Year)
{
    const int count = Series.Count();
    if (count == 0 || Month < 1 || Month > 13)
        return -1;
    int firstYear, m, d, lastYear, lastMonth, lastDay;
    DecodeDate(Series.Dates[0], firstYear, m, d);
    DecodeDate(Series.Dates[static_cast<size_t>(count - 1)], lastYear, lastMonth, lastDay);
    if (Year < firstYear || Year > lastYear)
        return -1;
    // Month 13 of 2020 becomes January 2021. The year check above uses the year as passed, so
    // December of the last year can still ask for the month after it.
    int year = Year, month = Month;
    if (month == 13) {
        month = 1;
        ++year;
    }
    // The month of the last bar is never complete.
    if (year >= lastYear && month >= lastMonth)
        return -1;
    const TDateTime start = EncodeDate(year, month, 1);
    int bar;
    // The first of the month may have no bar, so the search gives the place where it would stand,
    // normally the month's first trading day. If the month is empty that bar belongs to a later
    // month, which the comparison at the end turns into -1.
    Series.FindDate(start, bar);
    if (bar >= count)
        return -1;
    int y, mo;
    DecodeDate(Series.Dates[static_cast<size_t>(bar)], y, mo, d);
    return y == year && mo == month ? bar : -1;
}

double PeriodPercentChange(const TSymbolDataList& Series, int FromBar, int ToBar)
{
    if (Series.Dates[static_cast<size_t>(ToBar)] == 0)
        return 0;
    const double from = Series.Close[static_cast<size_t>(FromBar)];
    // A period starting at no price has no percent change.
    if (from == 0 || !std::isfinite(from))
        return 0;
    return (Series.Close[static_cast<size_t>(ToBar)] - from) / from * 100;
}

void BuildMervanCycleData(TMervanCycleData& Data, const TSymbolDataList& Series)
{
    Data.assign(12, TMervanCycleRecord{});
    if (Series.Count() == 0)
        return;
    int firstYear, lastYear, m, d;
    DecodeDate(Series.Dates[0], firstYear, m, d);
    DecodeDate(Series.Dates[static_cast<size_t>(Series.Count() - 1)], lastYear, m, d);
    for (int month = 1; month <= 12; ++month) {
        int rising = 0, falling = 0;
        double sum = 0, risingSum = 0, fallingSum = 0;
        for (int year = firstYear; year <= lastYear; ++year) {
            const int u = FindPeriodStartBar(Series, month, year);
            const int v = FindPeriodStartBar(Series, month + 1, year);
            // A year counts only when both the month and the next one have a start bar.
            if (u < 0 || v < 0)
                continue;
            const double w = PeriodPercentChange(Series, u, v);
            sum += w;
            if (w >= 0) {
                ++rising;
                risingSum += w;
            } else {
                ++falling;
                fallingSum += w;
            }
        }
        if (rising + falling == 0)
            continue;
        // The month trades in the direction most years took; its change is
        // what those years moved, so its sign always names that direction.
        const bool up = rising != falling ? rising > falling : sum >= 0;
        // With yearly changes of 2, 4 and -3 percent the month is rising: Change is 6 and Share is
        // 2 of 3, or 66.67.
        TMervanCycleRecord& r = Data[static_cast<size_t>(month - 1)];
        r.Change = up ? risingSum : fallingSum;
        r.Share = 100.0 * std::max(rising, falling) / (rising + falling);
    }
}

void GetMervanCycleValues(const TMervanCycleData& Data, double& Share, double& Change, TDateTime Date)
{
    int y, m, d;
    DecodeDate(Date, y, m, d);
    if (m < 1 || static_cast<size_t>(m) > Data.size())
        return;
    Share = Data[static_cast<size_t>(m - 1)].Share;
    Change = Data[static_cast<size_t>(m - 1)].Change;
}
