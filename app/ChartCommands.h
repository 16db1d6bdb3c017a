#pragma once
// The chart dialogs' main-window commands, registered once at start-up,
// before the main window is made (the chart windows' popup menus are the
// main window's context menus).

void RegisterChartCommands();
