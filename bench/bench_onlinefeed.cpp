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

#include <algorithm>
#include <atomic>
#include <chrono>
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
    static QApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0); // no display needed
        return new QApplication(argc, argv);
    }();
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

// Paces the server for one benchmark. The client drops tick records past
// 16 MiB waiting for its dispatch thread, so the server streams in batches of
// about 50,000 frames and never more than two batches ahead of what the
// client has dispatched; a pacing thread sends the next batch as one is
// taken, so the stream never pauses. Rounds of about a million frames are
// released to it one at a time: Start releases the first, each Next the one
// after and returns the count at which the previous round is in, so the
// server stays one round ahead of the listener.
class TRounds {
public:
    static constexpr int64_t Batch = 50000;

    TRounds(dsrv::TDataServer& server, const std::vector<std::string>& symbols)
        : FServer(server), FSymbols(symbols), FPerSymbol(std::max<int>(1, int(Batch / int64_t(symbols.size())))),
          FRound((TicksPerRound + FPerSymbol * int64_t(symbols.size()) - 1) / (FPerSymbol * int64_t(symbols.size())) *
                 FPerSymbol * int64_t(symbols.size()))
    {
    }
    ~TRounds() { Stop(); }

    // The client's dispatch thread: one tick record handed to its event.
    void Dispatched() { FDispatched.fetch_add(1, std::memory_order_relaxed); }
    // Starts the pacing once every record sent so far is counted (ticksNow).
    void Start(int64_t ticksNow, TKvtClient& client)
    {
        FClient = &client;
        FAwaited = ticksNow;
        FAllowed = FRound;
        FThread = std::thread([this, sent = FDispatched.load()] { Pace(sent); });
    }
    int64_t Next()
    {
        FAwaited += FRound;
        FAllowed.fetch_add(FRound, std::memory_order_relaxed);
        return FAwaited;
    }
    // The count once the round streamed ahead is in too.
    int64_t Last() const { return FAwaited + FRound; }
    int64_t TicksPerIteration() const { return FRound; }
    // Records were dropped or the stream stalled: the counts are never reached.
    bool Failed() const { return FFailed.load(std::memory_order_relaxed); }
    const char* Failure() const { return FFailure.load(); }
    // Ends the pacing; before the client goes.
    void Stop()
    {
        FStop = true;
        if (FThread.joinable())
            FThread.join();
    }

private:
    void Fail(const char* why)
    {
        FFailure = why;
        FFailed = true;
    }
    // sent: the records dispatched before, all of them in.
    void Pace(int64_t sent)
    {
        using namespace std::chrono;
        int64_t seen = -1;
        auto progressAt = steady_clock::now();
        while (!FStop && !FFailed) {
            const int64_t dispatched = FDispatched.load(std::memory_order_relaxed);
            if (sent < FAllowed.load(std::memory_order_relaxed) && sent - dispatched <= Batch) {
                sent += FServer.Stream(FSymbols, FPerSymbol);
                continue;
            }
            if (FClient->DroppedRecords() > 0)
                Fail("the client dropped tick records");
            if (dispatched != seen || dispatched >= sent) {
                seen = dispatched;
                progressAt = steady_clock::now();
            } else if (steady_clock::now() - progressAt > seconds(60)) {
                Fail("the stream stalled");
            }
            std::this_thread::sleep_for(microseconds(100));
        }
    }

    dsrv::TDataServer& FServer;
    const std::vector<std::string>& FSymbols;
    const int FPerSymbol;
    const int64_t FRound;
    TKvtClient* FClient = nullptr;
    int64_t FAwaited = 0;
    std::atomic<int64_t> FAllowed{0};
    std::atomic<int64_t> FDispatched{0};
    std::atomic<bool> FStop{false};
    std::atomic<bool> FFailed{false};
    std::atomic<const char*> FFailure{""};
    std::thread FThread;
};

// Waits until the count reaches target or the stream fails.
template <typename TWait> bool Await(const TRounds& rounds, int64_t target, const TWait& count)
{
    while (count() < target)
        if (rounds.Failed())
            return false;
    return true;
}

// Times whole rounds from the count now: one round streamed before the
// first iteration and the last awaited after it, so that each iteration
// measures one round of a steady stream.
template <typename TWait>
void MeasureRounds(benchmark::State& state, TRounds& rounds, int64_t ticksNow, TKvtClient& client, const TWait& count)
{
    rounds.Start(ticksNow, client);
    bool ok = Await(rounds, rounds.Next(), count);
    for (auto _ : state) {
        if (!ok || !(ok = Await(rounds, rounds.Next(), count))) {
            state.SkipWithError(rounds.Failure());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * rounds.TicksPerIteration());
    if (ok)
        Await(rounds, rounds.Last(), count);
    rounds.Stop();
}

// Baseline: the client alone, every tick decoded and handed to its event.
void BM_TicksThroughClientAlone(benchmark::State& state)
{
    dsrv::TDataServer server(1);
    server.SetTickInterval(0);
    server.Start();
    const std::vector<std::string> symbols = SymbolNames(int(state.range(0)));
    TRounds rounds(server, symbols);
    // Outlives the client, whose dispatch thread counts until it is gone.
    std::atomic<int64_t> ticks{0};
    TKvtClient client;
    client.Host = "127.0.0.1";
    client.Port = server.Port();
    client.OnLoginNeeded = [](TKvtClient*, TKvtLogin& login) {
        login.Login = "bench";
        login.Password = "bench";
    };
    client.OnRealTimeTick = [&](TKvtClient*, const std::string&, bool, const TTickReader*) {
        rounds.Dispatched();
        ticks.fetch_add(1, std::memory_order_release);
    };
    client.Open();
    while (!client.LoggedIn())
        std::this_thread::yield();
    for (const std::string& s : symbols)
        client.RequestTicks(s);
    while (server.Listeners(symbols.back(), 0) != 1)
        std::this_thread::yield();
    const auto count = [&] {
        std::this_thread::yield();
        return ticks.load(std::memory_order_acquire);
    };
    MeasureRounds(state, rounds, ticks, client, count);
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
    TRounds rounds(server, symbols);
    auto feed = std::make_unique<TMainOnlineDataFeed>();
    // The pacing counts the records the client dispatches to the feed.
    TKvtClient& client = *feed->Client();
    client.OnRealTimeTick = [&rounds, feedTick = client.OnRealTimeTick](TKvtClient* sender, const std::string& ident,
                                                                        bool available, const TTickReader* reader) {
        rounds.Dispatched();
        feedTick(sender, ident, available, reader);
    };
    RegisterDataFeed(feed.get());
    const std::string name = GUIDToString(feed->GetIdent());
    feed->Activate(nullptr);
    while (!client.LoggedIn())
        std::this_thread::yield();
    int64_t ticks = 0;
    // The GUI thread sleeps in its event loop between the container's
    // delivery rounds, as it does in the program.
    const auto count = [&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        return ticks;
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
        while (ticks < int64_t(symbols.size()))
            count();
        container.RequestTick(name, "ZSYNC");
        while (server.Listeners("ZSYNC", 0) != 1)
            std::this_thread::yield();
        MeasureRounds(state, rounds, ticks, client, count);
    }
    // Only now: the container leaves the feeds it finds registered, and the
    // client may still be dispatching records after a failed run.
    UnregisterDataFeed(feed.get());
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
