// The show-me studies and paint bars over a million bars: a full
// calculation of each beside a plain simple-moving-average loop over the
// same closes, the measure their costs are given in (target: none above ten
// times the loop).
#include "tests/chart/ChartFakes.h"
#include "tests/studies/StudyFixture.h"

#include "indicators/studies/AdditionalStudy.h"
#include "indicators/studies/ExtendedStudies.h"
#include "indicators/studies/IndicatorRegistry.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Million = 1000000;

struct TAdditionalBench {
    StudyChart Chart;
    std::vector<TFakeBar> Bars = WalkBars(Million, 42);
    std::vector<TChartIndicator*> Studies;

    TAdditionalBench()
    {
        RegisterAllStudies();
        // Weekend gaps in the dates, as in real daily data.
        for (size_t i = 0; i < Bars.size(); ++i)
            Bars[i].date = 10000 + static_cast<double>(i / 5 * 7 + i % 5);
        Chart.Feed(Bars);
        for (const TChartIndicatorClass* cls : GetIndicatorClassList())
            if (cls->Category({}) != 0) {
                TChartIndicator* s = cls->CreateNamed(Chart.chart.get(), {});
                s->SetSource(0, Chart.series);
                Studies.push_back(s);
            }
    }
};

TAdditionalBench& Bench()
{
    static TAdditionalBench bench;
    return bench;
}

// The baseline: a running-sum average of ten closes into an array.
void BM_PlainSmaLoop(benchmark::State& state)
{
    const TDoubleArray& close = Bench().Chart.series->Data().Close;
    const int n = static_cast<int>(Bench().Bars.size());
    TDoubleArray out(static_cast<size_t>(n));
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            sum += close[static_cast<size_t>(i)];
            if (i >= 10)
                sum -= close[static_cast<size_t>(i - 10)];
            out[static_cast<size_t>(i)] = i >= 9 ? sum / 10 : NaN;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PlainSmaLoop)->Unit(benchmark::kMillisecond);

void BM_FullCalculation(benchmark::State& state)
{
    TChartIndicator* study = Bench().Studies.at(static_cast<size_t>(state.range(0)));
    state.SetLabel(study->GetName().toStdString());
    for (auto _ : state)
        study->Calculate(0);
    state.SetItemsProcessed(state.iterations() * Million);
}
BENCHMARK(BM_FullCalculation)->DenseRange(0, 32)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
