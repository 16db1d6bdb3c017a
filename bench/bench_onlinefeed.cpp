// Ticks from the data server to listeners through the online feed and a
// data-feed container on the GUI thread, beside the data-server client alone
// on the same stream, at 36 and at 10,000 subscribed symbols.
//
// Each round streams about a million compact tick frames, the symbols taking
// turns (one tick of each in every pass). The server makes the frames on its
// own thread as the socket takes them, so both rows pay the same for the
// server and the measured threads do none of its work. The server is kept
// one round ahead of the listener, so a round measures the steady stream
// rather than the container's 400 ms delivery rounds at its end. One round
// before the measured ones warms both rows up.
#include "core/host/DataFeedContainer.h"
#include "core/host/FeedRegistry.h"
#include "platform/SettingsStore.h"
#include "serverfeed/client/KvtClient.h"
#include "serverfeed/dialogs/StoredPassword.h"
#include "serverfeed/feed/MainOnlineDataFeed.h"
#include "tools/dataserver/DataServer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

constexpr int64_t TicksPerRound = 1000000;

QApplication& App()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Names the data server serves like its own symbols.
std::vector<std::string> SymbolNames(int count)
{
    std::vector<std::string> names;
    char name[16];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "Q%05d", i);
        names.emplace_back(name);
    }
    return names;
}

// The rounds of one benchmark: Start streams the first; each Next streams
// the one after and returns the tick count at which the previous one is in.
class TRounds {
public:
    TRounds(dsrv::TDataServer& server, const std::vector<std::string>& symbols)
        : FServer(server), FSymbols(symbols), FPerSymbol(int(TicksPerRound / int64_t(symbols.size())))
    {
    }
    void Start(int64_t ticksNow)
    {
        FAwaited = ticksNow;
        FRound = FServer.Stream(FSymbols, FPerSymbol);
    }
    int64_t Next()
    {
        FAwaited += FRound;
        FRound = FServer.Stream(FSymbols, FPerSymbol);
        return FAwaited;
    }
    // The count once the round streamed ahead is in too.
    int64_t Last() const { return FAwaited + FRound; }
    int64_t TicksPerIteration() const { return FRound; }

private:
    dsrv::TDataServer& FServer;
    const std::vector<std::string>& FSymbols;
    const int FPerSymbol;
    int64_t FRound = 0;
    int64_t FAwaited = 0;
};

// Baseline: the client alone, every tick decoded and handed to its event.
void BM_TicksThroughClientAlone(benchmark::State& state)
{
    dsrv::TDataServer server(1);
    server.SetTickInterval(0);
    server.Start();
    const std::vector<std::string> symbols = SymbolNames(int(state.range(0)));
    TKvtClient client;
    client.Host = "127.0.0.1";
    client.Port = server.Port();
    client.OnLoginNeeded = [](TKvtClient*, TKvtLogin& login) {
        login.Login = "bench";
        login.Password = "bench";
    };
    std::atomic<int64_t> ticks{0};
    client.OnRealTimeTick = [&](TKvtClient*, const std::string&, bool, const TTickReader*) {
        ticks.fetch_add(1, std::memory_order_release);
    };
    client.Open();
    while (!client.LoggedIn())
        std::this_thread::yield();
    for (const std::string& s : symbols)
        client.RequestTicks(s);
    while (server.Listeners(symbols.back(), 0) != 1)
        std::this_thread::yield();
    TRounds rounds(server, symbols);
    rounds.Start(ticks);
    for (const int64_t warmUp = rounds.Next(); ticks.load(std::memory_order_acquire) < warmUp;)
        std::this_thread::yield();
    for (auto _ : state) {
        const int64_t target = rounds.Next();
        while (ticks.load(std::memory_order_acquire) < target)
            std::this_thread::yield();
    }
    state.SetItemsProcessed(state.iterations() * rounds.TicksPerIteration());
    while (ticks.load(std::memory_order_acquire) < rounds.Last())
        std::this_thread::yield();
    client.Shutdown();
    server.Stop();
}

// Ours: the same stream through the feed module and a container, counted
// in the container's event on the GUI thread.
void BM_TicksThroughFeedAndContainer(benchmark::State& state)
{
    App();
    const std::string home = (std::filesystem::temp_directory_path() / "bench-onlinefeed").string();
    std::filesystem::create_directories(home);
    ::setenv("HALVERN_HOME", home.c_str(), 1);
    dsrv::TDataServer server(1);
    server.SetTickInterval(0);
    server.Start();
    const std::vector<std::string> symbols = SymbolNames(int(state.range(0)));
    {
        TSettingsStore store(HKEY_CURRENT_USER, TMainOnlineDataFeed::UserKey);
        store.WriteString("Host", "127.0.0.1");
        store.WriteInteger("Port", server.Port());
        store.WriteString("User Name", "bench");
        store.WriteString("Password", EncodeStoredPassword("bench"));
        store.WriteBool("Save Login", true);
    }
    auto feed = std::make_unique<TMainOnlineDataFeed>();
    RegisterDataFeed(feed.get());
    const std::string name = GUIDToString(feed->GetIdent());
    feed->Activate(nullptr);
    while (!feed->Client()->LoggedIn())
        std::this_thread::yield();
    int64_t ticks = 0;
    // The GUI thread sleeps in its event loop between the container's
    // delivery rounds, as it does in the program.
    auto waitFor = [&](int64_t target) {
        while (ticks < target)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    };
    {
        TDataFeedContainer container;
        container.OnReceiveTick = [&](TDataFeedContainer*, const std::string&, const std::string&, bool,
                                      const TTickData&) { ++ticks; };
        for (const std::string& s : symbols)
            container.RequestTick(name, s);
        while (server.Listeners(symbols.back(), 0) != 1)
            std::this_thread::yield();
        // The first tick of each symbol renews its subscription once a day;
        // let that pass before measuring. The server answers a connection's
        // frames in order, so once the subscription sent after the renewals
        // stands, they stand too.
        server.Stream(symbols, 1);
        waitFor(int64_t(symbols.size()));
        container.RequestTick(name, "ZSYNC");
        while (server.Listeners("ZSYNC", 0) != 1)
            std::this_thread::yield();
        TRounds rounds(server, symbols);
        rounds.Start(ticks);
        waitFor(rounds.Next());
        for (auto _ : state)
            waitFor(rounds.Next());
        state.SetItemsProcessed(state.iterations() * rounds.TicksPerIteration());
        waitFor(rounds.Last());
        UnregisterDataFeed(feed.get());
    }
    feed->Deactivate();
    feed.reset();
    server.Stop();
}

} // namespace

BENCHMARK(BM_TicksThroughClientAlone)
    ->Arg(36)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK(BM_TicksThroughFeedAndContainer)
    ->Arg(36)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK_MAIN();
