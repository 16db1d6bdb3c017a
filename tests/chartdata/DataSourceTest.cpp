// The chart data source against the test feed: shared buffers, ticks applied
// once, stale answers dropped, the notice queue, buffer lifetimes; real-time
// charts against a feed of the test's own.
#include "chartdata/ChartDataBuffer.h"
#include "chartdata/DataFeedChartDataSource.h"
#include "tests/chartdata/ChartFeeds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using TSource = std::unique_ptr<TDataFeedChartDataSource>;

TSource NewSource()
{
    TestApplication();
    auto S = std::make_unique<TDataFeedChartDataSource>();
    S->SetTimeZone(1000);
    return S;
}

int BufferBars(const TChartDataBufferHandle& B)
{
    if (!B)
        return -1;
    std::lock_guard<std::recursive_mutex> Guard(B->Lock());
    return B->Count();
}

std::vector<double> BufferCloses(const TChartDataBufferHandle& B)
{
    std::lock_guard<std::recursive_mutex> Guard(B->Lock());
    return std::vector<double>(B->Close.begin(), B->Close.begin() + B->Count());
}

// The test feed answers symbol-information requests from its thread even
// for listeners that unregistered: its queue is run dry before the sources
// it may call go. Declared after the sources, so it runs before they die.
struct TSettleFeed {
    TTestFeedPlugin& Feed;
    ~TSettleFeed() { Feed.Settle(); }
};

int Occurrences(const std::string& Log, const std::string& Line)
{
    int N = 0;
    for (size_t At = Log.find(Line); At != std::string::npos; At = Log.find(Line, At + 1))
        ++N;
    return N;
}

} // namespace

TEST(ChartDataBuffer, FindServesOnlyBuffersThatReachTheRequest)
{
    const int Before = TChartDataBuffer::BufferCount();
    TChartDataBufferHandle B = TChartDataBuffer::Create({"feed", "MRVT", 100, 200, cpDaily, 0});
    TChartDataBufferHandle Minutes = TChartDataBuffer::Create({"feed", "MRVT", 100, 200, cpIntraday, 5});
    EXPECT_EQ(TChartDataBuffer::BufferCount(), Before + 2);
    struct {
        const char* Why;
        TChartDataBuffer::TKey Key;
        TChartDataBufferHandle Found;
    } Cases[] = {
        {"inside the range", {"FEED", "mrvt", 150, 180, cpDaily, 0}, B},
        {"to its last date", {"feed", "MRVT", 100, 200, cpDaily, 0}, B},
        {"beyond its last date", {"feed", "MRVT", 150, 250, cpDaily, 0}, nullptr},
        {"before its first date", {"feed", "MRVT", 90, 180, cpDaily, 0}, nullptr},
        {"another periodicity", {"feed", "MRVT", 150, 180, cpWeekly, 0}, nullptr},
        {"another symbol", {"feed", "IVR", 150, 180, cpDaily, 0}, nullptr},
        {"the same interval", {"feed", "MRVT", 150, 180, cpIntraday, 5}, Minutes},
        {"another interval", {"feed", "MRVT", 150, 180, cpIntraday, 1}, nullptr},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(TChartDataBuffer::Find(C.Key), C.Found) << C.Why;

    // Ticks keep a buffer current: then it serves any last date.
    int Source = 0;
    B->Attach(&Source, nullptr);
    B->SetLive(&Source, true);
    EXPECT_EQ(TChartDataBuffer::Find({"feed", "MRVT", 150, 65535, cpDaily, 0}), B);
    B->Detach(&Source);
    EXPECT_EQ(TChartDataBuffer::Find({"feed", "MRVT", 150, 65535, cpDaily, 0}), nullptr);
}

TEST(ChartDataBuffer, OnlyTheFirstLiveSourceAppliesTicks)
{
    TChartDataBufferHandle Held = TChartDataBuffer::Create({"feed", "MRVT", 0, 0, cpDaily, 0});
    TChartDataBuffer& B = *Held;
    int A = 0, C = 0, Changes = 0;
    B.Attach(&A, [&](TDateTime, TDateTime) { ++Changes; });
    B.Attach(&C, [&](TDateTime, TDateTime) { ++Changes; });
    EXPECT_FALSE(B.ApplyTick(&A, 45000, 10, 5, NAN)) << "nobody follows ticks yet";
    B.SetLive(&C, true);
    B.SetLive(&A, true);
    EXPECT_FALSE(B.ApplyTick(&C, 45000, 10, 5, NAN)) << "the first attached live source applies";
    EXPECT_TRUE(B.ApplyTick(&A, 45000, 10, 5, NAN));
    EXPECT_TRUE(B.ApplyTick(&A, 45000, 12, 5, NAN));
    EXPECT_TRUE(B.ApplyTick(&A, 45000, 9, 0, 1000)); // a day's total replaces the sum
    EXPECT_EQ(Changes, 6) << "every attached source hears of each applied tick";
    ASSERT_EQ(B.Count(), 1);
    EXPECT_EQ(B.Open[0], 10);
    EXPECT_EQ(B.High[0], 12);
    EXPECT_EQ(B.Low[0], 9);
    EXPECT_EQ(B.Close[0], 9);
    EXPECT_EQ(B.Volume[0], 1000);
    B.Detach(&A);
    EXPECT_TRUE(B.ApplyTick(&C, 45001, 11, 7, NAN)) << "the next live source takes over";
    EXPECT_EQ(B.Count(), 2);
    EXPECT_EQ(B.Volume[1], 7);
}

// Two charts of one symbol with the feed's thread sending ticks while the
// GUI thread reads the bars: one history request, one buffer, and every
// tick in it once.
TEST(DataFeedChartDataSource, TwoChartsShareOneBufferAndEachTickLandsOnce)
{
    TRegisteredTestFeed Feed;
    const int Before = TChartDataBuffer::BufferCount();
    {
        TSource A = NewSource(), B = NewSource();
        TSettleFeed Settle{Feed};
        A->RequestHistory(Feed.Name(), "MRVT", false, 5, 0, 65535, cpTicks, 0, false);
        ASSERT_TRUE(WaitFor([&] { return A->Live(); }));
        ASSERT_EQ(BufferBars(A->Buffer()), 5);
        Feed.TakeLog();

        B->RequestHistory(Feed.Name(), "MRVT", false, 5, 0, 65535, cpTicks, 0, false);
        EXPECT_EQ(B->Buffer(), A->Buffer());
        EXPECT_TRUE(B->Live()) << "served from the cache at once";
        EXPECT_EQ(Occurrences(Feed.TakeLog(), "history MRVT"), 0) << "the second chart asks the feed for nothing";
        EXPECT_EQ(A->Buffer()->RefCount(), 3) << "the two charts and the handle asked";

        int Emitted = 0;
        Feed.Command("ticks MRVT 300 1");
        ASSERT_TRUE(WaitFor([&] {
            // The GUI thread reads while the feed thread appends.
            A->EnumBars(false, cpTicks, -1, [&](TDateTime, double, double, double, double, double, double) { ++Emitted; }, 0);
            return BufferBars(A->Buffer()) >= 305;
        }));
        Feed.Settle();
        WaitFor([&] { return A->QueuedNotices() == 0 && B->QueuedNotices() == 0; });
        EXPECT_EQ(BufferBars(A->Buffer()), 305) << "each tick once, though two charts received it";
        const std::vector<double> Closes = BufferCloses(A->Buffer());
        for (int I = 0; I < 300; ++I)
            ASSERT_EQ(Closes[5 + I], 1 + I);

        Feed.Settle();
        A.reset();
        EXPECT_EQ(B->Buffer()->RefCount(), 2) << "the remaining chart and the handle asked";
        Feed.Command("ticks MRVT 10 1000");
        ASSERT_TRUE(WaitFor([&] { return BufferBars(B->Buffer()) == 315; })) << "the remaining chart takes over";
    }
    EXPECT_EQ(TChartDataBuffer::BufferCount(), Before) << "buffers go with their last chart";
}

// Volume of a daily bar: trade volumes add up once, a day's total replaces
// them, and a second chart of the symbol changes nothing of that.
TEST(DataFeedChartDataSource, DailyVolumeIsCountedOnce)
{
    TRegisteredTestFeed Feed;
    TSource A = NewSource(), B = NewSource();
    TSettleFeed Settle{Feed};
    for (auto* S : {A.get(), B.get()}) {
        S->RequestHistory(Feed.Name(), "MRVT", false, 0, 45000, 45009, cpDaily, 0, false);
        ASSERT_TRUE(WaitFor([&] { return S->Live(); }));
    }
    ASSERT_EQ(A->Buffer(), B->Buffer());
    for (auto* S : {A.get(), B.get()}) // what the feed does for each of its listeners
        for (double Volume : {100.0, 250.0})
            S->ReceiveTick(Feed.Feed, "MRVT", 1, Trade(45010.5, 7, Volume));
    ASSERT_EQ(BufferBars(A->Buffer()), 11);
    EXPECT_EQ(A->Buffer()->Volume[10], 350);
    TTickData Total = Trade(45010.6, 8, 50);
    Total.TotalVolume = 5000;
    A->ReceiveTick(Feed.Feed, "MRVT", 1, Total);
    B->ReceiveTick(Feed.Feed, "MRVT", 1, Total);
    EXPECT_EQ(A->Buffer()->Volume[10], 5000);
    EXPECT_EQ(A->GetVolume(), 5000);
    EXPECT_EQ(B->GetLast(), 8);
}

// Answers for the symbol a chart showed before reach nothing of the new one.
TEST(DataFeedChartDataSource, ChangingTheSymbolDropsAnswersForTheOldOne)
{
    TRegisteredTestFeed Feed;
    TSource A = NewSource();
    TSettleFeed Settle{Feed};
    A->RequestHistory(Feed.Name(), "MRVT", false, 400, 0, 65535, cpTicks, 0, false);
    // The feed thread is sending MRVT's 400 bars while the chart changes.
    A->RequestHistory(Feed.Name(), "IVR", false, 3, 0, 65535, cpTicks, 0, false);
    Feed.Command("ticks MRVT 50 1000");
    ASSERT_TRUE(WaitFor([&] { return A->Live(); }));
    Feed.Settle();
    // In-flight answers that a feed may still deliver after the change.
    A->BeginHistory(Feed.Feed, "MRVT");
    THistoryData Bar{};
    Bar.DateTime = 46000;
    Bar.Close = 999;
    A->ReceiveHistory(Feed.Feed, "MRVT", Bar);
    A->EndHistory(Feed.Feed, "MRVT");
    A->HistoryCompleted(Feed.Feed, "MRVT");
    A->ReceiveTick(Feed.Feed, "MRVT", 1, Trade(46000, 999, 1));
    TSymbolInfo Info{};
    A->ReceiveSymbolInfo(Feed.Feed, "MRVT", Info, 0);
    A->DrainNotices();

    EXPECT_EQ(A->GetSymbol(), "IVR");
    EXPECT_EQ(BufferBars(A->Buffer()), 3);
    EXPECT_EQ(BufferCloses(A->Buffer()), (std::vector<double>{100, 101, 102}));
    EXPECT_EQ(A->GetLast(), 0);
    EXPECT_NE(A->GetDataState(), 2) << "MRVT's unknown-symbol answer is not IVR's";

    // IVR's own ticks land.
    A->ReceiveTick(Feed.Feed, "ivr", 1, Trade(46000, 55, 1));
    EXPECT_EQ(BufferBars(A->Buffer()), 4);
}

// Notices wait in one queue; a timer round delivers all of them, in order,
// and a storm of ticks does not make the queue grow.
TEST(DataFeedChartDataSource, NoticesAreDrainedCompletelyInOrder)
{
    TRegisteredTestFeed Feed;
    TSource A = NewSource();
    TSettleFeed Settle{Feed};
    std::vector<std::string> Events;
    A->OnDataLoading = [&](TChartDataSource*) { Events.push_back("loading"); };
    A->OnDataLoaded = [&](TChartDataSource*, TDateTime From) { Events.push_back("loaded " + std::to_string(From)); };
    A->OnInfoChanged = [&](TChartDataSource*) { Events.push_back("info"); };
    A->OnNewTick = [&](TChartDataSource*) { Events.push_back("tick"); };
    A->OnNewPeriod = [&](TChartDataSource*) { Events.push_back("period"); };
    int Changed = 0;
    A->OnChanged = [&](TDataFeedChartDataSource*) { ++Changed; };

    A->RequestHistory(Feed.Name(), "MRVT", false, 0, 45000, 45009, cpDaily, 0, false);
    ASSERT_TRUE(WaitFor([&] { return A->Live(); }));
    WaitFor([&] { return A->QueuedNotices() == 0; });
    Events.clear();
    Changed = 0;

    A->ReceiveTick(Feed.Feed, "MRVT", 1, Trade(45009.5, 7, 1));     // the last bar changes
    A->ReceiveTick(Feed.Feed, "MRVT", 1, Trade(45010.5, 8, 1));     // a new day
    for (int I = 0; I < 1000; ++I)
        A->ReceiveTick(Feed.Feed, "MRVT", 1, Trade(45010.5, 8 + I % 3, 1));
    EXPECT_LE(A->QueuedNotices(), 3);
    A->DrainNotices();
    EXPECT_EQ(A->QueuedNotices(), 0);
    EXPECT_EQ(Events, (std::vector<std::string>{"loaded " + std::to_string(45009.0), "tick", "period"}));
    EXPECT_EQ(Changed, 1);
}

// A chart that goes while its history loads leaves no buffer behind.
TEST(DataFeedChartDataSource, DestroyedWhileLoadingReleasesItsBuffers)
{
    TRegisteredTestFeed Feed;
    const int Before = TChartDataBuffer::BufferCount();
    {
        TSource A = NewSource();
        TSettleFeed Settle{Feed};
        A->RequestHistory(Feed.Name(), "MRVT", false, 0, 45000, 45009, cpDaily, 0, false);
        ASSERT_TRUE(WaitFor([&] { return A->Live(); }));
        // A reload into a new buffer while the old one is shown.
        A->RequestHistory(Feed.Name(), "MRVT", false, 5000, 0, 65535, cpIntraday, 5, true);
        A->BeginHistory(Feed.Feed, "MRVT");
    }
    Feed.Settle();
    EXPECT_EQ(TChartDataBuffer::BufferCount(), Before);
}

// A hold keeps a chart's bars for the next chart of the same data after the
// first one went; the bars go with the hold.
TEST(DataFeedChartDataSource, AHoldKeepsTheBarsAfterTheirChartWent)
{
    TRegisteredTestFeed Feed;
    const int Before = TChartDataBuffer::BufferCount();
    TChartDataHold Hold;
    int Bars = 0;
    {
        TSource A = NewSource();
        TSettleFeed Settle{Feed};
        A->RequestHistory(Feed.Name(), "MRVT", false, 0, 45000, 45009, cpDaily, 0, false);
        ASSERT_TRUE(WaitFor([&] { return A->Live(); }));
        Bars = BufferBars(A->Buffer());
        ASSERT_GT(Bars, 0);
        Hold = A->HoldData();
        ASSERT_TRUE(Hold);
    }
    Feed.Settle();
    EXPECT_EQ(TChartDataBuffer::BufferCount(), Before + 1);
    {
        TSource B = NewSource();
        TSettleFeed Settle{Feed};
        Feed.TakeLog();
        B->RequestHistory(Feed.Name(), "MRVT", false, 0, 45000, 45009, cpDaily, 0, false);
        EXPECT_EQ(BufferBars(B->Buffer()), Bars) << "served from the held bars";
        EXPECT_EQ(Occurrences(Feed.TakeLog(), "history MRVT"), 0);
        Hold.reset();
        EXPECT_EQ(BufferBars(B->Buffer()), Bars) << "still shown by the second chart";
    }
    Feed.Settle();
    EXPECT_EQ(TChartDataBuffer::BufferCount(), Before);
}

TEST(DataFeedChartDataSource, AnUnknownProviderFallsBackToTheOnlineFeed)
{
    TRegisteredTestFeed Feed;
    TDataFeedChartDataSource::FallbackFeed = [&] { return Feed.Feed; };
    TSource A = NewSource();
    TSettleFeed Settle{Feed};
    A->SetSymbol("{00000000-0000-0000-0000-000000000000}", "MRVT");
    EXPECT_EQ(A->GetProvider(), Feed.Name());
    TDataFeedChartDataSource::FallbackFeed = nullptr;
    TSource B = NewSource();
    B->RequestHistory("no such feed", "MRVT", false, 5, 0, 65535, cpDaily, 0, false);
    EXPECT_EQ(B->GetDataState(), 2);
}

// Charts in real-time mode show the trades from the first one on, each at
// its own time in the buffer they share, and hear of a new period only when
// one of their own bars begins.
TEST(DataFeedChartDataSource, RealTimeChartsBuildTheirBarsFromTrades)
{
    TestApplication();
    TStampsFeed Feed;
    const std::string Provider = GUIDToString(Feed.Ident());
    TSource Minutes = NewSource(), Ticks = NewSource();
    Minutes->RequestHistory(Provider, "XYZ", true, 0, 0, 65535, cpIntraday, 5, false);
    Ticks->RequestHistory(Provider, "XYZ", true, 0, 0, 65535, cpTicks, 0, false);
    EXPECT_EQ(Minutes->Buffer(), Ticks->Buffer());
    int MinutePeriods = 0, TickPeriods = 0;
    Minutes->OnNewPeriod = [&](TChartDataSource*) { ++MinutePeriods; };
    Ticks->OnNewPeriod = [&](TChartDataSource*) { ++TickPeriods; };

    const TDateTime Ten = EncodeDate(2026, 12, 14) + 10.0 / 24, Second = 1.0 / 86400;
    const struct {
        TDateTime Date;
        double Price, Volume;
    } Trades[] = {{Ten + 10 * Second, 10, 1},
                  {Ten + 80 * Second, 11, 2},
                  {Ten + 290 * Second, 9, 3},
                  {Ten + 330 * Second, 12, 4}};
    for (const auto& T : Trades) {
        Feed.DispatchTick("XYZ", Trade(T.Date, T.Price, T.Volume));
        Minutes->DrainNotices();
        Ticks->DrainNotices();
    }
    EXPECT_EQ(MinutePeriods, 1) << "only the last trade begins a five-minute bar";
    EXPECT_EQ(TickPeriods, 3) << "every trade after the first is a bar of a tick chart";

    struct TGot {
        TDateTime Date;
        double Open, High, Low, Close, Volume;
    };
    auto Bars = [](TDataFeedChartDataSource& S, TChartPeriodicity P, int Interval) {
        std::vector<TGot> Out;
        S.EnumBars(
            true, P, -1,
            [&](TDateTime D, double O, double C, double H, double L, double V, double) {
                Out.push_back({D, O, H, L, C, V});
            },
            Interval);
        return Out;
    };
    const std::vector<TGot> Five = Bars(*Minutes, cpIntraday, 5);
    ASSERT_EQ(Five.size(), 2u);
    EXPECT_NEAR(Five[0].Date, Ten + 5.0 / 1440, 1e-9);
    EXPECT_EQ(Five[0].Open, 10);
    EXPECT_EQ(Five[0].High, 11);
    EXPECT_EQ(Five[0].Low, 9);
    EXPECT_EQ(Five[0].Close, 9);
    EXPECT_EQ(Five[0].Volume, 6);
    EXPECT_NEAR(Five[1].Date, Ten + 10.0 / 1440, 1e-9);
    EXPECT_EQ(Five[1].Close, 12);
    const std::vector<TGot> Each = Bars(*Ticks, cpTicks, 0);
    ASSERT_EQ(Each.size(), 4u);
    for (size_t I = 0; I < 4; ++I) {
        EXPECT_NEAR(Each[I].Date, Trades[I].Date, 1e-9) << "a trade keeps its own time";
        EXPECT_EQ(Each[I].Volume, Trades[I].Volume);
    }
    EXPECT_EQ(Minutes->GetDataState(), 1);
    EXPECT_TRUE(Minutes->GetQuoteLoaded());
}

// A trade older than the last ones (a busy feed's ticks come nearly in
// order) goes in its place in the real-time buffer, after the trades of its
// own time, and the charts hear of the bars from it on.
TEST(DataFeedChartDataSource, ALateTradeGoesInItsPlaceAndTheChartsReadFromIt)
{
    TestApplication();
    TStampsFeed Feed;
    const std::string Provider = GUIDToString(Feed.Ident());
    TSource Ticks = NewSource();
    Ticks->RequestHistory(Provider, "XYZ", true, 0, 0, 65535, cpTicks, 0, false);
    std::vector<TDateTime> Loaded;
    Ticks->OnDataLoaded = [&](TChartDataSource*, TDateTime From) { Loaded.push_back(From); };

    const TDateTime Ten = EncodeDate(2026, 12, 14) + 10.0 / 24, Second = 1.0 / 86400;
    const struct {
        double Seconds, Price;
    } Trades[] = {{1, 10}, {2, 11}, {4, 12}, {5, 13}, {2, 14}, {3, 15}, {6, 16}};
    for (size_t I = 0; I < std::size(Trades); ++I) {
        // The charts have read the trades in order before the late one.
        if (I == 4) {
            Ticks->DrainNotices();
            Loaded.clear();
        }
        Feed.DispatchTick("XYZ", Trade(Ten + Trades[I].Seconds * Second, Trades[I].Price, 1));
    }
    Ticks->DrainNotices();
    EXPECT_EQ(BufferCloses(Ticks->Buffer()), (std::vector<double>{10, 11, 14, 15, 12, 13, 16}))
        << "in time order, a late trade after those of its own time";
    ASSERT_FALSE(Loaded.empty());
    EXPECT_NEAR(*std::min_element(Loaded.begin(), Loaded.end()), Ten + 2 * Second, 1e-9)
        << "the charts read again from the late trade on";
}

// A flood of trades leaves a tick buffer with the newest MaxTicks of them,
// dated apart in the order they came however many share a millisecond, and
// the charts read it again whole once the oldest went.
TEST(DataFeedChartDataSource, ATickBufferKeepsTheNewestTradesEachAtATimeOfItsOwn)
{
    TestApplication();
    TStampsFeed Feed;
    const std::string Provider = GUIDToString(Feed.Ident());
    TSource Ticks = NewSource();
    Ticks->RequestHistory(Provider, "XYZ", true, 0, 0, 65535, cpTicks, 0, false);
    std::vector<TDateTime> Loaded;
    Ticks->OnDataLoaded = [&](TChartDataSource*, TDateTime From) { Loaded.push_back(From); };
    Ticks->DrainNotices();
    Loaded.clear();

    const TDateTime Ten = EncodeDate(2026, 12, 14) + 10.0 / 24, Ms = 1.0 / 86400000;
    const int Limit = TChartDataBuffer::MaxTicks, Sent = Limit + Limit / 8 + 1;
    for (int I = 0; I < Sent; ++I) {
        // Twenty trades a millisecond, one in fifty a second late.
        const TDateTime At = Ten + (I / 20) * Ms - (I % 50 == 25 ? 1000 * Ms : 0);
        Feed.DispatchTick("XYZ", Trade(At, 1 + I % 1000 * 0.01, 1));
        if (I % 20000 == 0)
            Ticks->DrainNotices();
    }
    Ticks->DrainNotices();
    const TChartDataBufferHandle B = Ticks->Buffer();
    std::lock_guard<std::recursive_mutex> Guard(B->Lock());
    ASSERT_EQ(B->Count(), Limit);
    EXPECT_DOUBLE_EQ(B->Close[Limit - 1], 1 + (Sent - 1) % 1000 * 0.01) << "the last trade ends the buffer";
    for (int I = 1; I < B->Count(); ++I) {
        ASSERT_GT(B->Dates[I], B->Dates[I - 1]) << "trade " << I << " shares its time";
    }
    EXPECT_LT((B->Dates[Limit - 1] - (Ten + (Sent - 1) / 20 * Ms)) * 86400, 0.001)
        << "seconds the last trade moved on";
    EXPECT_NE(std::find(Loaded.begin(), Loaded.end(), -1), Loaded.end()) << "the charts read the buffer again";
}

// The caption's description and identifier never wait for the data lock,
// which a feed thread holds while it works on the bars: here a tick is held
// up halfway through, under that lock, until the caption was read.
TEST(DataFeedChartDataSource, TheCaptionsNamesNeverWaitForTheDataLock)
{
    TestApplication();
    TStampsFeed Feed;
    const char Description[] = "Held Corp.";
    std::memcpy(Feed.Info.Description, Description, sizeof Description);
    std::memcpy(Feed.Info.Ident, "XYZ", 4);
    const std::string Provider = GUIDToString(Feed.Ident());
    TSource Ticks = NewSource();
    Ticks->RequestHistory(Provider, "XYZ", true, 0, 0, 65535, cpTicks, 0, false);
    ASSERT_EQ(Ticks->GetDescription(), Description);

    std::mutex M;
    std::condition_variable Changed;
    bool Holding = false, Released = false;
    const TChartDataBufferHandle Bars = Ticks->Buffer();
    ASSERT_TRUE(Bars);
    int Holder = 0;
    Bars->Attach(&Holder, [&](TDateTime, TDateTime) {
        std::unique_lock<std::mutex> Lock(M);
        Holding = true;
        Changed.notify_all();
        Changed.wait(Lock, [&] { return Released; });
    });
    std::thread FeedThread([&] { Feed.DispatchTick("XYZ", Trade(EncodeDate(2026, 12, 14), 10, 1)); });
    {
        std::unique_lock<std::mutex> Lock(M);
        Changed.wait(Lock, [&] { return Holding; });
    }
    // The feed thread holds the data lock now. The bound only keeps a
    // caption that waits from holding the test for good.
    auto Names = std::async(std::launch::async, [&] { return Ticks->GetDescription() + "|" + Ticks->GetIdent(); });
    const bool Answered = Names.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    {
        std::lock_guard<std::mutex> Lock(M);
        Released = true;
    }
    Changed.notify_all();
    FeedThread.join();
    Bars->Detach(&Holder);
    EXPECT_TRUE(Answered) << "the caption waited for the feed thread";
    EXPECT_EQ(Names.get(), "Held Corp.|XYZ");
}
