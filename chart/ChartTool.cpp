#include "chart/ChartTool.h"

#include "chart/ChartAxis.h"
#include "chart/ChartGraphics.h"
#include "chart/ChartRoutines.h"
#include "chart/ChartWindow.h"
#include "chart/DateAxis.h"
#include "chart/OrvelChart.h"

#include <QString>

#include <algorithm>
#include <cstdlib>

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

void TCustomChartTool::SetNodeCount(int Count)
{
    const size_t n = static_cast<size_t>(std::max(Count, 0));
    FNodeDates.resize(n);
    FNodeValues.resize(n);
    FSavedDates.resize(n);
    FSavedValues.resize(n);
}

void TCustomChartTool::SetNodeDate(int Index, TDateTime Value)
{
    if (FNodeDates[static_cast<size_t>(Index)] != Value) {
        FNodeDates[static_cast<size_t>(Index)] = Value;
        Changed();
    }
}

void TCustomChartTool::SetNodeValue(int Index, double Value)
{
    if (FNodeValues[static_cast<size_t>(Index)] != Value) {
        FNodeValues[static_cast<size_t>(Index)] = Value;
        Changed();
    }
}

void TCustomChartTool::SaveNodes()
{
    FSavedDates = FNodeDates;
    FSavedValues = FNodeValues;
}

void TCustomChartTool::RestoreNodes()
{
    FNodeDates = FSavedDates;
    FNodeValues = FSavedValues;
}

void TCustomChartTool::Changed()
{
    if (!FSource)
        return;
    if (FSource->Window())
        FSource->Window()->Invalidate();
    if (FChart)
        FChart->Changed();
}

void TCustomChartTool::Paint(QPainter&, const QRect&, TPaintMode, TChartAxis*, TDateAxis*)
{
}

void TCustomChartTool::DrawSelection(QPainter&, const QRect&, TChartAxis*, TDateAxis*)
{
}

bool TCustomChartTool::HitTest(int, int, bool& OnHandle)
{
    OnHandle = false;
    return false;
}

void TCustomChartTool::GetHint(QString& Text) const
{
    Text.clear();
}

void TCustomChartTool::MoveNode(int Index, TChartAxis*, TDateTime OldDate, TDateTime NewDate, double OldValue,
                                double NewValue)
{
    if (Index >= 0) {
        FNodeDates[static_cast<size_t>(Index)] = NewDate;
        FNodeValues[static_cast<size_t>(Index)] = NewValue;
        return;
    }
    // The whole tool moves by whole slots, no node leaving the axis.
    TDateAxis* axis = FChart ? FChart->DateAxis() : nullptr;
    const int count = axis ? axis->GetDateCount() : 0;
    if (count == 0)
        return;
    int shift = axis->DateToIndex(true, NewDate) - axis->DateToIndex(true, OldDate);
    for (TDateTime d : FSavedDates) {
        const int g = axis->DateToIndex(true, d);
        shift = std::clamp(shift, -g, count - 1 - g);
    }
    for (size_t i = 0; i < FNodeDates.size(); ++i) {
        FNodeDates[i] = axis->GetDate(axis->DateToIndex(true, FSavedDates[i]) + shift);
        FNodeValues[i] = FSavedValues[i] + (NewValue - OldValue);
    }
}

std::unique_ptr<TChartToolHotPoint> TCustomChartTool::CreateHotPoint(TDateAxis* DateAxis, TChartAxis* ValueAxis, int X,
                                                                     int Y, int Index)
{
    SaveNodes();
    if (Index < 0) {
        Index = NodeCount();
        for (int i = 0; i < NodeCount() && DateAxis && ValueAxis; ++i) {
            const int hx = DateAxis->DateToX(false, GetNodeDate(i));
            const int hy = ValueAxis->ValueToY(GetNodeValue(i));
            if (std::abs(X - hx) <= 3 && std::abs(Y - hy) <= 3) {
                Index = i;
                break;
            }
        }
    }
    if (Index >= NodeCount())
        Index = -1;
    return std::make_unique<TChartToolHotPoint>(this, Index, DateAxis, ValueAxis, DateAxis ? DateAxis->XToDate(X) : 0,
                                                ValueAxis ? ValueAxis->YToValue(Y) : 0);
}

TChartToolHotPoint::TChartToolHotPoint(TCustomChartTool* Tool, int HandleIndex, TDateAxis* DateAxis,
                                       TChartAxis* ValueAxis, TDateTime StartDate, double StartValue)
    : FTool(Tool), FHandleIndex(HandleIndex), FDateAxis(DateAxis), FValueAxis(ValueAxis), FStartDate(StartDate),
      FStartValue(StartValue)
{
}

void TChartToolHotPoint::MoveTo(int X, int Y)
{
    if (!FDateAxis || !FValueAxis)
        return;
    ++FMoveCount;
    FTool->MoveNode(FHandleIndex, FValueAxis, FStartDate, FDateAxis->XToDate(X), FStartValue, FValueAxis->YToValue(Y));
    if (FTool->Chart())
        FTool->Chart()->RedrawSelection();
}

void TChartToolHotPoint::Restore()
{
    FTool->RestoreNodes();
    FTool->Changed();
}
