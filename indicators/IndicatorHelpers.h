#pragma once
// Free helper functions over bar arrays, used by calculators, studies,
// strategy rules and the chart engine.
#include "chart/ChartArrays.h"
#include "indicators/CalculatorSupport.h"
#include "indicators/WindowExtreme.h"

#include <initializer_list>

bool IsNanValue(double X);
// True when no value is missing; true for an empty list.
bool AllValuesValid(std::initializer_list<double> Values);

// Sum of Values[Index-Count+1 .. Index]; missing when Index < Count or any of
// them is missing.
double SumBack(const TDoubleArray& Values, int Index, int Count);
// Lowest (highest) of at most Count values from Index backwards, stopping
// before the first missing value; missing when Index < Count-1 or
// Values[Index] is missing.
double LowestBack(const TDoubleArray& Values, int Index, int Count);
double HighestBack(const TDoubleArray& Values, int Index, int Count);
// Sum of at most Count values from Index backwards (stopping before a missing
// value or index 0) divided by Count; 0 when Index < Count-1 or Count < 1.
double AverageBack(const TDoubleArray& Values, int Index, int Count);

enum TComparison { cmpLess = 0, cmpGreater = 1, cmpEqual = 2, cmpLessEqual = 3, cmpGreaterEqual = 4 };
// Number of k in 0..Count-1 with A[Index-k] op B[Index-k-Shift], both present.
int CountComparisons(const TDoubleArray& A, const TDoubleArray& B, int Index, int Op, int Shift,
                     int Count);

// A crosses above (below) B or a level at Index (1 <= Index <= Count-1).
bool CrossAbove(const TDoubleArray& A, const TDoubleArray& B, int Count, int Index);
bool CrossAbove(const TDoubleArray& A, int Level, int Count, int Index);
bool CrossAbove(const TDoubleArray& A, double Level, int Count, int Index);
bool CrossBelow(const TDoubleArray& A, const TDoubleArray& B, int Count, int Index);
bool CrossBelow(const TDoubleArray& A, int Level, int Count, int Index);
bool CrossBelow(const TDoubleArray& A, double Level, int Count, int Index);

// Raw stochastic %K over Period bars: (Close - LL) / (HH - LL) * 100.
void StochasticK(const TDoubleArray& High, const TDoubleArray& Low, const TDoubleArray& Close,
                 TDoubleArray& Dest, int Start, int BarCount, int Period);
// The same with the caller's queues for the highest high and the lowest low,
// so that a calculator run on every tick allocates nothing.
void StochasticK(const TDoubleArray& High, const TDoubleArray& Low, const TDoubleArray& Close,
                 TDoubleArray& Dest, int Start, int BarCount, int Period, TWindowHighest& Highs,
                 TWindowLowest& Lows);

// The raw %K of one bar from its close and the highest high and lowest low
// of its window; missing unless both are present and HH - LL > 0.
inline double RawStochastic(double Close, double HH, double LL)
{
    return HH - LL > 0 ? calc::Checked((Close - LL) / (HH - LL) * 100) : NaN;
}
