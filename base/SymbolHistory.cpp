#include "base/SymbolHistory.h"

#include "base/HashList.h"
#include "base/VdfUtils.h"

#include <algorithm>
#include <cmath>

namespace {

// Above this many source items the temporary index takes its slots from the
// page allocator.
constexpr int kPageAllocatedIndex = 100000;

TDateTime LastDayOfMonth(int year, int month)
{
    return EncodeDate(year, month, DaysInMonth(year, month));
}

// The key of the period that holds the date.
TDateTime PeriodKey(uint8_t periodType, uint16_t interval, TDateTime date)
{
    switch (periodType) {
    case hpAsIs:
        return date;
    case hpDaily:
        return std::floor(date);
    case hpWeekly: {
        const TDateTime day = std::floor(date);
        return day - (DayOfWeek(day) - 1); // weeks begin on Sunday
    }
    case hpMonthly:
    case hpQuarterly:
    case hpYearly: {
        int y, m, d;
        DecodeDate(std::floor(date), y, m, d);
        if (periodType == hpMonthly)
            return LastDayOfMonth(y, m);
        if (periodType == hpQuarterly)
            return LastDayOfMonth(y, (m - 1) / 3 * 3 + 3);
        return EncodeDate(y, 12, 31);
    }
    default:
        return RoundUpToMinutes(interval, date);
    }
}

} // namespace

TSymbolHistory::TSymbolHistory(uint8_t periodType, uint16_t interval)
    : PeriodType(periodType), Interval(interval)
{
}

TSymbolHistoryItem& TSymbolHistory::Add(TDateTime date)
{
    TSymbolHistoryItem& item = FItems.emplace_back();
    item.Date = date;
    return item;
}

TSymbolHistoryItem& TSymbolHistory::AddBar(TDateTime date, double open, double high, double low,
                                           double close, double volume, double openInterest)
{
    TSymbolHistoryItem& item = Add(date);
    item.Open = open;
    item.High = high;
    item.Low = low;
    item.Close = close;
    item.Volume = volume;
    item.OpenInterest = openInterest;
    return item;
}

void TSymbolHistory::Clear()
{
    FItems.clear();
}

void TSymbolHistory::Assign(const TSymbolHistory& source)
{
    if (&source == this)
        return;
    FItems = source.FItems;
}

void TSymbolHistory::Reverse()
{
    std::reverse(FItems.begin(), FItems.end());
}

void TSymbolHistory::CompressTo(TSymbolHistory& destination) const
{
    if (&destination == this) {
        TSymbolHistory copy(PeriodType, Interval);
        copy.Assign(*this);
        copy.CompressTo(destination);
        return;
    }
    destination.Clear();
    const uint8_t periodType = destination.PeriodType;
    const uint16_t interval = destination.Interval;
    // Maps the 8 bytes of a period key to the destination item of that period.
    THashList index(Hash33, Count() > kPageAllocatedIndex);
    if (Count() > int(index.Capacity()))
        index.SetCapacity(unsigned(Count()));
    // Bars of one period mostly come together: the last period found is
    // tried before the index.
    TSymbolHistoryItem* last = nullptr;
    TDateTime lastKey = 0;
    for (const TSymbolHistoryItem& src : FItems) {
        const TDateTime key = PeriodKey(periodType, interval, src.Date);
        TSymbolHistoryItem* bar = nullptr;
        if (last && key == lastKey) {
            bar = last;
        } else {
            void* found = nullptr;
            if (index.FindBuf(&key, sizeof key, found))
                bar = static_cast<TSymbolHistoryItem*>(found);
        }
        if (!bar) {
            bar = &destination.AddBar(key, src.Open, src.High, src.Low, src.Close, src.Volume, 0);
            index.AddBuf(&key, sizeof key, bar);
        } else {
            bar->Close = src.Close;
            if (src.High > bar->High)
                bar->High = src.High;
            if (src.Low < bar->Low)
                bar->Low = src.Low;
            bar->Volume += src.Volume;
        }
        last = bar;
        lastKey = key;
    }
}
