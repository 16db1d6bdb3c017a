#pragma once
// The order collection: orders issued, completed with their exchange,
// merged, cancelled and filtered, each change told to every listener once.
// Used on the GUI thread only. Its own data-feed container asks the online
// feed for the exchange of an order that has none.
#include "core/trading/TradeCollections.h"

#include <functional>
#include <memory>
#include <vector>

class IDataFeed;
class IUserPrompts;
class TDataFeedContainer;
class TTradeOrderCollection;
class TTradeOrderItem;
struct TSymbolInfo;

using TTradeOrderList = std::vector<TTradeOrderItem*>;

class TTradeOrdersListener : public TTradeListenerBase<TTradeOrderCollection, TTradeOrdersListener> {
public:
    std::function<void(TTradeOrderCollection* collection, const TTradeOrderList& orders)> OnAdded, OnChanged,
        OnDeleted;
    std::function<void(TTradeOrderCollection* collection)> OnCleared;
};

class TTradeOrderItem {
public:
    TTradeOrder Data{};
    int ID = 0;
    bool Live = true;      // cleared just before the deleted notice
    std::string ErrorText; // at most 250 characters
    // Rejected: the status text, else the reject reason's name; Failed: the
    // error text; otherwise empty.
    void GetRejectText(std::string& text) const;
};

// The filter of DeleteOrders. A bound that is NaN or not above 0 is none;
// an empty status set is any status.
struct TTradeOrderFilter {
    bool KeepMatching = false;
    uint16_t Statuses = 0; // bit n: status n
    TDateTime FromTime = 0;
    TDateTime ToTime = 0;
};

class TTradeOrderCollection : public TTradeListenerList<TTradeOrdersListener> {
public:
    TTradeOrderCollection();
    ~TTradeOrderCollection();

    // 0 silent, 1 every change told at once.
    int NotificationMode = 1;
    // The confirmation of a new order; nullptr: the main data module's
    // prompts, or message boxes without a module.
    IUserPrompts* Prompts = nullptr;
    // The feed asked for missing exchanges; empty: the main data module's
    // online feed.
    std::function<IDataFeed*()> OnlineFeed;

    int Count() const { return static_cast<int>(FItems.size()); }
    TTradeOrderItem* GetItem(int index) const;
    int IndexOfGUID(const TGUID& orderGUID) const;

    // Adds an order. ETradeOrders when its GUID is taken, ETradeOrder when its
    // Symbol is empty.
    TTradeOrderItem* AddOrder(const TTradeOrder& order);
    // Copies the fields of mask (every field when 0) from order into item;
    // tells OnChanged when anything changed. A text that does not fit raises
    // and leaves the item as it was.
    void MergeOrder(TTradeOrderItem* item, const TTradeOrder& order, TOrderMergeMask mask);
    // Sends a parked or new order: a new order is confirmed by the user;
    // with an exchange it is Sending, without one Preparing until the online
    // feed names its exchange.
    void IssueOrder(const TTradeOrder& order);
    // By the given record's status: Suspended removes the order, Preparing
    // cancels it here, any other marks it Sending Cancel.
    void CancelOrder(const TTradeOrder& order);
    void DeleteOrders(const TGUID& account, const std::string& symbol, const TTradeOrderFilter& filter);
    void DeleteByStatus(uint16_t statuses, bool keepMatching);
    // Removes one order, telling OnDeleted.
    void Delete(int index);

    // The symbol information of a symbol arrived (the container's event).
    void SymbolInfoArrived(const std::string& symbol, const TSymbolInfo& info);
    // Takes the container's listener off the feed: called before the feed
    // is unloaded.
    void DetachFromFeed(IDataFeed* feed);

private:
    enum TNotice { nAdded, nChanged, nDeleted };
    void Notify(TNotice kind, TTradeOrderItem* item);
    void NotifyCleared();
    IUserPrompts& UserPrompts();
    void CheckTradingFeedError();
    TDataFeedContainer& Container();

    std::vector<std::unique_ptr<TTradeOrderItem>> FItems;
    std::unique_ptr<TDataFeedContainer> FContainer; // made on first use
    std::unique_ptr<IUserPrompts> FOwnPrompts;
    int FNextID = 0;
    bool FDestroying = false;
};

TTradeOrderCollection& TradeOrders();

// Quantity, symbol, price and the order's type; an executed order adds its
// fill ("10 MRVT @ 25.50 Limit - Filled @ 25.45").
void GetTradeOrderCaption(const TTradeOrderItem& order, std::string& text);
