#include "marketui/ActivityProfileStorage.h"

#include "base/Conversions.h"
#include "base/VdfUtils.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace {

double KeyOf(const TAPSTick& t)
{
    return t.DateTime;
}
double KeyOf(const TAPSBar& b)
{
    return b.DateTime;
}
double KeyOf(const TAPSPrice& p)
{
    return p.Price;
}

template <class T> bool KeyBelow(const std::unique_ptr<T>& item, double value)
{
    return KeyOf(*item) < value;
}

template <class T> bool ValueBelow(double value, const std::unique_ptr<T>& item)
{
    return value < KeyOf(*item);
}

} // namespace

template <class T> int TAPSCollection<T>::Find(TAPSFindMode mode, double value) const
{
    // Keys are unique and ascending, so the first key not below the value
    // ends the run the linear walk would take.
    const auto first = std::lower_bound(FItems.begin(), FItems.end(), value, KeyBelow<T>);
    const int at = static_cast<int>(first - FItems.begin());
    switch (mode) {
    case fmLastBelow: return at - 1;
    case fmEqual: return first != FItems.end() && KeyOf(**first) == value ? at : -1;
    case fmFirstAbove: {
        const auto above = std::upper_bound(first, FItems.end(), value, ValueBelow<T>);
        return above == FItems.end() ? -1 : static_cast<int>(above - FItems.begin());
    }
    }
    return -1;
}

template <class T> T* TAPSCollection<T>::FindOrInsert(double key, bool& inserted)
{
    // Trades and bars come in time order: the key is mostly the last one or
    // above it, which needs no search through items spread over the heap.
    if (FItems.empty() || KeyOf(*FItems.back()) < key) {
        inserted = true;
        return FItems.emplace_back(std::make_unique<T>()).get();
    }
    if (KeyOf(*FItems.back()) == key) {
        inserted = false;
        return FItems.back().get();
    }
    const auto at = std::lower_bound(FItems.begin(), FItems.end(), key, KeyBelow<T>);
    inserted = at == FItems.end() || KeyOf(**at) != key;
    if (!inserted)
        return at->get();
    return FItems.insert(at, std::make_unique<T>())->get();
}

template class TAPSCollection<TAPSTick>;
template class TAPSCollection<TAPSBar>;
template class TAPSCollection<TAPSPrice>;

TAPSBar* TAPSBars::AddBar(TDateTime dateTime, double low, double high)
{
    const TDateTime key = TruncToMinute(dateTime);
    bool inserted = false;
    TAPSBar* bar = FindOrInsert(key, inserted);
    if (inserted) {
        bar->DateTime = key;
        bar->Low = low;
        bar->High = high;
        Modified = true;
    }
    return bar;
}

TAPSTick* TAPSTicks::AddTick(bool updateBars, TDateTime dateTime, double price, int64_t volume)
{
    if (updateBars) {
        TAPSBars& bars = FOwner.Bars;
        // A trade on an interval boundary belongs to the bar ending there.
        // Whole seconds are counted after rounding to the millisecond, so a
        // time stored as 10:30:00 minus a rounding error stays 10:30:00.
        const int64_t step = int64_t(FOwner.Interval) * 60;
        const int64_t end = RoundUpToMultiple(step, DateTimeToSeconds(dateTime));
        TAPSBar* bar = bars.AddBar(SecondsToDateTime(end), price, price);
        if (price < bar->Low) {
            bar->Low = price;
            bars.Modified = true;
        } else if (price > bar->High) {
            bar->High = price;
            bars.Modified = true;
        }
    }
    bool inserted = false;
    TAPSTick* tick = FindOrInsert(dateTime, inserted);
    tick->DateTime = dateTime;
    tick->Price = price;
    tick->Volume = int64_t(uint64_t(tick->Volume) + uint64_t(volume)); // wraps as 64-bit addition does
    return tick;
}

TAPSPrice* TAPSPrices::AddPrice(double price)
{
    bool inserted = false;
    TAPSPrice* item = FindOrInsert(price, inserted);
    item->Price = price;
    return item;
}

void TAPSPrices::Rebuild()
{
    const TAPSBars& bars = FOwner.Bars;
    const TAPSTicks& ticks = FOwner.Ticks;
    // The distinct prices at once, sorted: the same set AddPrice would make
    // one by one. A NaN price matches nothing and makes no row.
    // Trades repeat few prices many times, so the distinct ones are gathered
    // in a hash set first and only they are sorted.
    std::unordered_set<double> distinct;
    auto add = [&distinct](double k) {
        if (!std::isnan(k))
            distinct.insert(k == 0 ? 0.0 : k); // -0 and 0 are one price
    };
    for (int i = 0; i < bars.Count(); ++i) {
        add(bars.GetItem(i)->Low);
        add(bars.GetItem(i)->High);
    }
    for (int i = 0; i < ticks.Count(); ++i)
        add(ticks.GetItem(i)->Price);
    std::vector<double> keys(distinct.begin(), distinct.end());
    std::sort(keys.begin(), keys.end());
    FItems.clear();
    FItems.reserve(keys.size());
    for (double k : keys) {
        auto p = std::make_unique<TAPSPrice>();
        p->Price = k;
        FItems.push_back(std::move(p));
    }
    // Cross lists in one pass over each collection in time order, so every
    // list comes out in time order without scanning all bars per price.
    for (int i = 0; i < bars.Count(); ++i) {
        TAPSBar* bar = bars.GetItem(i);
        const auto from = std::lower_bound(FItems.begin(), FItems.end(), bar->Low, KeyBelow<TAPSPrice>);
        const auto to = std::upper_bound(from, FItems.end(), bar->High, ValueBelow<TAPSPrice>);
        for (auto it = from; it < to; ++it)
            (*it)->Bars.push_back(bar);
    }
    for (int i = 0; i < ticks.Count(); ++i) {
        TAPSTick* tick = ticks.GetItem(i);
        const int at = Find(fmEqual, tick->Price);
        if (at >= 0)
            FItems[size_t(at)]->Ticks.push_back(tick);
    }
}

void TAPSPrice::CollectBars(const TActivityProfileStorage& storage)
{
    Bars.clear();
    for (int i = 0; i < storage.Bars.Count(); ++i) {
        TAPSBar* bar = storage.Bars.GetItem(i);
        if (bar->Low <= Price && bar->High >= Price)
            Bars.push_back(bar);
    }
}

void TAPSPrice::CollectTicks(const TActivityProfileStorage& storage)
{
    Ticks.clear();
    for (int i = 0; i < storage.Ticks.Count(); ++i) {
        TAPSTick* tick = storage.Ticks.GetItem(i);
        if (tick->Price == Price)
            Ticks.push_back(tick);
    }
}

void TActivityProfileStorage::Clear()
{
    Bars.Clear();
    Ticks.Clear();
    Prices.Clear();
}
