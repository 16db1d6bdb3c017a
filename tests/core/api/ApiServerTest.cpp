// The local API server over the test feed plug-in, reached through the feed
// registry, spoken to by plain sockets.
#include "tests/feedkit/TestFeedPlugin.h"
#include "tests/core/api/ApiFeed2Double.h"
#include "tests/core/api/ApiTestClient.h"

#include "core/api/ApiServer.h"
#include "core/host/FeedRegistry.h"
#include "platform/DateTime.h"

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>

namespace {

class ApiServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApplication();
        Plugin = std::make_unique<TTestFeedPlugin>();
        Double = std::make_unique<TApiFeed2Double>(Plugin->Feed);
        RegisterDataFeed(Double.get());
        Server = std::make_unique<TClientApiListener>(FindDataFeed(Plugin->Name()), 0);
        Server->OnError = [this](std::exception_ptr) { ++Errors; };
    }
    void TearDown() override
    {
        Server.reset();
        UnregisterDataFeed(Double.get());
        Double.reset();
        Plugin.reset();
    }

    std::unique_ptr<TApiTestClient> Connect(const char* source = nullptr, int receiveBuffer = 0)
    {
        return std::make_unique<TApiTestClient>(Server->Port(), source, receiveBuffer);
    }

    // Queries are handled in order: once this answer is back, every earlier
    // query of the client has been handled.
    static void Sync(TApiTestClient& c)
    {
        c.Send(TSymbolInfoQueryCommand("SYNC", -1));
        auto f = c.Read();
        ASSERT_TRUE(f);
        ASSERT_EQ(f->Id, ciSymbolInfoResult);
        ASSERT_EQ(f->RequestId(), -1);
    }

    // Reads what the server sent until it closed the connection: the last
    // frame is the error that says the client was too slow, and the close
    // came without a reset.
    static void ExpectToldTooSlowAtTheEnd(TApiTestClient& c)
    {
        std::optional<TApiFrame> last;
        while (auto f = c.Read())
            last = f;
        EXPECT_TRUE(c.Closed);
        EXPECT_FALSE(c.Reset);
        ASSERT_TRUE(last);
        ASSERT_EQ(last->Id, ciErrorResult);
        const auto e = last->As<TErrorResultCommand>();
        EXPECT_EQ(e.Code, aeTooSlow);
        EXPECT_FALSE(e.Text.empty());
    }

    std::string LogUntil(const std::string& line)
    {
        std::string log;
        WaitFor([&] {
            log += Plugin->TakeLog();
            return log.find(line) != std::string::npos;
        });
        return log;
    }

    std::unique_ptr<TTestFeedPlugin> Plugin;
    std::unique_ptr<TApiFeed2Double> Double;
    std::unique_ptr<TClientApiListener> Server;
    std::atomic<int> Errors{0};
};

TEST_F(ApiServerTest, SymbolInformationAndLookups)
{
    auto c = Connect();
    c->Send(TSymbolInfoQueryCommand("MRVT", 11));
    c->Send(TSymbolInfoQueryCommand("NOPE", 12));
    auto found = c->Read();
    ASSERT_TRUE(found);
    auto r = found->As<TSymbolInfoResultCommand>();
    EXPECT_EQ(r.RequestId, 11);
    EXPECT_EQ(r.Found, 1);
    EXPECT_STREQ(r.Record.Description, "Description of MRVT");
    EXPECT_DOUBLE_EQ(+r.Record.Session1End, 600.0 / 1440);
    auto missing = c->Read()->As<TSymbolInfoResultCommand>();
    EXPECT_EQ(missing.RequestId, 12);
    EXPECT_EQ(missing.Found, 0);

    // Mode 1 asks for categories 0 and 2, any other mode for 0 and 1; the
    // pattern reaches the feed cut to 15 characters.
    c->Send(TLookupQueryCommand("MR", 1, 21));
    c->Send(TLookupQueryCommand("I", 2, 22));
    c->Send(TLookupQueryCommand("QQQQQQQQQQQQQQQQQQQQ", 1, 23));
    auto l1 = c->Read()->As<TLookupResultCommand>();
    ASSERT_EQ(l1.RowCount(), 2);
    const auto* rows = static_cast<const TApiLookupRow*>(l1.Rows());
    EXPECT_STREQ(rows[0].Ident, "MRVT");
    EXPECT_STREQ(rows[1].Ident, "MRVT.X");
    EXPECT_STREQ(rows[1].Description, "MRVT.X Corporation");
    EXPECT_EQ(+rows[0].Category, 5);
    auto l2 = c->Read()->As<TLookupResultCommand>();
    ASSERT_EQ(l2.RowCount(), 1);
    EXPECT_EQ(static_cast<const TApiLookupRow*>(l2.Rows())[0].Category, 3);
    auto l3 = c->Read();
    EXPECT_EQ(l3->RequestId(), 23);
    EXPECT_EQ(l3->As<TLookupResultCommand>().RowCount(), 0);
    EXPECT_NE(LogUntil("lookup symbols QQQQQQQQQQQQQQQ\n").find("lookup symbols QQQQQQQQQQQQQQQ\n"), std::string::npos);

    // Answered one-shot requests are freed on the GUI thread.
    EXPECT_TRUE(WaitFor([&] { return Server->PendingKills() == 0; }));
}

TEST_F(ApiServerTest, SnapshotIsTheFirstTickAndEndsItsRequest)
{
    auto c = Connect();
    c->Send(TSnapshotQueryCommand("MRVT", 5));
    Sync(*c);
    Plugin->Command("ticks MRVT 2 50");
    auto f = c->Read();
    ASSERT_TRUE(f);
    ASSERT_EQ(f->Id, ciSnapshotResult);
    auto s = f->As<TSnapshotResultCommand>();
    EXPECT_EQ(s.RequestId, 5);
    EXPECT_EQ(+s.Record.Last, 50);
    EXPECT_EQ(+s.Record.DateTime, 46000);
    EXPECT_TRUE(std::isnan(+s.Record.Bid));
    LogUntil("cancel tick MRVT");
    Sync(*c); // the second tick gave no second answer
}

TEST_F(ApiServerTest, RealtimeSubscriptionsAreKeyedBySymbolAndRequestApart)
{
    auto c = Connect();
    c->Send(TRealtimeQueryCommand("ES", 15));
    c->Send(TRealtimeQueryCommand("ES", 16));
    c->Send(TRealtimeQueryCommand("ES1", 5));
    Sync(*c);
    // No pooled tick: each subscription skips the first live one.
    Plugin->Command("ticks ES 3 10");
    std::map<int32_t, std::vector<double>> got;
    for (int i = 0; i < 4; ++i) {
        auto f = c->Read();
        ASSERT_TRUE(f);
        ASSERT_EQ(f->Id, ciRealtimeResult);
        auto q = f->As<TRealtimeResultCommand>();
        EXPECT_EQ(+q.Record.Kind, rkTrade);
        EXPECT_EQ(+q.Record.Size, 0);
        got[q.RequestId].push_back(+q.Record.Price);
    }
    EXPECT_EQ(got[15], (std::vector<double>{11, 12}));
    EXPECT_EQ(got[16], (std::vector<double>{11, 12}));

    c->Send(TCancelRealtimeQueryCommand("ES", 15));
    c->Send(TCancelRealtimeQueryCommand("ES", 99)); // not subscribed: nothing changes
    c->Send(TCancelRealtimeQueryCommand("ES1", 16));
    Sync(*c);
    Plugin->Command("ticks ES1 2 1");
    Plugin->Command("ticks ES 1 20");
    auto a = c->Read();
    auto b = c->Read();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->RequestId(), 5); // ES1's second tick
    EXPECT_EQ(+a->As<TRealtimeResultCommand>().Record.Price, 2);
    EXPECT_EQ(b->RequestId(), 16);
    EXPECT_EQ(+b->As<TRealtimeResultCommand>().Record.Price, 20);
    Sync(*c); // and nothing for 15 came before the sync answer
}

// A tick without a date (day 0 with a time of day, past the year 9999, or
// weeks ahead of the clock, as a time of day of 0xFFFFFFFF ms puts it) gives
// no quote, and a snapshot waits for a tick that has one.
TEST_F(ApiServerTest, TicksWithoutADateGiveNoQuoteAndNoSnapshot)
{
    const TDateTime today = Now();
    const std::string undated[] = {"0.5", "3000000", std::to_string(today + 4294967295.0 / MSecsPerDay)};
    auto c = Connect();
    c->Send(TRealtimeQueryCommand("ES", 1));
    Sync(*c);
    Plugin->Command("ticks ES 1 1"); // the first tick, which the subscription skips
    c->Send(TSnapshotQueryCommand("NQ", 2));
    Sync(*c);
    for (const std::string& date : undated) {
        Plugin->Command("ticks ES 1 100 " + date);
        Plugin->Command("ticks NQ 1 100 " + date);
    }
    Plugin->Command("ticks ES 1 7 " + std::to_string(today));
    Plugin->Command("ticks NQ 1 8 " + std::to_string(today));
    Plugin->Settle();
    std::map<int32_t, std::pair<double, double>> got; // request id: price, date
    for (int i = 0; i < 2; ++i) {
        auto f = c->Read();
        ASSERT_TRUE(f);
        if (f->Id == ciRealtimeResult) {
            const auto q = f->As<TRealtimeResultCommand>();
            got[q.RequestId] = {+q.Record.Price, +q.Record.DateTime};
        } else {
            ASSERT_EQ(f->Id, ciSnapshotResult);
            const auto s = f->As<TSnapshotResultCommand>();
            got[s.RequestId] = {+s.Record.Last, +s.Record.DateTime};
        }
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].first, 7);
    EXPECT_NEAR(got[1].second, today, 1e-5);
    EXPECT_EQ(got[2].first, 8);
    EXPECT_NEAR(got[2].second, today, 1e-5);
    Sync(*c); // and nothing after them
}

// A query without a symbol is answered as one for a symbol the feed does not
// know: information not found (also for quotes, snapshots and book levels,
// which have no answer of their own for it), a history without bars.
TEST_F(ApiServerTest, AnEmptySymbolIsNotFoundWhateverTheQuery)
{
    struct TCase {
        const char* Why;
        std::shared_ptr<TBaseCommand> Query;
        int32_t Answer;
    };
    const TCase cases[] = {
        {"information", std::make_shared<TSymbolInfoQueryCommand>("", 1), ciSymbolInfoResult},
        {"snapshot", std::make_shared<TSnapshotQueryCommand>("", 2), ciSymbolInfoResult},
        {"real-time", std::make_shared<TRealtimeQueryCommand>("", 3), ciSymbolInfoResult},
        {"level 2", std::make_shared<TLevel2QueryCommand>("", 4), ciSymbolInfoResult},
        {"ticks by count", std::make_shared<TTickCountBackHistoryQueryCommand>("", 10, false, 5), ciTickHistoryResult},
        {"intraday range in parts",
         std::make_shared<TIntradayDateRangeHistoryQueryCommand>("", 5, 45000, 45010, true, 6),
         ciIntradayHistoryResult},
        {"daily by count", std::make_shared<TDailyCountBackHistoryQueryCommand>("", 10, false, 7),
         ciDailyHistoryResult},
        {"weekly range", std::make_shared<TWeeklyDateRangeHistoryQueryCommand>("", 45000, 45100, false, 8),
         ciWeeklyHistoryResult},
    };
    auto c = Connect();
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Why);
        c->Send(*k.Query);
        c->Send(TSymbolInfoQueryCommand("SYNC", -1)); // answered after the query, so not first
        auto f = c->Read();
        ASSERT_TRUE(f);
        ASSERT_EQ(f->RequestId(), k.Query->RequestId);
        EXPECT_EQ(f->Id, k.Answer);
        if (k.Answer == ciSymbolInfoResult)
            EXPECT_EQ(f->As<TSymbolInfoResultCommand>().Found, 0);
        else
            EXPECT_EQ(f->Body.size(), 8u) << "no rows";
        auto sync = c->Read();
        ASSERT_TRUE(sync);
        EXPECT_EQ(sync->RequestId(), -1) << "one answer only";
    }
}

// A symbol the data server cannot be asked for (longer than its 15-character
// field, or with a control character, a NUL among them) is not found at
// once, whatever the query, and its history has no bars: cut or sent as it
// is, it would name another symbol ("MRVT\0X" would get MRVT's bars) or get
// no answer at all. The feed is never asked.
TEST_F(ApiServerTest, ASymbolTheServerCannotTakeIsNotFoundAtOnce)
{
    const std::string symbols[] = {"SIXTEENCHARSLONG", std::string(300, 'M'),    "MR\x01VT", "MRVT\n",
                                   "MR\x7FVT",         std::string("MRVT\0X", 6)};
    auto c = Connect();
    int32_t id = 0;
    for (const std::string& symbol : symbols) {
        const std::pair<std::shared_ptr<TBaseCommand>, int32_t> queries[] = {
            {std::make_shared<TSymbolInfoQueryCommand>(symbol, ++id), ciSymbolInfoResult},
            {std::make_shared<TSnapshotQueryCommand>(symbol, ++id), ciSymbolInfoResult},
            {std::make_shared<TRealtimeQueryCommand>(symbol, ++id), ciSymbolInfoResult},
            {std::make_shared<TLevel2QueryCommand>(symbol, ++id), ciSymbolInfoResult},
            {std::make_shared<TTickCountBackHistoryQueryCommand>(symbol, 10, false, ++id), ciTickHistoryResult},
            {std::make_shared<TDailyCountBackHistoryQueryCommand>(symbol, 10, true, ++id), ciDailyHistoryResult},
            {std::make_shared<TDailyDateRangeHistoryQueryCommand>(symbol, 45000, 45010, false, ++id),
             ciDailyHistoryResult},
        };
        for (const auto& [q, answer] : queries) {
            SCOPED_TRACE("query " + std::to_string(q->GetCommandId()) + " for " + std::to_string(symbol.size()) +
                         " characters");
            c->Send(*q);
            c->Send(TSymbolInfoQueryCommand("SYNC", -1));
            auto f = c->Read();
            ASSERT_TRUE(f);
            ASSERT_EQ(f->RequestId(), q->RequestId) << "answered before the next query";
            ASSERT_EQ(f->Id, answer);
            if (answer == ciSymbolInfoResult)
                EXPECT_EQ(f->As<TSymbolInfoResultCommand>().Found, 0);
            else
                EXPECT_EQ(f->Body.size(), 8u) << "no rows";
            auto sync = c->Read();
            ASSERT_TRUE(sync);
            EXPECT_EQ(sync->RequestId(), -1) << "one answer only";
        }
    }
    const std::string log = Plugin->TakeLog(); // every query above was handled
    for (const char* asked : {"tick ", "book "})
        EXPECT_EQ(log.find(asked), std::string::npos) << asked;
}

TEST_F(ApiServerTest, LevelTwoUntilCancelled)
{
    auto c = Connect();
    c->Send(TLevel2QueryCommand("ES", 3));
    c->Send(TLevel2QueryCommand("ES", 4)); // the same key: not a second subscription
    Sync(*c);
    Plugin->Command("level ES 258 98.5"); // deeper than a record can name: left out
    Plugin->Command("level ES 2 99.5");
    auto f = c->Read();
    ASSERT_TRUE(f);
    auto l = f->As<TLevel2ResultCommand>();
    EXPECT_EQ(l.RequestId, 3);
    EXPECT_EQ(+l.Record.Index, 2);
    EXPECT_EQ(+l.Record.Side, 0);
    EXPECT_EQ(+l.Record.Price, 99.5);
    EXPECT_EQ(+l.Record.Volume, 100);
    EXPECT_EQ(+l.Record.Count, 1);
    c->Send(TCancelLevel2QueryCommand("ES", 0));
    LogUntil("cancel book ES");
    Plugin->Command("level ES 1 98");
    Plugin->Settle();
    Sync(*c);
}

// A level-2 client that reads nothing while full books flood in: what waits
// for it is one state of each level, so the session's queue stays small and
// the client is not dropped; when it reads, the newest state of every level
// reaches it. A cancel sent during a flood stops the stream: no level comes
// after the answer to a query sent behind the cancel.
TEST_F(ApiServerTest, ALevelTwoClientSlowerThanAFloodGetsMergedLevelsAndItsCancelObeyed)
{
    Server->MaxQueuedBytes = 1 << 20; // less than one round of books unmerged
    auto c = Connect(nullptr, 4096);
    c->Send(TLevel2QueryCommand("ES", 7));
    Sync(*c);
    constexpr int Books = 2000;
    for (int round = 0; round < 5; ++round) {
        Plugin->Command("books ES " + std::to_string(Books));
        Plugin->Settle();
        ASSERT_EQ(Server->SessionCount(), 1) << "round " << round;
        EXPECT_LE(Server->QueuedBytes(), size_t(128 * 1024)) << "round " << round;
    }
    // The newest book: level i of volume 100 * (i + 1) + Books - 1 a side.
    std::map<std::pair<int, int>, int64_t> volumes;
    auto newest = [&] {
        for (int i = 0; i < 10; ++i)
            for (int side = 0; side < 2; ++side)
                if (volumes[{i, side}] != 100 * (i + 1) + Books - 1)
                    return false;
        return true;
    };
    while (!newest()) {
        auto f = c->Read();
        ASSERT_TRUE(f) << "closed: " << c->Closed << " reset: " << c->Reset;
        ASSERT_EQ(f->Id, ciLevel2Result);
        const auto l = f->As<TLevel2ResultCommand>();
        EXPECT_EQ(l.RequestId, 7);
        volumes[{+l.Record.Index, +l.Record.Side}] = +l.Record.Volume;
    }

    Plugin->Command("books ES 20000");
    ASSERT_TRUE(c->Read());
    c->Send(TCancelLevel2QueryCommand("ES", 7));
    c->Send(TSymbolInfoQueryCommand("SYNC", -2));
    for (;;) {
        auto f = c->Read();
        ASSERT_TRUE(f) << "closed: " << c->Closed << " reset: " << c->Reset;
        if (f->Id == ciSymbolInfoResult)
            break;
        ASSERT_EQ(f->Id, ciLevel2Result);
    }
    Plugin->Settle();
    Sync(*c);
    EXPECT_EQ(Server->SessionCount(), 1);
}

// A book of 300 levels a side, deeper than a level record can name: the
// client's book is the feed's down to the deepest position a record names,
// each position sent once; nothing deeper is sent in place of another.
TEST_F(ApiServerTest, ABookDeeperThanARecordCanNameKeepsItsTopLevels)
{
    auto c = Connect();
    c->Send(TLevel2QueryCommand("ES", 4));
    Sync(*c);
    Plugin->Command("deep ES 300");
    Plugin->Settle();
    c->Send(TSymbolInfoQueryCommand("", -1));   // answered at once, behind the book
    std::map<std::pair<int, int>, double> book; // (index, side): price
    int levels = 0;
    for (;;) {
        auto f = c->Read();
        ASSERT_TRUE(f);
        if (f->Id == ciSymbolInfoResult)
            break;
        ASSERT_EQ(f->Id, ciLevel2Result);
        const auto l = f->As<TLevel2ResultCommand>();
        book[{+l.Record.Index, +l.Record.Side}] = +l.Record.Price;
        ++levels;
    }
    for (int i = 0; i < 10; ++i) {
        EXPECT_DOUBLE_EQ((book[{i, 0}]), 100 - 0.01 * (i + 1)) << "bid " << i;
        EXPECT_DOUBLE_EQ((book[{i, 1}]), 100 + 0.01 * (i + 1)) << "ask " << i;
    }
    EXPECT_DOUBLE_EQ((book[{ApiMaxLevelIndex, 1}]), 100 + 0.01 * (ApiMaxLevelIndex + 1));
    EXPECT_EQ(levels, 2 * (ApiMaxLevelIndex + 1));
}

// A real-time client that stops reading while quotes and trades flood in.
// Quotes: the newest bid and ask wait for it, so the session's queue stays
// small, the client is kept and finds the newest quote when it reads.
// Trades, which cannot be merged: once more wait than the cap, the client is
// dropped, and finds the error that says why when it reads, even long after.
// Another client is answered within a second all the while.
TEST_F(ApiServerTest, ARealtimeClientThatStopsReadingCostsLittleAndIsToldWhyItIsDropped)
{
    auto stuck = Connect(nullptr, 4096);
    stuck->Send(TRealtimeQueryCommand("ES", 1));
    Sync(*stuck);
    Plugin->Command("ticks ES 1 0"); // the first tick, which a subscription skips
    auto other = Connect();
    size_t peak = 0;
    qint64 slowest = 0;
    int32_t asked = 0;
    // A round of the flood, with a query of the other client while it runs.
    auto flood = [&](const std::string& command) {
        Plugin->Command(command);
        QElapsedTimer took;
        took.start();
        other->Send(TSymbolInfoQueryCommand("", ++asked)); // answered by the server itself
        auto f = other->Read();
        ASSERT_TRUE(f);
        ASSERT_EQ(f->RequestId(), asked);
        slowest = std::max(slowest, took.elapsed());
        Plugin->Settle();
        peak = std::max(peak, Server->QueuedBytes());
    };
    constexpr int Quotes = 50000;
    for (int round = 0; round < 4; ++round)
        flood("quotes ES " + std::to_string(Quotes) + " " + std::to_string(round * Quotes));
    ASSERT_EQ(Server->SessionCount(), 2);
    const double bid = 4 * Quotes - 1;
    bool newest = false;
    for (double seenBid = -1, seenAsk = -1; !newest;) {
        auto f = stuck->Read();
        ASSERT_TRUE(f) << "closed: " << stuck->Closed;
        ASSERT_EQ(f->Id, ciRealtimeResult);
        const auto q = f->As<TRealtimeResultCommand>();
        (q.Record.Kind == rkBid ? seenBid : seenAsk) = +q.Record.Price;
        newest = seenBid == bid && seenAsk == bid + 1;
    }
    EXPECT_LT(peak, size_t(1) << 20) << "bytes queued for the client that did not read";

    Sync(*stuck);
    for (int round = 0; round < 100 && Server->SessionCount() == 2; ++round)
        flood("ticks ES 20000 1");
    ASSERT_EQ(Server->SessionCount(), 1) << "the client that reads no trades is never dropped";
    EXPECT_LT(peak, size_t(1) << 20) << "bytes queued for the client that did not read";
    EXPECT_LT(slowest, 1000) << "ms the other client waited for its answer";
    // The client reads again only well after it was dropped.
    std::this_thread::sleep_for(std::chrono::seconds(6));
    ExpectToldTooSlowAtTheEnd(*stuck);
}

// A client that reads nothing while its results pass the session's cap is
// dropped, and told so: its last frame is the error that says it was too
// slow, and the connection then ends without a reset.
TEST_F(ApiServerTest, AClientDroppedForNotReadingIsToldBeforeTheClose)
{
    Server->MaxQueuedBytes = 64 * 1024;
    auto c = Connect(nullptr, 4096);
    for (int id = 0; id < 40; ++id)
        c->Send(TRealtimeQueryCommand("ES", id));
    Sync(*c);
    Plugin->Command("ticks ES 1 0"); // the first tick, which a subscription skips
    for (int round = 0; round < 1000 && Server->SessionCount() > 0; ++round) {
        Plugin->Command("ticks ES 100 1");
        Plugin->Settle();
    }
    ASSERT_EQ(Server->SessionCount(), 0);
    ExpectToldTooSlowAtTheEnd(*c);
}

TEST_F(ApiServerTest, HistoryWholeInPartsAndCompressed)
{
    auto c = Connect();
    // Whole: one result, in the reverse of the feed's (newest first) order.
    c->Send(TDailyCountBackHistoryQueryCommand("MRVT", 10, false, 1));
    auto whole = c->Read();
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->Id, ciDailyHistoryResult);
    auto d = whole->As<TDailyHistoryResultCommand>();
    ASSERT_EQ(d.RowCount(), 10);
    const auto* rows = static_cast<const TApiDailyRow*>(d.Rows());
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(+rows[i].DateTime, 45000 + i);
        EXPECT_EQ(+rows[i].Close, 100.5 + i);
        EXPECT_EQ(+rows[i].Volume, 1000 + i);
        EXPECT_EQ(+rows[i].OpenInterest, i);
    }

    // In parts: one result per block of the feed, then a last empty one.
    c->Send(TDailyCountBackHistoryQueryCommand("MRVT", 10, true, 2));
    std::vector<int> parts;
    for (int i = 0; i < 4; ++i) {
        auto f = c->Read();
        ASSERT_TRUE(f);
        EXPECT_EQ(f->RequestId(), 2);
        parts.push_back(f->As<TDailyHistoryResultCommand>().RowCount());
    }
    EXPECT_EQ(parts, (std::vector<int>{4, 4, 2, 0}));

    // Intraday rows are 48 bytes with the query's interval.
    c->Send(TIntradayCountBackHistoryQueryCommand("MRVT", 15, 5, false, 4));
    auto intraday = c->Read();
    ASSERT_TRUE(intraday);
    EXPECT_EQ(intraday->Id, ciIntradayHistoryResult);
    EXPECT_EQ(intraday->Body.size(), 8u + 5 * 48);
    {
        std::lock_guard lock(Double->ParamsLock);
        EXPECT_EQ(+Double->LastParams.Periodicity, hpIntraday);
        EXPECT_EQ(+Double->LastParams.Interval, 15);
    }

    // A tick range reaching back 90 days asks for the last 30 only.
    const TDateTime today = DateOf(Now());
    c->Send(TTickDateRangeHistoryQueryCommand("MRVT", today - 90, today + 1, false, 5));
    auto ticks = c->Read();
    ASSERT_TRUE(ticks);
    EXPECT_EQ(ticks->Id, ciTickHistoryResult);
    EXPECT_EQ(ticks->Body.size(), 8u + 10 * 24);
    std::lock_guard lock(Double->ParamsLock);
    EXPECT_EQ(+Double->LastParams.RangeKind, 0);
    EXPECT_EQ(+Double->LastParams.Range.FromDate, today - 30);
    EXPECT_EQ(+Double->LastParams.Range.ToDate, today + 1);
}

// A count-back of weeks to years counts periods, not days: the newest N
// periods the history holds, in one answer whatever the flag, folded from
// daily bars (the newest period closes with the newest day).
TEST_F(ApiServerTest, CountBackOfCoarsePeriodsCountsPeriods)
{
    struct TCase {
        const char* Name;
        std::function<std::unique_ptr<TBaseCommand>(int32_t count)> Query;
        int32_t ResultId;
    };
    const TCase cases[] = {
        {"weekly", [](int32_t n) { return std::make_unique<TWeeklyCountBackHistoryQueryCommand>("MRVT", n, true, 1); },
         ciWeeklyHistoryResult},
        {"monthly",
         [](int32_t n) { return std::make_unique<TMonthlyCountBackHistoryQueryCommand>("MRVT", n, false, 1); },
         ciMonthlyHistoryResult},
        {"quarterly",
         [](int32_t n) { return std::make_unique<TQuarterlyCountBackHistoryQueryCommand>("MRVT", n, false, 1); },
         ciQuarterlyHistoryResult},
        {"yearly", [](int32_t n) { return std::make_unique<TYearlyCountBackHistoryQueryCommand>("MRVT", n, true, 1); },
         ciYearlyHistoryResult},
    };
    auto c = Connect();
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.Name);
        // A history long enough: the newest 20 periods, the newest one
        // ending on the history's newest day.
        c->Send(*t.Query(20));
        auto f = c->Read();
        ASSERT_TRUE(f);
        ASSERT_EQ(f->Id, t.ResultId);
        auto r = f->As<TDailyHistoryResultCommand>();
        ASSERT_EQ(r.RowCount(), 20);
        int32_t days;
        {
            std::lock_guard lock(Double->ParamsLock);
            EXPECT_EQ(+Double->LastParams.Periodicity, hpDaily);
            EXPECT_EQ(+Double->LastParams.RangeKind, rkLastCount);
            days = Double->LastParams.Count;
        }
        const auto* rows = static_cast<const TApiDailyRow*>(r.Rows());
        for (int i = 1; i < r.RowCount(); ++i)
            EXPECT_LT(+rows[i - 1].DateTime, +rows[i].DateTime);
        EXPECT_EQ(+rows[19].Close, 100.5 + days - 1);

        // A history shorter than the count: every period it holds, the
        // daily volumes all in them.
        Double->HeldBars = 10;
        c->Send(*t.Query(20));
        auto shortAnswer = c->Read();
        Double->HeldBars = 1 << 30;
        ASSERT_TRUE(shortAnswer);
        auto s = shortAnswer->As<TDailyHistoryResultCommand>();
        ASSERT_GE(s.RowCount(), 1);
        const auto* sr = static_cast<const TApiDailyRow*>(s.Rows());
        int64_t volume = 0;
        for (int i = 0; i < s.RowCount(); ++i)
            volume += +sr[i].Volume;
        EXPECT_EQ(volume, 10 * 1000 + 9 * 10 / 2);
    }
}

// An answer that starts over at the feed after its first block: the whole
// form answers once with the new answer; in parts, the first part is with
// the client already, so the answer ends with an error saying so, and no
// rows of the new answer follow the cut one's.
TEST_F(ApiServerTest, AnAnswerStartedOverIsWholeOrEndsWithAnError)
{
    Double->RestartAfterFirstBlock = true;
    auto c = Connect();
    c->Send(TDailyCountBackHistoryQueryCommand("MRVT", 10, false, 1));
    auto whole = c->Read();
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->Id, ciDailyHistoryResult);
    EXPECT_EQ(whole->As<TDailyHistoryResultCommand>().RowCount(), 10);

    for (const bool intraday : {false, true}) {
        SCOPED_TRACE(intraday ? "intraday" : "daily");
        const int32_t id = intraday ? 3 : 2;
        if (intraday)
            c->Send(TIntradayCountBackHistoryQueryCommand("MRVT", 5, 10, true, id));
        else
            c->Send(TDailyCountBackHistoryQueryCommand("MRVT", 10, true, id));
        auto part = c->Read();
        ASSERT_TRUE(part);
        EXPECT_EQ(part->Id, intraday ? ciIntradayHistoryResult : ciDailyHistoryResult);
        int32_t rows = 0;
        ASSERT_GE(part->Body.size(), 8u);
        std::memcpy(&rows, part->Body.data() + 4, 4);
        EXPECT_EQ(rows, 4);
        auto error = c->Read();
        ASSERT_TRUE(error);
        ASSERT_EQ(error->Id, ciErrorResult);
        const auto e = error->As<TErrorResultCommand>();
        EXPECT_EQ(e.RequestId, id);
        EXPECT_EQ(e.Code, aeAnswerStartedOver);
        EXPECT_EQ(e.ResultId, intraday ? ciIntradayHistoryResult : ciDailyHistoryResult);
        EXPECT_FALSE(e.Text.empty());
        Sync(*c); // nothing more for the request came before this answer
    }
    EXPECT_TRUE(WaitFor([&] { return Server->PendingKills() == 0; }));
}

// Bars the client did not ask for (without a date: day 0, with or without a
// time of day, or past the year 9999; days outside a date range) are not
// sent, for ticks, intraday and daily bars, in a whole answer as in parts.
TEST_F(ApiServerTest, HistoryOutsideTheRequestIsNotSent)
{
    Double->StrayBars = true;
    auto c = Connect();
    const TDateTime from = 45100, to = 45109;
    enum TRows { Ticks, Intraday, Daily };
    const struct {
        const char* Why;
        TRows Rows;
        bool Range, Parts;
    } cases[] = {
        {"ticks by count, whole", Ticks, false, false},       {"ticks by count, in parts", Ticks, false, true},
        {"intraday by count, whole", Intraday, false, false}, {"daily by count, whole", Daily, false, false},
        {"daily range, whole", Daily, true, false},           {"daily range in parts", Daily, true, true},
    };
    int32_t id = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Why);
        ++id;
        if (k.Rows == Ticks)
            c->Send(TTickCountBackHistoryQueryCommand("MRVT", 10, k.Parts, id));
        else if (k.Rows == Intraday)
            c->Send(TIntradayCountBackHistoryQueryCommand("MRVT", 5, 10, k.Parts, id));
        else if (k.Range)
            c->Send(TDailyDateRangeHistoryQueryCommand("MRVT", from, to, k.Parts, id));
        else
            c->Send(TDailyCountBackHistoryQueryCommand("MRVT", 10, k.Parts, id));
        std::vector<double> dates;
        for (;;) {
            auto f = c->Read();
            ASSERT_TRUE(f);
            ASSERT_EQ(f->RequestId(), id);
            int rowCount = 0;
            // Every row begins with its date.
            auto take = [&](const THistoryResultCommand& r) {
                rowCount = r.RowCount();
                for (int i = 0; i < rowCount; ++i) {
                    double date;
                    std::memcpy(&date, static_cast<const uint8_t*>(r.Rows()) + size_t(i) * r.RowSize(), 8);
                    dates.push_back(date);
                }
            };
            if (k.Rows == Ticks)
                take(f->As<TTickHistoryResultCommand>());
            else if (k.Rows == Intraday)
                take(f->As<TIntradayHistoryResultCommand>());
            else
                take(f->As<TDailyHistoryResultCommand>());
            if (!k.Parts || rowCount == 0)
                break;
        }
        ASSERT_EQ(dates.size(), 10u);
        if (!k.Parts) {
            EXPECT_EQ(std::adjacent_find(dates.begin(), dates.end(), std::greater_equal<>()), dates.end())
                << "a whole answer is oldest first, also beside the bars left out";
        }
        for (double date : dates) {
            EXPECT_GE(date, 45000);
            EXPECT_LT(date, 46000);
            if (k.Range) {
                EXPECT_GE(date, from);
                EXPECT_LT(date, to + 1);
            }
        }
    }
}

// A whole answer goes oldest bar first whichever way round the feed's blocks
// come (a server may send the oldest part of a long history first), for
// tick, intraday and daily rows, for a count as for a date range of more
// bars than a first guess holds.
TEST_F(ApiServerTest, WholeHistoryIsOldestFirstWhateverTheOrderOfTheBlocks)
{
    enum TRows { Ticks, Intraday, Daily };
    struct TCase {
        bool OldestBlockFirst;
        int BlockSize;
        TRows Rows;
        bool Range;
        int Bars;
    };
    const TCase cases[] = {
        {false, 4, Daily, false, 10}, {true, 4, Daily, false, 10},       {true, 10, Daily, false, 10},
        {true, 3, Ticks, false, 10},  {true, 1, Ticks, false, 10},       {false, 7, Daily, true, 300},
        {true, 7, Daily, true, 300},  {false, 64, Intraday, true, 1000},
    };
    auto c = Connect();
    int32_t id = 0;
    for (const TCase& k : cases) {
        SCOPED_TRACE(testing::Message() << "oldest block first " << k.OldestBlockFirst << ", blocks of " << k.BlockSize
                                        << ", rows " << k.Rows << ", range " << k.Range);
        Double->OldestBlockFirst = k.OldestBlockFirst;
        Double->BlockSize = k.BlockSize;
        Double->RangeBars = k.Bars;
        const double step = k.Rows == Ticks ? 1.0 / 86400 : k.Rows == Intraday ? 5.0 / 1440 : 1.0;
        const TDateTime from = 45000, to = from + std::ceil(k.Bars * step);
        ++id;
        if (k.Rows == Ticks)
            c->Send(TTickCountBackHistoryQueryCommand("MRVT", k.Bars, false, id));
        else if (k.Rows == Intraday)
            c->Send(TIntradayDateRangeHistoryQueryCommand("MRVT", 5, from, to, false, id));
        else if (k.Range)
            c->Send(TDailyDateRangeHistoryQueryCommand("MRVT", from, to, false, id));
        else
            c->Send(TDailyCountBackHistoryQueryCommand("MRVT", k.Bars, false, id));
        auto f = c->Read();
        ASSERT_TRUE(f);
        ASSERT_EQ(f->RequestId(), id);
        struct TRow {
            double Date, Close, Low;
            int64_t Volume;
        };
        std::vector<TRow> rows;
        if (k.Rows == Ticks) {
            auto t = f->As<TTickHistoryResultCommand>();
            const auto* r = static_cast<const TApiTickRow*>(t.Rows());
            for (int i = 0; i < t.RowCount(); ++i)
                rows.push_back({+r[i].DateTime, +r[i].Price, 0, +r[i].Volume});
        } else if (k.Rows == Intraday) {
            auto d = f->As<TIntradayHistoryResultCommand>();
            const auto* r = static_cast<const TApiIntradayRow*>(d.Rows());
            for (int i = 0; i < d.RowCount(); ++i)
                rows.push_back({+r[i].DateTime, +r[i].Close, +r[i].Low, +r[i].Volume});
        } else {
            auto d = f->As<TDailyHistoryResultCommand>();
            const auto* r = static_cast<const TApiDailyRow*>(d.Rows());
            for (int i = 0; i < d.RowCount(); ++i)
                rows.push_back({+r[i].DateTime, +r[i].Close, +r[i].Low, +r[i].Volume});
        }
        ASSERT_EQ(rows.size(), size_t(k.Bars));
        for (int i = 0; i < k.Bars; ++i) {
            const TRow& r = rows[size_t(i)];
            EXPECT_DOUBLE_EQ(r.Date, from + i * step) << i;
            EXPECT_EQ(r.Close, 100.5 + i) << i;
            if (k.Rows != Ticks) {
                EXPECT_EQ(r.Low, 99 + i) << i;
            }
            EXPECT_EQ(r.Volume, 1000 + i) << i;
        }
    }
    Double->OldestBlockFirst = false;
    Double->RangeBars = 10;
}

TEST_F(ApiServerTest, AFeedWithoutTheHistoryCapabilityGetsNoRequest)
{
    Double->WithFeed2 = false;
    auto c = Connect();
    c->Send(TDailyCountBackHistoryQueryCommand("MRVT", 10, false, 1));
    Sync(*c); // the sync answer is the first frame: no history came
}

TEST_F(ApiServerTest, HostileInputClosesOnlyItsSession)
{
    auto keeper = Connect(); // a client that is served throughout
    auto silent = Connect(); // connects and sends nothing

    auto header = [](int32_t id, int32_t length) {
        std::vector<uint8_t> b(8);
        std::memcpy(b.data(), &id, 4);
        std::memcpy(b.data() + 4, &length, 4);
        return b;
    };
    struct TCase {
        const char* Why;
        std::vector<uint8_t> Bytes;
        bool HalfClose; // the client ends its sending after the bytes
        int Errors;     // failures the server reports
    };
    std::vector<uint8_t> shortBody = header(ciRealtimeQuery, 3);
    shortBody.insert(shortBody.end(), {1, 0, 0});
    std::vector<uint8_t> shortText = header(ciRealtimeQuery, 7);
    shortText.insert(shortText.end(), {1, 0, 0, 0, 9, 'A', 'B'});
    const TCase cases[] = {
        {"a header cut short", {5, 0, 0, 0, 9}, true, 0},
        {"a length over the cap", header(ciRealtimeQuery, ApiMaxFrameLength + 1), false, 1},
        {"a negative length", header(ciRealtimeQuery, -1), false, 1},
        {"a body shorter than its fields", shortBody, false, 1},
        {"a text longer than its body", shortText, false, 1},
    };
    int errors = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        auto bad = Connect();
        bad->SendRaw(c.Bytes);
        if (c.HalfClose)
            ::shutdown(bad->Socket(), SHUT_WR);
        EXPECT_TRUE(bad->ClosedWithoutAnswer());
        errors += c.Errors;
        EXPECT_EQ(Errors, errors);
        Sync(*keeper);
    }

    // Unknown ids are ignored, and the session goes on.
    auto unknown = Connect();
    auto junk = header(7, 4);
    junk.insert(junk.end(), {1, 2, 3, 4});
    auto result = header(ciDailyHistoryResult, 0);
    junk.insert(junk.end(), result.begin(), result.end());
    unknown->SendRaw(junk);
    Sync(*unknown);

    // A peer that is not 127.0.0.1 is closed without any answer.
    auto foreign = Connect("127.0.0.2");
    foreign->Send(TSymbolInfoQueryCommand("MRVT", 1));
    EXPECT_TRUE(foreign->ClosedWithoutAnswer());

    Sync(*keeper);
    EXPECT_EQ(Server->SessionCount(), 3); // keeper, silent, unknown
    EXPECT_EQ(Errors, errors);
}

TEST_F(ApiServerTest, ClosingASessionCancelsItsRequestsAtTheFeed)
{
    {
        auto c = Connect();
        c->Send(TRealtimeQueryCommand("ES", 1));
        c->Send(TLevel2QueryCommand("NQ", 2));
        Sync(*c);
        Plugin->TakeLog();
    }
    const std::string log = LogUntil("cancel book NQ");
    EXPECT_NE(log.find("cancel tick ES"), std::string::npos);
    EXPECT_TRUE(WaitFor([&] { return Server->SessionCount() == 0; }));
}

// 200 clients with 50 subscriptions each while the feed sends ticks, and one
// client that never reads: every reading client receives every tick in
// order; the one that does not read is closed when its queue passes the cap.
TEST_F(ApiServerTest, TwoHundredClientsReceiveEveryTickInOrderBesideOneThatNeverReads)
{
    constexpr int Clients = 200, Symbols = 50, TicksPerRound = 10;
    Server->MaxQueuedBytes = 64 * 1024;
    auto symbol = [](int s) { return "S" + std::to_string(s); };
    auto subscribe = [&](TApiTestClient& c) {
        for (int s = 0; s < Symbols; ++s)
            c.Send(TRealtimeQueryCommand(symbol(s), s));
    };
    std::vector<std::unique_ptr<TApiTestClient>> clients;
    for (int i = 0; i < Clients; ++i) {
        clients.push_back(Connect());
        subscribe(*clients.back());
    }
    // The client that does not read subscribes each symbol under 40 request
    // ids, so that its queue passes the cap after a few rounds.
    auto stuck = Connect(nullptr, 4096);
    for (int id = 0; id < 40; ++id)
        for (int s = 0; s < Symbols; ++s)
            stuck->Send(TRealtimeQueryCommand(symbol(s), id));
    Sync(*stuck);
    for (auto& c : clients)
        Sync(*c);
    ASSERT_EQ(Server->SessionCount(), Clients + 1);
    for (int s = 0; s < Symbols; ++s)
        Plugin->Command("ticks " + symbol(s) + " 1 0"); // the first tick, which a subscription skips
    Plugin->Settle();

    std::vector<std::vector<double>> next(Clients, std::vector<double>(Symbols, 1));
    int rounds = 0;
    while (Server->SessionCount() > Clients && rounds < 400) {
        for (int s = 0; s < Symbols; ++s)
            Plugin->Command("ticks " + symbol(s) + " " + std::to_string(TicksPerRound) + " " +
                            std::to_string(1 + rounds * TicksPerRound));
        ++rounds;
        for (int i = 0; i < Clients; ++i)
            for (int k = 0; k < Symbols * TicksPerRound; ++k) {
                auto f = clients[i]->Read();
                ASSERT_TRUE(f) << "client " << i << " round " << rounds;
                ASSERT_EQ(f->Id, ciRealtimeResult);
                const auto q = f->As<TRealtimeResultCommand>();
                ASSERT_GE(q.RequestId, 0);
                ASSERT_LT(q.RequestId, Symbols);
                ASSERT_EQ(+q.Record.Price, next[i][q.RequestId]) << "client " << i << " symbol " << q.RequestId;
                next[i][q.RequestId] += 1;
            }
    }
    EXPECT_EQ(Server->SessionCount(),
              Clients); // the one that did not read is gone
    for (auto& c : clients)
        Sync(*c);
    for (int i = 0; i < Clients; ++i)
        for (int s = 0; s < Symbols; ++s)
            ASSERT_EQ(next[i][s], 1 + rounds * TicksPerRound);
}

} // namespace
