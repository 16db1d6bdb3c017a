/*
 * Builds a repeatable chart with a heavy load of bars and studies and paints it into an image. A
 * seeded random walk supplies the bars, which are made once for each count and shared by later
 * charts of that count. The constructor loads them into the source, attaches the studies to their
 * panes, announces the data, lays out the panes and paints a first time. After that a caller moves
 * the view with Show and paints it with Render, as often as needed.
 */
#pragma once
// The three-pane chart of the rendering test and benchmark, 1920 x 1080:
// candles with four moving averages over them, the volume, and two moving
// averages (the chart's own studies), over one-minute bars of a seeded random
// walk with the newest 2,000 shown.
#include "ChartFakes.h"

#include "chart/ChartWindow.h"
#include "indicators/studies/ClassicStudies.h"
#include "indicators/studies/IndicatorLines.h"
#include "indicators/studies/IndicatorParams.h"

#include <cmath>
#include <map>
#include <random>
#include <vector>

constexpr int kThreePaneWidth = 1920, kThreePaneHeight = 1080, kThreePaneShown = 2000;

struct ThreePaneBars {
    std::vector<TFakeBar> bars;
    // Averages worked out here, apart from the chart's studies; index k goes with entry k of the
    // period lists.
    std::vector<double> sma[6];
};

// The reference stays valid while other counts are added, because a std::map doesn't move its
// elements.
inline const ThreePaneBars& ThreePaneHistory(int count)
{
    static std::map<int, ThreePaneBars> cache;
    ThreePaneBars& h = cache[count];
    if (!h.bars.empty())
        return h;
    // The fixed seed gives the same bars in each run with the same standard library, so pictures
    // and timings can be compared.
    std::mt19937 rng(7);
    std::normal_distribution<double> step(0, 0.3);
    double price = 100;
    for (int i = 0; i < count; ++i) {
        const double open = price;
        // The floor keeps the walk from reaching zero or below; just the low of a bar can go under
        // 1.
        price = std::max(1.0, price + step(rng));
        const double high = std::max(open, price) + std::fabs(step(rng));
        const double low = std::min(open, price) - std::fabs(step(rng));
        // The close comes before the high and the low in this list. Dates count in days, so a
        // minute is 1/1440 and bar 1440 falls on 40001.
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
            // A running sum spares adding up the whole period for each bar. Until the period is
            // full the divisor is the number of bars so far: with period 5, bar 2 divides by 3,
            // and bar 5 drops bar 0 and divides by 5.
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
        // Must list the same periods in the same order as ThreePaneHistory, or its averages no
        // longer match the studies.
        static const int periods[6] = {5, 10, 20, 50, 14, 28};
        const auto average = [&](int k, TChartWindow* pane) {
            auto* study = new TMovingAverage(chart.get());
            study->SetSource(0, series);
            static_cast<TIntIndicatorParam*>(study->ParamByName(QStringLiteral("Periods")))->SetValue(periods[k]);
            study->GetLine(0)->SetColor(colors[k]);
            study->SetWindow(pane);
        };
        for (int k = 0; k < 4; ++k)
            average(k, series->Window());
        auto* volume = new TVolumeIndicator(chart.get());
        volume->SetSource(0, series);
        volume->GetLine(0)->SetColor(clGray);
        volume->SetWindow(chart->AddWindow(false));
        TChartWindow* third = chart->AddWindow(false);
        for (int k = 4; k < 6; ++k)
            average(k, third);
        series->NotifyDataChanged(0);
        chart->AlignControls();
        Show(0);
        Render();
    }
    // The newest 2,000 bars, Back slots earlier.
    void Show(int back)
    {
        TDateAxis* axis = chart->DateAxis();
        // Leaves out the margin slots after the newest bar. With 5,010 dates, a margin of 10 and
        // back 0, last is 4999 and the first date shown is 3000, which makes 2,000 bars. The
        // history needs at least 2,000 bars plus back, or the first index turns negative.
        const int last = axis->GetDateCount() - 1 - chart->Margin() - back;
        chart->SetDisplayedDates(axis->GetDate(last - kThreePaneShown + 1), axis->GetDate(last));
    }
    void Render()
    {
        QPainter painter(&image);
        chart->PaintChart(painter, chart->rect(), pmScreen);
    }
};
