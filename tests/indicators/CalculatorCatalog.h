/*
 * Generates price series from a seed and wraps indicator calculators in a table of closures with
 * one signature. MakeBars supplies the input, AllCases the table, and a case's Make returns a TRun
 * that owns a new calculator, so whatever that object remembers carries over from one call of the
 * closure to the next. The caller owns the output arrays, and an incremental run needs the same
 * TRun and the same TOutputs from its first call to its last. Whole-number parameters are read
 * through P when the closure runs, not when the table is built, so an override must stay unchanged
 * for the length of a run.
 */
#pragma once
// Every calculator behind one shape, so that one harness drives them all:
// the property test (incremental runs equal the full run) and the
// benchmarks (full run and tick path) share this table.
#include "indicators/DirectionalMovement.h"
#include "indicators/IndicatorHelpers.h"
#include "indicators/Options.h"
#include "indicators/Oscillators.h"
#include "indicators/ParabolicSar.h"
#include "indicators/Regression.h"
#include "indicators/Stochastics.h"
#include "indicators/SwingIndex.h"
#include "indicators/TurningPoints.h"
#include "indicators/Volatility.h"
#include "indicators/VolumeCalculators.h"
#include "indicators/ZigZag.h"
#include "platform/Numeric.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace catalog {

// Column storage: index i means the same bar in all eight arrays, which MakeBars sizes alike.
struct TBars
{
    TDoubleArray Open, High, Low, Close, Volume, OpenInterest, Dates, Option;
    // Close stands for the length of every column, so code that fills a TBars by hand must keep
    // the columns equally long.
    int Count() const { return static_cast<int>(Close.size()); }
    // The pointers lead into this object, so they end with it and do not follow a copy. The order
    // matters: MakeBars picks one of the first six by index when it blanks a single value, so
    // Dates and Option have to stay behind the others.
    std::vector<TDoubleArray*> Columns()
    {
        return {&Open, &High, &Low, &Close, &Volume, &OpenInterest, &Dates, &Option};
    }
    // A const TBars has const members, whose addresses do not convert to plain pointers, hence
    // this second form in the same order.
    std::vector<const TDoubleArray*> Columns() const
    {
        return {&Open, &High, &Low, &Close, &Volume, &OpenInterest, &Dates, &Option};
    }
};

// A mean-reverting random walk of minute bars. With Rough set it holds whole missing bars,
// single missing values, flat runs (all prices and the volume repeated) and
// zero volumes.
inline TBars MakeBars(int Count, uint32_t Seed, bool Rough)
{
    // The seed fixes the series for a given Rough flag. The two flags do not share a series,
    // because Rough draws extra numbers from the first bar on. The distribution's algorithm is
    // left to the standard library, so exact values may differ between toolchains.
    std::mt19937 rng(Seed);
    std::uniform_real_distribution<double> u(0, 1);
    TBars b;
    for (TDoubleArray* c : b.Columns())
        c->resize(Count);
    // The walk lives in these locals, not in the columns, so a NaN or a zero written to an array
    // later never feeds into the next bar.
    double close = 100, interest = 5000;
    int flat = 0;
    for (int i = 0; i < Count; ++i) {
        // The step is 1/1440 of a day, so bar 720 is stamped 45000.5 and bar 1440 is 45001.
        b.Dates[i] = 45000 + i / 1440.0; // minute bars
        // Testing flat first keeps a new run from starting inside a running one and draws no
        // number there. The length is 2 to 13 bars: a draw of 0.5 gives 2 + 6 = 8.
        if (Rough && flat == 0 && u(rng) < 0.04)
            flat = 2 + static_cast<int>(u(rng) * 12);
        // Bar 0 has nothing to repeat. A run chosen there starts at bar 1 with its full length,
        // since the counter only drops inside this branch.
        if (flat > 0 && i > 0) {
            --flat;
            // Dates is left out so that time still advances through a flat run. Open interest and
            // Option are repeated along with the prices.
            for (TDoubleArray* c : b.Columns())
                if (c != &b.Dates)
                    (*c)[i] = (*c)[i - 1];
            // A copied NaN close would stretch one missing bar over the whole run, so such a bar
            // falls through and gets fresh prices, while still using up one step of the run. A NaN
            // in another column, Open for instance, is repeated as long as Close is present.
            if (!std::isnan(b.Close[i]))
                continue;
        }
        // The open lies within 1% of the previous close. The new close then moves by up to 2% of
        // the old one, plus 0.2% of the distance to 100: from 200 the pull is -0.2. The floor of 1
        // keeps prices positive.
        const double open = close * (1 + (u(rng) - 0.5) * 0.02);
        // Pulled back towards 100 so that a long series keeps a realistic level.
        close = std::max(1.0, close * (1 + (u(rng) - 0.5) * 0.04) + (100 - close) * 0.002);
        b.Open[i] = open;
        b.Close[i] = close;
        // High starts from the larger and Low from the smaller of open and close, so each new bar
        // is consistent before any value is blanked.
        b.High[i] = std::max(open, close) * (1 + u(rng) * 0.01);
        b.Low[i] = std::min(open, close) * (1 - u(rng) * 0.01);
        // Without Rough the short circuit skips the extra draw. A normal volume is a whole number
        // from 1000 to 9999.
        b.Volume[i] = Rough && u(rng) < 0.03 ? 0 : std::floor(1000 + u(rng) * 9000);
        // Steps run from -100 to 99, and the level is held at zero or above.
        interest = std::max(0.0, interest + std::floor((u(rng) - 0.5) * 200));
        // The zero goes into the column only; the next bar carries on from the kept level.
        b.OpenInterest[i] = Rough && u(rng) < 0.02 ? 0 : interest;
        b.Option[i] = close * (0.1 + u(rng) * 0.1);
        // Blanking comes last because it has to overwrite values already stored. Dates is spared,
        // so every bar keeps its time stamp even when all else is missing.
        if (Rough && u(rng) < 0.03) {
            for (TDoubleArray* c : b.Columns())
                if (c != &b.Dates)
                    (*c)[i] = NaN;
        } else if (Rough && u(rng) < 0.03) {
            // The draw is below 1, so the index is 0 to 5, Open to OpenInterest. Option goes
            // missing only with a whole bar and Dates never does.
            std::vector<TDoubleArray*> cols = b.Columns();
            (*cols[static_cast<size_t>(u(rng) * 6)])[i] = NaN;
        }
    }
    return b;
}

// The outputs of one calculator object.
struct TOutputs
{
    // A case fills D from index 0 upwards; entries at or past its DoubleOutputs are not touched by
    // it.
    TDoubleArray D[3];
    TIntArray I;
};

// Runs one calculator object over bars [0, BarCount) from Start.
using TRun = std::function<void(const TBars&, TOutputs&, int Start, int BarCount)>;

// An aggregate that Case fills by position, so the order of the fields is part of the contract
// with that function.
struct TCase
{
    // The name is what tells cases of one calculator type apart, such as Lowest and LowestAhead.
    std::string Name;
    int DoubleOutputs; // how many of TOutputs::D it writes
    bool IntOutput;    // whether it writes TOutputs::I
    bool Rescans;      // every call recomputes all bars
    // Each call creates a new object, but copies of the TRun it returns share that one object and
    // therefore its state.
    std::function<TRun()> Make; // a fresh calculator object
};

// T is named by the caller and must be default-constructible; F is deduced from the lambda.
// Outputs has to match the number of D arrays the lambda passes on, which the compiler does not
// check.
template <class T, class F> TCase Case(std::string Name, int Outputs, F f, bool Rescans = false)
{
    // Two closures are nested: the outer one is the factory and holds only f, the inner one holds
    // a calculator as well. The shared_ptr is there because std::function needs a copyable target,
    // and it spares T from having to be copyable.
    return {std::move(Name), Outputs, false, Rescans, [f] {
                auto c = std::make_shared<T>();
                return TRun([c, f](const TBars& b, TOutputs& o, int s, int n) { f(*c, b, o, s, n); });
            }};
}

// Reuses Case with no double outputs and then sets the flag, so Rescans stays false for these
// cases.
template <class T, class F> TCase IntCase(std::string Name, F f)
{
    TCase c = Case<T>(std::move(Name), 0, f);
    c.IntOutput = true;
    return c;
}

// Placeholder for cases that call a free function: Case still creates an object, and the lambda
// ignores it.
struct TNone
{
};

// Median price, a derived input that the moving averages of the studies use.
inline TDoubleArray Median(const TBars& b)
{
    // High sets the length, so Low must be at least as long. A NaN in either column makes the
    // median NaN for that bar.
    TDoubleArray m(b.High.size());
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = (b.High[i] + b.Low[i]) / 2;
    return m;
}

// The parameter every case reads through P in place of its own whole-number
// parameters, when a test sets one: extremes a study's parameter may hold.
inline std::optional<int>& ParameterOverride()
{
    // A static local of an inline function is one object for the whole program, so a value set in
    // one test reaches every later P call until it is reset to empty.
    static std::optional<int> value;
    return value;
}

// An override of 0 or below still counts as set; only an empty optional lets Value through. All P
// parameters of a case then get the same number: with 5 set, MACD runs with 5 and 5 in place of 12
// and 26.
inline int P(int Value)
{
    return ParameterOverride().value_or(Value);
}

// Builds a new table on each call; no calculator exists until a case's Make is called. Inputs are
// passed in the order each calculator takes them, which varies: CCI gets high, low, close and
// Stochastic gets close, low, high. All columns have one type, so a swapped pair would still
// compile.
inline std::vector<TCase> AllCases()
{
    using B = const TBars&;
    using O = TOutputs&;
    std::vector<TCase> v;
    // clang-format off
    // Array helpers and moving averages.
    v.push_back(Case<TAddArrayImpl>("AddArray", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.High, b.Low, o.D[0], s, n); }));
    v.push_back(Case<TSubArrayImpl>("SubArray", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.High, b.Low, o.D[0], s, n); }));
    v.push_back(Case<TAccumImpl>("Accum", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, o.D[0], s, n); }));
    v.push_back(Case<TSumImpl>("Sum", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, o.D[0], s, n, P(10)); }));
    v.push_back(Case<TLowestImpl>("Lowest", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Low, o.D[0], s, n, P(14), P(0)); }));
    // The last argument is 2 here, 0 for Lowest and -3 for LowestAhead, so the table covers a
    // positive, a zero and a negative value.
    v.push_back(Case<THighestImpl>("HighestShifted", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.High, o.D[0], s, n, P(14), P(2)); }));
    v.push_back(Case<TLowestImpl>("LowestAhead", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Low, o.D[0], s, n, P(5), P(-3)); }));
    v.push_back(Case<TMovingAverageExpImpl>("MovingAverageExp", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, o.D[0], s, n, P(14)); }));
    v.push_back(Case<TMovingAverageSimpleImpl>("MovingAverageSimple", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, o.D[0], s, n, P(14)); }));
    v.push_back(Case<TMovingAverageTriangularImpl>("MovingAverageTriangular", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, o.D[0], s, n, P(10)); }));
    v.push_back(Case<TMovingAverageWeightedImpl>("MovingAverageWeighted", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, o.D[0], s, n, P(14)); }));
    // The second input column comes after the length here, not next to the first one as in most
    // calls.
    v.push_back(Case<TMovingAverageVolumeAdjustedImpl>("MovingAverageVolumeAdjusted", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, o.D[0], s, n, P(14), b.Volume); }));
    v.push_back(Case<TModifiedMovingAverageImpl>("ModifiedMovingAverage", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, o.D[0], s, n, P(14)); }));
    // Stochastic K is a free function, hence TNone and the unnamed first parameter.
    v.push_back(Case<TNone>("StochasticK", 1, [](auto&, B b, O o, int s, int n) { StochasticK(b.High, b.Low, b.Close, o.D[0], s, n, P(14)); }));
    // Oscillators.
    v.push_back(Case<TMomentumImpl>("Momentum", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, o.D[0], s, n, P(10)); }));
    v.push_back(Case<TRateOfChangeImpl>("RateOfChange", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, o.D[0], s, n, P(10)); }));
    v.push_back(Case<TPriceROCImpl>("PriceROC", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, o.D[0], s, n, P(10)); }));
    v.push_back(Case<TPerfomanceImpl>("Perfomance", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Open, o.D[0], s, n); }));
    v.push_back(Case<TPriceOscilatorImpl>("PriceOscilator", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, o.D[0], s, n, P(9), P(26)); }));
    v.push_back(Case<TMACDImpl>("MACD", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, o.D[0], s, n, P(12), P(26)); }));
    v.push_back(Case<TDetrendedPriceOscillatorImpl>("DetrendedPriceOscillator", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, o.D[0], s, n, P(20)); }));
    v.push_back(Case<TTRIXImpl>("TRIX", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, o.D[0], s, n, P(9)); }));
    // The trailing true sets Rescans, and this is the one case that does so. A harness that times
    // single ticks has to expect a cost that grows with the length of the series.
    v.push_back(Case<TRSIImpl>("RSI", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, o.D[0], s, n, P(14)); }, true));
    v.push_back(Case<TRMIImpl>("RMI", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, o.D[0], s, n, P(5)); }));
    v.push_back(Case<TUltimateOsctilatorImpl>("UltimateOscillator", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, b.High, b.Low, o.D[0], s, n, P(7), P(14), P(28)); }));
    v.push_back(Case<TUlcerIndexImpl>("UlcerIndex", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, o.D[0], s, n, P(14)); }));
    v.push_back(Case<IndMath::TCCIImpl>("CCI", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.High, b.Low, b.Close, o.D[0], s, n, P(20)); }));
    v.push_back(Case<New_IndMath::TCCIImpl>("CCI2", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.High, b.Low, b.Close, o.D[0], s, n, P(20)); }));
    v.push_back(Case<TStochasticImpl>("Stochastic", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, b.Low, b.High, o.D[0], s, n, P(14), P(3)); }));
    // Two output arrays go in side by side, so the count given to Case is 2.
    v.push_back(Case<TStdStochOscImpl>("StdStochOsc", 2, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.High, b.Low, b.Close, o.D[0], o.D[1], s, n, P(3), P(14), P(10)); }));
    v.push_back(Case<TFastStochOscImpl>("FastStochOsc", 2, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.High, b.Low, b.Close, o.D[0], o.D[1], s, n, P(14)); }));
    v.push_back(Case<TSlowStochOscImpl>("SlowStochOsc", 2, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.High, b.Low, b.Close, o.D[0], o.D[1], s, n, P(14)); }));
    v.push_back(Case<TPercentRImpl>("PercentR", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.High, b.Low, b.Close, o.D[0], s, n, P(14)); }));
    v.push_back(Case<TWilliamsRImpl>("WilliamsR", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, b.High, b.Low, o.D[0], s, n, P(14)); }));
    // Directional movement, range and volatility.
    v.push_back(Case<TTrueRangeImpl>("TrueRange", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, b.High, b.Low, o.D[0], s, n); }));
    v.push_back(Case<TDMIPlusImpl>("DMIPlus", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, b.High, b.Low, o.D[0], s, n, P(14)); }));
    v.push_back(Case<TDMIMinImpl>("DMIMin", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, b.High, b.Low, o.D[0], s, n, P(14)); }));
    v.push_back(Case<TDMIImpl>("DMI", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, b.High, b.Low, o.D[0], s, n, P(14)); }));
    v.push_back(Case<TADXImpl>("ADX", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, b.High, b.Low, o.D[0], s, n, P(14)); }));
    v.push_back(Case<TADXClassImpl>("ADXClass", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, b.High, b.Low, o.D[0], s, n, P(14)); }));
    v.push_back(Case<TADXRatingImpl>("ADXRating", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, b.High, b.Low, o.D[0], s, n, P(5)); }));
    v.push_back(Case<TATRImpl>("ATR", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.High, b.Low, b.Close, o.D[0], s, n, P(14)); }));
    // Close is passed twice because the calculator takes four input columns. The factor 1.5 does
    // not go through P, so an override leaves it alone.
    v.push_back(Case<TKeltnerChanImpl>("KeltnerChan", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, b.Close, b.High, b.Low, o.D[0], s, n, P(20), 1.5); }));
    v.push_back(Case<TVolatilityImpl>("Volatility", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, b.High, b.Low, o.D[0], s, n, P(14)); }));
    v.push_back(Case<TVolatilityChaikinsImpl>("VolatilityChaikins", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.High, b.Low, o.D[0], s, n, P(10), P(10)); }));
    v.push_back(Case<TPopStdDevImpl>("PopStdDev", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, o.D[0], s, n, P(20)); }));
    v.push_back(Case<TBollingerBandImpl>("BollingerBand", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, o.D[0], s, n, P(2), P(20), P(2)); }));
    // Runs the type of the case above with negative first and last parameters, under a name of its
    // own.
    v.push_back(Case<TBollingerBandImpl>("BollingerBandAhead", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, o.D[0], s, n, P(-2), P(20), P(-3)); }));
    v.push_back(Case<TMAPEImpl>("MAPE", 2, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.High, b.Low, o.D[0], o.D[1], s, n, P(10), P(3), 2.5, 2.5); }));
    v.push_back(Case<TMassIndexImpl>("MassIndex", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Low, b.High, o.D[0], s, n, P(9), P(25)); }));
    v.push_back(Case<TVolatilityExValImpl>("VolatilityExVal", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, b.High, b.Low, o.D[0], s, n, P(20), P(5)); }));
    // The one case that writes all three arrays of TOutputs::D.
    v.push_back(Case<TMAAImpl>("MAA", 3, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, b.High, b.Low, b.Close, o.D[0], o.D[1], o.D[2], s, n, P(10), P(20), P(30), P(5)); }));
    // Parabolic SAR, zig-zag, swing index.
    v.push_back(Case<TParabolicImpl>("Parabolic", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Low, b.High, b.Close, o.D[0], s, n, 0.02, 0.2); }));
    // The flag is a constant while the threshold goes through P, so an override changes the size
    // of the swing in both zig-zag cases but never their mode.
    v.push_back(Case<TZigZagImpl>("ZigZagPercent", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, o.D[0], s, n, P(3), true); }));
    v.push_back(Case<TZigZagImpl>("ZigZagPoints", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, o.D[0], s, n, P(2), false); }));
    v.push_back(Case<TSwingIndexImpl>("SwingIndex", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Open, b.Close, b.Low, b.High, o.D[0], s, n); }));
    v.push_back(Case<TAccumSwingIndexImpl>("AccumSwingIndex", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Open, b.Close, b.Low, b.High, o.D[0], s, n); }));
    // Volume, money flow, price transforms.
    v.push_back(Case<TAccumDistImpl>("AccumDist", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Open, b.Close, b.Low, b.High, b.Volume, o.D[0], s, n); }));
    v.push_back(Case<TChaikinOscilatorImpl>("ChaikinOscilator", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Open, b.Close, b.Low, b.High, b.Volume, o.D[0], s, n, P(3), P(10)); }));
    v.push_back(Case<TOnBalanceVolumeImpl>("OnBalanceVolume", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, b.Volume, o.D[0], s, n); }));
    v.push_back(Case<TPriceVolumeTrendImpl>("PriceVolumeTrend", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, b.Volume, o.D[0], s, n); }));
    v.push_back(Case<TMFIImpl>("MarketFacilitation", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Low, b.High, b.Volume, o.D[0], s, n); }));
    v.push_back(Case<TEaseOfMovementImpl>("EaseOfMovement", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Low, b.High, b.Volume, o.D[0], s, n); }));
    v.push_back(Case<TWilliamsADImpl>("WilliamsAD", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, b.High, b.Low, o.D[0], s, n); }));
    v.push_back(Case<TNVIImpl>("NVI", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, b.Volume, o.D[0], s, n); }));
    v.push_back(Case<TMoneyFlowImpl>("MoneyFlow", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Open, b.Close, b.Low, b.High, b.Volume, o.D[0], s, n, P(14)); }));
    v.push_back(Case<THPIImpl>("HPI", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.OpenInterest, b.High, b.Low, b.Volume, o.D[0], s, n, P(100), 0.1); }));
    v.push_back(Case<TArmsIndexImpl>("ArmsIndex", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, b.Open, b.Volume, b.OpenInterest, o.D[0], s, n); }));
    v.push_back(Case<TAvgPriceImpl>("AvgPrice", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Open, b.High, b.Low, b.Close, o.D[0], s, n); }));
    v.push_back(Case<TWeightedCloseImpl>("WeightedClose", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.High, b.Low, b.Close, o.D[0], s, n); }));
    // Regression, projection, turning points, options.
    v.push_back(Case<TLinearRegValueImpl>("LinearRegValue", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Close, o.D[0], s, n, P(0), P(14)); }));
    v.push_back(Case<TNone>("RegressionSlope", 1, [](auto&, B b, O o, int s, int n) { RegressionSlope(b.Close, o.D[0], s, n, P(14)); }));
    v.push_back(Case<TGetPLPUImpl>("GetPLPU", 2, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.High, b.Low, o.D[0], o.D[1], s, n, P(14)); }));
    v.push_back(Case<TProjBandsImpl>("ProjBands", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.High, b.Low, o.D[0], s, n, P(14)); }));
    v.push_back(Case<TProjOscImpl>("ProjOsc", 2, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.High, b.Low, b.Close, o.D[0], o.D[1], s, n, P(14), P(3)); }));
    v.push_back(Case<TSwingHighImpl>("SwingHigh", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.High, o.D[0], s, n, P(2), P(30), P(2)); }));
    v.push_back(Case<TSwingLowImpl>("SwingLow", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Low, o.D[0], s, n, P(2), P(30), P(1)); }));
    // Integer cases write o.I and leave the D arrays alone; the count of 0 and the flag from
    // IntCase say so.
    v.push_back(IntCase<TPivotHighImpl>("PivotHigh", [](auto& c, B b, O o, int s, int n) { c.Calculate(b.High, o.I, s, n, P(2), P(3), P(2), P(30)); }));
    v.push_back(IntCase<TPivotLowImpl>("PivotLow", [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Low, o.I, s, n, P(1), P(3), P(2), P(30)); }));
    // Reads only Dates, a column that is never NaN, so rough bars give it the same input as smooth
    // ones.
    v.push_back(IntCase<TNext3dFridayImpl>("Next3dFriday", [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Dates, o.I, s, n, P(2)); }));
    // An override replaces all five integers with one value at once; the boolean between them
    // stays as written.
    v.push_back(Case<TImpliedVolImpl>("ImpliedVol", 1, [](auto& c, B b, O o, int s, int n) { c.Calculate(b.Option, b.Close, b.Dates, o.D[0], s, n, P(12), P(2025), true, P(2), P(100), P(5)); }));
    // clang-format on
    return v;
}

} // namespace catalog
