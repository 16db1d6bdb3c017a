#pragma once
// Swing highs and lows (their values) and pivot highs and lows (their bar
// offsets).
#include "indicators/IndicatorCalculator.h"

#include <limits>

// The value of the Occurrence-th newest swing high among the bars Strength
// .. Length-1 bars back: a bar greater than or equal to the Strength bars
// before it and greater than the Strength bars after it.
class TSwingHighImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Strength, int Length,
                   int Occurrence);
};

// The mirror: less than or equal to the bars before, less than the bars after.
class TSwingLowImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Strength, int Length,
                   int Occurrence);
};

// The offset (bars back) of the Occurrence-th newest pivot high among the
// offsets RightStrength .. Length-1, or -1; Occurrence runs from 1 to 50.
class TPivotHighImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Source, TIntArray& Dest, int Start, int BarCount, int Occurrence,
                   int LeftStrength, int RightStrength, int Length);
};

class TPivotLowImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Source, TIntArray& Dest, int Start, int BarCount, int Occurrence,
                   int LeftStrength, int RightStrength, int Length);
};

// The Length that looks only at the bar Strength bars back: Strength + 1, or
// Strength itself for the greatest integer (no series reaches that far back
// either way).
inline int LengthAtStrength(int Strength)
{
    return Strength < std::numeric_limits<int>::max() ? Strength + 1 : Strength;
}
