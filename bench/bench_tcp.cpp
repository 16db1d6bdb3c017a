// Framed TCP over loopback: the client's send and receive paths beside a
// plain blocking-socket loop that moves the same bytes.
#include "base/networking/TailTCPClient.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Moves the same million frames over loopback in four ways: received and sent by the framed
// client, then received and sent by bare blocking sockets. Each benchmark gives its transfer to
// Rounds, which builds a connected pair, times the transfer and tears the pair down. In every
// round a second thread works the peer's end while the client's end is measured, and it is joined
// before the round returns. All rounds use the one stream held by Data().
constexpr int FrameCount = 1000000;

// 1,000,000 frames of 16 to 256 payload bytes, back to back.
struct TFrames {
    std::string Stream;
    std::vector<std::pair<size_t, int32_t>> Frames; // offset of payload, length
    TFrames()
    {
        std::mt19937 rng(42);
        std::uniform_int_distribution<int32_t> len(16, 256);
        for (int i = 0; i < FrameCount; ++i) {
            const int32_t n = len(rng);
            const uint32_t id = uint32_t(i);
            // The header is the id and then the payload length, four bytes each in host byte
            // order.
            char h[8];
            std::memcpy(h, &id, 4);
            std::memcpy(h + 4, &n, 4);
            Stream.append(h, 8);
            // The header is already in the stream, so its size is where the payload starts: 8 for
            // the first frame, whose header is at offset - 8.
            Frames.emplace_back(Stream.size(), n);
            Stream.append(size_t(n), char('a' + i % 26));
        }
    }
};

const TFrames& Data()
{
    static const TFrames f;
    return f;
}

class TListener {
public:
    TListener()
    {
        Fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(Fd, 4);
        // The cleared address asks for port 0, so the kernel picks a free one and getsockname
        // reads it back; len must hold the buffer's size before that call.
        socklen_t len = sizeof a;
        ::getsockname(Fd, reinterpret_cast<sockaddr*>(&a), &len);
        Port = ntohs(a.sin_port);
    }
    ~TListener() { ::close(Fd); }
    int Accept() { return ::accept(Fd, nullptr, nullptr); }
    int Fd;
    uint16_t Port;
};

int ConnectPlain(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return fd;
}

void WriteAll(int fd, const char* p, size_t n)
{
    while (n > 0) {
        // A send may take only part of the bytes, hence the loop; MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE that ends the process.
        const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k <= 0)
            return;
        p += k;
        n -= size_t(k);
    }
}

size_t ReadCount(int fd, size_t total)
{
    static thread_local std::vector<char> buf(65536);
    size_t got = 0;
    // Only the byte count matters, so each read overwrites the last; an error or a closed peer
    // ends the loop with less than total.
    while (got < total) {
        const ssize_t k = ::recv(fd, buf.data(), buf.size(), 0);
        if (k <= 0)
            break;
        got += size_t(k);
    }
    return got;
}

// Our client, connected to a plain peer.
class TCountingClient : public TTailTCPClient {
public:
    // Shutdown is called here, while DoMessage still resolves to this class and Frames, Lock and
    // Done still exist.
    ~TCountingClient() override { Shutdown(); }
    std::atomic<int> Frames{0};
    std::mutex Lock;
    std::condition_variable Done;

protected:
    void DoMessage(uint32_t, const uint8_t*, int32_t) override
    {
        if (++Frames == FrameCount) {
            // The waiter tests Frames under Lock. Taking it before the notify keeps the signal
            // from falling between that test and the wait, where it would be lost.
            std::lock_guard l(Lock);
            Done.notify_all();
        }
    }
};

// Our client connected to a plain peer socket.
struct TOurPair {
    TOurPair()
    {
        Client.Host = "127.0.0.1";
        Client.Port = Listener.Port;
        // Accept blocks, so on this single thread the client must begin connecting first.
        Client.Open();
        Peer = Listener.Accept();
        while (Client.State() != csConnected)
            std::this_thread::yield();
    }
    ~TOurPair()
    {
        Client.Disconnect();
        ::close(Peer);
    }
    TListener Listener;
    TCountingClient Client;
    int Peer = -1;
};

// Two plain blocking sockets.
struct TPlainPair {
    // Listener is declared before both sockets, so its port exists when they are made. The connect
    // completes through the listen backlog, which lets one thread connect first and accept
    // afterwards.
    TPlainPair() : Client(ConnectPlain(Listener.Port)), Peer(Listener.Accept()) {}
    ~TPlainPair()
    {
        ::close(Client);
        ::close(Peer);
    }
    TListener Listener;
    int Client;
    int Peer;
};

// Runs one timed round on a connection made and ended outside the timing.
template <class TPair>
void Rounds(benchmark::State& state, const std::function<void(TPair&)>& round)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto pair = std::make_unique<TPair>();
        state.ResumeTiming();
        round(*pair);
        state.PauseTiming();
        pair.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Data().Stream.size()));
}

void Receive_TailTCPClient(benchmark::State& state)
{
    Rounds<TOurPair>(state, [](TOurPair& p) {
        const TFrames& d = Data();
        std::thread writer([&] { WriteAll(p.Peer, d.Stream.data(), d.Stream.size()); });
        {
            std::unique_lock lock(p.Client.Lock);
            p.Client.Done.wait(lock, [&] { return p.Client.Frames == FrameCount; });
        }
        writer.join();
    });
}

void Receive_PlainSocketLoop(benchmark::State& state)
{
    Rounds<TPlainPair>(state, [](TPlainPair& p) {
        const TFrames& d = Data();
        // The stream, about 144 MB, is far larger than the socket buffers, so writing it on the
        // reading thread would block for good.
        std::thread writer([&] { WriteAll(p.Peer, d.Stream.data(), d.Stream.size()); });
        // Blocking reads into one buffer; whole frames are counted and the
        // rest moves to the front.
        std::vector<uint8_t> buf(65536 + 8 + 256);
        // Bytes of an unfinished frame carried over from the last read. They are at most 263, one
        // short of the largest frame (8 + 256), so 65536 more always fit behind them.
        size_t pending = 0;
        int frames = 0;
        uint64_t sum = 0;
        while (frames < FrameCount) {
            const ssize_t k = ::recv(p.Client, buf.data() + pending, 65536, 0);
            if (k <= 0)
                break;
            pending += size_t(k);
            size_t pos = 0;
            while (pending - pos >= 8) {
                int32_t n;
                std::memcpy(&n, buf.data() + pos + 4, 4);
                // The header is here but its payload is not complete; the frame stays pending
                // until the next read.
                if (pending - pos < 8 + size_t(n))
                    break;
                sum += buf[pos + 8];
                ++frames;
                pos += 8 + size_t(n);
            }
            std::memmove(buf.data(), buf.data() + pos, pending - pos);
            pending -= pos;
        }
        benchmark::DoNotOptimize(sum);
        writer.join();
    });
}

void Send_TailTCPClient(benchmark::State& state)
{
    Rounds<TOurPair>(state, [](TOurPair& p) {
        const TFrames& d = Data();
        // The reader finishes after as many bytes as the stream holds, so the frames sent must add
        // up to the same size, headers included. It ignores the ids, so the offset serves as one.
        std::thread reader([&] { ReadCount(p.Peer, d.Stream.size()); });
        for (const auto& [offset, n] : d.Frames)
            p.Client.SendFrame(uint32_t(offset), d.Stream.data() + offset, n);
        reader.join();
    });
}

void Send_PlainSocketLoop(benchmark::State& state)
{
    Rounds<TPlainPair>(state, [](TPlainPair& p) {
        const TFrames& d = Data();
        std::thread reader([&] { ReadCount(p.Peer, d.Stream.size()); });
        // One blocking send of header and payload per frame.
        for (const auto& [offset, n] : d.Frames)
            WriteAll(p.Client, d.Stream.data() + offset - 8, 8 + size_t(n));
        reader.join();
    });
}

} // namespace

// Each transfer is shared between threads, so wall time is reported rather than the CPU time of
// the measuring thread. Three iterations in three repetitions make nine transfers.
BENCHMARK(Receive_TailTCPClient)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);
BENCHMARK(Receive_PlainSocketLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);
BENCHMARK(Send_TailTCPClient)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);
BENCHMARK(Send_PlainSocketLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);

BENCHMARK_MAIN();
