#pragma once
// Waits for a condition that other threads make true, polling briefly, up to
// a generous time-out: tests never depend on a fixed sleep.
#include <chrono>
#include <functional>
#include <thread>

inline bool Eventually(const std::function<bool()>& done, int timeoutMs = 20000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
