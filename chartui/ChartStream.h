#pragma once
// The chart of a chart window in the class library's component stream: the
// chart ("TOrvelChart") with its settings, then its price series
// ("TMainChart") with their symbols, styles and panes, then its studies
// (their pane, their sources by position among the objects before them,
// and their own component stream as "Data"), then its drawing tools (their
// object by position, their nodes, and their own component stream), those
// of series built from live ticks alone left out. Reading accepts only
// those chart-object classes: a price series, a registered study class or a
// registered drawing-tool class; any other class name is a read error, so a
// workspace from elsewhere cannot make the program create other objects.
#include "platform/Exception.h"

#include <functional>

class TMainChart;
class TOrvelChart;
class TStream;

struct TChartStreamExtras {
    // Bars shown when the chart was written (0: none yet).
    int VisibleBars = 0;
    // The dates shown by a chart scrolled back from its newest bars (0: it
    // showed the newest, and follows new ones when restored).
    double ShownFirst = 0, ShownLast = 0;
    // The price series that is the workspace's linked chart (Tag 1).
    bool Linked = false;
};

void WriteChartStream(TStream& stream, TOrvelChart& chart, const TChartStreamExtras& extras);
// Reads into chart, whose existing price series go first. newSeries makes a
// price series on the chart (the window binds it to its data source); the
// series' symbols are set without a history request.
void ReadChartStream(TStream& stream, TOrvelChart& chart, TChartStreamExtras& extras,
                     const std::function<TMainChart*()>& newSeries);
