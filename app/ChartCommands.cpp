#include "app/ChartCommands.h"

#include "app/MainForm.h"
#include "app/WindowCommands.h"
#include "chartui/ChartDialogs.h"
#include "chartui/ChartForm.h"

namespace {

bool HasChart(TMainForm& m)
{
    return !m.TerminateRequested() && m.ActiveChartForm() != nullptr;
}

void Register(const char* name, void (*run)(TfrmChart&), bool (*enabled)(TMainForm&) = HasChart)
{
    RegisterWindowCommand(name, {name,
                                 [run](TMainForm& m) {
                                     if (TfrmChart* form = m.ActiveChartForm())
                                         run(*form);
                                 },
                                 enabled});
}

} // namespace

void RegisterChartCommands()
{
    InstallChartDialogs();
    Register("Insert Analysis Tools...", InsertAnalysisTools);
    // The same dialog for the stored strategies.
    Register("Insert Strategy...", InsertStrategies);
    Register("Format Chart Window...", FormatChartWindow);
    // On a chart Format Symbol... lists its series; elsewhere the command
    // registered before (the symbol commands') serves.
    Register("Format Symbol...", FormatSymbol);
    Register("Format Analysis Tool...", FormatAnalysisTools);
    Register("Format Selected Object...", FormatSelectedObject,
             [](TMainForm& m) { return HasChart(m) && HasSelectedObject(*m.ActiveChartForm()); });
}
