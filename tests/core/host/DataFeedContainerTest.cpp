// The container over the test feed plug-in: data sent from the feed's own
// thread arrives on the GUI thread, in order, batched by the timers.
#include "tests/feedkit/TestFeedPlugin.h"

#include "tests/TempFolder.h"

#include "core/ApplicationData.h"
#include "core/MainDataModule.h"
#include "core/TimeSyncService.h"
#include "core/api/FeedClientService.h"
#include "core/host/DataFeedContainer.h"
#include "core/host/FeedRegistry.h"
#include "platform/Exception.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>

#include <cmath>

namespace {

class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApplication();
        Plugin = std::make_unique<TTestFeedPlugin>();
        RegisterDataFeed(Plugin->Feed);
        Feed = Plugin->Name();
    }
    void TearDown() override
    {
        if (Plugin) {
            UnregisterDataFeed(Plugin->Feed);
            Plugin.reset();
        }
    }

    static bool OnGuiThread() { return QThread::currentThread() == TestApplication().thread(); }

    std::unique_ptr<TTestFeedPlugin> Plugin;
    std::string Feed;
};

TEST_F(ContainerTest, TicksLevelsAndResetsArriveOnTheGuiThreadInOrderOneBatchPerRound)
{
    TDataFeedContainer c;
    std::vector<std::string> ticks, book;
    std::vector<int> tickRounds;
    int rounds = 0; // advanced by a zero-delay timer after every delivered tick
    QObject scope;  // the timers' context: none of them runs after this frame
    bool allOnGui = true;
    c.OnReceiveTick = [&](TDataFeedContainer* s, const std::string& df, const std::string& id, bool exists,
                          const TTickData& t) {
        allOnGui = allOnGui && OnGuiThread() && s == &c && df == Feed && exists;
        ticks.push_back(id + " " + std::to_string(static_cast<int>(t.Last)));
        tickRounds.push_back(rounds);
        QTimer::singleShot(0, &scope, [&] { ++rounds; });
    };
    c.OnReceiveBidAsk = [&](TDataFeedContainer*, const std::string&, const std::string& id, int index,
                            const TBidAsk& d) {
        allOnGui = allOnGui && OnGuiThread();
        book.push_back(id + " " + std::to_string(index) + " " + std::to_string(static_cast<int>(d.Price)));
    };
    c.OnReceiveBidAskReset = [&](TDataFeedContainer*, const std::string&, const std::string& id, int index,
                                 const TBidAsk& d) {
        book.push_back(id + " reset " + std::to_string(index) + " " + std::to_string(static_cast<int>(d.Price)));
    };
    ASSERT_TRUE(c.RequestTick(Feed, "MRVT"));
    ASSERT_TRUE(c.RequestBidAsk(Feed, "MRVT"));

    Plugin->Command("ticks MRVT 50 1");
    Plugin->Command("level MRVT 0 10");
    Plugin->Command("reset MRVT");
    Plugin->Command("level MRVT 1 11");
    Plugin->Settle();
    EXPECT_EQ(c.QueuedTicks(), 50); // queued, nothing fired outside the event loop
    EXPECT_EQ(c.QueuedBidAsks(), 2) << "the reset cleared the level that waited before it";
    ASSERT_TRUE(WaitFor([&] { return ticks.size() == 50 && book.size() == 2; }));

    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(ticks[i], "MRVT " + std::to_string(i + 1));
    EXPECT_EQ(tickRounds, std::vector<int>(50, 0)); // all fifty fired in one timer round
    EXPECT_EQ(book, (std::vector<std::string>{"MRVT reset -1 0", "MRVT 1 11"}));
    EXPECT_TRUE(allOnGui);

    // A later tick arrives in a later round, after the earlier ones.
    Plugin->Command("ticks MRVT 1 99");
    ASSERT_TRUE(WaitFor([&] { return ticks.size() == 51; }));
    EXPECT_EQ(ticks.back(), "MRVT 99");
    EXPECT_GT(tickRounds.back(), 0);
}

TEST_F(ContainerTest, MergedTicksLeaveOneLatestTickPerSymbolAndRound)
{
    TDataFeedContainer c;
    c.SetMergeTicks(true);
    std::vector<std::string> ticks;
    c.OnReceiveTick = [&](TDataFeedContainer*, const std::string&, const std::string& id, bool, const TTickData& t) {
        ticks.push_back(id + " " + std::to_string(static_cast<int>(t.Last)));
    };
    ASSERT_TRUE(c.RequestTick(Feed, "MRVT"));
    ASSERT_TRUE(c.RequestTick(Feed, "ORVA"));
    Plugin->Command("ticks MRVT 50 1");
    Plugin->Command("ticks ORVA 3 500");
    Plugin->Command("ticks MRVT 2 900");
    Plugin->Settle();
    EXPECT_EQ(c.QueuedTicks(), 2); // a flood waits as one tick per symbol
    c.DrainTicks();
    EXPECT_EQ(ticks, (std::vector<std::string>{"MRVT 901", "ORVA 502"}));
    Plugin->Command("ticks MRVT 1 7");
    ASSERT_TRUE(WaitFor([&] { return ticks.size() == 3; }));
    EXPECT_EQ(ticks.back(), "MRVT 7");
}

// A window that falls behind a flood is handed the newest ticks of the
// bound, in order; what waits for it stays bounded and the rest is counted.
TEST_F(ContainerTest, ARoundHandsAtMostItsLimitOfTheNewestTicksAndCountsTheRest)
{
    TDataFeedContainer c;
    c.SetTickLimit(1000);
    std::vector<int> ticks;
    c.OnReceiveTick = [&](TDataFeedContainer*, const std::string&, const std::string&, bool, const TTickData& t) {
        ticks.push_back(static_cast<int>(t.Last));
    };
    ASSERT_TRUE(c.RequestTick(Feed, "MRVT"));
    Plugin->Command("ticks MRVT 5500 1");
    Plugin->Settle();
    EXPECT_LE(c.QueuedTicks(), 2000);
    c.DrainTicks();
    ASSERT_EQ(ticks.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(ticks[size_t(i)], 4501 + i);
    EXPECT_EQ(c.DroppedTicks(), 4500u);
    // A round within the bound loses nothing.
    Plugin->Command("ticks MRVT 3 7");
    Plugin->Settle();
    c.DrainTicks();
    EXPECT_EQ(ticks.size(), 1003u);
    EXPECT_EQ(c.DroppedTicks(), 4500u);
}

TEST_F(ContainerTest, TheFeedsWordThatASymbolDoesNotExistReachesNoWindow)
{
    // It carries no values for a window to show.
    TDataFeedContainer c;
    std::vector<std::string> ticks;
    c.OnReceiveTick = [&](TDataFeedContainer*, const std::string&, const std::string& id, bool exists,
                          const TTickData& t) {
        ticks.push_back(id + " " + std::to_string(static_cast<int>(t.Last)) + (exists ? "" : " not existing"));
    };
    ASSERT_TRUE(c.RequestTick(Feed, "NOPE"));
    Plugin->Command("unknown NOPE");
    Plugin->Command("ticks NOPE 1 5");
    ASSERT_TRUE(WaitFor([&] { return !ticks.empty(); }));
    EXPECT_EQ(ticks, std::vector<std::string>{"NOPE 5"});
}

TEST_F(ContainerTest, HistoryArrivesInPartsAndIsDeliveredWholeWithItsOwnCompletion)
{
    TDataFeedContainer c;
    std::vector<std::string> events;
    std::map<std::string, std::vector<double>> bars;
    c.BeforeReceiveHistory = [&](auto*, const std::string&, const std::string& s) { events.push_back("before " + s); };
    c.AfterReceiveHistory = [&](auto*, const std::string&, const std::string& s) { events.push_back("after " + s); };
    c.OnReceiveHistory = [&](auto*, const std::string& df, const std::string& id, const THistoryData& bar) {
        EXPECT_EQ(df, Feed);
        bars[id].push_back(+bar.Close);
    };
    c.OnHistoryCompleted = [&](auto*, const std::string&, const std::string& s) {
        events.push_back("completed " + s + " " + std::to_string(bars[s].size()));
    };
    THistoryParams p{};
    p.Periodicity = hpDaily;
    p.RangeKind = rkLastCount;
    p.Count = 10;
    ASSERT_TRUE(c.RequestHistory(Feed, "MRVT", p));
    p.Count = 7;
    ASSERT_TRUE(c.RequestHistory(Feed, "IVR", p));
    ASSERT_TRUE(WaitFor([&] { return events.size() == 6; }));
    EXPECT_EQ(events, (std::vector<std::string>{"before MRVT", "after MRVT", "completed MRVT 10", "before IVR",
                                                "after IVR", "completed IVR 7"}));
    ASSERT_EQ(bars["MRVT"].size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(bars["MRVT"][i], 100 + i); // oldest first, every part in order
}

// Every book level and reset the container fires, as "<ident> <side>
// <index> <volume>" and "<ident> reset".
void RecordBooks(TDataFeedContainer& c, std::vector<std::string>& book)
{
    c.OnReceiveBidAsk = [&book](auto*, const std::string&, const std::string& id, int index, const TBidAsk& d) {
        book.push_back(id + (d.IsBid ? " bid " : " ask ") + std::to_string(index) + " " +
                       std::to_string(static_cast<int>(d.Volume)));
    };
    c.OnReceiveBidAskReset = [&book](auto*, const std::string&, const std::string& id, int, const TBidAsk&) {
        book.push_back(id + " reset");
    };
}

// Full books far faster than the GUI thread's rounds: each book waits as one
// state, its latest, whatever came; a reset clears what waited for its book
// only, and the round ends once for the windows to redraw.
TEST_F(ContainerTest, AFloodOfFullBooksWaitsAsOneStatePerBookAndARoundDeliversItOnce)
{
    TDataFeedContainer c;
    std::vector<std::string> book;
    RecordBooks(c, book);
    int rounds = 0;
    c.AfterReceiveBidAsks = [&](auto*) { ++rounds; };
    ASSERT_TRUE(c.RequestBidAsk(Feed, "MRVT"));
    ASSERT_TRUE(c.RequestBidAsk(Feed, "ORVA"));
    Plugin->Command("books MRVT 5000");
    Plugin->Command("books ORVA 2");
    Plugin->Settle();
    EXPECT_EQ(c.QueuedBidAsks(), 40) << "ten levels a side of two books";
    c.DrainBidAsks();
    ASSERT_EQ(book.size(), 40u);
    EXPECT_EQ(book[0], "MRVT bid 0 5099") << "the latest of 5,000 books, the bid first";
    EXPECT_EQ(book[1], "MRVT ask 0 5099");
    EXPECT_EQ(book[19], "MRVT ask 9 5999");
    EXPECT_EQ(book[20], "ORVA bid 0 101");
    EXPECT_EQ(rounds, 1);

    book.clear();
    Plugin->Command("books MRVT 3");
    Plugin->Command("level ORVA 0 5");
    Plugin->Command("reset MRVT");
    Plugin->Command("level MRVT 2 42");
    Plugin->Settle();
    c.DrainBidAsks();
    EXPECT_EQ(book, (std::vector<std::string>{"MRVT reset", "MRVT bid 2 100", "ORVA bid 0 100"}));
    EXPECT_EQ(rounds, 2);
    c.DrainBidAsks();
    EXPECT_EQ(rounds, 2) << "a round with nothing to deliver ends nothing";
}

// A feed that sends levels at ever new places: past the ceiling the book's
// waiting levels go, the window gets a reset, the book is asked for again
// (and then takes levels again) and the journal says so once. Past the
// ceiling again, the book is given up with a word to the window and the
// journal, until the window asks for it itself.
TEST_F(ContainerTest, ABookPastTheCeilingIsAskedForAgainOnceThenGivenUpWithAWord)
{
    TTempHome home("hv-container-books");
    TMainDataModuleOptions options;
    options.CreateTimeSync = [](TMainDataModule&) { return std::unique_ptr<ITimeSyncService>(); };
    options.CreateLookupServer = [](TMainDataModule&) { return std::unique_ptr<IFeedClientService>(); };
    TMainDataModule module(std::move(options));
    auto journalled = [&](const char* text) {
        int n = 0;
        for (int i = 0; i < module.ApplicationData().Journal()->Count(); ++i)
            n += module.ApplicationData().Journal()->GetItem(i)->Text.contains(text) ? 1 : 0;
        return n;
    };

    TDataFeedContainer c;
    std::vector<std::string> book, givenUp;
    RecordBooks(c, book);
    c.OnBidAskTooDeep = [&](auto*, const std::string& feed, const std::string& ident) {
        givenUp.push_back(ident + (feed == Feed ? " of the feed" : " of another feed"));
    };
    ASSERT_TRUE(c.RequestBidAsk(Feed, "MRVT"));
    ASSERT_TRUE(c.RequestBidAsk(Feed, "ORVA"));
    Plugin->TakeLog();
    Plugin->Command("spread ORVA 100");
    Plugin->Command("spread MRVT 100000");
    Plugin->Settle();
    EXPECT_EQ(c.QueuedBidAsks(), 101) << "the dropped book waits as a reset alone";
    c.DrainBidAsks();
    ASSERT_EQ(book.size(), 101u);
    EXPECT_EQ(book.back(), "MRVT reset");
    EXPECT_EQ(Plugin->TakeLog(), "cancel book MRVT\nbook MRVT\n");
    EXPECT_EQ(journalled("MRVT came with more levels"), 1);
    EXPECT_TRUE(givenUp.empty());

    book.clear();
    Plugin->Command("level MRVT 3 10");
    Plugin->Settle();
    c.DrainBidAsks();
    EXPECT_EQ(book, (std::vector<std::string>{"MRVT bid 3 100"})) << "asked for again, it takes levels again";
    book.clear();
    Plugin->Command("spread MRVT 100000");
    Plugin->Settle();
    c.DrainBidAsks();
    EXPECT_EQ(book, (std::vector<std::string>{"MRVT reset"}));
    EXPECT_EQ(Plugin->TakeLog(), "cancel book MRVT\n") << "not asked for a third time";
    EXPECT_EQ(givenUp, (std::vector<std::string>{"MRVT of the feed"}));
    EXPECT_EQ(journalled("MRVT came with more levels"), 1) << "journalled once";
    EXPECT_EQ(journalled("no longer asked for"), 1);
    Plugin->Command("level MRVT 4 10");
    Plugin->Settle();
    EXPECT_EQ(c.QueuedBidAsks(), 0) << "nothing comes of a book given up";

    // The window's own request starts over: dropped, it is asked for again.
    ASSERT_TRUE(c.RequestBidAsk(Feed, "mrvt"));
    Plugin->TakeLog();
    Plugin->Command("spread MRVT 100000");
    Plugin->Settle();
    c.DrainBidAsks();
    EXPECT_EQ(Plugin->TakeLog(), "cancel book MRVT\nbook MRVT\n");

    // A book the window left is not asked for again.
    Plugin->Command("spread MRVT 100000");
    Plugin->Settle();
    ASSERT_TRUE(c.CancelBidAsk(Feed, "MRVT"));
    Plugin->TakeLog();
    c.DrainBidAsks();
    EXPECT_EQ(Plugin->TakeLog(), "");
    EXPECT_EQ(givenUp.size(), 1u);
}

// A flood of headlines from the feed's thread while the GUI thread is busy:
// what waits stays bounded, the oldest go, the newest arrive in order.
TEST_F(ContainerTest, AFloodOfHeadlinesWaitsBoundedAndTheNewestArriveInOrder)
{
    TDataFeedContainer c;
    std::vector<int> seen;
    c.OnReceiveNews = [&](auto*, const std::string&, const TGUID&, const TGUID&, TDateTime, const std::string& h) {
        seen.push_back(std::stoi(h));
    };
    constexpr int sent = 5000;
    std::thread feed([&] {
        for (int i = 0; i < sent; ++i)
            c.ReceiveNews(Plugin->Feed, TGUID{}, TGUID{}, 46000, std::to_string(i).c_str());
    });
    feed.join();
    ASSERT_TRUE(WaitFor([&] { return !seen.empty() && seen.back() == sent - 1; }));
    EXPECT_LE(seen.size(), 1000u) << "every headline was kept for the GUI thread";
    EXPECT_EQ(uint64_t(sent) - seen.size(), c.DroppedNews());
    for (size_t i = 1; i < seen.size(); ++i)
        ASSERT_EQ(seen[i], seen[i - 1] + 1) << "the newest arrive, in order";

    // Long headers are bounded by their bytes too.
    seen.clear();
    const uint64_t droppedBefore = c.DroppedNews();
    const std::string longHeader = "7" + std::string(100000, ' ');
    for (int i = 0; i < 200; ++i)
        c.ReceiveNews(Plugin->Feed, TGUID{}, TGUID{}, 46000, longHeader.c_str());
    EXPECT_LE(c.QueuedNews(), 45) << "4 MiB of headers wait at most";
    ASSERT_TRUE(WaitFor([&] { return c.QueuedNews() == 0 && !seen.empty(); }));
    EXPECT_EQ(seen.size() + (c.DroppedNews() - droppedBefore), 200u);
}

// Slow handlers take a slice of the GUI thread's time per turn of its loop,
// so input between the turns is handled while headlines wait.
TEST_F(ContainerTest, HeadlinesAreHandedOverInSlicesOfTheGuiThreadsTime)
{
    TDataFeedContainer c;
    int seen = 0;
    c.OnReceiveNews = [&](auto*, const std::string&, const TGUID&, const TGUID&, TDateTime, const std::string&) {
        ++seen;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    };
    for (int i = 0; i < 4; ++i)
        c.ReceiveNews(Plugin->Feed, TGUID{}, TGUID{}, 46000, "slow");
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(seen, 1) << "one turn of the loop handled every waiting headline";
    ASSERT_TRUE(WaitFor([&] { return seen == 4; }));
}

// Ticks dated NaN, infinite, 0 or past 9999: a live one is refused where it
// enters, a snapshot keeps its price without the date; dated ones keep theirs.
TEST_F(ContainerTest, TicksDatedWithWhatIsNoDateAreRefusedWhereTheyEnter)
{
    TDataFeedContainer c;
    std::vector<std::pair<bool, TTickData>> got; // snapshot, tick
    c.OnReceiveTick = [&](auto*, const std::string&, const std::string&, bool, const TTickData& t) {
        got.push_back({false, t});
    };
    c.OnReceiveTickSnapshot = [&](auto*, const std::string&, const std::string&, bool, const TTickData& t) {
        got.push_back({true, t});
    };
    const double nan = std::nan(""), inf = HUGE_VAL;
    const struct {
        const char* Why;
        double At;
        bool Dated;
    } cases[] = {
        {"NaN", nan, false},         {"+infinity", inf, false}, {"-infinity", -inf, false},       {"day 0", 0, false},
        {"before day 0", -2, false}, {"past 9999", 3e6, false}, {"a date of 2026", 46000.5, true}};
    for (const auto& k : cases) {
        TTickData t;
        ClearTickData(t);
        t.Flags = tfDateTime | tfLast;
        t.DateTime = k.At;
        t.Last = 12.5;
        got.clear();
        c.ReceiveTick(Plugin->Feed, "MRVT", LongTrue, t);
        c.DrainTicks();
        c.ReceiveTickSnapshot(Plugin->Feed, "MRVT", LongTrue, t);
        QCoreApplication::sendPostedEvents();
        ASSERT_EQ(got.size(), k.Dated ? 2u : 1u) << k.Why << ": a live tick so dated is refused";
        EXPECT_TRUE(got.back().first) << k.Why << ": the snapshot comes";
        for (const auto& item : got) {
            const TTickData& g = item.second;
            const double last = g.Last, at = g.DateTime; // the record is packed
            EXPECT_EQ(last, 12.5) << k.Why;
            EXPECT_EQ((g.Flags & tfDateTime) != 0, k.Dated) << k.Why;
            if (k.Dated) {
                EXPECT_EQ(at, k.At) << k.Why;
            } else {
                EXPECT_TRUE(std::isnan(at)) << k.Why;
            }
        }
    }
}

TEST_F(ContainerTest, RareCallbacksArriveAsNoticesAndUnknownFeedsAnswerFalse)
{
    TDataFeedContainer c;
    std::string info, user, news;
    c.OnReceiveSymbolInfo = [&](auto*, const std::string&, const std::string& id, const TSymbolInfo& i) {
        info = id + "=" + i.Description;
    };
    c.OnReceiveUserInfo = [&](auto*, const std::string&, const std::string& text) { user = text; };
    c.OnReceiveNews = [&](auto*, const std::string&, const TGUID&, const TGUID&, TDateTime, const std::string& h) {
        news = h;
    };
    ASSERT_TRUE(c.RequestSymbolInfo(Feed, "MRVT"));
    ASSERT_TRUE(c.RequestUserInfo(Feed));
    ASSERT_TRUE(c.RequestNews(Feed, TNewsParams{}));
    ASSERT_TRUE(WaitFor([&] { return !info.empty() && !user.empty() && !news.empty(); }));
    EXPECT_EQ(info, "MRVT=MRVT");
    EXPECT_EQ(user, "tester");
    EXPECT_EQ(news, "Headline");

    TSymbolInfo si{};
    EXPECT_TRUE(c.GetSymbolInfo(Feed, "MRVT", si));
    EXPECT_FALSE(c.RequestTick("{00000000-0000-0000-0000-00000000ABCD}", "MRVT"));
    EXPECT_FALSE(c.GetSymbolInfo("{00000000-0000-0000-0000-00000000ABCD}", "MRVT", si));
    EXPECT_EQ(c.UsedFeeds().size(), 2u); // the unknown name is recorded too

    // A feed that goes is no longer reached through the container's last
    // look-up, and one that comes back is.
    ASSERT_TRUE(c.RequestTick(Feed, "MRVT"));
    UnregisterDataFeed(Plugin->Feed);
    EXPECT_FALSE(c.RequestTick(Feed, "MRVT"));
    RegisterDataFeed(Plugin->Feed);
    EXPECT_TRUE(c.RequestTick(Feed, "MRVT"));
}

// A feed's "not found" reaches the windows as that alone: its empty record
// would overwrite what they hold of the symbol (its zone, its price scale).
TEST_F(ContainerTest, SymbolInformationNotFoundComesWithoutARecord)
{
    TDataFeedContainer c;
    std::vector<std::string> seen;
    c.OnReceiveSymbolInfo = [&](auto*, const std::string&, const std::string& id, const TSymbolInfo&) {
        seen.push_back("info " + id);
    };
    c.OnSymbolNotFound = [&](auto*, const std::string&, const std::string& id) { seen.push_back("not found " + id); };
    ASSERT_TRUE(c.RequestSymbolInfo(Feed, "NOSUCH"));
    ASSERT_TRUE(c.RequestSymbolInfo(Feed, "MRVT"));
    ASSERT_TRUE(WaitFor([&] { return seen.size() >= 2; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"not found NOSUCH", "info MRVT"}));
}

TEST_F(ContainerTest, ExceptionsOfHandlersStopNoLaterTick)
{
    TDataFeedContainer c;
    int seen = 0;
    c.OnReceiveTick = [&](auto*, const std::string&, const std::string&, bool, const TTickData&) {
        if (++seen == 2)
            throw Exception("handler failed");
    };
    c.RequestTick(Feed, "A");
    Plugin->Command("ticks A 5 1");
    ASSERT_TRUE(WaitFor([&] { return seen == 5; }));
}

TEST_F(ContainerTest, FeedRegistryKeysIgnoreCaseAndKeepTheFirstEntry)
{
    std::vector<std::string> names;
    ListDataFeeds(names);
    EXPECT_EQ(names, std::vector<std::string>{Feed});
    std::string lower = Feed;
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(DataFeedExists(lower));
    EXPECT_EQ(FindDataFeed(lower), Plugin->Feed);
    RegisterDataFeed(Plugin->Feed);
    ListDataFeeds(names);
    EXPECT_EQ(names.size(), 1u);
}

TEST_F(ContainerTest, UnloadAfterTheContainerIsGoneFinalizesTheFeed)
{
    {
        TDataFeedContainer c;
        c.RequestTick(Feed, "MRVT");
        Plugin->Command("ticks MRVT 3 1");
        Plugin->Settle();
    } // destroyed with queued ticks: freed without firing
    UnregisterDataFeed(Plugin->Feed);
    EXPECT_FALSE(DataFeedExists(Feed));
    EXPECT_EQ(Plugin->Unload(), 0);
    Plugin.reset();
}

// Under AddressSanitizer: the feed thread calls back without pause while
// containers cancel inside their events and are destroyed mid-stream.
TEST_F(ContainerTest, StressContainersDestroyedWhileTheFeedThreadCallsBack)
{
    Plugin->Command("storm MRVT");
    THistoryParams p{};
    p.RangeKind = rkLastCount;
    p.Count = 3;
    for (int i = 0; i < 16; ++i) {
        auto c = std::make_unique<TDataFeedContainer>();
        int seen = 0;
        c->OnReceiveTick = [&](TDataFeedContainer* s, const std::string& df, const std::string& id, bool,
                               const TTickData&) {
            if (++seen == 1) {
                s->CancelTick(df, id); // cancels itself inside the event, then asks again
                s->RequestTick(df, id);
            }
        };
        c->RequestTick(Feed, "MRVT");
        c->RequestBidAsk(Feed, "MRVT");
        c->RequestHistory(Feed, "MRVT", p);
        if (i % 2 == 0)
            ASSERT_TRUE(WaitFor([&] { return seen > 0; }));
        else
            ASSERT_TRUE(WaitFor([&] { return c->QueuedTicks() > 0; }));
        c.reset();
    }
    Plugin->Command("calm");
}

// A feed callback held inside the container while it is destroyed: the
// destructor must wait for it, or the callback goes on in freed memory (which
// the address sanitizer reports every time).
TEST_F(ContainerTest, DestructionWaitsForAFeedCallbackInsideTheContainer)
{
    struct TLatched : TDataFeedContainer {
        std::atomic<bool> Entered{false};
        std::atomic<bool>* Destroying = nullptr;
        std::atomic<bool>* Finished = nullptr;
        void ReceiveTick(IDataFeed* feed, const char* ident, LongBool exists, const TTickData& data) override
        {
            if (Entered.exchange(true)) {
                TDataFeedContainer::ReceiveTick(feed, ident, exists, data);
                return;
            }
            std::atomic<bool>* destroying = Destroying;
            std::atomic<bool>* finished = Finished;
            while (!*destroying)
                std::this_thread::yield();
            // Time for a destructor that does not wait to free the container.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
            while (std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            TDataFeedContainer::ReceiveTick(feed, ident, exists, data);
            *finished = true;
        }
    };
    std::atomic<bool> destroying{false}, finished{false};
    auto c = std::make_unique<TLatched>();
    c->Destroying = &destroying;
    c->Finished = &finished;
    c->RequestTick(Feed, "MRVT");
    Plugin->Command("storm MRVT");
    ASSERT_TRUE(WaitFor([&] { return c->Entered.load(); }));
    destroying = true;
    c.reset();
    EXPECT_TRUE(finished); // the callback ended before the destructor did
    Plugin->Command("calm");
}

} // namespace
