/*
 * Stores bars as parallel columns, one array for each value, in which one index means the same
 * bar. Open, volume and open interest are optional, so code that moves bars has to test for each
 * of them. Add keeps the bars in ascending date order, except between BeginUpdate and EndUpdate,
 * when they are appended and sorted once at the end; date searches rely on that order. The arrays
 * are as long as the capacity, and only the first FCount entries are bars. Deleting takes two
 * steps: MarkDeleted, then Pack.
 */
#include "chart/SymbolDataList.h"

#include "chart/Compare.h"
#include "platform/Numeric.h"

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

bool SearchDate(const TDateTime* Dates, int Count, TDateTime Date, int& Index)
{
    int low = 0, high = Count - 1;
    bool found = false;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int c = CompareDouble(Date, Dates[middle]);
        if (c < 0) {
            low = middle + 1;
        } else {
            // A match does not end the search; it goes on below, so that Index ends on the first
            // of several bars with the same date. Without a match, Index is where the date would
            // be inserted, which can be Count.
            high = middle - 1;
            if (c == 0)
                found = true;
        }
    }
    Index = low;
    return found;
}

// The mask drops bits that name no known column. Dates, close, high and low need no bit, as they
// are always kept.
TSymbolDataList::TSymbolDataList(uint8_t Columns) : FColumns(Columns & colAll) { }

void TSymbolDataList::ResizeColumns(int N)
{
    const size_t n = static_cast<size_t>(N);
    Dates.resize(n);
    Close.resize(n);
    High.resize(n);
    Low.resize(n);
    if (HasOpen())
        Open.resize(n);
    if (HasOpenInterest())
        OpenInterest.resize(n);
    if (HasVolume())
        Volume.resize(n);
}

void TSymbolDataList::SetCapacity(int N)
{
    if (N < 0)
        N = 0;
    ResizeColumns(N);
    FCapacity = N;
    // Shrinking cuts bars off the end, so the count has to follow.
    if (FCount > N)
        FCount = N;
}

void TSymbolDataList::SetCount(int N)
{
    // Can only shorten the list: a larger or negative N is ignored, as the entries past FCount
    // hold no bars.
    if (N >= 0 && N < FCount)
        FCount = N;
}

void TSymbolDataList::Clear()
{
    // Swapping with an empty temporary releases the memory, which clear() on a vector would keep.
    TDateTimeArray().swap(Dates);
    TDoubleArray().swap(Close);
    TDoubleArray().swap(High);
    TDoubleArray().swap(Low);
    TDoubleArray().swap(Open);
    TDoubleArray().swap(OpenInterest);
    TDoubleArray().swap(Volume);
    FCapacity = 0;
    FCount = 0;
    FUnsorted = false;
}

int TSymbolDataList::Add(TDateTime Date, double Close_, double Open_, double High_, double Low_, double Volume_,
                         double OpenInterest_)
{
    if (FCount + 1 > FCapacity)
        SetCapacity(FCapacity + ArrayGrowStep);
    // The bar goes after every bar not later than it: found from the end, so
    // a bar that lands near the end (a late tick) costs only the bars it
    // passes. While an update is open it is appended and the list sorted at
    // its end.
    int at = FCount;
    if (FUpdateCount > 0) {
        // Only a bar earlier than the one before it sets the flag, so a batch that arrives in date
        // order costs no sort. The index returned during an update holds only until that sort.
        FUnsorted = FUnsorted || (FCount > 0 && Dates[FCount - 1] > Date);
    } else {
        while (at > 0 && Dates[at - 1] > Date)
            --at;
        if (at < FCount)
            ShiftUp(at);
    }
    const size_t i = static_cast<size_t>(at);
    Dates[i] = Date;
    Close[i] = Close_;
    High[i] = High_;
    Low[i] = Low_;
    if (HasOpen())
        Open[i] = Open_;
    if (HasOpenInterest())
        OpenInterest[i] = OpenInterest_;
    if (HasVolume())
        Volume[i] = Volume_;
    ++FCount;
    return at;
}

void TSymbolDataList::ShiftUp(int At)
{
    const auto shift = [this, At](auto& Column) {
        // Source and target overlap by all but one entry, so the copy must run from the end;
        // running forward would repeat the first bar over the rest. It writes to entry FCount,
        // which is why Add grows the arrays first.
        std::copy_backward(Column.begin() + At, Column.begin() + FCount, Column.begin() + FCount + 1);
    };
    shift(Dates);
    shift(Close);
    shift(High);
    shift(Low);
    if (HasOpen())
        shift(Open);
    if (HasOpenInterest())
        shift(OpenInterest);
    if (HasVolume())
        shift(Volume);
}

void TSymbolDataList::BeginUpdate()
{
    ++FUpdateCount;
}

void TSymbolDataList::EndUpdate()
{
    if (FUpdateCount <= 0)
        return;
    // Updates can be nested, and only the outermost end sorts.
    if (--FUpdateCount == 0 && FUnsorted) {
        Sort();
        FUnsorted = false;
    }
}

bool TSymbolDataList::FindDate(TDateTime Date, int& Index) const
{
    return SearchDate(Dates.data(), FCount, Date, Index);
}

TDateTime TSymbolDataList::GetFirstDate() const
{
    return FCount > 0 ? Dates[0] : -1;
}

TDateTime TSymbolDataList::GetLastDate() const
{
    return FCount > 0 ? Dates[FCount - 1] : -1;
}

double TSymbolDataList::GetVolume(int Index) const
{
    if (!HasVolume() || Index < 0 || Index >= FCount)
        return 0;
    return Volume[Index];
}

void TSymbolDataList::MarkDeleted(int Index)
{
    // The bar keeps its place and its other values, and still counts, until Pack removes it.
    if (Index >= 0 && Index < FCount)
        Dates[Index] = NaN;
}

void TSymbolDataList::Pack()
{
    int kept = 0;
    for (int i = 0; i < FCount; ++i) {
        if (IsDeleted(Dates[i]))
            continue;
        // kept never passes i, so a move never overwrites a bar not yet read, and the order is
        // preserved. With the second of three bars deleted, the third moves to index 1 and the
        // count becomes 2. The capacity stays as it was.
        if (kept != i) {
            Dates[kept] = Dates[i];
            Close[kept] = Close[i];
            High[kept] = High[i];
            Low[kept] = Low[i];
            if (HasOpen())
                Open[kept] = Open[i];
            if (HasOpenInterest())
                OpenInterest[kept] = OpenInterest[i];
            if (HasVolume())
                Volume[kept] = Volume[i];
        }
        ++kept;
    }
    FCount = kept;
}

void TSymbolDataList::Exchange(int I, int J)
{
    std::swap(Dates[I], Dates[J]);
    std::swap(Close[I], Close[J]);
    std::swap(High[I], High[J]);
    std::swap(Low[I], Low[J]);
    if (HasOpen())
        std::swap(Open[I], Open[J]);
    if (HasOpenInterest())
        std::swap(OpenInterest[I], OpenInterest[J]);
    if (HasVolume())
        std::swap(Volume[I], Volume[J]);
}

void TSymbolDataList::QuickSort(int L, int R)
{
    TDateTime* dates = Dates.data();
    while (L < R) {
        const TDateTime pivot = dates[(L + R) / 2];
        int i = L, j = R;
        do {
            while (dates[i] < pivot)
                ++i;
            while (dates[j] > pivot)
                --j;
            if (i <= j) {
                Exchange(i, j);
                ++i;
                --j;
            }
        } while (i <= j);
        if (L < j)
            QuickSort(L, j);
        L = i;
    }
}

// Stable: the bars of one date (a second's trades in a tick history) keep
// the order they came in, so a late tick moves no other bar of its date. A
// bar marked deleted goes last.
void TSymbolDataList::Sort()
{
    if (FCount < 2)
        return;
    // Sorts indexes rather than bars, so that one permutation can be applied to every column.
    // Dates 30, 10, 20 give the order 1, 2, 0.
    std::vector<int> order(static_cast<size_t>(FCount));
    std::iota(order.begin(), order.end(), 0);
    const TDateTime* dates = Dates.data();
    // A NaN date compares false with everything, which would break the consistent ordering that
    // stable_sort requires, so deleted bars are tested explicitly.
    std::stable_sort(order.begin(), order.end(), [dates](int a, int b) {
        return !IsDeleted(dates[a]) && (IsDeleted(dates[b]) || dates[a] < dates[b]);
    });
    std::vector<double> sorted(order.size());
    const auto apply = [&](auto& column) {
        // The column is gathered in a buffer first, since writing in place would overwrite values
        // still to be read. Entries past FCount are not touched.
        for (size_t i = 0; i < order.size(); ++i)
            sorted[i] = column[static_cast<size_t>(order[i])];
        std::copy(sorted.begin(), sorted.end(), column.begin());
    };
    apply(Dates);
    apply(Close);
    apply(High);
    apply(Low);
    if (HasOpen())
        apply(Open);
    if (HasOpenInterest())
        apply(OpenInterest);
    if (HasVolume())
        apply(Volume);
}
