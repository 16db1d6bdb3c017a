#pragma once
// The main window's commands on the active chart window: periodicity, zoom
// and spacing, the zoom mouse mode, placement of drawing tools, parallel
// lines, alert modes of the selected object, symbol stepping within the
// chart's symbol group, panes, removal of studies and tools, the Mervan
// cycle and the chart-style box. Registered once at start-up, after the
// chart dialogs' commands.

void RegisterChartViewCommands();

// The first date index Show Tail shows: the last width / 12 dates of
// count, never below 0 nor past the last date.
int ShowTailFirstIndex(int count, int width);
// The group position the symbol steps to from index (-1: not in the group)
// among count items; forward wraps to the first, backward to the last.
int SteppedSymbolIndex(int index, int count, bool forward);
