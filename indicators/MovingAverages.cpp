#include "indicators/MovingAverages.h"

#include "indicators/CalculatorSupport.h"
#include "indicators/ExpAverage.h"
#include "indicators/WilderAverage.h"

using namespace calc;

void TMovingAverageExpImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount,
                                      int Period, const TDoubleArray&)
{
    Start = Begin(Dest, BarCount, Start);
    if (Period < 1) {
        FillMissing(Dest, Start, BarCount);
        return;
    }
    const double* x = Source.data();
    TExpAverage average(Period);
    average.Restore([x](int k) { return x[k]; }, Dest.data(), Start);
    for (int i = Start; i < BarCount; ++i)
        Dest[i] = average.Step(x[i]);
}

void TMovingAverageSimpleImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount,
                                         int Period, const TDoubleArray&)
{
    FSum.Run(Source, Dest, Start, BarCount, Period, true);
}

void TMovingAverageTriangularImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount,
                                             int Period, const TDoubleArray&)
{
    const int second = Period / 2 + 1;
    const int first = Period % 2 != 0 ? second : Period / 2;
    FFirstAverage.Calculate(Source, FFirst, Start, BarCount, first);
    FSecondAverage.Calculate(FFirst, Dest, Start, BarCount, second);
}

void TMovingAverageWeightedImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount,
                                           int Period, const TDoubleArray&)
{
    const int first = Begin(Dest, BarCount, Start);
    if (Period < 1) {
        FillMissing(Dest, first, BarCount);
        return;
    }
    const double weights = Period * (Period + 1.0) / 2;
    const double* x = Source.data();
    // run: present values in a row up to the bar, capped at Period. Once the
    // window is full, weighted = sum of x[i-k] * (Period - k) and plain = sum
    // of x[i-k] over the window; the next bar gives weighted + Period * x -
    // plain. The sums are taken afresh from the window when it first fills,
    // at the first bar of a call and at fixed bars.
    int run = 0;
    for (int k = WindowStart(first, Period); k < first; ++k)
        run = Present(x[k]) ? std::min(run + 1, Period) : 0;
    double weighted = 0, plain = 0;
    bool fresh = true;
    double* out = Dest.data();
    for (int i = first; i < BarCount;) {
        if (!Present(x[i])) {
            // The sums start afresh after it, also where one value fills
            // the window.
            run = 0;
            fresh = true;
            out[i++] = NaN;
            continue;
        }
        if (run < Period)
            ++run;
        if (run < Period) {
            fresh = true;
            out[i++] = NaN;
            continue;
        }
        if (fresh || i % AnchorInterval == 0) {
            weighted = plain = 0;
            for (int k = 0; k < Period; ++k) {
                weighted += x[i - k] * (Period - k);
                plain += x[i - k];
            }
            fresh = false;
        } else {
            weighted += Period * x[i] - plain;
            plain += x[i] - x[i - Period];
        }
        out[i] = weighted / weights;
        // With a full window, the bars up to the next fixed bar or missing
        // value in a loop of their own that tests nothing else.
        const int end = std::min(BarCount, (i / AnchorInterval + 1) * AnchorInterval);
        for (++i; i < end && Present(x[i]); ++i) {
            weighted += Period * x[i] - plain;
            plain += x[i] - x[i - Period];
            out[i] = weighted / weights;
        }
    }
}

void TMovingAverageVolumeAdjustedImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start,
                                                 int BarCount, int Period, const TDoubleArray& Extra)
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

void TModifiedMovingAverageImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount,
                                           int Period, const TDoubleArray&)
{
    Start = Begin(Dest, BarCount, Start);
    if (Period < 1) {
        FillMissing(Dest, Start, BarCount);
        return;
    }
    const double* x = Source.data();
    TWilderAverage average(Period);
    if (Start > 0)
        average.Restore([x](int k) { return x[k]; }, Dest.data(), Start - 1);
    for (int i = Start; i < BarCount; ++i)
        Dest[i] = average.Steady() && Present(x[i]) ? average.Smooth(x[i]) : average.Step(i, x[i]);
}
