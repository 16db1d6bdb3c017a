/*
 * Keeps the open workspaces and the strip of their tabs in step: the workspace at an index of
 * FWorkspaces belongs to the tab at the same index. Selecting a tab, by the user or from code,
 * leads to TabChanged, which hides the windows of the workspace shown before and shows those of
 * the next one. The strip's current index therefore decides which workspace the commands work on.
 * Commands mostly go through Run, which reports a failure and then refreshes the actions. The
 * recent files, the favorites and the numbered buttons all open their files through OpenWorkspace.
 */
#include "app/WorkspaceTabs.h"

#include "app/GridOptionsForm.h"

#include "app/OpenWorkspaceForm.h"
#include "app/WorkspaceTabBar.h"
#include "base/FileStreams.h"
#include "core/WindowHelpers.h"
#include "core/WindowIntf.h"
#include "core/Workspace.h"
#include "platform/SettingsStore.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

namespace {

const char* const SWorkspace = "Workspace";
const char* const SSaveAs = "Save %1 as";
const char* const SWorkspaceChanged = "Workspace '%1' was changed. Do you want to save it?";
const char* const SPrefixNotAssigned = "File is not assigned or does not exist? Would you like to assign?";
// The settings name under which the recent files are both read and written. With another spelling
// a list already stored would no longer be found.
const char* const SFileHistory = "File Hostory";
const char* const SSaveForFavorites =
    "Workspace '%1' has never been saved, and only a saved workspace can be a favorite. Save it now?";

// A workspace's name as a question shows it: a long one is shortened in
// its middle, so the message box stays within the screen.
QString NameInQuestion(const QString& name)
{
    // Measured in the message box's own font, so the limit holds for the text as it is drawn.
    constexpr int MaxNamePixels = 360;
    return QFontMetrics(QApplication::font("QMessageBox")).elidedText(name, Qt::ElideMiddle, MaxNamePixels);
}

// Compares without regard to case. Open workspaces, recent files and favorites are matched with
// it, so two paths that differ only in case count as the same file.
bool SameText(const std::string& a, const std::string& b)
{
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// Keeps the closing slash: "/w/day.wsp" gives "/w/", and a bare "day.wsp" gives an empty string.
// Callers rely on this when they cut the folder off by its length.
std::string FolderOf(const std::string& fileName)
{
    const size_t slash = fileName.find_last_of('/');
    return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

// A folder does not count as a file. The error code overload keeps an unreadable path from
// raising; it simply gives false.
bool FileExists(const std::string& fileName)
{
    std::error_code ec;
    return !fileName.empty() && std::filesystem::is_regular_file(fileName, ec);
}

// The settings name of a numbered button's file, so button 2 uses "Pref 2".
std::string PrefixValue(int number)
{
    return "Pref " + std::to_string(number);
}

// File name without folder and extension, for the prefixed buttons' hints.
QString BaseName(const std::string& fileName)
{
    // Only the last extension is dropped, so "a.b.wsp" gives "a.b", whereas WorkspaceNameOf gives
    // "a".
    return QString::fromStdString(std::filesystem::path(fileName).stem().string());
}

// A workspace file's name as its tab shows it: without folder and without
// everything from its first ".".
QString WorkspaceNameOf(const std::string& fileName)
{
    const QString file = QString::fromStdString(fileName.substr(FolderOf(fileName).size()));
    // A name without a "." gives -1 here, and left(-1) returns the whole string.
    return file.left(file.indexOf('.'));
}

// The bracket is closed again however the block ends.
class TScreenUpdate {
public:
    // Brackets nest: loading a file opens one, and the tab change it causes opens another inside
    // it. Each Begin is paired with exactly one End, which is why the class cannot be copied.
    explicit TScreenUpdate(IWorkspaceFrame& frame) : FFrame(frame) { FFrame.BeginScreenUpdate(); }
    ~TScreenUpdate() { FFrame.EndScreenUpdate(); }
    TScreenUpdate(const TScreenUpdate&) = delete;
    TScreenUpdate& operator=(const TScreenUpdate&) = delete;

private:
    IWorkspaceFrame& FFrame;
};

// Qt stacks override cursors, so the destructor takes off just the one set here, also when an
// exception ends the block.
class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Fills menu each time it opens. Qt marks a menu once opened empty as a
// window of no size and leaves its X window unmapped when it opens filled
// later (it lists its entries, but nothing shows): the mark goes as the menu
// is filled, and comes back if it opens empty again.
void FillOnShow(QMenu* menu, QObject* context, const std::function<void()>& fill)
{
    // The menu is filled before it is laid out, so its entries are as current as its opening. The
    // connection ends with context, whose members fill uses.
    QObject::connect(menu, &QMenu::aboutToShow, context, [menu, fill] {
        fill();
        menu->setAttribute(Qt::WA_OutsideWSRange, false);
    });
}

} // namespace

// Builds the strip, the actions, the menus and the buttons. The order matters: the menus look up
// actions by name, so these are made first, and UpdateActions comes last because it expects its
// actions to exist.
TWorkspaceTabs::TWorkspaceTabs(IWorkspaceFrame& frame, QObject* parent)
    : QObject(parent), FFrame(frame), tsWorkspaces(new TWorkspaceTabBar(frame.FrameWidget())),
      FHooker(new TFormWndProcHooker(this))
{
    // Whether captions are hidden is asked afresh each time and follows the active workspace, so a
    // tab change needs only FHooker->UpdateAll to apply the new answer.
    FHooker->OnQueryCaptionHidden = [this](THookInfo&, bool& hidden) { hidden = CaptionsHidden(); };
    connect(tsWorkspaces, &QTabBar::currentChanged, this, &TWorkspaceTabs::TabChanged);

    MakeAction("actNewWorkspace", "New &Workspace", {}, [this] { NewWorkspace(); });
    MakeAction("actOpen", "&Open Workspace...", QKeySequence("Ctrl+O"), [this] {
        const std::vector<std::string> files = FFrame.ExecOpenDialog(true);
        // Opened after the dialog has returned, so the frame is not held in an update while the
        // user chooses. It then spans the loading of all the chosen files.
        TScreenUpdate update(FFrame);
        for (const std::string& f : files)
            OpenWorkspace(f);
    });
    MakeAction("actSave", "&Save Workspace", QKeySequence("Ctrl+S"), [this] { Save(); });
    MakeAction("actSaveAs", "Save Workspace &As...", {}, [this] { SaveAs(); });
    MakeAction("actSaveAll", "Save All", {}, [this] { SaveAll(); });
    MakeAction("actClose", "C&lose Workspace", QKeySequence("Ctrl+Q"), [this] { Close(); });
    MakeAction("actCloseAll", "&Close All", {}, [this] { CloseAll(); });
    MakeAction("actWorkspaceProperties", "P&roperties...", {}, [this] {
        TWorkspacePropertiesForm form(FFrame.FrameWidget());
        form.exec();
    });
    MakeAction("actNextWorkspace", "Next Workspace", QKeySequence("Ctrl+Alt+Right"), [this] { NextWorkspace(); });
    MakeAction("actBackWorkspace", "Previous Workspace", QKeySequence("Ctrl+Alt+Left"), [this] { BackWorkspace(); });
    QAction* hide =
        MakeAction("actHideAllCaptions", "Hide Captions", QKeySequence("Ctrl+F12"), [this] { HideAllCaptions(); });
    hide->setCheckable(true);
    MakeAction("actCloseWindow", "Close Window", {}, [this] {
        // The frame is closed rather than the form inside it, as the other window operations here
        // also act on WindowFrame.
        if (QWidget* w = FFrame.ActiveMdiChild())
            WindowFrame(w)->close();
    });
    MakeAction("actAddToFavorites", "Add To Favorites", {}, [this] { AddToFavorites(); });
    MakeAction("actOrganizeFavorites", "Organize Favorites...", {}, [] {});
    MakeAction("actEditPrefixedWorkspace", "Edit", {}, [this] { EditPrefixed(FPrefixMenuTag); });
    MakeAction("actDeletePrefixedWorkspace", "Delete", {}, [] {});

    bliLastFiles = new QMenu("Last Used", frame.FrameWidget());
    bliLastFiles->setObjectName("bliLastFiles");
    FillOnShow(bliLastFiles, this, [this] { FillLastUsed(); });
    lstFavotites = new QMenu("Favorite Workspaces", frame.FrameWidget());
    lstFavotites->setObjectName("lstFavotites");
    lstFavotites->setToolTipsVisible(true);
    FillOnShow(lstFavotites, this, [this] { FillFavorites(); });
    pmiWindowList = new QMenu("Window List", frame.FrameWidget());
    pmiWindowList->setObjectName("pmiWindowList");
    FillOnShow(pmiWindowList, this, [this] { FillWindowList(); });

    pmnWorkspacePane = new QMenu(frame.FrameWidget());
    pmnWorkspacePane->setObjectName("pmnWorkspacePane");
    pmnWorkspacePane->addAction(Action("actNextWorkspace"));
    pmnWorkspacePane->addAction(Action("actBackWorkspace"));
    pmnWorkspacePane->addAction(Action("actClose"));
    tsWorkspaces->setContextMenuPolicy(Qt::CustomContextMenu);
    // The actions are refreshed first, so the menu opens with the states that fit the current
    // workspaces.
    connect(tsWorkspaces, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        UpdateActions();
        pmnWorkspacePane->popup(tsWorkspaces->mapToGlobal(at));
    });

    pmnPrefix = new QMenu(frame.FrameWidget());
    pmnPrefix->setObjectName("pmnPrefix");
    pmnPrefix->addAction(Action("actEditPrefixedWorkspace"));
    pmnPrefix->addAction(Action("actDeletePrefixedWorkspace"));
    // The buttons are numbered from 1 to 3 in their names, captions and settings, but stored from
    // index 0.
    for (int n = 1; n <= 3; ++n) {
        QToolButton* b = new QToolButton(frame.FrameWidget());
        b->setObjectName(QString("btnPrefixed%1").arg(n));
        b->setProperty("Tag", n);
        b->setText(QString::number(n));
        b->setToolTip(BaseName(FFrame.Environment().ReadString(PrefixValue(n))));
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(b, &QToolButton::clicked, this, [this, n] { Run([this, n] { PrefixedClick(n); }); });
        connect(b, &QWidget::customContextMenuRequested, this, [this, b, n](const QPoint& at) {
            // The three buttons share one menu, and popup returns before an entry is chosen. The
            // number is therefore kept in a field, where the Edit action finds it.
            FPrefixMenuTag = n;
            pmnPrefix->popup(b->mapToGlobal(at));
        });
        btnPrefixed[n - 1] = b;
    }
    btnHideCaptions = new QToolButton(frame.FrameWidget());
    btnHideCaptions->setObjectName("btnHideCaptions");
    btnHideCaptions->setDefaultAction(hide);

    LoadRecentFiles();
    UpdateActions();
}

TWorkspaceTabs::~TWorkspaceTabs()
{
    // The workspaces go before their windows' owner; they own no window.
    FShown = nullptr;
    // The strip is a child of the frame's widget, not of this object. Without this its signals
    // could still call TabChanged while the workspaces are being destroyed.
    disconnect(tsWorkspaces, nullptr, this, nullptr);
    FWorkspaces.clear();
}

// Creates an action owned by this object and files it under its name for Action. With a run
// function the command goes through OnBeforeCommand and then Run; with an empty one the action is
// disabled.
QAction* TWorkspaceTabs::MakeAction(const char* name, const QString& caption, const QKeySequence& shortcut,
                                    const std::function<void()>& run)
{
    auto* a = new QAction(caption, this);
    a->setObjectName(name);
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    if (run)
        connect(a, &QAction::triggered, this, [this, a, run] {
            // Called outside Run, so an exception from this handler is not caught there.
            if (OnBeforeCommand)
                OnBeforeCommand(*a);
            Run(run);
        });
    else
        a->setEnabled(false);
    FActions[name] = a;
    return a;
}

// Gives null for an unknown name. The constructor and UpdateActions use the result unchecked, so a
// renamed action must be renamed there as well.
QAction* TWorkspaceTabs::Action(const QString& name) const
{
    const auto it = FActions.find(name);
    return it == FActions.end() ? nullptr : it->second;
}

// Runs a command on behalf of a Qt signal. An exception must not travel through Qt's event
// handling, so it ends here as a message from the frame, and the actions are refreshed whether the
// command succeeded or not.
void TWorkspaceTabs::Run(const std::function<void()>& command)
{
    try {
        command();
    } catch (const std::exception& e) {
        FFrame.ShowError(e.what());
    }
    UpdateActions();
}

std::vector<QAction*> TWorkspaceTabs::Actions() const
{
    std::vector<QAction*> actions;
    for (const auto& [name, action] : FActions)
        actions.push_back(action);
    return actions;
}

// Derives the state of the actions from the current workspaces and windows. It changes nothing
// else, so it may be called as often as needed, and has to be called after a change that does not
// pass through TabChanged or Run.
void TWorkspaceTabs::UpdateActions()
{
    TWorkspace* active = GetActiveWorkspace();
    const bool usable = active && !FFrame.TerminateRequested();
    for (const char* name : {"actSave", "actSaveAs", "actClose", "actAddToFavorites", "actWorkspaceProperties"})
        Action(name)->setEnabled(usable);
    Action("actSaveAll")->setEnabled(active && AnyWorkspaceModified());
    Action("actCloseAll")->setEnabled(GetWorkspaceCount() > 0);
    Action("actNextWorkspace")->setEnabled(GetWorkspaceCount() > 1);
    Action("actBackWorkspace")->setEnabled(GetWorkspaceCount() > 1);
    QAction* hide = Action("actHideAllCaptions");
    hide->setEnabled(active && active->GetWindowCount() > 0);
    // A click toggles the check mark by itself. It is set again from the workspace's own flag, so
    // it also follows a change of tab.
    hide->setChecked(CaptionsHidden());
    QAction* closeWindow = Action("actCloseWindow");
    closeWindow->setEnabled(FFrame.ActiveMdiChild() != nullptr);
    // The command can be seen only while the active workspace hides its captions.
    closeWindow->setVisible(CaptionsHidden());
}

// ---- Tabs

int TWorkspaceTabs::IndexOf(const TWorkspace* w) const
{
    for (size_t i = 0; i < FWorkspaces.size(); ++i)
        if (FWorkspaces[i].get() == w)
            return static_cast<int>(i);
    return -1;
}

// Null when no tab is selected. The range is checked because AddTab and DetachTab change
// FWorkspaces before the strip, so for a moment the strip's index may have no workspace.
TWorkspace* TWorkspaceTabs::GetActiveWorkspace() const
{
    const int i = tsWorkspaces->currentIndex();
    return i >= 0 && i < GetWorkspaceCount() ? FWorkspaces[static_cast<size_t>(i)].get() : nullptr;
}

TWorkspace* TWorkspaceTabs::GetWorkspace(int index) const
{
    if (index < 0 || index >= GetWorkspaceCount())
        throw EListError("Workspace index out of bounds (" + std::to_string(index) + ")");
    return FWorkspaces[static_cast<size_t>(index)].get();
}

std::string TWorkspaceTabs::TabCaption(int index) const
{
    return tsWorkspaces->tabText(index).toStdString();
}

// Expects a non-empty name: a workspace never saved has an empty file name, and an empty argument
// would match the first of these.
int TWorkspaceTabs::IndexOfWorkspaceFile(const std::string& fileName) const
{
    for (int i = 0; i < GetWorkspaceCount(); ++i)
        if (SameText(FWorkspaces[static_cast<size_t>(i)]->FileName(), fileName))
            return i;
    return -1;
}

// Takes the lowest number no tab caption uses: with "Workspace1" and "Workspace3" open it gives
// "Workspace2". The search ends because the tabs are finite in number.
std::string TWorkspaceTabs::GetNewWorkspaceName() const
{
    for (int n = 1;; ++n) {
        const QString name = QString("%1%2").arg(SWorkspace).arg(n);
        bool used = false;
        for (int i = 0; i < tsWorkspaces->count() && !used; ++i)
            used = tsWorkspaces->tabText(i) == name;
        if (!used)
            return name.toStdString();
    }
}

void TWorkspaceTabs::AddTab(std::unique_ptr<TWorkspace> w, const std::string& caption)
{
    // The workspace goes into the list before its tab exists. Adding the first tab to an empty
    // strip selects it at once, and TabChanged must then find the workspace at that index.
    FWorkspaces.push_back(std::move(w));
    const int index = tsWorkspaces->addTab(QString::fromStdString(caption));
    tsWorkspaces->setCurrentIndex(index);
}

// Removes a workspace and its tab and hands the workspace to the caller, who decides when it is
// destroyed. Its windows are not touched here. The index must be valid.
std::unique_ptr<TWorkspace> TWorkspaceTabs::DetachTab(int index)
{
    std::unique_ptr<TWorkspace> w = std::move(FWorkspaces[static_cast<size_t>(index)]);
    FWorkspaces.erase(FWorkspaces.begin() + index);
    // Forgotten before the strip changes, or the TabChanged that follows would try to hide the
    // windows of a workspace already taken out of the list.
    if (FShown == w.get())
        FShown = nullptr;
    // The strip selects the neighbour (the same index, or the last) and shows it.
    tsWorkspaces->removeTab(index);
    // No neighbour is left to be shown: with -1, TabChanged leaves FShown null and brings the
    // captions and actions up to date.
    if (tsWorkspaces->count() == 0)
        TabChanged(-1);
    return w;
}

TWorkspace* TWorkspaceTabs::NewWorkspace()
{
    auto w = std::make_unique<TWorkspace>(&FFrame);
    TWorkspace* result = w.get();
    AddTab(std::move(w), GetNewWorkspaceName());
    UpdateActions();
    return result;
}

// Carries out a switch of tabs. FShown remembers whose windows are visible, because by now the
// strip already reports the new index. An index outside the list counts as no workspace.
void TWorkspaceTabs::TabChanged(int index)
{
    TScreenUpdate update(FFrame);
    TWorkspace* next =
        index >= 0 && index < GetWorkspaceCount() ? FWorkspaces[static_cast<size_t>(index)].get() : nullptr;
    // The same workspace may be reported again under another index once a tab before it has gone;
    // its windows are then not hidden first.
    if (FShown && FShown != next)
        HideWorkspace(FShown);
    FShown = next;
    if (next) {
        ShowWorkspace(next);
        FFrame.SetCurrentWorkspaceFileName(next->FileName());
    }
    FHooker->UpdateAll();
    UpdateActions();
}

// The windows come in the order in which the frame lists them, restricted to those the workspace
// holds.
std::vector<QWidget*> TWorkspaceTabs::WindowsOf(const TWorkspace* w) const
{
    std::vector<QWidget*> result;
    for (QWidget* form : FFrame.MdiChildren())
        if (w->HasWindow(form))
            result.push_back(form);
    return result;
}

bool TWorkspaceTabs::HasMaximizedWindow(const TWorkspace* w) const
{
    const std::vector<QWidget*> windows = WindowsOf(w);
    return std::any_of(windows.begin(), windows.end(), [](QWidget* f) { return WindowFrame(f)->isMaximized(); });
}

namespace {

// Switching tabs never marks a workspace modified: the ones clean before are
// cleaned again afterwards, also when the switch fails.
class TKeepClean {
public:
    // Notes the workspaces that are clean now. They are held through QPointer, so one destroyed
    // before the end of the block is passed over.
    explicit TKeepClean(const std::vector<std::unique_ptr<TWorkspace>>& all)
    {
        for (const auto& w : all)
            if (!w->IsModified())
                FClean.emplace_back(w.get());
    }
    ~TKeepClean()
    {
        for (const QPointer<TWorkspace>& w : FClean)
            if (w)
                w->ClearModified();
    }

private:
    std::vector<QPointer<TWorkspace>> FClean;
};

} // namespace

// Stores in the workspace what ShowWorkspace needs to restore it, whether a window was maximized
// and which was active, and then hides its windows. Both are read before the loop, since the loop
// itself changes them.
void TWorkspaceTabs::HideWorkspace(TWorkspace* w)
{
    TKeepClean keep(FWorkspaces);
    const std::vector<QWidget*> windows = WindowsOf(w);
    w->Maximized = HasMaximizedWindow(w);
    QWidget* active = FFrame.ActiveMdiChild();
    w->ActiveWindow = FormSupports<IWorkspaceWindow>(active) ? active : nullptr;
    for (QWidget* form : windows) {
        // With one window maximized, the workspace's windows are returned to normal before hiding;
        // ShowWorkspace maximizes one again from the flag.
        if (w->Maximized)
            WindowFrame(form)->showNormal();
        WindowFrame(form)->hide();
    }
    // Keys go to the workspace shown only: Qt moves the focus out of a hidden
    // window only where another control takes it (none in an empty workspace).
    const QWidget* focus = QApplication::focusWidget();
    if (focus && std::any_of(windows.begin(), windows.end(),
                             [focus](QWidget* form) { return WindowFrame(form)->isAncestorOf(focus); }))
        FFrame.FrameWidget()->setFocus();
}

void TWorkspaceTabs::ShowWorkspace(TWorkspace* w)
{
    TKeepClean keep(FWorkspaces);
    bool maximized = false;
    for (QWidget* form : WindowsOf(w)) {
        QWidget* frame = WindowFrame(form);
        frame->show();
        // Only the first window is maximized, even if several were before, and the others are just
        // shown.
        if (w->Maximized && !maximized) {
            frame->showMaximized();
            maximized = true;
        }
    }
    // The remembered window may have left this workspace in the meantime, so it is activated only
    // if the workspace still holds it. This comes last, after the showing of the others.
    if (w->ActiveWindow && w->HasWindow(w->ActiveWindow))
        FFrame.ActivateMdiChild(w->ActiveWindow);
}

// Takes a new window into the active workspace. LoadWorkspaceFile selects its tab before reading
// the stream, so a window inserted during the load joins the workspace being loaded. Forms that
// are not workspace windows are ignored, and without an active workspace the window is hooked but
// belongs to none.
void TWorkspaceTabs::WindowInserted(QWidget* form)
{
    if (!FormSupports<IWorkspaceWindow>(form))
        return;
    FHooker->Hook(form);
    TWorkspace* active = GetActiveWorkspace();
    if (!active)
        return;
    active->AddWindow(form);
    // HideAllCaptions reaches only the windows present when it runs; one that arrives later gets
    // the workspace's setting here.
    if (active->Params().CaptionHiden)
        FFrame.PostHideCaption(form);
}

bool TWorkspaceTabs::CaptionsHidden() const
{
    TWorkspace* active = GetActiveWorkspace();
    return active && active->Params().CaptionHiden;
}

bool TWorkspaceTabs::AnyWorkspaceModified() const
{
    return std::any_of(FWorkspaces.begin(), FWorkspaces.end(), [](const auto& w) { return w->IsModified(); });
}

// Brings a window to the front, first selecting the tab of the workspace that holds it. A window
// held by no workspace is shown and activated without a change of tab. A form that is no workspace
// window raises an exception.
void TWorkspaceTabs::ShowWorkspaceWindow(QWidget* form)
{
    if (!FormSupports<IWorkspaceWindow>(form))
        throw Exception("");
    for (int i = 0; i < GetWorkspaceCount(); ++i)
        if (FWorkspaces[static_cast<size_t>(i)]->HasWindow(form)) {
            if (tsWorkspaces->currentIndex() != i)
                tsWorkspaces->setCurrentIndex(i);
            break;
        }
    WindowFrame(form)->showNormal();
    FFrame.ActivateMdiChild(form);
}

// ---- Opening

TWorkspace* TWorkspaceTabs::OpenWorkspace(const std::string& fileName)
{
    if (!FileExists(fileName))
        return nullptr;
    TOpenWorkspacePorceesForm dialog(FFrame.FrameWidget(), fileName,
                                     [this](const std::string& f) { return LoadWorkspaceFile(f); });
    dialog.exec();
    return dialog.Workspace();
}

// Loads a file into a new tab. A file already open gets its tab selected instead, and the result
// is then null although nothing failed. A failure is shown to the user and also gives null, so
// callers who need the tab look it up by file name, as OpenRecentFile does.
TWorkspace* TWorkspaceTabs::LoadWorkspaceFile(const std::string& fileName)
{
    TWaitCursor wait;
    TScreenUpdate update(FFrame);
    TWorkspace* result = nullptr;
    const int open = IndexOfWorkspaceFile(fileName);
    if (open >= 0) {
        tsWorkspaces->setCurrentIndex(open);
    } else {
        TWorkspace* added = nullptr;
        try {
            TScreenUpdate inner(FFrame);
            FFrame.ShowProgress(true);
            // A destructor turns the progress display off, so it also goes when reading raises an
            // exception.
            struct TProgressOff {
                IWorkspaceFrame& Frame;
                ~TProgressOff() { Frame.ShowProgress(false); }
            } progressOff{FFrame};
            TProgressFileStream stream(fileName, fmOpenRead);
            stream.OnProgress = [this](TProgressFileStream&, int64_t position, int64_t size) {
                // Position 2 of 3 gives 67. An empty file gives 0, which avoids a division by
                // zero.
                FFrame.SetProgress(size > 0 ? static_cast<int>(std::lround(100.0 * position / size)) : 0);
            };
            auto w = std::make_unique<TWorkspace>(&FFrame);
            // Set before the tab is added, since the tab's caption and the file name TabChanged
            // passes to the frame both come from it.
            w->SetFileName(fileName);
            // Ownership moves to the list in AddTab. This pointer stays usable afterwards and
            // tells the handler below which tab to take away.
            added = w.get();
            AddTab(std::move(w), added->GetName());
            added->LoadFromStream(stream);
            // Filling the workspace can mark it modified, but what was just read equals its file.
            added->ClearModified();
            FFrame.SetCurrentWorkspaceFileName(fileName);
            result = added;
        } catch (const std::exception& e) {
            if (added) {
                // The exception may have come before the workspace reached the list; the index is
                // then -1 and there is no tab to remove.
                const int index = IndexOf(added);
                if (index >= 0)
                    DetachTab(index);
            }
            FFrame.ShowError(e.what());
            result = nullptr;
        }
    }
    AddRecentFile(fileName);
    UpdateActions();
    return result;
}

// ---- Saving and closing

bool TWorkspaceTabs::Save()
{
    TWorkspace* w = GetActiveWorkspace();
    if (!w)
        return false;
    if (w->FileName().empty())
        return SaveAs();
    TWaitCursor wait;
    // The flag is otherwise set when a workspace is hidden. The one being saved is still on show,
    // so it is measured now.
    w->Maximized = HasMaximizedWindow(w);
    w->SaveToFile(w->FileName());
    w->ClearModified();
    return true;
}

// Asks for a file and makes it the workspace's own. An empty answer means cancelled and changes
// nothing. The name, caption and modified mark change only after the write, so a failed write
// keeps the former file name.
bool TWorkspaceTabs::SaveWithDialog(int index, bool titled)
{
    TWorkspace* w = GetWorkspace(index);
    // One opened from a server or never saved has no file: its tab's caption.
    const std::string name = w->FileName().empty() ? TabCaption(index) : w->GetName();
    const std::string title = titled ? QString(SSaveAs).arg(QString::fromStdString(name)).toStdString() : std::string();
    const std::string file = FFrame.ExecSaveDialog(title, name);
    if (file.empty())
        return false;
    w->SaveToFile(file);
    w->SetFileName(file);
    FFrame.SetCurrentWorkspaceFileName(file);
    AddRecentFile(file);
    tsWorkspaces->setTabText(index, QString::fromStdString(w->GetName()));
    w->ClearModified();
    return true;
}

bool TWorkspaceTabs::SaveAs()
{
    TWorkspace* w = GetActiveWorkspace();
    if (!w)
        return false;
    return SaveWithDialog(IndexOf(w), true);
}

void TWorkspaceTabs::SaveAll()
{
    // The tabs are visited by selecting each in turn, so the user's own selection is remembered
    // and restored at the end.
    const int selected = tsWorkspaces->currentIndex();
    {
        TScreenUpdate update(FFrame);
        for (int i = 0; i < GetWorkspaceCount(); ++i) {
            tsWorkspaces->setCurrentIndex(i);
            TWorkspace* w = GetWorkspace(i);
            if (!w->FileName().empty()) {
                w->SaveToFile(w->FileName());
                w->ClearModified();
            } else {
                SaveWithDialog(i, false); // a cancel goes on with the next tab
            }
        }
    }
    tsWorkspaces->setCurrentIndex(selected);
}

// Closes the active workspace together with its windows. False means it stays open: there was
// none, the user cancelled, or cancelled the file dialog after choosing to save. With ask false,
// changes are dropped without a question.
bool TWorkspaceTabs::Close(bool ask)
{
    TWorkspace* w = GetActiveWorkspace();
    if (!w)
        return false;
    const int index = IndexOf(w);
    if (ask && w->IsModified()) {
        switch (FFrame.AskYesNoCancel(
            QString(SWorkspaceChanged).arg(NameInQuestion(tsWorkspaces->tabText(index))).toStdString())) {
        case faCancel: return false;
        case faYes:
            if (!Save())
                return false;
            break;
        case faNo: break;
        }
    }
    // The handler runs after the last point at which the user can cancel, while the workspace and
    // its windows still exist.
    if (OnClose)
        OnClose(*w);
    // Freeing one window may destroy another, so the list is copied first and held through
    // QPointer, which turns null for a window already gone.
    std::vector<QPointer<QWidget>> windows;
    for (QWidget* form : WindowsOf(w))
        windows.emplace_back(form);
    for (const QPointer<QWidget>& form : windows)
        if (form)
            FFrame.FreeWorkspaceWindow(form);
    // The index is looked up again because the handler and the freeing of windows have run in
    // between. The workspace itself lives until this method returns.
    std::unique_ptr<TWorkspace> gone = DetachTab(IndexOf(w));
    UpdateActions();
    return true;
}

// Stops at the first workspace that stays open. Those closed before it remain closed.
bool TWorkspaceTabs::CloseAll(bool ask)
{
    while (GetWorkspaceCount() > 0)
        if (!Close(ask))
            return false;
    return true;
}

void TWorkspaceTabs::NextWorkspace()
{
    // The remainder wraps around: with 3 tabs, index 2 leads to (2 + 1) % 3 = 0.
    if (GetWorkspaceCount() > 1)
        tsWorkspaces->setCurrentIndex((tsWorkspaces->currentIndex() + 1) % GetWorkspaceCount());
}

void TWorkspaceTabs::BackWorkspace()
{
    // The count is added first to keep the value from going negative: with 3 tabs, index 0 leads
    // to (0 + 3 - 1) % 3 = 2.
    if (GetWorkspaceCount() > 1)
        tsWorkspaces->setCurrentIndex((tsWorkspaces->currentIndex() + GetWorkspaceCount() - 1) % GetWorkspaceCount());
}

void TWorkspaceTabs::HideAllCaptions()
{
    TWorkspace* w = GetActiveWorkspace();
    if (!w)
        return;
    TScreenUpdate update(FFrame);
    // The flag belongs to the workspace, not to the windows, so each workspace keeps its own
    // choice across tab changes.
    w->Params().CaptionHiden = !w->Params().CaptionHiden;
    for (QWidget* form : WindowsOf(w))
        SetCaptionVisible(form, !w->Params().CaptionHiden);
    FHooker->UpdateAll();
}

// ---- Recent files

void TWorkspaceTabs::AddRecentFile(const std::string& fileName)
{
    // A file in the workspaces folder is stored by name alone: with the folder "/w/", "/w/day.wsp"
    // becomes "day.wsp". OpenRecentFile puts the folder back, so the folder must end with a slash.
    const std::string entry =
        SameText(FolderOf(fileName), FFrame.WorkspacesFolder()) ? fileName.substr(FolderOf(fileName).size()) : fileName;
    // An earlier entry is removed before the new one goes in, so opening a file again moves it to
    // the top. A file that no longer exists is removed and not put back.
    FRecentFiles.erase(std::remove_if(FRecentFiles.begin(), FRecentFiles.end(),
                                      [&](const std::string& e) { return SameText(e, entry); }),
                       FRecentFiles.end());
    if (FileExists(fileName))
        FRecentFiles.insert(FRecentFiles.begin(), entry);
    // At most one entry was added, so removing one is enough to keep the limit.
    if (static_cast<int>(FRecentFiles.size()) > MaxRecentFiles)
        FRecentFiles.pop_back();
}

// An entry without a slash lies in the workspaces folder. Success is judged by whether the file is
// open afterwards, which also covers one that was open already; otherwise the entry is dropped.
void TWorkspaceTabs::OpenRecentFile(const std::string& entry)
{
    const std::string path = entry.find('/') == std::string::npos ? FFrame.WorkspacesFolder() + entry : entry;
    OpenWorkspace(path);
    const int index = IndexOfWorkspaceFile(path);
    if (index >= 0)
        tsWorkspaces->setCurrentIndex(index);
    else
        FRecentFiles.erase(std::remove(FRecentFiles.begin(), FRecentFiles.end(), entry), FRecentFiles.end());
}

void TWorkspaceTabs::LoadRecentFiles()
{
    FRecentFiles.clear();
    // The stored text ends with a line break, and skipping empty parts keeps that from becoming an
    // empty entry. Lines ending in a bare LF are accepted too.
    const QStringList lines = QString::fromStdString(FFrame.Environment().ReadString(SFileHistory))
                                  .split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts);
    for (const QString& line : lines)
        if (static_cast<int>(FRecentFiles.size()) < MaxRecentFiles)
            FRecentFiles.push_back(line.toStdString());
}

void TWorkspaceTabs::SaveRecentFiles()
{
    std::string text;
    for (const std::string& e : FRecentFiles)
        text += e + "\r\n";
    FFrame.Environment().WriteString(SFileHistory, text);
}

void TWorkspaceTabs::FillLastUsed()
{
    bliLastFiles->clear();
    for (const std::string& entry : FRecentFiles) {
        QAction* a = bliLastFiles->addAction(QString::fromStdString(entry));
        // The entry is captured as a copy, because opening it rearranges FRecentFiles while the
        // command runs.
        connect(a, &QAction::triggered, this, [this, entry] { Run([this, entry] { OpenRecentFile(entry); }); });
    }
}

// ---- Favourites

void TWorkspaceTabs::AddToFavorites()
{
    TWorkspace* w = GetActiveWorkspace();
    if (!w)
        return;
    // A favourite is a file: one never saved is saved first, if the user
    // will.
    if (w->FileName().empty() &&
        (!FFrame.AskYesNo(
             QString(SSaveForFavorites).arg(NameInQuestion(tsWorkspaces->tabText(IndexOf(w)))).toStdString()) ||
         !Save()))
        return;
    // A reference to the frame's own list, so the addition below takes effect there. A file
    // already in it is not added twice.
    std::vector<std::string>& favorites = FFrame.FavoriteWorkspaces();
    if (std::none_of(favorites.begin(), favorites.end(),
                     [&](const std::string& f) { return SameText(f, w->FileName()); }))
        favorites.push_back(w->FileName());
}

void TWorkspaceTabs::OpenFavorite(const std::string& fileName)
{
    OpenWorkspace(fileName);
}

void TWorkspaceTabs::FillFavorites()
{
    lstFavotites->clear();
    // Each entry by its workspace's name, its folder added where two share a
    // name; the whole path in its hint.
    const std::vector<std::string>& favorites = FFrame.FavoriteWorkspaces();
    for (const std::string& f : favorites) {
        const QString name = WorkspaceNameOf(f);
        // The count includes the entry itself, so only a result above 1 means that another
        // favorite has the same name.
        const bool shared = std::count_if(favorites.begin(), favorites.end(), [&](const std::string& other) {
                                return WorkspaceNameOf(other).compare(name, Qt::CaseInsensitive) == 0;
                            }) > 1;
        QString text = shared ? name + " (" + QString::fromStdString(FolderOf(f)) + ")" : name;
        // Menus take a single "&" for a shortcut mark, so it is doubled to appear as written.
        QAction* a = lstFavotites->addAction(text.replace('&', "&&"));
        a->setToolTip(QString::fromStdString(f));
        a->setStatusTip(QString::fromStdString(f));
        connect(a, &QAction::triggered, this, [this, f] { Run([this, f] { OpenFavorite(f); }); });
    }
}

// ---- Prefixed workspaces

QToolButton* TWorkspaceTabs::PrefixedButton(int number) const
{
    return number >= 1 && number <= 3 ? btnPrefixed[number - 1] : nullptr;
}

// Lets the user choose the file of a numbered button, then updates the setting and the button's
// hint together. A cancelled dialog or a number outside 1 to 3 leaves both as they were.
void TWorkspaceTabs::AssignPrefixed(int number)
{
    const std::vector<std::string> files = FFrame.ExecOpenDialog(false);
    if (files.empty() || !PrefixedButton(number))
        return;
    FFrame.Environment().WriteString(PrefixValue(number), files.front());
    PrefixedButton(number)->setToolTip(BaseName(files.front()));
}

void TWorkspaceTabs::PrefixedClick(int number)
{
    // Read from the settings at each click, so a new assignment applies at once. If the file does
    // not exist, the user is offered the choice of another, which is assigned but not yet opened.
    const std::string file = FFrame.Environment().ReadString(PrefixValue(number));
    if (FileExists(file)) {
        OpenWorkspace(file);
        tsWorkspaces->setCurrentIndex(tsWorkspaces->count() - 1);
    } else if (FFrame.AskYesNo(SPrefixNotAssigned)) {
        AssignPrefixed(number);
    }
}

void TWorkspaceTabs::EditPrefixed(int number)
{
    AssignPrefixed(number);
}

// ---- Window list

void TWorkspaceTabs::FillWindowList()
{
    pmiWindowList->clear();
    TWorkspace* w = GetActiveWorkspace();
    if (!w)
        return;
    QWidget* active = FFrame.ActiveMdiChild();
    for (QWidget* form : FFrame.MdiChildren()) {
        if (!w->HasWindow(form))
            continue;
        // A title's "&" is shown, not taken for a shortcut mark ("Times & Sales").
        QAction* a = pmiWindowList->addAction(WindowFrame(form)->windowTitle().replace('&', QStringLiteral("&&")));
        a->setCheckable(true);
        a->setChecked(form == active);
        // The entry outlives the filling of the menu, and its window may be destroyed before it is
        // chosen; the entry then does nothing.
        QPointer<QWidget> guard(form);
        connect(a, &QAction::triggered, this, [this, guard] {
            if (!guard)
                return;
            QWidget* frame = WindowFrame(guard);
            // A minimized window is restored first, since showing it alone would leave it
            // minimized. One that is maximized keeps its state.
            if (frame->isMinimized())
                frame->showNormal();
            frame->show();
            FFrame.ActivateMdiChild(guard);
        });
    }
}
