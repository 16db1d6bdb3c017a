#include "indicators/VolumeCalculators.h"

#include "indicators/CalculatorSupport.h"

using namespace calc;

void TAccumDistImpl::Calculate(const TDoubleArray& Open, const TDoubleArray& Close, const TDoubleArray& Low,
                               const TDoubleArray& High, const TDoubleArray& Weight, TDoubleArray& Dest, int BarCount,
                               int Start)
{
    const int first = Begin(Dest, BarCount, Start);
    double t = first > 0 ? Dest[first - 1] : 0;
    for (int i = first; i < BarCount; ++i) {
        const double range = High[i] - Low[i];
        const double add = (Close[i] - Open[i]) / range * Weight[i];
        if (range > 0 && Present(add))
            t = Checked(t + add);
        Dest[i] = t;
    }
}

void TChaikinOscilatorImpl::Calculate(const TDoubleArray& Open, const TDoubleArray& Close, const TDoubleArray& Low,
                                      const TDoubleArray& High, const TDoubleArray& Volume, TDoubleArray& Dest,
                                      int BarCount, int FastPeriod, int SlowPeriod, int Start)
{
    FAccumDist.Calculate(Open, Close, Low, High, Volume, FLine, BarCount, Start);
    FAverage.Calculate(FLine, FFast, BarCount, FastPeriod, Start);
    FAverage.Calculate(FLine, FSlow, BarCount, SlowPeriod, Start);
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i)
        Dest[i] = FFast[i] - FSlow[i];
}

void TOnBalanceVolumeImpl::Calculate(const TDoubleArray& Close, const TDoubleArray& Volume, TDoubleArray& Dest,
                                     int BarCount, int Start)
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
                                      int BarCount, int Start)
{
    const int first = Begin(Dest, BarCount, Start);
    GrowDoubleArray(FTotals, BarCount);
    for (int i = first; i < BarCount; ++i) {
        Dest[i] = NaN;
        if (i == 0) {
            FTotals[i] = 0;
            continue;
        }
        const double c1 = Close[i - 1];
        const double add = c1 != 0 ? (Close[i] - c1) / c1 * Volume[i] : NaN;
        FTotals[i] = FTotals[i - 1];
        if (Present(add))
            Dest[i] = FTotals[i] = Checked(FTotals[i - 1] + add);
    }
}

void TMFIImpl::Calculate(const TDoubleArray& Low, const TDoubleArray& High, const TDoubleArray& Volume,
                         TDoubleArray& Dest, int BarCount, int Start)
{
    for (int i = Begin(Dest, BarCount, Start); i < BarCount; ++i)
        Dest[i] = Volume[i] > 0 ? Checked((High[i] - Low[i]) / Volume[i] * 100) : NaN;
}

void TEaseOfMovementImpl::Calculate(const TDoubleArray& Low, const TDoubleArray& High, const TDoubleArray& Volume,
                                    TDoubleArray& Dest, int BarCount, int Start)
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
                                TDoubleArray& Dest, int BarCount, int Start)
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

namespace {

// A running sum with Neumaier's compensation: the rounding of each addition
// is kept apart and added back, so adding and removing values for a million
// bars leaves no residue worth the name.
struct TCompensatedSum
{
    double Sum = 0, Error = 0;
    void Reset(double Value)
    {
        Sum = Value;
        Error = 0;
    }
    void Add(double x)
    {
        const double t = Sum + x;
        Error += std::fabs(Sum) >= std::fabs(x) ? (Sum - t) + x : (x - t) + Sum;
        Sum = t;
    }
    double Value() const { return Sum + Error; }
};

// The flows of one side of the money flow window, with the count of those
// that are not 0 (a side without any is exactly 0) and of missing ones.
struct TFlowSide
{
    TCompensatedSum Total;
    int NonZero = 0, Missing = 0;
    void Count(double Flow, int Sign)
    {
        if (!Present(Flow))
            Missing += Sign;
        else if (Flow != 0)
            NonZero += Sign;
    }
    void Add(double Flow)
    {
        Count(Flow, 1);
        if (Present(Flow))
            Total.Add(Flow);
    }
    void Remove(double Flow)
    {
        Count(Flow, -1);
        if (Present(Flow))
            Total.Add(-Flow);
    }
    double Value() const { return NonZero == 0 ? 0 : Total.Value(); }
};

} // namespace

void TMoneyFlowImpl::Calculate(const TDoubleArray& Open, const TDoubleArray& Close, const TDoubleArray& Low,
                               const TDoubleArray& High, const TDoubleArray& Volume, TDoubleArray& Dest, int Start,
                               int BarCount, int Period)
{
    FAvgPrice.Calculate(Open, High, Low, Close, FPrice, Start, BarCount);
    const int first = Begin(Dest, BarCount, Start);
    const double *price = FPrice.data(), *volume = Volume.data();
    // The flow of bar k >= 1 is positive when its average price rose.
    const auto rising = [price](int k) { return price[k] > price[k - 1]; };
    const auto flow = [price, volume](int k) { return volume[k] * price[k]; };
    // The window is bars i - Period .. i. Its two sums run from bar to bar
    // and are taken afresh from the window at the first bar of a call and at
    // fixed bars.
    TFlowSide positive, negative;
    bool fresh = true;
    for (int i = first; i < BarCount; ++i) {
        Dest[i] = NaN;
        if (Period < 0 || i <= Period)
            continue;
        if (fresh || i % AnchorInterval == 0) {
            positive = negative = TFlowSide();
            double up = 0, down = 0;
            for (int k = i - Period; k <= i; ++k) {
                TFlowSide& side = rising(k) ? positive : negative;
                side.Count(flow(k), 1);
                if (Present(flow(k)))
                    (&side == &positive ? up : down) += flow(k);
            }
            positive.Total.Reset(up);
            negative.Total.Reset(down);
            fresh = false;
        } else {
            (rising(i) ? positive : negative).Add(flow(i));
            const int gone = i - Period - 1;
            (rising(gone) ? positive : negative).Remove(flow(gone));
        }
        if (positive.Missing > 0 || negative.Missing > 0)
            continue;
        const double p = positive.Value(), n = negative.Value();
        if (p == 0 && n == 0)
            continue;
        Dest[i] = p > 0 && n == 0 ? 100 : Checked(100 - 100 / (1 + Divide(p, n)));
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
