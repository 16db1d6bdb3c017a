/*
 * Fills the main window's command table with the commands that open depth, quotes, time and sales,
 * symbol detail, chain and scanner windows, and with two that act on the active window. A command
 * is a caption, an action and a rule that tells whether it can run now. A command that opens
 * windows first gets symbols, from the modal lookup or from the selection in the active window,
 * and then passes them to a helper that builds windows in the active workspace, making a workspace
 * when there is none. Beside the commands, a timer callback keeps the active depth window on the
 * symbol selected in a quotes page.
 */
#include "app/MarketCommands.h"

#include "app/MainForm.h"
#include "app/TabSheetForm.h"
#include "app/WindowCommands.h"
#include "app/WorkspaceTabs.h"
#include "core/Symbols.h"
#include "core/WindowIntf.h"
#include "core/Workspace.h"
#include "marketui/MarketBookForm.h"
#include "marketui/MarketScannerForm.h"
#include "marketui/QuotesFrame.h"
#include "marketui/SymbolDetailForm.h"
#include "marketui/HistoryPropForm.h"
#include "marketui/TimeSaleForm.h"
#include "chart/OrvelChart.h"
#include "chartui/ChartForm.h"

namespace {

// Shared by the selection, lookup and format rules, so those commands turn off together once the
// program has been asked to end.
bool Running(TMainForm& m)
{
    return !m.TerminateRequested();
}

// The selection rule: the active window lists symbols and some are selected.
bool HasSelection(TMainForm& m)
{
    // The active window is asked for an interface, not a class, so any kind of window that lists
    // symbols can supply the selection. The pointer is tested before the count is read, because
    // another kind of window gives null.
    auto* list = FormSupports<ISymbolListWindow>(m.ActiveMdiChild());
    return Running(m) && list && list->GetSelectedCount() > 0;
}

// Tests the rule again when the command runs, since the selection may have changed after the
// command was enabled. That test is also why the interface pointer below is used without a check
// of its own. False means there is nothing to open, including when the window fills in no symbols.
bool SelectedSymbols(TMainForm& m, TSymbols& symbols)
{
    if (!HasSelection(m))
        return false;
    FormSupports<ISymbolListWindow>(m.ActiveMdiChild())->GetSelectedSymbols(symbols);
    return symbols.Count() > 0;
}

// The lookup rule: the symbol lookup can be asked for symbols.
bool CanLookUp(TMainForm& m)
{
    return Running(m) && m.CanLookupSymbols();
}

// Runs the modal lookup and returns true only with at least one symbol in hand. The workspace is
// made after that test, so a cancelled or empty lookup leaves no blank workspace behind.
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
    // The factory keeps a reference to pageClass, so callers must pass a meta object that is still
    // there when it runs; the ones here are static. The cast below relies on this factory making a
    // TTabSheetForm.
    const TWorkspaceWindowClass cls{
        "TTabSheetForm", [&pageClass](QWidget* owner) -> QWidget* { return new TTabSheetForm(owner, pageClass); }};
    return static_cast<TTabSheetForm*>(m.CreateWorkspaceWindow(cls));
}

void NewQuotes(TMainForm& m, const TSymbols& symbols)
{
    // The whole list goes into one sheet as its rows, unlike the depth, detail and chain helpers,
    // which work symbol by symbol.
    NewSheet(m, TQuotesFrame::staticMetaObject)->AddSymbols(symbols);
}

// Copies the window pointers into a list of its own, in the workspace's order. With no active
// workspace the list is empty, so callers can search or loop over it without a test.
std::vector<QWidget*> WorkspaceWindows(TMainForm& m)
{
    std::vector<QWidget*> windows;
    if (TWorkspace* w = m.GetActiveWorkspace())
        for (int i = 0; i < w->GetWindowCount(); ++i)
            windows.push_back(w->GetWindow(i));
    return windows;
}

// Per symbol: the depth window of the active workspace that shows it, else a new one.
void ShowDepth(TMainForm& m, const TSymbols& symbols)
{
    for (int i = 0; i < symbols.Count(); ++i) {
        const TSymbol& s = symbols.GetItem(i);
        // The window list is read afresh for each symbol, so the search also covers depth windows
        // made earlier in this loop. A symbol that comes twice in the list can then find the
        // window made for its first occurrence.
        if (TMarketBookForm* found = FindMarketBookForm(WorkspaceWindows(m), s)) {
            m.ActivateMdiChild(found);
            continue;
        }
        if (!m.GetActiveWorkspace())
            m.Tabs().NewWorkspace();
        // The factory holds s by reference into the caller's list, which outlives the call that
        // uses it here.
        const TWorkspaceWindowClass cls{
            "TMarketBookForm", [&s](QWidget* owner) -> QWidget* { return TMarketBookForm::CreateForSymbol(owner, s); }};
        m.CreateWorkspaceWindow(cls);
    }
}

// The active page of the active window when that is a tab sheet of quotes
// pages.
TQuotesFrame* ActiveQuotesPage(TMainForm& m)
{
    auto* sheet = qobject_cast<TTabSheetForm*>(m.ActiveMdiChild());
    // Page classes are compared by the address of their meta object, so the sheet must have been
    // made for exactly TQuotesFrame; a sheet of scanner pages gives null. This test is what allows
    // the static_cast below.
    if (!sheet || &sheet->PageClass() != &TQuotesFrame::staticMetaObject)
        return nullptr;
    return static_cast<TQuotesFrame*>(sheet->GetActiveFrame());
}

// While a quotes window is active, the workspace's active depth window
// follows the first selected row of its page.
void FollowQuotes(TMainForm& m)
{
    auto* sheet = qobject_cast<TTabSheetForm*>(m.ActiveMdiChild());
    // Also covers sheet: a quotes page is found only when the active window is a tab sheet, so
    // sheet is not null past this point.
    if (!ActiveQuotesPage(m))
        return;
    TSymbols selected;
    sheet->GetSelectedSymbols(selected);
    // With nothing selected the depth window keeps the symbol it has.
    if (selected.Count() == 0)
        return;
    const TSymbol& first = selected.GetItem(0);
    // Feed and ident must both match for the depth window to count as up to date, so the same
    // ident from another feed is a change. Without this comparison the symbols would be handed
    // over again at every timer call, even while the selection stays the same.
    for (QWidget* w : WorkspaceWindows(m))
        if (auto* depth = qobject_cast<TMarketBookForm*>(w); depth && depth->Data().ActiveMarketBook)
            if (depth->Data().Ident.toStdString() != first.Ident ||
                depth->Data().DataFeed.toStdString() != first.DataFeed)
                depth->AddSymbols(selected);
}

// The periodicity and interval of a times and sales request for a chart's.
void ChartPeriodicityRequest(const TOrvelChart& chart, THistoryParams& request)
{
    // Tick and intraday charts both ask for hpIntraday, and the interval tells them apart: a tick
    // chart leaves it at 0, while an intraday chart with interval 5 sends 5. The longer periods
    // keep 0 too. A periodicity without a case leaves the request's periodicity as the caller set
    // it.
    request.Interval = 0;
    switch (chart.Periodicity()) {
    case cpTicks: request.Periodicity = hpIntraday; break;
    case cpYearly: request.Periodicity = 5; break;
    case cpQuarterly: request.Periodicity = 4; break;
    case cpMonthly: request.Periodicity = 3; break;
    case cpWeekly: request.Periodicity = 2; break;
    case cpDaily: request.Periodicity = 1; break;
    case cpIntraday:
        request.Periodicity = hpIntraday;
        request.Interval = chart.Interval();
        break;
    }
}

// Per symbol: the request dialog on the stored defaults, then a window; a
// cancelled dialog makes none.
void NewTimeSales(TMainForm& m, const TSymbols& symbols)
{
    for (int i = 0; i < symbols.Count(); ++i) {
        const TSymbol& s = symbols.GetItem(i);
        // Request and zone start over for each symbol, so what was entered for one symbol does not
        // carry over to the next through these variables.
        THistoryParams request{};
        int zone = tzLocal;
        ReadTimeSalesDefaults(request, zone);
        // From a chart the request takes the chart's periodicity.
        if (auto* chart = qobject_cast<TfrmChart*>(m.ActiveMdiChild()); chart && chart->Chart())
            ChartPeriodicityRequest(*chart->Chart(), request);
        // Cancelling skips this symbol only; the loop goes on and asks for the next one.
        if (!TTimeSaleForm::AskRequest(&m, zone, request, false))
            continue;
        if (!m.GetActiveWorkspace())
            m.Tabs().NewWorkspace();
        // Captures zone, request and s by reference. They belong to this turn of the loop, so the
        // factory must not be kept and called after it.
        const TWorkspaceWindowClass cls{"TTimeSaleForm", [&](QWidget* owner) -> QWidget* {
                                            return TTimeSaleForm::CreateForRequest(owner, zone, request, s);
                                        }};
        m.CreateWorkspaceWindow(cls);
    }
}

// One symbol details window per symbol.
void NewSymbolDetails(TMainForm& m, const TSymbols& symbols)
{
    // Makes a new window even when the workspace already shows the symbol; there is no search for
    // an existing one as in ShowDepth.
    for (int i = 0; i < symbols.Count(); ++i) {
        const TSymbol& s = symbols.GetItem(i);
        if (!m.GetActiveWorkspace())
            m.Tabs().NewWorkspace();
        const TWorkspaceWindowClass cls{"TSymbolDetailForm", [&s](QWidget* owner) -> QWidget* {
                                            return TSymbolDetailForm::CreateForSymbol(owner, s);
                                        }};
        m.CreateWorkspaceWindow(cls);
    }
}

// Per symbol a quotes window that asks the feed for the symbol's chain.
void NewChains(TMainForm& m, const TSymbols& symbols,
               std::unique_ptr<TTabSheetForm> (*create)(QWidget*, const TSymbol&))
{
    for (int i = 0; i < symbols.Count(); ++i) {
        const TSymbol& s = symbols.GetItem(i);
        if (!m.GetActiveWorkspace())
            m.Tabs().NewWorkspace();
        // The create function decides which chain is asked for, so one loop serves both kinds. It
        // returns a unique_ptr while the factory returns a plain pointer; release hands the window
        // over, and without it the window would be deleted as the factory returns.
        m.CreateWorkspaceWindow(
            {"TTabSheetForm", [&s, create](QWidget* owner) -> QWidget* { return create(owner, s).release(); }});
    }
}

} // namespace

// Registers the window classes and their commands. The key given first is the name the main window
// finds a command by, so changing one breaks callers that use it, while the caption is just the
// text shown.
void RegisterMarketWindows()
{
    TQuotesFrame::Register();
    TMarketBookForm::Register();
    // The pattern of the lookup commands: the action starts with an empty list, and a false from
    // LookedUpSymbols ends it with nothing opened. The rule asks whether a lookup is possible and
    // needs no active window.
    RegisterWindowCommand("actNewMarketBook", {"New Depth Book",
                                               [](TMainForm& m) {
                                                   TSymbols s;
                                                   if (LookedUpSymbols(m, s))
                                                       ShowDepth(m, s);
                                               },
                                               CanLookUp});
    // The selection twin of the command above: same ShowDepth, but symbols from the active window
    // and a rule that needs a selection there.
    RegisterWindowCommand("Market Depth", {"Market Depth",
                                           [](TMainForm& m) {
                                               TSymbols s;
                                               if (SelectedSymbols(m, s))
                                                   ShowDepth(m, s);
                                           },
                                           HasSelection});
    // Not a command, so no rule guards it; FollowQuotes itself returns early when no quotes page
    // is active.
    RegisterMainWindowTimer(FollowQuotes);
    TTimeSaleForm::Register();
    RegisterWindowCommand("actNewHistory", {"New Time and Sale",
                                            [](TMainForm& m) {
                                                TSymbols s;
                                                if (LookedUpSymbols(m, s))
                                                    NewTimeSales(m, s);
                                            },
                                            CanLookUp});
    // Qt shows a doubled ampersand in an action's text as a single one. The key is spelled the
    // same way, so code that looks this command up by name must double it too.
    RegisterWindowCommand("Times && Sales", {"Times && Sales",
                                             [](TMainForm& m) {
                                                 TSymbols s;
                                                 if (SelectedSymbols(m, s))
                                                     NewTimeSales(m, s);
                                             },
                                             HasSelection});
    RegisterWindowCommand("actNewQuotes", {"New Quotes",
                                           [](TMainForm& m) {
                                               TSymbols s;
                                               if (LookedUpSymbols(m, s))
                                                   NewQuotes(m, s);
                                           },
                                           CanLookUp});
    // The action uses the page without a test, so the rule has to stay the same condition: an
    // active quotes page.
    RegisterWindowCommand("Revert Price Scale",
                          {"Revert Price Scale", [](TMainForm& m) { ActiveQuotesPage(m)->RevertPriceScale(); },
                           [](TMainForm& m) { return ActiveQuotesPage(m) != nullptr; }});
    RegisterWindowCommand("Quotes", {"Quotes",
                                     [](TMainForm& m) {
                                         TSymbols s;
                                         if (SelectedSymbols(m, s))
                                             NewQuotes(m, s);
                                     },
                                     HasSelection});
    TSymbolDetailForm::Register();
    RegisterWindowCommand("actNewSymbolInfo", {"New Symbol Info",
                                               [](TMainForm& m) {
                                                   TSymbols s;
                                                   if (LookedUpSymbols(m, s))
                                                       NewSymbolDetails(m, s);
                                               },
                                               CanLookUp});
    RegisterWindowCommand("Symbol Details", {"Symbol Details",
                                             [](TMainForm& m) {
                                                 TSymbols s;
                                                 if (SelectedSymbols(m, s))
                                                     NewSymbolDetails(m, s);
                                             },
                                             HasSelection});
    // One row per kind of chain: key and caption of the lookup command, key and caption of the
    // selection command, and the function that builds the window. A new row adds both commands.
    const struct {
        const char *New, *NewCaption, *From, *FromCaption;
        std::unique_ptr<TTabSheetForm> (*Create)(QWidget*, const TSymbol&);
    } chains[] = {
        {"actNewFutureChain", "New Future Chain", "Future Chain", "Future Chain", TTabSheetForm::CreateFutureChain},
        {"actNewSymbolChain", "New Symbol Chain...", "Symbol Chain", "Symbol Chain", TTabSheetForm::CreateSymbolChain},
    };
    for (const auto& c : chains) {
        // The function pointer is copied into the lambda because the table is a local that is gone
        // when the command runs.
        RegisterWindowCommand(c.New, {c.NewCaption,
                                      [create = c.Create](TMainForm& m) {
                                          TSymbols s;
                                          if (LookedUpSymbols(m, s))
                                              NewChains(m, s, create);
                                      },
                                      CanLookUp});
        RegisterWindowCommand(c.From, {c.FromCaption,
                                       [create = c.Create](TMainForm& m) {
                                           TSymbols s;
                                           if (SelectedSymbols(m, s))
                                               NewChains(m, s, create);
                                       },
                                       HasSelection});
    }
    TMarketScannerForm::Register();
    // Has a lookup command only. All symbols go into one sheet, as with quotes, but its pages are
    // scanner pages.
    RegisterWindowCommand("actNewMarketScanner",
                          {"New Market Scanner",
                           [](TMainForm& m) {
                               TSymbols s;
                               if (LookedUpSymbols(m, s))
                                   NewSheet(m, TMarketScannerForm::staticMetaObject)->AddSymbols(s);
                           },
                           CanLookUp});
    // The settings dialogs of the quote windows.
    RegisterWindowCommand("Format Selected Object...",
                          {"Format Selected Object...",
                           [](TMainForm& m) {
                               if (auto* e = FormSupports<IEditableWindow>(m.ActiveMdiChild()))
                                   e->FormatSelection();
                           },
                           [](TMainForm& m) {
                               QWidget* w = m.ActiveMdiChild();
                               auto* sheet = qobject_cast<TTabSheetForm*>(w);
                               // The rule names the window classes, while the action asks for the
                               // editing interface, so another editable window does not enable the
                               // command. A quotes sheet counts by its page class, without asking
                               // whether a page is active.
                               return Running(m) &&
                                      ((sheet && &sheet->PageClass() == &TQuotesFrame::staticMetaObject) ||
                                       qobject_cast<TMarketBookForm*>(w));
                           }});
}
