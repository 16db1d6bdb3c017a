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

// Adds the bars from it on that lie strictly between from and to, and moves
// it to the first bar that does not. Its own function with no call inside,
// so that the running values stay in registers (around a call they would be
// kept in memory: every vector register is the caller's to save). The
// iterator and the running values are read and written field by field in
// place: a copy in and out would be stored in halves and loaded whole, which
// stalls the load until the stores reach the cache.
[[gnu::noinline]] void AddInside(std::deque<TSymbolHistoryItem>::const_iterator& it,
                                 const std::deque<TSymbolHistoryItem>::const_iterator& end, TDateTime from,
                                 TDateTime to, TRunning& running)
{
    auto at = it; // a local, kept in registers
    double c = running.Close, h = running.High, l = running.Low, v = running.Volume;
    do {
        c = at->Close;
        if (at->High > h)
            h = at->High;
        if (at->Low < l)
            l = at->Low;
        v += at->Volume;
        ++at;
    } while (at != end && at->Date > from && at->Date < to);
    running.Close = c;
    running.High = h;
    running.Low = l;
    running.Volume = v;
    it = at;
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
    // The destination's items are written over in order and those left over
    // dropped at the end, so that its memory is not freed and taken again.
    std::deque<TSymbolHistoryItem>& made = destination.FItems;
    const size_t reusable = made.size();
    size_t madeCount = 0;
    const auto newBar = [&](TDateTime key, const TSymbolHistoryItem& src) -> TSymbolHistoryItem& {
        TSymbolHistoryItem& bar = madeCount < reusable ? made[madeCount] : made.emplace_back();
        ++madeCount;
        bar.Date = key;
        bar.OpenInterest = 0;
        bar.High = src.High;
        bar.Open = src.Open;
        bar.Volume = src.Volume;
        bar.Close = src.Close;
        bar.Low = src.Low;
        return bar;
    };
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
    // The bounds only choose a path, and their millisecond margins dwarf the
    // rounding of a product: the key alone needs the exact quotient.
    constexpr double PerSecond = 1.0 / SecsPerDay;
    const auto enterPeriod = [&](double day, int64_t lastSecond) {
        periodLast = lastSecond;
        periodFirst = lastSecond - step + 1;
        lastDay = day;
        insideFrom = day + double(periodFirst) * PerSecond + Millisecond;
        insideTo = day + double(periodLast + 1) * PerSecond - Millisecond;
        nextFrom = day + double(periodLast + 1) * PerSecond + Millisecond;
        nextTo = std::min(day + double(periodLast + step + 1) * PerSecond, day + 1) - Millisecond;
        return day + double(periodLast) / SecsPerDay;
    };
    // The running values of `last`, written back when another bar is met.
    TRunning run{0, 0, 0, 0};
    const auto keepRunning = [&] {
        last->Close = run.Close;
        last->High = run.High;
        last->Low = run.Low;
        last->Volume = run.Volume;
    };
    const auto addToRunning = [&](const TSymbolHistoryItem& src) {
        run.Close = src.Close;
        if (src.High > run.High)
            run.High = src.High;
        if (src.Low < run.Low)
            run.Low = src.Low;
        run.Volume += src.Volume;
    };
    const auto end = FItems.end();
    for (auto it = FItems.begin(); it != end;) {
        // Bars well inside the period of the bar being built need no key.
        if (it->Date > insideFrom && it->Date < insideTo) {
            AddInside(it, end, insideFrom, insideTo, run);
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
                for (size_t i = 0; i < madeCount; ++i)
                    indexItem(&made[i]);
            }
            void* found = nullptr;
            if (index && index->FindBuf(&key, sizeof key, found))
                bar = static_cast<TSymbolHistoryItem*>(found);
        }
        if (!bar) {
            bar = &newBar(key, src);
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
        run.Close = bar->Close;
        run.High = bar->High;
        run.Low = bar->Low;
        run.Volume = bar->Volume;
    }
    if (last)
        keepRunning();
    made.resize(madeCount);
}
