#pragma once
// Hooks of the running program for its operators and its end-to-end test.
class QMainWindow;
class TMainForm;

// SIGTERM and SIGINT close the main window through the message loop, as the
// user's Exit does but without asking whether to close, so the program ends
// cleanly when it is told to stop. Each request is counted by the process's
// TTerminationWatch too, which ends the program when that close does not.
void CloseOnTerminationSignals(TMainForm& mainWindow);

// When HALVERN_SCREENSHOT names a file, the screen is grabbed from the display
// server into that PNG once the main window is up, and a report beside it
// (the same name with ".txt" appended) lists, one a line: the main window's
// title and geometry, its menus with their places, the status bar's texts, the shown dialogs
// and the workspace's windows with what they show (a chart's bars, a grid's
// rows, filled cells, a checksum of its texts and where its first row is),
// the tool windows on top (the alert pop-up) with their labels, the dock
// windows on the desktop (the ticker bar) with their tickers. While the report changes
// (a window fills, ticks arrive), both are written again, the picture first;
// each file is replaced whole, never seen half written. HALVERN_SCREENSHOT_TEXT=1
// writes the report alone: grabbing the whole screen is the hook's main cost.
// A test asks through "<file>.ask" (a number, then " picture" when it wants
// the picture too) and then changes a property of the root window; once the
// program has handled what came before that change, the picture is grabbed
// when asked for and the report, written at once, ends with "settled <number>".
void ScreenshotWhenShown(QMainWindow& mainWindow);
