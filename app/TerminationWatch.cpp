#include "app/TerminationWatch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {

// The write end of the live watch's pipe, read by signal handlers.
std::atomic<int> GRequestFd{-1};

constexpr char RequestByte = 'r';
constexpr char QuitByte = 'q';

// Last words written on a thread of their own, which writes a byte to Done
// once they are written (or failed). Shared with that thread, so one still
// held when the watch goes keeps its pipe open.
struct TLastWords {
    int Done[2] = {-1, -1};
    TLastWords() = default;
    TLastWords(const TLastWords&) = delete;
    TLastWords& operator=(const TLastWords&) = delete;
    ~TLastWords()
    {
        for (int fd : Done)
            if (fd >= 0)
                ::close(fd);
    }
};

// Starts write on a thread of its own; nullptr when none could be made (the
// words are then left unwritten: the end must not wait for them).
std::shared_ptr<TLastWords> StartLastWords(std::function<void()> write)
{
    auto words = std::make_shared<TLastWords>();
    if (::pipe2(words->Done, O_CLOEXEC) != 0)
        return nullptr;
    try {
        std::thread([words, write = std::move(write)] {
            try {
                write();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "What the program keeps at its end could not be written: %s\n", e.what());
            } catch (...) {
                std::fprintf(stderr, "What the program keeps at its end could not be written.\n");
            }
            [[maybe_unused]] const ssize_t n = ::write(words->Done[1], &RequestByte, 1);
        }).detach();
    } catch (const std::system_error&) {
        return nullptr;
    }
    return words;
}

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
    // The last words begin this long before the deadline, so that the
    // process has ended by then whatever they meet.
    const int lastWordsMs = std::min(LastWordsMs, deadlineMs / 2);
    int requests = 0;
    steady_clock::time_point wordsAt{};
    for (;;) {
        int timeout = -1;
        if (requests > 0) {
            const auto left = duration_cast<milliseconds>(wordsAt - steady_clock::now()).count();
            if (left <= 0) {
                ForceEnd("did not end within its time after the termination request", lastWordsMs);
                return;
            }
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
            if (++requests == 1) {
                wordsAt = steady_clock::now() + milliseconds(deadlineMs - lastWordsMs);
            } else {
                // A third request read with the second one ends it at once too.
                const bool third = std::find(bytes + i + 1, bytes + n, RequestByte) != bytes + n;
                ForceEnd("was asked again to end", third ? 0 : LastWordsAfterSecondRequestMs);
                return;
            }
        }
    }
}

void TTerminationWatch::ForceEnd(const char* why, int lastWordsMs)
{
    using namespace std::chrono;
    std::function<void()> write;
    {
        std::lock_guard lock(FLock);
        write = FLastWords;
    }
    const std::shared_ptr<TLastWords> words = write && lastWordsMs > 0 ? StartLastWords(std::move(write)) : nullptr;
    const auto endBy = steady_clock::now() + milliseconds(lastWordsMs);
    while (words) {
        const auto left = duration_cast<milliseconds>(endBy - steady_clock::now()).count();
        if (left <= 0) {
            std::fprintf(stderr, "What the program keeps at its end was not written within %d ms.\n", lastWordsMs);
            break;
        }
        pollfd p[2] = {{FPipe[0], POLLIN, 0}, {words->Done[0], POLLIN, 0}};
        const int r = ::poll(p, 2, int(left));
        if (r < 0 && errno != EINTR)
            break;
        if (r <= 0)
            continue;
        if (p[1].revents != 0)
            break; // written
        char bytes[16];
        const ssize_t n = ::read(FPipe[0], bytes, sizeof bytes);
        if (n > 0 && std::memchr(bytes, QuitByte, size_t(n)))
            return; // the program ends by itself
        if (n > 0)
            break; // asked again: no more waiting
    }
    std::fprintf(stderr, "The program %s: it is ended now.\n", why);
    std::fflush(stderr);
    if (!FEnd)
        std::_Exit(ForcedEndStatus);
    FEnd(ForcedEndStatus);
}
