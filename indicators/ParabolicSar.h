#pragma once
// Wilder's parabolic stop-and-reverse.
#include "indicators/IndicatorCalculator.h"

// Trend, extremes and acceleration factor are kept per bar, so a call from
// any Start continues exactly where a full calculation would be. A bar
// without high or low is missing and the next bar starts afresh, like bar 0.
class TParabolicImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Low, const TDoubleArray& High, const TDoubleArray& Close, TDoubleArray& Dest,
                   int Start, int BarCount, double Step, double Maximum);

private:
    TIntArray FTrend; // +1 long, -1 short, 0 no value
    TDoubleArray FHighest, FLowest, FFactor;
};
