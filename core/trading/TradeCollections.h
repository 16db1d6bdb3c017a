#pragma once
// The trading accounts and positions: process-wide collections whose
// listeners hear of every item added or deleted (and, for positions, of a
// clearing). Used on the GUI thread only. The order collection is in
// TradeOrders.h.
#include "core/trading/TradingFloor.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

// What every trading listener shares: it is attached to one collection at a
// time, hears OnCollection on every change of collection, and detaches when
// it is destroyed. A collection that is destroyed detaches its listeners.
template <class TCollectionType, class TListenerType>
class TTradeListenerBase {
public:
    TTradeListenerBase() = default;
    TTradeListenerBase(const TTradeListenerBase&) = delete;
    TTradeListenerBase& operator=(const TTradeListenerBase&) = delete;
    // Detaches quietly: the owner's handlers may be gone already.
    ~TTradeListenerBase()
    {
        if (FCollection)
            FCollection->DetachListener(static_cast<TListenerType*>(this));
    }

    TCollectionType* Collection() const { return FCollection; }
    void SetCollection(TCollectionType* collection)
    {
        if (collection == FCollection)
            return;
        auto* self = static_cast<TListenerType*>(this);
        if (FCollection)
            FCollection->DetachListener(self);
        FCollection = collection;
        if (collection)
            collection->AttachListener(self);
        if (OnCollection)
            OnCollection(self);
    }

    std::function<void(TListenerType* listener)> OnCollection;

private:
    TCollectionType* FCollection = nullptr;
};

// The listener list of a collection, in attach order.
template <class TListenerType>
class TTradeListenerList {
public:
    void AttachListener(TListenerType* l) { FListeners.push_back(l); }
    void DetachListener(TListenerType* l) { FListeners.erase(std::remove(FListeners.begin(), FListeners.end(), l), FListeners.end()); }
    // Calls fn for each listener; a listener may detach itself meanwhile.
    template <class F>
    void ForEachListener(F fn)
    {
        const std::vector<TListenerType*> copy = FListeners;
        for (TListenerType* l : copy)
            if (std::find(FListeners.begin(), FListeners.end(), l) != FListeners.end())
                fn(l);
    }
    // Detaches every listener (the collection is going).
    void DetachAll()
    {
        while (!FListeners.empty())
            FListeners.back()->SetCollection(nullptr);
    }

private:
    std::vector<TListenerType*> FListeners;
};

// ---- accounts

class TTradeAccountCollection;
class TTradeAccountItem;

class TTradeAccountsListener : public TTradeListenerBase<TTradeAccountCollection, TTradeAccountsListener> {
public:
    std::function<void(TTradeAccountItem* item)> OnAdded, OnChanged, OnDeleted;
};

class TTradeAccountItem {
public:
    TTradeAccount Data{};
    int ID = 0; // the collection's identifier of the item
    const TGUID& GUID() const { return Data.AccountGUID; }
};

class TTradeAccountCollection : public TTradeListenerList<TTradeAccountsListener> {
public:
    TTradeAccountCollection() = default;
    ~TTradeAccountCollection();

    int Count() const { return static_cast<int>(FItems.size()); }
    // EListError when out of range.
    TTradeAccountItem* GetItem(int index) const;
    // A new account; a null AccountGUID is given a new GUID. Tells OnAdded.
    TTradeAccountItem* Add(const TTradeAccount& data);
    // Tells OnDeleted, then frees the item.
    void Delete(int index);
    int IndexOfGUID(const TGUID& guid) const;
    TTradeAccountItem* ItemByGUID(const TGUID& guid) const;  // nullptr when absent
    TTradeAccountItem* ItemByID(int id) const;              // nullptr when absent

private:
    std::vector<std::unique_ptr<TTradeAccountItem>> FItems;
    int FNextID = 0;
};

// The account collection of the process.
TTradeAccountCollection& TradeAccounts();
// Copies the record of the account with that GUID; EListError when unknown.
void GetTradeAccountData(const TGUID& guid, TTradeAccount& data);

// ---- positions

class TTradePositionCollection;
class TTradePositionItem;

class TTradePositionsListener : public TTradeListenerBase<TTradePositionCollection, TTradePositionsListener> {
public:
    std::function<void(TTradePositionItem* item)> OnAdded, OnChanged, OnDeleted;
    std::function<void(TTradePositionCollection* collection)> OnCleared;
};

class TTradePositionItem {
public:
    TTradePosition Data{};
    int ID = 0;
    bool Live = true; // cleared just before the deleted notice
};

class TTradePositionCollection : public TTradeListenerList<TTradePositionsListener> {
public:
    TTradePositionCollection() = default;
    ~TTradePositionCollection();

    int Count() const { return static_cast<int>(FItems.size()); }
    TTradePositionItem* GetItem(int index) const;
    TTradePositionItem* Add(const TTradePosition& data);
    void Delete(int index);
    // Some item has that symbol, ignoring case.
    bool HasSymbol(const std::string& symbol) const;
    // The item with that account, symbol and key (texts ignoring case); -1.
    int IndexOfPosition(const TGUID& account, const std::string& symbol, const std::string& key) const;
    // Removes every item without per-item notices, then tells OnCleared once.
    void ClearPositions();

private:
    std::vector<std::unique_ptr<TTradePositionItem>> FItems;
    int FNextID = 0;
    bool FNotify = true;
    bool FDestroying = false;
};

TTradePositionCollection& TradePositions();

// Case-insensitive comparison of 8-bit texts (ASCII letters).
bool SameTradeText(const std::string& a, const std::string& b);
