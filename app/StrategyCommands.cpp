#include "app/StrategyCommands.h"

#include "app/MainForm.h"
#include "app/WindowCommands.h"
#include "chart/OrvelChart.h"
#include "chartui/ChartDataModule.h"
#include "chartui/ChartForm.h"
#include "chartui/StrategyList.h"
#include "chartui/StrategyOptimize.h"
#include "chartui/StrategyReportForm.h"
#include "core/Workspace.h"
#include "app/WorkspaceTabs.h"
#include "indicators/strategy/Rules.h"

#include <QApplication>
#include <QPointer>

namespace {

// The first strategy of the active chart window.
TStrategy* ActiveStrategy(TMainForm& m)
{
    TfrmChart* form = m.TerminateRequested() ? nullptr : m.ActiveChartForm();
    return form ? qobject_cast<TStrategy*>(form->Chart()->FindStrategy()) : nullptr;
}

// The open report of the active chart's strategy, else a new one in the
// active workspace.
void ShowStrategyReport(TMainForm& m)
{
    TStrategy* strategy = ActiveStrategy(m);
    if (!strategy)
        return;
    if (TfrmStratReport* open = TfrmStratReport::Find(strategy)) {
        m.ActivateMdiChild(open);
        return;
    }
    if (!m.GetActiveWorkspace())
        m.Tabs().NewWorkspace();
    m.CreateWorkspaceWindow(TWorkspaceWindowClass{"TfrmStratReport", [strategy](QWidget* owner) -> QWidget* {
                                                      auto* form = new TfrmStratReport(owner);
                                                      form->SetStrategy(strategy);
                                                      return form;
                                                  }});
}

} // namespace

void RegisterStrategies()
{
    RegisterStrategyRules();
    RegisterStrategyClass();
    TfrmStratReport::Register();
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
    // The selected strategy, the only one, or the one the user picks.
    RegisterWindowCommand("Optimize Strategy", {"Optimize Strategy...",
                                                [](TMainForm& m) {
                                                    const QPointer<TfrmChart> form(m.ActiveChartForm());
                                                    if (!form)
                                                        return;
                                                    if (TStrategy* s = ChooseStrategyToOptimize(&m, *form->Chart());
                                                        s && form)
                                                        OptimizeStrategy(&m, *s, form);
                                                },
                                                [](TMainForm& m) { return ActiveStrategy(m) != nullptr; }});
    RegisterWindowCommand("Strategy Report", {"Strategy Report", ShowStrategyReport,
                                              [](TMainForm& m) { return ActiveStrategy(m) != nullptr; }});
}
