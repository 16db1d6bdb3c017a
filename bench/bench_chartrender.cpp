// The chart's rendering beside Qt Charts, into a 1920 x 1080 image.
// Three panes: the newest 2,000 of a history of candles (as many as fit, one
// slot a pixel at most) with four line series over them; the volume; two
// line series. Qt Charts draws the same series (as many candles, and seven
// line series) in one chart of the same size, already laid out, so only its
// painting is measured.
// Then the chart's repaint after a one-bar scroll and after a tick on the
// last bar, and the full render with 10,000 and with 1,000,000 bars in the
// history (the same slots shown): painting touches only the visible bars.
#include "tests/chart/ThreePaneChart.h"

#include <QCandlestickSeries>
#include <QCandlestickSet>
#include <QChart>
#include <QGraphicsScene>
#include <QLineSeries>

#include <benchmark/benchmark.h>

namespace {

void BM_ChartFullRender(benchmark::State& state)
{
    ThreePaneChart c(int(state.range(0)));
    for (auto _ : state)
        c.Render();
    state.SetLabel(std::to_string(c.chart->LastIndex() - c.chart->FirstIndex() + 1) + " slots shown");
}
BENCHMARK(BM_ChartFullRender)->Arg(kThreePaneShown)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ChartRepaintAfterOneBarScroll(benchmark::State& state)
{
    ThreePaneChart c(kThreePaneShown + 100);
    int back = 0;
    for (auto _ : state) {
        back ^= 1;
        c.Show(back);
        c.Render();
    }
}
BENCHMARK(BM_ChartRepaintAfterOneBarScroll)->Unit(benchmark::kMillisecond);

void BM_ChartRepaintAfterTick(benchmark::State& state)
{
    ThreePaneChart c(int(state.range(0)));
    TFakeBar& last = c.source->bars.back();
    const TDateTime previousBar = c.source->bars[c.source->bars.size() - 2].date;
    double delta = 0.01;
    for (auto _ : state) {
        delta = -delta;
        last.close += delta;
        c.source->DoDataLoaded(previousBar);
        c.Render();
    }
}
BENCHMARK(BM_ChartRepaintAfterTick)->Arg(kThreePaneShown)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Qt Charts: the same candles and seven line series in one chart.
void BM_QtChartsRender(benchmark::State& state)
{
    ChartApp();
    // As many candles as the chart shows (at most one slot per pixel).
    static const int shown = [] {
        ThreePaneChart c(kThreePaneShown);
        return c.chart->LastIndex() - c.chart->FirstIndex() + 1;
    }();
    const ThreePaneBars& h = ThreePaneHistory(kThreePaneShown);
    QGraphicsScene scene;
    auto* qchart = new QChart;
    qchart->setAnimationOptions(QChart::NoAnimation);
    qchart->legend()->hide();
    auto* candles = new QCandlestickSeries;
    for (int i = 0; i < shown; ++i) {
        const TFakeBar& b = h.bars[size_t(i)];
        candles->append(new QCandlestickSet(b.open, b.high, b.low, b.close, i));
    }
    qchart->addSeries(candles);
    std::vector<double> volume;
    for (int i = 0; i < shown; ++i)
        volume.push_back(h.bars[size_t(i)].volume / 100);
    for (int k = 0; k < 7; ++k) {
        auto* line = new QLineSeries;
        QList<QPointF> points;
        for (int i = 0; i < shown; ++i)
            points.append(QPointF(i, k < 6 ? h.sma[k][size_t(i)] : volume[size_t(i)]));
        line->replace(points);
        qchart->addSeries(line);
    }
    qchart->createDefaultAxes();
    scene.addItem(qchart);
    qchart->setGeometry(0, 0, kThreePaneWidth, kThreePaneHeight);
    QImage image(kThreePaneWidth, kThreePaneHeight, QImage::Format_RGB32);
    auto render = [&] {
        QPainter painter(&image);
        scene.render(&painter, QRectF(0, 0, kThreePaneWidth, kThreePaneHeight),
                     QRectF(0, 0, kThreePaneWidth, kThreePaneHeight));
    };
    render(); // lays the chart out
    for (auto _ : state)
        render();
    state.SetLabel(std::to_string(shown) + " candles");
}
BENCHMARK(BM_QtChartsRender)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
