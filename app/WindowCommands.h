#pragma once
// Commands of windows that live in libraries above the main window (the
// market windows): their unit registers each command by its name before the
// main window is made; the main window's command table then gives the
// command its caption, enables it by its rule and runs it. A name that no
// unit registered stays a disabled command.
#include <QString>
#include <functional>

class TMainForm;

struct TWindowCommand {
    QString Caption;
    std::function<void(TMainForm& mainWindow)> Run;
    // Empty: always enabled.
    std::function<bool(TMainForm& mainWindow)> Enabled;
};

// Registers (or replaces) the command of that name.
void RegisterWindowCommand(const QString& name, TWindowCommand command);
// nullptr when no unit registered the name.
const TWindowCommand* FindWindowCommand(const QString& name);
// Called by the main window once a second (the quotes pages drive the
// linked depth windows from it); the hooks run in registration order.
void RegisterMainWindowTimer(std::function<void(TMainForm& mainWindow)> hook);
void RunMainWindowTimers(TMainForm& mainWindow);
