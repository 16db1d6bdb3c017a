/*
 * Answers questions about the bars that end at one index (sums, extremes, averages, comparison
 * counts, crossings) and fills a raw stochastic series. It keeps no state of its own; only the
 * stochastic works with window queues, which a caller may supply. The sum, extreme and average
 * functions do not compare Index with the array size, so the caller must pass an index inside the
 * array.
 */
#include "indicators/IndicatorHelpers.h"

#include "indicators/CalculatorSupport.h"

bool IsNanValue(double X) { return std::isnan(X); }

bool AllValuesValid(std::initializer_list<double> Values)
{
    for (double v : Values)
        if (std::isnan(v))
            return false;
    return true;
}

double SumBack(const TDoubleArray& Values, int Index, int Count)
{
    // One bar stricter than the window needs: with Count 3 the first sum is at index 3, over
    // values 1 to 3, so value 0 never enters a sum.
    if (Count < 1 || Index < Count)
        return NaN;
    double s = 0;
    for (int k = Index - Count + 1; k <= Index; ++k) {
        if (!calc::Present(Values[k]))
            return NaN;
        s += Values[k];
    }
    return s;
}

namespace {

template <class Better> double ExtremeBack(const TDoubleArray& Values, int Index, int Count, Better better)
{
    if (Count < 1 || Index < Count - 1 || Index < 0 || !calc::Present(Values[Index]))
        return NaN;
    double r = Values[Index];
    for (int k = Index - 1; k > Index - Count && k >= 0; --k) {
        // A gap shortens the window instead of spoiling the result: for 5, NaN, 3, 4 with Index 3
        // and Count 4 the lowest is 3.
        if (!calc::Present(Values[k]))
            break;
        if (better(Values[k], r))
            r = Values[k];
    }
    return r;
}

bool Compare(double a, double b, int op)
{
    switch (op) {
    case cmpLess: return a < b;
    case cmpGreater: return a > b;
    case cmpEqual: return a == b;
    case cmpLessEqual: return a <= b;
    case cmpGreaterEqual: return a >= b;
    default: return false;
    }
}

// A crossing compares two neighbouring bars, so both must be present in A. Callers check B or the
// level themselves.
bool CrossBounds(const TDoubleArray& A, int Count, int Index)
{
    return Index >= 1 && Index <= Count - 1 && static_cast<size_t>(Index) < A.size() && calc::Present(A[Index]) &&
           calc::Present(A[Index - 1]);
}

} // namespace

double LowestBack(const TDoubleArray& Values, int Index, int Count)
{
    return ExtremeBack(Values, Index, Count, [](double a, double b) { return a < b; });
}

double HighestBack(const TDoubleArray& Values, int Index, int Count)
{
    return ExtremeBack(Values, Index, Count, [](double a, double b) { return a > b; });
}

double AverageBack(const TDoubleArray& Values, int Index, int Count)
{
    if (Count < 1 || Index < Count - 1)
        return 0;
    double s = 0;
    for (int k = Index; k > Index - Count && k >= 0; --k) {
        if (!calc::Present(Values[k]))
            break;
        s += Values[k];
    }
    // The divisor stays Count even when the scan stopped early: NaN, 4, 5 with Count 3 gives 9 / 3
    // = 3.
    return s / Count;
}

int CountComparisons(const TDoubleArray& A, const TDoubleArray& B, int Index, int Op, int Shift,
                     int Count)
{
    // Count + Shift <= Index keeps the oldest index read from B, Index - Count + 1 - Shift, at 1
    // or above.
    if (Count < 1 || Count + Shift > Index || Index - Shift < 0 ||
        static_cast<size_t>(Index) >= A.size() || static_cast<size_t>(Index - Shift) >= B.size())
        return 0;
    int n = 0;
    for (int k = 0; k < Count; ++k) {
        const double a = A[Index - k], b = B[Index - k - Shift];
        if (calc::Present(a) && calc::Present(b) && Compare(a, b, Op))
            ++n;
    }
    return n;
}

bool CrossAbove(const TDoubleArray& A, const TDoubleArray& B, int Count, int Index)
{
    return CrossBounds(A, Count, Index) && static_cast<size_t>(Index) < B.size() && calc::Present(B[Index]) &&
           calc::Present(B[Index - 1]) && A[Index] > B[Index] && A[Index - 1] <= B[Index - 1];
}

bool CrossAbove(const TDoubleArray& A, double Level, int Count, int Index)
{
    // Touching the level is not yet a crossing: 9, 10, 11 against level 10 crosses once, at 11.
    return calc::Present(Level) && CrossBounds(A, Count, Index) && A[Index] > Level && A[Index - 1] <= Level;
}

bool CrossAbove(const TDoubleArray& A, int Level, int Count, int Index)
{
    // The cast selects the double overload; without it the call would resolve to this function
    // again and never end.
    return CrossAbove(A, static_cast<double>(Level), Count, Index);
}

bool CrossBelow(const TDoubleArray& A, const TDoubleArray& B, int Count, int Index)
{
    return CrossBounds(A, Count, Index) && static_cast<size_t>(Index) < B.size() && calc::Present(B[Index]) &&
           calc::Present(B[Index - 1]) && A[Index] < B[Index] && A[Index - 1] >= B[Index - 1];
}

bool CrossBelow(const TDoubleArray& A, double Level, int Count, int Index)
{
    return calc::Present(Level) && CrossBounds(A, Count, Index) && A[Index] < Level && A[Index - 1] >= Level;
}

bool CrossBelow(const TDoubleArray& A, int Level, int Count, int Index)
{
    return CrossBelow(A, static_cast<double>(Level), Count, Index);
}

void StochasticK(const TDoubleArray& High, const TDoubleArray& Low, const TDoubleArray& Close,
                 TDoubleArray& Dest, int Start, int BarCount, int Period)
{
    TWindowHighest highs;
    TWindowLowest lows;
    StochasticK(High, Low, Close, Dest, Start, BarCount, Period, highs, lows);
}

void StochasticK(const TDoubleArray& High, const TDoubleArray& Low, const TDoubleArray& Close,
                 TDoubleArray& Dest, int Start, int BarCount, int Period, TWindowHighest& Highs,
                 TWindowLowest& Lows)
{
    const int first = calc::Begin(Dest, BarCount, Start);
    if (Period < 1) {
        calc::FillMissing(Dest, first, BarCount);
        return;
    }
    ForEachHighLow(Highs, Lows, High.data(), Low.data(), first, BarCount, Period, [&](int i, double hh, double ll) {
        // Results start at bar Period, not Period - 1: with Period 5, bar 4 is still missing
        // although five bars exist by then.
        Dest[i] = i >= Period ? RawStochastic(Close[i], hh, ll) : NaN;
    });
}
