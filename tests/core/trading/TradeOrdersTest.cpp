// The trading model: orders issued, completed with their exchange, merged,
// cancelled and filtered, each change reaching every listener once; the
// account and position collections; the record layouts and text helpers.
#include "tests/feedkit/TestFeedPlugin.h"

#include "core/host/FeedRegistry.h"
#include "core/trading/TradeOrders.h"
#include "core/trading/TradingFeedListener.h"
#include "core/UserPrompts.h"
#include "platform/CodePage.h"

#include "platform/Messages.h"

#include <cmath>
#include <cstring>

namespace {

// Stands in for the user: Confirm replies with whatever Yes holds and keeps the question, so a
// test can check both the decision and the exact wording.
class TAnswer : public IUserPrompts {
public:
    void ShowError(const std::string&) override {}
    void ShowWarning(const std::string&) override {}
    bool Confirm(const std::string& text) override
    {
        Asked.push_back(text);
        return Yes;
    }
    bool Yes = true;
    std::vector<std::string> Asked;
};

// Records every notice as text: "added MRVT 2" (symbol, status).
class TRecorder {
public:
    // The handlers capture this, so a recorder must stay at one address while its listener is
    // attached.
    explicit TRecorder(TTradeOrderCollection& c)
    {
        auto line = [this](const char* what, const TTradeOrderList& orders) {
            for (TTradeOrderItem* o : orders)
                Events.push_back(std::string(what) + " " + FixedFieldToString(o->Data.Symbol, 21) + " " +
                                 std::to_string(o->Data.Status));
        };
        Listener.OnCollection = [this](TTradeOrdersListener* l) {
            Events.push_back(l->Collection() ? "attached" : "detached");
        };
        Listener.OnAdded = [=](TTradeOrderCollection*, const TTradeOrderList& o) { line("added", o); };
        Listener.OnChanged = [=](TTradeOrderCollection*, const TTradeOrderList& o) { line("changed", o); };
        Listener.OnDeleted = [=](TTradeOrderCollection*, const TTradeOrderList& o) { line("deleted", o); };
        Listener.OnCleared = [this](TTradeOrderCollection*) { Events.push_back("cleared"); };
        Listener.SetCollection(&c);
        // Attaching has just recorded "attached"; dropping it lets each test start from an empty
        // list.
        Events.clear();
    }
    // Hands over the events and leaves the list empty, so a call returns just what came in since
    // the one before.
    std::vector<std::string> Take() { return std::exchange(Events, {}); }
    // Declared before Listener, so it is still alive while Listener is being destroyed.
    std::vector<std::string> Events;
    TTradeOrdersListener Listener;
};

// Builds a zeroed record with a fresh GUID, so two calls never collide on identity. Fields not set
// here, such as AccountGUID and the times, stay zero. Order type 2 is the one the captions show as
// Limit.
TTradeOrder Order(const char* symbol, uint8_t status, const char* exchange = "", double price = 10)
{
    TTradeOrder o{};
    o.OrderGUID = CreateGUID();
    StringToFixedField(symbol, o.Symbol, sizeof o.Symbol);
    StringToFixedField(exchange, o.Exchange, sizeof o.Exchange);
    o.Status = status;
    o.Price = price;
    o.Quantity = 100;
    o.OrderType = 2;
    return o;
}

class OrdersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Orders.Prompts = &Prompts;
        // No feed is online by default, so an order without an exchange waits until the test
        // itself calls SymbolInfoArrived.
        Orders.OnlineFeed = [] { return static_cast<IDataFeed*>(nullptr); };
    }
    // Returns the first order whose symbol matches exactly, case included, or null. The pointer
    // belongs to the collection and is no use after that order is deleted.
    TTradeOrderItem* Item(const char* symbol)
    {
        for (int i = 0; i < Orders.Count(); ++i)
            if (FixedFieldToString(Orders.GetItem(i)->Data.Symbol, 21) == symbol)
                return Orders.GetItem(i);
        return nullptr;
    }
    // Both recorders must have heard exactly the same, each notice once.
    std::vector<std::string> Heard()
    {
        // Both recorders are drained here, so calling this also resets them for the next check.
        auto a = First.Take();
        EXPECT_EQ(a, Second.Take());
        return a;
    }

    TAnswer Prompts;
    TTradeOrderCollection Orders;
    // Declared after Orders, so the recorders are destroyed first, while the collection they
    // listen to still exists.
    TRecorder First{Orders}, Second{Orders};
};

using TEvents = std::vector<std::string>;

TEST_F(OrdersTest, IssueCompleteMergeAndCancelTellEveryListenerOnce)
{
    // A new order without an exchange: the user says No, nothing is added.
    Prompts.Yes = false;
    Orders.IssueOrder(Order("MRVT", osNew));
    EXPECT_EQ(Orders.Count(), 0);
    EXPECT_EQ(Heard(), TEvents{});
    ASSERT_EQ(Prompts.Asked.size(), 1u);
    EXPECT_EQ(Prompts.Asked[0],
              "Order information:\rBuy: Q.ty 100 - MRVT at 10.00 / Order Type: Limit / Validity: Day\rAccount: "
              "\rSend this order?");

    struct TStep {
        const char* What;
        std::function<void()> Do;
        TEvents Expected;
    };
    Prompts.Yes = true;
    // Filled in by the merge step, because the model picks this GUID itself; the cancel step and
    // the checks after the loop read it.
    TGUID mrvt{};
    // The steps form one story and can't be reordered: each starts from the orders the earlier
    // ones left. The number in an expected notice is the stored status after the change, for
    // example 2 for Preparing and 3 for Sending.
    const TStep steps[] = {
        {"a confirmed new order without an exchange is Preparing",
         [&] {
             TTradeOrder o = Order("MRVT", osNew);
             o.OrderGUID = TGUID{}; // given one
             Orders.IssueOrder(o);
         },
         {"added MRVT 2"}},
        {"its exchange arrives: Sending",
         [&] {
             TSymbolInfo info{};
             StringToFixedField("NAVREX", info.Exchange, sizeof info.Exchange);
             Orders.SymbolInfoArrived("mrvt", info); // symbols compare ignoring case
         },
         {"changed MRVT 3"}},
        {"an order with an exchange goes out as Sending",
         [&] { Orders.IssueOrder(Order("IVR", osSuspended, "NYVO")); }, {"added IVR 3"}},
        {"reissuing a known order without exchange merges its status only",
         [&] {
             // The price of 99 must not reach the stored order. The record asks for Suspended, yet
             // the status goes back from 3 to 2, as for a first issue without an exchange.
             TTradeOrder o = Order("MRVT", osSuspended, "", 99);
             o.OrderGUID = mrvt = Item("MRVT")->Data.OrderGUID;
             Orders.IssueOrder(o);
         },
         {"changed MRVT 2"}},
        {"a merge that changes nothing tells nothing",
         [&] { Orders.MergeOrder(Item("IVR"), Item("IVR")->Data, 0); }, {}},
        {"cancelling with a Preparing record cancels here",
         [&] {
             // The status in the record passed in, not the stored one, picks how the cancel is
             // done. The next two steps show it on one order: IVR is first sent for cancelling,
             // then removed although its stored status is 12 by then.
             TTradeOrder o = Order("MRVT", osPreparing);
             o.OrderGUID = mrvt;
             Orders.CancelOrder(o);
         },
         {"changed MRVT 8"}},
        {"cancelling with a Sending record asks the back end",
         [&] {
             TTradeOrder o = Order("IVR", osSending);
             o.OrderGUID = Item("IVR")->Data.OrderGUID;
             Orders.CancelOrder(o);
         },
         {"changed IVR 12"}},
        {"cancelling with a Suspended record removes it",
         [&] {
             TTradeOrder o = Order("IVR", osSuspended);
             o.OrderGUID = Item("IVR")->Data.OrderGUID;
             Orders.CancelOrder(o);
         },
         {"deleted IVR 12"}},
        {"cancelling an unknown order does nothing", [&] { Orders.CancelOrder(Order("XYZ", osSuspended)); }, {}},
    };
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.What);
        s.Do();
        EXPECT_EQ(Heard(), s.Expected);
    }
    TTradeOrderItem* m = Item("MRVT");
    ASSERT_TRUE(m);
    EXPECT_FALSE(mrvt.IsNull());
    EXPECT_EQ(double(m->Data.Price), 10); // the reissue merged the status only
    EXPECT_EQ(FixedFieldToString(m->Data.Exchange, 16), "NAVREX");
    // Order left this field zero, so a large value proves that the model stamped the finish time
    // itself.
    EXPECT_GT(double(m->Data.FinishTime), 40000);
    EXPECT_EQ(FixedFieldToString(m->Data.Description, 51), "MRVT"); // taken from the symbol
    // IVR was deleted and XYZ never existed here, so MRVT alone remains.
    EXPECT_EQ(Orders.Count(), 1);
}

TEST_F(OrdersTest, AnUnknownExchangeFailsTheOrderAndATooLongOneRaises)
{
    Orders.IssueOrder(Order("ZZZ", osSuspended));
    // An answer with an empty exchange means that the symbol's exchange could not be found.
    TSymbolInfo none{};
    Orders.SymbolInfoArrived("ZZZ", none);
    TTradeOrderItem* z = Item("ZZZ");
    EXPECT_EQ(z->Data.Status, osFailed);
    EXPECT_EQ(z->Data.RejectReason, rrUnknownExchange);
    std::string text;
    z->GetRejectText(text);
    EXPECT_EQ(text, "Cannot determine exchange for symbol ZZZ");

    Orders.IssueOrder(Order("LONG", osSuspended));
    TSymbolInfo longer{};
    // The name has 16 characters, so with its terminator it is one too long for a 16-byte exchange
    // field.
    StringToFixedField("EXCHANGE-OF-16-C", longer.Exchange, sizeof longer.Exchange);
    EXPECT_THROW(Orders.SymbolInfoArrived("LONG", longer), Exception);
    // The raise must come before the order is touched: it stays Preparing and isn't left half
    // updated.
    EXPECT_EQ(Item("LONG")->Data.Status, osPreparing);
    // The notices don't matter here, but the call still checks that both recorders agree.
    Heard();

    // Reject texts by status.
    TTradeOrderItem r;
    // A free-standing item is enough, since the text depends on the record alone and not on a
    // collection.
    r.Data.Status = osRejected;
    r.Data.RejectReason = 5;
    r.GetRejectText(text);
    EXPECT_EQ(text, "Insufficient Buying Power");
    // A text from the back end wins over the one looked up by reason: reason 5 is still set, but
    // "Margin call" is returned.
    StringToFixedField("Margin call", r.Data.StatusText, sizeof r.Data.StatusText);
    r.GetRejectText(text);
    EXPECT_EQ(text, "Margin call");
    // StatusText and RejectReason are still filled, so the empty result comes from the status. The
    // call must also overwrite text, which held "Margin call".
    r.Data.Status = osExecuted;
    r.GetRejectText(text);
    EXPECT_EQ(text, "");
}

TEST_F(OrdersTest, AddingRefusesATakenGuidAndAnEmptySymbol)
{
    TTradeOrder o = Order("MRVT", osPending);
    Orders.AddOrder(o);
    // The two refusals raise different types: a taken GUID is the collection's error
    // (ETradeOrders), an empty symbol the order's own (ETradeOrder). Neither adds anything or
    // sends a notice.
    EXPECT_THROW(Orders.AddOrder(o), ETradeOrders);
    EXPECT_THROW(Orders.AddOrder(Order("", osPending)), ETradeOrder);
    EXPECT_EQ(Orders.Count(), 1);
    EXPECT_EQ(Heard(), TEvents{"added MRVT 4"});
}

TEST_F(OrdersTest, DeleteOrdersFiltersSilentlyAndTellsOneClearing)
{
    const TGUID accountA = CreateGUID(), accountB = CreateGUID();
    const struct {
        const char* Symbol;
        uint8_t Status;
        TGUID Account;
        TDateTime Time;
    } orders[] = {
        {"A1", osNew, accountA, 100},      {"A2", osSuspended, accountA, 200}, {"A3", osPreparing, accountA, 300},
        {"B1", osSending, accountB, 100},  {"B2", osExecuted, accountB, 200},  {"b3", osCanceled, accountB, 300},
    };
    // Rebuilds the same six orders before each case, in table order, so no case depends on what
    // another one deleted.
    auto fill = [&] {
        Orders.DeleteByStatus(0, false); // empties
        for (const auto& o : orders) {
            TTradeOrder r = Order(o.Symbol, o.Status);
            r.OrderGUID = CreateGUID();
            r.AccountGUID = o.Account;
            r.OrderTime = o.Time;
            Orders.AddOrder(r);
        }
        // Throws away the notices of emptying and refilling, so that the check after DeleteOrders
        // sees that call's notices alone.
        Heard();
    };
    // Lists the remaining symbols in collection order, each followed by a space, which is why the
    // expected texts end in one.
    auto left = [&] {
        std::string s;
        for (int i = 0; i < Orders.Count(); ++i)
            s += FixedFieldToString(Orders.GetItem(i)->Data.Symbol, 21) + " ";
        return s;
    };
    // Bit n stands for status n, so statuses 1, 2 and 3 give 2 + 4 + 8 = 14.
    const uint16_t s123 = (1 << osSuspended) | (1 << osPreparing) | (1 << osSending);
    // A null account, an empty symbol, a zero mask and a zero time each set no limit, and the
    // limits that are set must all match. The filter's first member says whether matches are kept
    // (true) or removed (false); then come the status mask and the two time bounds. Keeping 150 to
    // 250 leaves the orders timed 200, A2 and B2. Account B with Executed removes just B2, not the
    // whole account. NaN and -1 count as no bounds, so removing with no limits empties the
    // collection.
    const struct {
        const char* What;
        TGUID Account;
        const char* Symbol;
        TTradeOrderFilter Filter;
        const char* Left;
    } cases[] = {
        {"statuses 1-3 kept", {}, "", {true, s123, 0, 0}, "A2 A3 B1 "},
        {"statuses 1-3 removed", {}, "", {false, s123, 0, 0}, "A1 B2 b3 "},
        {"one account removed", accountA, "", {false, 0, 0, 0}, "B1 B2 b3 "},
        {"a symbol ignoring case", {}, "B3", {false, 0, 0, 0}, "A1 A2 A3 B1 B2 "},
        {"a time window kept", {}, "", {true, 0, 150, 250}, "A2 B2 "},
        {"NaN bounds are none", {}, "", {false, 0, NAN, -1}, ""},
        {"account and statuses together", accountB, "", {false, 1 << osExecuted, 0, 0}, "A1 A2 A3 B1 b3 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        fill();
        Orders.DeleteOrders(c.Account, c.Symbol, c.Filter);
        EXPECT_EQ(left(), c.Left);
        // One "cleared" is sent even when orders remain, so a listener has to read the collection
        // again and not assume that it is empty.
        EXPECT_EQ(Heard(), TEvents{"cleared"}); // no per-order notices
    }
}

TEST_F(OrdersTest, ListenersFollowTheirCollection)
{
    TRecorder third(Orders);
    {
        TTradeOrderCollection other;
        // Moving straight from one collection to another gives a single "attached", with no
        // "detached" in between.
        third.Listener.SetCollection(&other);
        EXPECT_EQ(third.Take(), TEvents{"attached"});
        Orders.AddOrder(Order("MRVT", osPending));
        EXPECT_EQ(third.Take(), TEvents{}); // no longer on this collection
    } // destroying a collection detaches its listeners
    EXPECT_EQ(third.Listener.Collection(), nullptr);
    EXPECT_EQ(third.Take(), TEvents{"detached"});
    // Mode 0 silences the notices but not the change itself: IVR is still added.
    Orders.NotificationMode = 0;
    Orders.AddOrder(Order("IVR", osPending));
    EXPECT_EQ(Heard(), TEvents{"added MRVT 4"}); // silent mode told nothing of IVR
}

TEST_F(OrdersTest, CaptionNamesTheOrdersOwnType)
{
    // Types 0, 1 and 2 read as Market, Stop and Limit. The executed case adds the fill price,
    // rounded to two decimals, so 25.456 shows as 25.46.
    const struct {
        uint8_t Type, Status;
        double Price, Fill;
        const char* Caption;
    } cases[] = {
        {2, osPending, 25.5, 0, "100 MRVT @ 25.50 Limit"},
        {0, osPending, 25.5, 0, "100 MRVT @ 25.50 Market"},
        {1, osExecuted, 25.5, 25.456, "100 MRVT @ 25.50 Stop - Filled @ 25.46"},
    };
    for (const auto& c : cases) {
        TTradeOrderItem o;
        o.Data = Order("MRVT", c.Status, "", c.Price);
        o.Data.OrderType = c.Type;
        o.Data.FillPrice = c.Fill;
        std::string text;
        GetTradeOrderCaption(o, text);
        EXPECT_EQ(text, c.Caption);
    }
}

TEST_F(OrdersTest, AMissingExchangeIsAskedOfTheOnlineFeed)
{
    TestApplication();
    TTestFeedPlugin plugin;
    RegisterDataFeed(plugin.Feed);
    // The model asks this function for a feed, so the order below needs no hand-made
    // SymbolInfoArrived.
    Orders.OnlineFeed = [&] { return plugin.Feed; };
    Orders.IssueOrder(Order("MRVT", osSuspended));
    // The test feed answers without an exchange: the order fails.
    EXPECT_TRUE(WaitFor([&] { return Item("MRVT")->Data.Status == osFailed; }));
    EXPECT_EQ(Heard(), (TEvents{"added MRVT 2", "changed MRVT 10"}));
    // The plug-in is a local and dies before the fixture's Orders, so the collection must let go
    // of the feed and the registry must drop it first.
    Orders.DetachFromFeed(plugin.Feed);
    UnregisterDataFeed(plugin.Feed);
}

TEST(TradeCollectionsTest, AccountsAndPositionsTellTheirListeners)
{
    TTradeAccountCollection accounts;
    // Shared by both listeners, so the final comparison also fixes the order of notices across the
    // two collections.
    std::vector<std::string> heard;
    TTradeAccountsListener al;
    al.OnAdded = [&](TTradeAccountItem* a) { heard.push_back("account " + FixedFieldToString(a->Data.Name, 51)); };
    al.OnDeleted = [&](TTradeAccountItem*) { heard.push_back("account gone"); };
    al.SetCollection(&accounts);
    TTradeAccount rec{};
    StringToFixedField("Main", rec.Name, sizeof rec.Name);
    TTradeAccountItem* a = accounts.Add(rec);
    EXPECT_FALSE(a->GUID().IsNull()); // a null GUID is given a new one
    EXPECT_EQ(accounts.ItemByGUID(a->GUID()), a);
    EXPECT_EQ(accounts.ItemByID(a->ID), a);
    EXPECT_EQ(accounts.IndexOfGUID(CreateGUID()), -1);
    accounts.Delete(0);

    TTradePositionCollection positions;
    TTradePositionsListener pl;
    pl.OnAdded = [&](TTradePositionItem*) { heard.push_back("position"); };
    // Live tells a live position from a plain one; the record added below is expected to be plain.
    pl.OnDeleted = [&](TTradePositionItem* p) { heard.push_back(p->Live ? "live gone" : "position gone"); };
    pl.OnCleared = [&](TTradePositionCollection*) { heard.push_back("cleared"); };
    pl.SetCollection(&positions);
    TTradePosition p{};
    p.AccountGUID = MakeGUID(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
    StringToFixedField("MRVT", p.Symbol, sizeof p.Symbol);
    StringToFixedField("NAVREX", p.Key, sizeof p.Key);
    positions.Add(p);
    // Unlike orders, positions accept the same record twice, and each Add sends its own notice.
    // The lookup below then finds the first of the two, at index 0.
    positions.Add(p);
    EXPECT_TRUE(positions.HasSymbol("mrvt"));
    EXPECT_EQ(positions.IndexOfPosition(p.AccountGUID, "Mrvt", "navrex"), 0);
    // The null GUID is no wildcard here, unlike in DeleteOrders: it has to match the position's
    // account.
    EXPECT_EQ(positions.IndexOfPosition(TGUID{}, "MRVT", "NAVREX"), -1);
    positions.Delete(1);
    // One position is still present, yet clearing sends just "cleared" and no "position gone" for
    // it.
    positions.ClearPositions();
    EXPECT_EQ(positions.Count(), 0);
    EXPECT_EQ(heard, (std::vector<std::string>{"account Main", "account gone", "position", "position",
                                               "position gone", "cleared"}));
    EXPECT_THROW(GetTradeAccountData(CreateGUID(), rec), EListError);
}

TEST(TradingFeedListenerTest, CallbacksArriveCopiedOnTheGuiThread)
{
    TestApplication();
    TTradingFeedListener listener;
    std::vector<std::tuple<int, QByteArray, QByteArray>> got;
    listener.OnData = [&](int kind, const QByteArray& records, const QByteArray& extra) {
        // Since delivery happens on this thread, got needs no lock, and nothing can arrive while
        // the thread is blocked in join below.
        EXPECT_TRUE(IsMainThread());
        got.emplace_back(kind, records, extra);
    };
    TTradeOrder two[2] = {Order("A", osNew), Order("B", osNew)};
    const TGUID account = CreateGUID();
    // The order array and the position live inside the worker and are gone when join returns. A
    // listener that kept pointers instead of copies would fail the byte comparisons below.
    std::thread([&] {
        auto orders = std::make_unique<TTradeOrder[]>(2);
        std::memcpy(orders.get(), two, sizeof two);
        listener.ReceiveOrderList4(orders.get(), 2, "note");
        TTradePosition p{};
        listener.ReceivePositions(account, &p, 1);
        // A null pointer with count zero is a valid empty list and must still be delivered, which
        // is why the wait expects three callbacks and not two.
        listener.ReceiveAccounts(nullptr, 0);
    }).join(); // the caller's buffers are gone before delivery
    ASSERT_TRUE(WaitFor([&] { return got.size() == 3; }));
    EXPECT_EQ(std::get<0>(got[0]), TTradingFeedListener::tkOrderList4);
    EXPECT_EQ(std::get<1>(got[0]), QByteArray(reinterpret_cast<const char*>(two), sizeof two));
    // The note travels as a fixed block of 256 bytes whatever its length. Comparing 5 bytes
    // includes the terminator after "note".
    EXPECT_EQ(std::get<2>(got[0]).size(), 256);
    EXPECT_EQ(std::get<2>(got[0]).left(5), QByteArray("note", 5));
    // One position was sent, so this pins the size of its record at 266 bytes; a change in packing
    // or fields shows up here.
    EXPECT_EQ(std::get<1>(got[1]).size(), 266);
    EXPECT_EQ(std::get<2>(got[1]), QByteArray(reinterpret_cast<const char*>(&account), 16));
    EXPECT_TRUE(std::get<1>(got[2]).isEmpty());
}

TEST(TradingFloorTest, TextHelpers)
{
    char small[4] = {};
    const char fits[8] = "abc";
    // The text's length decides, not the size of the source array: "abc" with its terminator fills
    // the 4 bytes exactly, though it comes from an array of 8. "abcd" would need 5 and raises.
    CopyCharArray(fits, small, true);
    EXPECT_STREQ(small, "abc");
    const char longer[8] = "abcd";
    try {
        CopyCharArray(longer, small, true);
        // Reached if the copy didn't raise; without it the test would pass silently.
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot copy one array of char to another:\rlength of destination array is not "
                               "enough.\rSource array: 'abcd'");
    }
    // With -1 decimals the value is written in its short general form, so 1e20 keeps its exponent.
    // With 0 decimals, 2.5 is an exact tie and goes to the even neighbour, 2. NaN gives an empty
    // text.
    const struct {
        int Decimals;
        double Value;
        const char* Text;
    } values[] = {{2, 1.005e3, "1005.00"}, {-1, 0.5, "0.5"}, {-1, 1e20, "1e+20"}, {0, 2.5, "2"}, {2, NAN, ""}};
    for (const auto& v : values)
        EXPECT_EQ(FormatTradeValue(v.Decimals, v.Value), v.Text);
    // Zero means that no time is set, so it gives an empty text and not a date.
    EXPECT_EQ(FormatTradeDateTime(0), "");
    EXPECT_FALSE(FormatTradeDateTime(46000.5).empty());
    EXPECT_EQ(TradeName(OrderStatusNames, osSendingCancel), "Sending Cancel");
    // A number past the end of the name table gives an empty text instead of reading beyond it.
    EXPECT_EQ(TradeName(OrderStatusNames, 13), "");
}

} // namespace
