/*
 * Opens chart windows for symbols. Both commands gather a TSymbols list, from LookupSymbols or
 * from the active window's selection, and hand it to NewChartForSymbols, which creates the window,
 * fills it and frees it again if it ends up without a main chart. The first command calls it once
 * per symbol, the second once for the whole selection.
 */
#include "app/ChartWindowCommands.h"

#include "app/MainForm.h"
#include "app/WindowCommands.h"
#include "app/WorkspaceTabs.h"
#include "chartui/ChartForm.h"
#include "core/Symbols.h"
#include "core/WindowHelpers.h"
#include "core/WindowIntf.h"
#include "core/Workspace.h"

namespace {

bool Running(TMainForm& m)
{
    return !m.TerminateRequested();
}

void NewChartPerSymbol(TMainForm& m)
{
    TSymbols chosen;
    if (!m.LookupSymbols(chosen) || chosen.Count() == 0)
        return;
    // In lookup order; a symbol that cannot be shown ends the run.
    for (int i = 0; i < chosen.Count(); ++i) {
        // A list of one gives each symbol its own window: three looked-up symbols make three
        // calls.
        TSymbols one;
        one.Add() = chosen.GetItem(i);
        if (!NewChartForSymbols(m, one))
            break;
    }
}

void ChartFromSelection(TMainForm& m)
{
    auto* list = FormSupports<ISymbolListWindow>(m.ActiveMdiChild());
    if (!list)
        return;
    TSymbols selected;
    list->GetSelectedSymbols(selected);
    if (selected.Count() > 0)
        NewChartForSymbols(m, selected);
}

} // namespace

bool NewChartForSymbols(TMainForm& m, const TSymbols& symbols)
{
    // The cast holds only while this class name creates a TfrmChart.
    auto* chart = static_cast<TfrmChart*>(m.NewWindow("TfrmChart"));
    try {
        chart->AddSymbols(symbols);
    } catch (...) {
        // An exception must not leave an empty window behind in the workspace.
        m.FreeWorkspaceWindow(chart);
        throw;
    }
    if (chart->MainChart())
        return true;
    m.FreeWorkspaceWindow(chart);
    return false;
}

void RegisterChartWindowCommands()
{
    RegisterWindowCommand(
        "New Chart", {"New Chart", NewChartPerSymbol, [](TMainForm& m) { return Running(m) && m.CanLookupSymbols(); }});
    RegisterWindowCommand("Chart", {"Chart", ChartFromSelection, [](TMainForm& m) {
                                        auto* list = FormSupports<ISymbolListWindow>(m.ActiveMdiChild());
                                        return Running(m) && list && list->GetSelectedCount() > 0;
                                    }});
}
