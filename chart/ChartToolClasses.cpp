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

std::vector<const QMetaObject*>& ToolClassList()
{
    static std::vector<const QMetaObject*> list;
    return list;
}

// A tool a stream makes takes its streamed nodes as they are until Loaded.
template <class T> void RegisterTool()
{
    ToolClassList().push_back(&T::staticMetaObject);
    RegisterClass(T::staticMetaObject, [](QObject* Owner) -> QObject* {
        auto* tool = new T(Owner);
        tool->SetLoading(true);
        return tool;
    });
}

} // namespace

// One line a class: every class here is streamed, and tested, as a tool.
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

const std::vector<const QMetaObject*>& ChartToolClasses()
{
    RegisterChartToolClasses();
    return ToolClassList();
}
