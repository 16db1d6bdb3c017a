#pragma once
// Edit > Create > Chart: one chart window for the symbols selected in the
// active window (New Chart, on looked-up symbols, is a lookup command).

// Registers them (app/WindowCommands.h). Called once at start-up.
void RegisterChartWindowCommands();
