#pragma once
// The model behind the activity profile window, for one symbol: the trades
// reduced to one record per second (ticks), the time bars of a fixed length
// with their high and low (bars), and the distinct prices that occur as a bar
// high, a bar low or a tick price (prices). Each price carries two cross
// lists: the bars whose range covers it and the ticks traded exactly at it.
//
// The three collections are kept sorted by their key without duplicates, so
// every Find is a binary search. Items live behind stable pointers; the cross
// lists hold such pointers and are valid until the bars or ticks change:
// Rebuild or the two Collect operations bring them up to date.
//
// The storage does no binning: callers give prices already taken to the
// symbol's tick (prices are compared exactly) and times already in the
// symbol's local time.
#include "platform/DateTime.h"

#include <cstdint>
#include <memory>
#include <vector>

enum TAPSFindMode : uint8_t { fmLastBelow, fmEqual, fmFirstAbove };

class TActivityProfileStorage;

struct TAPSTick {
    TDateTime DateTime = 0; // whole second
    double Price = 0;       // of the last trade merged into this second
    int64_t Volume = 0;     // sum of the merged volumes
};

struct TAPSBar {
    TDateTime DateTime = 0; // the END of the interval, whole minutes
    double High = 0;
    double Low = 0;
};

struct TAPSPrice {
    double Price = 0;
    std::vector<TAPSBar*> Bars;   // bars covering the price, in time order
    std::vector<TAPSTick*> Ticks; // ticks at exactly the price, in time order

    // Refills Bars (Low <= Price <= High) and Ticks (Price equal) from the
    // storage by a scan in time order.
    void CollectBars(const TActivityProfileStorage& storage);
    void CollectTicks(const TActivityProfileStorage& storage);
};

// A sorted owned collection keyed by one field of its items.
template <class T> class TAPSCollection {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    T* GetItem(int index) const { return FItems.at(static_cast<size_t>(index)).get(); }
    // fmLastBelow: the last item whose key is below value; fmEqual: the item
    // whose key equals it; fmFirstAbove: the first item whose key is above
    // it. -1 when there is none.
    int Find(TAPSFindMode mode, double value) const;
    void Clear() { FItems.clear(); }

protected:
    // The item with that key, inserted in order when absent; inserted tells.
    T* FindOrInsert(double key, bool& inserted);

    std::vector<std::unique_ptr<T>> FItems;
};

class TAPSTicks : public TAPSCollection<TAPSTick> {
public:
    explicit TAPSTicks(TActivityProfileStorage& owner) : FOwner(owner) {}
    // Merges a trade into its second. With updateBars the trade is first
    // attributed to the bar whose interval ends at or after it (created with
    // Low = High = price when missing, else widened).
    TAPSTick* AddTick(bool updateBars, TDateTime dateTime, double price, int64_t volume);

private:
    TActivityProfileStorage& FOwner;
};

class TAPSBars : public TAPSCollection<TAPSBar> {
public:
    // Set whenever a bar is created or its range widened; only the window
    // clears it.
    bool Modified = false;
    // The bar of that end time (cut to the minute); an existing bar is
    // returned unchanged.
    TAPSBar* AddBar(TDateTime dateTime, double low, double high);
};

class TAPSPrices : public TAPSCollection<TAPSPrice> {
public:
    explicit TAPSPrices(TActivityProfileStorage& owner) : FOwner(owner) {}
    TAPSPrice* AddPrice(double price);
    // Refills the collection from the bars' lows and highs and the ticks'
    // prices, then every price's cross lists.
    void Rebuild();

private:
    TActivityProfileStorage& FOwner;
};

class TActivityProfileStorage {
public:
    TActivityProfileStorage() : Ticks(*this), Prices(*this) {}
    TActivityProfileStorage(const TActivityProfileStorage&) = delete;
    TActivityProfileStorage& operator=(const TActivityProfileStorage&) = delete;

    // Empties bars, ticks and prices; Interval stays.
    void Clear();

    uint16_t Interval = 30; // bar length in minutes
    TAPSBars Bars;
    TAPSTicks Ticks;
    TAPSPrices Prices;
};
