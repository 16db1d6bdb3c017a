#pragma once
// The main-window commands built on the symbol lookup, the symbol lists,
// the grid options and the journal: New Chart, Insert Symbol..., Add To
// Symbol List..., Symbol List..., Format Grid... and the journal's Clear.
// Called once at start-up, before the main window is made.
#include <string>

class TMainForm;
class TSymbols;

void RegisterLookupCommands();

// One chart window for the symbols in the active workspace (made when none
// is); closed again when none of them could be shown. True when it shows a
// main chart.
bool NewChartForSymbols(TMainForm& mainWindow, const TSymbols& symbols);
