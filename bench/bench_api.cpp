// The local API server over loopback: a 1,000,000-bar daily history to one
// client beside a plain socket send of the same bytes, and tick fan-out to
// 100 clients x 100 symbols beside a loop that writes each tick's frame to
// every socket itself.
#include "core/api/ApiIntf.h"
#include "core/api/ApiServer.h"
#include "feedkit/HalvernDataFeed.h"
#include "tests/core/api/ApiFeed2Double.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int Bars = 1000000;
constexpr size_t HistoryFrame = 8 + 4 + 4 + size_t(Bars) * sizeof(TApiDailyRow);

int ConnectTo(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        std::abort();
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

void SendAll(int fd, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n <= 0)
            std::abort();
        p += n;
        size -= size_t(n);
    }
}

// Reads exactly size bytes into a reused buffer.
void ReceiveAll(int fd, std::vector<uint8_t>& buffer, size_t size)
{
    buffer.resize(std::max(buffer.size(), size_t(1) << 20));
    while (size > 0) {
        const ssize_t n = ::recv(fd, buffer.data(), std::min(size, buffer.size()), 0);
        if (n <= 0)
            std::abort();
        size -= size_t(n);
    }
}

std::vector<uint8_t> Frame(const TBaseCommand& c)
{
    std::vector<uint8_t> b;
    c.WriteToBuffer(b);
    return b;
}

void BM_HistoryThroughServer(benchmark::State& state)
{
    TApiFeed2Double feed(nullptr);
    feed.BlockSize = 10000;
    TClientApiListener server(&feed, 0);
    const int fd = ConnectTo(server.Port());
    const auto query = Frame(TDailyCountBackHistoryQueryCommand("BENCH", Bars, false, 1));
    std::vector<uint8_t> buffer;
    for (auto _ : state) {
        SendAll(fd, query.data(), query.size());
        ReceiveAll(fd, buffer, HistoryFrame);
        QCoreApplication::processEvents(); // frees the answered request
    }
    ::close(fd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(HistoryFrame));
}
BENCHMARK(BM_HistoryThroughServer)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the same number of bytes written by a plain thread on a
// connected socket, one send call per request.
void BM_HistoryPlainSend(benchmark::State& state)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 1);
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    const int fd = ConnectTo(ntohs(a.sin_port));
    const int peer = ::accept(listener, nullptr, nullptr);
    const std::vector<uint8_t> bytes(HistoryFrame, 7);
    std::thread server([&] {
        char request[64];
        for (;;) {
            if (::recv(peer, request, sizeof request, 0) <= 0)
                return;
            SendAll(peer, bytes.data(), bytes.size());
        }
    });
    std::vector<uint8_t> buffer;
    for (auto _ : state) {
        SendAll(fd, "q", 1);
        ReceiveAll(fd, buffer, HistoryFrame);
    }
    ::close(fd);
    server.join();
    ::close(peer);
    ::close(listener);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(HistoryFrame));
}
BENCHMARK(BM_HistoryPlainSend)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- tick fan-out

constexpr int Clients = 100, Symbols = 100, TicksPerIteration = 2000;
constexpr size_t QuoteFrame = 8 + 4 + sizeof(TApiRealtimeRow);

// Reads from every client until each has received its share of bytes.
class TReaders {
public:
    explicit TReaders(const std::vector<int>& fds) : FFds(fds) { }
    void Expect(size_t bytesEach)
    {
        std::vector<size_t> left(FFds.size(), bytesEach);
        size_t open = FFds.size();
        std::vector<pollfd> polls(FFds.size());
        uint8_t buf[65536];
        while (open > 0) {
            for (size_t i = 0; i < FFds.size(); ++i)
                polls[i] = {left[i] > 0 ? FFds[i] : -1, POLLIN, 0};
            ::poll(polls.data(), polls.size(), 1000);
            for (size_t i = 0; i < FFds.size(); ++i)
                if (polls[i].revents & POLLIN) {
                    const ssize_t n = ::recv(FFds[i], buf, std::min(sizeof buf, left[i]), 0);
                    if (n <= 0)
                        std::abort();
                    left[i] -= size_t(n);
                    if (left[i] == 0)
                        --open;
                }
        }
    }

private:
    std::vector<int> FFds;
};

class TBenchFeed : public THalvernDataFeed {
public:
    TBenchFeed() : THalvernDataFeed(nullptr, MakeGUID(0xBE7C4FEE, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10)) { }
};

TTickData Tick(double last)
{
    TTickData t;
    ClearTickData(t);
    t.Flags = tfLast | tfDateTime;
    t.Last = last;
    t.DateTime = 46000;
    return t;
}

std::string SymbolName(int s) { return "SYM" + std::to_string(s); }

void BM_TickFanOutThroughServer(benchmark::State& state)
{
    TBenchFeed inner;
    TApiFeed2Double feed(&inner);
    TClientApiListener server(&feed, 0);
    std::vector<int> fds;
    for (int c = 0; c < Clients; ++c) {
        fds.push_back(ConnectTo(server.Port()));
        std::vector<uint8_t> subscribe;
        for (int s = 0; s < Symbols; ++s)
            TRealtimeQueryCommand(SymbolName(s), s).WriteToBuffer(subscribe);
        SendAll(fds.back(), subscribe.data(), subscribe.size());
    }
    // A symbol-information answer after the subscriptions: all are made.
    const auto sync = Frame(TSymbolInfoQueryCommand("SYNC", -1));
    std::vector<uint8_t> buffer;
    for (int fd : fds) {
        SendAll(fd, sync.data(), sync.size());
        ReceiveAll(fd, buffer, 8 + 4 + 1 + sizeof(TApiSymbolInfoRecord));
    }
    // Every subscription skips its first tick.
    for (int s = 0; s < Symbols; ++s)
        inner.DispatchTick(SymbolName(s), Tick(0));
    TReaders readers(fds);
    double price = 1;
    for (auto _ : state) {
        for (int i = 0; i < TicksPerIteration; ++i)
            inner.DispatchTick(SymbolName(i % Symbols), Tick(price++));
        readers.Expect(size_t(TicksPerIteration) * QuoteFrame);
    }
    for (int fd : fds)
        ::close(fd);
    state.counters["ticks_delivered"]
        = benchmark::Counter(double(state.iterations()) * TicksPerIteration * Clients, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TickFanOutThroughServer)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: one thread turns each tick into its frame and writes it to
// every subscribed socket itself, with no queue and no other thread.
void BM_TickFanOutPlainSend(benchmark::State& state)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, Clients);
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    std::vector<int> fds, peers;
    for (int c = 0; c < Clients; ++c) {
        fds.push_back(ConnectTo(ntohs(a.sin_port)));
        peers.push_back(::accept(listener, nullptr, nullptr));
    }
    std::atomic<bool> go{false}, stop{false};
    std::atomic<int> rounds{0};
    std::thread sender([&] {
        double price = 1;
        while (!stop) {
            if (!go.exchange(false)) {
                std::this_thread::yield();
                continue;
            }
            for (int i = 0; i < TicksPerIteration; ++i) {
                const TTickData t = Tick(price++);
                const TRealtimeResultCommand r(TApiRealtimeRow{rkTrade, t.DateTime, t.Last, 0}, i % Symbols);
                const auto frame = Frame(r);
                for (int p : peers)
                    SendAll(p, frame.data(), frame.size());
            }
            ++rounds;
        }
    });
    TReaders readers(fds);
    for (auto _ : state) {
        go = true;
        readers.Expect(size_t(TicksPerIteration) * QuoteFrame);
    }
    stop = true;
    sender.join();
    for (int fd : fds)
        ::close(fd);
    for (int p : peers)
        ::close(p);
    ::close(listener);
    state.counters["ticks_delivered"]
        = benchmark::Counter(double(state.iterations()) * TicksPerIteration * Clients, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TickFanOutPlainSend)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
