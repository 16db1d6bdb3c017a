// The data-server client's real-time path: compact tick frames from the
// data server over loopback, decoded and dispatched by the client, beside a
// plain loop that only reads the same bytes from a socket; and the decode of
// one tick, with the heap allocations it makes counted; and the request
// pool under a long option chain's subscriptions.
#include "serverfeed/client/KvtClient.h"
#include "tools/dataserver/DataServer.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<int64_t> GAllocations{0};

constexpr int Frames = 1000000;
// Frames are sent in batches that the client's dispatch queue holds whole
// (it drops tick records past 16 MiB waiting), each handled before the next.
constexpr int Batch = 50000;
static_assert(Frames % Batch == 0);

void WaitFor(const std::function<bool()>& done)
{
    while (!done())
        std::this_thread::yield();
}

// Our client: every frame is cut, matched to its listener, decoded and
// handed to the tick event.
void BM_TickFramesThroughClient(benchmark::State& state)
{
    dsrv::TDataServer server(1);
    server.Start();
    TKvtClient client;
    client.Host = "127.0.0.1";
    client.Port = server.Port();
    client.AutoReconnect = false;
    client.OnLoginNeeded = [](TKvtClient*, TKvtLogin& login) {
        login.Login = "bench";
        login.Password = "bench";
    };
    // The benchmark's thread sleeps until the batch's last tick wakes it, so
    // that waiting takes no processor time from the client's threads (the
    // baseline's thread spends its wait in recv); it looks for dropped
    // records now and then.
    std::atomic<int64_t> ticks{0};
    std::atomic<int64_t> target{0};
    std::mutex doneLock;
    std::condition_variable done;
    std::atomic<int64_t> snapshots{0};
    double sum = 0;
    client.OnRealTimeTick = [&](TKvtClient*, const std::string&, bool, const TTickReader* t) {
        sum += t->Value(kvt::tfLast);
        const int64_t n = ticks.load(std::memory_order_relaxed) + 1; // this thread's count alone
        ticks.store(n, std::memory_order_relaxed);
        if (n == target.load(std::memory_order_relaxed)) {
            std::lock_guard lock(doneLock);
            done.notify_one();
        }
    };
    client.OnTickSnapshot = [&](TKvtClient*, const std::string&, bool, const TTickReader*) { ++snapshots; };
    client.Open();
    WaitFor([&] { return client.LoggedIn(); });
    client.RequestTicks("ALPH");
    WaitFor([&] { return snapshots > 0; });
    for (auto _ : state) {
        for (int sent = 0; sent < Frames; sent += Batch) {
            const int64_t until = ticks.load(std::memory_order_relaxed) + Batch;
            target.store(until, std::memory_order_relaxed);
            server.Blast("ALPH", Batch);
            std::unique_lock lock(doneLock);
            while (ticks.load(std::memory_order_relaxed) < until && client.DroppedRecords() == 0)
                done.wait_for(lock, std::chrono::milliseconds(5));
        }
        if (client.DroppedRecords() > 0) {
            state.SkipWithError("the client dropped tick records");
            break;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * Frames);
    client.Shutdown();
    server.Stop();
}

// Baseline: the same session by hand, then only reading the bytes.
void BM_TickFramesPlainSocketRead(benchmark::State& state)
{
    dsrv::TDataServer server(1);
    server.Start();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(server.Port());
    ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        state.SkipWithError("connect failed");
        return;
    }
    auto send = [&](int32_t command, const dsrv::TBytes& body) {
        dsrv::TBytes frame;
        dsrv::PutFrame(frame, command, body);
        [[maybe_unused]] ssize_t n = ::send(fd, frame.data(), frame.size(), 0);
    };
    dsrv::TBytes login;
    dsrv::PutI32(login, -4);
    for (const char* field : {"bench", "bench", "", "$01000300"}) {
        login.push_back(uint8_t(std::strlen(field)) ^ kvt::LoginKey);
        for (const char* c = field; *c; ++c)
            login.push_back(uint8_t(*c) ^ kvt::LoginKey);
    }
    send(kvt::cmdLogin, login);
    dsrv::TBytes subscribe(20, 0);
    subscribe[0] = 0xFB; // id -5
    subscribe[1] = subscribe[2] = subscribe[3] = 0xFF;
    subscribe[4] = 4;
    std::memcpy(&subscribe[5], "ALPH", 4);
    send(kvt::cmdRequestTicks, subscribe);
    WaitFor([&] { return server.Listeners("ALPH", 0) == 1; });
    static uint8_t buf[1 << 16];
    int64_t expected = 0, got = 0;
    // Login answer, grant and snapshot come first.
    int64_t sessionBytes = (8 + 1) + (8 + 4) + (8 + 1 + 2 + 13 * 8);
    bool lost = false;
    for (auto _ : state) {
        for (int sent = 0; sent < Frames && !lost; sent += Batch) {
            expected += sessionBytes + server.Blast("ALPH", Batch);
            sessionBytes = 0;
            while (got < expected) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) {
                    state.SkipWithError("connection lost");
                    lost = true;
                    break;
                }
                got += n;
            }
        }
        if (lost)
            break;
    }
    state.SetItemsProcessed(state.iterations() * Frames);
    ::close(fd);
    server.Stop();
}

// One compact tick record decoded from memory.
void BM_DecodeOneTick(benchmark::State& state)
{
    dsrv::TServerTick tick;
    tick.Mask = 0x0F3F;
    for (double& v : tick.Values)
        v = 101.25;
    tick.Values[0] = 45296000;
    const dsrv::TBytes rec = dsrv::EncodeTickRecord(kvt::rkTick, tick, dsrv::tfCompactSingle);
    double sum = 0;
    const int64_t before = GAllocations;
    for (auto _ : state) {
        TWireReader r(rec.data() + 1, rec.size() - 1);
        TTickReader t;
        t.Decode(r, rec[0], 46000.5);
        sum += t.Value(kvt::tfLast);
    }
    benchmark::DoNotOptimize(sum);
    state.counters["allocs_per_tick"] = double(GAllocations - before) / double(state.iterations());
    state.SetItemsProcessed(state.iterations());
}

// Baseline: copying the same bytes.
void BM_CopyOneTickRecord(benchmark::State& state)
{
    uint8_t rec[64] = {0x10, 0x3F, 0x0F};
    uint8_t out[64];
    for (auto _ : state) {
        std::memcpy(out, rec, 43);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

void* operator new(std::size_t size)
{
    GAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

// A long option chain's subscriptions entering the request pool and leaving
// it as their grants come back, oldest first: each one's way in and out is
// constant, so the whole grows with the chain's length, not its square.
void BM_PoolSubscriptionsInAndOut(benchmark::State& state)
{
    const int count = int(state.range(0));
    TKvtClient client; // never connected: nothing is written
    TRequestPool& pool = client.Pool();
    std::vector<TRequest*> made(size_t(count), nullptr);
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            const TSubscribeParams p = MakeSubscribeParams(0, "OPT" + std::to_string(i));
            const int32_t id = pool.CreateRequest(kvt::cmdRequestTicks, &p);
            std::lock_guard lock(pool.Lock());
            made[size_t(i)] = pool.Find(id);
        }
        for (TRequest* r : made)
            pool.Free(r);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_TickFramesThroughClient)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TickFramesPlainSocketRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PoolSubscriptionsInAndOut)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeOneTick);
BENCHMARK(BM_CopyOneTickRecord);
BENCHMARK_MAIN();
