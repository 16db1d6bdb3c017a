#pragma once
// The main window's task-pane commands: one per task page, each showing its
// page in the pane; run again by its shortcut, a command shows or hides the
// pane instead. Also the task-pane menu (the pane's Menu button) and the
// Tools > Toolbars list of the main window's bars.
class TMainForm;

// Registers the commands (app/WindowCommands.h). Called once at start-up.
void RegisterTaskCommands();
