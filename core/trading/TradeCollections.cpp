/*
 * Stores accounts and positions as separately allocated items, so an item's address stays the same
 * while the vector grows or shrinks. Add stores the item before telling listeners, and Delete
 * tells them before erasing, so the item is in the collection during both notices. Lookups scan
 * from the front and answer the first match. An index shifts when an earlier item is deleted; an
 * ID comes from a rising counter and stays with its item.
 */
#include "core/trading/TradeCollections.h"

#include "platform/CodePage.h"

#include <cctype>

bool SameTradeText(const std::string& a, const std::string& b)
{
    // The size test must come first, since std::equal reads as many characters from b as a has.
    // The casts are needed because std::tolower is undefined for negative values, which a signed
    // char gives for bytes above 127.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

namespace {

// The vector keeps ownership of the item answered. The -1 of a failed IndexOf lookup also ends
// here, as an EListError.
template <class TItems>
auto* ItemAt(const TItems& items, int index)
{
    if (index < 0 || index >= static_cast<int>(items.size()))
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return items[static_cast<size_t>(index)].get();
}

} // namespace

// ---- accounts

TTradeAccountCollection::~TTradeAccountCollection()
{
    // Each listener is set to no collection and hears OnCollection while the items still exist,
    // since members are destroyed after this body.
    DetachAll();
}

TTradeAccountItem* TTradeAccountCollection::GetItem(int index) const
{
    return ItemAt(FItems, index);
}

TTradeAccountItem* TTradeAccountCollection::Add(const TTradeAccount& data)
{
    auto item = std::make_unique<TTradeAccountItem>();
    item->Data = data;
    // Without a GUID of its own the account could not be told apart by IndexOfGUID from another
    // one with a null GUID.
    if (item->Data.AccountGUID.IsNull())
        item->Data.AccountGUID = CreateGUID();
    item->ID = FNextID++;
    TTradeAccountItem* added = item.get();
    FItems.push_back(std::move(item));
    ForEachListener([&](TTradeAccountsListener* l) {
        if (l->OnAdded)
            l->OnAdded(added);
    });
    return added;
}

void TTradeAccountCollection::Delete(int index)
{
    TTradeAccountItem* item = GetItem(index);
    ForEachListener([&](TTradeAccountsListener* l) {
        if (l->OnDeleted)
            l->OnDeleted(item);
    });
    // The index is used again after the handlers have run, so an OnDeleted handler must not remove
    // items from this collection.
    FItems.erase(FItems.begin() + index);
}

int TTradeAccountCollection::IndexOfGUID(const TGUID& guid) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->Data.AccountGUID == guid)
            return static_cast<int>(i);
    return -1;
}

TTradeAccountItem* TTradeAccountCollection::ItemByGUID(const TGUID& guid) const
{
    const int i = IndexOfGUID(guid);
    return i < 0 ? nullptr : FItems[static_cast<size_t>(i)].get();
}

TTradeAccountItem* TTradeAccountCollection::ItemByID(int id) const
{
    for (const auto& item : FItems)
        if (item->ID == id)
            return item.get();
    return nullptr;
}

TTradeAccountCollection& TradeAccounts()
{
    static auto* accounts = new TTradeAccountCollection; // lives as long as the process
    return *accounts;
}

void GetTradeAccountData(const TGUID& guid, TTradeAccount& data)
{
    // An unknown GUID gives index -1, at which GetItem raises before data is written.
    data = TradeAccounts().GetItem(TradeAccounts().IndexOfGUID(guid))->Data;
}

// ---- positions

TTradePositionCollection::~TTradePositionCollection()
{
    // Set before detaching, so that an OnCollection handler which adds or deletes positions sets
    // off no item notices.
    FDestroying = true;
    DetachAll();
}

TTradePositionItem* TTradePositionCollection::GetItem(int index) const
{
    return ItemAt(FItems, index);
}

TTradePositionItem* TTradePositionCollection::Add(const TTradePosition& data)
{
    auto item = std::make_unique<TTradePositionItem>();
    item->Data = data;
    item->ID = FNextID++;
    TTradePositionItem* added = item.get();
    FItems.push_back(std::move(item));
    if (FNotify && !FDestroying)
        ForEachListener([&](TTradePositionsListener* l) {
            if (l->OnAdded)
                l->OnAdded(added);
        });
    return added;
}

void TTradePositionCollection::Delete(int index)
{
    TTradePositionItem* item = GetItem(index);
    item->Live = false;
    if (FNotify && !FDestroying)
        ForEachListener([&](TTradePositionsListener* l) {
            if (l->OnDeleted)
                l->OnDeleted(item);
        });
    FItems.erase(FItems.begin() + index);
}

bool TTradePositionCollection::HasSymbol(const std::string& symbol) const
{
    for (const auto& item : FItems)
        if (SameTradeText(FixedFieldToString(item->Data.Symbol, sizeof item->Data.Symbol), symbol))
            return true;
    return false;
}

int TTradePositionCollection::IndexOfPosition(const TGUID& account, const std::string& symbol,
                                              const std::string& key) const
{
    for (size_t i = 0; i < FItems.size(); ++i) {
        const TTradePosition& p = FItems[i]->Data;
        // Account, symbol and key together identify a position; the same symbol may be held under
        // several accounts or keys.
        if (p.AccountGUID == account && SameTradeText(FixedFieldToString(p.Symbol, sizeof p.Symbol), symbol) &&
            SameTradeText(FixedFieldToString(p.Key, sizeof p.Key), key))
            return static_cast<int>(i);
    }
    return -1;
}

void TTradePositionCollection::ClearPositions()
{
    // With five positions, listeners hear one OnCleared and no OnDeleted. By then the items are
    // freed, so a handler must drop any item pointers it kept without reading through them.
    // Notices are switched on again before OnCleared, so positions added by a handler are
    // announced as usual.
    FNotify = false;
    for (auto& item : FItems)
        item->Live = false;
    FItems.clear();
    FNotify = true;
    ForEachListener([&](TTradePositionsListener* l) {
        if (l->OnCleared)
            l->OnCleared(this);
    });
}

TTradePositionCollection& TradePositions()
{
    // Never deleted, so listeners destroyed during process exit can still detach from it.
    static auto* positions = new TTradePositionCollection;
    return *positions;
}
