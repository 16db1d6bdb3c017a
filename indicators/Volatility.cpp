#include "indicators/Volatility.h"

#include "indicators/CalculatorSupport.h"
#include "indicators/IndicatorHelpers.h"

using namespace calc;

void TVolatilityImpl::Calculate(const TDoubleArray& Close, const TDoubleArray& High, const TDoubleArray& Low,
                                TDoubleArray& Dest, int BarCount, int Period, int Start)
{
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i) {
        if (Period < 1) {
            Dest[i] = NaN;
        } else if (i == 0) {
            Dest[i] = High[0] - Low[0];
        } else {
            const double range = Max(High[i], Close[i - 1]) - Min(Low[i], Close[i - 1]);
            Dest[i] = Present(Dest[i - 1]) ? ((Period - 1) * Dest[i - 1] + range) / Period : range;
        }
    }
}

void TVolatilityChaikinsImpl::Calculate(const TDoubleArray& High, const TDoubleArray& Low, TDoubleArray& Dest,
                                        int BarCount, int AveragePeriod, int ChangePeriod, int Start)
{
    FSub.Calculate(High, Low, FRange, BarCount, Start);
    FAverage.Calculate(FRange, FMean, BarCount, AveragePeriod, Start);
    FChange.Calculate(FMean, Dest, BarCount, ChangePeriod, Start);
}

void TPopStdDevImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int BarCount, int Period, int Start)
{
    FAverage.Calculate(Source, FMean, BarCount, Period, Start);
    const double* x = Source.data();
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i) {
        Dest[i] = NaN;
        const double mean = FMean[i];
        // A present mean means that all Period values of the window are present.
        if (Period < 1 || i < Period - 1 || !Present(mean))
            continue;
        // Four partial sums of squares, which the processor adds side by side.
        const double* w = x + i - Period + 1;
        double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        int k = 0;
        for (; k + 4 <= Period; k += 4) {
            s0 += (w[k] - mean) * (w[k] - mean);
            s1 += (w[k + 1] - mean) * (w[k + 1] - mean);
            s2 += (w[k + 2] - mean) * (w[k + 2] - mean);
            s3 += (w[k + 3] - mean) * (w[k + 3] - mean);
        }
        for (; k < Period; ++k)
            s0 += (w[k] - mean) * (w[k] - mean);
        Dest[i] = Checked(std::sqrt((s0 + s1 + (s2 + s3)) / Period));
    }
}

void TBollingerBandImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, double Factor, int BarCount,
                                   int Period, int Shift, int Start)
{
    FDeviation.Calculate(Source, FSpread, BarCount, Period, Start);
    const TDoubleArray& mean = FDeviation.Mean();
    // A negative Shift reads bars after i: those before Start are redone too.
    for (int i = Begin(Dest, BarCount, Shift < 0 ? Start + Shift : Start); i < BarCount; ++i) {
        const int j = i - Shift;
        Dest[i] = j >= 0 && j < BarCount ? mean[j] + Factor * FSpread[j] : NaN;
    }
}

void TMAPEImpl::Calculate(const TDoubleArray& A, const TDoubleArray& B, TDoubleArray& Upper, TDoubleArray& Lower,
                          int Start, int BarCount, int Period, int Shift, double UpperPercent, double LowerPercent)
{
    FAverageA.Calculate(A, FMeanA, BarCount, Period, Start);
    FAverageB.Calculate(B, FMeanB, BarCount, Period, Start);
    GrowDoubleArray(Lower, BarCount);
    GrowIntArray(FShiftCounts, BarCount);
    const int shift = std::abs(Shift);
    // FShiftCounts[i]: present averages in a row up to bar i, capped at
    // |Shift|. The value of bar i - |Shift| is written from bar i; where bar
    // i cannot write it, it is cleared, so that a re-run of bar i never
    // leaves a value of an earlier pass behind.
    for (int i = Begin(Upper, BarCount, Start); i < BarCount; ++i) {
        Upper[i] = Lower[i] = NaN;
        int counter = i > 0 ? FShiftCounts[i - 1] : 0;
        bool write = false;
        if (!Present(FMeanA[i]) || !Present(FMeanB[i]))
            counter = 0;
        else if (counter < shift)
            ++counter;
        else
            write = true;
        FShiftCounts[i] = counter;
        const int at = i - shift;
        if (at < 0)
            continue;
        Upper[at] = write ? FMeanA[i] * (100 + UpperPercent) / 100 : NaN;
        Lower[at] = write ? FMeanB[i] * (100 - LowerPercent) / 100 : NaN;
    }
}

void TMassIndexImpl::Calculate(const TDoubleArray& Low, const TDoubleArray& High, TDoubleArray& Dest, int BarCount,
                               int AveragePeriod, int SumPeriod, int Start)
{
    FSub.Calculate(High, Low, FRange, BarCount, Start);
    FAverage.Calculate(FRange, FFirst, BarCount, AveragePeriod, Start);
    FSum.Calculate(FFirst, FSumLine, BarCount, SumPeriod, Start);
    FAverage.Calculate(FFirst, FSecond, BarCount, SumPeriod, Start);
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i)
        Dest[i] = Divide(FSumLine[i], FSecond[i]);
}

void TVolatilityExValImpl::Calculate(const TDoubleArray& Close, const TDoubleArray& High, const TDoubleArray& Low,
                                     TDoubleArray& Dest, int Start, int BarCount, int Period, int Periodicity)
{
    double factor = NaN;
    switch (Periodicity) {
    case 3: factor = std::sqrt(21.083333333333333334 / (Period / 12.0)); break;
    case 4: factor = std::sqrt(4.8653846153846153845 / (Period / 52.0)); break;
    case 5: factor = std::sqrt(253.0 / Period); break;
    case 6: factor = std::sqrt(364320.0 / (Period * 1440.0)); break;
    default: break;
    }
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i) {
        Dest[i] = NaN;
        if (Period < 1 || i < Period || !Present(factor))
            continue;
        const double hh = HighestBack(High, i, Period), ll = LowestBack(Low, i, Period);
        const double hc = HighestBack(Close, i, Period), lc = LowestBack(Close, i, Period);
        const double v = Checked((Ln(Divide(hc, lc)) + Ln(Divide(hh, ll))) * 0.6 * factor / 2);
        if (Present(v))
            Dest[i] = v <= 0 ? 0 : std::min(v, 2.99);
    }
}

void TMAAImpl::Calculate(const TDoubleArray& Close, const TDoubleArray& High, const TDoubleArray& Low,
                         const TDoubleArray& Source, TDoubleArray& ShortAverage, TDoubleArray& LongAverage,
                         TDoubleArray& Ratio, int Start, int BarCount, int VolatilityPeriod, double LengthFactor,
                         int RangePeriod, int Periodicity)
{
    FVolatility.Calculate(Close, High, Low, FLine, Start, BarCount, VolatilityPeriod, Periodicity);
    GrowDoubleArray(LongAverage, BarCount);
    GrowDoubleArray(Ratio, BarCount);
    for (int i = Begin(ShortAverage, BarCount, Start); i < BarCount; ++i) {
        ShortAverage[i] = LongAverage[i] = NaN;
        Ratio[i] = 0;
        if (RangePeriod < 1 || i < RangePeriod)
            continue;
        const double hv = HighestBack(FLine, i, RangePeriod), lv = LowestBack(FLine, i, RangePeriod);
        if (!Present(hv) || !Present(lv))
            continue;
        int g = VolatilityPeriod;
        if (Periodicity >= 3 && Periodicity <= 6) {
            g = 1;
            if (hv != lv) {
                Ratio[i] = (FLine[i] - lv) / ((hv - lv) * 0.2);
                const double h = (FLine[i] - lv) / (hv - lv) * LengthFactor;
                if (h >= 1)
                    g = static_cast<int>(std::min<int64_t>(Round(h), 1 << 20));
            }
        }
        ShortAverage[i] = AverageBack(Source, i, g);
        LongAverage[i] = AverageBack(Source, i, 2 * g);
    }
}
