/*
 * Collects event pointers and waits on them in the order added, so the index a wait returns
 * selects the signalled event.
 */
#include "base/threads/EventListener.h"

#include "platform/Exception.h"

#include <string>

void TEventListener::Add(TEvent* event)
{
    if (Count() >= MAXIMUM_WAIT_OBJECTS)
        throw EListError("An event listener waits on at most " + std::to_string(MAXIMUM_WAIT_OBJECTS) + " events");
    FEvents.push_back(event);
}

bool TEventListener::WaitFor(uint32_t timeoutMs, bool waitAll)
{
    // Cleared first, so a time-out or an exception leaves no event from an earlier wait.
    FSignaled = nullptr;
    const int index = WaitForEvents(FEvents.data(), Count(), waitAll, timeoutMs);
    if (index < 0)
        return false;
    FSignaled = FEvents[static_cast<size_t>(index)];
    return true;
}
