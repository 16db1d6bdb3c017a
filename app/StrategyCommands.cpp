#include "app/StrategyCommands.h"

#include "chart/OrvelChart.h"
#include "chartui/ChartDataModule.h"
#include "indicators/strategy/Rules.h"

void RegisterStrategies()
{
    RegisterStrategyRules();
    RegisterStrategyClass();
    TdtmMain::NewStrategy = [](TOrvelChart& chart) -> TAnalisysTool* { return new TStrategy(&chart); };
}
