/*
 * Registers the commands that look up symbols and put them into charts, symbol windows or the
 * stored symbol groups, along with those for grid options and the journal. The commands work on
 * the active child window and ask through FormSupports whether it offers the interface they need,
 * so window classes need not be known here. Symbol groups, journal and grid settings are reached
 * through the global MainDataModule, which must exist by the time a command runs, though not at
 * registration.
 */
#include "app/LookupCommands.h"

#include "app/GridOptionsForm.h"
#include "app/MainForm.h"
#include "app/SymbolListDialogs.h"
#include "app/SymbolLookup.h"
#include "app/WindowCommands.h"
#include "app/WorkspaceTabs.h"
#include "chartui/ChartForm.h"
#include "core/ApplicationData.h"
#include "core/MainDataModule.h"
#include "core/Symbols.h"
#include "core/WindowHelpers.h"
#include "core/WindowIntf.h"

#include <QApplication>
#include <QTreeView>

namespace {

bool Running(TMainForm& m)
{
    return !m.TerminateRequested();
}

TSymbolGroups& SymbolGroups()
{
    return *MainDataModule->ApplicationData().SymbolList();
}

// The grid a window's Format Grid edits: the focused one, else its first.
QTreeView* FocusedGrid(QWidget* form)
{
    if (!form)
        return nullptr;
    // Walks up from the focused widget, because the focus is often on a child of the grid such as
    // a cell editor. The ancestor test refuses a grid of another window, and the walk stops at the
    // form.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (auto* grid = qobject_cast<QTreeView*>(w); grid && form->isAncestorOf(grid))
            return grid;
        if (w == form)
            break;
    }
    // isVisibleTo leaves out grids on hidden pages, yet still finds one while the form itself is
    // not shown.
    for (QTreeView* grid : form->findChildren<QTreeView*>())
        if (grid->isVisibleTo(form))
            return grid;
    return nullptr;
}

void NewChart(TMainForm& m)
{
    TSymbols symbols;
    bool separated = true;
    // A cancelled lookup and an empty choice both end here, before a workspace is made for
    // nothing.
    if (!LookupSymbolsSeparated(symbols, separated) || symbols.Count() == 0)
        return;
    if (!m.GetActiveWorkspace())
        m.Tabs().NewWorkspace();
    // With three symbols, separated gives three windows of one symbol each; otherwise one window
    // takes all three.
    if (!separated) {
        NewChartForSymbols(m, symbols);
        return;
    }
    for (int i = 0; i < symbols.Count(); ++i) {
        TSymbols one;
        one.Add() = symbols.GetItem(i);
        // The first symbol that gets no chart ends the loop. Windows opened before it stay.
        if (!NewChartForSymbols(m, one))
            break;
    }
}

void AddToSymbolList(TMainForm& m)
{
    auto* list = FormSupports<ISymbolListWindow>(m.ActiveMdiChild());
    if (!list)
        return;
    TSymbols selected;
    // The selection is copied before the dialog runs, so later changes in the window do not affect
    // what is added.
    list->GetSelectedSymbols(selected);
    TSymbolGroups& groups = SymbolGroups();
    // Lives until the function returns, so it spans the dialog and the additions, and is also
    // released on the early returns.
    TCollectionUpdate update(groups);
    TSymbolListForm form(groups, &m);
    if (form.exec() != QDialog::Accepted)
        return;
    TSymbolGroup* group = form.SelectedGroup();
    if (!group)
        return;
    for (int i = 0; i < selected.Count(); ++i) {
        const TSymbol& s = selected.GetItem(i);
        std::string name, description;
        // Only the description is stored; the name is fetched because the call returns both.
        MainDataModule->GetSymbolNameAndDescription(s, name, description);
        TSymbolGroupItem* item = group->Items()->Add();
        item->DataFeed = QString::fromStdString(s.DataFeed);
        item->Ident = QString::fromStdString(s.Ident);
        item->Description = QString::fromStdString(description);
    }
    // Called once after the loop, not for each item.
    groups.Changed();
}

} // namespace

bool NewChartForSymbols(TMainForm& m, const TSymbols& symbols)
{
    // NewWindow makes the window from its class name. A null or a window of another class counts
    // as failure.
    auto* chart = qobject_cast<TfrmChart*>(m.NewWindow("TfrmChart"));
    if (!chart)
        return false;
    chart->AddSymbols(symbols, false);
    // A main chart is the sign that at least one symbol could be shown. Without it the frame
    // around the chart is closed, so that no empty window is left behind.
    if (chart->MainChart())
        return true;
    WindowFrame(chart)->close();
    return false;
}

void RegisterLookupCommands()
{
    RegisterWindowCommand("New Chart", {"New Chart", NewChart, [](TMainForm& m) { return Running(m); }});
    RegisterWindowCommand(
        "Insert Symbol...",
        {"Insert Symbol...",
         [](TMainForm& m) {
             auto* list = FormSupports<ISymbolListWindow>(m.ActiveMdiChild());
             TSymbols symbols;
             // The order matters: the lookup runs only when the active window can take symbols.
             if (list && m.LookupSymbols(symbols) && symbols.Count() > 0)
                 list->AddSymbols(symbols);
         },
         [](TMainForm& m) { return Running(m) && FormSupports<ISymbolListWindow>(m.ActiveMdiChild()); }});
    RegisterWindowCommand("Add To Symbol List...", {"Add To Symbol List...", AddToSymbolList, [](TMainForm& m) {
                                                        auto* list =
                                                            FormSupports<ISymbolListWindow>(m.ActiveMdiChild());
                                                        // The null test must come before the count, as the
                                                        // active window may be no symbol list.
                                                        return Running(m) && list && list->GetSelectedCount() > 0;
                                                    }});
    RegisterWindowCommand("Symbol List...", {"Symbol List...",
                                             [](TMainForm& m) {
                                                 TSymbolListManagementForm form(
                                                     SymbolGroups(), [&m](TSymbols& s) { return m.LookupSymbols(s); },
                                                     &m);
                                                 form.exec();
                                             },
                                             {}});
    RegisterWindowCommand("Format Grid...",
                          {"Format Grid...",
                           [](TMainForm& m) {
                               QWidget* form = m.ActiveMdiChild();
                               auto* scheme = FormSupports<IGridColorSchemeForm>(form);
                               // The scheme and the grid may each be null: the window may not
                               // support the interface, or may have no visible grid.
                               TGridOptionsForm dialog(&m, scheme, FocusedGrid(form), &MainDataModule->stColorScheme(),
                                                       &MainDataModule->stGridColumn());
                               dialog.exec();
                           },
                           [](TMainForm& m) { return Running(m) && FormHasGridColorScheme(m.ActiveMdiChild()); }});
    RegisterWindowCommand("actClearJournal",
                          {"Clear", [](TMainForm&) { MainDataModule->ApplicationData().Journal()->Clear(); }, {}});
}
