#include "base/SymbolHistory.h"

#include "base/HashList.h"
#include "base/VdfUtils.h"
#include "platform/Numeric.h"

#include <algorithm>
#include <cmath>
#include <memory>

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
    case hpAsIs: return date;
    case hpDaily: return std::floor(date);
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
    default: return RoundUpToMinutes(interval, date);
    }
}

// The close, range and volume of the bar being built.
struct TRunning {
    double Close, High, Low, Volume;
};

// Adds the bars from it on that lie strictly between from and to; returns
// the first bar that does not. Its own function with no call inside, so that
// the running values stay in registers (around a call they would be kept in
// memory: every vector register is the caller's to save).
[[gnu::noinline]] std::deque<TSymbolHistoryItem>::const_iterator
AddInside(const std::deque<TSymbolHistoryItem>::const_iterator& first,
          const std::deque<TSymbolHistoryItem>::const_iterator& end, TDateTime from, TDateTime to, TRunning& running)
{
    auto it = first; // a local, kept in registers
    double c = running.Close, h = running.High, l = running.Low, v = running.Volume;
    do {
        c = it->Close;
        if (it->High > h)
            h = it->High;
        if (it->Low < l)
            l = it->Low;
        v += it->Volume;
        ++it;
    } while (it != end && it->Date > from && it->Date < to);
    running = {c, h, l, v};
    return it;
}

} // namespace

TSymbolHistory::TSymbolHistory(uint8_t periodType, uint16_t interval) : PeriodType(periodType), Interval(interval)
{
}

TSymbolHistoryItem& TSymbolHistory::Add(TDateTime date)
{
    TSymbolHistoryItem& item = FItems.emplace_back();
    item.Date = date;
    return item;
}

TSymbolHistoryItem& TSymbolHistory::AddBar(TDateTime date, double open, double high, double low, double close,
                                           double volume, double openInterest)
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
    const bool calendar = periodType >= hpDaily && periodType <= hpYearly;
    // Maps the 8 bytes of a period key to the destination item of that
    // period. Sources are mostly in date order, and a key above every key
    // met so far is new without a look-up: the index is built only once a
    // key comes out of order, from the items made until then.
    std::unique_ptr<THashList> index;
    const auto indexItem = [&](TSymbolHistoryItem* bar) { index->AddBuf(&bar->Date, sizeof bar->Date, bar); };
    TSymbolHistoryItem* last = nullptr;
    TDateTime lastKey = 0, lastDay = NaN, maxKey = 0;
    // Intraday: the seconds of lastDay that belong to lastKey's period, and
    // dates a millisecond inside them or inside the next period of the day,
    // which need no split to be placed.
    const int64_t step = int64_t(interval) * 60;
    int64_t periodFirst = 0, periodLast = -1;
    TDateTime insideFrom = 1, insideTo = 0, nextFrom = 1, nextTo = 0;
    constexpr double Millisecond = 1.0 / MSecsPerDay;
    // Makes the period of the day that ends at second lastSecond the last
    // one; answers its key.
    const auto enterPeriod = [&](double day, int64_t lastSecond) {
        periodLast = lastSecond;
        periodFirst = lastSecond - step + 1;
        lastDay = day;
        insideFrom = day + double(periodFirst) / SecsPerDay + Millisecond;
        insideTo = day + double(periodLast + 1) / SecsPerDay - Millisecond;
        nextFrom = day + double(periodLast + 1) / SecsPerDay + Millisecond;
        nextTo = std::min(day + double(periodLast + step + 1) / SecsPerDay, day + 1) - Millisecond;
        return day + double(periodLast) / SecsPerDay;
    };
    // The running values of `last`, written back when another bar is met.
    double close = 0, high = 0, low = 0, volume = 0;
    const auto keepRunning = [&] {
        last->Close = close;
        last->High = high;
        last->Low = low;
        last->Volume = volume;
    };
    const auto addToRunning = [&](const TSymbolHistoryItem& src) {
        close = src.Close;
        if (src.High > high)
            high = src.High;
        if (src.Low < low)
            low = src.Low;
        volume += src.Volume;
    };
    const auto end = FItems.end();
    for (auto it = FItems.begin(); it != end;) {
        // Bars well inside the period of the bar being built need no key.
        if (it->Date > insideFrom && it->Date < insideTo) {
            TRunning running{close, high, low, volume};
            it = AddInside(it, end, insideFrom, insideTo, running);
            close = running.Close;
            high = running.High;
            low = running.Low;
            volume = running.Volume;
            continue;
        }
        const TSymbolHistoryItem& src = *it++;
        TDateTime key;
        if (calendar) {
            // Every key of a calendar period depends on the day alone.
            const TDateTime day = std::floor(src.Date);
            key = day == lastDay ? lastKey : PeriodKey(periodType, interval, day);
            lastDay = day;
            insideFrom = day;
            insideTo = day + 1;
        } else if (periodType != hpAsIs && step > 0) {
            // Only a bar near or past the edges of the last period needs the
            // split into day and seconds, and only one that leaves it the division.
            // A bar a millisecond inside the next period of the same day
            // needs neither.
            if (src.Date > nextFrom && src.Date < nextTo) {
                key = enterPeriod(lastDay, periodLast + step);
            } else {
                double day;
                int64_t second;
                SplitToSeconds(src.Date, day, second);
                if (day == lastDay && second >= periodFirst && second <= periodLast)
                    key = lastKey;
                else
                    key = enterPeriod(day, RoundUpToMultiple(step, second));
            }
        } else {
            key = PeriodKey(periodType, interval, src.Date);
        }
        if (last && key == lastKey) {
            // The bar being built keeps its running values in registers.
            addToRunning(src);
            continue;
        }
        if (last)
            keepRunning();
        TSymbolHistoryItem* bar = nullptr;
        if (!(last && key > maxKey)) {
            if (!index && last) {
                index = std::make_unique<THashList>(Hash33, Count() > kPageAllocatedIndex);
                for (TSymbolHistoryItem& made : destination.FItems)
                    indexItem(&made);
            }
            void* found = nullptr;
            if (index && index->FindBuf(&key, sizeof key, found))
                bar = static_cast<TSymbolHistoryItem*>(found);
        }
        if (!bar) {
            bar = &destination.AddBar(key, src.Open, src.High, src.Low, src.Close, src.Volume, 0);
            if (index)
                indexItem(bar);
            if (!last || key > maxKey)
                maxKey = key;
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
        close = bar->Close;
        high = bar->High;
        low = bar->Low;
        volume = bar->Volume;
    }
    if (last)
        keepRunning();
}
