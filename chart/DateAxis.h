#pragma once
// The chart's shared time axis along its bottom edge. Its slots are the
// union of the bar dates of every price series of the chart, stamped to the
// end of their period, with optional empty slots for holidays and weekends
// and always Margin empty future slots at the right end. It builds the
// slots into the chart's viewport (which maps them to pixel columns and
// back), draws the time labels, and records the columns of the vertical
// grid lines and the session breaks for the panes.
//
// Invariants: the grid and the session-break lists describe the last paint.
#include "chart/ChartTypes.h"
#include "chart/ChartViewport.h"
#include "platform/Colors.h"
#include "platform/DateTime.h"

#include <QRect>
#include <memory>
#include <optional>
#include <QString>
#include <utility>
#include <vector>

class QFontMetrics;
class QPainter;
class IChartAxisHost;
class THashList;

class TDateAxis {
public:
    // Viewport is the chart's, which the axis fills with its slots; Host
    // is the chart's side of the axis (ChartAxisHost.h).
    TDateAxis(IChartAxisHost& Host, TChartViewport& Viewport);
    virtual ~TDateAxis();
    TDateAxis(const TDateAxis&) = delete;
    TDateAxis& operator=(const TDateAxis&) = delete;

    IChartAxisHost& Host() const { return FHost; }
    const TChartViewport& Viewport() const { return FViewport; }
    // Where the axis lies in the chart's client area.
    const QRect& BoundsRect() const { return FBounds; }
    void SetBounds(const QRect& Rect) { FBounds = Rect; }

    // The slots and their columns, as the viewport has them.
    void AddDate(TDateTime Date) { FViewport.AddDate(Date); }
    void Clear() { FViewport.Clear(); }
    int GetDateCount() const { return FViewport.GetDateCount(); }
    TDateTime GetFirstDate() const { return FViewport.GetFirstDate(); }
    TDateTime GetLastDate() const { return FViewport.GetLastDate(); }
    TDateTime GetDate(int Index) const { return FViewport.GetDate(Index); }
    bool LocateDate(int& Index, TDateTime Date) const { return FViewport.LocateDate(Index, Date); }
    int DateToIndex(bool RoundUp, TDateTime Date) const { return FViewport.DateToIndex(RoundUp, Date); }
    int FindDate(TDateTime Date) const { return FViewport.FindDate(Date); }
    int LowerIndex(TDateTime Date) const { return FViewport.LowerIndex(Date); }
    int DateToX(bool Clamp, TDateTime Date) const { return FViewport.DateToX(Clamp, Date); }
    // A volume-width style takes the slot whose left edge is at or before X.
    TDateTime XToDate(int X) const { return FViewport.XToDate(X, VolumeWidth()); }
    int IndexToX(int Index) const { return FViewport.IndexToX(Index); }
    std::optional<int> XToIndex(int X) const { return FViewport.XToIndex(X, VolumeWidth()); }
    int ColumnsFirst() const { return FViewport.ColumnsFirst(); }

    // Rebuilds the slots from FromDate on (-1: completely).
    virtual void RebuildDates(TDateTime FromDate);
    // The viewport's columns, weighted by the main series' bar weights.
    void ComputeScale(int PlotLeft, int PlotRight, bool UseCache);
    // Slot widths changed (a chart style or the bars): the next
    // ComputeScale recomputes the columns.
    void InvalidateScale() { FViewport.InvalidateColumns(); }
    double UnitWidth() const { return FViewport.UnitWidth(); }
    // Pixels per day (per bar on a daily chart): chooses the label level.
    double BarWidth() const { return FViewport.BarWidth(); }
    int PlotLeft() const { return FViewport.PlotLeft(); }
    int PlotRight() const { return FViewport.PlotRight(); }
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

    IChartAxisHost& FHost;
    TChartViewport& FViewport;
    QRect FBounds;
    std::vector<int> FGrid;
    std::vector<int> FSessionBreaks;
    std::vector<std::pair<int, QString>> FLabels;
    bool FShowLines = false;
    TColor FLinesColor = clBtnFace;
    TPenStyle FLinesStyle = psDot;
    std::unique_ptr<THashList> FPeriodCache;
    // The texts of date and time labels and their widths, kept from paint to
    // paint for one font and format: a label is formatted and measured once.
    struct TLabelCache;
    std::unique_ptr<TLabelCache> FLabelCache;
};
