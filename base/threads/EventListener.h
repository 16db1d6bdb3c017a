#pragma once
// A waiter on up to 64 events at once, for any or for all of them.
#include "platform/Event.h"

#include <cstdint>
#include <vector>

// Waits on up to MAXIMUM_WAIT_OBJECTS events; does not own them.
class TEventListener {
public:
    // Raises EListError beyond 64 events.
    void Add(TEvent* event);
    // False on time-out (Signaled nil). Otherwise Signaled is the event that
    // ended the wait (with waitAll, the first) and the result is true. Raises
    // EWaitError when the wait cannot be made (no events).
    bool WaitFor(uint32_t timeoutMs, bool waitAll);
    TEvent* Signaled() const { return FSignaled; }
    int Count() const { return static_cast<int>(FEvents.size()); }

private:
    std::vector<TEvent*> FEvents;
    TEvent* FSignaled = nullptr;
};
