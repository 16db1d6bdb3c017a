#pragma once
// Pairs the bars of two series by date: each bar of the first series with
// the bar of the same date in the second. Studies over two sources (market
// breadth, implied volatility, relative strength) read the second source
// through the pairing, so that histories of different length, or with bars
// missing in one of them, line up day by day.
#include "indicators/IndicatorCalculator.h"

class TDatePairing : public TIndicatorCalculator {
public:
    // Dest[i] := the bar of OtherDates (first OtherCount values) with the date
    // Dates[i], or -1, for i = Start .. BarCount - 1. Both date columns
    // ascend; a missing date pairs with nothing.
    void Calculate(const TDoubleArray& Dates, const TDoubleArray& OtherDates, TIntArray& Dest, int Start, int BarCount,
                   int OtherCount);
};

// Dest[i] := Other[Pairs[i]], missing where a bar has no partner.
void TakePaired(const TIntArray& Pairs, const TDoubleArray& Other, TDoubleArray& Dest, int Start, int BarCount);
