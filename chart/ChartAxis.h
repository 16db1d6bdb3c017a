#pragma once
// The value axis of a pane side (or of a plotted object scaled on its own):
// the plotted objects that use it, the value range it maps onto the pane's
// height, and its painting. This layer keeps the users and a linear scale;
// ticks, labels and markers are painted by the full value axis.
#include "chart/ChartTypes.h"
#include "platform/DateTime.h"

#include <QRect>
#include <vector>

class QPainter;
class TChartWindow;
class TCustomChartGraphics;

class TChartAxis {
public:
    // Window is the pane, or nil for an object's own axis.
    explicit TChartAxis(TChartWindow* Window);
    virtual ~TChartAxis();
    TChartAxis(const TChartAxis&) = delete;
    TChartAxis& operator=(const TChartAxis&) = delete;

    TChartWindow* Window() const { return FWindow; }

    // Users are the objects drawn against this axis; adding twice adds once.
    void AddUser(TCustomChartGraphics* Obj);
    void RemoveUser(TCustomChartGraphics* Obj);
    int GetUserCount() const { return static_cast<int>(FUsers.size()); }
    TCustomChartGraphics* GetUser(int Index) const { return FUsers[static_cast<size_t>(Index)]; }

    // Fits the scale to Rect (the pane's plot height) and to the users'
    // values between the dates.
    virtual void CalcScale(const QRect& Rect, TDateTime FirstDate, TDateTime LastDate);
    // Ticks, labels and markers in the axis zone Rect, on the left or right.
    virtual void PaintTo(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, bool LeftSide);
    // Pixel rows of the labelled major ticks, for the horizontal grid.
    virtual std::vector<int> GridRows() const;
    virtual int ValueToY(double Value) const;
    virtual double YToValue(int Y) const;

    double Min() const { return FMin; }
    double Max() const { return FMax; }
    const QRect& ScaleRect() const { return FRect; }

protected:
    TChartWindow* FWindow;
    std::vector<TCustomChartGraphics*> FUsers;
    double FMin = 0;
    double FMax = 1;
    QRect FRect;
};
