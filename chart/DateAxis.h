#pragma once
// The chart's shared time axis along its bottom edge: one slot per bar date
// of the main price series, then the future margin slots, and the mapping
// of slots to pixel columns for the displayed index range. This layer
// builds the slots from the main series' dates and paints the axis line;
// labels, grid and session-break columns come with the full date axis.
#include "chart/ChartTypes.h"
#include "platform/DateTime.h"

#include <QRect>
#include <vector>

class QPainter;
class TOrvelChart;

class TDateAxis {
public:
    explicit TDateAxis(TOrvelChart* Chart);
    virtual ~TDateAxis();
    TDateAxis(const TDateAxis&) = delete;
    TDateAxis& operator=(const TDateAxis&) = delete;

    TOrvelChart* Chart() const { return FChart; }
    // Where the axis lies in the chart's client area.
    const QRect& BoundsRect() const { return FBounds; }
    void SetBounds(const QRect& Rect) { FBounds = Rect; }

    // Rebuilds the slots from FromDate on (-1: completely).
    virtual void Rebuild(TDateTime FromDate);

    int GetDateCount() const { return static_cast<int>(FDates.size()); }
    // 0 when the axis is empty.
    TDateTime GetFirstDate() const;
    TDateTime GetLastDate() const;
    TDateTime GetDate(int Index) const;
    // The index of exactly Date, or -1.
    int FindDate(TDateTime Date) const;
    // The first index whose date is not before Date (the count when none).
    int LowerIndex(TDateTime Date) const;

    // Slot width in pixels for the chart's visible index range over Rect.
    virtual double BarWidth(const QRect& Rect) const;
    // The centre column of slot Index in Rect.
    virtual int IndexToX(int Index, const QRect& Rect) const;

    // Paints the axis into Rect (its strip at the bottom of the chart).
    virtual void PaintTo(QPainter& Canvas, const QRect& Rect, TPaintMode Mode);
    // Columns of the vertical grid lines and of the session breaks in Rect.
    virtual std::vector<int> GridColumns(const QRect& Rect) const;
    virtual std::vector<int> SessionBreakColumns(const QRect& Rect) const;

protected:
    TOrvelChart* FChart;
    QRect FBounds;
    std::vector<TDateTime> FDates;
};
