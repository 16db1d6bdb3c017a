#pragma once
// Charts with studies through the chart's own component stream: the bytes
// of a chart, and a chart that a stream is read into, whose price series
// get fake sources.
#include "../chart/ChartFakes.h"
#include "indicators/studies/ChartIndicator.h"

#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

std::vector<uint8_t> SaveChart(TOrvelChart& Chart);

struct TLoadChart {
    QApplication* app = ChartApp();
    std::unique_ptr<TOrvelChart> chart = std::make_unique<TOrvelChart>();
    std::vector<QPointer<TFakeDataSource>> sources; // of the series read, while they live

    TLoadChart();
    void Load(const std::vector<uint8_t>& Bytes);
    // Every live source gets the bars and tells its series.
    void Feed(const std::vector<TFakeBar>& Bars);
    // The studies the chart owns, in stream order.
    std::vector<TChartIndicator*> Studies() const;
    // Plotted objects the chart owns, and panes.
    int PlottedCount() const;
};

// Replaces the first occurrence of From (the lengths may differ outside a
// binary block).
void PatchBytes(std::vector<uint8_t>& Bytes, const std::string& From, const std::string& To);
