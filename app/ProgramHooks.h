#pragma once
// Hooks of the running program for its operators and its end-to-end test.
class QMainWindow;

// SIGTERM and SIGINT close the main window through the message loop, as the
// user's Exit does, so the program ends cleanly when it is told to stop.
void CloseOnTerminationSignals(QMainWindow& mainWindow);

// When HALVERN_SCREENSHOT names a file, the screen is grabbed from the display
// server into that PNG once the main window is up, and a text beside it
// (the same name with ".txt" appended) lists the main window's title, its
// geometry and its menus, one a line.
void ScreenshotWhenShown(QMainWindow& mainWindow);
