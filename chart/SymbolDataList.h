#pragma once
// The bars a price series plots: parallel growable columns, one per price
// field, indexed by bar (0 the oldest). The date, close, high and low
// columns always exist; open, open interest and volume are chosen at
// construction. Bars are kept in date order: a bar added out of order is
// inserted in its place at once, after the bars of its date, or the list is
// sorted at EndUpdate while an update is open.
// A bar whose date is missing (NaN) is marked for removal by Pack; every
// real date, also one before 1899-12-30, is a valid bar.
#include "chart/ChartArrays.h"
#include "platform/DateTime.h"

#include <cstdint>

using TDateTimeArray = std::vector<TDateTime>;

// Binary search over Count ascending dates with the three-way comparison of
// doubles: Index is the first date not less than Date (Count when all are
// less); true when that date equals Date.
bool SearchDate(const TDateTime* Dates, int Count, TDateTime Date, int& Index);

class TSymbolDataList {
public:
    // Column bits of the constructor.
    static constexpr uint8_t colOpen = 1;
    static constexpr uint8_t colOpenInterest = 2;
    static constexpr uint8_t colVolume = 4;
    static constexpr uint8_t colAll = 7;

    explicit TSymbolDataList(uint8_t Columns);
    virtual ~TSymbolDataList() = default;

    // The index the bar landed at (Count - 1 inside an update).
    int Add(TDateTime Date, double Close, double Open, double High, double Low, double Volume, double OpenInterest);
    void BeginUpdate();
    void EndUpdate();
    // Drops every bar and releases the arrays.
    void Clear();
    // Sets the length of every column to N; a count above N becomes N.
    void SetCapacity(int N);
    // Lowers the count to N; never raises it.
    void SetCount(int N);
    // True when Date is present; Index is the first bar whose date is not
    // less than Date (Count when every date is less).
    bool FindDate(TDateTime Date, int& Index) const;
    // The first or last date; -1 when the list is empty.
    TDateTime GetFirstDate() const;
    TDateTime GetLastDate() const;
    // 0 without a volume column.
    double GetVolume(int Index) const;
    void MarkDeleted(int Index);
    static bool IsDeleted(TDateTime Date) { return Date != Date; }
    // Removes every marked bar, keeping the order of the others.
    void Pack();
    void Exchange(int I, int J);
    void QuickSort(int L, int R);
    void Sort();

    int Count() const { return FCount; }
    int Capacity() const { return FCapacity; }
    uint8_t Columns() const { return FColumns; }
    bool HasOpen() const { return FColumns & colOpen; }
    bool HasOpenInterest() const { return FColumns & colOpenInterest; }
    bool HasVolume() const { return FColumns & colVolume; }

    // Direct access to the columns; each is at least Count long.
    TDateTimeArray Dates;
    TDoubleArray Close, High, Low, Open, OpenInterest, Volume;

private:
    void ResizeColumns(int N);
    // Moves the bars from At on one place up (the capacity holds one more).
    void ShiftUp(int At);

    int FCapacity = 0;
    int FCount = 0;
    uint8_t FColumns;
    int FUpdateCount = 0;
    bool FUnsorted = false;
};
