/*
 * Drives a data feed from both of its sides: the tests register recording listeners and hosts,
 * push ticks, book levels and lists in through the Dispatch calls, and compare what came out with
 * literal call lists. The fixture gives each test a new feed, so the request list, the tick pool
 * and the held books start without anything a former test left. What a dispatch delivers depends
 * on the requests made before it, so the order of steps in each test is part of what it checks.
 * Three tests add a second thread, to check that callbacks run outside the feed lock, stay in
 * order, and have ended once a listener or host is removed.
 */
#include "NullListener.h"
#include "../TempFolder.h"

#include "feedkit/HalvernDataFeed.h"
#include "feedkit/InternalParamComponent.h"
#include "platform/ExceptionHandler.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

const TGUID FeedId = MakeGUID(0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55);

// Records every tick-side call as text, in order.
class TLog : public TNullListener {
public:
    // Holds each recorded kind of call in arrival order, while Ticks and Levels hold only the
    // values of their own kinds, so an index into Calls is not an index into those two.
    std::vector<std::string> Calls;
    std::vector<TTickData> Ticks;
    void ReceiveTick(IDataFeed*, const char* ident, LongBool exists, const TTickData& t) override
    {
        Calls.push_back(std::string(exists ? "tick " : "no such ") + ident);
        Ticks.push_back(t);
    }
    void ReceiveTickSnapshot(IDataFeed*, const char* ident, LongBool, const TTickData& t) override
    {
        Calls.push_back(std::string("snapshot ") + ident);
        Ticks.push_back(t);
    }
    std::vector<TBidAsk> Levels;
    void ReceiveBidAsk(IDataFeed*, const char* ident, int32_t index, const TBidAsk& level) override
    {
        // The text names the level but not the side: a bid and an ask at level 0 both read "level
        // X 0", so tests that care about the side look in Levels.
        Calls.push_back(std::string("level ") + ident + " " + std::to_string(index));
        Levels.push_back(level);
    }
    void ReceiveBidAskReset(IDataFeed*, const char* ident) override { Calls.push_back(std::string("reset ") + ident); }
    void ReceiveUserInfo(IDataFeed*, const char* info) override { Calls.push_back(std::string("user ") + info); }
    void ReceiveSymbolList(IDataFeed*, TSymbolInfoArray s) override
    {
        Calls.push_back("list " + std::to_string(s.Count));
    }
};

class THostLog : public IDataFeedHost {
public:
    std::vector<TTickData> Ticks;
    // What EnsureConnection answers; a test sets it to 0 to play a host that has no connection.
    uint16_t Connection = hrConnected;
    int TimeSyncs = 0;
    std::vector<std::string> Terminations;
    HRESULT QueryInterface(const TGUID&, void** obj) override
    {
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    // The fixed result means no reference is counted: the test owns the host, and a Release from
    // the feed never frees it.
    int32_t AddRef() override { return -1; }
    int32_t Release() override { return -1; }
    void AddJournalMessage(IDataFeed*, const char*, uint16_t) override {}
    uint8_t RequestTerminate(const char* reason) override
    {
        Terminations.push_back(reason);
        return 1;
    }
    // An arbitrary value that the module test expects back from GetHostApplicationHandle.
    HWND GetApplicationHandle() override { return 77; }
    uint16_t EnsureConnection() override { return Connection; }
    uint16_t EnableTimeSync() override { return ++TimeSyncs; }
    uint16_t Reserved8(int32_t, int32_t) override { return 0; }
    void TickNotify(const char*, const TTickData& data) override { Ticks.push_back(data); }
    void Reserved10(int32_t, int32_t) override {}
    int32_t Reserved11(int32_t, int32_t, int32_t) override { return 0; }
};

// A feed whose protected fan-out the tests reach.
class TFeed : public THalvernDataFeed {
public:
    // No owner is passed, so the fixture's unique_ptr alone decides when the feed goes.
    TFeed() : THalvernDataFeed(nullptr, FeedId) {}
    using THalvernDataFeed::GetHostApplicationHandle;
    using THalvernDataFeed::HostsEnableTimeSync;
    using THalvernDataFeed::HostsEnsureConnection;
    using THalvernDataFeed::RequestHostsTerminate;
};

// Without an argument the tick has no values at all; with one it has a Last and a DateTime, and
// the presence flags for exactly these two. Fields a test sets afterwards do not change Flags.
TTickData Tick(double last = NAN)
{
    TTickData t;
    ClearTickData(t);
    // NAN compares unequal even to itself, so the default argument can only be recognised with
    // isnan.
    if (!std::isnan(last)) {
        t.Flags = tfLast | tfDateTime;
        t.Last = last;
        t.DateTime = 45000.5;
    }
    return t;
}

class FeedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The temporary home is made before the feed and removed after it, so it is there for the
        // feed's whole life, its destructor included.
        FTemp = std::make_unique<TTempHome>("hv-feedkit");
        FHome = FTemp->Path();
        Feed = std::make_unique<TFeed>();
    }
    void TearDown() override
    {
        Feed.reset();
        FTemp.reset();
    }
    // Each cancelled tick or book request as "tick <id>" / "book <id>".
    void RecordCancels(std::vector<std::string>& events)
    {
        Feed->OnCancelTick = [&events](THalvernDataFeed*, IDataFeedListener*, const std::string& id) {
            events.push_back("tick " + id);
        };
        Feed->OnCancelBidAsk = [&events](THalvernDataFeed*, IDataFeedListener*, const std::string& id) {
            events.push_back("book " + id);
        };
    }
    std::unique_ptr<TTempHome> FTemp;

    std::string FHome;
    std::unique_ptr<TFeed> Feed;
};

TEST_F(FeedTest, TickMergeAccumulatesVolumeAndWidensTheRange)
{
    TLog l;
    THostLog h;
    Feed->AddHost(&h);
    Feed->RequestTick(&l, "MRVT");

    TTickData t = Tick(10);
    // High starts below Last on purpose: the merge must lift it from 9 to 10, while Low stays at
    // 9.5 because Last is above it.
    t.High = 9;
    t.Low = 9.5;
    t.TotalVolume = 1000;
    t.PreviousClose = 8;
    t.OpenInt = 3;
    Feed->DispatchTick("MRVT", t);
    ASSERT_EQ(l.Ticks.size(), 1u);
    EXPECT_EQ(+l.Ticks[0].High, 10);                   // first tick: Last above High
    EXPECT_EQ(+l.Ticks[0].Flags, tfLast | tfDateTime); // the presence word stays as it arrived

    TTickData v = Tick();
    // With no total of its own, the tick adds its trade volume to the pooled total: 1000 + 5 =
    // 1005, and 1010 when the same tick is dispatched again.
    v.TradeVolume = 5;
    v.OpenInt = 99;
    v.DateTime = 1; // a DateTime without a Last is not merged
    // Symbols match without regard to case, so "mrvt" here and "Mrvt" in the pool lookup below
    // both mean the entry made by "MRVT".
    Feed->DispatchTick("mrvt", v);
    Feed->DispatchTick("MRVT", v);
    ASSERT_EQ(l.Ticks.size(), 3u);
    EXPECT_EQ(+l.Ticks[1].TotalVolume, 1005);
    EXPECT_EQ(+l.Ticks[2].TotalVolume, 1010);
    EXPECT_TRUE(std::isnan(+l.Ticks[2].PreviousClose)); // listeners get the tick as it came
    ASSERT_EQ(h.Ticks.size(), 3u);
    EXPECT_EQ(+h.Ticks[2].PreviousClose, 8); // hosts get the pooled previous close

    TTickData pooled;
    ASSERT_TRUE(Feed->TickPool().Find("Mrvt", pooled));
    EXPECT_EQ(+pooled.TotalVolume, 1010);
    // The pooled open interest keeps its first value; the later 99 does not replace it.
    EXPECT_EQ(+pooled.OpenInt, 3);
    EXPECT_EQ(+pooled.DateTime, 45000.5);
    EXPECT_EQ(+pooled.High, 10);

    // Last 9 is under the pooled Low of 9.5, so the Low that goes out becomes 9.
    TTickData low = Tick(9);
    Feed->DispatchTick("MRVT", low);
    EXPECT_EQ(+l.Ticks.back().Low, 9);
}

TEST_F(FeedTest, RequestsShareOnePerSymbolAndReplayThePooledTick)
{
    TLog a, b;
    THostLog h;
    Feed->AddHost(&h);
    int requests = 0;
    Feed->OnRequestTick = [&](THalvernDataFeed*, IDataFeedListener*, const std::string&) { ++requests; };

    Feed->DispatchTick("IVR", Tick(5)); // nobody asked: pooled only
    EXPECT_TRUE(h.Ticks.empty());

    // The replay comes from joining a request that already exists. The first call creates the
    // request and gets nothing, though a tick is pooled; the second finds it and gets the pooled
    // tick. The request event fires both times.
    Feed->RequestTick(&a, "IVR");
    Feed->RequestTick(&a, "ivr");
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(a.Calls.size(), 1u); // only the repeated request replays the pooled tick
    a.Calls.clear();
    a.Ticks.clear();
    ASSERT_EQ(Feed->Tasks().Count(), 1);
    // Asking twice does not list the listener twice, otherwise it would get each later tick
    // doubly.
    EXPECT_EQ(Feed->Tasks().GetTask(0)->ListenerCount(), 1);

    Feed->RequestTick(&b, "IVR");
    ASSERT_EQ(b.Ticks.size(), 1u);
    EXPECT_EQ(+b.Ticks[0].Last, 5);
    // The pooled tick came in with a date flag, so a replay can be told from a live tick by the
    // missing bit, while Last is still there.
    EXPECT_EQ(+b.Ticks[0].Flags & tfDateTime, 0); // bit 0 cleared on replay

    Feed->DispatchTick("IVR", Tick(6));
    EXPECT_EQ(a.Calls, std::vector<std::string>{"tick IVR"});
    // One replay on joining and one live tick.
    EXPECT_EQ(b.Calls.size(), 2u);

    Feed->CancelTick(&a, "IVR");
    Feed->CancelTick(&b, "IVR");
    // The request goes with its last listener; from then on a tick of this symbol reaches neither
    // the listeners nor the hosts.
    EXPECT_EQ(Feed->Tasks().Count(), 0);
    const size_t hostTicks = h.Ticks.size();
    Feed->DispatchTick("IVR", Tick(7));
    EXPECT_EQ(a.Calls.size(), 1u);
    EXPECT_EQ(h.Ticks.size(), hostTicks);
}

TEST_F(FeedTest, SnapshotsAnswerFromThePoolOrWaitAndLeaveNoRequest)
{
    TLog l;
    int events = 0;
    Feed->OnRequestSnapshot = [&](THalvernDataFeed*, IDataFeedListener*, const std::string&) { ++events; };
    Feed->DispatchTick("A", Tick(1));
    // The pool has a tick for A, so the answer arrives inside this call and no request stays
    // behind.
    Feed->RequestSnapshot(&l, "A");
    EXPECT_EQ(l.Calls, std::vector<std::string>{"snapshot A"});
    EXPECT_EQ(Feed->Tasks().Count(), 0);

    // Nothing is pooled for B, so the request waits in the list until DispatchTickSnapshot answers
    // and removes it.
    Feed->RequestSnapshot(&l, "B");
    EXPECT_EQ(Feed->Tasks().Count(), 1);
    Feed->DispatchTickSnapshot("B", Tick(2));
    EXPECT_EQ(l.Calls.back(), "snapshot B");
    EXPECT_EQ(Feed->Tasks().Count(), 0);
    // The event fires for both requests, also for the one that the pool could answer.
    EXPECT_EQ(events, 2);
}

TEST_F(FeedTest, ASymbolWithoutTicksIsToldOnlyToItsTickListeners)
{
    TLog a, other, book;
    THostLog h;
    Feed->AddHost(&h);
    Feed->RequestTick(&a, "NOPE");
    Feed->RequestTick(&other, "IVR");
    Feed->RequestBidAsk(&book, "NOPE");
    // The listener asked for "NOPE" and is told "nope": the match ignores case, and the callback
    // gets the spelling of the dispatch.
    Feed->DispatchTickNotExists("nope");
    EXPECT_EQ(a.Calls, std::vector<std::string>{"no such nope"});
    ASSERT_EQ(a.Ticks.size(), 1u);
    EXPECT_EQ(+a.Ticks[0].Flags, 0);
    EXPECT_TRUE(std::isnan(+a.Ticks[0].DateTime) && std::isnan(+a.Ticks[0].Last)) << "a tick without values";
    EXPECT_TRUE(other.Calls.empty());
    // Same symbol but another kind of request, so the book listener hears nothing.
    EXPECT_TRUE(book.Calls.empty());
    EXPECT_TRUE(h.Ticks.empty()) << "the hosts are not told";
    TTickData pooled;
    Feed->Lock();
    EXPECT_FALSE(Feed->TickPool().Find("NOPE", pooled)) << "nothing pooled";
    Feed->Unlock();
}

TEST_F(FeedTest, BookLevelsAndResetsReachTheirListenersResetsOnlyThoseWhoTakeThem)
{
    TLog full, old;
    // A listener with Level3 off still gets the levels but is left out of resets.
    old.Level3 = false;
    Feed->RequestBidAsk(&full, "X");
    Feed->RequestBidAsk(&old, "X");
    // The fields are, in order, the bid flag, the count, the volume and the price.
    TBidAsk level{1, 2, 300, 10.5};
    // The thread already holds the feed lock when it dispatches, so the lock has to be one that
    // its holder can take again.
    Feed->Lock();
    Feed->DispatchBidAsk("X", 0, level);
    Feed->DispatchBidAskReset("X");
    Feed->DispatchBidAsk("X", 1, level);
    Feed->Unlock();
    EXPECT_EQ(full.Calls, (std::vector<std::string>{"level X 0", "reset X", "level X 1"}));
    EXPECT_EQ(old.Calls, (std::vector<std::string>{"level X 0", "level X 1"}));
}

TEST_F(FeedTest, AListenerJoiningABookIsGivenTheBookHeldUntilAResetOrTheLastListenerLeaves)
{
    TLog first, second, third, fourth;
    Feed->RequestBidAsk(&first, "X");
    Feed->DispatchBidAsk("X", 0, TBidAsk{1, 2, 300, 10.5});
    Feed->DispatchBidAsk("X", 0, TBidAsk{0, 1, 100, 10.75});
    Feed->DispatchBidAsk("X", 1, TBidAsk{1, 4, 500, 10.25});
    // NAN marks a field that did not change: the held bid 2 / 300 / 10.5 becomes 2 / 350 / 10.5,
    // with count and price kept from the first dispatch.
    Feed->DispatchBidAsk("X", 0, TBidAsk{1, NAN, 350, NAN}); // a change of one field
    Feed->DispatchBidAsk("Y", 0, TBidAsk{1, 1, 1, 1});       // nobody asked: not held

    // The replay uses the spelling of the joining request, hence "level x" for a book dispatched
    // as "X".
    Feed->RequestBidAsk(&second, "x");
    EXPECT_EQ(second.Calls, (std::vector<std::string>{"level x 0", "level x 0", "level x 1"}))
        << "the held book, by level, the bid first";
    ASSERT_EQ(second.Levels.size(), 3u);
    EXPECT_EQ(std::vector<double>({+second.Levels[0].Price, +second.Levels[0].Volume, +second.Levels[0].Count}),
              std::vector<double>({10.5, 350, 2}))
        << "the merged bid";
    EXPECT_EQ(+second.Levels[0].IsBid, 1);
    EXPECT_EQ(+second.Levels[1].IsBid, 0);
    EXPECT_EQ(+second.Levels[1].Price, 10.75);
    EXPECT_EQ(+second.Levels[2].Price, 10.25);
    Feed->RequestBidAsk(&fourth, "Y");
    EXPECT_TRUE(fourth.Calls.empty());

    Feed->DispatchBidAskReset("X");
    Feed->DispatchBidAsk("X", 0, TBidAsk{0, 1, 10, 11});
    Feed->RequestBidAsk(&third, "X");
    EXPECT_EQ(third.Calls, std::vector<std::string>{"level X 0"}) << "only what came after the reset";

    // The three listeners leave in three different ways, and each way must count as leaving. If
    // one of them left its listener on the book, the book would still be held and the requests
    // below would be answered with a replay.
    Feed->UnregisterListener(&first);
    Feed->CancelBidAsks(&second);
    Feed->CancelBidAsk(&third, "X");
    second.Calls.clear();
    third.Calls.clear();
    Feed->RequestBidAsk(&third, "X");
    // The second request joins the one just made, which is where a leftover book would show up.
    Feed->RequestBidAsk(&second, "X");
    EXPECT_TRUE(third.Calls.empty() && second.Calls.empty()) << "a book left by all is not kept";
}

// While a joining listener takes the held book, another thread dispatches a
// newer level of the book and the listener waits for that dispatch to end,
// as a listener may wait for a thread that calls the feed: the dispatch ends
// (no lock is held around the replay), and the newer level reaches the
// listener after the older one it replaces.
TEST_F(FeedTest, AJoiningListenerTakesTheHeldBookOutsideTheLockBeforeAnyNewerLevel)
{
    class TWaitingJoiner : public TLog {
    public:
        std::function<void()> OnFirstLevel;
        void ReceiveBidAsk(IDataFeed* feed, const char* ident, int32_t index, const TBidAsk& level) override
        {
            TLog::ReceiveBidAsk(feed, ident, index, level);
            // The function is taken out before it is called, so it runs for the first level only
            // and not again for the levels that follow.
            if (auto first = std::exchange(OnFirstLevel, nullptr))
                first();
        }
    };
    TLog first;
    TWaitingJoiner joiner;
    Feed->RequestBidAsk(&first, "X");
    Feed->DispatchBidAsk("X", 0, TBidAsk{1, 1, 100, 10});
    Feed->DispatchBidAsk("X", 0, TBidAsk{0, 1, 100, 11});
    bool dispatchEnded = false;
    // Declared outside the callback because the destructor of a future from std::async waits for
    // its thread. Inside, it would block the callback past the timeout and hang the test if the
    // lock were held.
    std::future<void> dispatch;
    joiner.OnFirstLevel = [&] {
        // The new ask of 12 replaces the held ask of 11 while the joiner is still inside its first
        // callback, the one for the bid.
        dispatch = std::async(std::launch::async, [&] { Feed->DispatchBidAsk("X", 0, TBidAsk{0, 1, 50, 12}); });
        // A lock held here would keep the dispatch waiting: it is given far
        // longer than it takes, then left to end once the lock is free.
        dispatchEnded = dispatch.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    };
    // The dispatch has ended before the joiner is given the ask of 11, so the 12 cannot come from
    // the dispatching thread; this call has to deliver it after the replay.
    Feed->RequestBidAsk(&joiner, "X");
    // Needed when the wait in the callback timed out: the levels may only be read once the other
    // thread is done.
    dispatch.wait();
    EXPECT_TRUE(dispatchEnded) << "the held book was replayed under the feed lock";
    std::vector<std::string> prices;
    for (const TBidAsk& l : joiner.Levels)
        prices.push_back((l.IsBid ? "bid " : "ask ") + std::to_string(+l.Price));
    EXPECT_EQ(prices, (std::vector<std::string>{"bid 10.000000", "ask 11.000000", "ask 12.000000"}))
        << "the held book, then the newer level";
    EXPECT_EQ(+first.Levels.back().Price, 12);

    // Caught up: the next level reaches it from the dispatch itself.
    Feed->DispatchBidAskReset("X");
    Feed->DispatchBidAsk("X", 1, TBidAsk{1, 1, 10, 9});
    EXPECT_EQ(std::vector<std::string>(joiner.Calls.end() - 2, joiner.Calls.end()),
              (std::vector<std::string>{"reset X", "level X 1"}));
}

// Listeners join a book while another thread dispatches ever higher prices
// to it: each sees the prices in order, one call at a time, and catches up.
TEST_F(FeedTest, StressListenersJoiningABookWhileItIsDispatchedSeeItsLevelsInOrder)
{
    class TOrderCheck : public TNullListener {
    public:
        std::atomic<int> Inside{0};
        double Last = -1;
        bool Ordered = true, Alone = true;
        void ReceiveBidAsk(IDataFeed*, const char*, int32_t, const TBidAsk& level) override
        {
            // fetch_add returns the count before the call, so anything but 0 means another call
            // was still running. Once false, Alone stays false.
            Alone = Inside.fetch_add(1) == 0 && Alone;
            const double price = level.Price;
            Ordered = Ordered && price >= Last;
            Last = price;
            Inside.fetch_sub(1);
        }
    };
    TNullListener first;
    Feed->RequestBidAsk(&first, "X");
    // Price 0 gives the book a held level before the first joiner arrives, so every join has
    // something to replay.
    Feed->DispatchBidAsk("X", 0, TBidAsk{1, 1, 1, 0});
    std::atomic<bool> stop{false};
    std::atomic<int> dispatched{0};
    std::thread feed([&] {
        // The counter rises only after the dispatch returns, so when the loop has ended it equals
        // the highest price sent.
        for (int p = 1; !stop; ++p, ++dispatched)
            Feed->DispatchBidAsk("X", 0, TBidAsk{1, 1, 1, double(p)});
    });
    std::vector<std::unique_ptr<TOrderCheck>> joiners;
    for (int i = 0; i < 100; ++i) {
        joiners.push_back(std::make_unique<TOrderCheck>());
        const int before = dispatched;
        Feed->RequestBidAsk(joiners.back().get(), "X");
        while (dispatched < before + 10) // joins spread over the stream
            std::this_thread::yield();
    }
    stop = true;
    // Joined before the results are read: Last and Ordered are plain fields, and the counter is
    // final only now.
    feed.join();
    const double last = dispatched;
    for (const auto& j : joiners) {
        EXPECT_TRUE(j->Ordered && j->Alone);
        EXPECT_EQ(j->Last, last) << "each has the newest level";
    }
}

TEST_F(FeedTest, UnregisterCancelsEveryRequestInListOrder)
{
    TLog l, other;
    std::vector<std::string> events;
    RecordCancels(events);
    Feed->OnUnregisterListener = [&](THalvernDataFeed*, IDataFeedListener*) { events.push_back("unregister"); };
    Feed->RequestTick(&l, "A");
    Feed->RequestBidAsk(&l, "B");
    Feed->RequestTick(&other, "C");
    Feed->RequestTick(&l, "D");
    // Symbol list requests have no cancel event here: the events expected below name only ticks
    // and books, in the order they were requested.
    Feed->RequestSymbolList(&l, "", 0);
    Feed->RequestSymbolList(&l, "", 0);
    Feed->UnregisterListener(&l);
    EXPECT_EQ(events, (std::vector<std::string>{"tick A", "book B", "tick D", "unregister"}));
    // What is left is the tick request for C, which belongs to the other listener.
    EXPECT_EQ(Feed->Tasks().Count(), 1);
    Feed->DispatchSymbolList({});
    EXPECT_TRUE(l.Calls.empty());

    Feed->RequestSymbolList(&other, "", 0);
    Feed->RequestSymbolList(&other, "", 0); // duplicates are kept
    Feed->DispatchSymbolList({});
    EXPECT_EQ(other.Calls, (std::vector<std::string>{"list 0", "list 0"}));

    Feed->RequestUserInfo(&other);
    Feed->DispatchUserInfo("me");
    // A user info request is used up by its first answer, so this second dispatch reaches nobody.
    Feed->DispatchUserInfo("again");
    EXPECT_EQ(other.Calls.back(), "user me");
}

TEST_F(FeedTest, CancelTicksDropsOnlyItsKindsAndKeepsSharedRequestsInOrder)
{
    TLog l, other;
    std::vector<std::string> events;
    RecordCancels(events);
    Feed->RequestTick(&l, "A");
    Feed->RequestBidAsk(&l, "B");
    Feed->RequestSnapshot(&l, "C");
    Feed->RequestTick(&other, "D");
    // D is shared: cancelling reports "tick D" for this listener, yet the request stays because
    // the other one still holds it.
    Feed->RequestTick(&l, "D");
    Feed->RequestBidAsk(&l, "E");
    Feed->RequestTick(&l, "F");
    Feed->CancelTicks(&l);
    EXPECT_EQ(events, (std::vector<std::string>{"tick A", "tick D", "tick F"})) << "snapshots are dropped untold";
    const TTasks& tasks = Feed->Tasks();
    ASSERT_EQ(tasks.Count(), 3);
    // A, C and F are gone from A B C D E F, and the rest close up without changing order: B, D, E
    // at 0, 1, 2.
    EXPECT_EQ(tasks.IndexOfKind("B", tkBidAsk), 0);
    EXPECT_EQ(tasks.IndexOfKind("D", tkTick), 1) << "another listener still wants it";
    EXPECT_EQ(tasks.IndexOfKind("E", tkBidAsk), 2);
    for (const char* gone : {"A", "F"})
        EXPECT_EQ(tasks.Find(tkTick, gone), nullptr) << gone;
    EXPECT_EQ(tasks.Find(tkSnapshot, "C"), nullptr);
    Feed->DispatchTick("D", Tick(1));
    EXPECT_TRUE(l.Calls.empty());
    EXPECT_EQ(other.Calls, (std::vector<std::string>{"tick D"}));
}

TEST_F(FeedTest, ListenerCancellingItselfInsideItsCallbackIsSafe)
{
    struct TSelfCancel : TLog {
        THalvernDataFeed* Feed = nullptr;
        void ReceiveTick(IDataFeed* f, const char* ident, LongBool e, const TTickData& t) override
        {
            // Recorded first, so the call is counted although the listener removes itself right
            // after.
            TLog::ReceiveTick(f, ident, e, t);
            Feed->CancelTick(this, ident);
            Feed->UnregisterListener(this); // inside a callback: must not wait for itself
        }
    } first;
    first.Feed = Feed.get();
    TLog second;
    Feed->RequestTick(&first, "Q");
    Feed->RequestTick(&second, "Q");
    Feed->DispatchTick("Q", Tick(1));
    // The first listener is off the list by now, so only the second one's count grows to 2.
    Feed->DispatchTick("Q", Tick(2));
    EXPECT_EQ(first.Calls.size(), 1u);
    EXPECT_EQ(second.Calls.size(), 2u); // the copy of the list still reached it

    // The only listener of its symbol, so cancelling inside the callback removes the whole request
    // and not just one entry of it.
    TSelfCancel only;
    only.Feed = Feed.get();
    Feed->RequestTick(&only, "R");
    Feed->DispatchTick("R", Tick(1)); // drops the request while it is being served
    EXPECT_EQ(Feed->Tasks().IndexOfKind("R", tkTick), -1);
}

// The main thread adds and removes a listener and a host 300 times while the feeder dispatches
// without pause. Alive drops to 0 as soon as the removing call returns, so a callback that is
// still running or starts later fails its check.
TEST_F(FeedTest, UnregisterAndRemoveHostWaitForCallbacksInFlightOnOtherThreads)
{
    std::atomic<bool> stop{false};
    struct TGuarded : TNullListener {
        std::atomic<int> Alive{1};
        void ReceiveTick(IDataFeed*, const char*, LongBool, const TTickData&) override { EXPECT_EQ(Alive.load(), 1); }
    };
    struct TGuardedHost : THostLog {
        std::atomic<int> Alive{1};
        void TickNotify(const char*, const TTickData&) override { EXPECT_EQ(Alive.load(), 1); }
    };
    // A tick goes to the hosts only while somebody requests its symbol; without this listener they
    // would hear nothing between rounds.
    TNullListener keeps; // so that the hosts hear every tick
    Feed->RequestTick(&keeps, "S");
    std::thread feeder([&] {
        while (!stop)
            Feed->DispatchTick("S", Tick(1));
    });
    for (int i = 0; i < 300; ++i) {
        auto l = std::make_unique<TGuarded>();
        auto h = std::make_unique<TGuardedHost>();
        Feed->RequestTick(l.get(), "S");
        Feed->AddHost(h.get());
        // Gives the feeder a chance to be inside a callback when the removal starts.
        std::this_thread::yield();
        Feed->UnregisterListener(l.get());
        l->Alive = 0; // a call after UnregisterListener returned would see this
        l.reset();
        Feed->RemoveHost(h.get()); // also frees the host lists it replaced
        h->Alive = 0;
        h.reset();
    }
    stop = true;
    feeder.join();
}

TEST_F(FeedTest, ModuleAnswersFromItsStateAndEvents)
{
    Feed->setObjectName("LocalFeed");
    // GetCaption stays empty until GetDescription has run, which takes the caption from the object
    // name.
    EXPECT_STREQ(Feed->GetCaption(), ""); // not read yet
    TDataFeedDescription d{};
    Feed->Options = dfTick | dfHistory;
    Feed->HistoryPeriodicities = 0x3F;
    Feed->GetDescription(d, sizeof d);
    EXPECT_STREQ(d.Caption, "LocalFeed");
    EXPECT_EQ(+d.Options, dfTick | dfHistory);
    EXPECT_EQ(+d.HistoryPeriodicities, 0x3F);
    EXPECT_STREQ(Feed->GetCaption(), "LocalFeed");
    // The caller passes the size of its structure, and one that is too small is refused with an
    // exception.
    EXPECT_THROW(Feed->GetDescription(d, 100), EConvertError);

    std::vector<std::string> seen;
    // Captures nothing, so it converts to a plain function pointer; the list travels through the
    // data argument instead.
    auto collect = [](void* data, const char* text) { static_cast<std::vector<std::string>*>(data)->push_back(text); };
    // Without a handler the call still succeeds and simply reports no exchange.
    EXPECT_TRUE(Feed->EnumExchanges(collect, &seen));
    EXPECT_TRUE(seen.empty());
    Feed->OnGetExchanges = [](THalvernDataFeed*, std::vector<std::string>& l) { l = {"N", "Q", "A"}; };
    Feed->EnumExchanges(collect, &seen);
    EXPECT_EQ(seen, (std::vector<std::string>{"N", "Q", "A"}));

    char desc[256];
    Feed->OnGetLeadersCatrgoryDescription = [](THalvernDataFeed*, IDataFeedListener*, uint16_t, std::string& s) {
        s = std::string(300, 'd');
    };
    Feed->GetLeadersCategoryDescription(nullptr, 1, desc);
    // The 300 characters are cut to 255, which leaves the last byte of the buffer for the
    // terminator.
    EXPECT_EQ(std::string(desc).size(), 255u);

    Feed->SetMarkets({"NYVO", "A very long market name"});
    char market[8];
    Feed->GetMarket(1, market, sizeof market);
    EXPECT_STREQ(market, "A very "); // cut to the buffer, terminated
    EXPECT_THROW(Feed->GetMarket(2, market, sizeof market), EListError);
    Feed->OnCreateFuture = [](THalvernDataFeed*, IDataFeedListener*, const std::string& root, int m, int y,
                              const std::string&, std::string& s) { s = root + std::to_string(m) + std::to_string(y); };
    char future[6];
    Feed->CreateFuture(nullptr, "ES", 12, 2026, "CME", future, sizeof future);
    // The full name would be "ES122026"; a buffer of 6 holds five characters and the terminator.
    EXPECT_STREQ(future, "ES122");

    Feed->OnGetSymbolInfo = [](THalvernDataFeed*, const std::string&, TSymbolInfo&, bool&) {
        throw Exception("lookup failed");
    };
    TSymbolInfo info{};
    std::vector<std::string> shown;
    // The former handler is kept and put back below, because the new one refers to a local vector
    // and must not outlast this test.
    const TExceptionHandler old =
        SetExceptionHandler([&](std::exception_ptr e) { shown.push_back(ExceptionMessage(e)); });
    EXPECT_FALSE(Feed->GetSymbolInfo("X", info));
    SetExceptionHandler(old);
    EXPECT_EQ(shown, std::vector<std::string>{"lookup failed"}) << "the failure is shown, not swallowed";

    THostLog h;
    Feed->AddHost(&h);
    Feed->AddHost(&h);
    Feed->RemoveHost(reinterpret_cast<IDataFeedHost*>(&info)); // never added: nothing
    EXPECT_EQ(Feed->GetHostApplicationHandle(), 77u);
    EXPECT_TRUE(Feed->HostsEnsureConnection());
    h.Connection = 0;
    EXPECT_FALSE(Feed->HostsEnsureConnection());
    Feed->HostsEnableTimeSync();
    EXPECT_EQ(h.TimeSyncs, 1); // one entry for the host added twice
    Feed->RequestHostsTerminate("bye");
    EXPECT_EQ(h.Terminations, std::vector<std::string>{"bye"});
    Feed->RemoveHost(&h);
    // With no host left there is no handle to return, and the call throws instead of giving 0.
    EXPECT_THROW(Feed->GetHostApplicationHandle(), EListError);

    Feed->Activate(nullptr);
    EXPECT_FALSE(Feed->GetActive()); // Activate does not set Active
    Feed->Deactivate();
    EXPECT_FALSE(Feed->GetActive());

    EXPECT_EQ(Feed->GetIdent(), FeedId);
    TRegistry reg;
    // The key is named after the feed's GUID; the test itself does not write it.
    EXPECT_TRUE(reg.KeyExists("\\Software\\Vendor Data Feeds\\" + GUIDToString(FeedId)));
}

TEST_F(FeedTest, ParametersAreTheOwnedParameterComponentsVerbsTheCollection)
{
    // The feed is the parent and deletes these objects, so the test must not.
    auto* integer = new TIInternalParam(Feed.get());
    integer->ParamName = "Port";
    // A child that is not a parameter, placed between the two: it must not be counted or take an
    // index, so "Secure" is parameter 1.
    new QTimer(Feed.get());
    auto* boolean = new TIInternalParam(Feed.get());
    boolean->ParamName = "Secure";
    EXPECT_EQ(Feed->GetParamCount(), 2);
    ASSERT_NE(Feed->GetParam(1), nullptr);
    EXPECT_STREQ(Feed->GetParam(1)->GetName(), "Secure");
    EXPECT_EQ(Feed->GetParam(2), nullptr);
    EXPECT_EQ(Feed->GetParam(-1), nullptr);

    TDataFeedVerb& v = Feed->Verbs().Add();
    v.Caption = std::string(300, 'c');
    TDataFeedVerbInfo info;
    // Filled with junk first, so the zeros expected in BeginGroup and Icon can only come from
    // GetVerb writing them.
    std::memset(&info, 0x7F, sizeof info);
    Feed->GetVerb(0, info);
    // True is passed out as -1, all bits set, and not as 1.
    EXPECT_EQ(+info.Enabled, -1);
    EXPECT_EQ(+info.BeginGroup, 0);
    EXPECT_EQ(std::string(info.Caption).size(), 200u); // cut to the field
    EXPECT_EQ(+info.Icon, 0u);
    Feed->ExecuteVerb(0); // no handler: nothing
    THalvernDataFeed* sender = nullptr;
    // Set through the reference that Add returned, so it changes the verb in the collection itself
    // and the next ExecuteVerb finds the handler.
    v.OnExecute = [&](THalvernDataFeed* s) { sender = s; };
    Feed->ExecuteVerb(0);
    EXPECT_EQ(sender, Feed.get());
    EXPECT_THROW(Feed->ExecuteVerb(1), EListError);
    EXPECT_THROW(Feed->GetVerb(-1, info), EListError);
}

} // namespace
