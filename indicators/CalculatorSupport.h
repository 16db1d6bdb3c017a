#pragma once
// Small inline helpers shared by the calculator implementations.
#include "chart/ChartArrays.h"
#include "platform/Numeric.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace calc {

// Running sums are recomputed from their window at every bar whose index is
// a multiple of this, so that rounding never piles up.
constexpr int AnchorInterval = 256;

inline bool Present(double x) { return !std::isnan(x); }

// Infinite or NaN results become the missing value.
inline double Checked(double x) { return std::isfinite(x) ? x : NaN; }

inline double Divide(double a, double b) { return b == 0 ? NaN : Checked(a / b); }

inline double Ln(double x) { return x > 0 ? Checked(std::log(x)) : NaN; }

// Minimum and maximum that propagate a missing operand.
inline double Min(double a, double b) { return std::isnan(a) || std::isnan(b) ? NaN : std::min(a, b); }
inline double Max(double a, double b) { return std::isnan(a) || std::isnan(b) ? NaN : std::max(a, b); }

// The first bar of the window of Period bars that ends at Bar, never before
// bar 0; Bar + 1, an empty window, for a Period below 1. No Period overflows.
inline int WindowStart(int Bar, int Period)
{
    return Period < 1 ? Bar + 1 : static_cast<int>(std::max<int64_t>(0, int64_t(Bar) - Period + 1));
}

// The first bar to compute again when the bars from Start on changed and bar
// i shows bar i - Shift: a negative Shift reads bars after i, so bars before
// Start are redone too.
inline int ShiftedStart(int Start, int Shift)
{
    return Shift < 0 ? static_cast<int>(std::max<int64_t>(0, int64_t(Start) + Shift)) : Start;
}

// Grows Dest to BarCount and returns the first bar to compute.
inline int Begin(TDoubleArray& Dest, int BarCount, int Start)
{
    GrowDoubleArray(Dest, BarCount);
    return std::clamp(Start, 0, std::max(BarCount, 0));
}

inline void FillMissing(TDoubleArray& Dest, int From, int BarCount)
{
    for (int i = From; i < BarCount; ++i)
        Dest[i] = NaN;
}

// Begin for a calculator with two output lines and a period: with a period
// below 1 both lines are missing from the first bar on and BarCount is
// returned, so that nothing is left to compute.
inline int BeginTwo(TDoubleArray& A, TDoubleArray& B, int BarCount, int Start, int Period)
{
    const int first = Begin(A, BarCount, Start);
    GrowDoubleArray(B, BarCount);
    if (Period >= 1)
        return first;
    FillMissing(A, first, BarCount);
    FillMissing(B, first, BarCount);
    return BarCount;
}

} // namespace calc
