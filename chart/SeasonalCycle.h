#pragma once
// The seasonal cycle: how the closes of a series moved in each calendar
// month over the years of its history, measured from the first bar of the
// month to the first bar of the next month. A strategy uses it as a filter
// on its entries or, without rules, as its signal.
#include "chart/SymbolDataList.h"

#include <vector>

struct TMervanCycleRecord {
    // The percentage of counted years that moved in the prevailing
    // direction (0 when no year counted).
    double Share = 0;
    // The summed percent changes of the years that moved in the prevailing
    // direction: positive when the month rose in most years (a tie goes by
    // the sum of all years), negative when it fell.
    double Change = 0;
};
// Twelve records, January first.
using TMervanCycleData = std::vector<TMervanCycleRecord>;

// The index of the first bar of Month (1 to 13, 13 being January of Year +
// 1) of Year; -1 when the month has no bar, lies outside the series' years
// or is the (never complete) month of the last bar or later.
int FindPeriodStartBar(const TSymbolDataList& Series, int Month, int Year);
// The percent change of the close from FromBar to ToBar; 0 when ToBar's
// date is 0.
double PeriodPercentChange(const TSymbolDataList& Series, int FromBar, int ToBar);
void BuildMervanCycleData(TMervanCycleData& Data, const TSymbolDataList& Series);
// The record of Date's month; Share and Change are left untouched when Data
// has none.
void GetMervanCycleValues(const TMervanCycleData& Data, double& Share, double& Change, TDateTime Date);
