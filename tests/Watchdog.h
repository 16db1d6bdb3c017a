#pragma once
// Ends the test program when a step does not end in time: a hang is seen as
// a failure (with what hung on standard error), not as a run without end.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

class TWatchdog {
public:
    TWatchdog(int ms, std::string what) : FWhat(std::move(what))
    {
        FThread = std::thread([this, ms] {
            std::unique_lock lock(FLock);
            if (!FDone.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FDisarmed; })) {
                std::fprintf(stderr, "hang: %s did not end within %d ms\n", FWhat.c_str(), ms);
                std::fflush(stderr);
                std::abort();
            }
        });
    }
    ~TWatchdog()
    {
        {
            std::lock_guard lock(FLock);
            FDisarmed = true;
        }
        FDone.notify_all();
        FThread.join();
    }
    TWatchdog(const TWatchdog&) = delete;
    TWatchdog& operator=(const TWatchdog&) = delete;

private:
    std::string FWhat;
    std::mutex FLock;
    std::condition_variable FDone;
    bool FDisarmed = false;
    std::thread FThread;
};
