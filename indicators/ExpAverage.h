#pragma once
// The exponential average, one bar at a time, and its state before a bar
// rebuilt from the stored output or by replaying the source.
//
// alpha = 2 / (Period + 1); the first present value of a run is the seed and
// the first output is at the Period-th present value of the run.
#include "platform/Numeric.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

class TExpAverage
{
public:
    explicit TExpAverage(int Period = 1) : FPeriod(Period), FAlpha(2.0 / (Period + 1.0)), FKeep(1 - FAlpha) {}

    // The average at a bar from its source value X; missing during warm-up.
    double Step(double X)
    {
        const double prev = FValue;
        FValue = X;
        if (std::isnan(X)) {
            FCount = 1;
        } else {
            if (FCount > 1)
                FValue = X * FAlpha + prev * FKeep;
            if (FCount <= FPeriod)
                ++FCount;
        }
        return FCount > FPeriod ? FValue : NaN;
    }

    // The state before bar Start: the stored output of bar Start - 1 when it
    // is present, else a replay of Source(k) over the Period bars before.
    template <class Source> void Restore(Source source, const double* Out, int Start)
    {
        FCount = 1;
        FValue = 0;
        if (Start >= 1 && !std::isnan(Out[Start - 1])) {
            FValue = Out[Start - 1];
            FCount = int64_t(FPeriod) + 1;
            return;
        }
        for (int64_t k = std::max<int64_t>(0, int64_t(Start) - FPeriod); k < Start; ++k)
            Step(source(static_cast<int>(k)));
    }

private:
    int FPeriod;
    double FAlpha, FKeep;
    // FCount - 1 counts the present values of the run, capped at Period.
    int64_t FCount = 1;
    double FValue = 0;
};
