// The online feed's history cache against the data server: history from the
// server, then from the cache, to a data-feed container on the GUI thread;
// "Clear Cache" while an answer from the cache is under way; damaged cache
// files moved aside with a journal line; the state file across sessions.
#include "OnlineFeedHost.h"

#include "core/host/DataFeedContainer.h"
#include "core/host/FeedRegistry.h"
#include "serverfeed/client/KvtClientData.h"
#include "serverfeed/client/KvtProtocol.h"
#include "serverfeed/feed/CacheState.h"
#include "serverfeed/feed/MainOnlineDataFeed.h"
#include "tools/dataserver/ServerEncoders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

namespace {

// What one history answer brought to the container.
struct TAnswer {
    int Begins = 0, Ends = 0, Completions = 0;
    std::vector<THistoryData> Bars;
};

// The container's history events, written down in a.
void Listen(TDataFeedContainer& c, TAnswer& a)
{
    c.BeforeReceiveHistory = [&](TDataFeedContainer*, const std::string&, const std::string&) { ++a.Begins; };
    c.OnReceiveHistory = [&](TDataFeedContainer*, const std::string&, const std::string&, const THistoryData& bar) {
        a.Bars.push_back(bar);
    };
    c.AfterReceiveHistory = [&](TDataFeedContainer*, const std::string&, const std::string&) { ++a.Ends; };
    c.OnHistoryCompleted = [&](TDataFeedContainer*, const std::string&, const std::string&) { ++a.Completions; };
}

THistoryParams ByCount(uint8_t periodicity, int32_t interval, int32_t count)
{
    THistoryParams p{};
    p.Periodicity = periodicity;
    p.Interval = interval;
    p.RangeKind = rkLastCount;
    p.Count = count;
    return p;
}

class OnlineCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApplication();
        Server.SetTickInterval(0);
        Server.Start();
        Folder = Home.Path() + "/cache/";
        std::filesystem::create_directories(Folder);
    }
    void TearDown() override
    {
        Stop();
        Server.Stop();
    }

    // The feed made and logged in, with the cache in Folder.
    void Start(bool useStorage = true)
    {
        TScratchHome::SaveLogin("127.0.0.1", Server.Port(), "trader7", "secret");
        TSettingsStore store(HKEY_CURRENT_USER, TMainOnlineDataFeed::UserKey);
        store.WriteBool("UseStorage", useStorage);
        store.WriteString("Storage", Home.Path() + "/cache");
        const int logins = Server.Logins();
        Feed = std::make_unique<TMainOnlineDataFeed>();
        RegisterDataFeed(Feed.get());
        Name = GUIDToString(Feed->GetIdent());
        Feed->AddHost(&Host);
        Feed->Activate(&App);
        ASSERT_TRUE(WaitFor([&] { return Feed->Connected() && Server.Logins() > logins; }));
    }
    void Stop()
    {
        if (!Feed)
            return;
        Feed->Deactivate();
        Feed->RemoveHost(&Host);
        UnregisterDataFeed(Feed.get());
        Feed.reset();
    }

    // One request through a container, answered once.
    TAnswer Ask(const std::string& ident, const THistoryParams& params)
    {
        TDataFeedContainer c;
        TAnswer a;
        Listen(c, a);
        EXPECT_TRUE(c.RequestHistory(Name, ident, params));
        EXPECT_TRUE(WaitFor([&] { return a.Completions > 0; }));
        WaitFor([] { return false; }, 100); // nothing more may come
        return a;
    }

    // Requests of a command for the symbol the server received.
    int Received(int32_t command, const std::string& ident)
    {
        int n = 0;
        for (const dsrv::TReceivedFrame& f : Server.Received()) {
            const size_t at = command == kvt::cmdUpdateHistory ? 11 : 23;
            if (f.Command == command && f.Body.size() > at &&
                std::string(reinterpret_cast<const char*>(f.Body.data()) + at + 1, f.Body[at]) == ident)
                ++n;
        }
        return n;
    }

    std::vector<std::string> FilesAside()
    {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(Folder))
            if (e.path().extension() == ".damaged")
                out.push_back(e.path().filename().string());
        return out;
    }

    TScratchHome Home;
    dsrv::TDataServer Server{5};
    TRecordingApplication App;
    TJournalHost Host;
    std::unique_ptr<TMainOnlineDataFeed> Feed;
    std::string Name, Folder;
};

void ExpectOneAnswer(const TAnswer& a, size_t bars)
{
    EXPECT_EQ(a.Begins, 1);
    EXPECT_EQ(a.Ends, 1);
    EXPECT_EQ(a.Completions, 1);
    EXPECT_EQ(a.Bars.size(), bars);
    for (size_t i = 1; i < a.Bars.size(); ++i)
        ASSERT_LT(double(a.Bars[i - 1].DateTime), double(a.Bars[i].DateTime)) << i;
}

} // namespace

// The first request goes to the server and fills the cache; the same request
// again is answered from the cache once the server's update is in, with the
// same bars; a periodicity the cache does not keep always goes to the server;
// more bars than the cache holds come from the server with the cache's.
TEST_F(OnlineCache, HistoryFromTheServerThenFromTheCacheReachesAContainerOnceEach)
{
    Start();
    const struct {
        const char* Name;
        const char* Ident;
        THistoryParams Params;
        uint16_t Code;
        bool Cached;
    } cases[] = {
        {"daily bars", "ALPH", ByCount(hpDaily, 0, 100), 1440, true},
        {"one-minute bars", "BRVO", ByCount(hpIntraday, 1, 500), 1, true},
        {"two-minute bars are not cached", "CHRL", ByCount(hpIntraday, 2, 50), 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TAnswer first = Ask(c.Ident, c.Params);
        ExpectOneAnswer(first, size_t(c.Params.Count));
        EXPECT_EQ(Received(kvt::cmdGetHistoryPartially, c.Ident), 1);
        if (c.Cached) {
            ASSERT_TRUE(WaitFor([&] { return Feed->HistoryCached(c.Ident, c.Code); }));
        }
        const int updates = Received(kvt::cmdUpdateHistory, c.Ident);

        // The cache holds the whole series: a bar may have come since.
        const TAnswer second = Ask(c.Ident, c.Params);
        EXPECT_EQ(second.Completions, 1);
        EXPECT_EQ(second.Begins, 1);
        ASSERT_GE(second.Bars.size(), first.Bars.size());
        ASSERT_LE(second.Bars.size(), first.Bars.size() + 2);
        EXPECT_EQ(Received(kvt::cmdGetHistoryPartially, c.Ident), c.Cached ? 1 : 2);
        EXPECT_EQ(Received(kvt::cmdUpdateHistory, c.Ident), c.Cached ? updates + 1 : 0);
        // The last bar may still be changing.
        for (size_t i = 0; i + 1 < first.Bars.size(); ++i) {
            ASSERT_EQ(double(first.Bars[i].DateTime), double(second.Bars[i].DateTime)) << i;
            // The server's history answers carry single-precision prices.
            ASSERT_NEAR(double(first.Bars[i].Close), double(second.Bars[i].Close),
                        std::abs(double(first.Bars[i].Close)) * 1e-6)
                << i;
            ASSERT_EQ(int64_t(first.Bars[i].Volume), int64_t(second.Bars[i].Volume)) << i;
            ASSERT_EQ(int(first.Bars[i].Periodicity), int(second.Bars[i].Periodicity)) << i;
            ASSERT_EQ(int(first.Bars[i].Interval), int(second.Bars[i].Interval)) << i;
        }
    }
    // More than the cache holds: the server answers, one sequence, once.
    const TAnswer more = Ask("ALPH", ByCount(hpDaily, 0, 300));
    ExpectOneAnswer(more, 300);
    EXPECT_EQ(Received(kvt::cmdGetHistoryPartially, "ALPH"), 2);
    EXPECT_TRUE(Host.Journal().empty());
}

// "Clear Cache" while an answer from the cache waits for the server's
// update: the cache is empty afterwards and the request is answered by the
// server, once.
TEST_F(OnlineCache, ClearingTheCacheWhileAnAnswerFromItWaitsSendsTheRequestToTheServer)
{
    Start();
    const THistoryParams daily = ByCount(hpDaily, 0, 100);
    ExpectOneAnswer(Ask("ALPH", daily), 100);
    ASSERT_TRUE(WaitFor([&] { return Feed->HistoryCached("ALPH", 1440); }));

    // The update answer waits until the cache is cleared, then brings
    // nothing new.
    std::mutex lock;
    std::condition_variable changed;
    int held = 0;
    bool release = false;
    Server.SetHandler(kvt::cmdUpdateHistory, [&](dsrv::TSession& s, int32_t, const uint8_t* body, int32_t) {
        int32_t id;
        std::memcpy(&id, body, 4);
        std::unique_lock guard(lock);
        ++held;
        changed.wait_for(guard, std::chrono::seconds(30), [&] { return release; });
        s.Send(id, dsrv::Deflate({10}));
        s.Send(id, nullptr, 0);
    });
    TDataFeedContainer c;
    TAnswer a;
    Listen(c, a);
    ASSERT_TRUE(c.RequestHistory(Name, "ALPH", daily));
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard guard(lock);
        return held == 1;
    }));

    ASSERT_EQ(Feed->GetVerbCount(), 1);
    TDataFeedVerbInfo verb{};
    Feed->GetVerb(0, verb);
    EXPECT_STREQ(verb.Caption, "Clear Cache");
    Feed->ExecuteVerb(0);
    EXPECT_FALSE(Feed->HistoryCached("ALPH", 1440));
    EXPECT_TRUE(std::filesystem::exists(Folder + "cache.dat"));

    {
        std::lock_guard guard(lock);
        release = true;
    }
    changed.notify_all();
    ASSERT_TRUE(WaitFor([&] { return a.Completions > 0; }));
    WaitFor([] { return false; }, 100);
    ExpectOneAnswer(a, 100);
    EXPECT_EQ(Received(kvt::cmdGetHistoryPartially, "ALPH"), 2);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard guard(lock);
        return held == 2;
    })) << "the cache is filled again";
}

// A cache file that cannot be used is moved aside, the journal says so, and
// the feed goes on with a fresh cache: found when the file is opened, or when
// a history request reads the damaged part.
TEST_F(OnlineCache, ADamagedCacheFileIsMovedAsideAndAFreshOneStarts)
{
    const THistoryParams daily = ByCount(hpDaily, 0, 100);
    const struct {
        const char* Name;
        bool Garbage; // else the series' data page points back at itself
    } cases[] = {{"not a cache file", true}, {"a data chain looping back to itself", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove_all(Folder);
        std::filesystem::create_directories(Folder);
        if (c.Garbage) {
            std::ofstream(Folder + "cache.dat", std::ios::binary) << std::string(20000, '\xA5');
        } else {
            Start();
            ExpectOneAnswer(Ask("ALPH", daily), 100);
            ASSERT_TRUE(WaitFor([&] { return Feed->HistoryCached("ALPH", 1440); }));
            Stop();
            uint32_t dataPage, pageSize;
            {
                TDataServerStorage cache(Folder + "cache.dat", 64, 204800);
                pageSize = cache.PageSize();
                TSymbolEntry e;
                ASSERT_TRUE(cache.Symbols().FindByIdent("ALPH", e));
                const int slot = TDataServerStorage::SelectSeries(e.Bytes, 1440);
                ASSERT_GE(slot, 0);
                uint32_t indexPage;
                std::memcpy(&indexPage, e.Bytes + 24 + 24 * slot + 16, 4);
                TPageRef index = cache.AcquirePage(nullptr, indexPage);
                std::memcpy(&dataPage, index->Data() + 18 + 8, 4);
            }
            std::fstream f(Folder + "cache.dat", std::ios::binary | std::ios::in | std::ios::out);
            f.seekp(std::streamoff(dataPage) * pageSize + 16);
            const uint16_t count = 0x7FFF; // more records than a page holds
            f.write(reinterpret_cast<const char*>(&count), 2);
        }
        const int before = Received(kvt::cmdGetHistoryPartially, "ALPH");
        Start();
        ExpectOneAnswer(Ask("ALPH", daily), 100);
        EXPECT_EQ(Received(kvt::cmdGetHistoryPartially, "ALPH"), before + 1) << "the server answered";
        ASSERT_TRUE(WaitFor([&] { return !Host.Journal().empty(); }));
        const std::string line = Host.Journal().back();
        EXPECT_NE(line.find("moved aside"), std::string::npos) << line;
        const std::vector<std::string> aside = FilesAside();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_NE(line.find(aside.front()), std::string::npos) << line;
        ASSERT_TRUE(WaitFor([&] { return Feed->HistoryCached("ALPH", 1440); })) << "the fresh cache is filled";
        Stop();
    }
}

// The state file keeps the markets of the last login and the server's stamp
// of each cached series; the next session shows the markets before it logs
// in, and answers history from the cache while offline.
TEST_F(OnlineCache, TheStateFileKeepsMarketsAndSeriesStampsAcrossSessions)
{
    Start();
    ExpectOneAnswer(Ask("ALPH", ByCount(hpDaily, 0, 20)), 20);
    ASSERT_TRUE(WaitFor([&] { return Feed->HistoryCached("ALPH", 1440); }));
    ASSERT_TRUE(WaitFor([&] { return Server.CountReceived(kvt::cmdUpdateHistory) >= 2; }));
    const std::vector<std::string> markets = Feed->MarketLines();
    ASSERT_FALSE(markets.empty());
    Stop();

    const TCacheState state(Folder + "cache.ini");
    const int64_t stamp = state.ReadInteger("Updates.1440", "ALPH", 0);
    EXPECT_NEAR(double(stamp), std::floor(NowUTC() * 1440), 10);
    EXPECT_GT(state.ReadInteger("Accesses", "ALPH", 0), 0);
    Server.Stop();
    Feed = std::make_unique<TMainOnlineDataFeed>();
    RegisterDataFeed(Feed.get());
    // Before any login. (The test server writes a market's texts with a
    // length byte in front, which the record does not have.)
    const std::vector<std::string> kept = Feed->MarketLines();
    ASSERT_EQ(kept.size(), markets.size());
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_NE(kept[i].find(markets[i].substr(markets[i].find('=') + 1)), std::string::npos) << kept[i];
    // Offline, the cache answers as it stands.
    const TAnswer offline = Ask("ALPH", ByCount(hpDaily, 0, 20));
    EXPECT_EQ(offline.Completions, 1);
    EXPECT_EQ(offline.Begins, 1);
    EXPECT_GE(offline.Bars.size(), 20u);
    Stop();
}

// With "UseStorage" off the feed makes no cache files; "Clear Cache" starts
// a cache, which is used from then on.
TEST_F(OnlineCache, WithTheCacheOffClearCacheStartsOne)
{
    Start(false);
    EXPECT_FALSE(Feed->CacheInUse());
    EXPECT_FALSE(std::filesystem::exists(Folder + "cache.dat"));
    ExpectOneAnswer(Ask("ALPH", ByCount(hpDaily, 0, 20)), 20);
    EXPECT_EQ(Received(kvt::cmdUpdateHistory, "ALPH"), 0);
    Feed->ExecuteVerb(0);
    EXPECT_TRUE(Feed->CacheInUse());
    EXPECT_TRUE(std::filesystem::exists(Folder + "cache.dat"));
    ExpectOneAnswer(Ask("ALPH", ByCount(hpDaily, 0, 20)), 20);
    EXPECT_TRUE(WaitFor([&] { return Feed->HistoryCached("ALPH", 1440); }));
}

// The state file: names without regard to case, a default for a value that
// is no number, a line break from outside kept out of the file.
TEST(CacheState, ValuesSurviveSavingAndReading)
{
    TScratchHome home;
    const std::string file = home.Path() + "/cache.ini";
    {
        TCacheState s(file);
        s.WriteInteger("Updates.1440", "ALPH", 64800000);
        s.WriteString("{GUID}", "Description", "two\r\nlines");
        s.WriteString("Updates.1440", "BRVO", "x12");
        s.WriteFloat("Updateds.Markets", "DateTime", 45000.25);
        s.Save();
    }
    const TCacheState s(file);
    EXPECT_EQ(s.ReadInteger("updates.1440", "alph", 0), 64800000);
    EXPECT_EQ(s.ReadInteger("Updates.1440", "BRVO", -1), -1);
    EXPECT_EQ(s.ReadString("{GUID}", "Description"), "two  lines");
    EXPECT_EQ(s.ReadFloat("Updateds.Markets", "DateTime", 0), 45000.25);
    EXPECT_EQ(s.Sections(), (std::vector<std::string>{"Updates.1440", "{GUID}", "Updateds.Markets"}));
}

// Series names from the server as keys: whatever they hold, each is one
// line of its own section, no other section or key appears, and every stamp
// reads back under the name as it is written.
TEST(CacheState, KeysFromOutsideInjectNoLines)
{
    TScratchHome home;
    const std::string file = home.Path() + "/cache.ini";
    const std::vector<std::pair<std::string, int64_t>> keys = {
        {"ALPH\r\n[{EVIL}]\r\nIdent=EVIL", 1}, {"BRVO=99", 2}, {"[CHRL]", 3}, {"DLTA\nALPH=5", 4}, {"ECHO", 5}};
    {
        TCacheState s(file);
        for (const auto& [key, stamp] : keys)
            s.WriteInteger("Updates.1440", key, stamp);
        s.WriteString("Updates.1440]\r\n[Other", "FXTR", "x");
        s.Save();
    }
    const TCacheState s(file);
    EXPECT_EQ(s.Sections(), (std::vector<std::string>{"Updates.1440", "Updates.1440    Other"}));
    for (const auto& [key, stamp] : keys)
        EXPECT_EQ(s.ReadInteger("Updates.1440", key, 0), stamp) << key;
    EXPECT_EQ(s.ReadInteger("Updates.1440", "ALPH", 0), 0) << "no stamp for a name the server never sent";
    EXPECT_EQ(s.ReadInteger("Updates.1440", "BRVO", 0), 0);
    EXPECT_EQ(s.ReadString("{EVIL}", "Ident"), "");
}
