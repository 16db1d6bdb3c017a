#pragma once
// Time synchronisation: a one-second timer starts a short-lived worker at
// most every ten minutes; the worker asks an SNTP server for the time and
// sets the system clock from the answer when the process has the right to,
// else it reports the measured offset to the journal. A reply counts only
// when it answers this request (its origin timestamp is the request's
// transmit timestamp).
#include "core/TimeSyncService.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QObject;

class TSettingsStore;

struct TSntpResult {
    bool Ok = false;
    double Offset = 0; // seconds to add to the local clock
    std::string Error;
};

// One SNTP exchange with host:port over UDP, waiting at most timeoutMs.
TSntpResult QuerySntp(const std::string& host, uint16_t port, int timeoutMs);

// The system clock as the synchroniser sees it.
class ISystemClock {
public:
    virtual ~ISystemClock() = default;
    // The process may set the clock (CAP_SYS_TIME).
    virtual bool CanSetClock() = 0;
    virtual bool AdjustClock(double offsetSeconds) = 0;
    // Milliseconds since the computer started, as 32 bits (wraps).
    virtual uint32_t TickCount() = 0;
};

class TSystemClock final : public ISystemClock {
public:
    bool CanSetClock() override;
    bool AdjustClock(double offsetSeconds) override;
    uint32_t TickCount() override;
};

class TTimeSynchronizer final : public ITimeSyncService {
public:
    using TJournal = std::function<void(const std::string& line)>;

    // settings: the environment store ("Time Synchronization", "Time Server",
    // "Time Server Port"); journal: called on the GUI thread.
    TTimeSynchronizer(TSettingsStore& settings, TJournal journal,
                      std::shared_ptr<ISystemClock> clock = std::make_shared<TSystemClock>());
    ~TTimeSynchronizer() override;

    void TimerTick() override;
    void Abandon() override;

    uint32_t LastTimeSync() const { return FLastTimeSync; }
    // A worker is running.
    bool Running() const;

    static constexpr uint32_t Interval = 600000; // ms between workers
    static constexpr const char* DefaultServer = "pool.ntp.org";
    static constexpr int ReplyTimeoutMs = 5000;

private:
    struct TShared;
    TSettingsStore& FSettings;
    std::shared_ptr<TShared> FShared;
    std::unique_ptr<QObject> FReceiver; // the workers' results reach the main thread through it
    std::shared_ptr<ISystemClock> FClock;
    uint32_t FLastTimeSync = 0;
};
