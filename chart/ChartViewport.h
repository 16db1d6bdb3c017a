#pragma once
// The horizontal model of a chart: the slots of its date axis, the part of
// them that is displayed, and the pixel column of every displayed slot. It
// knows nothing of widgets, panes or price series: the chart tells it the
// plot width, the margin and whether a main series exists, the date axis
// fills its slots, and axes, plotted objects and tools map dates and slot
// indexes to columns and back through it.
//
// Invariants: the slot dates are ascending and unique. With slots and a
// main series, 0 <= FirstIndex() <= LastIndex() < GetDateCount() after
// UpdateVisibleRange, and the displayed dates are the dates of those slots;
// without slots FirstIndex() is 0 and LastIndex() -1. The columns are
// ascending and describe the last ComputeColumns.
#include "platform/DateTime.h"

#include <functional>
#include <optional>
#include <vector>

class TChartViewport {
public:
    // The weight of slot Index in unit widths (1 unless a style varies it).
    using TSlotWeight = std::function<double(int Index)>;

    // Slots.
    void AddDate(TDateTime Date);
    void Clear();
    // The slot dates, for the date axis that builds them.
    std::vector<TDateTime>& Dates() { return FDates; }
    const std::vector<TDateTime>& Dates() const { return FDates; }
    int GetDateCount() const { return static_cast<int>(FDates.size()); }
    // 0 when there are no dates (or Index is outside them).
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

    // Displayed range. The dates are what the chart asked for until
    // UpdateVisibleRange moves them onto the slots it shows.
    TDateTime DisplayedFirst() const { return FDisplayedFirst; }
    TDateTime DisplayedLast() const { return FDisplayedLast; }
    int FirstIndex() const { return FFirstIndex; }
    int LastIndex() const { return FLastIndex; }
    // Sets the dates as they are (0 and 0: the whole axis).
    void SetDisplayedDates(TDateTime First, TDateTime Last)
    {
        FDisplayedFirst = First;
        FDisplayedLast = Last;
    }
    // Every slot displayed.
    void ShowAllSlots();
    // A new first or last date, kept within the slots; false when Value is
    // the displayed one already.
    bool MoveDisplayedFirst(TDateTime Value);
    bool MoveDisplayedLast(TDateTime Value);
    // Both dates, kept within the slots; false without slots or when both
    // are the displayed ones already.
    bool MoveDisplayedDates(TDateTime First, TDateTime Last);
    // The visible index range from the displayed dates: the slots from the
    // first date to the last one (the previous slot when the last has none),
    // never more slots than PlotWidth pixels. Slots that appeared in front
    // of the view keep the number of visible slots. Without a main series,
    // or with no more slots than Margin, the first Margin slots. True when
    // the displayed dates moved onto the shown slots.
    bool UpdateVisibleRange(bool HasMainSeries, int Margin, int PlotWidth);

    // Columns. The displayed slots share PlotLeft .. PlotRight by weight;
    // a slot's column is its middle, or its left edge with VolumeWidth
    // (slots as wide as their volume). UseCache keeps the columns while the
    // plot and the displayed range are those of the last computation. The
    // bar width is the unit width on a daily chart, else the pixels per day.
    void ComputeColumns(int PlotLeft, int PlotRight, bool UseCache, const TSlotWeight& Weight, bool VolumeWidth,
                        bool Daily);
    // The next ComputeColumns recomputes the columns.
    void InvalidateColumns() { FCache.plotLeft = -1; }
    const std::vector<int>& Columns() const { return FSlotX; }
    double UnitWidth() const { return FUnitWidth; }
    double BarWidth() const { return FBarWidth; }
    int PlotLeft() const { return FPlotLeft; }
    int PlotRight() const { return FPlotRight; }
    // The column of a slot: a displayed one's, or extrapolated by the unit
    // width outside them; 0 before any columns were computed.
    int IndexToX(int Index) const;
    // The column of Date's slot; outside the displayed slots the plot edges
    // (Clamp) or an extrapolation.
    int DateToX(bool Clamp, TDateTime Date) const;
    // The date of the displayed slot nearest to column X, a tie going left;
    // with VolumeWidth the slot whose left edge is at or before X.
    TDateTime XToDate(int X, bool VolumeWidth) const;
    // The slot at column X as XToDate finds it among the laid-out slots;
    // outside them, the slot X reaches at the unit width, which may lie
    // before the first slot or past the last. None before any columns.
    std::optional<int> XToIndex(int X, bool VolumeWidth) const;
    // The first slot of the columns: that of the view last laid out, which
    // lags FirstIndex() until the next ComputeColumns.
    int ColumnsFirst() const { return FCache.first; }

private:
    std::vector<TDateTime> FDates;
    TDateTime FDisplayedFirst = 0;
    TDateTime FDisplayedLast = 0;
    int FFirstIndex = 0;
    int FLastIndex = -1;

    std::vector<int> FSlotX;
    int FPlotLeft = 0;
    int FPlotRight = 0;
    double FUnitWidth = 0;
    double FBarWidth = 0;
    struct {
        int plotLeft = -1, plotRight = -1, first = -1, last = -1;
        TDateTime displayedFirst = -1, displayedLast = -1;
    } FCache;
};
