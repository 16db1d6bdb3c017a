#pragma once
// Printing of the active window through the main window's printer: Print...
// prints the pages the window's IPrintableWindow paints, after the printer's
// setup dialog. The preview and the page setup come with the chart
// dialogs' preview frame and page-setup window; until then they stay
// disabled.

void RegisterPrintCommands();
