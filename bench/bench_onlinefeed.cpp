// Ticks from the data server to listeners through the online feed and a
// data-feed container on the GUI thread, beside the data-server client alone
// on the same stream: compact tick frames blasted to every symbol the server
// knows, one subscription each.
#include "core/DataFeedContainer.h"
#include "core/FeedRegistry.h"
#include "platform/SettingsStore.h"
#include "serverfeed/client/KvtClient.h"
#include "serverfeed/dialogs/StoredPassword.h"
#include "serverfeed/feed/MainOnlineDataFeed.h"
#include "tools/dataserver/DataServer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

constexpr int FramesPerSymbol = 20000;

QApplication& App()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Blasts every symbol once; returns the frames sent.
int64_t BlastAll(dsrv::TDataServer& server, const std::vector<std::string>& symbols)
{
    for (const std::string& s : symbols)
        server.Blast(s, FramesPerSymbol);
    return static_cast<int64_t>(symbols.size()) * FramesPerSymbol;
}

// Baseline: the client alone, every tick decoded and handed to its event.
void BM_TicksThroughClientAlone(benchmark::State& state)
{
    dsrv::TDataServer server(1);
    server.SetTickInterval(0);
    server.Start();
    const std::vector<std::string> symbols = server.SymbolNames();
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
    for (auto _ : state) {
        const int64_t target = ticks + BlastAll(server, symbols);
        while (ticks.load(std::memory_order_acquire) < target)
            std::this_thread::yield();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(symbols.size()) * FramesPerSymbol);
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
    const std::vector<std::string> symbols = server.SymbolNames();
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
    {
        TDataFeedContainer container;
        container.OnReceiveTick = [&](TDataFeedContainer*, const std::string&, const std::string&, bool,
                                      const TTickData&) { ++ticks; };
        for (const std::string& s : symbols)
            container.RequestTick(name, s);
        while (server.Listeners(symbols.back(), 0) != 1)
            std::this_thread::yield();
        // The first tick of each symbol renews its subscription once a day;
        // let that pass before measuring.
        for (const std::string& s : symbols)
            server.Blast(s, 1);
        const int renewed = 2 * static_cast<int>(symbols.size());
        while (server.CountReceived(kvt::cmdRequestTicks) < renewed ||
               server.Listeners(symbols.back(), 0) != 1)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        for (auto _ : state) {
            const int64_t target = ticks + BlastAll(server, symbols);
            // The GUI thread sleeps in its event loop between the
            // container's rounds, as it does in the program.
            while (ticks < target)
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(symbols.size()) * FramesPerSymbol);
        UnregisterDataFeed(feed.get());
    }
    feed->Deactivate();
    feed.reset();
    server.Stop();
}

} // namespace

BENCHMARK(BM_TicksThroughClientAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TicksThroughFeedAndContainer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_MAIN();
