#pragma once
// The base of the drawing tools: a component of the chart attached to one
// plotted object (its source), painted by the object's pane in its paint
// layer and positioned by nodes, each a date on the chart's date axis and a
// value on the source's value axis. The tool classes decide how their nodes
// move; this base holds what the chart and the panes need of every tool:
// the nodes and their stream property "Nodes", snapping, whole-tool moves,
// the pen of each paint pass, hit tests, selection marks and the common part
// of the values provider through which tools take part in cross alerts.
//
// Invariants: the node, saved-node arrays always have the class's node
// count; a stream never changes it. Hit maps are drawn only when a hit test
// asks, from the mapping of the last screen paint, and only around the
// tested point, so a tool holds no bitmap at rest.
#include "chart/ChartGraphics.h"
#include "chart/ChartTypes.h"
#include "chart/ChartValuesProvider.h"
#include "platform/Colors.h"
#include "platform/DateTime.h"
#include "platform/Persistent.h"

#include <QColor>
#include <QRect>
#include <memory>
#include <utility>
#include <vector>

class QPainter;
class QPen;
class QString;
class TChartAxis;
class TChartToolHotPoint;
class TDateAxis;
class TOrvelChart;
class TTrendLine;

namespace ToolEnums {
Q_NAMESPACE

enum TChartToolStyle : uint8_t { ctsSolid, ctsDash, ctsDashDot, ctsDashDotDot, ctsDot };
Q_ENUM_NS(TChartToolStyle)

enum TTrendLineMethod : uint8_t { tlmFreeStyle, tlmExtreme, tlmFixedField, tlmRegression, tlmAngle, tlmGannAngle };
Q_ENUM_NS(TTrendLineMethod)

enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
Q_ENUM_NS(TAlignment)

} // namespace ToolEnums
using namespace ToolEnums;

// The price fields a trend line sits on; the values are GetValue kinds. The
// names are those of the studies' price types, so they stay in their own
// namespace: ToolPrices::ptClose.
namespace ToolPrices {
Q_NAMESPACE
enum TTrendLinePrice : uint8_t { ptOpen, ptHigh, ptLow, ptClose };
Q_ENUM_NS(TTrendLinePrice)
} // namespace ToolPrices
using ToolPrices::TTrendLinePrice;

// The stream identifiers of TEventsMode (kept apart: the values share names
// with the engine's enumeration).
namespace ToolEventsEnum {
Q_NAMESPACE
enum TEventsModeIdent : uint8_t {
    emDisabled = ::emDisabled,
    emOnEveryTick = ::emOnEveryTick,
    emOnNewPeriod = ::emOnNewPeriod
};
Q_ENUM_NS(TEventsModeIdent)
} // namespace ToolEventsEnum

class TCustomChartTool : public TComponent {
    Q_OBJECT
    // Weight 1 is the property's default and is not written.
    Q_CLASSINFO("default:Weight", "1")
    Q_PROPERTY(TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(ToolEnums::TChartToolStyle Style READ Style WRITE SetStyle)
    Q_PROPERTY(int Weight READ Weight WRITE SetWeight)
    Q_PROPERTY(TCustomChartGraphics* Source READ StreamedSource WRITE SetSource)
public:
    explicit TCustomChartTool(QObject* Owner);
    // Leaves its object, the chart's selection and the chart's hot point.
    ~TCustomChartTool() override;

    // As TCustomChartGraphics::NameAfterClass: concrete classes call it.
    void NameAfterClass();
    // Texts of a node in the tool's hint: the date as the chart's bars read
    // (no time of day on daily bars), the value in the source's price scale.
    QString ToolDateText(TDateTime Date) const;
    QString ToolValueText(double Value) const;

    TOrvelChart* Chart() const { return FChart; }
    TCustomChartGraphics* Source() const { return FSource; }
    // Moves the tool to Value's tool list (nil detaches it), then re-applies
    // the node rules.
    virtual void SetSource(TCustomChartGraphics* Value);

    // Published settings; a setter that changes something repaints.
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TChartToolStyle Style() const { return FStyle; }
    void SetStyle(TChartToolStyle Value);
    int Weight() const { return FWeight; }
    void SetWeight(int Value);
    bool SnapToPrice() const { return FSnapToPrice; }
    void SetSnapToPrice(bool Value);
    // While false (a tool written as a template) neither "Nodes" nor Source
    // is written.
    bool NodesStored() const { return FNodesStored; }
    void SetNodesStored(bool Value) { FNodesStored = Value; }
    // On from a stream's creation of the tool to its Loaded: the node rules
    // are not applied, so streamed nodes are taken as they are.
    bool Loading() const;
    void SetLoading(bool Value) { FLoading = Value; }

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
    // Grows with every change of what the tool's values may depend on (its
    // settings, nodes, source and events mode), so the cross-alert test can
    // keep the values while it stays the same.
    uint64_t ValuesStamp() const { return FValuesStamp; }
    // The pixel point of node Index (X not clamped to the axis).
    virtual void GetNodePoint(TDateAxis* DateAxis, TChartAxis* ValueAxis, int Index, int& X, int& Y) const;
    virtual void GetHandlePoint(TDateAxis* DateAxis, TChartAxis* ValueAxis, int Index, int& X, int& Y) const
    {
        GetNodePoint(DateAxis, ValueAxis, Index, X, Y);
    }
    virtual int GetHandleCount() const { return NodeCount(); }
    // A drag may change the handle it acts on.
    virtual void BeginHandleDrag(int& Index) { (void)Index; }
    // Node Index (-1: every node, from the saved copy) taken from the drag
    // of (OldDate, OldValue) to (NewDate, NewValue).
    virtual void MoveNode(int Index, TChartAxis* ValueAxis, TDateTime OldDate, TDateTime NewDate, double OldValue,
                          double NewValue);
    // Gives Tool this tool's look; a class that makes no copies frees Tool
    // and sets it to nil.
    virtual void CopyAppearanceTo(TCustomChartTool*& Tool) const;
    // The handle squares, over the back buffer.
    virtual void DrawSelection(QPainter& Canvas, const QRect& Rect, TChartAxis* Axis, TDateAxis* DateAxis);
    // The colour of selection marks: the inverse of the chart's background.
    QColor SelectionColor() const;
    // A parallel copy can be made.
    virtual bool IsStraightLine() const { return NodeCount() >= 2; }
    // Panes paint tools layer by layer, from -5 to 5.
    virtual int GetPaintLayer() const { return 5; }
    // Placing the tool goes on by dragging its second node.
    virtual bool PlaceByDragging() const { return true; }
    // Moves every node through MoveNode onto itself, so that snapping and
    // the class's node rules apply again.
    virtual void UpdateNodes();
    virtual void GetHint(QString& Text) const;
    virtual bool CanSnapToPrice(int Index) const;
    // Pass pmScreen also keeps the mapping the hit map is drawn with; pass
    // pmSelection draws nothing; pass pmDragPreview draws with the colour of
    // the pen the canvas holds.
    virtual void Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis, TDateAxis* DateAxis);
    // The property dialog opens right after placing.
    virtual bool EditAfterPlacement() const { return false; }
    // A vertical line drawn across all panes: painted with the vertical grid.
    virtual bool IsAllPaneLine() const { return false; }

    // Node Index at (NewDate, NewValue), snapped to the nearest price of its
    // bar when CanSnapToPrice(Index).
    void SetNodePosition(int Index, TChartAxis* ValueAxis, TDateTime OldDate, TDateTime NewDate, double OldValue,
                         double NewValue);
    // Every node shifted by whole slots and one value difference from the
    // saved nodes, through MoveNode or directly.
    void MoveAllNodes(TChartAxis* ValueAxis, bool ThroughMoveNode, TDateTime OldDate, TDateTime NewDate,
                      double OldValue, double NewValue);
    // The slot shift (limited so that no saved node leaves the axis) and the
    // value difference of a drag.
    void GetMoveDelta(int& Shift, double& ValueDelta, TDateTime OldDate, TDateTime NewDate, double OldValue,
                      double NewValue) const;

    // Mouse protocol of the panes; X and Y are the chart's client
    // coordinates. Whether (X, Y) hits the tool (a drawn pixel within 2
    // pixels), and whether on a handle (within 3 pixels, selected tools only).
    virtual bool HitTest(int X, int Y, bool& OnHandle);
    // The handle dragged from (X, Y): Index, or with Index -1 the handle
    // within 3 pixels of the point, or the whole tool.
    virtual std::unique_ptr<TChartToolHotPoint> CreateHotPoint(TDateAxis* DateAxis, TChartAxis* ValueAxis, int X, int Y,
                                                               int Index);
    // Least squares of Field on the bar index over the bars between the two
    // nodes; the node values become the line's values at their bars.
    void CalculateRegression(TTrendLinePrice Field, int& Count);
    // A trend line a tenth of the value axis above this tool, selected.
    // Nil when this class makes no copies.
    TTrendLine* CreateParallelLine(bool KeepValues);
    // The captions of the plotted objects of the source's pane, in pane order.
    std::vector<std::pair<QString, TCustomChartGraphics*>> GetSourceList() const;

    // The common part of the values provider (the provider classes forward
    // their interface here). Switching the mode re-runs the series'
    // cross-alert test for this tool.
    TEventsMode ToolEventsMode() const { return FEventsMode; }
    void SetToolEventsMode(TEventsMode Value);
    // A value at Date of a line through nodes A and C, NaN outside them
    // unless extended; the trend line and the level tools share it.
    double LineValueAt(int A, double VA, int C, double VC, TDateTime Date, bool ExtendLeft, bool ExtendRight) const;

    // The Nodes property: pairs of a date and an extended float.
    void DefineProperties(TFiler& Filer) override;
    void Loaded() override;

    // The pen of pass Mode: the pass colour of Color (the canvas pen's colour
    // in the drag preview, black in the hit map), the tool's style (solid
    // in the hit map) and its weight.
    QPen ToolPen(const QPainter& Canvas, TPaintMode Mode, TColor Color) const;
    // The pass colour of a fill, or no brush.
    static Qt::PenStyle PenStyleOf(TChartToolStyle Style);
    // The vertical line from (X, Y0) to (X, Y1) in the canvas's pen; a solid
    // opaque pen one pixel wide fills the column instead, the same pixels
    // at a fraction of the stroker's cost.
    static void DrawVerticalLine(QPainter& Canvas, int X, int Y0, int Y1);

protected:
    // The classes fix their node count in their constructors.
    void SetNodeCount(int Count);
    // Node 0 moved onto itself, so that a class whose figure follows node 0
    // places every node again; then Changed.
    void UpdateFromNodeZero();
    // Sets a node without Changed (the node rules set nodes as they go).
    void PutNode(int Index, TDateTime Date, double Value);
    void PutNodeDate(int Index, TDateTime Date)
    {
        FNodeDates[static_cast<size_t>(Index)] = Date;
        ValuesChanged();
    }
    void PutNodeValue(int Index, double Value)
    {
        FNodeValues[static_cast<size_t>(Index)] = Value;
        ValuesChanged();
    }
    // Fields the values depend on changed without a node or Changed.
    void ValuesChanged() { ++FValuesStamp; }
    // The rectangle the hit map covers for a screen paint into Rect.
    virtual QRect HitRect(const QRect& Rect) const { return Rect; }
    // Stores Value into Field when it differs and calls Changed.
    template <class T> void Store(T& Field, T Value)
    {
        if (Field != Value) {
            Field = Value;
            Changed();
        }
    }
    // The date axis of the chart, or nil.
    TDateAxis* ChartDateAxis() const;

private:
    TCustomChartGraphics* StreamedSource() const { return FNodesStored ? FSource : nullptr; }

    TOrvelChart* FChart = nullptr;
    TCustomChartGraphics* FSource = nullptr;
    TColor FColor = clRed;
    TChartToolStyle FStyle = ctsSolid;
    int FWeight = 1;
    bool FSnapToPrice = false;
    bool FNodesStored = true;
    bool FLoading = false;
    TEventsMode FEventsMode = emDisabled;
    uint64_t FValuesStamp = 0;
    std::vector<TDateTime> FNodeDates, FSavedDates;
    std::vector<double> FNodeValues, FSavedValues;
    // The mapping of the last screen paint, from which hit maps are drawn.
    bool FHitValid = false;
    QRect FHitRect, FHitClip;
    TChartAxis* FHitAxis = nullptr;
    TDateAxis* FHitDateAxis = nullptr;
};

// The values-provider interface of a tool class, forwarding the common part
// to the tool. A class that provides values derives from both.
class TToolValuesProvider : public IChartValuesProvider {
public:
    HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
    int32_t AddRef() override { return -1; }
    int32_t Release() override { return -1; }
    TEventsMode GetEventsMode() override { return ProviderTool().ToolEventsMode(); }
    uint8_t GetValueKind(int) override { return vkDrawingTool; }
    void SetEventsMode(TEventsMode Value) override { ProviderTool().SetToolEventsMode(Value); }
    int GetValueCount() override { return 0; }
    QString GetValueName(int Index) override;
    double GetValueAt(int Index, TDateTime Date) override;
    bool IsLevel(int) override { return false; }

    // The published form of the events mode.
    ToolEventsEnum::TEventsModeIdent EventsModeIdent() { return ToolEventsEnum::TEventsModeIdent(GetEventsMode()); }
    void SetEventsModeIdent(ToolEventsEnum::TEventsModeIdent Value) { SetEventsMode(TEventsMode(Value)); }

protected:
    ~TToolValuesProvider() = default;
    virtual TCustomChartTool& ProviderTool() = 0;
};

// The handle of a tool being dragged, from the mouse press to the release.
// Every move is computed from the press point and the nodes as they were
// then, so it can also put the tool back where the drag began. The preview
// is drawn by the chart as an overlay over its back buffer.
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

// Registers the drawing-tool classes for streams by class name (done by
// every chart). A tool a stream makes is loading until its Loaded.
void RegisterChartToolClasses();
// The drawing-tool classes registered, in registration order.
const std::vector<const QMetaObject*>& ChartToolClasses();
