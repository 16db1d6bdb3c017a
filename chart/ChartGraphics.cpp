#include "chart/ChartGraphics.h"

#include "chart/ChartAxis.h"
#include "chart/ChartRoutines.h"
#include "chart/ChartTool.h"
#include "chart/ChartWindow.h"
#include "chart/OrvelChart.h"

#include <QPainter>

#include <algorithm>

TCustomChartGraphics::TCustomChartGraphics(QObject* Owner) : TComponent(Owner)
{
    NameAfterClass();
    FChart = FindOwnerChart(Owner);
    FOwnAxis = std::make_unique<TChartAxis>(nullptr);
    FOwnAxis->AddUser(this);
}

TCustomChartGraphics::~TCustomChartGraphics()
{
    while (!FTools.empty()) {
        TCustomChartTool* tool = FTools.front();
        FTools.erase(FTools.begin());
        tool->SetSource(nullptr);
        delete tool;
    }
    if (FChart)
        FChart->GraphicsDestroyed(this);
    if (FWindow)
        FWindow->RemoveGraphics(this);
}

void TCustomChartGraphics::NameAfterClass()
{
    setObjectName(QString());
    setObjectName(MakeComponentName(parent(), QString::fromLatin1(metaObject()->className())));
}

void TCustomChartGraphics::SetWindow(TChartWindow* Value)
{
    if (Value != FWindow) {
        if (Value)
            Value->AddGraphics(this);
        else
            FWindow->RemoveGraphics(this);
    }
    if (FChart)
        FChart->Changed();
}

void TCustomChartGraphics::JoinAxes()
{
    if (!FWindow)
        return;
    if (FScalePosition == spLeftSide || FScalePosition == spBothSide)
        FWindow->LeftAxis()->AddUser(this);
    if (FScalePosition == spRightSide || FScalePosition == spBothSide)
        FWindow->RightAxis()->AddUser(this);
}

void TCustomChartGraphics::LeaveAxes()
{
    if (!FWindow)
        return;
    FWindow->LeftAxis()->RemoveUser(this);
    FWindow->RightAxis()->RemoveUser(this);
}

void TCustomChartGraphics::SetScalePosition(TScalePosition Value)
{
    if (Value == FScalePosition)
        return;
    LeaveAxes();
    FScalePosition = Value;
    JoinAxes();
    if (FChart) {
        if (FWindow)
            FChart->ForceRepaint();
        FChart->Changed();
    }
}

TChartAxis* TCustomChartGraphics::GetScaleAxis() const
{
    if (!FWindow)
        return FOwnAxis.get();
    switch (FScalePosition) {
    case spLeftSide: return FWindow->LeftAxis();
    case spRightSide:
    case spBothSide: return FWindow->RightAxis();
    case spAsSource: {
        TCustomChartGraphics* source = GetSource(0);
        return source ? source->GetScaleAxis() : FOwnAxis.get();
    }
    default: return FOwnAxis.get();
    }
}

TCustomChartGraphics* TCustomChartGraphics::GetSource(int) const { return nullptr; }

void TCustomChartGraphics::AddTool(TCustomChartTool* Tool)
{
    if (!Tool || std::find(FTools.begin(), FTools.end(), Tool) != FTools.end())
        return;
    FTools.push_back(Tool);
    ToolsChanged();
}

void TCustomChartGraphics::ToolsChanged()
{
    if (FWindow)
        FWindow->Invalidate();
    if (FChart)
        FChart->Changed();
}

void TCustomChartGraphics::RemoveTool(TCustomChartTool* Tool)
{
    const auto it = std::find(FTools.begin(), FTools.end(), Tool);
    if (it == FTools.end())
        return;
    FTools.erase(it);
    ToolsChanged();
}

QString TCustomChartGraphics::GetCaption() const { return {}; }

void TCustomChartGraphics::DrawCaption(QPainter& Canvas, int& X, int Y, TPaintMode)
{
    TextOutAdvance(Canvas, X, Y, GetCaption());
}

void TCustomChartGraphics::GetValueRange(double&, double&, TDateTime, TDateTime) { }

void TCustomChartGraphics::Paint(QPainter&, const QRect&, int, TDateTime, TDateTime, TChartAxis*, TDateAxis*) { }

void TCustomChartGraphics::DrawSelection(QPainter&, const QRect&, TDateTime, TDateTime, TChartAxis*, TDateAxis*) { }
