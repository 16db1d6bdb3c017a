#pragma once
// The placement commands of the drawing tools on a chart window: each makes
// a tool of its class on the chart and hands it to the chart, whose pane
// mouse places it. Enabled while the chart has a pane to place it in.
#include <QIcon>
#include <QMenu>
#include <functional>

class TOrvelChart;

// Fills menu with one action per tool class for the chart that chart()
// gives; their state is refreshed whenever the menu shows.
void FillDrawingToolsMenu(QMenu* menu, std::function<TOrvelChart*()> chart);
// The 12 x 10 glyph of the command that opens the menu: a rising line.
QIcon DrawingToolsIcon();
