#pragma once
// The quote ticker, leaders and option chain windows' part of the program:
// their classes registered by name (so workspaces re-create them), their
// main-window commands and the desktop ticker bar. Called once at start-up,
// before the main window is made.
void RegisterQuoteWindows();

class TExternalScrollForm;
// The desktop ticker bar while it is the active window or its ticker menu is
// open; nullptr otherwise.
TExternalScrollForm* ActiveDesktopBar();
