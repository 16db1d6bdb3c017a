#pragma once
// Waits on an end-to-end run's report: the program rewrites it at most four
// times a second, so it is read every ReportPollMs rather than every
// millisecond, which on a small machine takes the program's own time.
#include <chrono>
#include <functional>
#include <thread>

constexpr int ReportPollMs = 50;

// True once done holds, polled every ReportPollMs up to timeoutMs.
inline bool ReportShows(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(ReportPollMs));
    }
    return true;
}
