#pragma once
// The periodicity commands of a chart: ticks, 1 to 60 minutes, daily to
// yearly. Each is enabled while there is a chart whose data offers it and
// checked while the chart shows it; choosing one sets the chart's
// periodicity and interval.
#include <QMenu>
#include <functional>

class TOrvelChart;

// Fills menu with the periodicity actions for the chart that chart() gives
// (nullptr: all disabled); their state is refreshed whenever the menu shows.
void FillPeriodicityMenu(QMenu* menu, std::function<TOrvelChart*()> chart);
// Refreshes the enabled and checked state of the menu's actions.
void UpdatePeriodicityMenu(QMenu* menu, TOrvelChart* chart);
