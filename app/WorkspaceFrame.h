#pragma once
// What the workspace tabs need of the main window: its MDI children, the
// screen-update bracket, the status-bar progress, the dialogs and message
// boxes, and the settings and lists it keeps. The main window implements it;
// tests use a double.
#include "core/Workspace.h"

#include <string>
#include <vector>

class QWidget;
class TSettingsStore;

enum TFrameAnswer { faYes, faNo, faCancel };

class IWorkspaceFrame : public IWorkspaceOwner {
public:
    // The widget the workspace dialogs are centred on and owned by.
    virtual QWidget* FrameWidget() = 0;
    // The forms of the MDI children in the order of the MDI child list.
    virtual std::vector<QWidget*> MdiChildren() const = 0;
    virtual QWidget* ActiveMdiChild() const = 0;
    // Brings the form's window to the front and activates it.
    virtual void ActivateMdiChild(QWidget* form) = 0;

    virtual void BeginScreenUpdate() = 0;
    virtual void EndScreenUpdate() = 0;
    // The status bar's progress pane.
    virtual void ShowProgress(bool visible) = 0;
    virtual void SetProgress(int percent) = 0;
    // The "current workspace file name" of the main window.
    virtual void SetCurrentWorkspaceFileName(const std::string& fileName) = 0;
    // Hides the form's caption from the message loop, once the window that
    // has just joined a workspace with hidden captions is placed; nothing
    // when the form is gone by then.
    virtual void PostHideCaption(QWidget* form) = 0;

    // The workspace file dialogs: the chosen files (empty when cancelled).
    virtual std::vector<std::string> ExecOpenDialog(bool multiSelect) = 0;
    // title empty: the dialog keeps its title; fileName is the name it
    // proposes.
    virtual std::string ExecSaveDialog(const std::string& title, const std::string& fileName) = 0;
    virtual TFrameAnswer AskYesNoCancel(const std::string& text) = 0;
    virtual bool AskYesNo(const std::string& text) = 0;
    virtual void ShowError(const std::string& text) = 0;

    // The program folder's "Workspaces" folder, with a trailing "/".
    virtual std::string WorkspacesFolder() const = 0;
    // The user environment store ("File Hostory", "Pref n").
    virtual TSettingsStore& Environment() = 0;
    virtual std::vector<std::string>& FavoriteWorkspaces() = 0;
    virtual bool TerminateRequested() const = 0;
};
