#include "indicators/Volatility.h"

#include "indicators/CalculatorSupport.h"
#include "indicators/IndicatorHelpers.h"

using namespace calc;

void TVolatilityImpl::Calculate(const TDoubleArray& Close, const TDoubleArray& High, const TDoubleArray& Low,
                                TDoubleArray& Dest, int Start, int BarCount, int Period)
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
                                        int Start, int BarCount, int AveragePeriod, int ChangePeriod)
{
    FSub.Calculate(High, Low, FRange, Start, BarCount);
    FAverage.Calculate(FRange, FMean, Start, BarCount, AveragePeriod);
    FChange.Calculate(FMean, Dest, Start, BarCount, ChangePeriod);
}

void TPopStdDevImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period)
{
    const int first = BeginTwo(Dest, FMean, BarCount, Start, Period);
    const double* x = Source.data();
    const double inverse = Period >= 1 ? 1.0 / Period : 0;
    // With y = x - c for an anchor c, and S1 and S2 the sums of y and y^2
    // over the window, the mean is c + S1 / Period and the sum of squared
    // deviations S2 - S1^2 / Period. The sums run from bar to bar. Where
    // that difference falls below a sixteenth of S2 (the mean moved away
    // from the anchor, or the window is nearly flat), and every 64 bars,
    // the anchor moves to the mean and the sums are taken afresh from the
    // window: rounding can then cost at most a few units in the 13th digit
    // against the two-pass formula. run counts the present values in a
    // row, capped at Period.
    int run = 0;
    for (int k = WindowStart(first, Period); k < first; ++k)
        run = Present(x[k]) ? std::min(run + 1, Period) : 0;
    double anchor = 0, sum = 0, sum2 = 0;
    bool fresh = true;
    for (int i = first; i < BarCount; ++i) {
        run = Present(x[i]) ? std::min(run + 1, Period) : 0;
        if (run < Period) {
            Dest[i] = FMean[i] = NaN;
            fresh = true;
            continue;
        }
        double mean = 0, squares = 0;
        if (!fresh) {
            const double in = x[i] - anchor, out = x[i - Period] - anchor;
            sum += in - out;
            sum2 += in * in - out * out;
            mean = anchor + sum * inverse;
            squares = sum2 - sum * sum * inverse;
            fresh = !(squares * 16 >= sum2) || i % 64 == 0;
        }
        if (fresh) {
            double total = 0;
            for (int k = i - Period + 1; k <= i; ++k)
                total += x[k];
            mean = anchor = total / Period;
            sum = sum2 = 0;
            for (int k = i - Period + 1; k <= i; ++k) {
                const double y = x[k] - anchor;
                sum += y;
                sum2 += y * y;
            }
            squares = sum2;
            fresh = false;
        }
        FMean[i] = mean;
        Dest[i] = Checked(std::sqrt(squares * inverse));
    }
}

void TBollingerBandImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount,
                                   double Factor, int Period, int Shift)
{
    FDeviation.Calculate(Source, FSpread, Start, BarCount, Period);
    const TDoubleArray& mean = FDeviation.Mean();
    for (int i = Begin(Dest, BarCount, ShiftedStart(Start, Shift)); i < BarCount; ++i) {
        const int64_t j = int64_t(i) - Shift;
        Dest[i] = j >= 0 && j < BarCount ? mean[j] + Factor * FSpread[j] : NaN;
    }
}

void TMAPEImpl::Calculate(const TDoubleArray& A, const TDoubleArray& B, TDoubleArray& Upper, TDoubleArray& Lower,
                          int Start, int BarCount, int Period, int Shift, double UpperPercent, double LowerPercent)
{
    FAverageA.Calculate(A, FMeanA, Start, BarCount, Period);
    FAverageB.Calculate(B, FMeanB, Start, BarCount, Period);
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

void TMassIndexImpl::Calculate(const TDoubleArray& Low, const TDoubleArray& High, TDoubleArray& Dest, int Start,
                               int BarCount, int AveragePeriod, int SumPeriod)
{
    FSub.Calculate(High, Low, FRange, Start, BarCount);
    FAverage.Calculate(FRange, FFirst, Start, BarCount, AveragePeriod);
    FSum.Calculate(FFirst, FSumLine, Start, BarCount, SumPeriod);
    FAverage.Calculate(FFirst, FSecond, Start, BarCount, SumPeriod);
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
