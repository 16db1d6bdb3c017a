#pragma once
// Printing of the active window through the main window's printer: Print...
// prints the pages the window's IPrintableWindow paints, after the printer's
// setup dialog; Preview... shows them over the window area with the Preview
// bar (Close, Next, Back) in place of the other bars, until a command other
// than those, Print... and Page Setup..., or Esc, closes it; Page Setup...
// edits the printer's paper, orientation and margins.

void RegisterPrintCommands();
