#include "core/TimeSynchronizer.h"

#include "platform/ExceptionHandler.h"
#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace {

constexpr uint64_t NtpEpochOffset = 2208988800ull; // 1900-01-01 to 1970-01-01, seconds

uint64_t NowNtp()
{
    timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    const uint64_t seconds = uint64_t(ts.tv_sec) + NtpEpochOffset;
    const uint64_t fraction = (uint64_t(ts.tv_nsec) << 32) / 1000000000ull;
    return (seconds << 32) | fraction;
}

double NtpToSeconds(uint64_t t)
{
    return double(t >> 32) + double(t & 0xFFFFFFFFull) / 4294967296.0;
}

uint64_t ReadBE64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

void WriteBE64(uint8_t* p, uint64_t v)
{
    for (int i = 7; i >= 0; --i, v >>= 8)
        p[i] = uint8_t(v);
}

class TSocket {
public:
    explicit TSocket(int fd) : Fd(fd) {}
    ~TSocket()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
    int Fd;
};

} // namespace

TSntpResult QuerySntp(const std::string& host, uint16_t port, int timeoutMs)
{
    TSntpResult result;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* addresses = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &addresses) != 0 || !addresses) {
        result.Error = "cannot resolve " + host;
        return result;
    }
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> guard(addresses, ::freeaddrinfo);
    TSocket s(::socket(addresses->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (s.Fd < 0 || ::connect(s.Fd, addresses->ai_addr, addresses->ai_addrlen) != 0) {
        result.Error = "cannot reach " + host;
        return result;
    }
    uint8_t request[48] = {};
    request[0] = 0x23; // version 4, client
    // The transmit timestamp carries random low bits, so a forged reply
    // cannot guess the origin timestamp it must echo.
    const uint64_t t1 = (NowNtp() & ~0xFFFFFull) | (std::random_device()() & 0xFFFFFu);
    WriteBE64(request + 40, t1);
    if (::send(s.Fd, request, sizeof request, 0) != ssize_t(sizeof request)) {
        result.Error = "cannot send to " + host;
        return result;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.Error = "no answer from " + host;
            return result;
        }
        pollfd p{s.Fd, POLLIN, 0};
        if (::poll(&p, 1, int(left.count())) <= 0)
            continue;
        uint8_t reply[68];
        const ssize_t n = ::recv(s.Fd, reply, sizeof reply, 0);
        const uint64_t t4 = NowNtp();
        if (n < 48)
            continue;
        const int mode = reply[0] & 7;
        if ((mode != 4 && mode != 5) || reply[1] == 0 || ReadBE64(reply + 24) != t1)
            continue; // not an answer to this request
        const double d1 = NtpToSeconds(t1), d2 = NtpToSeconds(ReadBE64(reply + 32)),
                     d3 = NtpToSeconds(ReadBE64(reply + 40)), d4 = NtpToSeconds(t4);
        result.Offset = ((d2 - d1) + (d3 - d4)) / 2;
        result.Ok = std::isfinite(result.Offset);
        return result;
    }
}

bool TSystemClock::CanSetClock()
{
    // CAP_SYS_TIME (bit 25) in the effective capabilities.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("CapEff:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> 25) & 1;
    return false;
}

bool TSystemClock::AdjustClock(double offsetSeconds)
{
    timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    const double now = double(ts.tv_sec) + double(ts.tv_nsec) / 1e9 + offsetSeconds;
    ts.tv_sec = time_t(std::floor(now));
    ts.tv_nsec = long((now - std::floor(now)) * 1e9);
    return ::clock_settime(CLOCK_REALTIME, &ts) == 0;
}

uint32_t TSystemClock::TickCount()
{
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint32_t(uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000);
}

// What the GUI side and a worker share; a worker outlives an abandoned owner.
struct TTimeSynchronizer::TShared {
    std::mutex Lock;
    bool Attached = true; // the owner still wants the result
    bool Running = false;
    TJournal Journal;
    QObject* Receiver = nullptr; // Lock: cleared when the owner goes
};

TTimeSynchronizer::TTimeSynchronizer(TSettingsStore& settings, TJournal journal, std::shared_ptr<ISystemClock> clock)
    : FSettings(settings), FShared(std::make_shared<TShared>()), FReceiver(std::make_unique<QObject>()),
      FClock(std::move(clock))
{
    FShared->Journal = std::move(journal);
    FShared->Receiver = FReceiver.get();
}

TTimeSynchronizer::~TTimeSynchronizer()
{
    Abandon();
}

bool TTimeSynchronizer::Running() const
{
    std::lock_guard lock(FShared->Lock);
    return FShared->Running;
}

void TTimeSynchronizer::Abandon()
{
    std::lock_guard lock(FShared->Lock);
    FShared->Attached = false;
    FShared->Receiver = nullptr;
}

void TTimeSynchronizer::TimerTick()
{
    const uint32_t now = FClock->TickCount();
    if (uint32_t(now - FLastTimeSync) <= Interval)
        return;
    if (!FSettings.ReadBool("Time Synchronization", true))
        return;
    {
        std::lock_guard lock(FShared->Lock);
        if (!FShared->Attached || FShared->Running)
            return;
        FShared->Running = true;
    }
    FLastTimeSync = now;
    const std::string host = FSettings.ReadString("Time Server", DefaultServer);
    const int port = FSettings.ReadInteger("Time Server Port", 123);
    std::thread([shared = FShared, clock = FClock, host, port] {
        std::string line;
        try {
            const TSntpResult r = QuerySntp(host, uint16_t(port), ReplyTimeoutMs);
            if (r.Ok && !(clock->CanSetClock() && clock->AdjustClock(r.Offset))) {
                char text[200];
                std::snprintf(text, sizeof text,
                              "The time server %s puts the computer's clock %+.3f s off; the program may not set it",
                              host.c_str(), r.Offset);
                line = text;
            }
        } catch (...) {
            // A failed check leaves the clock as it is; the next one follows.
            line = "The time server " + host + " could not be asked: " + ExceptionMessage(std::current_exception());
        }
        auto done = [shared, line] {
            std::lock_guard lock(shared->Lock);
            shared->Running = false;
            if (shared->Attached && !line.empty() && shared->Journal)
                shared->Journal(line);
        };
        {
            // Posted under the lock that the owner's end takes, so never to
            // a receiver (or an application) that is going away.
            std::lock_guard lock(shared->Lock);
            if (shared->Receiver && QCoreApplication::instance()) {
                QMetaObject::invokeMethod(shared->Receiver, done, Qt::QueuedConnection);
                return;
            }
        }
        done();
    }).detach();
}
