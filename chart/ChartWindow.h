#pragma once
// A pane of the chart: a band of the chart's client area that holds an
// ordered list of plotted objects (later ones lie above earlier ones), a
// left and a right value axis, and paints its objects, their tools, grid
// lines and captions into the chart's back buffer. Panes are not widgets:
// the chart lays them out by their relative sizes and paints them itself.
#include "chart/ChartTypes.h"
#include "platform/Colors.h"
#include "platform/Persistent.h"

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QtCore/qnamespace.h>
#include <memory>
#include <vector>

class QPainter;
class TChartAxis;
class TCustomChartGraphics;
class TCustomChartTool;
class TOrvelChart;

class TChartWindow : public TComponent {
    Q_OBJECT
    Q_PROPERTY(bool SpecialDotDrawing READ SpecialDotDrawing WRITE SetSpecialDotDrawing)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(double RelativeSize READ RelativeSize WRITE SetRelativeSize)
public:
    static constexpr int MinHeight = 17;

    // Owner and parent is the chart; the chart's AddWindow (or, for a pane
    // a component stream makes, its class factory) puts it among the panes.
    explicit TChartWindow(TOrvelChart* Chart);
    // Takes its objects out (they are not freed), then leaves the chart.
    ~TChartWindow() override;

    TOrvelChart* Chart() const { return FChart; }

    const QRect& BoundsRect() const { return FBounds; }
    void SetBounds(const QRect& Rect) { FBounds = Rect; }
    int Top() const { return FBounds.top(); }
    int Height() const { return FBounds.height(); }
    // A new height, as a splitter drag gives it; the chart realigns.
    void SetHeight(int Value) { FBounds.setHeight(Value); }

    // The pane's share of the height available to panes.
    double RelativeSize() const { return FRelativeSize; }
    void SetRelativeSize(double Value) { FRelativeSize = Value; }

    bool SpecialDotDrawing() const { return FSpecialDotDrawing; }
    void SetSpecialDotDrawing(bool Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value) { FCaption = Value; }
    // The chart's font.
    QFont Font() const;

    TChartAxis* LeftAxis() const { return FLeftAxis.get(); }
    TChartAxis* RightAxis() const { return FRightAxis.get(); }
    bool LeftAxisVisible() const;
    bool RightAxisVisible() const;

    // Puts Obj into the pane (taking it out of another); its index, -1 when
    // it is here already.
    int AddGraphics(TCustomChartGraphics* Obj);
    // Takes Obj out; a pane left without objects leaves the chart and is
    // freed once control returns to the event loop.
    void RemoveGraphics(TCustomChartGraphics* Obj);
    TCustomChartGraphics* GetGraphics(int Index) const { return FObjects[static_cast<size_t>(Index)]; }
    int GetGraphicsCount() const { return static_cast<int>(FObjects.size()); }
    int IndexOfGraphics(const TCustomChartGraphics* Obj) const;

    // The pane's painting into Rect (its place on the canvas) in Mode.
    void PaintTo(QPainter& Canvas, const QRect& Rect, TPaintMode Mode);
    void PaintGrid(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, bool Vertical);
    void PaintCaptions(QPainter& Canvas, const QRect& Rect, TPaintMode Mode);
    // The selection marks of the chart's active object or selected tool when
    // they lie in this pane; drawn over the back buffer, never into it.
    void DrawSelection(QPainter& Canvas);
    // The area between the axis zones, as set by the last paint.
    const QRect& PlotRect() const { return FPlotRect; }
    // The axis drawn in the left or right zone (nil when none).
    TChartAxis* LeftZoneAxis() const;
    TChartAxis* RightZoneAxis() const;

    // Raises the chart's pending invalidations.
    void Invalidate();
    // Ends a zoom rectangle in progress (0 none, 1 started, 2 shown).
    int ZoomState() const { return FZoomState; }
    void CancelZoom();
    // The zoom rectangle (ChartNavigation.cpp), in chart client coordinates:
    // its sides snap to the slots nearest the mouse.
    void BeginZoom(int X, int Y);
    void UpdateZoom(int X, int Y);
    void FinishZoom();
    QRect ZoomRect() const { return FZoomRect; }
    void DrawZoomRect(QPainter& Canvas) const;
    // Drags the slot under the pan anchor to X.
    void SetPanAnchor(int X);
    void ClearPanAnchor() { FPanIndex = -1; }
    bool HasPanAnchor() const { return FPanIndex >= 0; }
    void Pan(int X, int Y);

    // Mouse (ChartMouse.cpp). X and Y are the chart's client coordinates.
    // A left press selects, places a tool or starts a zoom, drag or pan by
    // the mouse mode; other buttons do nothing here.
    void MouseDown(Qt::MouseButton Button, int X, int Y);
    void MouseMove(Qt::MouseButtons Buttons, int X, int Y);
    void MouseUp(Qt::MouseButton Button, int X, int Y);
    // The double click of the last release: axis zones, then the plot.
    void DblClick();
    // A right click at Pos (FromKeyboard: asked for by a key); true when a
    // menu of the chart handled it.
    bool DoContextPopup(const QPoint& Pos, bool FromKeyboard);
    void MouseLeave();
    // The cursor and the hint for the mouse at (X, Y) in the current mode.
    void UpdateCursorAndHint(Qt::MouseButtons Buttons, int X, int Y);
    // The topmost tool or object at (X, Y): each object's tools before the
    // object, the last object first, then the all-pane lines.
    bool HitObjectAt(int X, int Y, TCustomChartTool*& Tool, TCustomChartGraphics*& Obj, bool& OnHandle) const;
    // Whether Obj dropped at Y (pane coordinates) of this pane makes a new
    // pane: within 10 pixels of the top of the first pane (AtTop) or of the
    // bottom of the last one, unless Obj is alone in that pane.
    bool CanDropToNewPane(TCustomChartGraphics* Obj, bool& AtTop, int Y) const;
    // Obj dropped at chart row Y: moved here or into a new pane.
    void DragDrop(TCustomChartGraphics* Obj, int Y);
    QPoint LastUp() const { return FLastUp; }

private:
    TChartAxis* ZoneAxis(TChartAxis* Own, TChartAxis* Other) const;
    void PaintHorizontalLines(QPainter& Canvas, TChartAxis* Axis, TPaintMode Mode);
    void PaintAllPaneLines(QPainter& Canvas, const QRect& Rect, TPaintMode Mode);

    TOrvelChart* FChart;
    QRect FBounds;
    double FRelativeSize = 0;
    bool FSpecialDotDrawing = false;
    TColor FColor = clWindow;
    QString FCaption;
    std::unique_ptr<TChartAxis> FLeftAxis;
    std::unique_ptr<TChartAxis> FRightAxis;
    std::vector<TCustomChartGraphics*> FObjects;
    QRect FPlotRect;
    int FZoomState = 0;
    QRect FZoomRect;
    int FPanIndex = -1, FPanFirst = 0, FPanLast = 0;
    QPoint FLastUp{-1, -1};
    bool FDestroying = false;
};
