// A study written in Java beside the same formula in C++: the average of
// the last ten closes of each bar, read bar by bar through the chart, over a
// million bars. The cost per bar of the Java study is that of its calls
// across the Java native interface.
#include "tests/chart/ChartFakes.h"
#include "tests/studies/StudyFixture.h"

#include <benchmark/benchmark.h>

#if defined(HV_JAVA_STUDIES) && defined(HV_BENCH_JVM)
#include "indicators/java/JavaIndicator.h"
#include "indicators/studies/IndicatorLines.h"

namespace {

constexpr int Million = 1000000;

struct TJavaBench {
    TJRE Runtime;
    StudyChart Chart;
    TJavaIndicator* Study = nullptr;

    TJavaBench()
    {
        Runtime.SetRoot(HV_BENCH_JVM);
        Runtime.SetClassPath(HV_BENCH_CLASSPATH);
        Runtime.Open();
        Chart.Feed(WalkBars(Million, 42));
        Study = TJavaIndicator::CreateNamed(Chart.chart.get(), "SmaStudy");
        Study->SetMaxBarsBack(10);
        Study->SetSource(0, Chart.series);
    }
};

TJavaBench& Bench()
{
    static TJavaBench bench;
    return bench;
}

void BM_JavaStudyAverage(benchmark::State& state)
{
    TJavaBench& b = Bench();
    for (auto _ : state)
        b.Study->Calculate(0);
    state.SetItemsProcessed(state.iterations() * Million);
}
BENCHMARK(BM_JavaStudyAverage)->Unit(benchmark::kMillisecond);

// The same formula here: per bar the ten closes read from the price series
// and the value set in a line of the study's kind.
void BM_CppSameFormula(benchmark::State& state)
{
    TJavaBench& b = Bench();
    TMainChart* series = b.Chart.series;
    auto* line = qobject_cast<TEquiParamsIndicatorLine*>(b.Study->GetLine(0));
    const int n = series->GetBarCount();
    for (auto _ : state) {
        for (int bar = 10; bar < n; ++bar) {
            double sum = 0;
            for (int k = bar - 9; k <= bar; ++k)
                sum += series->GetValue(k, 3);
            line->SetValue(bar, sum / 10);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Million);
}
BENCHMARK(BM_CppSameFormula)->Unit(benchmark::kMillisecond);

} // namespace
#endif

BENCHMARK_MAIN();
