#include "app/StrategyCommands.h"

#include "app/MainForm.h"
#include "app/WindowCommands.h"
#include "chart/OrvelChart.h"
#include "chartui/ChartDataModule.h"
#include "chartui/ChartForm.h"
#include "chartui/StrategyList.h"
#include "chartui/StrategyOptimize.h"
#include "indicators/strategy/Rules.h"

#include <QApplication>

namespace {

// The first strategy of the active chart window.
TStrategy* ActiveStrategy(TMainForm& m)
{
    TfrmChart* form = m.TerminateRequested() ? nullptr : m.ActiveChartForm();
    return form ? qobject_cast<TStrategy*>(form->Chart()->FindStrategy()) : nullptr;
}

} // namespace

void RegisterStrategies()
{
    RegisterStrategyRules();
    RegisterStrategyClass();
    TdtmMain::NewStrategy = [](TOrvelChart& chart) -> TAnalisysTool* { return new TStrategy(&chart); };
    TdtmMain::ExecuteOptimizeWizard = [](TAnalisysTool& tool) {
        if (auto* strategy = qobject_cast<TStrategy*>(&tool))
            OptimizeStrategy(QApplication::activeWindow(), *strategy);
    };
    RegisterWindowCommand("Strategy Builder", {"Strategy Builder...",
                                               [](TMainForm& mainWindow) {
                                                   TStrategiesForm dialog(&mainWindow);
                                                   dialog.exec();
                                               },
                                               {}});
    RegisterWindowCommand("Optimize Strategy", {"Optimize Strategy...",
                                                [](TMainForm& m) {
                                                    if (TStrategy* s = ActiveStrategy(m))
                                                        OptimizeStrategy(&m, *s, m.ActiveChartForm());
                                                },
                                                [](TMainForm& m) { return ActiveStrategy(m) != nullptr; }});
}
