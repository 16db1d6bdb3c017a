/*
 * Connects the news windows to the main window in both directions. RegisterNewsWindows registers
 * the window classes, fills the callbacks of the shared news window host, then registers the
 * commands, whose actions find or create a window or act on the active one. Created windows pass
 * through Create, which sees to it that a workspace exists, except where the host has no main
 * window to put them in. Nothing here keeps a main window pointer: commands receive it as an
 * argument, and the host's callbacks look it up on each call.
 */
#include "app/NewsCommands.h"

#include "app/MainForm.h"
#include "app/QuoteWindowCommands.h"
#include "app/WindowCommands.h"
#include "app/WorkspaceTabs.h"
#include "chartui/ChartMainWindow.h"
#include "core/Workspace.h"
#include "marketui/ExternalScrollForm.h"
#include "marketui/NewsArchiveForm.h"
#include "marketui/NewsBodyForm.h"
#include "marketui/NewsHeadLineForm.h"
#include "marketui/NewsKit.h"
#include "marketui/NewsMonitorForm.h"
#include "marketui/NewsScrollForm.h"

#include <QCursor>
#include <QMenu>

namespace {

// The plain condition of the commands that need no particular active window; the other conditions
// start with it and add a test of their own.
bool Running(TMainForm& m)
{
    return !m.TerminateRequested();
}

// Null when there is no chart main window or it is of another class, so callers test the result
// before use.
TMainForm* MainWindow()
{
    return dynamic_cast<TMainForm*>(ChartMainWindow());
}

TWorkspace* EnsureWorkspace(TMainForm& m)
{
    if (TWorkspace* w = m.GetActiveWorkspace())
        return w;
    return m.Tabs().NewWorkspace();
}

// EnsureWorkspace is called for its effect alone: with no active workspace it opens one, so the
// new window has a workspace to go into. The class name travels with the factory in the window
// class record.
QWidget* Create(TMainForm& m, const std::string& className, std::function<QWidget*(QWidget*)> create)
{
    EnsureWorkspace(m);
    return m.CreateWorkspaceWindow(TWorkspaceWindowClass{className, std::move(create)});
}

// The window of the class in the active workspace, else a new one.
template <class T> void ShowOrCreate(TMainForm& m)
{
    // The first match in the workspace's order wins, and qobject_cast accepts subclasses of T too.
    // With no active workspace the search is skipped and Create opens one.
    if (TWorkspace* w = m.GetActiveWorkspace())
        for (int i = 0; i < w->GetWindowCount(); ++i)
            if (auto* found = qobject_cast<T*>(w->GetWindow(i))) {
                m.ActivateMdiChild(found);
                return;
            }
    // The name comes from Qt's meta-object, so T needs its own Q_OBJECT; without it the name would
    // be that of a base class.
    Create(m, T::staticMetaObject.className(), [](QWidget* owner) -> QWidget* { return new T(owner); });
}

// Null when no window is active or the active one is of another class; the commands use it both as
// a condition and to reach the window.
template <class T> T* Active(TMainForm& m)
{
    return qobject_cast<T*>(m.ActiveMdiChild());
}

// The newsgroup options of the active headlines window or news monitor.
TNewsgroupOptions* ActiveNewsOptions(TMainForm& m)
{
    // The result points at options reached through the window, not at a copy, so changes made
    // through it reach that window. It must not be kept beyond the window's life.
    if (auto* h = Active<THeadLineForm>(m))
        return &h->GetNewsOptions();
    if (auto* n = Active<TNewsMonitorForm>(m))
        return &n->NewsgroupOptions();
    return nullptr;
}

// The callbacks capture nothing and ask for the main window when they run. That is what lets them
// be installed before it is made; each one has an answer for the time without it: an empty list,
// false, no action, or a window of its own.
void InstallHost()
{
    TNewsWindowHost& host = NewsWindowHost();
    host.Windows = [] {
        TMainForm* m = MainWindow();
        return m ? m->MdiChildren() : std::vector<QWidget*>{};
    };
    host.InActiveWorkspace = [](QWidget* form) {
        TMainForm* m = MainWindow();
        TWorkspace* w = m ? m->GetActiveWorkspace() : nullptr;
        return w && w->HasWindow(form);
    };
    // A news window asked for from the desktop ticker bar shows in the main
    // window, which comes back from the task bar first.
    host.Show = [](QWidget* form) {
        if (TMainForm* m = MainWindow()) {
            RestoreFromTaskBar(*m);
            m->ActivateMdiChild(form);
        }
    };
    host.Create = [](const std::string& className, std::function<QWidget*(QWidget*)> create) -> QWidget* {
        if (TMainForm* m = MainWindow()) {
            RestoreFromTaskBar(*m);
            return Create(*m, className, std::move(create));
        }
        // Without a main window the new window gets no parent and is shown as a top-level window,
        // outside any workspace.
        QWidget* w = create(nullptr);
        w->show();
        return w;
    };
}

} // namespace

void RegisterNewsWindows()
{
    THeadLineForm::Register();
    TNewsBodyForm::Register();
    TNewsMonitorForm::Register();
    TNewsArchiveForm::Register();
    TNewsScrollForm::Register();
    InstallHost();
    RegisterWindowCommand("HeadLines", {"HeadLines", ShowOrCreate<THeadLineForm>, Running});
    RegisterWindowCommand("News Monitor", {"News Monitor", ShowOrCreate<TNewsMonitorForm>, Running});
    RegisterWindowCommand("News Manager", {"News Manager",
                                           [](TMainForm& m) {
                                               Create(m, "TNewsArchiveForm", [](QWidget* owner) -> QWidget* {
                                                   return new TNewsArchiveForm(owner);
                                               });
                                           },
                                           Running});
    RegisterWindowCommand("New Ticker Scroll...", {"New Ticker Scroll...",
                                                   [](TMainForm& m) {
                                                       Create(m, "TNewsScrollForm", [](QWidget* owner) -> QWidget* {
                                                           return new TNewsScrollForm(owner);
                                                       });
                                                   },
                                                   Running});
    // Shared by the commands that need an active headlines window; the pointer counts as true when
    // it is not null.
    auto headlines = [](TMainForm& m) { return Running(m) && Active<THeadLineForm>(m); };
    RegisterWindowCommand("Show Body", {"Show Body",
                                        [](TMainForm& m) {
                                            // The action looks the window up again instead of
                                            // relying on the condition, since another window may
                                            // be active by the time it runs.
                                            if (auto* h = Active<THeadLineForm>(m))
                                                h->ShowNewsBody();
                                        },
                                        headlines});
    RegisterWindowCommand("actHeadLineChangeFont", {"Font...",
                                                    [](TMainForm& m) {
                                                        if (auto* h = Active<THeadLineForm>(m))
                                                            h->ChangeHeadLineFont();
                                                    },
                                                    headlines});
    // No condition is passed with this command, so the test in the action decides alone: with any
    // other window active, nothing happens.
    RegisterWindowCommand("actClearHeadLines", {"Clear", [](TMainForm& m) {
                                                    if (auto* h = Active<THeadLineForm>(m))
                                                        h->ClearHeadLines();
                                                }});
    // The filter of the active window's newsgroups, as a menu at the mouse.
    RegisterWindowCommand("News Filter", {"News Filter",
                                          [](TMainForm& m) {
                                              TNewsgroupOptions* options = ActiveNewsOptions(m);
                                              if (!options)
                                                  return;
                                              // exec returns only when the menu has closed, so the
                                              // menu can live on the stack while its entries work
                                              // on the options passed by reference.
                                              QMenu menu(&m);
                                              menu.setObjectName("News Filter");
                                              FillNewsFilterMenu(menu, *options);
                                              menu.exec(QCursor::pos());
                                          },
                                          [](TMainForm& m) { return Running(m) && ActiveNewsOptions(m); }});
    RegisterWindowCommand(
        "Format News Ticker...",
        {"Format News Ticker...",
         [](TMainForm& m) {
             // An active desktop bar takes precedence: its properties are shown even when a scroll
             // window is active in the main window too.
             if (TExternalScrollForm* bar = ActiveDesktopBar())
                 bar->NewsFrame().ShowProperties();
             else if (auto* t = Active<TNewsScrollForm>(m))
                 t->ShowProperties();
         },
         [](TMainForm& m) { return Running(m) && (ActiveDesktopBar() || Active<TNewsScrollForm>(m)); }});
}
