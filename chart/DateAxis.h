#pragma once
// The chart's shared time axis along its bottom edge. Its slots are the
// union of the bar dates of every price series of the chart, stamped to the
// end of their period, with optional empty slots for holidays and weekends
// and always Margin empty future slots at the right end. It maps slots to
// pixel columns and back, draws the time labels, and records the columns
// of the vertical grid lines and the session breaks for the panes.
//
// Invariants: the dates are ascending and unique; the slot columns, the
// grid and the session-break lists describe the last paint.
#include "chart/ChartTypes.h"
#include "platform/Colors.h"
#include "platform/DateTime.h"

#include <QRect>
#include <memory>
#include <QString>
#include <utility>
#include <vector>

class QFontMetrics;
class QPainter;
class THashList;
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

    void AddDate(TDateTime Date);
    void Clear();
    int GetDateCount() const { return static_cast<int>(FDates.size()); }
    // 0 when there are no dates.
    TDateTime GetFirstDate() const;
    TDateTime GetLastDate() const;
    TDateTime GetDate(int Index) const;
    // Index is the first slot whose date is not less than Date (the count
    // after the last); true when that slot's date equals Date.
    bool LocateDate(int& Index, TDateTime Date) const;
    // The slot of Date; when Date has none, the next (RoundUp) or previous
    // one; never below 0.
    int DateToIndex(bool RoundUp, TDateTime Date) const;
    // The exact index of Date, or -1.
    int FindDate(TDateTime Date) const;
    // The first index whose date is not before Date (the count when none).
    int LowerIndex(TDateTime Date) const;

    // The column of Date's slot by the last paint; outside the visible range
    // the plot edges (Clamp) or an extrapolation by the slot width.
    int DateToX(bool Clamp, TDateTime Date) const;
    // The date of the slot nearest to column X (a tie goes left).
    TDateTime XToDate(int X) const;
    // The column of a visible slot; extrapolated outside the range.
    int IndexToX(int Index) const;

    // Rebuilds the slots from FromDate on (-1: completely).
    virtual void RebuildDates(TDateTime FromDate);
    void ComputeScale(int PlotLeft, int PlotRight, bool UseCache);
    // Slot widths changed (a chart style or the bars): the next
    // ComputeScale recomputes the columns.
    void InvalidateScale() { FCache.plotLeft = -1; }
    double UnitWidth() const { return FUnitWidth; }
    // Pixels per day (per bar on a daily chart): chooses the label level.
    double BarWidth() const { return FBarWidth; }
    int PlotLeft() const { return FPlotLeft; }
    int PlotRight() const { return FPlotRight; }
    // 0 years .. 5 every day, 6 intraday, 7 ticks.
    int GetLabelLevel(const QFontMetrics& Metrics) const;

    // The stamp of the slot that holds Date, and of the slot after the one
    // stamped Date; Shown says whether an empty slot of that period is kept.
    void PeriodEnd(TDateTime& Date, bool& Shown, int Interval, TChartPeriodicity Periodicity) const;
    void NextPeriodEnd(TDateTime& Date, bool& Shown, int Interval, TChartPeriodicity Periodicity);
    void ClearPeriodCache();
    bool IsSessionBreak(bool EndOfDay, TDateTime Date, TDateTime PrevDate) const;

    bool IsMonthStart(int Index) const;
    bool IsWeekStart(int Index) const;
    bool IsYearStart(int Index) const;

    virtual void PaintTo(QPainter& Canvas, const QRect& Rect, TPaintMode Mode);
    const std::vector<int>& GridColumns() const { return FGrid; }
    const std::vector<int>& SessionBreakColumns() const { return FSessionBreaks; }
    // The labels of the last paint, with their columns.
    const std::vector<std::pair<int, QString>>& Labels() const { return FLabels; }

    // The chart's vertical grid lines are kept here.
    bool ShowLines() const { return FShowLines; }
    void SetShowLines(bool Value);
    TColor LinesColor() const { return FLinesColor; }
    void SetLinesColor(TColor Value);
    TPenStyle LinesStyle() const { return FLinesStyle; }
    void SetLinesStyle(TPenStyle Value);

private:
    template <class F> bool StartsPeriod(int Index, F&& Starts) const;
    double SlotWeight(int Index) const;
    bool VolumeWidth() const;
    void LookChanged();

    TOrvelChart* FChart;
    QRect FBounds;
    std::vector<TDateTime> FDates;
    std::vector<int> FSlotX;
    int FPlotLeft = 0;
    int FPlotRight = 0;
    double FUnitWidth = 0;
    double FBarWidth = 0;
    struct {
        int plotLeft = -1, plotRight = -1, first = -1, last = -1;
        TDateTime displayedFirst = -1, displayedLast = -1;
    } FCache;
    std::vector<int> FGrid;
    std::vector<int> FSessionBreaks;
    std::vector<std::pair<int, QString>> FLabels;
    bool FShowLines = false;
    TColor FLinesColor = clBtnFace;
    TPenStyle FLinesStyle = psDot;
    std::unique_ptr<THashList> FPeriodCache;
};
