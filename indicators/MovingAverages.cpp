#include "indicators/MovingAverages.h"

#include "indicators/CalculatorSupport.h"

using namespace calc;

void TMovingAverageExpImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int BarCount, int Period,
                                      int Start, const TDoubleArray&)
{
    Start = Begin(Dest, BarCount, Start);
    if (Period < 1) {
        FillMissing(Dest, Start, BarCount);
        return;
    }
    const double alpha = 2.0 / (Period + 1);
    int c = 1;
    double v = 0;
    int p = std::max(0, Start - Period);
    if (Start >= 1 && Present(Dest[Start - 1])) {
        p = Start;
        v = Dest[Start - 1];
        c = Period + 1;
    }
    // Invariant: c - 1 is the number of present values of the current run,
    // capped at Period; before Start only values a full run gives are written.
    for (int i = p; i < BarCount; ++i) {
        const double prev = v;
        v = Source[i];
        if (!Present(v)) {
            c = 1;
        } else {
            if (c > 1)
                v = v * alpha + prev * (1 - alpha);
            if (c <= Period)
                ++c;
        }
        if (c > Period)
            Dest[i] = v;
        else if (i >= Start)
            Dest[i] = NaN;
    }
}

void TMovingAverageSimpleImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int BarCount, int Period,
                                         int Start, const TDoubleArray&)
{
    FSum.Run(Source, Dest, BarCount, Period, Start, true);
}

void TMovingAverageTriangularImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int BarCount,
                                             int Period, int Start, const TDoubleArray&)
{
    const int second = Period / 2 + 1;
    const int first = Period % 2 != 0 ? second : Period / 2;
    FFirstAverage.Calculate(Source, FFirst, BarCount, first, Start);
    FSecondAverage.Calculate(FFirst, Dest, BarCount, second, Start);
}

void TMovingAverageWeightedImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int BarCount,
                                           int Period, int Start, const TDoubleArray&)
{
    const double weights = Period * (Period + 1.0) / 2;
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i) {
        if (Period < 1 || i < Period - 1) {
            Dest[i] = NaN;
            continue;
        }
        double s = 0;
        for (int k = 0; k < Period; ++k)
            s += Source[i - k] * (Period - k);
        Dest[i] = s / weights;
    }
}

void TMovingAverageVolumeAdjustedImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int BarCount,
                                                 int Period, int Start, const TDoubleArray& Extra)
{
    const bool weighted = static_cast<int>(Extra.size()) >= BarCount && !Extra.empty();
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i) {
        if (Period < 1 || i < Period - 1) {
            Dest[i] = NaN;
            continue;
        }
        double sum = 0, volume = 0;
        for (int k = i - Period + 1; k <= i; ++k) {
            const double w = weighted ? Extra[k] : 1.0;
            sum += Source[k] * w;
            volume += w;
        }
        Dest[i] = Divide(sum, volume);
    }
}

void TModifiedMovingAverageImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int BarCount,
                                           int Period, int Start, const TDoubleArray&)
{
    Start = Begin(Dest, BarCount, Start);
    if (Period < 1) {
        FillMissing(Dest, Start, BarCount);
        return;
    }
    GrowIntArray(FRuns, BarCount);
    GrowDoubleArray(FWork, BarCount);
    int* r = FRuns.data();
    double* w = FWork.data();
    // r[i] counts the bar's place in its run (1 for a missing value and for
    // bar 0), capped at Period + 2; w[i] is the sum while the run is shorter
    // than the period, then the average.
    for (int i = Start; i < BarCount; ++i) {
        w[i] = Source[i];
        r[i] = 1;
        if (Present(Source[i])) {
            if (i > 0 && r[i - 1] > 1 && r[i - 1] <= Period)
                w[i] = w[i - 1] + Source[i];
            if (i >= 1)
                r[i] = std::min(r[i - 1] + 1, Period + 2);
        }
        if (r[i] <= Period) {
            Dest[i] = NaN;
        } else if (r[i] == Period + 1) {
            w[i] = w[i] / Period;
            Dest[i] = w[i];
        } else {
            w[i] = w[i - 1] + (Source[i] - w[i - 1]) / Period;
            Dest[i] = w[i];
        }
    }
}
