/*
 * Connects the back-tester to the chart module and to the main window's commands. Start-up
 * registers the rules, the strategy class and the report window, then fills two hooks of TdtmMain
 * that create and optimize strategies. The report and optimize commands find a strategy through
 * the active chart, may ask the user which one is meant, and go on when the chart window is still
 * there afterwards.
 */
#include "app/StrategyCommands.h"

#include "app/MainForm.h"
#include "app/WindowCommands.h"
#include "chart/OrvelChart.h"
#include "chartui/ChartDataModule.h"
#include "chartui/ChartForm.h"
#include "chartui/ChooseStrategy.h"
#include "chartui/StrategyList.h"
#include "chartui/StrategyOptimize.h"
#include "chartui/StrategyReportForm.h"
#include "core/Workspace.h"
#include "app/WorkspaceTabs.h"
#include "indicators/strategy/Rules.h"

#include <QApplication>
#include <QPointer>

namespace {

// The active chart window, none while the program ends.
TfrmChart* ActiveChartWindow(TMainForm& m)
{
    return m.TerminateRequested() ? nullptr : m.ActiveChartForm();
}

bool ChartHasStrategy(TMainForm& m)
{
    // While the program ends there is no chart window here, so the commands using this test are
    // disabled.
    TfrmChart* form = ActiveChartWindow(m);
    return form && form->Chart()->FindStrategy();
}

// The strategy of the active chart a command acts on (ChooseStrategy), its
// dialog run by the main window.
TStrategy* ChosenStrategy(TMainForm& m, const QString& Command, const QString& Prompt)
{
    // The chooser may run a dialog, and the chart window can be destroyed meanwhile. The QPointer
    // then turns null and the chosen strategy is dropped instead of being used without its chart
    // window.
    const QPointer<TfrmChart> form(ActiveChartWindow(m));
    if (!form)
        return nullptr;
    TStrategy* strategy =
        ChooseStrategy(&m, *form->Chart(), Command, Prompt, [&m](QDialog& d) { return m.ExecDialog(d); });
    return form ? strategy : nullptr;
}

// The open report of the chosen strategy, else a new one in the active
// workspace.
void ShowStrategyReport(TMainForm& m)
{
    TStrategy* strategy = ChosenStrategy(m, QStringLiteral("Strategy Report"),
                                         QStringLiteral("The chart holds several strategies. Show the report of:"));
    if (!strategy)
        return;
    // A strategy with an open report gets that window brought forward, so asking twice does not
    // open a second one.
    if (TfrmStratReport* open = TfrmStratReport::Find(strategy)) {
        m.ActivateMdiChild(open);
        return;
    }
    // The new report window is created in the active workspace, so one has to exist first.
    if (!m.GetActiveWorkspace())
        m.Tabs().NewWorkspace();
    m.CreateWorkspaceWindow(TWorkspaceWindowClass{"TfrmStratReport", [strategy](QWidget* owner) -> QWidget* {
                                                      // The strategy is set before the form is handed
                                                      // back, so the caller receives a report that already
                                                      // has its subject.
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
        // The hook is typed for the base class; a tool that is not a TStrategy is left alone.
        if (auto* strategy = qobject_cast<TStrategy*>(&tool))
            OptimizeStrategy(QApplication::activeWindow(), *strategy);
    };
    // No enabling test is given here, unlike the two commands below, because the builder dialog is
    // opened without a chart.
    RegisterWindowCommand("Strategy Builder", {"Strategy Builder...",
                                               [](TMainForm& mainWindow) {
                                                   TStrategiesForm dialog(&mainWindow);
                                                   dialog.exec();
                                               },
                                               {}});
    // The selected strategy, the only one, or the one the user picks.
    RegisterWindowCommand("Optimize Strategy",
                          {"Optimize Strategy...",
                           [](TMainForm& m) {
                               const QPointer<TfrmChart> form(ActiveChartWindow(m));
                               if (!form)
                                   return;
                               TStrategy* s = ChooseStrategyToOptimize(&m, *form->Chart(),
                                                                       [&m](QDialog& d) { return m.ExecDialog(d); });
                               // Two things can go wrong during the dialog: no strategy was
                               // picked, or the chart window has gone. Both are tested before the
                               // window is passed on.
                               if (s && form)
                                   OptimizeStrategy(&m, *s, form);
                           },
                           ChartHasStrategy});
    RegisterWindowCommand("Strategy Report", {"Strategy Report", ShowStrategyReport, ChartHasStrategy});
}
