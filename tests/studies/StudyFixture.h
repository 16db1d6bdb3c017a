#pragma once
// A chart with a price series on a fake data source, fed with a seeded
// random walk.
#include "../chart/ChartFakes.h"
#include "indicators/studies/ChartIndicator.h"
#include "platform/ComponentStream.h"
#include "platform/Persistent.h"

#include <cmath>
#include <random>

// Bars of a seeded random walk: open at the last close, high and low around
// both, volume varying.
inline std::vector<TFakeBar> WalkBars(int Count, uint64_t Seed = 7, TDateTime FirstDate = 40000)
{
    std::mt19937_64 random(Seed);
    std::normal_distribution<double> normal(0, 1);
    std::vector<TFakeBar> bars;
    double price = 50;
    for (int i = 0; i < Count; ++i) {
        const double open = price;
        price = std::max(1.0, price * std::exp(0.015 * normal(random)));
        const double high = std::max(open, price) * (1 + 0.005 * std::fabs(normal(random)));
        const double low = std::min(open, price) * (1 - 0.005 * std::fabs(normal(random)));
        const double volume = std::round(100000 * std::exp(0.4 * normal(random)));
        bars.push_back({FirstDate + i, std::round(open * 100) / 100, std::round(price * 100) / 100,
                        std::round(high * 100) / 100, std::round(low * 100) / 100, volume});
    }
    return bars;
}

struct StudyChart : SeriesChart {
    StudyChart() : SeriesChart(cpDaily) { chart->SetPeriodicity(cpDaily); }

    // Loads the bars and tells the dependents, as a price series does after
    // a rebuild.
    void Feed(const std::vector<TFakeBar>& bars, int FromBar = 0)
    {
        source->bars = bars;
        source->DoDataLoaded(-1);
        series->NotifyDataChanged(FromBar);
    }
};
