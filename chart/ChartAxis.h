#pragma once
// The value axis shared by the plotted objects scaled on it: every pane has
// a left and a right one, and every plotted object an own axis for when it
// is scaled by itself. The axis finds its users' value range for the
// displayed dates and hands it to its value scale (the mapping of values to
// rows and the tick steps), paints ticks, labels and the last-value markers
// in an axis zone, and records the rows of the horizontal grid lines.
#include "base/VdfTypes.h"
#include "chart/ChartTypes.h"
#include "chart/ValueScale.h"
#include "platform/Colors.h"
#include "platform/DateTime.h"

#include <QRect>
#include <vector>

class QFontMetrics;
class QPainter;
class TChartWindow;
class TCustomChartGraphics;
class TOrvelChart;

class TChartAxis {
public:
    // Window is the pane, or nil for an object's own axis.
    explicit TChartAxis(TChartWindow* Window);
    virtual ~TChartAxis();
    TChartAxis(const TChartAxis&) = delete;
    TChartAxis& operator=(const TChartAxis&) = delete;

    // The pane, or else the pane of the first user; nil without either.
    TChartWindow* GetWindow() const;
    TChartWindow* Window() const { return GetWindow(); }
    bool IsUsed() const { return !FUsers.empty(); }
    bool IsSemiLog() const;

    // Users are the objects drawn against this axis; adding twice adds once.
    void AddUser(TCustomChartGraphics* Obj);
    void RemoveUser(TCustomChartGraphics* Obj);
    int GetUserCount() const { return static_cast<int>(FUsers.size()); }
    TCustomChartGraphics* GetUser(int Index) const { return FUsers[static_cast<size_t>(Index)]; }

    // Fits the scale to Rect (the pane's height) and to the users' values
    // between the dates; the steps are recomputed when anything changed.
    virtual void CalcScale(const QRect& Rect, TDateTime FirstDate, TDateTime LastDate);
    virtual int ValueToY(double Value) const;
    virtual double YToValue(int Y) const;
    // Ticks, labels and the last-value markers in the axis zone Rect.
    virtual void Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, bool IsLeft);
    void PaintTo(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, bool IsLeft)
    {
        Paint(Canvas, Rect, Mode, IsLeft);
    }
    void PaintTicks(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, bool IsLeft);
    void DrawValueMarker(QPainter& Canvas, const QRect& Rect, TColor Color, TPriceScale PriceScale, double Value);
    // Rows of the labelled major ticks of the last paint, for the horizontal grid.
    std::vector<int> GridRows() const { return FGridRows; }
    // Labels are shown divided by 10 to this power when the whole part of
    // Max is wider than the axis zone (whole-number scales only).
    int LabelPower(bool IsLeft) const;

    // The mapping of the last scale computation.
    const TValueScale& Scale() const { return FScale; }
    double Min() const { return FScale.Min(); }
    double Max() const { return FScale.Max(); }
    double MajorStep() const { return FScale.MajorStep(); }
    double MinorStep() const { return FScale.MinorStep(); }
    double PixelsPerUnit() const { return FScale.PixelsPerUnit(); }
    // The rows of Max (top) and Min (bottom) of the last scale computation.
    int ScaleTop() const { return FScale.Top(); }
    int ScaleBottom() const { return FScale.Bottom(); }

private:
    TOrvelChart* Chart() const;
    QFontMetrics Metrics() const;

    TChartWindow* FWindow;
    std::vector<TCustomChartGraphics*> FUsers;
    std::vector<int> FGridRows;
    TValueScale FScale;
};
