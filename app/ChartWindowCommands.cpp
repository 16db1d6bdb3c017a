#include "app/ChartWindowCommands.h"

#include "app/LookupCommands.h"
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

void RegisterChartWindowCommands()
{
    RegisterWindowCommand("Chart", {"Chart", ChartFromSelection, [](TMainForm& m) {
                                        auto* list = FormSupports<ISymbolListWindow>(m.ActiveMdiChild());
                                        return Running(m) && list && list->GetSelectedCount() > 0;
                                    }});
}
