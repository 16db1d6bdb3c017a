#pragma once
// Momentum-type oscillators: momentum and rates of change, price and
// detrended oscillators, MACD, TRIX, relative strength and relative
// momentum, the ultimate oscillator, the commodity channel index and the
// ulcer index.
#include "indicators/MovingAverages.h"

// Source[i] - Source[i-Period].
class TMomentumImpl : public TIndicatorCalculator {
public:
    void Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period);
};

// (Source[i] / Source[i-Period] - 1) * 100.
class TRateOfChangeImpl : public TIndicatorCalculator {
public:
    void Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period);
};

class TPriceROCImpl : public TIndicatorCalculator {
public:
    void Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period);
};

// Change since the first bar of the series, in percent.
class TPerfomanceImpl : public TIndicatorCalculator {
public:
    void Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount);
};

// Simple average of FastPeriod minus simple average of SlowPeriod.
class TPriceOscilatorImpl : public TIndicatorCalculator {
public:
    void Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int FastPeriod,
                   int SlowPeriod);

private:
    TMovingAverageSimpleImpl FFastAverage, FSlowAverage;
    TDoubleArray FFast, FSlow;
};

// Exponential average of Period1 minus exponential average of Period2.
class TMACDImpl : public TIndicatorCalculator {
public:
    void Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period1, int Period2);

private:
    TMovingAverageExpImpl FAverage;
    TDoubleArray FFirst, FSecond;
};

// Source[i] minus the simple average of Period taken Period div 2 + 1 bars back.
class TDetrendedPriceOscillatorImpl : public TIndicatorCalculator {
public:
    void Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period);

private:
    TMovingAverageSimpleImpl FAverage;
    TDoubleArray FMean;
};

// One-bar change of a triple exponential average of the logarithm, * 10000.
class TTRIXImpl : public TIndicatorCalculator {
public:
    void Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period);

private:
    TMovingAverageExpImpl FAverage;
    TDoubleArray FLog, FE1, FE2, FE3;
};

// Wilder's relative strength index. Every call recomputes all bars from bar
// Period, with sums that start from zero at the start of each run.
class TRSIImpl : public TIndicatorCalculator {
public:
    void Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period);
};

// Relative momentum index over Period-bar moves.
class TRMIImpl : public TIndicatorCalculator {
public:
    void Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period);

private:
    TDoubleArray FUp, FDown;
};

// (4 * A1 + 2 * A2 + A3) / 7 of buying pressure over true range, from 0 to 1,
// where A is the ratio of the sums of each over its period. Missing while
// the longest window holds a bar without both.
class TUltimateOsctilatorImpl : public TIndicatorCalculator {
public:
    void Calculate(const TDoubleArray& Close, const TDoubleArray& High, const TDoubleArray& Low, TDoubleArray& Dest,
                   int Start, int BarCount, int Period1, int Period2, int Period3);

private:
    // One bar's buying pressure and true range, both 0 for a bar without them.
    struct TBar {
        double Pressure, Range;
        bool Missing;
    };
    std::vector<TBar> FRing; // the bars of the longest window, by bar modulo its size
    // The bar after the last that FRing holds (-1 for none), and the
    // periods it was filled with.
    int FRingEnd = -1, FRingPeriods[3] = {};
};

// Root mean square of the drawdowns from the running peak of the window.
class TUlcerIndexImpl : public TIndicatorCalculator {
public:
    void Calculate(const TDoubleArray& Source, TDoubleArray& Dest, int Start, int BarCount, int Period);
};

namespace IndMath {

// Commodity channel index of the summed prices A + B + C; missing over a
// window of equal sums, which has no deviation.
class TCCIImpl : public TIndicatorCalculator {
public:
    void Calculate(const TDoubleArray& A, const TDoubleArray& B, const TDoubleArray& C, TDoubleArray& Dest, int Start,
                   int BarCount, int Period);

private:
    TAddArrayImpl FAdd;
    TDoubleArray FSum;
};

} // namespace IndMath

namespace New_IndMath {

// The same index of A[i] + B[i] + C[i], summed bar by bar.
class TCCIImpl : public TIndicatorCalculator {
public:
    void Calculate(const TDoubleArray& A, const TDoubleArray& B, const TDoubleArray& C, TDoubleArray& Dest, int Start,
                   int BarCount, int Period);

private:
    TDoubleArray FSum;
};

} // namespace New_IndMath
