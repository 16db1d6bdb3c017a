#pragma once
// The base of the drawing tools: a component of the chart attached to one
// plotted object (its source), painted by the object's pane in its paint
// layer and positioned by nodes, each a date on the chart's date axis and a
// value on the source's value axis. The tool classes decide how their nodes
// move; this base holds what the chart and the panes need of every tool.
#include "chart/ChartTypes.h"
#include "platform/DateTime.h"
#include "platform/Persistent.h"

#include <memory>
#include <vector>

class QPainter;
class QRect;
class QString;
class TChartAxis;
class TChartToolHotPoint;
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

    // Nodes.
    int NodeCount() const { return static_cast<int>(FNodeDates.size()); }
    TDateTime GetNodeDate(int Index) const { return FNodeDates[static_cast<size_t>(Index)]; }
    double GetNodeValue(int Index) const { return FNodeValues[static_cast<size_t>(Index)]; }
    void SetNodeDate(int Index, TDateTime Value);
    void SetNodeValue(int Index, double Value);
    // Copies the nodes aside; whole-tool moves are computed from the copy.
    void SaveNodes();
    void RestoreNodes();
    TDateTime SavedDate(int Index) const { return FSavedDates[static_cast<size_t>(Index)]; }
    double SavedValue(int Index) const { return FSavedValues[static_cast<size_t>(Index)]; }

    // Invalidates the source's pane and marks the chart changed.
    virtual void Changed();
    // Panes paint tools layer by layer, from -5 to 5.
    virtual int GetPaintLayer() const { return 0; }
    // A vertical line drawn across all panes: painted with the vertical grid.
    virtual bool IsAllPaneLine() const { return false; }
    // Pass pmDragPreview draws with the pen the canvas holds.
    virtual void Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis, TDateAxis* DateAxis);
    virtual void DrawSelection(QPainter& Canvas, const QRect& Rect, TChartAxis* Axis, TDateAxis* DateAxis);

    // Mouse protocol of the panes; X and Y are the chart's client
    // coordinates. Whether (X, Y) hits the tool, and whether on a handle.
    virtual bool HitTest(int X, int Y, bool& OnHandle);
    // Placing the tool goes on by dragging its second node.
    virtual bool PlaceByDragging() const { return true; }
    // The property dialog opens right after placing.
    virtual bool EditAfterPlacement() const { return false; }
    virtual void GetHint(QString& Text) const;
    // Node Index (-1: every node, from the saved copy) taken from the drag
    // of (OldDate, OldValue) to (NewDate, NewValue).
    virtual void MoveNode(int Index, TChartAxis* ValueAxis, TDateTime OldDate, TDateTime NewDate, double OldValue,
                          double NewValue);
    // The handle dragged from (X, Y): Index, or with Index -1 the handle
    // within 3 pixels of the point, or the whole tool.
    virtual std::unique_ptr<TChartToolHotPoint> CreateHotPoint(TDateAxis* DateAxis, TChartAxis* ValueAxis, int X, int Y,
                                                               int Index);

protected:
    // The classes fix their node count in their constructors.
    void SetNodeCount(int Count);

private:
    TOrvelChart* FChart = nullptr;
    TCustomChartGraphics* FSource = nullptr;
    std::vector<TDateTime> FNodeDates, FSavedDates;
    std::vector<double> FNodeValues, FSavedValues;
};

// The handle of a tool being dragged, from the mouse press to the release.
// Every move is computed from the press point and the nodes as they were
// then, so it can also put the tool back where the drag began.
class TChartToolHotPoint {
public:
    TChartToolHotPoint(TCustomChartTool* Tool, int HandleIndex = -1, TDateAxis* DateAxis = nullptr,
                       TChartAxis* ValueAxis = nullptr, TDateTime StartDate = 0, double StartValue = 0);
    virtual ~TChartToolHotPoint() = default;
    TCustomChartTool* Tool() const { return FTool; }
    int HandleIndex() const { return FHandleIndex; }
    // A handle moves one node; otherwise the whole tool moves.
    bool HasHandle() const { return FHandleIndex >= 0; }
    int MoveCount() const { return FMoveCount; }
    // Moves the handle to the date at X and the value at Y.
    virtual void MoveTo(int X, int Y);
    // Puts the nodes back as they were at the press.
    virtual void Restore();

private:
    TCustomChartTool* FTool;
    int FHandleIndex;
    TDateAxis* FDateAxis;
    TChartAxis* FValueAxis;
    TDateTime FStartDate;
    double FStartValue;
    int FMoveCount = 0;
};

// The first chart up the owner chain of Obj, or nil.
TOrvelChart* FindOwnerChart(QObject* Obj);
