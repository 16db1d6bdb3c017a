// Drawing tools on the three-pane 1920 x 1080 chart (2,000 bars shown, six
// study lines and the volume): the full render with 50 tools (ten each of
// trend lines, horizontal lines, texts, rectangles and ellipses, and three
// vertical lines across all panes) beside the same chart without tools; a
// hit-test sweep of the mouse over the price pane; and the memory the
// tools' hit maps hold at rest after painting and hit tests, beside the
// pane-sized one-bit map per tool a design that keeps its maps would hold.
#include "tests/chart/ThreePaneChart.h"

#include "chart/LineTools.h"
#include "chart/RectTools.h"
#include "chart/TrendLine.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <random>
#include <unistd.h>

namespace {

// Resident memory of the process in bytes.
int64_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// 50 tools over the shown bars of the price pane, at seeded places.
void AddTools(ThreePaneChart& c)
{
    TOrvelChart* chart = c.chart.get();
    TDateAxis* axis = chart->DateAxis();
    std::mt19937 rng(11);
    const int first = chart->FirstIndex(), last = chart->LastIndex();
    std::uniform_int_distribution<int> slot(first, last);
    const double low = c.series->GetScaleAxis()->Min(), high = c.series->GetScaleAxis()->Max();
    std::uniform_real_distribution<double> value(low, high);
    auto place = [&](TCustomChartTool* tool) {
        for (int i = 0; i < tool->NodeCount(); ++i) {
            tool->SetNodeDate(i, axis->GetDate(slot(rng)));
            tool->SetNodeValue(i, value(rng));
        }
        tool->SetSource(c.series);
    };
    for (int i = 0; i < 10; ++i) {
        auto* line = new TTrendLine(chart);
        line->SetExtendRight(i % 2 == 0);
        place(line);
        place(new THorizontalLine(chart));
        auto* text = new TChartText(chart);
        text->SetStrings({"Support", "Level " + std::to_string(i)});
        text->SetFrame(true);
        place(text);
        place(new TRectTool(chart));
        place(new TEllipseTool(chart));
    }
    for (int i = 0; i < 3; ++i) {
        place(new TVerticalLine(chart));
    }
    // The tools' pixels are those of the shown slots: repaint once.
    c.Render();
}

void BM_ChartRenderWithoutTools(benchmark::State& state)
{
    ThreePaneChart c(kThreePaneShown);
    for (auto _ : state)
        c.Render();
}
BENCHMARK(BM_ChartRenderWithoutTools)->Unit(benchmark::kMillisecond);

void BM_ChartRenderWith50Tools(benchmark::State& state)
{
    ThreePaneChart c(kThreePaneShown);
    AddTools(c);
    for (auto _ : state)
        c.Render();
    state.SetLabel(std::to_string(c.series->GetToolCount()) + " tools");
}
BENCHMARK(BM_ChartRenderWith50Tools)->Unit(benchmark::kMillisecond);

// The mouse over the price pane: every tool hit-tested at each point, as a
// move over the chart does.
void BM_ToolHitTestSweep(benchmark::State& state)
{
    ThreePaneChart c(kThreePaneShown);
    AddTools(c);
    const QRect plot = c.chart->GetWindow(0)->PlotRect();
    std::vector<QPoint> points;
    for (int i = 0; i < 100; ++i)
        points.emplace_back(plot.left() + (i * 37) % plot.width(), plot.top() + (i * 53) % plot.height());
    int hits = 0;
    for (auto _ : state)
        for (const QPoint& p : points)
            for (int t = 0; t < c.series->GetToolCount(); ++t) {
                bool onHandle;
                hits += c.series->GetTool(t)->HitTest(p.x(), p.y(), onHandle);
            }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(points.size()) * c.series->GetToolCount());
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_ToolHitTestSweep)->Unit(benchmark::kMillisecond);

// Memory at rest: the resident growth from a chart without tools to the same
// chart with 50 tools painted and hit-tested all over, beside 50 pane-sized
// one-bit maps (what tools that keep their hit maps hold).
void BM_ToolHitMapMemoryAtRest(benchmark::State& state)
{
    for (auto _ : state) {
        ThreePaneChart c(kThreePaneShown);
        const int64_t before = ResidentBytes();
        AddTools(c);
        const QRect plot = c.chart->GetWindow(0)->PlotRect();
        for (int y = plot.top(); y < plot.bottom(); y += 7)
            for (int x = plot.left(); x < plot.right(); x += 7)
                for (int t = 0; t < c.series->GetToolCount(); ++t) {
                    bool onHandle;
                    c.series->GetTool(t)->HitTest(x, y, onHandle);
                }
        c.Render();
        const int64_t ours = ResidentBytes() - before;

        const int64_t base = ResidentBytes();
        std::vector<QImage> kept;
        for (int t = 0; t < 50; ++t) {
            kept.emplace_back(plot.size(), QImage::Format_Mono);
            kept.back().fill(1);
        }
        const int64_t kept50 = ResidentBytes() - base;
        state.counters["tools_rss_growth_MB"] = double(ours) / (1 << 20);
        state.counters["kept_maps_MB"] = double(kept50) / (1 << 20);
    }
}
BENCHMARK(BM_ToolHitMapMemoryAtRest)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
