#pragma once
// The base of everything a chart plots against its date axis and a value
// axis (price series, studies, strategies): its chart and pane, the value
// axis it is scaled on, the drawing tools attached to it, its caption and
// its paint passes. Objects are components owned by their chart (or by an
// object of the chart) and live in at most one pane at a time.
#include "chart/ChartTypes.h"
#include "platform/DateTime.h"
#include "platform/Persistent.h"

#include <QString>
#include <memory>
#include <vector>

class QPainter;
class QRect;
class TChartAxis;
class TChartWindow;
class TCustomChartTool;
class TDateAxis;
class TOrvelChart;

class TCustomChartGraphics : public TComponent {
    Q_OBJECT
public:
    // Names itself after its class within Owner and finds its chart up the
    // owner chain.
    explicit TCustomChartGraphics(QObject* Owner);
    // Frees the attached tools, leaves the chart's selection and its pane.
    ~TCustomChartGraphics() override;

    // Names the object after its class within its owner: "T" dropped and
    // the first free number added. A constructor only sees its own class,
    // so every concrete class calls it again in its constructor.
    void NameAfterClass();

    TOrvelChart* Chart() const { return FChart; }
    TChartWindow* Window() const { return FWindow; }
    // Moves the object into Value's objects (nil takes it out of its pane).
    virtual void SetWindow(TChartWindow* Value);

    TScalePosition ScalePosition() const { return FScalePosition; }
    void SetScalePosition(TScalePosition Value);
    // The axis the object is drawn against: in a pane, by ScalePosition
    // (left; right or both: right; as source: source 0's; automatic: own).
    TChartAxis* GetScaleAxis() const;
    TChartAxis* OwnAxis() const { return FOwnAxis.get(); }

    // Source slot Index; the base has no sources.
    virtual TCustomChartGraphics* GetSource(int Index) const;
    // A study that asks to be drawn in its source's pane lies above the
    // other objects, like a price series.
    virtual bool UseSourceWindow() const { return false; }

    int GetToolCount() const { return static_cast<int>(FTools.size()); }
    TCustomChartTool* GetTool(int Index) const { return FTools[static_cast<size_t>(Index)]; }
    virtual void AddTool(TCustomChartTool* Tool);
    virtual void RemoveTool(TCustomChartTool* Tool);

    virtual QString GetCaption() const;
    // Writes the caption at (X, Y) and advances X by its width.
    virtual void DrawCaption(QPainter& Canvas, int& X, int Y, TPaintMode Mode);
    // The range of the values between the dates; the base leaves Min and Max.
    virtual void GetValueRange(double& Min, double& Max, TDateTime FirstDate, TDateTime LastDate);
    // Paints the object in Rect in the pass (0 screen, 1 hit map, 2 selection,
    // 4 and 5 printing) against its axis and the date axis.
    virtual void Paint(QPainter& Canvas, const QRect& Rect, int Pass, TDateTime FirstDate, TDateTime LastDate,
        TChartAxis* Axis, TDateAxis* DateAxis);
    // The selection marks.
    virtual void DrawSelection(QPainter& Canvas, const QRect& Rect, TDateTime FirstDate, TDateTime LastDate,
        TChartAxis* Axis, TDateAxis* DateAxis);

private:
    void ToolsChanged();
    void JoinAxes();
    void LeaveAxes();

    TOrvelChart* FChart = nullptr;
    TChartWindow* FWindow = nullptr;
    TScalePosition FScalePosition = spRightSide;
    std::unique_ptr<TChartAxis> FOwnAxis;
    std::vector<TCustomChartTool*> FTools;

    friend class TChartWindow;
};
