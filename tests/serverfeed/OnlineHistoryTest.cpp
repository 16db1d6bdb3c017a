// History through the online feed plug-in against the data server: to a
// data-feed container on the GUI thread from the server's synthetic history,
// and to listeners with and without block delivery from answers the test
// shapes itself (part order, cancelled requests), with the request bodies
// the server receives.
#include "../feedkit/NullListener.h"
#include "OnlineFeedHost.h"

#include "core/api/ApiIntf.h"
#include "core/api/ApiServer.h"
#include "core/host/DataFeedContainer.h"
#include "core/host/FeedRegistry.h"
#include "serverfeed/client/KvtProtocol.h"
#include "serverfeed/client/KvtHistory.h"
#include "platform/DateTime.h"
#include "serverfeed/feed/HistoryTask.h"
#include "tests/RestartedHistory.h"
#include "tests/core/api/ApiTestClient.h"
#include "tools/dataserver/DataServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

class OnlineHistory : public TOnlineFeedTest {
protected:
    // The bodies of the history requests the server received, in order.
    std::vector<THistoryRequestParams> HistoryRequests()
    {
        std::vector<THistoryRequestParams> out;
        for (const dsrv::TReceivedFrame& f : Server.Received())
            if (f.Command == kvt::cmdGetHistoryPartially && f.Body.size() == sizeof(THistoryRequestParams)) {
                THistoryRequestParams p;
                std::memcpy(&p, f.Body.data(), sizeof p);
                out.push_back(p);
            }
        return out;
    }
};

// Writes down what reaches it, on whichever thread it comes.
class TRecorder : public TNullListener {
public:
    explicit TRecorder(bool takesBlocks) : FTakesBlocks(takesBlocks) {}
    HRESULT QueryInterface(const TGUID& iid, void** obj) override
    {
        if (iid == IDataFeedListener::IID || (FTakesBlocks && iid == IDataFeedListener2::IID)) {
            *obj = static_cast<IDataFeedListener3*>(this);
            return S_OK;
        }
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    void BeginHistory(IDataFeed*, const char*) override { Note("begin"); }
    void EndHistory(IDataFeed*, const char*) override { Note("end"); }
    void HistoryCompleted(IDataFeed*, const char*) override { Note("completed"); }
    void ReceiveHistory(IDataFeed*, const char*, const THistoryData& bar) override
    {
        Note("bar " + std::to_string(int(bar.Close)));
    }
    void ReceiveHistoryBlock(IDataFeed*, const char*, const THistoryData* bars, int32_t count) override
    {
        std::string text = "block";
        for (int32_t i = 0; i < count; ++i) {
            text += ' ';
            text += std::to_string(int(bars[i].Close));
        }
        Note(text);
    }
    std::vector<std::string> Events()
    {
        std::lock_guard lock(FLock);
        return FEvents;
    }
    bool Completed()
    {
        const auto e = Events();
        return !e.empty() && e.back() == "completed";
    }

private:
    void Note(const std::string& text)
    {
        std::lock_guard lock(FLock);
        FEvents.push_back(text);
    }
    const bool FTakesBlocks;
    std::mutex FLock;
    std::vector<std::string> FEvents;
};

// Daily bars whose close is their number, on the days 45000 + number.
std::vector<dsrv::TPackedBar> Bars(std::initializer_list<int> numbers)
{
    std::vector<dsrv::TPackedBar> out;
    for (int n : numbers)
        out.push_back({45000.0 + n, float(n), float(n), float(n), float(n), 100, 0});
    return out;
}

THistoryParams DailyCount(int count)
{
    THistoryParams p{};
    p.Periodicity = hpDaily;
    p.RangeKind = rkLastCount;
    p.Count = count;
    return p;
}

TEST_F(OnlineHistory, ServerHistoryReachesAContainerOnTheGuiThreadOldestFirstAndCompletesOnce)
{
    TDataFeedContainer c;
    struct TSeen {
        int Begins = 0, Ends = 0, Completions = 0, Bars = 0;
        bool Ascending = true, KindAndInterval = true;
        double Last = 0;
    };
    std::map<std::string, TSeen> seen;
    const std::map<std::string, std::pair<uint8_t, int32_t>> kinds = {
        {"ALPH", {hpDaily, 0}}, {"BRVO", {hpIntraday, 1}}, {"CHRL", {hpIntraday, 0}}};
    c.BeforeReceiveHistory = [&](TDataFeedContainer*, const std::string&, const std::string& id) { ++seen[id].Begins; };
    c.OnReceiveHistory = [&](TDataFeedContainer*, const std::string& df, const std::string& id,
                             const THistoryData& bar) {
        TSeen& s = seen[id];
        ++s.Bars;
        s.Ascending = s.Ascending && df == Name && bar.DateTime >= s.Last;
        s.Last = bar.DateTime;
        s.KindAndInterval =
            s.KindAndInterval && bar.Periodicity == kinds.at(id).first && bar.Interval == kinds.at(id).second;
    };
    c.AfterReceiveHistory = [&](TDataFeedContainer*, const std::string&, const std::string& id) { ++seen[id].Ends; };
    c.OnHistoryCompleted = [&](TDataFeedContainer*, const std::string&, const std::string& id) {
        ++seen[id].Completions;
    };

    // The last 100 daily bars; every one-minute bar of the server's fifteen
    // intraday days (more than one block); the last 3,000 ticks.
    ASSERT_TRUE(c.RequestHistory(Name, "ALPH", DailyCount(100)));
    THistoryParams minutes{};
    minutes.Periodicity = hpIntraday;
    minutes.Interval = 1;
    minutes.Range.FromDate = std::floor(NowUTC()) - 30;
    minutes.Range.ToDate = std::floor(NowUTC()) + 1;
    ASSERT_TRUE(c.RequestHistory(Name, "BRVO", minutes));
    THistoryParams ticks{};
    ticks.Periodicity = hpIntraday;
    ticks.RangeKind = rkLastCount;
    ticks.Count = 3000;
    ASSERT_TRUE(c.RequestHistory(Name, "CHRL", ticks));

    ASSERT_TRUE(
        WaitFor([&] { return seen["ALPH"].Completions && seen["BRVO"].Completions && seen["CHRL"].Completions; }));
    WaitFor([] { return false; }, 200); // nothing more may come
    for (const auto& [id, s] : seen) {
        SCOPED_TRACE(id);
        EXPECT_EQ(s.Begins, 1);
        EXPECT_EQ(s.Ends, 1);
        EXPECT_EQ(s.Completions, 1);
        EXPECT_TRUE(s.Ascending);
        EXPECT_TRUE(s.KindAndInterval);
    }
    EXPECT_EQ(seen["ALPH"].Bars, 100);
    EXPECT_GT(seen["BRVO"].Bars, 2000) << "the answer came in several blocks";
    EXPECT_EQ(seen["CHRL"].Bars, 3000);
}

// Two parts (3 and 2 bars) and the end, in either order of the parts: a
// listener that takes blocks gets each part newest bar first when it asked
// through IDataFeed2; everyone else gets every bar oldest first at the end.
TEST_F(OnlineHistory, PartsGoToBlockListenersAsTheyComeAndToOthersOldestFirstAtTheEnd)
{
    bool newestFirst = true;
    Server.SetHandler(kvt::cmdGetHistoryPartially, [&](dsrv::TSession& s, int32_t, const uint8_t* body, int32_t) {
        int32_t id;
        std::memcpy(&id, body, 4);
        const auto newer = dsrv::EncodePackedHistory(1440, Bars({3, 4, 5}));
        const auto older = dsrv::EncodePackedHistory(1440, Bars({1, 2}));
        s.Send(id, newestFirst ? newer : older);
        s.Send(id, newestFirst ? older : newer);
        s.Send(id, nullptr, 0);
    });
    IDataFeed2* feed2 = Supports<IDataFeed2>(Plugin->Feed);
    ASSERT_NE(feed2, nullptr);
    EXPECT_EQ(Supports<IDataFeed>(feed2), Plugin->Feed) << "the capability leads back to the feed";
    EXPECT_EQ(feed2->GetIdent(), Plugin->Feed->GetIdent());

    const std::vector<std::string> whole = {"begin", "bar 1", "bar 2", "bar 3", "bar 4", "bar 5", "end", "completed"};
    const struct {
        const char* Name;
        bool Partially, TakesBlocks, NewestFirst;
        std::vector<std::string> Expected;
    } cases[] = {
        {"blocks through IDataFeed2", true, true, true, {"block 5 4 3", "block 2 1", "completed"}},
        {"blocks, oldest part first", true, true, false, {"block 2 1", "block 5 4 3", "completed"}},
        {"plain listener through IDataFeed2", true, false, true, whole},
        {"block listener through IDataFeed", false, true, true, whole},
        {"plain listener, oldest part first", false, false, false, whole},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        newestFirst = c.NewestFirst;
        TRecorder r(c.TakesBlocks);
        const THistoryParams p = DailyCount(5);
        ASSERT_TRUE(c.Partially ? feed2->RequestHistoryPartially(&r, "ALPH", p)
                                : Plugin->Feed->RequestHistory(&r, "ALPH", p));
        ASSERT_TRUE(WaitFor([&] { return r.Completed(); }));
        EXPECT_EQ(r.Events(), c.Expected);
        Plugin->Feed->UnregisterListener(&r);
    }
}

// Bars a recorder received, one by one or in blocks.
size_t BarsSeen(const std::vector<std::string>& events)
{
    size_t n = 0;
    for (const std::string& e : events)
        if (e.rfind("bar ", 0) == 0)
            ++n;
        else if (e.rfind("block", 0) == 0)
            n += size_t(std::count(e.begin(), e.end(), ' '));
    return n;
}

// A part that brings no bars (a legal empty block, a damaged one) before
// each block of the reply: only the reply's end ends it, and every bar of
// the later blocks arrives.
TEST_F(OnlineHistory, APartWithoutBarsDoesNotEndTheReply)
{
    IDataFeed2* feed2 = Supports<IDataFeed2>(Plugin->Feed);
    ASSERT_NE(feed2, nullptr);
    // One-minute bars: more than one block of the server's.
    THistoryParams minutes{};
    minutes.Periodicity = hpIntraday;
    minutes.Interval = 1;
    minutes.RangeKind = rkLastCount;
    minutes.Count = 5000;
    for (const auto& [name, mode] :
         {std::pair{"as the server has them", dsrv::hmNormal}, std::pair{"empty blocks", dsrv::hmEmptyBlock},
          std::pair{"damaged blocks", dsrv::hmDamagedBlock}}) {
        SCOPED_TRACE(name);
        Server.SetHistoryMode(mode);
        for (bool takesBlocks : {true, false}) {
            TRecorder r(takesBlocks);
            ASSERT_TRUE(feed2->RequestHistoryPartially(&r, "ALPH", minutes));
            ASSERT_TRUE(WaitFor([&] { return r.Completed(); }));
            const std::vector<std::string> events = r.Events();
            EXPECT_EQ(BarsSeen(events), 5000u) << "takes blocks: " << takesBlocks;
            EXPECT_EQ(std::count(events.begin(), events.end(), "completed"), 1);
            Plugin->Feed->UnregisterListener(&r);
        }
    }
    Server.SetHistoryMode(dsrv::hmNormal);
}

// Replies that open with a block announcing a million bars and carrying one
// (every column a constant): a listener that asked for the last 3000 ticks
// gets no more than 3000 in all, in blocks or at the end, and its answer
// completes.
TEST_F(OnlineHistory, ACountFormAnswerHandsOnNoMoreThanTheCountAskedFor)
{
    IDataFeed2* feed2 = Supports<IDataFeed2>(Plugin->Feed);
    ASSERT_NE(feed2, nullptr);
    Server.SetHistoryMode(dsrv::hmCountBomb);
    THistoryParams ticks{};
    ticks.Periodicity = hpIntraday;
    ticks.RangeKind = rkLastCount;
    ticks.Count = 3000;
    for (bool takesBlocks : {true, false}) {
        SCOPED_TRACE(takesBlocks ? "blocks" : "at the end");
        TRecorder r(takesBlocks);
        ASSERT_TRUE(feed2->RequestHistoryPartially(&r, "ALPH", ticks));
        ASSERT_TRUE(WaitFor([&] { return r.Completed(); }));
        if (takesBlocks) {
            EXPECT_LE(BarsSeen(r.Events()), 3000u);
        } else {
            EXPECT_EQ(BarsSeen(r.Events()), 3000u);
        }
        Plugin->Feed->UnregisterListener(&r);
    }
    EXPECT_EQ(Server.Accepted(), 1);
    Server.SetHistoryMode(dsrv::hmNormal);
}

// The bars a listener holds of its answer, in blocks or at the end: those
// since the last BeginHistory, which begins the answer (again), by date.
class TDateRecorder : public TRecorder {
public:
    using TRecorder::TRecorder;
    void BeginHistory(IDataFeed* feed, const char* ident) override
    {
        TRecorder::BeginHistory(feed, ident);
        std::lock_guard lock(FLock);
        FBars.clear();
    }
    void ReceiveHistory(IDataFeed*, const char*, const THistoryData& bar) override { Add(&bar, 1); }
    void ReceiveHistoryBlock(IDataFeed*, const char*, const THistoryData* bars, int32_t count) override
    {
        Add(bars, count);
    }
    // Date and close of each bar.
    std::vector<std::pair<double, double>> Bars()
    {
        std::lock_guard lock(FLock);
        std::vector<std::pair<double, double>> b = FBars;
        std::stable_sort(b.begin(), b.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        return b;
    }
    std::vector<double> Dates()
    {
        std::vector<double> d;
        for (const auto& [date, close] : Bars())
            d.push_back(date);
        return d;
    }

private:
    void Add(const THistoryData* bars, int32_t count)
    {
        std::lock_guard lock(FLock);
        for (int32_t i = 0; i < count; ++i) {
            const THistoryData bar = bars[i]; // the record is packed
            FBars.emplace_back(bar.DateTime, bar.Close);
        }
    }
    std::mutex FLock;
    std::vector<std::pair<double, double>> FBars;
};

// Range-form answers that open with a block announcing a million bars and
// carrying one: a copy of the newest bar (inside the range), or a bar a year
// later (outside it). A listener, in blocks or at the end, gets the bars of
// the range as a clean answer brings them, and no more bars of one time
// than a history holds: one of minute bars, MaxTicksPerStamp of ticks.
TEST_F(OnlineHistory, ARangeFormAnswerHandsOnTheRangeAndNoMoreBarsOfOneTimeThanAHistoryHolds)
{
    IDataFeed2* feed2 = Supports<IDataFeed2>(Plugin->Feed);
    ASSERT_NE(feed2, nullptr);
    const double today = std::floor(NowUTC());
    auto range = [&](int32_t interval) {
        THistoryParams p{};
        p.Periodicity = hpIntraday;
        p.Interval = interval;
        p.Range.FromDate = today - 4;
        p.Range.ToDate = today + 1;
        return p;
    };
    auto answer = [&](int32_t interval, bool takesBlocks) {
        TDateRecorder r(takesBlocks);
        EXPECT_TRUE(feed2->RequestHistoryPartially(&r, "ALPH", range(interval)));
        EXPECT_TRUE(WaitFor([&] { return r.Completed(); }, 60000));
        Plugin->Feed->UnregisterListener(&r);
        return r.Dates();
    };
    for (const auto& [name, interval] : {std::pair{"minute bars", 1}, std::pair{"ticks", 0}}) {
        Server.SetHistoryMode(dsrv::hmNormal);
        const std::vector<double> clean = answer(interval, false);
        ASSERT_FALSE(clean.empty()) << name;
        for (const auto& [modeName, mode] :
             {std::pair{"copies of the newest", dsrv::hmCountBomb}, std::pair{"a year later", dsrv::hmRangeBomb}})
            for (bool takesBlocks : {true, false}) {
                SCOPED_TRACE(std::string(name) + ", " + modeName + (takesBlocks ? ", blocks" : ", at the end"));
                Server.SetHistoryMode(mode);
                const std::vector<double> got = answer(interval, takesBlocks);
                if (interval > 0 || mode == dsrv::hmRangeBomb) {
                    EXPECT_TRUE(got == clean) << got.size() << " bars where a clean answer brings " << clean.size();
                } else {
                    EXPECT_LE(got.size(), clean.size() + kvt::MaxTicksPerStamp);
                    EXPECT_TRUE(std::includes(got.begin(), got.end(), clean.begin(), clean.end()));
                }
            }
    }
    Server.SetHistoryMode(dsrv::hmNormal);
}

// The closes of the bars a recorder got, in blocks or at the end, in order.
std::vector<int> Closes(TRecorder& r)
{
    std::vector<int> closes;
    for (const std::string& e : r.Events()) {
        const size_t space = e.find(' ');
        if (space == std::string::npos || (e.rfind("bar ", 0) != 0 && e.rfind("block ", 0) != 0))
            continue;
        std::istringstream in(e.substr(space + 1));
        for (int c; in >> c;)
            closes.push_back(c);
    }
    std::sort(closes.begin(), closes.end());
    return closes;
}

// Range-form answers that bring far more than the range asked for: a
// listener, in blocks or at the end, gets the bars of the range and of one
// bar's length around it; a series of bars keeps one bar of a time stamp
// (the first), ticks up to the bound; what was left out is told in the
// journal once for the answer.
TEST_F(OnlineHistory, ARangeFormAnswerHandsOnlyTheRangeWithOneBarOfMargin)
{
    TJournalHost host;
    Plugin->Feed->AddHost(&host);
    IDataFeed2* feed2 = Supports<IDataFeed2>(Plugin->Feed);
    ASSERT_NE(feed2, nullptr);
    constexpr double Day = 45000;
    auto bar = [](double date, int close) {
        return dsrv::TPackedBar{date, float(close), float(close), float(close), float(close), 100, 0};
    };
    auto closesFrom = [](int first, int last) {
        std::vector<int> out;
        for (int c = first; c <= last; ++c)
            out.push_back(c);
        return out;
    };
    struct TCase {
        const char* Why;
        uint8_t Periodicity;
        int32_t Interval;
        int16_t Period; // of the server's block
        double From, To;
        std::vector<dsrv::TPackedBar> Sent;
        std::vector<int> Kept;
        const char* Told;
    };
    std::vector<dsrv::TPackedBar> minutes, days, oneStamp;
    for (int m = 0; m < 3 * 1440; ++m) // the day before to the day after, close m
        minutes.push_back(bar(Day - 1 + m / 1440.0, m));
    for (int n = -40; n <= 40; ++n)
        days.push_back(bar(Day + n, n + 40));
    oneStamp = {bar(Day, 1), bar(Day, 2), bar(Day, 1), bar(Day + 1, 3)};
    // Trades of one millisecond past what a stamp holds, with a later trade
    // in the block and without one.
    std::vector<dsrv::TPackedBar> crowd, crowdAlone;
    for (int n = 1; n <= 1200; ++n)
        crowd.push_back(bar(Day + 0.5, n));
    crowdAlone = crowd;
    crowd.push_back(bar(Day + 0.5 + 1 / 86400.0, 5000));
    std::vector<int> crowdKept = closesFrom(1, int(kvt::MaxTicksPerStamp));
    crowdKept.push_back(5000);
    const TCase cases[] = {
        {"an hour of minute bars from three days", hpIntraday, 1, 1, Day + 10 / 24.0, Day + 11 / 24.0, minutes,
         closesFrom(1440 + 599, 1440 + 661), "outside the range"},
        {"a day of minute bars, its end a date", hpIntraday, 1, 1, Day, Day, minutes, closesFrom(1439, 2881),
         "outside the range"},
        {"ten days of daily bars from eighty", hpDaily, 1, 1440, Day, Day + 10, days, closesFrom(39, 51),
         "outside the range"},
        {"two bars of one day and a copy",
         hpDaily,
         1,
         1440,
         Day,
         Day + 2,
         oneStamp,
         {1, 3},
         "1 copies of bars already in it, 1 past what one time stamp may hold"},
        {"1200 trades of one stamp and a later one", hpIntraday, 0, -1, Day + 0.4, Day + 0.6, crowd, crowdKept,
         "200 past what one time stamp may hold"},
        {"1200 trades of one stamp alone", hpIntraday, 0, -1, Day + 0.4, Day + 0.6, crowdAlone,
         closesFrom(1, int(kvt::MaxTicksPerStamp)), "200 past what one time stamp may hold"},
    };
    for (const TCase& c : cases)
        for (bool takesBlocks : {true, false}) {
            SCOPED_TRACE(std::string(c.Why) + (takesBlocks ? ", blocks" : ", at the end"));
            Server.SetHandler(kvt::cmdGetHistoryPartially,
                              [&](dsrv::TSession& s, int32_t, const uint8_t* body, int32_t) {
                                  int32_t id;
                                  std::memcpy(&id, body, 4);
                                  s.Send(id, dsrv::EncodePackedHistory(c.Period, c.Sent));
                                  s.Send(id, nullptr, 0);
                              });
            THistoryParams p{};
            p.Periodicity = c.Periodicity;
            p.Interval = c.Interval;
            p.Range.FromDate = c.From;
            p.Range.ToDate = c.To;
            const size_t lines = host.Journal().size();
            TRecorder r(takesBlocks);
            ASSERT_TRUE(feed2->RequestHistoryPartially(&r, "ALPH", p));
            ASSERT_TRUE(WaitFor([&] { return r.Completed(); }));
            Plugin->Feed->UnregisterListener(&r);
            EXPECT_EQ(Closes(r), c.Kept);
            const std::vector<std::string> journal = host.Journal();
            ASSERT_EQ(journal.size(), lines + 1) << "told once";
            EXPECT_NE(journal.back().find("ALPH"), std::string::npos) << journal.back();
            EXPECT_NE(journal.back().find(c.Told), std::string::npos) << journal.back();
        }
    Plugin->Feed->RemoveHost(&host);
}

// The connection drops in the middle of two answers; the client asks again
// after the next login and the answers start over. The block listener is
// told to forget the cut answer's block before the new answer comes; each
// listener gets one completion.
TEST_F(OnlineHistory, AnAnswerCutByADroppedConnectionStartsOverWithoutDuplicates)
{
    std::atomic<int> calls{0};
    Server.SetHandler(kvt::cmdGetHistoryPartially, [&](dsrv::TSession& s, int32_t, const uint8_t* body, int32_t) {
        int32_t id;
        std::memcpy(&id, body, 4);
        s.Send(id, dsrv::EncodePackedHistory(1440, Bars({3, 4, 5})));
        if (++calls <= 2)
            return; // the first round ends with the connection
        s.Send(id, dsrv::EncodePackedHistory(1440, Bars({1, 2})));
        s.Send(id, nullptr, 0);
    });
    IDataFeed2* feed2 = Supports<IDataFeed2>(Plugin->Feed);
    ASSERT_NE(feed2, nullptr);
    TRecorder blocks(true), plain(false);
    ASSERT_TRUE(feed2->RequestHistoryPartially(&blocks, "ALPH", DailyCount(5)));
    ASSERT_TRUE(Plugin->Feed->RequestHistory(&plain, "BRVO", DailyCount(5)));
    ASSERT_TRUE(WaitFor([&] { return calls == 2 && !blocks.Events().empty(); }));
    Server.DropConnections();
    ASSERT_TRUE(WaitFor([&] { return blocks.Completed() && plain.Completed(); }));
    EXPECT_EQ(blocks.Events(),
              (std::vector<std::string>{"block 5 4 3", "begin", "block 5 4 3", "block 2 1", "completed"}));
    EXPECT_EQ(plain.Events(),
              (std::vector<std::string>{"begin", "bar 1", "bar 2", "bar 3", "bar 4", "bar 5", "end", "completed"}));
    EXPECT_EQ(calls, 4);
    Plugin->Feed->UnregisterListener(&blocks);
    Plugin->Feed->UnregisterListener(&plain);
}

// Answers cut by a dropped connection after their first block and answered
// again after the reconnection with changed and new bars: every listener, in
// blocks or at the end, ends with exactly the server's last answer (a block
// listener is told BeginHistory before it), one bar of each day, and one
// completion. One drop cuts every case's answers.
TEST_F(OnlineHistory, AnAnswerStartedOverLeavesEveryListenerWithTheLastAnswer)
{
    auto bar = [](int day, int close) {
        return dsrv::TPackedBar{45000.0 + day, float(close), float(close), float(close), float(close), 100, 0};
    };
    THistoryParams range{};
    range.Periodicity = hpDaily;
    range.Range.FromDate = 45001;
    range.Range.ToDate = 45010;
    struct TCase {
        const char* Why;
        const char* Symbol;
        THistoryParams Params;
        std::vector<dsrv::TPackedBar> Cut;               // the first block before the drop
        std::vector<std::vector<dsrv::TPackedBar>> Last; // the blocks after it
    };
    const TCase cases[] = {
        {"the newest bar grew meanwhile",
         "GREW",
         DailyCount(5),
         Bars({3, 4, 5}),
         {{bar(3, 3), bar(4, 4), bar(5, 55)}, Bars({1, 2})}},
        {"new bars came meanwhile", "NEWER", DailyCount(5), Bars({8, 9, 10}), {Bars({9, 10, 11, 12, 13})}},
        {"a range whose bars changed",
         "RANGE",
         range,
         Bars({6, 7, 8, 9, 10}),
         {{bar(6, 6), bar(7, 7), bar(8, 88), bar(9, 99), bar(10, 100)}, Bars({1, 2, 3, 4, 5})}},
        {"no bars any more", "GONE", DailyCount(5), Bars({3, 4, 5}), {}},
    };
    const int requests = 2 * int(std::size(cases));
    std::mutex lock;
    int cut = 0; // requests answered on the first connection
    Server.SetHandler(kvt::cmdGetHistoryPartially, [&](dsrv::TSession& s, int32_t, const uint8_t* body, int32_t size) {
        THistoryRequestParams p;
        ASSERT_EQ(size_t(size), sizeof p);
        std::memcpy(&p, body, sizeof p);
        const std::string symbol = ShortString(p.SymbolLength, p.Symbol);
        const TCase* c = std::find_if(std::begin(cases), std::end(cases),
                                      [&](const TCase& k) { return symbol.substr(0, symbol.find('/')) == k.Symbol; });
        ASSERT_NE(c, std::end(cases)) << symbol;
        std::lock_guard guard(lock);
        if (cut < requests) {
            s.Send(p.Id, dsrv::EncodePackedHistory(1440, c->Cut));
            if (++cut == requests)
                s.CloseAfterSent();
            return;
        }
        for (const auto& block : c->Last)
            s.Send(p.Id, dsrv::EncodePackedHistory(1440, block));
        s.Send(p.Id, nullptr, 0);
    });
    IDataFeed2* feed2 = Supports<IDataFeed2>(Plugin->Feed);
    ASSERT_NE(feed2, nullptr);
    std::vector<std::unique_ptr<TDateRecorder>> listeners;
    for (const TCase& c : cases)
        for (const bool takesBlocks : {true, false}) {
            listeners.push_back(std::make_unique<TDateRecorder>(takesBlocks));
            const std::string symbol = std::string(c.Symbol) + (takesBlocks ? "/B" : "/P");
            ASSERT_TRUE(feed2->RequestHistoryPartially(listeners.back().get(), symbol.c_str(), c.Params));
        }
    ASSERT_TRUE(WaitFor(
        [&] { return std::all_of(listeners.begin(), listeners.end(), [](const auto& l) { return l->Completed(); }); }));
    EXPECT_EQ(Server.Accepted(), 2) << "one drop";
    for (size_t i = 0; i < listeners.size(); ++i) {
        const TCase& c = cases[i / 2];
        SCOPED_TRACE(std::string(c.Why) + (i % 2 == 0 ? ", blocks" : ", at the end"));
        std::vector<std::pair<double, double>> last;
        for (const auto& block : c.Last)
            for (const dsrv::TPackedBar& b : block)
                last.emplace_back(b.DateTime, b.Close);
        std::sort(last.begin(), last.end());
        EXPECT_EQ(listeners[i]->Bars(), last);
        const std::vector<std::string> events = listeners[i]->Events();
        EXPECT_EQ(std::count(events.begin(), events.end(), "completed"), 1);
        Plugin->Feed->UnregisterListener(listeners[i].get());
    }
}

// What the server is asked: the periodicity code of each entry point, the
// count form (minus the count, then the sessions) or the range, and the
// symbol cut to 15 characters.
TEST_F(OnlineHistory, RequestsCarryTheCodeTheCountOrRangeAndTheSymbol)
{
    IDataFeed2* feed2 = Supports<IDataFeed2>(Plugin->Feed);
    ASSERT_NE(feed2, nullptr);
    auto params = [](uint8_t periodicity, int32_t interval) {
        THistoryParams p{};
        p.Periodicity = periodicity;
        p.Interval = interval;
        p.RangeKind = rkLastCount;
        p.Count = 600;
        p.CountUnit = 2;
        return p;
    };
    const struct {
        const char* Name;
        bool Partially;
        THistoryParams Params;
        uint16_t Code;
    } cases[] = {
        {"weekly asks for daily bars", false, params(hpWeekly, 1), 1440},
        {"minutes", false, params(hpIntraday, 5), 5},
        {"ticks", false, params(hpIntraday, 0), 65535},
        {"bars of 5 days through IDataFeed2", true, params(hpDaily, 5), 32773},
        {"one day through IDataFeed2", true, params(hpDaily, 1), 1440},
        {"ticks through IDataFeed2", true, params(hpIntraday, 0), 65535},
    };
    TRecorder r(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const size_t before = HistoryRequests().size();
        ASSERT_TRUE(c.Partially ? feed2->RequestHistoryPartially(&r, "ALPH", c.Params)
                                : Plugin->Feed->RequestHistory(&r, "ALPH", c.Params));
        ASSERT_TRUE(WaitFor([&] { return HistoryRequests().size() > before; }));
        const THistoryRequestParams got = HistoryRequests().back();
        const uint16_t code = got.Periodicity;
        EXPECT_EQ(code, c.Code);
        int32_t count = 0, sessions = 0;
        ASSERT_TRUE(HistoryCountForm(got, count, sessions));
        EXPECT_EQ(count, 600);
        EXPECT_EQ(sessions, 2);
    }

    THistoryParams range{};
    range.Periodicity = hpDaily;
    range.Range.FromDate = 45000;
    range.Range.ToDate = 45100.5;
    const size_t before = HistoryRequests().size();
    ASSERT_TRUE(Plugin->Feed->RequestHistory(&r, "ABCDEFGHIJKLMNOPQRST", range));
    ASSERT_TRUE(WaitFor([&] { return HistoryRequests().size() > before; }));
    const THistoryRequestParams got = HistoryRequests().back();
    const double from = got.From; // the record is packed
    EXPECT_EQ(from, 45000);
    EXPECT_EQ(HistoryTo(got), 45100.5);
    EXPECT_EQ(ShortString(got.SymbolLength, got.Symbol), "ABCDEFGHIJKLMNO");
    Plugin->Feed->UnregisterListener(&r);

    THistoryParams none{};
    EXPECT_FALSE(Plugin->Feed->RequestHistory(nullptr, "ALPH", none)) << "no listener, no request";
    EXPECT_FALSE(Plugin->Feed->RequestHistory(&r, "", none)) << "no symbol, no request";
}

// An answer that arrives after its listener cancelled its histories, or
// unregistered, reaches nobody; other requests are answered as usual.
TEST_F(OnlineHistory, AnswersAfterCancelOrUnregisterReachNobody)
{
    std::mutex lock;
    std::vector<int32_t> waiting; // ids not answered yet
    bool answer = false;
    Server.SetHandler(kvt::cmdGetHistoryPartially, [&](dsrv::TSession& s, int32_t, const uint8_t* body, int32_t) {
        int32_t id;
        std::memcpy(&id, body, 4);
        std::lock_guard guard(lock);
        waiting.push_back(id);
        if (!answer)
            return;
        for (int32_t w : waiting) {
            s.Send(w, dsrv::EncodePackedHistory(1440, Bars({1, 2})));
            s.Send(w, nullptr, 0);
        }
        waiting.clear();
    });
    for (const bool unregister : {false, true}) {
        SCOPED_TRACE(unregister ? "unregister" : "cancel");
        {
            std::lock_guard guard(lock);
            answer = false;
        }
        TRecorder gone(false), kept(false);
        ASSERT_TRUE(Plugin->Feed->RequestHistory(&gone, "ALPH", DailyCount(2)));
        ASSERT_TRUE(WaitFor([&] {
            std::lock_guard guard(lock);
            return waiting.size() == 1;
        }));
        if (unregister)
            Plugin->Feed->UnregisterListener(&gone);
        else
            ASSERT_TRUE(Plugin->Feed->CancelHistories(&gone));
        {
            std::lock_guard guard(lock);
            answer = true;
        }
        ASSERT_TRUE(Plugin->Feed->RequestHistory(&kept, "BRVO", DailyCount(2)));
        ASSERT_TRUE(WaitFor([&] { return kept.Completed(); }));
        EXPECT_EQ(kept.Events().size(), 5u);
        EXPECT_TRUE(gone.Events().empty());
        Plugin->Feed->UnregisterListener(&kept);
        Plugin->Feed->UnregisterListener(&gone);
    }
}

// A local API client's daily history (by count, by dates) whose answer the
// data server cuts after its first block and answers again after the
// reconnection with a bar more and changed closes: the client gets the rows
// of the server's last answer, in order, as a later query gets them.
class OnlineHistoryThroughTheApi : public TOnlineFeedTest, public ::testing::WithParamInterface<bool> {};

TEST_P(OnlineHistoryThroughTheApi, AnAnswerStartedOverGivesTheClientTheLastAnswer)
{
    const bool byCount = GetParam();
    TClientApiListener api(Plugin->Feed, 0);
    TApiTestClient c(api.Port());
    const double today = std::floor(NowUTC());
    auto rows = [&](int32_t id) {
        if (byCount)
            c.Send(TDailyCountBackHistoryQueryCommand("ALPH", 800, false, id));
        else
            c.Send(TDailyDateRangeHistoryQueryCommand("ALPH", today - 400, today, false, id));
        std::vector<TApiDailyRow> out;
        const std::optional<TApiFrame> f = c.Read(60000);
        EXPECT_TRUE(f && f->Id == ciDailyHistoryResult && f->RequestId() == id);
        if (f && f->Id == ciDailyHistoryResult) {
            const auto r = f->As<TDailyHistoryResultCommand>();
            out.resize(size_t(r.RowCount()));
            std::memcpy(out.data(), r.Rows(), out.size() * sizeof(TApiDailyRow));
        }
        return out;
    };
    Server.SetHistoryMode(dsrv::hmRestart);
    const std::vector<TApiDailyRow> restarted = rows(1);
    EXPECT_EQ(Server.Accepted(), 2) << "the first answer was cut";
    const std::vector<TApiDailyRow> last = rows(2);
    Server.SetHistoryMode(dsrv::hmNormal);
    EXPECT_EQ(RestartedRowsDiffer(restarted, last), "");
}

INSTANTIATE_TEST_SUITE_P(Forms, OnlineHistoryThroughTheApi, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "ByCount" : "ByDates"; });

} // namespace
