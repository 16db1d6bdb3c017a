// The local API server over loopback: a 1,000,000-bar daily history to one
// client beside a plain socket send of the same bytes, on a quiet machine and
// with every core busy, and tick fan-out to
// 100 clients x 100 symbols beside a loop that writes each tick's frame to
// every socket itself, and level 2 under a flood of full books beside a
// plain socket send of the same books, by the level frames a reader received.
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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int Bars = 1000000;
constexpr size_t HistoryFrame = 8 + 4 + 4 + size_t(Bars) * sizeof(TApiDailyRow);

// A socket listening on a free loopback port, closed with it.
struct TLoopbackListener {
    explicit TLoopbackListener(int backlog)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(Fd, backlog);
        socklen_t len = sizeof a;
        ::getsockname(Fd, reinterpret_cast<sockaddr*>(&a), &len);
        Port = ntohs(a.sin_port);
    }
    ~TLoopbackListener() { ::close(Fd); }
    TLoopbackListener(const TLoopbackListener&) = delete;
    TLoopbackListener& operator=(const TLoopbackListener&) = delete;
    const int Fd = ::socket(AF_INET, SOCK_STREAM, 0);
    uint16_t Port = 0;
};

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

// With state.range(0) set, a thread spinning on every core for as long as
// it lives: the machine is busy, as a user's machine often is.
class TBusyCores {
public:
    explicit TBusyCores(bool busy)
    {
        if (!busy)
            return;
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
            FThreads.emplace_back([this] {
                volatile uint64_t spin = 0;
                while (!FStop.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~TBusyCores()
    {
        FStop = true;
        for (std::thread& t : FThreads)
            t.join();
    }

private:
    std::atomic<bool> FStop{false};
    std::vector<std::thread> FThreads;
};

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
    // Once before timing: the feed's bars are made on the first request (a
    // feed's cache holds them), and the first answer takes fresh pages.
    SendAll(fd, query.data(), query.size());
    ReceiveAll(fd, buffer, HistoryFrame);
    QCoreApplication::processEvents();
    const TBusyCores busy(state.range(0) != 0);
    for (auto _ : state) {
        SendAll(fd, query.data(), query.size());
        ReceiveAll(fd, buffer, HistoryFrame);
        QCoreApplication::processEvents(); // frees the answered request
    }
    ::close(fd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(HistoryFrame));
}
BENCHMARK(BM_HistoryThroughServer)->ArgName("busy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the same number of bytes written by a plain thread on a
// connected socket, one send call per request.
void BM_HistoryPlainSend(benchmark::State& state)
{
    const TLoopbackListener listener(1);
    const int fd = ConnectTo(listener.Port);
    const int peer = ::accept(listener.Fd, nullptr, nullptr);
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
    SendAll(fd, "q", 1);
    ReceiveAll(fd, buffer, HistoryFrame);
    const TBusyCores busy(state.range(0) != 0);
    for (auto _ : state) {
        SendAll(fd, "q", 1);
        ReceiveAll(fd, buffer, HistoryFrame);
    }
    ::close(fd);
    server.join();
    ::close(peer);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(HistoryFrame));
}
BENCHMARK(BM_HistoryPlainSend)->ArgName("busy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- tick fan-out

constexpr int Clients = 100, Symbols = 100, TicksPerIteration = 2000;
constexpr size_t QuoteFrame = 8 + 4 + sizeof(TApiRealtimeRow);

// Reads from every client until each has received its share of bytes.
class TReaders {
public:
    explicit TReaders(const std::vector<int>& fds) : FFds(fds) {}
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
    TBenchFeed() : THalvernDataFeed(nullptr, MakeGUID(0xBE7C4FEE, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10)) {}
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

std::string SymbolName(int s)
{
    return "SYM" + std::to_string(s);
}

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
    state.counters["ticks_delivered"] =
        benchmark::Counter(double(state.iterations()) * TicksPerIteration * Clients, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TickFanOutThroughServer)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: one thread turns each tick into its frame and writes it to
// every subscribed socket itself, with no queue and no other thread.
void BM_TickFanOutPlainSend(benchmark::State& state)
{
    const TLoopbackListener listener(Clients);
    std::vector<int> fds, peers;
    for (int c = 0; c < Clients; ++c) {
        fds.push_back(ConnectTo(listener.Port));
        peers.push_back(::accept(listener.Fd, nullptr, nullptr));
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
    state.counters["ticks_delivered"] =
        benchmark::Counter(double(state.iterations()) * TicksPerIteration * Clients, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TickFanOutPlainSend)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- level 2 under a flood of full books

// Full books of ten levels a side, as fast as the feed's thread can send
// them, to one client that reads slower than they come (1 KiB a
// millisecond, about 1 MB/s: a book is 680 bytes as results) or as fast as
// it can. Through the server, what waits for the client is one state of
// each level; the plain send writes every level's frame to the socket
// itself, so the feed's thread waits for the reader. Both are measured by
// what the reader received: level frames a second until it holds the
// newest book (the server merges away states the reader would not have
// read in time, so books fed a second would compare unlike things), and
// the process's resident memory before the run, at its peak and once the
// client has the newest book.
constexpr int BookLevels = 10, BooksPerIteration = 7000;
constexpr size_t LevelFrame = 8 + 4 + sizeof(TApiLevel2Record);

double ResidentMB(const char* field)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    double kb = 0;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0)
            kb = std::atof(line + n);
    std::fclose(f);
    return kb / 1024;
}

// The process's peak resident memory starts again from what it holds now.
void ResetPeakResident()
{
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

TBidAsk BookLevel(int book, int level, bool bid)
{
    const double price = bid ? 100 - 0.01 * (level + 1) : 100 + 0.01 * (level + 1);
    return TBidAsk{uint8_t(bid ? 1 : 0), 1, double(100 * (level + 1) + book), price};
}

// Reads level-2 frames on its own thread, slowly or not, and keeps each
// level's newest volume; Wait returns once every level holds the volume of
// the book given.
class TLevelReader {
public:
    TLevelReader(int fd, bool slow) : FFd(fd), FSlow(slow)
    {
        FThread = std::thread([this] { Run(); });
    }
    ~TLevelReader()
    {
        FStop = true;
        FThread.join();
    }
    void WaitForBook(int book)
    {
        while (!Holds(book))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    void WaitForBytes(size_t total)
    {
        while (FBytes.load() < total)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Level frames received since the reader started.
    int64_t Frames() const { return FFrames; }

private:
    bool Holds(int book)
    {
        std::lock_guard lock(FLock);
        for (int i = 0; i < BookLevels; ++i)
            for (int side = 0; side < 2; ++side)
                if (FVolumes[i][side] != 100 * (i + 1) + book)
                    return false;
        return true;
    }
    void Run()
    {
        std::vector<uint8_t> pending;
        uint8_t buf[65536];
        while (!FStop) {
            pollfd p{FFd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t n = ::recv(FFd, buf, FSlow ? 1024 : sizeof buf, 0);
            if (n <= 0)
                return;
            FBytes += size_t(n);
            pending.insert(pending.end(), buf, buf + n);
            size_t at = 0;
            {
                std::lock_guard lock(FLock);
                for (; pending.size() - at >= LevelFrame; at += LevelFrame, ++FFrames) {
                    TApiLevel2Record r;
                    std::memcpy(&r, pending.data() + at + 12, sizeof r);
                    if (r.Index < BookLevels && r.Side < 2)
                        FVolumes[r.Index][r.Side] = r.Volume;
                }
            }
            pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(at));
            if (FSlow)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    const int FFd;
    const bool FSlow;
    std::atomic<bool> FStop{false};
    std::atomic<size_t> FBytes{0};
    std::atomic<int64_t> FFrames{0};
    std::mutex FLock;
    int64_t FVolumes[BookLevels][2] = {}; // under FLock
    std::thread FThread;
};

void SetCounters(benchmark::State& state, double start, double peak, double after, double frames)
{
    state.counters["frames_received_per_s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["rss_start_MB"] = start;
    state.counters["rss_peak_MB"] = peak;
    state.counters["rss_after_MB"] = after;
}

void BM_Level2FloodThroughServer(benchmark::State& state)
{
    TBenchFeed inner;
    TApiFeed2Double feed(&inner);
    TClientApiListener server(&feed, 0);
    const int fd = ConnectTo(server.Port());
    const auto subscribe = Frame(TLevel2QueryCommand("BOOK", 1));
    const auto sync = Frame(TSymbolInfoQueryCommand("SYNC", -1));
    std::vector<uint8_t> buffer;
    SendAll(fd, subscribe.data(), subscribe.size());
    SendAll(fd, sync.data(), sync.size());
    ReceiveAll(fd, buffer, 8 + 4 + 1 + sizeof(TApiSymbolInfoRecord));
    TLevelReader reader(fd, state.range(0) != 0);
    const double start = ResidentMB("VmRSS:");
    ResetPeakResident();
    const int64_t framesBefore = reader.Frames();
    int book = 0;
    for (auto _ : state) {
        for (int k = 0; k < BooksPerIteration; ++k, ++book)
            for (int i = 0; i < BookLevels; ++i) {
                inner.DispatchBidAsk("BOOK", i, BookLevel(book, i, true));
                inner.DispatchBidAsk("BOOK", i, BookLevel(book, i, false));
            }
        reader.WaitForBook(book - 1);
    }
    const double peak = ResidentMB("VmHWM:");
    const double after = ResidentMB("VmRSS:");
    ::shutdown(fd, SHUT_RDWR);
    SetCounters(state, start, peak, after, double(reader.Frames() - framesBefore));
}
BENCHMARK(BM_Level2FloodThroughServer)->ArgName("slow")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the feed's thread writes every level's frame to the
// client's socket itself, waiting while the socket is full.
void BM_Level2FloodPlainSend(benchmark::State& state)
{
    const TLoopbackListener listener(1);
    const int fd = ConnectTo(listener.Port);
    const int peer = ::accept(listener.Fd, nullptr, nullptr);
    TLevelReader reader(fd, state.range(0) != 0);
    const double start = ResidentMB("VmRSS:");
    ResetPeakResident();
    const int64_t framesBefore = reader.Frames();
    int book = 0;
    for (auto _ : state) {
        for (int k = 0; k < BooksPerIteration; ++k, ++book)
            for (int i = 0; i < BookLevels; ++i)
                for (const bool bid : {true, false}) {
                    const auto frame = Frame(TLevel2ResultCommand(MakeApiLevel2(i, BookLevel(book, i, bid)), 1));
                    SendAll(peer, frame.data(), frame.size());
                }
        reader.WaitForBook(book - 1);
    }
    const double peak = ResidentMB("VmHWM:");
    const double after = ResidentMB("VmRSS:");
    ::shutdown(peer, SHUT_RDWR);
    ::close(peer);
    SetCounters(state, start, peak, after, double(reader.Frames() - framesBefore));
}
BENCHMARK(BM_Level2FloodPlainSend)->ArgName("slow")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
