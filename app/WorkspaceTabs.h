#pragma once
// The workspace tabs of the main window and the workspace commands: every
// open workspace is a tab; only the windows of the selected one are shown.
// New, open, save, save as, save all, close and close all; the recent files,
// favourites, prefixed workspaces, the window list and hidden captions.
//
// A workspace window joins the active workspace when the main window reports
// it (WindowInserted) and leaves whichever workspace holds it when it is
// destroyed. The workspaces belong to their tabs.
#include "app/WorkspaceFrame.h"

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QToolButton;
class TFormWndProcHooker;
class TWorkspace;
class TWorkspaceTabBar;

class TWorkspaceTabs : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxRecentFiles = 7;

    explicit TWorkspaceTabs(IWorkspaceFrame& frame, QObject* parent = nullptr);
    ~TWorkspaceTabs() override;

    TWorkspaceTabBar* TabBar() const { return tsWorkspaces; }
    // The commands by name (actNewWorkspace, actOpen, actSave, ...).
    QAction* Action(const QString& name) const;
    std::vector<QAction*> Actions() const;
    // Sets every command's enabled (and checked, visible) state.
    void UpdateActions();
    // Called before a command runs.
    std::function<void(QAction& command)> OnBeforeCommand;

    // ---- operations other parts call
    TWorkspace* NewWorkspace();
    std::string GetNewWorkspaceName() const;
    TWorkspace* GetActiveWorkspace() const;
    int GetWorkspaceCount() const { return static_cast<int>(FWorkspaces.size()); }
    TWorkspace* GetWorkspace(int index) const;
    int IndexOfWorkspaceFile(const std::string& fileName) const;
    std::string TabCaption(int index) const;
    // nullptr without a message when the file does not exist; otherwise
    // loads it inside the progress dialog.
    TWorkspace* OpenWorkspace(const std::string& fileName);
    // nullptr when the file was open already (its tab is selected) or failed
    // to load (the error is shown and its tab removed).
    TWorkspace* LoadWorkspaceFile(const std::string& fileName);
    // Selects the tab holding the window and brings the window to the front;
    // raises Exception when form is no workspace window.
    void ShowWorkspaceWindow(QWidget* form);
    bool AnyWorkspaceModified() const;
    void HideWorkspace(TWorkspace* w);
    void ShowWorkspace(TWorkspace* w);
    bool HasMaximizedWindow(const TWorkspace* w) const;
    // The main window reports every workspace window made with it as owner.
    void WindowInserted(QWidget* form);
    // Whether the active workspace hides its windows' captions.
    bool CaptionsHidden() const;

    // ---- file commands; false when the user cancelled
    bool Save();
    bool SaveAs();
    void SaveAll();
    // ask: a changed workspace asks whether to save it; without, it closes
    // unsaved and its file stays as it was (the program was told to end).
    bool Close(bool ask = true);
    // Called with a workspace that Close is about to close, once its
    // question was answered.
    std::function<void(TWorkspace& w)> OnClose;
    bool CloseAll(bool ask = true);
    void NextWorkspace();
    void BackWorkspace();
    void HideAllCaptions();

    // ---- recent files, favourites, prefixed workspaces, window list
    void AddRecentFile(const std::string& fileName);
    const std::vector<std::string>& RecentFiles() const { return FRecentFiles; }
    void OpenRecentFile(const std::string& entry);
    void LoadRecentFiles();
    void SaveRecentFiles();
    void AddToFavorites();
    void OpenFavorite(const std::string& fileName);
    void PrefixedClick(int number);
    void EditPrefixed(int number);
    QToolButton* PrefixedButton(int number) const;
    // Fills the window list menu for the active workspace.
    void FillWindowList();
    QMenu* WindowListMenu() const { return pmiWindowList; }
    QMenu* LastUsedMenu() const { return bliLastFiles; }
    QMenu* FavoritesMenu() const { return lstFavotites; }
    QMenu* TabMenu() const { return pmnWorkspacePane; }
    QMenu* PrefixMenu() const { return pmnPrefix; }
    QToolButton* HideCaptionsButton() const { return btnHideCaptions; }

private:
    void TabChanged(int index);
    void AddTab(std::unique_ptr<TWorkspace> w, const std::string& caption);
    // Takes the workspace out of the tab list without hiding its windows.
    std::unique_ptr<TWorkspace> DetachTab(int index);
    int IndexOf(const TWorkspace* w) const;
    std::vector<QWidget*> WindowsOf(const TWorkspace* w) const;
    // Saves w under a name from the save dialog; false when cancelled.
    // The dialog proposes the workspace's name; titled: its title says
    // "Save <name> as".
    bool SaveWithDialog(int index, bool titled);
    void FillLastUsed();
    void FillFavorites();
    void AssignPrefixed(int number);
    // Runs a command; a failure is shown, never lost.
    void Run(const std::function<void()>& command);
    QAction* MakeAction(const char* name, const QString& caption, const QKeySequence& shortcut,
                        const std::function<void()>& run);

    IWorkspaceFrame& FFrame;
    TWorkspaceTabBar* tsWorkspaces;
    std::vector<std::unique_ptr<TWorkspace>> FWorkspaces; // in tab order
    TWorkspace* FShown = nullptr;                         // the workspace whose windows are shown
    std::map<QString, QAction*> FActions;
    std::vector<std::string> FRecentFiles;
    TFormWndProcHooker* FHooker;
    QMenu* bliLastFiles;
    QMenu* lstFavotites;
    QMenu* pmiWindowList;
    QMenu* pmnWorkspacePane;
    QMenu* pmnPrefix;
    QToolButton* btnPrefixed[3];
    QToolButton* btnHideCaptions;
    int FPrefixMenuTag = 0;
};
