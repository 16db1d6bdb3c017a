/*
 * Connects the commands of a chart window to their dialogs. InstallChartDialogs fills the hooks
 * through which the data module and the chart window open dialogs, so it has to run before those
 * hooks are needed. The other functions work on the chart of the given form, mostly by running a
 * dialog that lives only until the command returns.
 */
#include "chartui/ChartDialogs.h"

#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chartui/ChartDataModule.h"
#include "chartui/ChartForm.h"
#include "chartui/ChartProperties.h"
#include "chartui/IndicatorDialogs.h"
#include "chartui/IndicatorProperties.h"
#include "chartui/StrategyOptimize.h"
#include "chartui/StrategyPropForm.h"
#include "chartui/ToolProperties.h"
#include "chartui/WindowProperties.h"
#include "indicators/strategy/Strategy.h"
#include "indicators/studies/CandlePatternIndicator.h"
#include "indicators/studies/ChartIndicator.h"

#include <QCheckBox>
#include <QPointer>

void InstallChartDialogs()
{
    TdtmMain::ExecuteIndicatorProperties = [](TChartIndicator* study, bool shown) {
        return ExecuteIndicatorProperties(study, shown);
    };
    TfrmChart::ExecuteChartProperties = [](TMainChart* series, int index, int count, bool shown,
                                           std::string& templateName) {
        return ExecuteChartProperties(series, index, count, shown, templateName);
    };
    TdtmMain::ExecuteStrategyList = [](TOrvelChart& chart) {
        TfrmIndicatorList list;
        return list.Execute(&chart, 1);
    };
}

void InsertAnalysisTools(TfrmChart& form)
{
    TfrmIndicator dialog(&form);
    dialog.Execute(form.Chart());
}

void InsertStrategies(TfrmChart& form)
{
    TfrmIndicator dialog(&form);
    dialog.ExecuteStrategies(form.Chart());
}

void InsertCandlestickPatterns(TfrmChart& form)
{
    // The answer is not needed: on cancel CreateIndicator has already deleted the study.
    TdtmMain::CreateIndicator(form.Chart(), true, QString(), IndicatorClassOf<TCSPatternIndicator>());
}

void FormatChartWindow(TfrmChart& form)
{
    TfrmWindowProperties dialog(&form);
    dialog.Execute(form.Chart());
}

void FormatSymbol(TfrmChart& form)
{
    TfrmSymbolList list(&form);
    list.Execute(form.Chart());
}

void FormatAnalysisTools(TfrmChart& form)
{
    TfrmIndicatorList list(&form);
    // With "Optimize" checked, the selected strategy is optimised once the
    // list is closed, as Optimize Strategy does.
    const QPointer<TfrmChart> window(&form);
    if (list.Execute(form.Chart()) && window)
        if (TStrategy* strategy = list.SelectedStrategy())
            OptimizeStrategy(window, *strategy, window);
}

// Mirrors the choices of FormatSelectedObject: whatever answers true here must have a branch
// there. A selected tool without properties does not end the search; the active chart object is
// tried next.
bool HasSelectedObject(const TfrmChart& form)
{
    if (TCustomChartTool* tool = form.Chart()->SelectedTool(); tool && HasToolProperties(*tool))
        return true;
    TCustomChartGraphics* obj = form.Chart()->ActiveChart();
    return qobject_cast<TMainChart*>(obj) || qobject_cast<TChartIndicator*>(obj) || qobject_cast<TStrategy*>(obj);
}

void FormatSelectedObject(TfrmChart& form)
{
    if (TCustomChartTool* tool = form.Chart()->SelectedTool(); tool && HasToolProperties(*tool)) {
        ExecuteToolProperties(tool, true, &form);
        return;
    }
    TCustomChartGraphics* obj = form.Chart()->ActiveChart();
    if (auto* series = qobject_cast<TMainChart*>(obj)) {
        // The template name is passed by reference, so a variable is needed even though its value
        // is not used afterwards.
        std::string templateName;
        ExecuteChartProperties(series, -1, 1, true, templateName, &form);
    } else if (auto* study = qobject_cast<TChartIndicator*>(obj)) {
        ExecuteIndicatorProperties(study, true, &form);
    } else if (auto* strategy = qobject_cast<TStrategy*>(obj)) {
        TStratPropForm dialog(&form);
        dialog.cbOptimize->show();
        // The box counts only after the dialog was accepted; on cancel the test stops before
        // reading it.
        if (dialog.Execute(*strategy, false, false) && dialog.cbOptimize->isChecked())
            OptimizeStrategy(&form, *strategy, &form);
    }
}
