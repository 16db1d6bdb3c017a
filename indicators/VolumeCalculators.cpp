#include "indicators/VolumeCalculators.h"

#include "indicators/CalculatorSupport.h"
#include "indicators/ExpAverage.h"

using namespace calc;

void TAccumDistImpl::Calculate(const TDoubleArray& Open, const TDoubleArray& Close, const TDoubleArray& Low,
                               const TDoubleArray& High, const TDoubleArray& Weight, TDoubleArray& Dest, int Start,
                               int BarCount)
{
    const int first = Begin(Dest, BarCount, Start);
    double t = first > 0 ? Dest[first - 1] : 0;
    // An infinite total stays infinite or turns missing, so the test for it
    // can stay out of the chain of additions.
    for (int i = first; i < BarCount; ++i) {
        const double range = High[i] - Low[i];
        const double add = (Close[i] - Open[i]) / range * Weight[i];
        t += range > 0 && Present(add) ? add : 0;
        Dest[i] = Checked(t);
    }
}

void TChaikinOscilatorImpl::Calculate(const TDoubleArray& Open, const TDoubleArray& Close, const TDoubleArray& Low,
                                      const TDoubleArray& High, const TDoubleArray& Volume, TDoubleArray& Dest,
                                      int Start, int BarCount, int FastPeriod, int SlowPeriod)
{
    FAccumDist.Calculate(Open, Close, Low, High, Volume, FLine, Start, BarCount);
    Start = Begin(Dest, BarCount, Start);
    GrowDoubleArray(FFast, BarCount);
    GrowDoubleArray(FSlow, BarCount);
    if (FastPeriod < 1 || SlowPeriod < 1) {
        FillMissing(Dest, Start, BarCount);
        return;
    }
    // Both averages in one pass over the line.
    const double* line = FLine.data();
    const auto source = [line](int k) { return line[k]; };
    TExpAverage fast(FastPeriod), slow(SlowPeriod);
    fast.Restore(source, FFast.data(), Start);
    slow.Restore(source, FSlow.data(), Start);
    for (int i = Start; i < BarCount; ++i) {
        FFast[i] = fast.Step(line[i]);
        FSlow[i] = slow.Step(line[i]);
        Dest[i] = FFast[i] - FSlow[i];
    }
}

void TOnBalanceVolumeImpl::Calculate(const TDoubleArray& Close, const TDoubleArray& Volume, TDoubleArray& Dest,
                                     int Start, int BarCount)
{
    const int first = Begin(Dest, BarCount, Start);
    double t = first > 0 ? Dest[first - 1] : 0;
    double c1 = first > 0 ? Close[first - 1] : NaN;
    for (int i = first; i < BarCount; ++i) {
        const double c = Close[i];
        if (Present(c) && Present(c1) && Present(Volume[i])) {
            if (c > c1)
                t += Volume[i];
            else if (c < c1)
                t -= Volume[i];
        }
        Dest[i] = t;
        c1 = c;
    }
}

void TPriceVolumeTrendImpl::Calculate(const TDoubleArray& Close, const TDoubleArray& Volume, TDoubleArray& Dest,
                                      int Start, int BarCount)
{
    const int first = Begin(Dest, BarCount, Start);
    GrowDoubleArray(FTotals, BarCount);
    // The total of bar i is Dest[i] where that is present and FTotals[i]
    // where it is not, so the totals array is written only on such bars.
    double t = first == 0 ? 0 : Present(Dest[first - 1]) ? Dest[first - 1] : FTotals[first - 1];
    const double *close = Close.data(), *volume = Volume.data();
    for (int i = std::max(first, 1); i < BarCount; ++i) {
        const double c1 = close[i - 1];
        const double add = (close[i] - c1) / c1 * volume[i];
        const bool counts = c1 != 0 && Present(add);
        t = counts ? Checked(t + add) : t;
        Dest[i] = counts ? t : NaN;
        if (!Present(Dest[i]))
            FTotals[i] = t;
    }
    if (first == 0 && BarCount > 0) {
        Dest[0] = NaN;
        FTotals[0] = 0;
    }
}

void TMFIImpl::Calculate(const TDoubleArray& Low, const TDoubleArray& High, const TDoubleArray& Volume,
                         TDoubleArray& Dest, int Start, int BarCount)
{
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i)
        Dest[i] = Volume[i] > 0 ? Checked((High[i] - Low[i]) / Volume[i] * 100) : NaN;
}

void TEaseOfMovementImpl::Calculate(const TDoubleArray& Low, const TDoubleArray& High, const TDoubleArray& Volume,
                                    TDoubleArray& Dest, int Start, int BarCount)
{
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i) {
        if (i == 0) {
            Dest[i] = NaN;
            continue;
        }
        const double range = High[i] - Low[i];
        const double move = (High[i] + Low[i]) / 2 - (High[i - 1] + Low[i - 1]) / 2;
        Dest[i] = range == 0 ? 0 : Divide(move * range * 1000000, Volume[i]);
    }
}

void TWilliamsADImpl::Calculate(const TDoubleArray& Close, const TDoubleArray& High, const TDoubleArray& Low,
                                TDoubleArray& Dest, int Start, int BarCount)
{
    const int first = Begin(Dest, BarCount, Start);
    for (int i = first; i < BarCount; ++i) {
        if (i == 0) {
            Dest[i] = 0;
            continue;
        }
        const double c = Close[i], c1 = Close[i - 1];
        double add = 0;
        if (c > c1)
            add = c - Min(c1, Low[i]);
        else if (c < c1)
            add = -(Max(c1, High[i]) - c);
        Dest[i] = Present(add) ? Dest[i - 1] + add : Dest[i - 1];
    }
}

void TNVIImpl::Calculate(const TDoubleArray& Price, const TDoubleArray& Volume, TDoubleArray& Dest, int Start,
                         int BarCount)
{
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i) {
        if (i == 0) {
            Dest[i] = 0;
            continue;
        }
        double t = Dest[i - 1];
        if (Volume[i] < Volume[i - 1]) {
            const double change = Divide(Price[i] - Price[i - 1], Price[i - 1]) * 100;
            if (Present(change))
                t += change;
        }
        Dest[i] = t;
    }
}

void TMoneyFlowImpl::Calculate(const TDoubleArray& Open, const TDoubleArray& Close, const TDoubleArray& Low,
                               const TDoubleArray& High, const TDoubleArray& Volume, TDoubleArray& Dest, int Start,
                               int BarCount, int Period)
{
    const int first = Begin(Dest, BarCount, Start);
    // The window is bars i - Period .. i, so bar Period + 1 is the first with one.
    const int from = Period < 0 || Period >= BarCount ? BarCount : std::max(first, Period + 1);
    FillMissing(Dest, first, from);
    if (from >= BarCount)
        return;
    const double *open = Open.data(), *high = High.data(), *low = Low.data(), *close = Close.data();
    const double* volume = Volume.data();
    double* out = Dest.data();
    const auto priceAt = [&](int k) { return AveragePrice(open[k], high[k], low[k], close[k]); };
    // The flow of bar k >= 1 (average price times volume) counts as positive
    // when its average price rose, else as negative; a missing flow counts
    // as 0 on both sides and is counted apart.
    const auto setFlow = [volume](TFlow& To, int k, double price, double previous) {
        const double flow = volume[k] * price;
        const bool present = Present(flow), rising = price > previous;
        const double f = present ? flow : 0;
        To.Positive = f * rising;
        To.Negative = f * !rising;
        To.Counts = (rising & (f != 0)) | (!rising & (f != 0)) << 1 | !present << 2;
    };
    // Each side keeps a running sum of the window's flows and the number of
    // its flows that are not 0 (a side without any is exactly 0). A bar adds
    // its flow and the bar leaving the window, whose flow the window still
    // holds, takes its own off. The sums are taken afresh from the window at
    // the first bar of a call and at fixed bars, which keeps their rounding
    // below a unit in the 13th digit of the index.
    const size_t length = size_t(Period) + 1;
    if (FWindow.size() < length)
        FWindow.resize(length);
    TFlow* window = FWindow.data();
    double positive = 0, negative = 0;
    int positiveCount = 0, negativeCount = 0, missing = 0;
    // The sums of the window that ends at the bar in Slot.
    const auto sumWindow = [&](size_t Slot) {
        positive = negative = 0;
        positiveCount = negativeCount = missing = 0;
        for (size_t k = 0, s = Slot + 1; k < length; ++k, ++s) {
            const TFlow& f = window[s < length ? s : s - length];
            positive += f.Positive;
            negative += f.Negative;
            positiveCount += f.Counts & 1;
            negativeCount += f.Counts >> 1 & 1;
            missing += f.Counts >> 2;
        }
    };
    // Bar k's flow is in slot k modulo the length; the bars before From
    // fill all slots but From's.
    size_t slot = size_t(from) % length; // of bar i in the window
    double previous = priceAt(from - Period - 1);
    for (int k = from - Period, s = slot + 1 == length ? 0 : int(slot) + 1; k < from; ++k) {
        const double price = priceAt(k);
        setFlow(window[s], k, price, previous);
        previous = price;
        s = s + 1 == int(length) ? 0 : s + 1;
    }
    for (int i = from; i < BarCount; ++i) {
        const double price = priceAt(i);
        TFlow& f = window[slot];
        const double gonePositive = f.Positive, goneNegative = f.Negative;
        const int goneCounts = f.Counts;
        setFlow(f, i, price, previous);
        previous = price;
        if (i == from || i % AnchorInterval == 0) {
            sumWindow(slot);
        } else {
            positive = positive + f.Positive - gonePositive;
            negative = negative + f.Negative - goneNegative;
            positiveCount += (f.Counts & 1) - (goneCounts & 1);
            negativeCount += (f.Counts >> 1 & 1) - (goneCounts >> 1 & 1);
            missing += (f.Counts >> 2) - (goneCounts >> 2);
        }
        slot = slot + 1 == length ? 0 : slot + 1;
        const double p = positiveCount == 0 ? 0 : positive, n = negativeCount == 0 ? 0 : negative;
        // 100 - 100 / (1 + p / n) with one division, and 100 where n is 0.
        out[i] = missing > 0 || (p == 0 && n == 0) ? NaN : Checked(100 * p / (p + n));
    }
}

void THPIImpl::Calculate(const TDoubleArray& OpenInterest, const TDoubleArray& High, const TDoubleArray& Low,
                         const TDoubleArray& Volume, TDoubleArray& Dest, int Start, int BarCount, double Multiplier,
                         double Smoothing)
{
    const int first = Begin(Dest, BarCount, Start);
    GrowDoubleArray(FIndex, BarCount);
    const bool interest = !OpenInterest.empty() && OpenInterest.size() >= static_cast<size_t>(BarCount);
    // FIndex[i] is the unscaled index; missing where the bar has no value,
    // and the next bar with one starts the index afresh.
    for (int i = first; i < BarCount; ++i) {
        Dest[i] = FIndex[i] = NaN;
        if (i == 0 || !interest)
            continue;
        const double m = Min(OpenInterest[i], OpenInterest[i - 1]);
        if (!Present(m))
            continue;
        if (m == 0) {
            FIndex[i] = 0;
        } else {
            const double h = 2 * std::fabs(OpenInterest[i] - OpenInterest[i - 1]) / m;
            const double mean = (High[i] + Low[i]) / 2, mean1 = (High[i - 1] + Low[i - 1]) / 2;
            const double f = Checked((mean - mean1) * Multiplier * Volume[i] * (mean > mean1 ? 1 + h : 1 - h));
            if (!Present(f))
                continue;
            const double x1 = FIndex[i - 1];
            FIndex[i] = i == 1 || !Present(x1) ? f : Checked(x1 + (f - x1) * Smoothing);
        }
        Dest[i] = FIndex[i] / 100000;
    }
}

void TArmsIndexImpl::Calculate(const TDoubleArray& A, const TDoubleArray& B, const TDoubleArray& D,
                               const TDoubleArray& C, TDoubleArray& Dest, int Start, int BarCount)
{
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i)
        Dest[i] = B[i] != 0 && C[i] != 0 && D[i] != 0 ? Checked((A[i] / D[i]) / (B[i] / C[i])) : NaN;
}
