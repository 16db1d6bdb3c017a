#pragma once
// The activity profile and symbol pool windows' part of the program: their
// classes registered by name (so workspaces re-create them) and their
// main-window commands. Called once at start-up, before the main window is
// made.
void RegisterProfileWindows();
