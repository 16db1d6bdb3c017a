/*
 * Checks TEvent first by polling on one thread with zero or short time-outs, then with threads
 * that block. A manual event stays set until ResetEvent, while an auto-reset event is used up by
 * the one wait that succeeds on it. The threaded tests with many rounds therefore set an event,
 * spin until an atomic counter shows that a waiter took it, and only then set it again.
 */
#include "platform/Event.h"

#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

TEST(Event, ManualStaysSetAutoResetsAsOneWaiterPasses)
{
    // The first argument picks manual reset and the second the initial state, so this event starts
    // clear and autoReset below starts set.
    TEvent manual(true, false);
    EXPECT_EQ(manual.WaitFor(0), wrTimeout);
    manual.SetEvent();
    EXPECT_EQ(manual.WaitFor(0), wrSignaled);
    EXPECT_EQ(manual.WaitFor(0), wrSignaled);
    manual.ResetEvent();
    EXPECT_EQ(manual.WaitFor(10), wrTimeout);

    TEvent autoReset(false, true);
    EXPECT_EQ(autoReset.WaitFor(0), wrSignaled);
    EXPECT_EQ(autoReset.WaitFor(0), wrTimeout);
}

TEST(Event, AutoResetReleasesExactlyOneBlockedWaiterPerSet)
{
    TEvent ev(false, false);
    std::atomic<int> passed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            ev.WaitFor(INFINITE);
            ++passed;
        });
    for (int i = 0; i < 4; ++i) {
        ev.SetEvent();
        // Wait for this set to be taken before making the next: an event is either set or clear,
        // so two sets in a row could release just one waiter and leave another blocked.
        while (passed.load() < i + 1)
            std::this_thread::yield();
        EXPECT_EQ(passed.load(), i + 1); // no second waiter slipped through
    }
    for (auto& t : threads)
        t.join();
}

TEST(Event, WaitAnyReturnsTheLowestSetIndexAndConsumesOnlyIt)
{
    TEvent a(false, false), b(false, true), c(false, true);
    TEvent* set[] = {&a, &b, &c};
    // a is clear, so the lowest set index is 1 even though c is set too; only b is used up, which
    // leaves index 2 for the next call and a time-out, -1, for the last.
    EXPECT_EQ(WaitForEvents(set, 3, false, 0), 1);
    EXPECT_EQ(WaitForEvents(set, 3, false, 0), 2);
    EXPECT_EQ(WaitForEvents(set, 3, false, 0), -1);
}

TEST(Event, WaitAnyWakesOnAnEventSetByAnotherThread)
{
    TEvent a(true, false), b(false, false);
    TEvent* set[] = {&a, &b};
    std::thread t([&] { b.SetEvent(); });
    EXPECT_EQ(WaitForEvents(set, 2, false, INFINITE), 1);
    t.join();
    EXPECT_EQ(b.WaitFor(0), wrTimeout);
}

TEST(Event, WaitAllTakesAutoEventsOnlyWhenAllAreSet)
{
    TEvent a(false, true), b(false, false);
    TEvent* set[] = {&a, &b};
    EXPECT_EQ(WaitForEvents(set, 2, true, 20), -1);
    EXPECT_EQ(a.WaitFor(0), wrSignaled); // a was not consumed by the failed wait
    a.SetEvent();
    std::thread t([&] { b.SetEvent(); });
    // A wait for all reports success as 0, not as an index; a had to be set again because the
    // check above used it up.
    EXPECT_EQ(WaitForEvents(set, 2, true, INFINITE), 0);
    t.join();
    EXPECT_EQ(a.WaitFor(0), wrTimeout);
    EXPECT_EQ(b.WaitFor(0), wrTimeout);
}

TEST(Event, SixtyFourEventsAtMost)
{
    std::vector<std::unique_ptr<TEvent>> owned;
    std::vector<TEvent*> events;
    for (int i = 0; i < MAXIMUM_WAIT_OBJECTS + 1; ++i) {
        owned.push_back(std::make_unique<TEvent>(true, false));
        events.push_back(owned.back().get());
    }
    events[63]->SetEvent();
    EXPECT_EQ(WaitForEvents(events.data(), 64, false, 0), 63);
    EXPECT_EQ(WaitForEvents(events.data(), 64, true, 0), -1);
    EXPECT_THROW(WaitForEvents(events.data(), 65, false, 0), EWaitError);
    EXPECT_THROW(WaitForEvents(events.data(), 0, false, 0), EWaitError);
    TEvent* dup[] = {events[0], events[0]};
    EXPECT_THROW(WaitForEvents(dup, 2, true, 0), EWaitError);
}

TEST(Event, EverySetIsConsumedOnceByOverlappingWaiters)
{
    // Three any-waiters on overlapping pairs and two all-waiters on one pair,
    // all blocking without time-out: a lost wake-up would hang here.
    constexpr int Rounds = 3000;
    TEvent e0(false, false), e1(false, false), e2(false, false);
    TEvent* all[] = {&e0, &e1, &e2};
    std::atomic<int> consumed{0};
    TEvent quit(true, false);
    auto anyWaiter = [&](TEvent* x, TEvent* y) {
        // quit stands last, so its index 2 ends the loop while 0 and 1 count as consumed; being
        // manual, one set of it stops all three waiters.
        TEvent* set[] = {x, y, &quit};
        while (WaitForEvents(set, 3, false, INFINITE) < 2)
            ++consumed;
    };
    std::vector<std::thread> threads;
    threads.emplace_back(anyWaiter, &e0, &e1);
    threads.emplace_back(anyWaiter, &e1, &e2);
    threads.emplace_back(anyWaiter, &e2, &e0);
    for (int i = 0; i < Rounds; ++i) {
        all[i % 3]->SetEvent();
        while (consumed.load() < i + 1)
            std::this_thread::yield();
    }
    EXPECT_EQ(consumed.load(), Rounds);
    quit.SetEvent();
    for (auto& t : threads)
        t.join();

    TEvent a(false, false), b(false, false);
    TEvent* pair[] = {&a, &b};
    std::atomic<int> taken{0};
    std::atomic<bool> stop{false};
    std::atomic<int> finished{0};
    auto allWaiter = [&] {
        while (WaitForEvents(pair, 2, true, INFINITE) == 0 && !stop.load())
            ++taken;
        ++finished;
    };
    std::thread w1(allWaiter), w2(allWaiter);
    for (int i = 0; i < Rounds; ++i) {
        a.SetEvent();
        b.SetEvent();
        while (taken.load() < i + 1)
            std::this_thread::yield();
    }
    EXPECT_EQ(taken.load(), Rounds);
    stop = true;
    // Each waiter needs a pair of its own to wake and see stop, and pairs set in quick succession
    // can merge into one, so keep setting both until the two have finished.
    while (finished.load() < 2) {
        a.SetEvent();
        b.SetEvent();
        std::this_thread::yield();
    }
    w1.join();
    w2.join();
}
