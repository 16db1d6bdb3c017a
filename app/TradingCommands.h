#pragma once
// The Tracking Center's part of the program: its class registered by name
// (so workspaces re-create it) and its main-window command. Called once at
// start-up, before the main window is made.
void RegisterTradingWindows();
