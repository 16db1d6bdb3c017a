/*
 * Connects the activity profile and symbol pool windows to the main window's commands. Each
 * command pairs an action with a test of whether it can run now, and both look up the active
 * window afresh, so no window pointer is held between calls. The two kinds fill up in a different
 * order: a profile asks for its properties before it gets its symbols, a pool gets its symbols at
 * once and shows no dialog of its own.
 */
#include "app/ProfileCommands.h"

#include "app/MainForm.h"
#include "app/WindowCommands.h"
#include "app/WorkspaceTabs.h"
#include "chartui/ChartMainWindow.h"
#include "core/Symbols.h"
#include "core/WindowHelpers.h"
#include "core/Workspace.h"
#include "marketui/ActivityProfileForm.h"
#include "marketui/SymbolPoolChartForm.h"
#include "marketui/SymbolPoolPropertiesForm.h"

namespace {

bool Running(TMainForm& m)
{
    return !m.TerminateRequested();
}

template <class T> T* Active(TMainForm& m)
{
    // Null when the active window is of another class, when there is none, or once termination is
    // requested, so one null test covers all three.
    return Running(m) ? qobject_cast<T*>(m.ActiveMdiChild()) : nullptr;
}

// The lookup first; on OK the window, its properties, then the symbol. A
// cancelled dialog closes the new window.
void NewActivityProfile(TMainForm& m)
{
    TSymbols symbols;
    // Leaving here, before the workspace is made, keeps a cancelled or empty lookup from leaving
    // an empty workspace behind.
    if (!m.LookupSymbols(symbols) || symbols.Count() == 0)
        return;
    if (!m.GetActiveWorkspace())
        m.Tabs().NewWorkspace();
    const TWorkspaceWindowClass cls{"TActivityProfileForm",
                                    [](QWidget* owner) -> QWidget* { return new TActivityProfileForm(owner); }};
    // The cast is unchecked: it relies on the factory in cls making exactly this class, so the two
    // must change together.
    auto* form = static_cast<TActivityProfileForm*>(m.CreateWorkspaceWindow(cls));
    if (!form)
        return;
    if (form->ShowProperties())
        form->AddSymbols(symbols);
    else if (QWidget* frame = WindowFrame(form))
        frame->close();
}

TSymbolPoolChartForm* NewSymbolPool(TMainForm& m, const TSymbols& symbols)
{
    if (!m.GetActiveWorkspace())
        m.Tabs().NewWorkspace();
    const TWorkspaceWindowClass cls{"TSymbolPoolChartForm",
                                    [](QWidget* owner) -> QWidget* { return new TSymbolPoolChartForm(owner); }};
    auto* form = static_cast<TSymbolPoolChartForm*>(m.CreateWorkspaceWindow(cls));
    if (form)
        form->AddSymbols(symbols);
    return form;
}

// The selection rule: the active window lists symbols and some are selected.
bool HasSelection(TMainForm& m)
{
    // The list stays null for a window without a symbol list, so it is tested before its count is
    // read.
    auto* list = FormSupports<ISymbolListWindow>(m.ActiveMdiChild());
    return Running(m) && list && list->GetSelectedCount() > 0;
}

} // namespace

void RegisterProfileWindows()
{
    TActivityProfileForm::Register();
    RegisterWindowCommand("actNewActivityProfile", {"New Activity Profile...", NewActivityProfile,
                                                    [](TMainForm& m) { return Running(m) && m.CanLookupSymbols(); }});
    RegisterWindowCommand("Format Activity Profile...",
                          {"Format Activity Profile...",
                           [](TMainForm& m) {
                               if (auto* form = Active<TActivityProfileForm>(m))
                                   form->ShowProperties();
                           },
                           [](TMainForm& m) { return Active<TActivityProfileForm>(m) != nullptr; }});

    TSymbolPoolChartForm::Register();
    // The main window is looked up at each call, as none exists yet at registration. Without one
    // the lookup returns false and leaves symbols untouched.
    TSymbolPoolPropertiesForm::LookupSymbols = [](TSymbols& symbols) {
        auto* m = dynamic_cast<TMainForm*>(ChartMainWindow());
        return m && m->LookupSymbols(symbols);
    };
    RegisterWindowCommand("actNewSymbolPool", {"New Symbol Pool...",
                                               [](TMainForm& m) {
                                                   TSymbols symbols;
                                                   if (m.LookupSymbols(symbols) && symbols.Count() > 0)
                                                       NewSymbolPool(m, symbols);
                                               },
                                               [](TMainForm& m) { return Running(m) && m.CanLookupSymbols(); }});
    RegisterWindowCommand("Symbol Pool",
                          {"Symbol Pool",
                           [](TMainForm& m) {
                               TSymbols symbols;
                               // The test is repeated when the command runs, which also guarantees
                               // that the window pointer used on the next line is not null. With
                               // nothing selected, symbols stays empty and no pool opens.
                               if (HasSelection(m))
                                   FormSupports<ISymbolListWindow>(m.ActiveMdiChild())->GetSelectedSymbols(symbols);
                               if (symbols.Count() > 0)
                                   NewSymbolPool(m, symbols);
                           },
                           HasSelection});
    RegisterWindowCommand("Format Symbol Pool Chart...",
                          {"Format Symbol Pool Chart...",
                           [](TMainForm& m) {
                               if (auto* form = Active<TSymbolPoolChartForm>(m))
                                   form->ShowProperties();
                           },
                           [](TMainForm& m) { return Active<TSymbolPoolChartForm>(m) != nullptr; }});
}
