#pragma once
// Calculators that weigh price moves by volume or open interest.
#include "indicators/ExpAverage.h"
#include "indicators/MovingAverages.h"
#include "indicators/PriceTransforms.h"

// Running total of (Close - Open) / (High - Low) * Weight; a bar that lacks
// a value or has no range repeats the previous total.
class TAccumDistImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Open, const TDoubleArray& Close, const TDoubleArray& Low,
                   const TDoubleArray& High, const TDoubleArray& Weight, TDoubleArray& Dest, int Start, int BarCount);
};

// EMA(A/D, FastPeriod) - EMA(A/D, SlowPeriod), A/D weighted by volume; both
// averages run in one pass.
class TChaikinOscilatorImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Open, const TDoubleArray& Close, const TDoubleArray& Low,
                   const TDoubleArray& High, const TDoubleArray& Volume, TDoubleArray& Dest, int Start, int BarCount,
                   int FastPeriod, int SlowPeriod);

private:
    // The line's total and both averages before a bar.
    struct TState {
        double Total = 0;
        TExpAverage Fast, Slow;
    };
    // States before every CheckpointInterval-th bar, so that a call from
    // any bar steps over fewer than that many bars to its state.
    static constexpr int CheckpointInterval = 64;
    std::vector<TState> FCheckpoints;
    // The states before the last bar of the call before and after it, that
    // call's bar count and the periods of them all.
    TState FLastState, FEndState;
    int FEnd = -1, FFastPeriod = -1, FSlowPeriod = -1;
};

// Running total of the volume of up-closes minus that of down-closes.
class TOnBalanceVolumeImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Close, const TDoubleArray& Volume, TDoubleArray& Dest, int Start, int BarCount);
};

// Running total of the relative close change times volume. The total at a
// bar shown as missing is kept apart, so such bars do not break it.
class TPriceVolumeTrendImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Close, const TDoubleArray& Volume, TDoubleArray& Dest, int Start, int BarCount);

private:
    TDoubleArray FTotals;
};

// Market facilitation: (High - Low) / Volume * 100.
class TMFIImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Low, const TDoubleArray& High, const TDoubleArray& Volume, TDoubleArray& Dest,
                   int Start, int BarCount);
};

// Ease of movement: midpoint move times range times 10^6 over volume.
class TEaseOfMovementImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Low, const TDoubleArray& High, const TDoubleArray& Volume, TDoubleArray& Dest,
                   int Start, int BarCount);
};

// Williams' accumulation/distribution.
class TWilliamsADImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Close, const TDoubleArray& High, const TDoubleArray& Low, TDoubleArray& Dest,
                   int Start, int BarCount);
};

// Negative volume index: sums the percent price changes of bars whose volume fell.
class TNVIImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Price, const TDoubleArray& Volume, TDoubleArray& Dest, int Start, int BarCount);
};

// Money flow index over Period + 1 bars of average price times volume. The
// positive and negative flows of the window are running sums.
class TMoneyFlowImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& Open, const TDoubleArray& Close, const TDoubleArray& Low,
                   const TDoubleArray& High, const TDoubleArray& Volume, TDoubleArray& Dest, int Start, int BarCount,
                   int Period);

private:
    // One bar's flow as the sums of the window take it: the flow on its
    // side and 0 on the other; a missing flow is missing on one side.
    struct TFlow {
        double Positive, Negative;
    };
    std::vector<TFlow> FFlows; // the flows of the bars that a run of bars reads
    // The bar after the last whose flow the front of FFlows holds (-1 for
    // none), and the period it was filled with.
    int FWindowEnd = -1, FWindowPeriod = -1;
};

// Herrick payoff index, divided by 100000. The unscaled index is kept per
// bar; an empty OpenInterest gives missing values.
class THPIImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& OpenInterest, const TDoubleArray& High, const TDoubleArray& Low,
                   const TDoubleArray& Volume, TDoubleArray& Dest, int Start, int BarCount, double Multiplier,
                   double Smoothing);

private:
    TDoubleArray FIndex;
};

// Arms index (A / D) / (B / C).
class TArmsIndexImpl : public TIndicatorCalculator
{
public:
    void Calculate(const TDoubleArray& A, const TDoubleArray& B, const TDoubleArray& D, const TDoubleArray& C,
                   TDoubleArray& Dest, int Start, int BarCount);
};
