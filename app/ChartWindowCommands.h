#pragma once
// The commands that open chart windows: New Chart on looked-up symbols
// (one window per symbol) and Edit > Create > Chart on the symbols selected
// in the active window (one window for all).
class TMainForm;
class TSymbols;

// Registers them (app/WindowCommands.h). Called once at start-up.
void RegisterChartWindowCommands();

// A chart window in the active workspace given the symbols; it is closed
// again when none of them could be shown. True when it shows a main chart.
bool NewChartForSymbols(TMainForm& mainWindow, const TSymbols& symbols);
