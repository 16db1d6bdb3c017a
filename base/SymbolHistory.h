#pragma once
// A symbol's history: bars in the order added, with compression into a
// coarser periodicity (one bar per period, periods in order of appearance).
#include "platform/DateTime.h"

#include <cstdint>
#include <deque>

class TSymbolHistoryItem {
public:
    TDateTime Date = 0;
    double OpenInterest = 0;
    double High = 0;
    double Open = 0;
    double Volume = 0;
    double Close = 0;
    double Low = 0;
};

// PeriodType values; any other value is intraday with Interval minutes.
enum : uint8_t {
    hpAsIs = 0,
    hpDaily = 2,
    hpWeekly = 3,
    hpMonthly = 4,
    hpQuarterly = 5,
    hpYearly = 6,
};

class TSymbolHistory {
public:
    explicit TSymbolHistory(uint8_t periodType = hpAsIs, uint16_t interval = 0);
    TSymbolHistory(const TSymbolHistory&) = delete;
    TSymbolHistory& operator=(const TSymbolHistory&) = delete;

    // Items stay where they are while items are added; Clear, Assign and
    // Reverse move or free them.
    TSymbolHistoryItem& Add(TDateTime date);
    TSymbolHistoryItem& AddBar(TDateTime date, double open, double high, double low, double close, double volume,
                               double openInterest);
    void Clear();
    int Count() const { return int(FItems.size()); }
    TSymbolHistoryItem& Items(int index) { return FItems.at(size_t(index)); }
    const TSymbolHistoryItem& Items(int index) const { return FItems.at(size_t(index)); }

    // Clears, then copies every item of the source.
    void Assign(const TSymbolHistory& source);
    void Reverse();

    // Replaces the destination's items with one item per period of the
    // destination's PeriodType: its date the period's key, the first open,
    // the highest high, the lowest low, the last close and the summed volume
    // (open interest 0). Keys: as is, the date; daily, the day; weekly, the
    // week's Sunday; monthly, quarterly and yearly, the period's last day;
    // intraday, the end of the Interval-minute period that holds the date.
    void CompressTo(TSymbolHistory& destination) const;

    uint8_t PeriodType;
    uint16_t Interval;

private:
    std::deque<TSymbolHistoryItem> FItems;
};
