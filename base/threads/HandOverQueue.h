#pragma once
// Hands items from the threads that produce them (feed callbacks) to the GUI
// thread. Post copies an item into the queue under a short lock and returns;
// a timer of the given interval drains the queue on the GUI thread.
//
// Invariants:
// - A round delivers the items present when it starts, in the order they were
//   posted, each to the drain handler outside the lock: a producer that never
//   pauses cannot keep the GUI thread in one round, and a handler may post,
//   or drain again from a nested event loop, without a deadlock.
// - With a merge key set, an item posted while another of the same key waits
//   for the same round is merged into the waiting one, which keeps its place;
//   an item without a key (empty) is a barrier that no later item merges
//   across. The queue then holds at most one item per key between barriers,
//   however fast the producer: windows that show only the latest state of a
//   key do one update per key and round.
// - Slots are reused: a drained round's items are kept (up to twice the
//   round's count) and the next posts assign into them, so an item's strings
//   keep their capacity and a steady stream allocates nothing.
// - With a limit set (and no merge key), at most twice the limit wait and a
//   round delivers the newest limit items: a reader that falls behind a
//   producer loses the oldest items (counted), never holds them all.
//
// Lock contract: FLock guards FItems, FCount, FKeys and FSpare and is held for
// nothing but their updates (and the merge function).
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QTimer;

// The GUI thread's timer that runs a drain (the non-template part of
// THandOverQueue). Made and destroyed on the GUI thread.
class TDrainTimer {
public:
    TDrainTimer(int intervalMs, std::function<void()> drain);
    ~TDrainTimer();
    TDrainTimer(const TDrainTimer&) = delete;
    TDrainTimer& operator=(const TDrainTimer&) = delete;
    int Interval() const;
    void Stop();

private:
    std::unique_ptr<QTimer> FTimer;
};

template <class T> class THandOverQueue {
public:
    using TDrainHandler = std::function<void(T& item)>;
    using TKeyOf = std::function<std::string(const T& item)>;
    using TMerge = std::function<void(T& waiting, const T& later)>;

    // Made on the GUI thread, where the timer then calls Drain every
    // intervalMs; handler must not throw.
    THandOverQueue(int intervalMs, TDrainHandler handler)
        : FHandler(std::move(handler)), FTimer(intervalMs, [this] { Drain(); })
    {
    }

    // Sets (or with nullptrs clears) merging; before the first Post.
    void SetMerge(TKeyOf keyOf, TMerge merge)
    {
        std::lock_guard<std::mutex> guard(FLock);
        FKeyOf = std::move(keyOf);
        FMerge = std::move(merge);
    }

    // At most limit items (0: no limit) reach a round, the newest; the
    // older are dropped and counted. Without a merge key only.
    void SetLimit(size_t limit)
    {
        std::lock_guard<std::mutex> guard(FLock);
        FLimit = limit;
    }
    // Items dropped over the limit since the queue was made.
    uint64_t Dropped() const
    {
        std::lock_guard<std::mutex> guard(FLock);
        return FDropped;
    }

    // Called after every round that delivered an item (GUI thread); must
    // not throw.
    void SetRoundEnd(std::function<void()> roundEnd) { FRoundEnd = std::move(roundEnd); }

    // Any thread: fill writes the new item into a slot that may hold an
    // item of an earlier round (assign every field).
    template <class TFill> void Emplace(TFill&& fill)
    {
        std::lock_guard<std::mutex> guard(FLock);
        if (FLimit != 0 && !FKeyOf && FCount >= 2 * FLimit) {
            // The newest limit items move to the front (their slots swap
            // with the dropped ones', so no string is freed here).
            std::swap_ranges(FItems.begin() + long(FCount - FLimit), FItems.begin() + long(FCount), FItems.begin());
            FDropped += FCount - FLimit;
            FCount = FLimit;
        }
        if (FCount == FItems.size())
            FItems.emplace_back();
        T& slot = FItems[FCount];
        fill(slot);
        if (FKeyOf) {
            std::string key = FKeyOf(slot);
            if (key.empty()) {
                FKeys.clear(); // a barrier
            } else {
                auto [it, added] = FKeys.try_emplace(std::move(key), FCount);
                if (!added) {
                    FMerge(FItems[it->second], slot);
                    return;
                }
            }
        }
        ++FCount;
    }
    void Post(const T& item)
    {
        Emplace([&](T& slot) { slot = item; });
    }

    // GUI thread: delivers one round now, as the timer does.
    void Drain()
    {
        std::vector<T> round;
        size_t count, first = 0;
        {
            std::lock_guard<std::mutex> guard(FLock);
            if (FCount == 0)
                return;
            round.swap(FItems);
            count = FCount;
            if (FLimit != 0 && !FKeyOf && count > FLimit) {
                first = count - FLimit;
                FDropped += first;
            }
            FCount = 0;
            FKeys.clear();
            FItems.swap(FSpare);
        }
        for (size_t i = first; i < count; ++i)
            FHandler(round[i]);
        if (FRoundEnd)
            FRoundEnd();
        // The slots go back for the next round but one; a stream that slows
        // down gives its slots back.
        const size_t keep = std::max<size_t>(2 * count, 16);
        if (round.size() > keep)
            round.erase(round.begin() + long(keep), round.end());
        std::lock_guard<std::mutex> guard(FLock);
        if (FSpare.size() < round.size())
            FSpare.swap(round);
    }

    // Items waiting for the next round.
    size_t Count() const
    {
        std::lock_guard<std::mutex> guard(FLock);
        return FCount;
    }

    // Drops the waiting items.
    void Clear()
    {
        std::lock_guard<std::mutex> guard(FLock);
        FCount = 0;
        FKeys.clear();
    }

    // Stops the timer (GUI thread): nothing is delivered after it but by
    // an explicit Drain.
    void Stop() { FTimer.Stop(); }

    int Interval() const { return FTimer.Interval(); }

private:
    const TDrainHandler FHandler;
    std::function<void()> FRoundEnd; // GUI thread
    mutable std::mutex FLock;
    std::vector<T> FItems; // [0, FCount) wait; the rest are slots to reuse
    size_t FCount = 0;
    size_t FLimit = 0;                             // FLock
    uint64_t FDropped = 0;                         // FLock
    std::unordered_map<std::string, size_t> FKeys; // key → index of its waiting item
    std::vector<T> FSpare;                         // the slots of a drained round
    TKeyOf FKeyOf;
    TMerge FMerge;
    TDrainTimer FTimer; // last: stopped before the queue goes
};
