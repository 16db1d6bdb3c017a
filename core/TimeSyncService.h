#pragma once
// The clock check as the main data module reaches it: its one-second timer
// calls TimerTick while the timer is enabled; at the module's end a running
// check is abandoned.
class ITimeSyncService {
public:
    virtual ~ITimeSyncService() = default;
    // GUI thread, every 1000 ms while the module's time timer runs.
    virtual void TimerTick() = 0;
    // Detaches a running check from the module and lets it end on its own.
    virtual void Abandon() = 0;
};
