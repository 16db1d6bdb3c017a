#include "platform/Event.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

// A thread in a multiple wait registers one TWaiter with every event it waits
// on; setting an event wakes its own waiters and every registered TWaiter.
// Lock order: an event's mutex before a waiter's mutex; a waiting thread never
// holds its waiter's mutex while it takes an event's mutex. A wait for all
// takes the event mutexes together in address order.
namespace {

struct TWaiter {
    std::mutex M;
    std::condition_variable Cv;
    bool Woken = false;
};

using TClock = std::chrono::steady_clock;

std::optional<TClock::time_point> DeadlineOf(uint32_t timeoutMs)
{
    if (timeoutMs == INFINITE)
        return std::nullopt;
    return TClock::now() + std::chrono::milliseconds(timeoutMs);
}

} // namespace

struct TEvent::TState {
    std::mutex M;
    std::condition_variable Cv;
    bool Manual = false;
    bool Signaled = false;
    std::vector<TWaiter*> Waiters;

    // Caller holds M. Takes the signal as a waiter passes.
    bool TryPass()
    {
        if (!Signaled)
            return false;
        if (!Manual)
            Signaled = false;
        return true;
    }

    void Unregister(TWaiter* w)
    {
        auto it = std::find(Waiters.begin(), Waiters.end(), w);
        if (it != Waiters.end())
            Waiters.erase(it);
    }
};

TEvent::TEvent(bool manualReset, bool initialState) : FState(std::make_unique<TState>())
{
    FState->Manual = manualReset;
    FState->Signaled = initialState;
}

TEvent::~TEvent() = default;

bool TEvent::ManualReset() const
{
    return FState->Manual;
}

void TEvent::SetEvent()
{
    // Wake-ups are sent after the mutexes are released, so a woken thread
    // does not block at once on the mutex the setter still holds. A
    // registered waiter stays alive while the event's mutex is held (it
    // unregisters under it), so its wake-up is sent before that is released.
    {
        std::lock_guard lock(FState->M);
        FState->Signaled = true;
        for (TWaiter* w : FState->Waiters) {
            {
                std::lock_guard wl(w->M);
                w->Woken = true;
            }
            w->Cv.notify_one();
        }
    }
    if (FState->Manual)
        FState->Cv.notify_all();
    else
        FState->Cv.notify_one();
}

void TEvent::ResetEvent()
{
    std::lock_guard lock(FState->M);
    FState->Signaled = false;
}

TWaitResult TEvent::WaitFor(uint32_t timeoutMs)
{
    std::unique_lock lock(FState->M);
    if (FState->TryPass())
        return wrSignaled;
    if (timeoutMs == 0)
        return wrTimeout;
    const auto deadline = DeadlineOf(timeoutMs);
    for (;;) {
        if (deadline) {
            if (FState->Cv.wait_until(lock, *deadline) == std::cv_status::timeout)
                return FState->TryPass() ? wrSignaled : wrTimeout;
        } else {
            FState->Cv.wait(lock);
        }
        if (FState->TryPass())
            return wrSignaled;
    }
}

namespace {

// Sleeps until a registered event wakes the waiter or the deadline passes;
// returns false on time-out.
bool SleepUntilWoken(TWaiter& w, const std::optional<TClock::time_point>& deadline)
{
    std::unique_lock lock(w.M);
    if (!deadline) {
        w.Cv.wait(lock, [&] { return w.Woken; });
        return true;
    }
    return w.Cv.wait_until(lock, *deadline, [&] { return w.Woken; });
}

void ClearWoken(TWaiter& w)
{
    std::lock_guard lock(w.M);
    w.Woken = false;
}

int WaitAny(TEvent::TState* const* states, int count, const std::optional<TClock::time_point>& deadline, bool block)
{
    TWaiter w;
    for (;;) {
        ClearWoken(w);
        int hit = -1;
        int registered = 0;
        for (int i = 0; i < count; ++i) {
            std::lock_guard lock(states[i]->M);
            if (states[i]->TryPass()) {
                hit = i;
                break;
            }
            if (block) {
                states[i]->Waiters.push_back(&w);
                ++registered;
            }
        }
        bool woken = true;
        if (hit < 0 && block)
            woken = SleepUntilWoken(w, deadline);
        for (int i = 0; i < registered; ++i) {
            std::lock_guard lock(states[i]->M);
            states[i]->Unregister(&w);
        }
        if (hit >= 0)
            return hit;
        if (!block)
            return -1;
        if (!woken)
            block = false; // one last look without waiting, then time-out
    }
}

int WaitAll(std::vector<TEvent::TState*> sorted, const std::optional<TClock::time_point>& deadline, bool block)
{
    TWaiter w;
    bool registered = false;
    for (;;) {
        for (auto* s : sorted)
            s->M.lock();
        if (registered) {
            for (auto* s : sorted)
                s->Unregister(&w);
            registered = false;
        }
        const bool all = std::all_of(sorted.begin(), sorted.end(), [](auto* s) { return s->Signaled; });
        if (all) {
            for (auto* s : sorted)
                s->TryPass();
        } else if (block) {
            ClearWoken(w);
            for (auto* s : sorted)
                s->Waiters.push_back(&w);
            registered = true;
        }
        for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
            (*it)->M.unlock();
        if (all)
            return 0;
        if (!block)
            return -1;
        if (!SleepUntilWoken(w, deadline))
            block = false;
    }
}

} // namespace

int WaitForEvents(TEvent* const* events, int count, bool waitAll, uint32_t timeoutMs)
{
    if (count < 1 || count > MAXIMUM_WAIT_OBJECTS)
        throw EWaitError("Cannot wait on " + std::to_string(count) + " events (1 to " +
                         std::to_string(MAXIMUM_WAIT_OBJECTS) + ")");
    std::vector<TEvent::TState*> states(count);
    for (int i = 0; i < count; ++i) {
        if (!events[i])
            throw EWaitError("Cannot wait on a nil event");
        states[i] = events[i]->FState.get();
    }
    std::vector<TEvent::TState*> sorted = states;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
        throw EWaitError("The same event appears twice in one wait");

    const auto deadline = DeadlineOf(timeoutMs);
    const bool block = timeoutMs != 0;
    if (waitAll)
        return WaitAll(std::move(sorted), deadline, block);
    return WaitAny(states.data(), count, deadline, block);
}
