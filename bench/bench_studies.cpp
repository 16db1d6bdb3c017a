// The 32 classic studies on a chart of a million bars: a full recalculation
// through the chart's chain (every study told by its price series) beside
// calling the same calculators directly on the same arrays; and a tick on
// the last bar at 10,000 and 1,000,000 bars, which must cost the same.
#include "tests/chart/ChartFakes.h"
#include "tests/studies/StudyFixture.h"

#include "indicators/ArrayCalculators.h"
#include "indicators/IndicatorHelpers.h"
#include "indicators/MovingAverages.h"
#include "indicators/Oscillators.h"
#include "indicators/ParabolicSar.h"
#include "indicators/Regression.h"
#include "indicators/Stochastics.h"
#include "indicators/SwingIndex.h"
#include "indicators/Volatility.h"
#include "indicators/VolumeCalculators.h"
#include "indicators/studies/ClassicStudies.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

// Times the classic studies in three ways: through the chart's notifications, as direct calculator
// calls, and one last-bar change at a time. Bench keeps one chart per bar count, and the direct
// run reads that chart's own series, so both sides work on identical input. TDirect repeats the
// studies' calculations by hand, so a change to a study's parameters has to be made there too. The
// charts are built on first use, inside the benchmarks, which is why main calls ChartApp before
// running them.
constexpr int Million = 1000000;

// A chart with every classic study on its price series, one per bar count.
struct TStudyBench {
    std::unique_ptr<StudyChart> Chart;
    // Plain pointers that this struct does not delete. They stand in the order of
    // ClassicStudyClasses, which gives BM_EachStudyTick its index.
    std::vector<TChartIndicator*> Studies;
    std::vector<TFakeBar> Bars;

    explicit TStudyBench(int Count)
    {
        // Runs again for each new bar count, so repeated registration has to be harmless.
        RegisterClassicStudies();
        Chart = std::make_unique<StudyChart>();
        Bars = WalkBars(Count, 42);
        // The bars go in before any study is attached, so feeding them does not set off the
        // studies.
        Chart->Feed(Bars);
        for (const TChartIndicatorClass* cls : ClassicStudyClasses()) {
            TChartIndicator* s = cls->CreateNamed(Chart->chart.get(), {});
            s->SetSource(0, Chart->series);
            Studies.push_back(s);
        }
    }
};

// Builds on first request and then returns the same chart, so a benchmark that alters its bars
// must put them back for the next one.
TStudyBench& Bench(int Count)
{
    static std::map<int, std::unique_ptr<TStudyBench>> benches;
    auto& b = benches[Count];
    if (!b)
        b = std::make_unique<TStudyBench>(Count);
    return *b;
}

void BM_StudiesFullRecalculation(benchmark::State& state)
{
    TStudyBench& b = Bench(static_cast<int>(state.range(0)));
    for (auto _ : state)
        b.Chart->series->NotifyDataChanged(0);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same calculators with the same parameters, written into plain arrays.
struct TDirect {
    TChaikinOscilatorImpl Chaikin;
    TMomentumImpl Momentum;
    // Separate objects of one class, so that no average shares with another whatever a calculator
    // keeps between calls.
    TMovingAverageSimpleImpl Average, StochD, CciFast, CciSlow, TypicalAverage;
    TOnBalanceVolumeImpl Obv;
    TPriceOscilatorImpl PriceOsc;
    TRateOfChangeImpl Roc;
    TRSIImpl Rsi;
    TStochasticImpl StochK;
    TSwingIndexImpl Swing;
    TAccumSwingIndexImpl AccumSwing;
    TAccumDistImpl AccumDist;
    TBollingerBandImpl BandTop, BandBottom, WidthA, WidthB, WidthC;
    IndMath::TCCIImpl Cci;
    TDetrendedPriceOscillatorImpl Dpo;
    TEaseOfMovementImpl Ease;
    TMassIndexImpl Mass;
    TMovingAverageExpImpl MassAverage;
    TMFIImpl Mfi;
    TParabolicImpl Sar;
    THighestImpl ChannelTop;
    TLowestImpl ChannelBottom;
    TPriceVolumeTrendImpl Pvt;
    TLinearRegValueImpl Tsf;
    TTRIXImpl Trix;
    TUlcerIndexImpl Ulcer;
    TUltimateOsctilatorImpl Ultimate;
    TVolatilityImpl Volatility;
    TVolatilityChaikinsImpl ChaikinVolatility;
    TWilliamsADImpl WilliamsAD;
    TWilliamsRImpl WilliamsR;
    // Run takes 42 of these 48 arrays. The index is not checked, so adding more than six outputs
    // needs a larger count. The vector is never resized, so references into it hold throughout
    // Run.
    std::vector<TDoubleArray> Out = std::vector<TDoubleArray>(48);

    void Run(const TSymbolDataList& d, int n)
    {
        int o = 0;
        // Hands out the next array at each call. As the counter starts at 0 in every Run, each
        // result returns to the array it had before, already grown; the order of the calls
        // therefore decides which array belongs to which result.
        auto out = [&]() -> TDoubleArray& { return Out[static_cast<size_t>(o++)]; };
        Chaikin.Calculate(d.Open, d.Close, d.Low, d.High, d.Volume, out(), 0, n, 3, 13);
        Momentum.Calculate(d.Close, out(), 0, n, 10);
        Average.Calculate(d.Close, out(), 0, n, 9);
        Obv.Calculate(d.Close, d.Volume, out(), 0, n);
        PriceOsc.Calculate(d.High, out(), 0, n, 5, 35);
        Roc.Calculate(d.Close, out(), 0, n, 10);
        Rsi.Calculate(d.Close, out(), 0, n, 14);
        TDoubleArray& volume = out();
        // The array must have n elements first, because std::copy writes over existing elements
        // and does not add any.
        GrowDoubleArray(volume, n);
        std::copy(d.Volume.begin(), d.Volume.begin() + n, volume.begin());
        // Kept by name because the next average reads it, so %K has to be calculated before %D.
        TDoubleArray& k = out();
        StochK.Calculate(d.Close, d.Low, d.High, k, 0, n, 5, 14);
        StochD.Calculate(k, out(), 0, n, 5);
        Swing.Calculate(d.Open, d.Close, d.Low, d.High, out(), 0, n);
        AccumSwing.Calculate(d.Open, d.Close, d.Low, d.High, out(), 0, n);
        AccumDist.Calculate(d.Open, d.Close, d.Low, d.High, d.Volume, out(), 0, n);
        BandTop.Calculate(d.Close, out(), 0, n, 2, 9, 0);
        // The lower band is the same calculation with the deviations negated.
        BandBottom.Calculate(d.Close, out(), 0, n, -2, 9, 0);
        // One result feeds both averages below, so it is calculated once and before them.
        TDoubleArray& cci = out();
        Cci.Calculate(d.Close, d.Low, d.High, cci, 0, n, 20);
        CciFast.Calculate(cci, out(), 0, n, 10);
        CciSlow.Calculate(cci, out(), 0, n, 20);
        Dpo.Calculate(d.Close, out(), 0, n, 14);
        Ease.Calculate(d.Low, d.High, d.Volume, out(), 0, n);
        Mass.Calculate(d.Low, d.High, out(), 0, n, 9, 25);
        MassAverage.Calculate(d.Close, out(), 0, n, 9);
        Mfi.Calculate(d.Low, d.High, d.Volume, out(), 0, n);
        Sar.Calculate(d.Low, d.High, d.Close, out(), 0, n, 0.02, 0.2);
        ChannelTop.Calculate(d.High, out(), 0, n, 9, 0);
        ChannelBottom.Calculate(d.Low, out(), 0, n, 9, 0);
        Pvt.Calculate(d.Close, d.Volume, out(), 0, n);
        Tsf.Calculate(d.Close, out(), 0, n, 7, 5);
        Trix.Calculate(d.Close, out(), 0, n, 18);
        TDoubleArray& typical = out();
        // Grown by hand, as the loop writes by index. High 12, low 9 and close 12 give 11, and the
        // average after the loop reads the finished array.
        GrowDoubleArray(typical, n);
        for (int i = 0; i < n; ++i)
            typical[static_cast<size_t>(i)] = (d.High[i] + d.Low[i] + d.Close[i]) / 3;
        TypicalAverage.Calculate(typical, out(), 0, n, 14);
        Ulcer.Calculate(d.Close, out(), 0, n, 20);
        Ultimate.Calculate(d.Close, d.High, d.Low, out(), 0, n, 7, 14, 28);
        Volatility.Calculate(d.Close, d.High, d.Low, out(), 0, n, 10);
        ChaikinVolatility.Calculate(d.High, d.Low, out(), 0, n, 10, 10);
        WilliamsAD.Calculate(d.Close, d.High, d.Low, out(), 0, n);
        WilliamsR.Calculate(d.Close, d.High, d.Low, out(), 0, n, 14);
        // The declarators are evaluated from left to right, so these are four successive arrays.
        TDoubleArray &a = out(), &b = out(), &c = out(), &width = out();
        WidthA.Calculate(d.Close, a, 0, n, 2, 20, 0);
        WidthB.Calculate(d.Close, b, 0, n, -2, 20, 0);
        // Zero deviations leave the middle line, which the width is divided by.
        WidthC.Calculate(d.Close, c, 0, n, 0, 20, 0);
        GrowDoubleArray(width, n);
        for (int i = 0; i < n; ++i)
            width[static_cast<size_t>(i)] = c[i] != 0 ? (a[i] - b[i]) / c[i] * 100 : NaN;
        TDoubleArray& intensity = out();
        GrowDoubleArray(intensity, n);
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            const double range = d.High[i] - d.Low[i];
            // A bar without range would divide by zero; it adds nothing, and the running sum is
            // still stored for it.
            if (range != 0) {
                const double up = d.Close[i] - d.Low[i], down = d.High[i] - d.Close[i];
                // With low 10, high 14, close 13 and volume 100, up is 3 and down is 1, so the bar
                // adds (9 - 1) / 4 * 100 = 200. A close in the middle of the range adds 0.
                sum += (up * up - down * down) / range * d.Volume[i];
            }
            intensity[static_cast<size_t>(i)] = sum;
        }
    }
};

void BM_CalculatorsDirect(benchmark::State& state)
{
    TStudyBench& b = Bench(static_cast<int>(state.range(0)));
    const TSymbolDataList& d = b.Chart->series->Data();
    TDirect direct;
    direct.Run(d, d.Count()); // the arrays grown, as the studies' are
    for (auto _ : state)
        direct.Run(d, d.Count());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The last bar changes its close; the price series tells the studies.
void BM_StudiesTick(benchmark::State& state)
{
    TStudyBench& b = Bench(static_cast<int>(state.range(0)));
    TSymbolDataList& d = b.Chart->series->Data();
    const int last = d.Count() - 1;
    const double close = d.Close[last];
    double step = 0.01;
    for (auto _ : state) {
        // The sign flips each time, so the close goes to 0.01 below the saved value, then 0.01
        // above, and no tick repeats the price before it.
        step = -step;
        d.Close[last] = close + step;
        b.Chart->series->NotifyDataChanged(last);
    }
    // Puts the shared chart's price back for the benchmarks that follow; the studies are not told,
    // so they keep the last tick's values until the next notification.
    d.Close[last] = close;
}

// One study's tick: which studies cost the same at every length.
void BM_EachStudyTick(benchmark::State& state)
{
    TStudyBench& b = Bench(static_cast<int>(state.range(1)));
    TChartIndicator* s = b.Studies[static_cast<size_t>(state.range(0))];
    // The arguments show just an index, so the class name is added to make the row readable.
    state.SetLabel(s->metaObject()->className());
    const int last = b.Chart->series->GetBarCount() - 1;
    for (auto _ : state)
        s->DataChanged(last);
}

} // namespace

BENCHMARK(BM_StudiesFullRecalculation)->Arg(Million)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_CalculatorsDirect)->Arg(Million)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_StudiesTick)->Arg(10000)->Arg(Million)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EachStudyTick)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 31, 1), {10000, Million}})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.05);

int main(int argc, char** argv)
{
    // Must come before the benchmarks run, which is why main is written out here instead of using
    // BENCHMARK_MAIN.
    ChartApp();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
