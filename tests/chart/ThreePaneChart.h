#pragma once
// The three-pane chart of the rendering test and benchmark, 1920 x 1080:
// candles with four line series over them, the volume, and two line series,
// over one-minute bars of a seeded random walk with the newest 2,000 shown.
#include "ChartFakes.h"

#include "chart/ChartWindow.h"

#include <cmath>
#include <map>
#include <random>
#include <vector>

constexpr int kThreePaneWidth = 1920, kThreePaneHeight = 1080, kThreePaneShown = 2000;

// A study-like line: a value per bar of the main series, painted over the
// displayed slots with its hit map, as the chart's studies are.
class TPlotLine : public TCustomChartGraphics {
public:
    TPlotLine(QObject* Owner, TMainChart* Series, std::vector<double> Values, TColor Color, bool Histogram = false)
        : TCustomChartGraphics(Owner), series(Series), values(std::move(Values)), color(Color), histogram(Histogram)
    {
    }
    TMainChart* series;
    std::vector<double> values;
    TColor color;
    bool histogram;

    void GetValueRange(double& Min, double& Max, TDateTime First, TDateTime Last) override
    {
        int from, to;
        series->GetBarRange(from, to, First, Last);
        for (int i = from; i <= to && i < int(values.size()); ++i) {
            Min = std::min(Min, histogram ? 0.0 : values[size_t(i)]);
            Max = std::max(Max, values[size_t(i)]);
        }
        AdjustScaleRange(Min, Max);
    }
    void Paint(QPainter& Canvas, const QRect& Rect, int Pass, TDateTime First, TDateTime Last, TChartAxis* Axis,
               TDateAxis* DateAxis) override
    {
        TCustomChartGraphics::Paint(Canvas, Rect, Pass, First, Last, Axis, DateAxis);
        Canvas.setPen(QPen(ColorToQColor(ColorForPaintMode(color, TPaintMode(Pass))), 1));
        TOrvelChart* chart = Chart();
        QPolygon line;
        line.reserve(chart->LastIndex() - chart->FirstIndex() + 1);
        // The bars and the slots advance together, as the price series does.
        int bar = series->DateToBar(true, DateAxis->GetDate(chart->FirstIndex()));
        const int bars = series->GetBarCount();
        for (int slot = chart->FirstIndex(); slot <= chart->LastIndex() && bar < bars; ++slot) {
            const TDateTime date = DateAxis->GetDate(slot);
            while (bar < bars && series->GetDate(bar) < date)
                ++bar;
            if (bar >= bars || series->GetDate(bar) != date)
                continue;
            const int x = DateAxis->IndexToX(slot), y = Axis->ValueToY(values[size_t(bar)]);
            if (histogram) // a column filled, as the histogram studies draw it
                Canvas.fillRect(QRect(QPoint(x, y), QPoint(x, Axis->ValueToY(0))).normalized(), Canvas.pen().color());
            else
                line << QPoint(x, y);
        }
        if (!histogram)
            Canvas.drawPolyline(line);
    }
};

struct ThreePaneBars {
    std::vector<TFakeBar> bars;
    std::vector<double> sma[6];
};

inline const ThreePaneBars& ThreePaneHistory(int count)
{
    static std::map<int, ThreePaneBars> cache;
    ThreePaneBars& h = cache[count];
    if (!h.bars.empty())
        return h;
    std::mt19937 rng(7);
    std::normal_distribution<double> step(0, 0.3);
    double price = 100;
    for (int i = 0; i < count; ++i) {
        const double open = price;
        price = std::max(1.0, price + step(rng));
        const double high = std::max(open, price) + std::fabs(step(rng));
        const double low = std::min(open, price) - std::fabs(step(rng));
        h.bars.push_back({40000 + i / 1440.0, open, price, high, low, 1000 + std::fabs(step(rng)) * 5000});
    }
    const int periods[6] = {5, 10, 20, 50, 14, 28};
    for (int k = 0; k < 6; ++k) {
        h.sma[k].resize(size_t(count));
        double sum = 0;
        for (int i = 0; i < count; ++i) {
            sum += h.bars[size_t(i)].close;
            if (i >= periods[k])
                sum -= h.bars[size_t(i - periods[k])].close;
            h.sma[k][size_t(i)] = sum / std::min(i + 1, periods[k]);
        }
    }
    return h;
}

// The three-pane chart over Count one-minute bars, the newest 2,000 shown.
struct ThreePaneChart : SeriesChart {
    QImage image{kThreePaneWidth, kThreePaneHeight, QImage::Format_RGB32};

    explicit ThreePaneChart(int count)
    {
        const ThreePaneBars& h = ThreePaneHistory(count);
        chart->resize(kThreePaneWidth, kThreePaneHeight);
        chart->SetXAxisTextColor(clBlack);
        chart->SetYAxisTextColor(clBlack);
        chart->SetPeriodicity(cpIntraday);
        chart->SetInterval(1);
        source->bars = h.bars;
        source->DoDataLoaded(-1);
        series->SetStyle(csCandleSticks);
        static const TColor colors[6] = {clBlue, clRed, clGreen, clFuchsia, clNavy, clMaroon};
        for (int k = 0; k < 4; ++k)
            (new TPlotLine(chart.get(), series, h.sma[k], colors[k]))->SetWindow(series->Window());
        std::vector<double> volume;
        for (const TFakeBar& b : h.bars)
            volume.push_back(b.volume);
        (new TPlotLine(chart.get(), series, volume, clGray, true))->SetWindow(chart->AddWindow(false));
        TChartWindow* third = chart->AddWindow(false);
        for (int k = 4; k < 6; ++k)
            (new TPlotLine(chart.get(), series, h.sma[k], colors[k]))->SetWindow(third);
        chart->AlignControls();
        Show(0);
        Render();
    }
    // The newest 2,000 bars, Back slots earlier.
    void Show(int back)
    {
        TDateAxis* axis = chart->DateAxis();
        const int last = axis->GetDateCount() - 1 - chart->Margin() - back;
        chart->SetDisplayedDates(axis->GetDate(last - kThreePaneShown + 1), axis->GetDate(last));
    }
    void Render()
    {
        QPainter painter(&image);
        chart->PaintChart(painter, chart->rect(), pmScreen);
    }
};
