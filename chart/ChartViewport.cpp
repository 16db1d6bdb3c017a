/*
 * Turns the dates a chart is asked to show into slot indexes, and those into pixel columns, with
 * lookups both ways. The steps build on each other: the slots are filled, the displayed dates set,
 * UpdateVisibleRange finds the indexes and moves the dates onto slots, then ComputeColumns lays
 * out that range. Column lookups count from FCache.first, the first slot of the last layout, so
 * they keep matching FSlotX after FFirstIndex has moved on.
 */
#include "chart/ChartViewport.h"

#include "chart/ChartArrays.h"
#include "chart/SymbolDataList.h"
#include "platform/Numeric.h"

#include <algorithm>

// Slots ---------------------------------------------------------------------------

void TChartViewport::AddDate(TDateTime Date)
{
    // Grown by half again at least: a fixed step would move a tick chart's
    // million slots a thousand times over while they are added.
    if (FDates.size() == FDates.capacity())
        FDates.reserve(std::max(FDates.size() + ArrayGrowStep, FDates.size() + FDates.size() / 2));
    FDates.push_back(Date);
}

void TChartViewport::Clear()
{
    // Swapping with an empty vector gives the memory back, which clear() would keep. The displayed
    // range and the columns stay as they were.
    std::vector<TDateTime>().swap(FDates);
}

TDateTime TChartViewport::GetFirstDate() const
{
    return FDates.empty() ? 0 : FDates.front();
}

TDateTime TChartViewport::GetLastDate() const
{
    return FDates.empty() ? 0 : FDates.back();
}

TDateTime TChartViewport::GetDate(int Index) const
{
    return Index >= 0 && Index < GetDateCount() ? FDates[static_cast<size_t>(Index)] : 0;
}

bool TChartViewport::LocateDate(int& Index, TDateTime Date) const
{
    const int count = GetDateCount();
    if (count == 0 || Date > FDates.back()) {
        Index = count;
        return false;
    }
    return SearchDate(FDates.data(), count, Date, Index);
}

int TChartViewport::DateToIndex(bool RoundUp, TDateTime Date) const
{
    int index;
    // With slots at 10, 20 and 30, date 25 gives 2 rounded up and 1 rounded down. Date 5 rounded
    // down would be -1 and is raised to 0; date 35 rounded up gives 3, one past the last slot.
    if (!LocateDate(index, Date) && !RoundUp)
        --index;
    return std::max(index, 0);
}

int TChartViewport::FindDate(TDateTime Date) const
{
    int index;
    return LocateDate(index, Date) ? index : -1;
}

int TChartViewport::LowerIndex(TDateTime Date) const
{
    int index;
    LocateDate(index, Date);
    return index;
}

// Displayed range -------------------------------------------------------------------

void TChartViewport::ShowAllSlots()
{
    FFirstIndex = 0;
    FLastIndex = GetDateCount() - 1;
    FDisplayedFirst = GetFirstDate();
    FDisplayedLast = GetLastDate();
}

bool TChartViewport::MoveDisplayedFirst(TDateTime Value)
{
    if (Value == FDisplayedFirst)
        return false;
    if (!FDates.empty() && Value < FDates.front())
        Value = FDates.front();
    FDisplayedFirst = Value;
    return true;
}

bool TChartViewport::MoveDisplayedLast(TDateTime Value)
{
    if (Value == FDisplayedLast)
        return false;
    if (!FDates.empty() && Value > FDates.back())
        Value = FDates.back();
    FDisplayedLast = Value;
    return true;
}

bool TChartViewport::MoveDisplayedDates(TDateTime First, TDateTime Last)
{
    if (FDates.empty() || (First == FDisplayedFirst && Last == FDisplayedLast))
        return false;
    FDisplayedFirst = std::max(First, FDates.front());
    FDisplayedLast = std::min(Last, FDates.back());
    return true;
}

bool TChartViewport::UpdateVisibleRange(bool HasMainSeries, int Margin, int PlotWidth)
{
    const int count = GetDateCount();
    if (count == 0) {
        FFirstIndex = 0;
        FLastIndex = -1;
        return false;
    }
    // The displayed dates are left alone here, so a requested range outlasts the time when there
    // are too few slots to apply it.
    if (!HasMainSeries || count <= Margin) {
        FFirstIndex = 0;
        FLastIndex = std::min(Margin, count) - 1;
        return false;
    }
    const int oldFirst = FFirstIndex;
    const int span = FLastIndex - FFirstIndex;
    const TDateTime first = FDisplayedFirst == 0 ? GetFirstDate() : FDisplayedFirst;
    const TDateTime last = FDisplayedLast == 0 ? GetLastDate() : FDisplayedLast;
    int index;
    // The first date rounds up to the next slot; past the last slot it falls back to slot 0.
    LocateDate(index, first);
    FFirstIndex = index >= count ? 0 : index;
    const bool exact = LocateDate(index, last);
    if (!exact && index > 0)
        --index;
    FLastIndex = std::min(index, count - 1);
    // Slots that moved in front of the view keep the number of visible slots.
    const TDateTime lastDate = GetLastDate();
    // Applies when the view reaches the newest slot and its first date now sits one index lower.
    // With 80 to 99 shown and that date now at 79, the range becomes 80 to 99 again, not 79 to 99.
    // The bound on oldFirst matters because GetDate returns 0 outside the slots, which would match
    // a displayed date of 0.
    if (span > 0 && oldFirst > 0 && oldFirst <= count && lastDate <= FDisplayedLast &&
        lastDate <= GetDate(FLastIndex) && GetDate(oldFirst - 1) == FDisplayedFirst)
        FFirstIndex = std::max(0, FLastIndex - span);
    // Never more than one slot per pixel.
    if (PlotWidth > 0 && FLastIndex - FFirstIndex > PlotWidth)
        FFirstIndex = FLastIndex - PlotWidth;
    // Two dates between the same neighbouring slots cross over: for 22 and 24 with slots at 20 and
    // 30, first is 1 and last is 0. Both then become 0.
    FFirstIndex = std::min(FFirstIndex, FLastIndex);
    const TDateTime shownFirst = GetDate(FFirstIndex);
    const TDateTime shownLast = GetDate(FLastIndex);
    if (shownFirst == FDisplayedFirst && shownLast == FDisplayedLast)
        return false;
    FDisplayedFirst = shownFirst;
    FDisplayedLast = shownLast;
    return true;
}

// Columns -------------------------------------------------------------------------

void TChartViewport::ComputeColumns(int PlotLeft, int PlotRight, bool UseCache, const TSlotWeight& Weight,
                                    bool VolumeWidth, bool Daily)
{
    const int first = FFirstIndex;
    const int last = std::min(FLastIndex, GetDateCount() - 1);
    // Neither the weights nor VolumeWidth are compared, so after a change of those the caller must
    // pass UseCache as false or call InvalidateColumns first.
    const bool same = FCache.plotLeft == PlotLeft && FCache.plotRight == PlotRight && FCache.first == first &&
                      FCache.last == last && FCache.displayedFirst == FDisplayedFirst &&
                      FCache.displayedLast == FDisplayedLast;
    if (!UseCache || !same) {
        FCache.plotLeft = PlotLeft;
        FCache.plotRight = PlotRight;
        FCache.first = first;
        FCache.last = last;
        FCache.displayedFirst = FDisplayedFirst;
        FCache.displayedLast = FDisplayedLast;
        FPlotLeft = PlotLeft;
        FPlotRight = PlotRight;
        const auto weight = [&Weight](int i) { return Weight ? Weight(i) : 1.0; };
        double sum = 0;
        for (int i = first; i <= last; ++i)
            sum += weight(i);
        // Four slots of weight 1 on a plot from 0 to 80 get a unit of 20 and columns 10, 30, 50
        // and 70, or 0, 20, 40 and 60 with VolumeWidth.
        FUnitWidth = (PlotRight - PlotLeft) / (sum == 0 ? 1 : sum);
        // The column of every visible slot.
        FSlotX.clear();
        const double half = VolumeWidth ? 0 : 0.5;
        double before = 0;
        for (int i = first; i <= last; ++i) {
            FSlotX.push_back(PlotLeft + static_cast<int>(Round(FUnitWidth * (before + half))));
            before += weight(i);
        }
    }
    // Set even when the columns are kept. Both end days count: dates 1 to 5 on 100 pixels give 20
    // per day, and a single day does not divide by zero.
    if (Daily)
        FBarWidth = FUnitWidth;
    else
        FBarWidth = (PlotRight - PlotLeft) / (FDisplayedLast - FDisplayedFirst + 1);
}

int TChartViewport::IndexToX(int Index) const
{
    if (FSlotX.empty())
        return 0;
    const int first = FCache.first;
    const int last = first + static_cast<int>(FSlotX.size()) - 1;
    if (Index < first)
        return FSlotX.front() - static_cast<int>(Round((first - Index) * FUnitWidth));
    if (Index > last)
        return FSlotX.back() + static_cast<int>(Round((Index - last) * FUnitWidth));
    return FSlotX[static_cast<size_t>(Index - first)];
}

int TChartViewport::DateToX(bool Clamp, TDateTime Date) const
{
    if (FSlotX.empty())
        return 0;
    const int index = DateToIndex(true, Date);
    const int first = FCache.first;
    const int last = first + static_cast<int>(FSlotX.size()) - 1;
    if (index >= first && index <= last)
        return FSlotX[static_cast<size_t>(index - first)];
    // The columns can outlive the slots after Clear; the plot edges then serve as the answer.
    if (Clamp || FDates.empty())
        return index < first ? FPlotLeft : FPlotRight;
    return IndexToX(index);
}

std::optional<int> TChartViewport::XToIndex(int X, bool VolumeWidth) const
{
    if (FSlotX.empty())
        return std::nullopt;
    const int first = FCache.first;
    const int last = first + static_cast<int>(FSlotX.size()) - 1;
    // With the first column at 10 and a unit of 20, X = -25 is 1.75 units away and gives the slot
    // two before the first. A zero unit width skips the division and falls through to XToDate.
    if (FUnitWidth > 0 && X < FSlotX.front())
        return first - static_cast<int>(Round((FSlotX.front() - X) / FUnitWidth));
    if (FUnitWidth > 0 && X > FSlotX.back())
        return last + static_cast<int>(Round((X - FSlotX.back()) / FUnitWidth));
    return DateToIndex(true, XToDate(X, VolumeWidth));
}

TDateTime TChartViewport::XToDate(int X, bool VolumeWidth) const
{
    if (FSlotX.empty())
        return 0;
    // Finds the leftmost of several slots that share a pixel. Between two columns it steps back to
    // the left one, and past the end to the last.
    const auto it = std::lower_bound(FSlotX.begin(), FSlotX.end(), X);
    int pos = static_cast<int>(it - FSlotX.begin());
    if (it == FSlotX.end() || *it != X)
        pos = std::max(pos - 1, 0);
    const int size = static_cast<int>(FSlotX.size());
    if (!VolumeWidth && pos + 1 < size) {
        const int here = FSlotX[static_cast<size_t>(pos)];
        const int next = FSlotX[static_cast<size_t>(pos + 1)];
        // Between columns 10 and 30, X = 20 stays with the left slot and 21 goes to the right one.
        if (X - here > (next - here) / 2.0)
            ++pos;
    }
    return GetDate(FCache.first + pos);
}
