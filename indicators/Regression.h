#pragma once
// Straight-line fits: time series forecast, regression value and slope,
// projection bands, projection bandwidth and projection oscillator.
// Regression windows count a bar's age k: 0 for the newest bar of the
// window, Period - 1 for the oldest.
#include "indicators/IndicatorCalculator.h"

// The least-squares line of the last Period values, evaluated Period -
// BarsPlus bars after the oldest bar of the window.
class TLinearRegValueImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, double BarsPlus,
                   int Period);
};

// The least-squares line through the present values among
// Values[End-Count .. End-1] (x the bar index), evaluated at End; 0 when it
// cannot be fitted.
double RegressionValueAt(const TDoubleArray& Values, int End, int Count);

// Slope per bar of the least-squares line of the last Period values.
void RegressionSlope(const TDoubleArray& Values, TDoubleArray& Dest, int Start, int BarCount, int Period);

// Projection bands: the past Period highs and lows projected to each bar
// along their regression slopes; Upper the highest, Lower the lowest.
class TGetPLPUImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& High, const TDoubleArray& Low, TDoubleArray& Lower, TDoubleArray& Upper,
                   int Start, int BarCount, int Period);

private:
    TDoubleArray FHighSlope, FLowSlope;
};

// Projection bandwidth: (Upper - Lower) * 200 / (Upper + Lower).
class TProjBandsImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& High, const TDoubleArray& Low, TDoubleArray& Dest, int Start, int BarCount,
                   int Period);

private:
    TGetPLPUImpl FBands;
    TDoubleArray FUpper, FLower;
};

// Where the close lies between the projection bands, in percent, with an
// exponential trigger line over TriggerPeriod.
class TProjOscImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& High, const TDoubleArray& Low, const TDoubleArray& Close,
                   TDoubleArray& Oscillator, TDoubleArray& Trigger, int Start, int BarCount, int Period,
                   int TriggerPeriod);

private:
    TGetPLPUImpl FBands;
    TDoubleArray FUpper, FLower;
};
