#pragma once
// The calculations of the extended studies behind the shape of the
// calculator catalog, so that the same harness drives them: the property
// test and the benchmarks. Two-source calculations read a second source made
// from the bars, which lacks every seventh date, through a date pairing.
#include "CalculatorCatalog.h"

#include "indicators/CandlePatterns.h"
#include "indicators/DatePairing.h"
#include "indicators/ExtendedStudyCalcs.h"
#include "indicators/PriceStructure.h"

#include <algorithm>
#include <memory>

namespace catalog {

// The second source: the bars whose index is not 3 modulo 7, with the open
// as its close and the volume halved.
struct TSecondSource {
    TDoubleArray Dates, Close, Volume;
    explicit TSecondSource(const TBars& b)
    {
        for (int j = 0; j < b.Count(); ++j) {
            if (j % 7 == 3)
                continue;
            Dates.push_back(b.Dates[j]);
            Close.push_back(b.Open[j]);
            Volume.push_back(b.Volume[j] / 2);
        }
    }
    int Count() const { return static_cast<int>(Dates.size()); }
};

// A two-source calculation: pairs the second source from Start and hands the
// paired close and volume to Run.
template <class T> struct TPairedRun {
    T Calc;
    TDatePairing Pairing;
    TIntArray Pairs;
    TDoubleArray Close, Volume;
    // The second source is made again only when the bars differ from the
    // last call's: the bars before the last never change between calls.
    std::unique_ptr<TSecondSource> Second;
    std::vector<double> SecondKey;
    void Pair(const TBars& b, int s, int n)
    {
        const int last = b.Count() - 1;
        std::vector<double> key = {double(b.Count())};
        if (last >= 0)
            key.insert(key.end(), {b.Dates[last], b.Open[last], b.Volume[last]});
        const auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
        if (!Second || !std::equal(key.begin(), key.end(), SecondKey.begin(), SecondKey.end(), same)) {
            Second = std::make_unique<TSecondSource>(b);
            SecondKey = key;
        }
        Pairing.Calculate(b.Dates, Second->Dates, Pairs, s, n, Second->Count());
        TakePaired(Pairs, Second->Close, Close, s, n);
        TakePaired(Pairs, Second->Volume, Volume, s, n);
    }
};

struct TCandleRun {
    TCandlePatternScanner Scanner;
    TCandlePatternSet Visible = TCandlePatternSet::All();
};

struct TDMIRun {
    TDMILinesImpl Calc;
    TDoubleArray Minus;
};

struct TAdaptiveRun {
    TAdaptiveLineImpl Calc;
    TIntArray Width;
};

struct TVolumeBarsRun {
    TVolumeBarsImpl Calc;
};

struct TArms {
    TArmsIndexImpl Index;
    TMovingAverageSimpleImpl Average;
};

inline std::vector<TCase> ExtendedCases()
{
    using B = const TBars&;
    using O = TOutputs&;
    std::vector<TCase> v;
    TCase candles = Case<TCandleRun>("CandlePatterns", 1, [](auto& c, B b, O o, int s, int n) {
        c.Scanner.Calculate(b.Open, b.High, b.Low, b.Close, o.D[0], o.I, s, n, P(5), P(5), P(2), c.Visible);
    });
    candles.IntOutput = true;
    v.push_back(candles);
    TCase candles3 = Case<TCandleRun>("CandlePatternsPeriods3", 1, [](auto& c, B b, O o, int s, int n) {
        c.Scanner.Calculate(b.Open, b.High, b.Low, b.Close, o.D[0], o.I, s, n, P(3), P(20), P(1), c.Visible);
    });
    candles3.IntOutput = true;
    v.push_back(candles3);
    v.push_back(Case<TDMIRun>("DMILines", 3, [](auto& c, B b, O o, int s, int n) {
        c.Calc.Calculate(b.Close, b.High, b.Low, o.D[0], c.Minus, o.D[1], o.D[2], s, n, P(14));
    }));
    v.push_back(Case<TMACDLinesImpl>("MACDLines", 3, [](auto& c, B b, O o, int s, int n) {
        c.Calculate(b.Close, o.D[0], o.D[1], o.D[2], s, n, P(12), P(26), P(9));
    }));
    TCase adaptive = Case<TAdaptiveRun>("AdaptiveLine", 2, [](auto& c, B b, O o, int s, int n) {
        c.Calc.Calculate(b.Close, b.High, b.Low, b.Close, o.D[0], o.I, c.Width, s, n, P(10), P(9), P(30), P(5));
        GrowDoubleArray(o.D[1], n);
        for (int i = s; i < n; ++i)
            o.D[1][i] = c.Width[i];
    });
    adaptive.IntOutput = true;
    v.push_back(adaptive);
    v.push_back(Case<TWeightedCloseLinesImpl>("WeightedCloseLines", 2, [](auto& c, B b, O o, int s, int n) {
        c.Calculate(b.High, b.Low, b.Close, o.D[0], o.D[1], s, n, P(14));
    }));
    TCase volumeBars = Case<TVolumeBarsRun>("VolumeBars", 2, [](auto& c, B b, O o, int s, int n) {
        c.Calc.Calculate(b.Volume, b.Close, o.D[0], o.D[1], o.I, s, n, P(20));
    });
    volumeBars.IntOutput = true;
    v.push_back(volumeBars);
    v.push_back(Case<TVolumeOscillatorImpl>("VolumeOscillator", 1, [](auto& c, B b, O o, int s, int n) {
        c.Calculate(b.Volume, o.D[0], s, n, P(14), P(34));
    }));
    v.push_back(Case<TKeltnerBandImpl>("KeltnerBand", 3, [](auto& c, B b, O o, int s, int n) {
        c.Calculate(b.Close, b.High, b.Low, b.Close, o.D[0], o.D[1], o.D[2], s, n, P(20), 1.5);
    }));
    v.push_back(Case<TPairedRun<TMcClellanImpl>>("McClellanPaired", 1, [](auto& c, B b, O o, int s, int n) {
        c.Pair(b, s, n);
        c.Calc.Calculate(b.Close, c.Close, o.D[0], s, n, P(19), P(39));
    }));
    v.push_back(Case<TPairedRun<TArms>>("ArmsPaired", 2, [](auto& c, B b, O o, int s, int n) {
        c.Pair(b, s, n);
        c.Calc.Index.Calculate(b.Close, b.Volume, c.Close, c.Volume, o.D[0], s, n);
        c.Calc.Average.Calculate(o.D[0], o.D[1], s, n, P(4));
    }));
    v.push_back(Case<TPairedRun<TImpliedVolImpl>>("ImpliedVolPaired", 1, [](auto& c, B b, O o, int s, int n) {
        c.Pair(b, s, n);
        c.Calc.Calculate(b.Option, c.Close, b.Dates, o.D[0], s, n, P(12), P(2025), false, P(2), P(100), P(5));
    }));
    v.push_back(Case<TPairedRun<TNone>>("RelativeStrengthPaired", 1, [](auto& c, B b, O o, int s, int n) {
        c.Pair(b, s, n);
        CompareSeries(b.Close, c.Close, o.D[0], s, n, coDivide);
    }));
    return v;
}

// Every calculator of the catalog and every extended calculation.
inline std::vector<TCase> EveryCase()
{
    std::vector<TCase> v = AllCases();
    for (TCase& c : ExtendedCases())
        v.push_back(std::move(c));
    return v;
}

} // namespace catalog
