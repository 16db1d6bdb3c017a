#include "app/TerminationWatch.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <utility>

namespace {

// The write end of the live watch's pipe, read by signal handlers.
std::atomic<int> GRequestFd{-1};

constexpr char RequestByte = 'r';
constexpr char QuitByte = 'q';

} // namespace

TTerminationWatch::TTerminationWatch(int deadlineMs, std::function<void(int status)> end) : FEnd(std::move(end))
{
    if (::pipe2(FPipe, O_CLOEXEC) != 0)
        return; // no watch: the GUI thread's own close is all there is
    GRequestFd = FPipe[1];
    FThread = std::thread([this, deadlineMs] { Run(deadlineMs); });
}

TTerminationWatch::~TTerminationWatch()
{
    GRequestFd = -1;
    if (FThread.joinable()) {
        [[maybe_unused]] const ssize_t n = ::write(FPipe[1], &QuitByte, 1);
        FThread.join();
    }
    for (int fd : FPipe)
        if (fd >= 0)
            ::close(fd);
}

void TTerminationWatch::Request()
{
    if (const int fd = GRequestFd; fd >= 0) [[maybe_unused]]
        const ssize_t n = ::write(fd, &RequestByte, 1);
}

void TTerminationWatch::NoteLastWords(std::function<void()> write)
{
    std::lock_guard lock(FLock);
    FLastWords = std::move(write);
}

void TTerminationWatch::Run(int deadlineMs)
{
    using namespace std::chrono;
    int requests = 0;
    steady_clock::time_point deadline{};
    for (;;) {
        int timeout = -1;
        if (requests > 0) {
            const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
            if (left <= 0)
                return ForceEnd("did not end within its time after the termination request");
            timeout = int(left);
        }
        pollfd p{FPipe[0], POLLIN, 0};
        const int r = ::poll(&p, 1, timeout);
        if (r < 0 && errno != EINTR)
            return;
        if (r <= 0)
            continue;
        char bytes[16];
        const ssize_t n = ::read(FPipe[0], bytes, sizeof bytes);
        for (ssize_t i = 0; i < n; ++i) {
            if (bytes[i] == QuitByte)
                return;
            if (++requests == 1)
                deadline = steady_clock::now() + milliseconds(deadlineMs);
            else
                return ForceEnd("was asked again to end");
        }
    }
}

void TTerminationWatch::ForceEnd(const char* why)
{
    std::function<void()> write;
    {
        std::lock_guard lock(FLock);
        write = FLastWords;
    }
    try {
        if (write)
            write();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "What the program keeps at its end could not be written: %s\n", e.what());
    }
    std::fprintf(stderr, "The program %s: it is ended now.\n", why);
    std::fflush(stderr);
    if (!FEnd)
        std::_Exit(ForcedEndStatus);
    FEnd(ForcedEndStatus);
}
