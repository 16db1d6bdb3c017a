#include "app/StrategyCommands.h"

#include "app/MainForm.h"
#include "app/WindowCommands.h"
#include "chart/OrvelChart.h"
#include "chartui/ChartDataModule.h"
#include "chartui/StrategyList.h"
#include "indicators/strategy/Rules.h"

void RegisterStrategies()
{
    RegisterStrategyRules();
    RegisterStrategyClass();
    TdtmMain::NewStrategy = [](TOrvelChart& chart) -> TAnalisysTool* { return new TStrategy(&chart); };
    RegisterWindowCommand("Strategy Builder", {"Strategy Builder...", [](TMainForm& mainWindow) {
                                                   TStrategiesForm dialog(&mainWindow);
                                                   dialog.exec();
                                               }});
}
