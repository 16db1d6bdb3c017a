#pragma once
// The main window of the program: an MDI frame whose client area holds the
// windows of the open workspaces, with the menus, the workspace bar with its
// tab strip, and the status bar. When first shown it runs the deferred start
// from the message loop (command-line workspaces, then the start-up action);
// closing it closes every workspace (each may ask to save) and stores the
// settings; destroying it unloads the plug-ins and the feeds.
#include "app/WorkspaceFrame.h"
#include "chartui/ChartMainWindow.h"
#include "core/MainWindowLink.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QProgressBar;
class QTime;
class QTimer;
class TJournalForm;
class QToolBar;
class TMainDataModule;
class TMessageReceiver;
class QDockWidget;
class QDialog;
class TActiveSymbolBox;
class TTradeBar;
class TOpenWorkspaceServer;
class IDesktopTickerBar;
class TQvPrinter;
class TTaskFrame;
class TWorkspaceInspectorForm;
class TWorkspaceTabs;

// "@" followed by the whole thousandths of the local day at localTime.
QString InternetTimeText(const QTime& localTime);

// Adds a bar's wide content (the trade bar, the mail recipient bar) inside
// a strip that scrolls sideways: however wide the content, showing the bar
// never makes the main window wider than the screen.
void AddWideBarContent(QToolBar& bar, QWidget* content);

class TMainForm : public QMainWindow, public IWorkspaceFrame, public IMainWindowLink, public IChartMainWindow {
    Q_OBJECT
public:
    // arguments: the command line without the program name.
    TMainForm(TMainDataModule& module, QStringList arguments, QWidget* parent = nullptr);
    ~TMainForm() override;

    TWorkspaceTabs& Tabs() const { return *FTabs; }
    TMainDataModule& Module() const { return FModule; }
    TTaskFrame& TaskFrame() const { return *FTaskFrame; }
    // The dock that hosts the task pane; hidden until a page is shown.
    QDockWidget* TaskPane() const { return pnlTask; }
    QMdiArea* MdiArea() const { return FMdiArea; }
    // Creates a workspace window of a registered class, as the window
    // commands do; makes a workspace first when none is active.
    QWidget* NewWindow(const std::string& className);
    bool DeferredStartDone() const { return FDeferredStartDone; }
    const std::string& CurrentWorkspaceFileName() const { return FCurrentFile; }

    // ---- IWorkspaceOwner
    QWidget* CreateWorkspaceWindow(const TWorkspaceWindowClass& windowClass) override;
    std::vector<QWidget*> ScreenForms() const override;
    void FreeWorkspaceWindow(QWidget* form) override;
    // ---- IWorkspaceFrame
    QWidget* FrameWidget() override { return this; }
    std::vector<QWidget*> MdiChildren() const override;
    QWidget* ActiveMdiChild() const override;
    void ActivateMdiChild(QWidget* form) override;
    void BeginScreenUpdate() override;
    void EndScreenUpdate() override;
    void ShowProgress(bool visible) override;
    void SetProgress(int percent) override;
    void SetCurrentWorkspaceFileName(const std::string& fileName) override { FCurrentFile = fileName; }
    void PostHideCaption(QWidget* form) override;
    std::vector<std::string> ExecOpenDialog(bool multiSelect) override;
    std::string ExecSaveDialog(const std::string& title, const std::string& fileName) override;
    TFrameAnswer AskYesNoCancel(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    void ShowError(const std::string& text) override;
    std::string WorkspacesFolder() const override;
    TSettingsStore& Environment() override;
    std::vector<std::string>& FavoriteWorkspaces() override;
    bool TerminateRequested() const override;
    // ---- IMainWindowLink
    void BuildPluginMenu() override;
    void StartJournalBlink() override;
    // The symbol lookup window (made on first use), modally.
    bool LookupSymbols(TSymbols& symbols) override;
    // Whether the commands that open windows on looked-up symbols can run.
    virtual bool CanLookupSymbols() const { return true; }
    void SetConnectionPane(bool enabled, const std::string& hint) override;
    void SetHintPane(const std::string& text) override;
    void SetPluginIcon(HICON icon) override;
    void SetStatusPane(const std::string& text) override;
    HWND MainWindowHandle() override { return 0; }
    // ---- IChartMainWindow
    QIcon GetNewWindowIcon(int index) override;
    void ReleaseActiveChartForm(TfrmChart* chart) override;
    TWorkspace* GetActiveWorkspace() override;
    void SetTradeQuantity(int quantity) override;
    void SetTradeSymbol(const std::string& ident) override;
    void SetTradeLimitPrice(double price) override;
    TChartPrintSettings GetPrintSettings() override { return FPrintSettings; }
    void ApplyChartTemplate(TOrvelChart& chart, const std::string& name) override;
    // Takes the print settings of Page Setup and stores them.
    void SetPrintSettings(const TChartPrintSettings& settings);

    // The chart window that is the active window, or was the last active
    // window while no other window became active; nullptr when none.
    TfrmChart* ActiveChartForm() const { return FActiveChartForm; }
    // The linked chart of the active workspace: the first chart window, in
    // the order the windows were made, whose link button is down.
    TfrmChart* FindLinkedChart() const;
    // Once a second: while a quote sheet is the active window, the linked
    // chart follows the first symbol selected in it as that changes.
    void LinkCharts();
    // The property of a quote sheet that holds the selection linking last
    // saw there ("feed|ident"; empty: none), so that it follows changes.
    static constexpr const char* LinkSeenProperty = "LinkSeen";

    // Takes workspace files from other copies of the program on the local
    // socket name: each line naming an existing file is opened. Once a close
    // begins it takes none (a copy started then waits for this one to end);
    // a close that is cancelled takes them again.
    bool ListenForWorkspaces(const std::string& name);

    // The start-up action by "Startup action": 0 a new workspace, 1 the
    // open dialog, 2 every workspace open at the last close, anything else
    // nothing. A close that begins before or while it reopens them keeps the
    // stored ones it did not reach for the next start.
    void RunStartupAction();
    // Called on the GUI thread with a writer of the workspaces to reopen at
    // the next start as a close would write them now, each time that list
    // changes: the writer runs on any thread, so an end forced while the
    // GUI thread is held still keeps the list.
    std::function<void(std::function<void()> writeList)> OnOpenWorkspacesNoted;

    // Opens every dropped file as a workspace, then selects the last tab.
    void OpenDroppedFiles(const QStringList& files);
    void StopJournalBlink();
    bool JournalBlinking() const;
    // The journal window, made on first use or after it was closed, shown
    // and made the active window.
    TJournalForm* ShowJournal();
    // The command table: the action of a command by its name; a command
    // whose part is not built yet is a disabled action, made once, so its
    // menu item and its bar button are the same.
    QAction* Command(const QString& name);
    // Enables the registered window commands by their rules (done once a
    // second and when another window becomes active). While the feeds asked
    // the program to end, only Close All, Close Workspace and Options... are.
    void UpdateWindowCommands();
    // Runs a command as code does: only when its rule allows it now.
    bool RunCommand(const QString& name) override;
    // Called before a command of the main window runs: the commands of the
    // table, the workspace commands and the mouse modes.
    std::function<void(QAction& command)> OnBeforeCommand;
    // Where the bar layout is kept between runs.
    static std::string BarLayoutKey();

    // The new-window gallery, shown modally; on OK the chosen kind is made.
    void ShowNewGallery();
    // Makes a window of the gallery's kind (a blank workspace for 0 and
    // 14), in a new workspace first when newWorkspace is set.
    void MakeNewWindowKind(int kind, bool newWorkspace);
    // A window of the kind can be made: its command is registered.
    bool CanMakeKind(int kind);
    // The command that makes the kind; nullptr when none is registered.
    QAction* KindCommand(int kind);
    // The online feed's description offers leaders.
    bool OnlineFeedHasLeaders() const;
    // The about box, shown modally.
    void ShowAbout();
    // Shows a modal dialog of the main window (tests script it).
    virtual int ExecDialog(QDialog& dialog);

    TActiveSymbolBox* ActiveSymbolBox() const { return FActiveSymbolBox; }
    TTradeBar* TradeBar() const { return FTradeBar; }

    // The application's minimise and restore notifications: with "Global
    // Tickers" on, the desktop ticker bar (made on first use) is shown while
    // the program is minimised.
    void ApplicationMinimize();
    void ApplicationRestore();
    // The workspace inspector tool window, made on first use.
    TWorkspaceInspectorForm& WorkspaceInspector();
    // The printer the print commands use; the default printer is selected.
    TQvPrinter& Printer() const { return *prnMain; }
    // Shows the window with the size, place and state it had when it last
    // closed; maximised the first time.
    void ShowPlaced();
    // Closes as Exit does, but asks nothing: the user or the system asked
    // the program to end (a termination signal). Changed workspaces close
    // unsaved; their files stay as they were. The list of open workspaces is
    // written at once. Open modal dialogs and menus are rejected first; the
    // close then waits for their loops to return, ending them all when one
    // does not return in time.
    void CloseOnRequest();
    // After the program's loop has returned: closes the main window when a
    // termination request is still waiting for it.
    void FinishTermination();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenus();
    void BuildWorkspacesBar();
    void BuildStatusBar();
    void BuildTaskPane();
    void UpdateClock();
    void UpdateActiveChart();
    // Enables the mouse-mode commands with an active chart and checks its mode.
    void UpdateMouseModeCommands();
    void UpdateStatusColors();
    void DeferredStart();
    void SelectLastTab();
    // The alert list and the journal, which belong to no workspace: where
    // they are at the close, and shown there again at the next start.
    QMdiSubWindow* OwnWindowFrame(const QMetaObject& windowClass) const;
    void StoreOwnWindows();
    void RestoreOwnWindows();
    void BeforeCommand(QAction& command);
    // A close has begun: Exit or the close button, or a termination request.
    bool Closing() const;
    // The stored workspaces the start-up action reopens, in their order.
    QStringList StoredOpenWorkspaces() const;
    // Writes the workspaces to reopen: files (in tab order, empty for a
    // workspace without a file) and the index of the active one among them,
    // then the stored ones the start-up action did not reach.
    void WriteOpenWorkspaces(const std::vector<std::string>& files, size_t activeAt);
    // The open tabs' files and the active one's index.
    std::vector<std::string> OpenFiles(size_t& activeAt) const;
    // Hands the list a close would write now to OnOpenWorkspacesNoted.
    void NoteOpenWorkspaces();
    void HandOnNoted(const std::string& files, const std::string& last);
    // Rejects every open modal dialog and closes an open menu; whether
    // there was one.
    bool CloseModalWindows();
    // Closes every other top-level window of the program.
    void CloseOtherWindows();

    TMainDataModule& FModule;
    QStringList FArguments;
    QMdiArea* FMdiArea;
    std::unique_ptr<TWorkspaceTabs> FTabs;
    QLabel* pnlHint = nullptr;
    QWidget* pnlProgress = nullptr;
    QProgressBar* barProgress = nullptr;
    QLabel* pnlJournal = nullptr;
    QLabel* ConnectPane = nullptr;
    QLabel* pnlPluginIcon = nullptr;
    QLabel* pnlStatus = nullptr;
    QLabel* pnlDateTime = nullptr;
    QLabel* pnlInternetTime = nullptr;
    QDockWidget* pnlTask = nullptr;
    TTaskFrame* FTaskFrame = nullptr;
    QTimer* FClock = nullptr;
    QTimer* Timer1 = nullptr; // journal blink
    QTimer* Timer2 = nullptr; // chart linking
    QMenu* FPluginMenu = nullptr;
    std::map<QString, QAction*> FCommands;
    TOpenWorkspaceServer* Open_Workspace = nullptr;
    TQvPrinter* prnMain = nullptr;
    std::unique_ptr<IDesktopTickerBar> FTickerBar;
    TWorkspaceInspectorForm* FInspector = nullptr;
    QPointer<TJournalForm> FJournalForm;
    TActiveSymbolBox* FActiveSymbolBox = nullptr;
    TTradeBar* FTradeBar = nullptr;
    QLabel* pnlSymbols = nullptr;
    TfrmChart* FActiveChartForm = nullptr;
    // The window made last while the main window was not the active window,
    // and the window active before it.
    QPointer<QMdiSubWindow> FMadeInactive, FActiveBefore;
    TChartPrintSettings FPrintSettings;
    // Receives "Activate Me" and "Hide Caption".
    std::unique_ptr<TMessageReceiver> FMessageWindow;
    std::string FCurrentFile;
    int FScreenUpdates = 0;
    bool FShownOnce = false;
    bool FDeferredStartDone = false;
    bool FCloseRequested = false;
    bool FCloseQueued = false;
    bool FClosing = false;               // closeEvent runs
    std::string FListenName;             // where other copies hand over files
    QStringList FStartupPending;         // stored workspaces the start-up action has not reopened yet
    std::string FAskedFile;              // the workspace file last opened for a start or a hand-over: shown
    std::string FNotedFiles, FNotedLast; // last handed to OnOpenWorkspacesNoted
    QElapsedTimer FTerminationClock;     // since a termination request came
};
