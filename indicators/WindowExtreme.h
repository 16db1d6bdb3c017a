#pragma once
// Moving lowest or highest in amortised constant time per bar.
//
// The bars are cut into blocks of Period. Within the block being filled the
// extreme from its first bar runs forward; for the block before it the
// extremes from each of its bars to its end are taken once, backwards, when
// it is complete. A window of Period bars then spans at most the tail of the
// previous block and the head of the current one, so its extreme is the
// better of two stored values: three comparisons per bar, none of them a
// branch that depends on the prices.
//
// Run() counts the present values in a row; Extreme() is the extreme of the
// last min(Run(), Period) values, read directly from the bars while a
// missing value lies in the window.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

template <bool Highest> class TWindowExtreme
{
public:
    // Starts over the Count Values for windows of Period >= 1 values. A
    // block never holds more bars than there are, so a period longer than
    // them takes no more room than they do.
    void Reset(const double* Values, int Count, int Period)
    {
        FValues = Values;
        FPeriod = Period;
        FTails.assign(static_cast<size_t>(std::min(Period, Count)) + 1, Neutral);
        FBlockStart = -1;
        FRun = 0;
    }

    // Takes bar i, one after the bar of the previous call.
    void Push(int i)
    {
        const double v = FValues[i];
        const bool present = !std::isnan(v);
        FRun = present ? FRun + (FRun < FPeriod) : 0;
        if (FBlockStart < 0) {
            FBlockStart = i;
            FHead = Neutral;
        } else if (i - FBlockStart == FPeriod) {
            double* tails = FTails.data();
            for (int r = FPeriod - 1; r >= 0; --r)
                tails[r] = Better(Value(FBlockStart + r), tails[r + 1]);
            FBlockStart = i;
            FHead = Neutral;
        }
        FHead = Better(FHead, present ? v : Neutral);
        FWindow = Better(FTails[i - FBlockStart + 1], FHead);
        FLast = i;
    }

    // Present values in a row up to the last bar pushed, capped at Period.
    int Run() const { return FRun; }

    // The extreme of the last Run() values; missing when Run() is 0.
    double Extreme() const
    {
        if (FRun >= FPeriod)
            return FWindow;
        if (FRun == 0)
            return std::numeric_limits<double>::quiet_NaN();
        double r = FValues[FLast];
        for (int k = FLast - FRun + 1; k < FLast; ++k)
            r = Better(r, FValues[k]);
        return r;
    }

private:
    static constexpr double Neutral =
        Highest ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    static double Better(double a, double b) { return Highest ? (a > b ? a : b) : (a < b ? a : b); }
    double Value(int k) const { return std::isnan(FValues[k]) ? Neutral : FValues[k]; }

    const double* FValues = nullptr;
    std::vector<double> FTails; // FTails[r]: extreme of the previous block from its bar r to its end
    double FHead = Neutral, FWindow = Neutral;
    int FPeriod = 1, FRun = 0, FBlockStart = -1, FLast = 0;
};

using TWindowLowest = TWindowExtreme<false>;
using TWindowHighest = TWindowExtreme<true>;

// Calls f(i, HH, LL) for bars First .. BarCount-1 with the highest High and
// the lowest Low of the Period bars ending at i, stopping before a missing
// value as HighestBack and LowestBack do; none without a window (Period < 1).
template <class F>
void ForEachHighLow(TWindowHighest& Highs, TWindowLowest& Lows, const double* High, const double* Low, int First,
                    int BarCount, int Period, F f)
{
    if (Period < 1)
        return;
    Highs.Reset(High, BarCount, Period);
    Lows.Reset(Low, BarCount, Period);
    for (int k = std::max(0, First - Period + 1); k < BarCount; ++k) {
        Highs.Push(k);
        Lows.Push(k);
        if (k >= First)
            f(k, Highs.Extreme(), Lows.Extreme());
    }
}
