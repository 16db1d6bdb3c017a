/*
 * Registers two commands that open a quotes window, one fed by a symbol lookup and one by the
 * selection of the active window. Each handler fills a symbol list of its own first and creates
 * the window only when that list holds something, so a lookup without a result opens no empty
 * sheet. Both then meet in NewQuotes, which makes the sheet and hands it the symbols.
 */
#include "marketui/MarketCommands.h"

#include "app/MainForm.h"
#include "app/TabSheetForm.h"
#include "app/WindowCommands.h"
#include "app/WorkspaceTabs.h"
#include "core/Symbols.h"
#include "core/WindowIntf.h"
#include "core/Workspace.h"
#include "marketui/QuotesFrame.h"

namespace {

bool Running(TMainForm& m)
{
    return !m.TerminateRequested();
}

// The selection rule: the active window lists symbols and some are selected.
bool HasSelection(TMainForm& m)
{
    auto* list = FormSupports<ISymbolListWindow>(m.ActiveMdiChild());
    return Running(m) && list && list->GetSelectedCount() > 0;
}

bool SelectedSymbols(TMainForm& m, TSymbols& symbols)
{
    if (!HasSelection(m))
        return false;
    // HasSelection has just proved that the active window supports the interface, so this cast
    // needs no null test of its own.
    FormSupports<ISymbolListWindow>(m.ActiveMdiChild())->GetSelectedSymbols(symbols);
    return symbols.Count() > 0;
}

bool LookedUpSymbols(TMainForm& m, TSymbols& symbols)
{
    if (!m.LookupSymbols(symbols) || symbols.Count() == 0)
        return false;
    if (!m.GetActiveWorkspace())
        m.Tabs().NewWorkspace();
    return true;
}

// A tab-sheet window of one page of the class, in the active workspace.
TTabSheetForm* NewSheet(TMainForm& m, const QMetaObject& pageClass)
{
    if (!m.GetActiveWorkspace())
        m.Tabs().NewWorkspace();
    // The factory holds pageClass by reference, so the meta object must outlive it; a class's
    // staticMetaObject does.
    const TWorkspaceWindowClass cls{
        "TTabSheetForm", [&pageClass](QWidget* owner) -> QWidget* { return new TTabSheetForm(owner, pageClass); }};
    // The static cast relies on getting back the widget that the factory above makes.
    return static_cast<TTabSheetForm*>(m.CreateWorkspaceWindow(cls));
}

void NewQuotes(TMainForm& m, const TSymbols& symbols)
{
    NewSheet(m, TQuotesFrame::staticMetaObject)->AddSymbols(symbols);
}

} // namespace

void RegisterMarketWindows()
{
    TQuotesFrame::Register();
    RegisterWindowCommand("actNewQuotes", {"New Quotes",
                                           [](TMainForm& m) {
                                               TSymbols s;
                                               if (LookedUpSymbols(m, s))
                                                   NewQuotes(m, s);
                                           },
                                           Running});
    RegisterWindowCommand("Quotes", {"Quotes",
                                     [](TMainForm& m) {
                                         TSymbols s;
                                         if (SelectedSymbols(m, s))
                                             NewQuotes(m, s);
                                     },
                                     HasSelection});
}
