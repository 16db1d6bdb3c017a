#pragma once
// Commands of windows that live in libraries above the main window (the
// market windows): their unit registers each command by its name before the
// main window is made; the main window's command table then gives the
// command its caption, enables it by its rule and runs it. A name that no
// unit registered stays a disabled command.
#include <QString>
#include <QStringList>
#include <functional>

class TMainForm;

struct TWindowCommand {
    QString Caption;
    std::function<void(TMainForm& mainWindow)> Run;
    // Empty: always enabled.
    std::function<bool(TMainForm& mainWindow)> Enabled = nullptr;
    // Set: the command is checkable and checked while this answers true
    // (refreshed with the enabled state).
    std::function<bool(TMainForm& mainWindow)> Checked = nullptr;
};

// Registers the command of that name. Over an earlier registration of the
// name the later one serves where its rule enables it and the earlier one
// everywhere else; a later command without a rule replaces the earlier one,
// which then counts as lost.
void RegisterWindowCommand(const QString& name, TWindowCommand command);
// The names whose earlier registration a later one replaced, in order.
QStringList LostWindowCommands();
// Forgets the registrations of that name, of every name when it is empty
// (tests that register commands afresh).
void ClearWindowCommands(const QString& name = {});
// nullptr when no unit registered the name.
const TWindowCommand* FindWindowCommand(const QString& name);
// Called by the main window once a second (the quotes pages drive the
// linked depth windows from it); the hooks run in registration order.
void RegisterMainWindowTimer(std::function<void(TMainForm& mainWindow)> hook);
void RunMainWindowTimers(TMainForm& mainWindow);
// Called once when the main window has built its menus and bars (units
// attach submenus, boxes and shortcuts to their commands there); the hooks
// run in the order of their names. A second hook of a name replaces the first.
void RegisterMainWindowSetup(const QString& name, std::function<void(TMainForm& mainWindow)> hook);
void RunMainWindowSetups(TMainForm& mainWindow);
