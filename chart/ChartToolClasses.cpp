// The drawing-tool classes by name, for the chart's stream, the chart
// windows' workspace stream and the tool defaults.
#include "chart/ChartTool.h"
#include "chart/CycleTools.h"
#include "chart/GannTools.h"
#include "chart/LevelTools.h"
#include "chart/LineTools.h"
#include "chart/PeriodTools.h"
#include "chart/RectTools.h"
#include "chart/TrendLine.h"
#include "platform/ClassRegistry.h"

namespace {

// A tool a stream makes takes its streamed nodes as they are until Loaded.
template <class T> void RegisterTool()
{
    RegisterClass(T::staticMetaObject, [](QObject* Owner) -> QObject* {
        auto* tool = new T(Owner);
        tool->SetLoading(true);
        return tool;
    });
}

} // namespace

void RegisterChartToolClasses()
{
    static const bool registered = [] {
        RegisterTool<TTrendLine>();
        RegisterTool<THorizontalLine>();
        RegisterTool<TVerticalLine>();
        RegisterTool<TChartText>();
        RegisterTool<TRectTool>();
        RegisterTool<TEllipseTool>();
        RegisterTool<TGannGrid>();
        RegisterTool<TGannFan>();
        RegisterTool<TFibonacciCycle>();
        RegisterTool<TStandartCycle>();
        RegisterTool<TSupportResistanceLines>();
        RegisterTool<TSpeedResistanceFan>();
        RegisterTool<TFibonacciArcs>();
        RegisterTool<TFibonacciRetracement>();
        RegisterTool<TRaffChannel>();
        RegisterTool<TStandardDevChannel>();
        RegisterTool<TStandardErrorChannel>();
        RegisterTool<TQuadrantLines>();
        RegisterTool<TTironeLevels>();
        return true;
    }();
    (void)registered;
}
