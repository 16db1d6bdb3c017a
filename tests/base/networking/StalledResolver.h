#pragma once
// A resolver that never answers while this lives: each lookup counts itself
// and waits until the resolver is released (at the latest after releaseMs, so
// that a thread that waits for a lookup fails its case rather than hangs it).
// The lookups go on after it is gone; their state goes with the last of them.
#include "base/networking/XvInet.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

class TStalledResolver {
public:
    explicit TStalledResolver(int releaseMs = 30000) : FGate(std::make_shared<TGate>())
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(releaseMs);
        FPrevious = SetNameLookup([gate = FGate, until](const std::string&, in_addr&) {
            ++gate->Asked;
            std::unique_lock lock(gate->Lock);
            gate->Opened.wait_until(lock, until, [&] { return gate->Released; });
            return false;
        });
    }
    ~TStalledResolver()
    {
        {
            std::lock_guard lock(FGate->Lock);
            FGate->Released = true;
        }
        FGate->Opened.notify_all();
        SetNameLookup(FPrevious);
    }
    TStalledResolver(const TStalledResolver&) = delete;
    TStalledResolver& operator=(const TStalledResolver&) = delete;

    // How many lookups were asked of it.
    int Asked() const { return FGate->Asked; }

private:
    struct TGate {
        std::mutex Lock;
        std::condition_variable Opened;
        bool Released = false;
        std::atomic<int> Asked{0};
    };
    std::shared_ptr<TGate> FGate;
    TNameLookup FPrevious;
};
