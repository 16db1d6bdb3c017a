#pragma once
// The base of the drawing tools: a component of the chart attached to one
// plotted object (its source), painted by the object's pane in its paint
// layer. The tools themselves position nodes of a date and a value; this
// base holds what the chart and the panes need.
#include "chart/ChartTypes.h"
#include "platform/Persistent.h"

class QPainter;
class QRect;
class TChartAxis;
class TCustomChartGraphics;
class TDateAxis;
class TOrvelChart;

class TCustomChartTool : public TComponent {
    Q_OBJECT
public:
    explicit TCustomChartTool(QObject* Owner);
    // Leaves its object and the chart's selection.
    ~TCustomChartTool() override;

    // As TCustomChartGraphics::NameAfterClass: concrete classes call it.
    void NameAfterClass();

    TOrvelChart* Chart() const { return FChart; }
    TCustomChartGraphics* Source() const { return FSource; }
    // Moves the tool to Value's tool list (nil detaches it).
    virtual void SetSource(TCustomChartGraphics* Value);

    // Panes paint tools layer by layer, from -5 to 5.
    virtual int GetPaintLayer() const { return 0; }
    // A vertical line drawn across all panes: painted with the vertical grid.
    virtual bool IsAllPaneLine() const { return false; }
    virtual void Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis, TDateAxis* DateAxis);
    virtual void DrawSelection(QPainter& Canvas, const QRect& Rect, TChartAxis* Axis, TDateAxis* DateAxis);

private:
    TOrvelChart* FChart = nullptr;
    TCustomChartGraphics* FSource = nullptr;
};

// The handle of a tool being dragged: it can put the tool back where the
// drag began.
class TChartToolHotPoint {
public:
    explicit TChartToolHotPoint(TCustomChartTool* Tool) : FTool(Tool) { }
    virtual ~TChartToolHotPoint() = default;
    TCustomChartTool* Tool() const { return FTool; }
    virtual void Restore() { }

private:
    TCustomChartTool* FTool;
};

// The first chart up the owner chain of Obj, or nil.
TOrvelChart* FindOwnerChart(QObject* Obj);
