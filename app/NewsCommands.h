#pragma once
// The news windows' part of the program: their classes registered by name
// (so workspaces re-create them), the main window's news commands, and the
// main window's services the news windows use to find, show and make body
// windows. Called once at start-up, before the main window is made.
void RegisterNewsWindows();
