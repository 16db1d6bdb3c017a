#pragma once
// The last guard of a termination request. The GUI thread closes the program
// when it is asked to end, but it may be held where no request reaches it (a
// loop of processEvents calls, a blocking wait). A thread of its own counts
// the requests: DeadlineMs after the first one, or at a second one, it writes
// what a close must keep (the noted last words) and ends the process.
#include <functional>
#include <mutex>
#include <thread>

class TTerminationWatch {
public:
    // The process's watch while it lives (one at a time). end: what ends
    // the process (std::_Exit by default; a test records it instead), given
    // ForcedEndStatus; the watch stops watching after it.
    explicit TTerminationWatch(int deadlineMs, std::function<void(int status)> end = nullptr);
    // Ends the watch's thread; the process is then left to end by itself.
    ~TTerminationWatch();
    TTerminationWatch(const TTerminationWatch&) = delete;
    TTerminationWatch& operator=(const TTerminationWatch&) = delete;

    // Counts a request to the process's watch, if there is one. Safe in a
    // signal handler.
    static void Request();
    // Replaces what a forced end writes before the process ends; write runs
    // on the watch's thread.
    void NoteLastWords(std::function<void()> write);

    // The status of a process ended by the watch.
    static constexpr int ForcedEndStatus = 1;

private:
    void Run(int deadlineMs);
    void ForceEnd(const char* why);

    const std::function<void(int status)> FEnd;
    int FPipe[2] = {-1, -1};
    std::mutex FLock; // FLastWords
    std::function<void()> FLastWords;
    std::thread FThread;
};
