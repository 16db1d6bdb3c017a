#include "indicators/VolumeCalculators.h"

#include "indicators/CalculatorSupport.h"
#include "indicators/ExpAverage.h"

#include <bit>
#include <cstdint>

void TAccumDistImpl::Calculate(const TDoubleArray& Open, const TDoubleArray& Close, const TDoubleArray& Low,
                               const TDoubleArray& High, const TDoubleArray& Weight, TDoubleArray& Dest, int Start,
                               int BarCount)
{
    const int first = calc::Begin(Dest, BarCount, Start);
    double t = first > 0 ? Dest[first - 1] : 0;
    // An infinite total stays infinite or turns missing, so the test for it
    // can stay out of the chain of additions.
    for (int i = first; i < BarCount; ++i) {
        const double range = High[i] - Low[i];
        const double add = (Close[i] - Open[i]) / range * Weight[i];
        t += range > 0 && calc::Present(add) ? add : 0;
        Dest[i] = calc::Checked(t);
    }
}

void TChaikinOscilatorImpl::Calculate(const TDoubleArray& Open, const TDoubleArray& Close, const TDoubleArray& Low,
                                      const TDoubleArray& High, const TDoubleArray& Volume, TDoubleArray& Dest,
                                      int Start, int BarCount, int FastPeriod, int SlowPeriod)
{
    const int first = calc::Begin(Dest, BarCount, Start);
    if (FastPeriod < 1 || SlowPeriod < 1) {
        calc::FillMissing(Dest, first, BarCount);
        return;
    }
    if (first >= BarCount)
        return;
    if (FastPeriod != FFastPeriod || SlowPeriod != FSlowPeriod) {
        FFastPeriod = FastPeriod;
        FSlowPeriod = SlowPeriod;
        FCheckpoints.clear();
        FEnd = -1;
    }
    const double *open = Open.data(), *high = High.data(), *low = Low.data(), *close = Close.data();
    const double* volume = Volume.data();
    double* out = Dest.data();
    // Bar i's step: the accumulation/distribution line (the total of
    // TAccumDistImpl) and both averages of it in one pass.
    const auto step = [open, high, low, close, volume](TState& s, int i) {
        const double range = high[i] - low[i];
        const double add = (close[i] - open[i]) / range * volume[i];
        s.Total += range > 0 && calc::Present(add) ? add : 0;
        const double line = calc::Checked(s.Total);
        const double fast = s.Fast.Step(line);
        return fast - s.Slow.Step(line);
    };
    // The state before bar First: kept from the call before when it ended
    // there or one bar later (a tick), else the checkpoint at or before it
    // stepped on to it. Only checkpoints at or before First stay valid; the
    // bars stepped over add those that are missing.
    const size_t valid = std::min(FCheckpoints.size(), size_t(first / CheckpointInterval) + 1);
    FCheckpoints.resize(valid);
    TState s;
    const auto checkpoint = [this, &s](int k) {
        if (k % CheckpointInterval == 0 && size_t(k / CheckpointInterval) == FCheckpoints.size())
            FCheckpoints.push_back(s);
    };
    if (FEnd == first) {
        s = FEndState;
    } else if (FEnd == first + 1) {
        s = FLastState;
    } else {
        s = valid == 0 ? TState{0, TExpAverage(FastPeriod), TExpAverage(SlowPeriod)} : FCheckpoints.back();
        for (int k = valid == 0 ? 0 : int(valid - 1) * CheckpointInterval; k < first; ++k) {
            checkpoint(k);
            step(s, k);
        }
    }
    // Stepped a checkpoint interval at a time, so the bars between
    // checkpoints go without tests; the state before the last bar is kept
    // for a tick that redoes it.
    int i = first;
    while (i < BarCount - 1) {
        checkpoint(i);
        const int end = std::min(BarCount - 1, (i / CheckpointInterval + 1) * CheckpointInterval);
        for (; i < end; ++i)
            out[i] = step(s, i);
    }
    checkpoint(i);
    FLastState = s;
    out[i] = step(s, i);
    FEndState = s;
    FEnd = BarCount;
}

void TOnBalanceVolumeImpl::Calculate(const TDoubleArray& Close, const TDoubleArray& Volume, TDoubleArray& Dest,
                                     int Start, int BarCount)
{
    const int first = calc::Begin(Dest, BarCount, Start);
    double t = first > 0 ? Dest[first - 1] : 0;
    double c1 = first > 0 ? Close[first - 1] : NaN;
    for (int i = first; i < BarCount; ++i) {
        const double c = Close[i];
        if (calc::Present(c) && calc::Present(c1) && calc::Present(Volume[i])) {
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
    const int first = calc::Begin(Dest, BarCount, Start);
    GrowDoubleArray(FTotals, BarCount);
    // The total of bar i is Dest[i] where that is present and FTotals[i]
    // where it is not, so the totals array is written only on such bars.
    double t = first == 0 ? 0 : calc::Present(Dest[first - 1]) ? Dest[first - 1] : FTotals[first - 1];
    const double *close = Close.data(), *volume = Volume.data();
    for (int i = std::max(first, 1); i < BarCount; ++i) {
        const double c1 = close[i - 1];
        const double add = (close[i] - c1) / c1 * volume[i];
        const bool counts = c1 != 0 && calc::Present(add);
        t = counts ? calc::Checked(t + add) : t;
        Dest[i] = counts ? t : NaN;
        if (!calc::Present(Dest[i]))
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
    for (int i = calc::Begin(Dest, BarCount, Start); i < BarCount; ++i)
        Dest[i] = Volume[i] > 0 ? calc::Checked((High[i] - Low[i]) / Volume[i] * 100) : NaN;
}

void TEaseOfMovementImpl::Calculate(const TDoubleArray& Low, const TDoubleArray& High, const TDoubleArray& Volume,
                                    TDoubleArray& Dest, int Start, int BarCount)
{
    for (int i = calc::Begin(Dest, BarCount, Start); i < BarCount; ++i) {
        if (i == 0) {
            Dest[i] = NaN;
            continue;
        }
        const double range = High[i] - Low[i];
        const double move = (High[i] + Low[i]) / 2 - (High[i - 1] + Low[i - 1]) / 2;
        Dest[i] = range == 0 ? 0 : calc::Divide(move * range * 1000000, Volume[i]);
    }
}

void TWilliamsADImpl::Calculate(const TDoubleArray& Close, const TDoubleArray& High, const TDoubleArray& Low,
                                TDoubleArray& Dest, int Start, int BarCount)
{
    const int first = calc::Begin(Dest, BarCount, Start);
    for (int i = first; i < BarCount; ++i) {
        if (i == 0) {
            Dest[i] = 0;
            continue;
        }
        const double c = Close[i], c1 = Close[i - 1];
        double add = 0;
        if (c > c1)
            add = c - calc::Min(c1, Low[i]);
        else if (c < c1)
            add = -(calc::Max(c1, High[i]) - c);
        Dest[i] = calc::Present(add) ? Dest[i - 1] + add : Dest[i - 1];
    }
}

void TNVIImpl::Calculate(const TDoubleArray& Price, const TDoubleArray& Volume, TDoubleArray& Dest, int Start,
                         int BarCount)
{
    for (int i = calc::Begin(Dest, BarCount, Start); i < BarCount; ++i) {
        if (i == 0) {
            Dest[i] = 0;
            continue;
        }
        double t = Dest[i - 1];
        if (Volume[i] < Volume[i - 1]) {
            const double change = calc::Divide(Price[i] - Price[i - 1], Price[i - 1]) * 100;
            if (calc::Present(change))
                t += change;
        }
        Dest[i] = t;
    }
}

void TMoneyFlowImpl::Calculate(const TDoubleArray& Open, const TDoubleArray& Close, const TDoubleArray& Low,
                               const TDoubleArray& High, const TDoubleArray& Volume, TDoubleArray& Dest, int Start,
                               int BarCount, int Period)
{
    const int first = calc::Begin(Dest, BarCount, Start);
    // The window is bars i - Period .. i, so bar Period + 1 is the first with one.
    const int from = Period < 0 || Period >= BarCount ? BarCount : std::max(first, Period + 1);
    calc::FillMissing(Dest, first, from);
    if (from >= BarCount) {
        FWindowEnd = -1;
        return;
    }
    const double *open = Open.data(), *high = High.data(), *low = Low.data(), *close = Close.data();
    const double* volume = Volume.data();
    double* out = Dest.data();
    // The flow of bar k >= 1 (average price times volume) counts as positive
    // when its average price rose, else as negative. Rising is as often true
    // as not, so the flow goes to its side through a mask, not a branch.
    const auto priceAt = [open, high, low, close](int k) { return AveragePrice(open[k], high[k], low[k], close[k]); };
    const auto flowOf = [volume](int k, double price, double previous) {
        const uint64_t flow = std::bit_cast<uint64_t>(volume[k] * price), up = 0 - uint64_t(price > previous);
        return TFlow{std::bit_cast<double>(flow & up), std::bit_cast<double>(flow & ~up)};
    };
    // The bits of a flow without its sign: 0 for a flow of 0.
    constexpr uint64_t Magnitude = ~(uint64_t(1) << 63);
    const auto bits = [](double x) { return std::bit_cast<uint64_t>(x) & Magnitude; };
    // The flows of bars s - Period on at Flows, s the first bar of a run of
    // bars up to the next fixed bar: a run computes its flows first and then
    // its index from them. A call leaves the flows of its last Period + 1
    // bars at the front of FFlows, so that a call that goes on from its last
    // bar or re-runs that bar (a tick) finds those of the Period bars before
    // From there.
    const int length = Period + 1;
    if (FFlows.size() < size_t(length + calc::AnchorInterval))
        FFlows.resize(size_t(length + calc::AnchorInterval));
    TFlow* flows = FFlows.data();
    double previous;
    if (FWindowPeriod == Period && (FWindowEnd == from || FWindowEnd == from + 1)) {
        flows += FWindowEnd == from ? 1 : 0;
        previous = priceAt(from - 1);
    } else {
        previous = priceAt(from - Period - 1);
        for (int k = from - Period; k < from; ++k) {
            const double price = priceAt(k);
            flows[k - from + Period] = flowOf(k, price, previous);
            previous = price;
        }
    }
    // Each side keeps a running sum of the window's flows: a bar adds its
    // flow and takes off that of the bar leaving the window. The sums are
    // taken afresh from the window at the first bar of a run, which keeps
    // their rounding below a unit in the 13th digit of the index, and once a
    // missing flow has left the window (until then they are missing, and so
    // is the index). A side without a flow other than 0 since bar i - Period
    // is exactly 0 whatever its sum.
    int lastPositive = -1, lastNegative = -1;
    double positive = 0, negative = 0;
    // The sums of the window of bar i, whose flow is at Last, and its last
    // flows other than 0.
    const auto sumWindow = [&](const TFlow* Last, int i) {
        positive = negative = 0;
        for (int k = i - Period; k <= i; ++k) {
            const TFlow& f = Last[k - i];
            positive += f.Positive;
            negative += f.Negative;
            lastPositive = bits(f.Positive) != 0 ? k : lastPositive;
            lastNegative = bits(f.Negative) != 0 ? k : lastNegative;
        }
    };
    for (int s = from; s < BarCount;) {
        const int end = std::min(BarCount, (s / calc::AnchorInterval + 1) * calc::AnchorInterval);
        TFlow* run = flows + Period - s; // of bar k at run[k]
        for (int k = s; k < end; ++k) {
            const double price = priceAt(k);
            run[k] = flowOf(k, price, previous);
            previous = price;
        }
        // The index of bar i from the sums, once they hold its flow F.
        const auto index = [&](int i, const TFlow& f) {
            lastPositive = bits(f.Positive) != 0 ? i : lastPositive;
            lastNegative = bits(f.Negative) != 0 ? i : lastNegative;
            const int oldest = i - Period;
            const double p = lastPositive >= oldest ? positive : 0, n = lastNegative >= oldest ? negative : 0;
            // 100 - 100 / (1 + p / n) with one division: 100 where n is 0,
            // and missing where both are 0.
            out[i] = calc::Checked(100 * p / (p + n));
        };
        sumWindow(run + s, s);
        index(s, run[s]);
        for (int i = s + 1; i < end; ++i) {
            const TFlow f = run[i], &gone = run[i - length];
            if (!calc::Present(gone.Positive + gone.Negative)) {
                sumWindow(run + i, i);
            } else {
                positive += f.Positive - gone.Positive;
                negative += f.Negative - gone.Negative;
            }
            index(i, f);
        }
        if (end == BarCount)
            std::copy(run + end - length, run + end, FFlows.data());
        else // the flows of the Period bars before the next run
            std::copy(run + end - Period, run + end, flows);
        s = end;
    }
    FWindowEnd = BarCount;
    FWindowPeriod = Period;
}

void THPIImpl::Calculate(const TDoubleArray& OpenInterest, const TDoubleArray& High, const TDoubleArray& Low,
                         const TDoubleArray& Volume, TDoubleArray& Dest, int Start, int BarCount, double Multiplier,
                         double Smoothing)
{
    const int first = calc::Begin(Dest, BarCount, Start);
    GrowDoubleArray(FIndex, BarCount);
    const bool interest = !OpenInterest.empty() && OpenInterest.size() >= static_cast<size_t>(BarCount);
    // FIndex[i] is the unscaled index; missing where the bar has no value,
    // and the next bar with one starts the index afresh.
    for (int i = first; i < BarCount; ++i) {
        Dest[i] = FIndex[i] = NaN;
        if (i == 0 || !interest)
            continue;
        const double m = calc::Min(OpenInterest[i], OpenInterest[i - 1]);
        if (!calc::Present(m))
            continue;
        if (m == 0) {
            FIndex[i] = 0;
        } else {
            const double h = 2 * std::fabs(OpenInterest[i] - OpenInterest[i - 1]) / m;
            const double mean = (High[i] + Low[i]) / 2, mean1 = (High[i - 1] + Low[i - 1]) / 2;
            const double f = calc::Checked((mean - mean1) * Multiplier * Volume[i] * (mean > mean1 ? 1 + h : 1 - h));
            if (!calc::Present(f))
                continue;
            const double x1 = FIndex[i - 1];
            FIndex[i] = i == 1 || !calc::Present(x1) ? f : calc::Checked(x1 + (f - x1) * Smoothing);
        }
        Dest[i] = FIndex[i] / 100000;
    }
}

void TArmsIndexImpl::Calculate(const TDoubleArray& A, const TDoubleArray& B, const TDoubleArray& D,
                               const TDoubleArray& C, TDoubleArray& Dest, int Start, int BarCount)
{
    for (int i = calc::Begin(Dest, BarCount, Start); i < BarCount; ++i)
        Dest[i] = B[i] != 0 && C[i] != 0 && D[i] != 0 ? calc::Checked((A[i] / D[i]) / (B[i] / C[i])) : NaN;
}
