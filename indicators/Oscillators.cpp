#include "indicators/Oscillators.h"

#include "indicators/CalculatorSupport.h"

using namespace calc;

// The warm-up bars apart, so that the loops over the rest have no branch.
static int FirstAfterWarmUp(TDoubleArray& Dest, int Start, int BarCount, int Period)
{
    const int first = Begin(Dest, BarCount, Start);
    const int warm = Period >= 0 ? std::clamp(Period, first, std::max(first, BarCount)) : BarCount;
    FillMissing(Dest, first, warm);
    return warm;
}

void TMomentumImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period)
{
    const int first = FirstAfterWarmUp(Dest, Start, BarCount, Period);
    const double* x = Source.data();
    double* out = Dest.data();
    for (int i = first; i < BarCount; ++i)
        out[i] = x[i] - x[i - Period];
}

void TRateOfChangeImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period)
{
    const int first = FirstAfterWarmUp(Dest, Start, BarCount, Period);
    const double* x = Source.data();
    double* out = Dest.data();
    // A zero base gives an infinite or undefined quotient, so the one test
    // of the result covers the division by zero too.
    for (int i = first; i < BarCount; ++i) {
        const double r = (x[i] / x[i - Period] - 1) * 100;
        out[i] = std::isfinite(r) ? r : NaN;
    }
}

void TPriceROCImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period)
{
    TRateOfChangeImpl().Calculate(Source, Dest, Start, BarCount, Period);
}

void TPerfomanceImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount)
{
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i)
        Dest[i] = Divide((Source[i] - Source[0]) * 100, Source[0]);
}

void TPriceOscilatorImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount,
                                    int FastPeriod, int SlowPeriod)
{
    FFastAverage.Calculate(Source, FFast, Start, BarCount, FastPeriod);
    FSlowAverage.Calculate(Source, FSlow, Start, BarCount, SlowPeriod);
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i)
        Dest[i] = FFast[i] - FSlow[i];
}

void TMACDImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period1,
                          int Period2)
{
    FAverage.Calculate(Source, FFirst, Start, BarCount, Period1);
    FAverage.Calculate(Source, FSecond, Start, BarCount, Period2);
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i)
        Dest[i] = FFirst[i] - FSecond[i];
}

void TDetrendedPriceOscillatorImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount,
                                              int Period)
{
    FAverage.Calculate(Source, FMean, Start, BarCount, Period);
    const int h = Period / 2 + 1;
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i)
        Dest[i] = Period >= 1 && i >= int64_t(Period) + h ? Source[i] - FMean[i - h] : NaN;
}

void TTRIXImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period)
{
    const int first = Begin(FLog, BarCount, Start);
    for (int i = first; i < BarCount; ++i)
        FLog[i] = Ln(Source[i]);
    FAverage.Calculate(FLog, FE1, Start, BarCount, Period);
    FAverage.Calculate(FE1, FE2, Start, BarCount, Period);
    FAverage.Calculate(FE2, FE3, Start, BarCount, Period);
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i)
        Dest[i] = (FE3[i] - (i > 0 ? FE3[i - 1] : 0)) * 10000;
}

void TRSIImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period)
{
    Begin(Dest, BarCount, Start);
    if (Period < 1) {
        FillMissing(Dest, 0, BarCount);
        return;
    }
    // Every call rewrites every bar, so nothing of a run with another period
    // survives. Bars before Period are not read.
    FillMissing(Dest, 0, std::min(Period, BarCount));
    // c - 1 counts the present values of the current run (capped at Period + 1); the sums hold the first
    // Period - 1 changes of a run and seed the averages.
    int c = 1;
    double prev = 0, su = 0, sd = 0, au = 0, ad = 0;
    for (int j = Period; j < BarCount; ++j) {
        const double x = Source[j];
        if (!Present(x)) {
            su = sd = 0;
            c = 1;
        } else {
            double u = 0, d = 0;
            if (c > 1) {
                const double change = x - prev;
                if (change >= 0)
                    u = change;
                else
                    d = -change;
            }
            if (c == 1) {
                su = u;
                sd = d;
            } else if (c <= Period) {
                su += u;
                sd += d;
            }
            prev = x;
            if (c <= Period + 1)
                ++c;
            if (c > Period) {
                if (c == Period + 1) {
                    au = su / Period;
                    ad = sd / Period;
                } else {
                    au = ((Period - 1) * au + u) / Period;
                    ad = ((Period - 1) * ad + d) / Period;
                }
                Dest[j] = au + ad == 0 ? 0 : Checked(au * 100 / (au + ad));
                continue;
            }
        }
        Dest[j] = NaN;
    }
}

void TRMIImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period)
{
    Start = Begin(Dest, BarCount, Start);
    GrowDoubleArray(FUp, BarCount);
    GrowDoubleArray(FDown, BarCount);
    // The smoothed sums restart on the first move of a run: the first bar
    // with a move, and the first after a bar without one.
    for (int i = Start; i < BarCount; ++i) {
        const double m = Period >= 1 && i >= Period ? Source[i] - Source[i - Period] : NaN;
        Dest[i] = FUp[i] = FDown[i] = NaN;
        if (!Present(m))
            continue;
        if (i == Period || !Present(FUp[i - 1])) {
            FUp[i] = FDown[i] = m;
        } else {
            FUp[i] = m >= 0 ? FUp[i - 1] - FUp[i - 1] / Period + m : FUp[i - 1];
            FDown[i] = m <= 0 ? FDown[i - 1] - FDown[i - 1] / Period + std::fabs(m) : FDown[i - 1];
        }
        const double r = Divide(FUp[i], FDown[i]);
        if (Present(r) && r != -1)
            Dest[i] = Checked(r / (r + 1) * 100);
    }
}

void TUltimateOsctilatorImpl::Calculate(const TDoubleArray& Close, const TDoubleArray& High, const TDoubleArray& Low,
                                        TDoubleArray& Dest, int Start, int BarCount, int Period1, int Period2,
                                        int Period3)
{
    const int first = Begin(Dest, BarCount, Start);
    const int periods[3] = {Period1, Period2, Period3};
    const int longest = std::max({Period1, Period2, Period3});
    // Bar 0 has no previous close, so bar Longest is the first whose longest
    // window can be full.
    const int from =
        std::min(Period1, std::min(Period2, Period3)) < 1 ? BarCount : std::min(std::max(first, longest), BarCount);
    FillMissing(Dest, first, from);
    if (from >= BarCount) {
        FRingEnd = -1;
        return;
    }
    const double *close = Close.data(), *high = High.data(), *low = Low.data();
    double* out = Dest.data();
    // Bar k's pressure and range: a missing price or previous close makes
    // them missing, which the sums take as 0 while the bar is in a window.
    const auto setBar = [close, high, low](TBar& To, int k) {
        const double c1 = close[k - 1], trueLow = std::min(low[k], c1);
        const double pressure = close[k] - trueLow, range = std::max(high[k], c1) - trueLow;
        // std::min and std::max drop a missing second operand, so c1 is
        // tested apart; the sum is missing or infinite when any of them is.
        const bool missing = !std::isfinite(pressure + range + c1);
        To.Pressure = missing ? 0 : pressure;
        To.Range = missing ? 0 : range;
        To.Missing = missing;
        return missing;
    };
    // A ring of a power of two above the longest period holds bar i and the
    // bars that leave each window at bar i.
    size_t size = 1;
    while (size <= size_t(longest))
        size *= 2;
    const bool kept = FRingEnd >= 0 && (FRingEnd == from || FRingEnd == from + 1) && size <= FRing.size() &&
                      std::equal(periods, periods + 3, FRingPeriods);
    if (FRing.size() < size)
        FRing.resize(size);
    TBar* ring = FRing.data();
    const int mask = int(size) - 1;
    // A call that goes on from the last bar of the one before or re-runs
    // that bar (a tick) finds the bars before From in the ring already.
    if (!kept)
        for (int k = from - longest + 1; k < from; ++k)
            setBar(ring[k & mask], k);
    FRingEnd = BarCount;
    std::copy(periods, periods + 3, FRingPeriods);
    // For each period, running sums of the window's pressures and ranges and
    // the number of its ranges that are not 0 (a window without any has a
    // ratio of 0, however the running sums round). The sums are taken afresh
    // from the ring at the first bar of a call and at fixed bars, which keeps
    // their rounding from piling up; the last missing bar decides whether
    // the longest window is complete.
    // Each window's sums are locals of their own (not an array), so that
    // they stay in registers from bar to bar.
    struct TWindow {
        int Period;
        double Pressure = 0, Range = 0;
        int Count = 0;
    };
    TWindow w1{Period1}, w2{Period2}, w3{Period3};
    int lastMissing = -1;
    const auto sumWindow = [ring, mask](TWindow& W, int i) {
        W.Pressure = W.Range = 0;
        W.Count = 0;
        for (int k = i - W.Period + 1; k <= i; ++k) {
            const TBar& b = ring[k & mask];
            W.Pressure += b.Pressure;
            W.Range += b.Range;
            W.Count += b.Range != 0;
        }
    };
    const auto slide = [ring, mask](TWindow& W, const TBar& Bar, int i) {
        const TBar& gone = ring[(i - W.Period) & mask];
        W.Pressure += Bar.Pressure - gone.Pressure;
        W.Range += Bar.Range - gone.Range;
        W.Count += int(Bar.Range != 0) - int(gone.Range != 0);
    };
    const auto ratio = [](const TWindow& W) { return W.Count == 0 ? 0 : W.Pressure / W.Range; };
    for (int i = from; i < BarCount; ++i) {
        TBar& bar = ring[i & mask];
        lastMissing = setBar(bar, i) ? i : lastMissing;
        if (i == from || i % AnchorInterval == 0) {
            sumWindow(w1, i);
            sumWindow(w2, i);
            sumWindow(w3, i);
            lastMissing = -1;
            for (int k = i - longest + 1; k <= i; ++k)
                lastMissing = ring[k & mask].Missing ? k : lastMissing;
        } else {
            slide(w1, bar, i);
            slide(w2, bar, i);
            slide(w3, bar, i);
        }
        out[i] = lastMissing > i - longest ? NaN : Checked((4 * ratio(w1) + 2 * ratio(w2) + ratio(w3)) / 7);
    }
}

void TUlcerIndexImpl::Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period)
{
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i) {
        Dest[i] = NaN;
        if (Period < 1 || i < Period)
            continue;
        double peak = Source[i - Period + 1], sum = 0;
        bool complete = Present(peak);
        for (int k = i - Period + 2; k <= i && complete; ++k) {
            const double v = Source[k];
            complete = Present(v);
            if (peak > v && peak != 0) {
                const double drawdown = (peak - v) / peak * 100;
                sum += drawdown * drawdown;
            } else {
                peak = v;
            }
        }
        if (complete)
            Dest[i] = Checked(std::sqrt(sum / Period));
    }
}

namespace {

// (S[i] - M) / (0.015 * mean absolute deviation of S over the window from
// its mean M). M is taken from the window itself: S[i] - M is small beside
// S, so a running mean would carry its rounding into the result. A window
// of equal sums has no deviation and gives the missing value, as does a
// window with a missing value.
template <class SumAt> double ChannelIndex(SumAt sumAt, int i, int Period)
{
    double sum = 0;
    for (int k = i - Period + 1; k <= i; ++k)
        sum += sumAt(k);
    const double mean = sum / Period, last = sumAt(i);
    if (!Present(mean))
        return NaN;
    double deviation = 0;
    bool flat = true;
    for (int k = 0; k < Period; ++k) {
        const double x = sumAt(i - k);
        deviation += std::fabs(x - mean);
        flat = flat && x == last;
    }
    return flat ? NaN : Divide(last - mean, 0.015 * (deviation / Period));
}

} // namespace

void IndMath::TCCIImpl::Calculate(const TDoubleArray& A, const TDoubleArray& B, const TDoubleArray& C,
                                  TDoubleArray& Dest, int Start, int BarCount, int Period)
{
    FAdd.Calculate(A, B, FSum, Start, BarCount);
    FAdd.Calculate(FSum, C, FSum, Start, BarCount);
    const auto sumAt = [this](int k) { return FSum[k]; };
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i)
        Dest[i] = Period >= 1 && i >= Period ? ChannelIndex(sumAt, i, Period) : NaN;
}

void New_IndMath::TCCIImpl::Calculate(const TDoubleArray& A, const TDoubleArray& B, const TDoubleArray& C,
                                      TDoubleArray& Dest, int Start, int BarCount, int Period)
{
    // Each bar's sum is read 2 * Period times: summed once, over the windows
    // of the bars asked for.
    const int first = Begin(Dest, BarCount, Start);
    GrowDoubleArray(FSum, BarCount);
    for (int k = std::max(0, first - std::max(Period, 1) + 1); k < BarCount; ++k)
        FSum[k] = A[k] + B[k] + C[k];
    const auto sumAt = [this](int k) { return FSum[k]; };
    for (int i = first; i < BarCount; ++i)
        Dest[i] = Period >= 1 && i >= Period ? ChannelIndex(sumAt, i, Period) : NaN;
}
