#pragma once
// The last guard of a termination request. The GUI thread closes the program
// when it is asked to end, but it may be held where no request reaches it (a
// loop of processEvents calls, a blocking wait). A thread of its own counts
// the requests: by DeadlineMs after the first one it writes what a close
// must keep (the noted last words) and ends the process; a second request
// gives the last words at most LastWordsAfterSecondRequestMs and then ends
// it, and a third ends it at once. The last words run on a thread of their own
// and are waited for a bounded time only: what holds them (a settings file
// locked by another process, a stalled home folder) never holds the end.
#include <functional>
#include <mutex>
#include <thread>

class TTerminationWatch {
public:
    // The process's watch while it lives (one at a time). end: what ends
    // the process (std::_Exit by default; a test records it instead), given
    // ForcedEndStatus; the watch stops watching after it.
    explicit TTerminationWatch(int deadlineMs, std::function<void(int status)> end = nullptr);
    // Ends the watch's thread at once, even while last words it started are
    // held; the process is then left to end by itself.
    ~TTerminationWatch();
    TTerminationWatch(const TTerminationWatch&) = delete;
    TTerminationWatch& operator=(const TTerminationWatch&) = delete;

    // Counts a request to the process's watch, if there is one. Safe in a
    // signal handler.
    static void Request();
    // Replaces what a forced end writes before the process ends; write runs
    // on a thread of its own.
    void NoteLastWords(std::function<void()> write);

    // The status of a process ended by the watch.
    static constexpr int ForcedEndStatus = 1;
    // How long before the deadline the last words begin (at most half the
    // deadline), and how long they are given after a second request.
    static constexpr int LastWordsMs = 2000;
    static constexpr int LastWordsAfterSecondRequestMs = 1000;

private:
    void Run(int deadlineMs);
    // Writes the last words for at most lastWordsMs (a further request cuts
    // that short), then ends the process; returns without ending it when the
    // watch is ended meanwhile (the program ends by itself).
    void ForceEnd(const char* why, int lastWordsMs);

    const std::function<void(int status)> FEnd;
    int FPipe[2] = {-1, -1};
    std::mutex FLock; // FLastWords
    std::function<void()> FLastWords;
    std::thread FThread;
};
