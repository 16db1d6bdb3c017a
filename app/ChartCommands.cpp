#include "app/ChartCommands.h"

#include "app/MainForm.h"
#include "app/WindowCommands.h"
#include "chartui/ChartDialogs.h"
#include "chartui/ChartForm.h"

#include <QMenu>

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
    Register("CandleStick Patterns", InsertCandlestickPatterns);
    Register("Format Chart Window...", FormatChartWindow);
    Register("Format Symbol...", FormatSymbol);
    Register("Format Analysis Tool...", FormatAnalysisTools);
    Register("Format Selected Object...", FormatSelectedObject,
             [](TMainForm& m) { return HasChart(m) && HasSelectedObject(*m.ActiveChartForm()); });
}

void InstallChartMenus(TMainForm& m)
{
    // The menus a chart window relays, by the name it asks for.
    const struct {
        const char* Name;
        std::initializer_list<const char*> Items;
    } menus[] = {
        // The two menus of the chart area start alike, so a keyboard user
        // finds the same first entries whatever is selected.
        {"pmnChart", {"Insert Analysis Tools...", "Format Symbol...", "/", "Format Chart Window..."}},
        {"pmnAnalysisTool", {"Format Selected Object...", "Format Analysis Tool...", "/", "Insert Analysis Tools..."}},
        {"pmnStrategy", {"Format Analysis Tool..."}},
        {"pmnDrawingTool", {"Format Selected Object..."}},
        {"pmnChartWindow",
         {"Insert Analysis Tools...", "Format Symbol...", "CandleStick Patterns", "/", "Format Chart Window..."}},
        {"pmnDateAxis", {"Format Chart Window..."}},
    };
    for (const auto& def : menus) {
        auto* menu = new QMenu(&m);
        menu->setObjectName(def.Name);
        for (const char* item : def.Items) {
            if (QString(item) == "/")
                menu->addSeparator();
            else
                menu->addAction(m.Command(item));
        }
    }
}
