#pragma once
// The system event object: a flag that threads wait on. A manual-reset event
// stays set until it is reset and releases every waiter; an auto-reset event
// releases one waiter and resets itself as that waiter passes. Several events
// can be waited on at once, for any one of them or for all of them together.
#include "platform/Exception.h"

#include <cstdint>
#include <memory>

HV_DECLARE_EXCEPTION(EWaitError, Exception);

// Time-out value that never expires.
inline constexpr uint32_t INFINITE = 0xFFFFFFFFu;
// Most events one wait may take.
inline constexpr int MAXIMUM_WAIT_OBJECTS = 64;

enum TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };

class TEvent {
public:
    TEvent(bool manualReset, bool initialState);
    ~TEvent();
    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;

    void SetEvent();
    void ResetEvent();
    // Waits until the event is set (an auto-reset event is reset on the way
    // out) or the time-out in milliseconds passes.
    TWaitResult WaitFor(uint32_t timeoutMs = INFINITE);

    bool ManualReset() const;

    struct TState; // shared with the multiple wait

private:
    std::unique_ptr<TState> FState;
    friend int WaitForEvents(TEvent* const* events, int count, bool waitAll, uint32_t timeoutMs);
};

// Waits for any one (waitAll false) or all (waitAll true) of count events.
// Returns the index of the event that ended the wait (with waitAll, 0), or -1
// when the time-out passed. With waitAll the events are taken together: no
// auto-reset event is consumed unless all of them are set at once. When
// several are set, any-wait takes the lowest index. Raises EWaitError when
// count is not 1..MAXIMUM_WAIT_OBJECTS or an entry is nil.
int WaitForEvents(TEvent* const* events, int count, bool waitAll, uint32_t timeoutMs);
