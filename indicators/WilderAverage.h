#pragma once
// Wilder's smoothing, one bar at a time, and its state rebuilt after any bar
// from the source and the stored output, so that calculators need not keep
// the run counts and sums of every bar.
//
// R counts the bar's place in its run (1 for a missing value and for bar 0,
// which only start a run), capped at Period + 2; W is the sum while the run
// is shorter than the period, then the average. The first output is the
// mean of the first Period values of a run, at its (Period + 1)-th bar.
#include "platform/Numeric.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

class TWilderAverage
{
public:
    explicit TWilderAverage(int Period) : FPeriod(Period), FInverse(1.0 / Period), FKeep(1 - 1.0 / Period) {}

    // The average at bar i from its source value X; missing during warm-up.
    double Step(int i, double X)
    {
        if (i == 0 || std::isnan(X)) {
            FRun = 1;
            FWork = X;
            return NaN;
        }
        const int run = FRun;
        FRun = static_cast<int>(std::min<int64_t>(run + 1, int64_t(FPeriod) + 2));
        if (run <= 1)
            FWork = X;
        else if (run < FPeriod)
            FWork += X;
        else if (run == FPeriod)
            FWork = (FWork + X) / FPeriod;
        else
            return Smooth(X);
        return FRun > FPeriod ? FWork : NaN;
    }

    // True once the run is longer than Period + 1 bars: a present value then
    // only smooths, and Smooth may stand for Step.
    bool Steady() const { return FRun == int64_t(FPeriod) + 2; }
    // The same as W + (X - W) / Period without a division in the chain.
    double Smooth(double X)
    {
        FWork = FWork * FKeep + X * FInverse;
        return FWork;
    }

    // Rebuilds the state after bar i from Source(k) for k <= i and from the
    // output Out[i] that Step gave for bar i.
    template <class Source> void Restore(Source source, const double* Out, int i)
    {
        int run = 1;
        for (int k = i; run < int64_t(FPeriod) + 2 && k > 0 && !std::isnan(source(k)); --k)
            ++run;
        FRun = run;
        if (run > FPeriod) {
            FWork = Out[i];
        } else {
            // The sum of the run so far, added in the same order as Step.
            FWork = source(i - run + 2 > i ? i : i - run + 2);
            for (int k = i - run + 3; k <= i; ++k)
                FWork += source(k);
        }
    }

private:
    int FPeriod;
    double FInverse, FKeep;
    int FRun = 1;
    double FWork = NaN;
};
