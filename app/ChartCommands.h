#pragma once
// The chart dialogs' part of the program: their main-window commands
// (registered once at start-up, before the main window is made) and the
// chart popup menus the chart windows show (made once the main window is).
class TMainForm;

void RegisterChartCommands();
void InstallChartMenus(TMainForm& mainWindow);
