// The Gann, cycle, level and period tools on the three-pane 1920 x 1080
// chart (2,000 of 100,000 one-minute bars shown): a tick (the bar update and
// the cross-alert test) with 30 tools taking part (among them Fibonacci and
// standard cycles, fans, levels and channels) beside the same tick without
// tools, the cross-alert test alone both ways, and the full render with 50
// of these tools beside the same chart without.
#include "tests/chart/ThreePaneChart.h"

#include "chart/CycleTools.h"
#include "chart/GannTools.h"
#include "chart/LevelTools.h"
#include "chart/PeriodTools.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <random>

namespace {

constexpr int kBars = 100000;

// Count tools of the families over the shown bars of the price pane, at
// seeded places, cycling through the classes; each takes part in alerts.
void AddTools(ThreePaneChart& c, int Count)
{
    TOrvelChart* chart = c.chart.get();
    TDateAxis* axis = chart->DateAxis();
    std::mt19937 rng(38);
    const int first = chart->FirstIndex(), last = chart->LastIndex();
    std::uniform_int_distribution<int> slot(first, last - 300);
    std::uniform_int_distribution<int> span(50, 300);
    const double low = c.series->GetScaleAxis()->Min(), high = c.series->GetScaleAxis()->Max();
    std::uniform_real_distribution<double> value(low, high);
    const std::function<TCustomChartTool*()> makers[] = {
        [&] { return new TFibonacciCycle(chart); },       [&] { return new TGannFan(chart); },
        [&] { return new TStandartCycle(chart); },        [&] { return new TSupportResistanceLines(chart); },
        [&] { return new TFibonacciRetracement(chart); }, [&] { return new TSpeedResistanceFan(chart); },
        [&] { return new TRaffChannel(chart); },          [&] { return new TStandardDevChannel(chart); },
        [&] { return new TStandardErrorChannel(chart); }, [&] { return new TQuadrantLines(chart); },
        [&] { return new TTironeLevels(chart); },         [&] { return new TGannGrid(chart); },
        [&] { return new TFibonacciArcs(chart); },
    };
    // Placed as the mouse places them: every node at the pressed point, the
    // object set, then node 1 dragged.
    for (int i = 0; i < Count; ++i) {
        TCustomChartTool* tool = makers[size_t(i) % std::size(makers)]();
        const int a = slot(rng);
        const double v = value(rng);
        for (int n = 0; n < tool->NodeCount(); ++n) {
            tool->SetNodeDate(n, axis->GetDate(a));
            tool->SetNodeValue(n, v);
        }
        tool->SetSource(c.series);
        if (tool->NodeCount() > 1) {
            tool->SaveNodes();
            tool->MoveNode(1, c.series->GetScaleAxis(), axis->GetDate(a), axis->GetDate(a + span(rng)), v, value(rng));
        }
        if (auto* provider = dynamic_cast<IChartValuesProvider*>(static_cast<QObject*>(tool)))
            provider->SetEventsMode(emOnEveryTick);
    }
    c.Render();
}

// One tick on the last bar, as a feed delivers it: the bar's close moves,
// the source reports the bar changed, then the new tick, on which the
// series runs its cross-alert test.
void Tick(ThreePaneChart& c, int n)
{
    TFakeBar& bar = c.source->bars.back();
    bar.close = bar.open + (n % 2 ? 0.05 : -0.05);
    c.source->DoDataLoaded(bar.date);
    c.source->DoNewTick();
}

void CrossAlertTick(benchmark::State& state, int Tools)
{
    ThreePaneChart c(kBars);
    int alerts = 0;
    CrossAlertHandler = [&alerts](const TCrossAlert&, int) { ++alerts; };
    AddTools(c, Tools);
    int n = 0;
    for (auto _ : state)
        Tick(c, n++);
    CrossAlertHandler = nullptr;
    state.SetLabel(std::to_string(c.series->GetToolCount()) + " tools");
    benchmark::DoNotOptimize(alerts);
}

void BM_CrossAlertTickWithoutTools(benchmark::State& state)
{
    CrossAlertTick(state, 0);
}
BENCHMARK(BM_CrossAlertTickWithoutTools)->Unit(benchmark::kMicrosecond);

void BM_CrossAlertTickWith30Tools(benchmark::State& state)
{
    CrossAlertTick(state, 30);
}
BENCHMARK(BM_CrossAlertTickWith30Tools)->Unit(benchmark::kMicrosecond);

// The cross-alert test alone, without the bar update of the tick.
void CrossAlertTest(benchmark::State& state, int Tools)
{
    ThreePaneChart c(kBars);
    int alerts = 0;
    CrossAlertHandler = [&alerts](const TCrossAlert&, int) { ++alerts; };
    AddTools(c, Tools);
    for (auto _ : state)
        c.series->CheckCrossAlerts(0, nullptr);
    CrossAlertHandler = nullptr;
    benchmark::DoNotOptimize(alerts);
}

void BM_CrossAlertTestWithoutTools(benchmark::State& state)
{
    CrossAlertTest(state, 0);
}
BENCHMARK(BM_CrossAlertTestWithoutTools)->Unit(benchmark::kMicrosecond);

void BM_CrossAlertTestWith30Tools(benchmark::State& state)
{
    CrossAlertTest(state, 30);
}
BENCHMARK(BM_CrossAlertTestWith30Tools)->Unit(benchmark::kMicrosecond);

void BM_RenderWithoutTools(benchmark::State& state)
{
    ThreePaneChart c(kBars);
    for (auto _ : state)
        c.Render();
}
BENCHMARK(BM_RenderWithoutTools)->Unit(benchmark::kMillisecond);

void BM_RenderWith50Tools(benchmark::State& state)
{
    ThreePaneChart c(kBars);
    AddTools(c, 50);
    for (auto _ : state)
        c.Render();
    state.SetLabel(std::to_string(c.series->GetToolCount()) + " tools");
}
BENCHMARK(BM_RenderWith50Tools)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
