#include "chart/ChartTool.h"

#include "chart/ChartGraphics.h"
#include "chart/ChartRoutines.h"
#include "chart/OrvelChart.h"

TOrvelChart* FindOwnerChart(QObject* Obj)
{
    for (QObject* o = Obj; o; o = o->parent())
        if (auto* chart = qobject_cast<TOrvelChart*>(o))
            return chart;
    return nullptr;
}

TCustomChartTool::TCustomChartTool(QObject* Owner) : TComponent(Owner)
{
    NameAfterClass();
    FChart = FindOwnerChart(Owner);
}

void TCustomChartTool::NameAfterClass()
{
    setObjectName(QString());
    setObjectName(MakeComponentName(parent(), QString::fromLatin1(metaObject()->className())));
}

TCustomChartTool::~TCustomChartTool()
{
    if (FChart)
        FChart->ToolDestroyed(this);
    if (FSource)
        FSource->RemoveTool(this);
}

void TCustomChartTool::SetSource(TCustomChartGraphics* Value)
{
    if (Value == FSource)
        return;
    if (FSource)
        FSource->RemoveTool(this);
    FSource = Value;
    if (FSource)
        FSource->AddTool(this);
}

void TCustomChartTool::Paint(QPainter&, const QRect&, TPaintMode, TChartAxis*, TDateAxis*) { }

void TCustomChartTool::DrawSelection(QPainter&, const QRect&, TChartAxis*, TDateAxis*) { }
