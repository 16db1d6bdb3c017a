/*
 * Holds the orders, merges updates into them field by field, and carries each issued order up to
 * the point of sending. IssueOrder puts an order with an exchange straight into osSending; one
 * without waits in osPreparing while the online feed is asked about its symbol, and
 * SymbolInfoArrived then fills in the exchange or marks the order osFailed. After an order enters
 * osSending or osSendingCancel, CheckTradingFeedError is called. Item changes are announced
 * through Notify, which a NotificationMode of 0 silences.
 */
#include "core/trading/TradeOrders.h"

#include "core/host/DataFeedContainer.h"
#include "core/MainDataModule.h"
#include "core/UserPrompts.h"
#include "platform/CodePage.h"
#include "platform/Translator.h"

#include <cmath>
#include <cstring>

namespace {

// Describes a field by its place in the record, so that MergeOrder can copy every kind in one
// loop. Text selects CopyCharArray instead of a plain memcpy.
struct TMergeField {
    TOrderField Bit;
    size_t Offset;
    size_t Size;
    bool Text;
};

// Offsets and sizes come from the struct and follow its layout. The four entries written with
// plain numbers do not, so they need changing by hand if the fields before them move.
#define HV_FIELD(bit, member, text) {bit, offsetof(TTradeOrder, member), sizeof(TTradeOrder::member), text}
const TMergeField MergeFields[] = {
    HV_FIELD(ofOrderGUID, OrderGUID, false),     HV_FIELD(ofAccountGUID, AccountGUID, false),
    HV_FIELD(ofGUID32, GUID32, false),           HV_FIELD(ofNumber, Number, true),
    HV_FIELD(ofSymbol, Symbol, true),            HV_FIELD(ofExchange, Exchange, true),
    HV_FIELD(ofText137, Text137, true),          HV_FIELD(ofDescription, Description, true),
    HV_FIELD(ofSide, Side, false),               HV_FIELD(ofOrderType, OrderType, false),
    HV_FIELD(ofFlags, Flags, false),             HV_FIELD(ofDuration, Duration, false),
    HV_FIELD(ofPrice, Price, false),             HV_FIELD(ofStopPrice, StopPrice, false),
    HV_FIELD(ofQuantity, Quantity, false),       HV_FIELD(ofValue240, Value240, false),
    HV_FIELD(ofStatus, Status, false),           HV_FIELD(ofOrderTime, OrderTime, false),
    {ofValue268, 268, 8, false},                 {ofValue276, 276, 8, false},
    {ofValue284, 284, 8, false},                 {ofValue292, 292, 8, false},
    HV_FIELD(ofFinishTime, FinishTime, false),   HV_FIELD(ofText308, Text308, true),
    HV_FIELD(ofFillPrice, FillPrice, false),     HV_FIELD(ofFillQuantity, FillQuantity, false),
    HV_FIELD(ofRejectReason, RejectReason, false), HV_FIELD(ofStatusText, StatusText, true),
};
#undef HV_FIELD

std::string Field(const char* field, size_t size)
{
    return FixedFieldToString(field, size);
}

// Takes sizeof of its argument, so it must be given the array member itself; a char pointer would
// yield the size of the pointer.
#define HV_TEXT(field) Field(field, sizeof field)

std::string Tr(const char* text)
{
    return Translate("HvTradingFloor", text);
}

// The pattern with its one "%s" replaced by arg.
std::string FormatText(std::string pattern, const std::string& arg)
{
    const size_t at = pattern.find("%s");
    // A translation that lacks "%s" comes back unchanged, without arg. The inserted text is not
    // searched again, so a "%s" inside arg stays as it is.
    return at == std::string::npos ? pattern : pattern.replace(at, 2, arg);
}

bool TimeBound(TDateTime t)
{
    // NaN, zero and negative times all mean that this end of the range is open.
    return !std::isnan(t) && t > 0;
}

} // namespace

void TTradeOrderItem::GetRejectText(std::string& text) const
{
    // A rejected order shows its status text, or the name of the reject reason when that is empty.
    // A failed one shows the ErrorText that SymbolInfoArrived wrote. Other states clear text, so a
    // reused string keeps nothing from an earlier order.
    switch (Data.Status) {
    case osRejected:
        text = HV_TEXT(Data.StatusText);
        if (text.empty())
            text = TradeName(RejectReasonNames, Data.RejectReason);
        break;
    case osFailed:
        text = ErrorText;
        break;
    default:
        text.clear();
    }
}

TTradeOrderCollection::TTradeOrderCollection() = default;

TTradeOrderCollection::~TTradeOrderCollection()
{
    // Silences Notify and NotifyCleared before listeners are detached, since their OnCollection
    // handlers may still call this collection.
    FDestroying = true;
    DetachAll();
}

TTradeOrderItem* TTradeOrderCollection::GetItem(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FItems[static_cast<size_t>(index)].get();
}

int TTradeOrderCollection::IndexOfGUID(const TGUID& orderGUID) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->Data.OrderGUID == orderGUID)
            return static_cast<int>(i);
    return -1;
}

void TTradeOrderCollection::Notify(TNotice kind, TTradeOrderItem* item)
{
    if (FDestroying || NotificationMode == 0)
        return;
    // Order events take a list, so a single change travels as a list of one. The list holds plain
    // pointers, and a deleted item's pointer is valid only during the notice.
    const TTradeOrderList list{item};
    ForEachListener([&](TTradeOrdersListener* l) {
        auto& event = kind == nAdded ? l->OnAdded : kind == nChanged ? l->OnChanged : l->OnDeleted;
        if (event)
            event(this, list);
    });
}

void TTradeOrderCollection::NotifyCleared()
{
    // NotificationMode is not tested here, so listeners hear of a clearing even while item notices
    // are switched off.
    if (FDestroying)
        return;
    ForEachListener([&](TTradeOrdersListener* l) {
        if (l->OnCleared)
            l->OnCleared(this);
    });
}

TTradeOrderItem* TTradeOrderCollection::AddOrder(const TTradeOrder& order)
{
    // Both checks come before anything is stored, so a refused order leaves the collection and the
    // ID counter as they were. A null GUID is not replaced here as it is for accounts; IssueOrder
    // does that beforehand.
    if (IndexOfGUID(order.OrderGUID) >= 0)
        throw ETradeOrders(Tr("Cannot add trade order:\r") + Tr("order with the same GUID already exists"));
    if (HV_TEXT(order.Symbol).empty())
        throw ETradeOrder(Tr("Cannot create trade order: symbol is empty"));
    auto item = std::make_unique<TTradeOrderItem>();
    item->Data = order;
    item->ID = FNextID++;
    TTradeOrderItem* added = item.get();
    FItems.push_back(std::move(item));
    Notify(nAdded, added);
    return added;
}

void TTradeOrderCollection::MergeOrder(TTradeOrderItem* item, const TTradeOrder& order, TOrderMergeMask mask)
{
    // The update is built in a copy, so that the old and new records can be compared whole and
    // listeners hear at most one change.
    TTradeOrder merged = item->Data;
    auto* dest = reinterpret_cast<char*>(&merged);
    const auto* src = reinterpret_cast<const char*>(&order);
    for (const TMergeField& f : MergeFields) {
        // A mask of 0 takes every field in the table. MergeBit(ofStatus) | MergeBit(ofOrderTime)
        // takes just those two and keeps the rest of the stored order.
        if (mask != 0 && !(mask & MergeBit(f.Bit)))
            continue;
        if (f.Text)
            CopyCharArray(src + f.Offset, f.Size, dest + f.Offset, f.Size, true);
        else
            std::memcpy(dest + f.Offset, src + f.Offset, f.Size);
    }
    // An update that alters no byte is not announced. Comparing bytes also lets a NaN price equal
    // itself, which a comparison of values would report as a change.
    if (std::memcmp(&merged, &item->Data, sizeof merged) == 0)
        return;
    item->Data = merged;
    Notify(nChanged, item);
}

IUserPrompts& TTradeOrderCollection::UserPrompts()
{
    // Prompts set on the collection win over those of the main data module. With neither, a
    // message box object is made on first use and kept.
    if (Prompts)
        return *Prompts;
    if (MainDataModule)
        return MainDataModule->Prompts();
    if (!FOwnPrompts)
        FOwnPrompts = std::make_unique<TMessageBoxPrompts>();
    return *FOwnPrompts;
}

void TTradeOrderCollection::CheckTradingFeedError()
{
    if (MainDataModule)
        MainDataModule->CheckTradingFeedError();
}

TDataFeedContainer& TTradeOrderCollection::Container()
{
    // Made on the first order that needs an exchange. The callback captures this, which holds
    // because the collection owns the container.
    if (!FContainer) {
        FContainer = std::make_unique<TDataFeedContainer>();
        FContainer->OnReceiveSymbolInfo = [this](TDataFeedContainer*, const std::string&, const std::string& ident,
                                                 const TSymbolInfo& info) { SymbolInfoArrived(ident, info); };
    }
    return *FContainer;
}

void TTradeOrderCollection::IssueOrder(const TTradeOrder& order)
{
    // All changes are made to a copy, so the caller's record does not receive the new GUID, time
    // or status.
    TTradeOrder r = order;
    r.OrderTime = NowUTC();
    if (HV_TEXT(r.Description).empty())
        CopyCharArray(r.Symbol, r.Description, true);
    // Stays null for a null or unknown GUID, and the order is then added as a new one; otherwise
    // the stored order is updated.
    TTradeOrderItem* existing = nullptr;
    if (r.OrderGUID.IsNull()) {
        r.OrderGUID = CreateGUID();
    } else {
        const int i = IndexOfGUID(r.OrderGUID);
        existing = i >= 0 ? GetItem(i) : nullptr;
    }
    // Only an osNew order asks the user. Declining returns before anything is stored, so no
    // listener hears of the order.
    if (r.Status == osNew) {
        std::string account;
        if (TTradeAccountItem* a = TradeAccounts().ItemByGUID(r.AccountGUID))
            account = HV_TEXT(a->Data.Name);
        const std::string text = TradeName(TradeSideNames, r.Side) + ": " + "Q.ty " + FormatTradeValue(-1, r.Quantity) +
                                 " - " + HV_TEXT(r.Symbol) + " at " + FormatTradeValue(2, r.Price) + " /" +
                                 " Order Type: " + TradeName(OrderTypeNames, r.OrderType) + " /" +
                                 " Validity: " + TradeName(OrderDurationNames, r.Duration) + "\r" + "Account: " +
                                 account;
        if (!UserPrompts().Confirm(FormatText(Tr("Order information:\r%s\rSend this order?"), text)))
            return;
    }
    if (!HV_TEXT(r.Exchange).empty()) {
        r.Status = osSending;
        // A stored order takes over these three fields only; the others keep their stored values.
        if (existing)
            MergeOrder(existing, r, MergeBit(ofDescription) | MergeBit(ofStatus) | MergeBit(ofOrderTime));
        else
            AddOrder(r);
        CheckTradingFeedError();
        return;
    }
    // The order is stored before the request goes out, because SymbolInfoArrived searches the
    // collection and must find it even if the answer comes during the call.
    r.Status = osPreparing;
    if (existing)
        MergeOrder(existing, r, MergeBit(ofStatus));
    else
        AddOrder(r);
    // The OnlineFeed hook, when set, decides alone, even if it answers nullptr. Without a feed
    // nothing is requested and the order stays in osPreparing.
    IDataFeed* feed = OnlineFeed ? OnlineFeed() : MainDataModule ? MainDataModule->OnlineFeed() : nullptr;
    if (feed)
        Container().RequestSymbolInfo(GUIDToString(feed->GetIdent()), HV_TEXT(r.Symbol));
}

void TTradeOrderCollection::SymbolInfoArrived(const std::string& symbol, const TSymbolInfo& info)
{
    const std::string exchange = HV_TEXT(info.Exchange);
    for (int i = 0; i < Count(); ++i) {
        TTradeOrderItem* item = GetItem(i);
        // One answer serves every order on that symbol that still lacks an exchange, not just the
        // one that asked: two waiting orders both move on. Orders that have an exchange are
        // skipped, so a repeated answer leaves them alone.
        if (!SameTradeText(HV_TEXT(item->Data.Symbol), symbol) || !HV_TEXT(item->Data.Exchange).empty())
            continue;
        if (!exchange.empty()) {
            // The field holds 15 characters; a longer exchange raises.
            CopyCharArray(info.Exchange, sizeof info.Exchange, item->Data.Exchange, sizeof item->Data.Exchange, true);
            // Only a waiting order starts sending. One cancelled in the meantime gets its exchange
            // filled in but stays osCanceled.
            if (item->Data.Status == osPreparing) {
                item->Data.Status = osSending;
                CheckTradingFeedError();
            }
        } else {
            item->Data.Status = osFailed;
            item->Data.RejectReason = rrUnknownExchange;
            item->ErrorText =
                FormatText(Tr("Cannot determine exchange for symbol %s"), HV_TEXT(item->Data.Symbol)).substr(0, 250);
        }
        Notify(nChanged, item);
    }
}

void TTradeOrderCollection::CancelOrder(const TTradeOrder& order)
{
    const int i = IndexOfGUID(order.OrderGUID);
    if (i < 0)
        return;
    TTradeOrderItem* item = GetItem(i);
    // The status in the caller's record chooses the action, while the change is made to the stored
    // item, so the caller should pass an up-to-date record.
    switch (order.Status) {
    case osSuspended:
        Delete(i);
        break;
    // Such an order has not reached osSending, so the cancellation is completed here, with its
    // finish time.
    case osPreparing:
        item->Data.Status = osCanceled;
        item->Data.FinishTime = NowUTC();
        Notify(nChanged, item);
        break;
    // Only asks for the cancellation: the order stays in the list as osSendingCancel and gets no
    // finish time here.
    default:
        item->Data.Status = osSendingCancel;
        Notify(nChanged, item);
        CheckTradingFeedError();
        break;
    }
}

void TTradeOrderCollection::Delete(int index)
{
    TTradeOrderItem* item = GetItem(index);
    // Cleared before the notice, so that a handler can see the item is on its way out while its
    // data is still readable.
    item->Live = false;
    Notify(nDeleted, item);
    FItems.erase(FItems.begin() + index);
}

void TTradeOrderCollection::DeleteOrders(const TGUID& account, const std::string& symbol,
                                         const TTradeOrderFilter& filter)
{
    const int mode = NotificationMode;
    // Keeps each Delete below quiet; the caller's mode is put back before the single OnCleared,
    // which is sent even when nothing was removed.
    NotificationMode = 0;
    // Goes from the end because erasing shifts later items down: after index 4 is deleted, the old
    // 5 sits at 4 and has already been examined.
    for (int i = Count() - 1; i >= 0; --i) {
        const TTradeOrder& o = GetItem(i)->Data;
        // A criterion that is not set passes every order. Statuses holds one bit per status value,
        // so 5 (binary 101) selects values 0 and 2; the test against 16 keeps the shift within the
        // 16 bits of a status mask.
        bool match = (account.IsNull() || o.AccountGUID == account) &&
                     (symbol.empty() || SameTradeText(HV_TEXT(o.Symbol), symbol)) &&
                     (filter.Statuses == 0 || (o.Status < 16 && (filter.Statuses & (1u << o.Status)))) &&
                     (!TimeBound(filter.FromTime) || o.OrderTime >= filter.FromTime) &&
                     (!TimeBound(filter.ToTime) || o.OrderTime <= filter.ToTime);
        // KeepMatching false removes the orders that match, true removes all the others. With no
        // criterion set every order matches, so false empties the list and true removes nothing.
        if (match != filter.KeepMatching)
            Delete(i);
    }
    NotificationMode = mode;
    NotifyCleared();
}

void TTradeOrderCollection::DeleteByStatus(uint16_t statuses, bool keepMatching)
{
    TTradeOrderFilter filter;
    filter.Statuses = statuses;
    filter.KeepMatching = keepMatching;
    DeleteOrders(TGUID{}, std::string(), filter);
}

void TTradeOrderCollection::DetachFromFeed(IDataFeed* feed)
{
    // Tests FContainer rather than calling Container(), which would create one just to unregister
    // it.
    if (FContainer && feed)
        feed->UnregisterListener(FContainer.get());
}

TTradeOrderCollection& TradeOrders()
{
    static auto* orders = new TTradeOrderCollection; // lives as long as the process
    return *orders;
}

void GetTradeOrderCaption(const TTradeOrderItem& order, std::string& text)
{
    // An executed order shows two prices: the order price after the symbol and the fill price
    // after "Filled".
    const TTradeOrder& o = order.Data;
    // The order's own type, where a fixed "Limit" would misname market and stop orders.
    text = FormatTradeValue(-1, o.Quantity) + " " + HV_TEXT(o.Symbol) + " @ " + FormatTradeValue(2, o.Price) + " " +
           Tr(TradeName(OrderTypeNames, o.OrderType).c_str());
    if (o.Status == osExecuted)
        text += " - " + Tr("Filled") + " @ " + FormatTradeValue(2, o.FillPrice);
}
