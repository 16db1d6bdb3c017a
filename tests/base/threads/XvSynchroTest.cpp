/*
 * Checks a reentrant lock and a list guarded by one. Four threads hammer the lock around plain
 * variables, so that two owners at once can show up as a lost count or an overlap. The list is run
 * through its three policies for duplicates, and its holder calls locked methods again while it
 * has the list locked; every LockList is paired with an UnlockList.
 */
#include "base/threads/XvSynchro.h"

#include "platform/Exception.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(CriticalSectionEx, ReentrantAndExclusiveUnderContention)
{
    for (uint32_t spin : {0u, DefaultSpinCount}) {
        TCriticalSectionEx cs(spin);
        long counter = 0; // guarded by cs
        int inside = 0;
        bool overlapped = false;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 20000; ++i) {
                    cs.Enter();
                    cs.Enter(); // the owner enters again without blocking
                    cs.Leave(); // and still holds the lock after one leave
                    // inside goes from 0 to 1 and back within the lock, so another value means a
                    // second thread is in.
                    if (++inside != 1)
                        overlapped = true;
                    ++counter;
                    --inside;
                    cs.Leave();
                }
            });
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(counter, 4 * 20000) << "spin " << spin;
        EXPECT_FALSE(overlapped);
    }
}

TEST(CriticalSectionEx, KnowsWhetherTheCallingThreadHoldsIt)
{
    TCriticalSectionEx cs;
    EXPECT_FALSE(cs.HeldByCurrentThread());
    cs.Enter();
    cs.Enter();
    cs.Leave();
    EXPECT_TRUE(cs.HeldByCurrentThread()) << "still held after one of two leaves";
    cs.AssertHeld();
    bool otherSees = true;
    // The temporary thread is joined at once, so the plain bool is written before it is read.
    std::thread([&] { otherSees = cs.HeldByCurrentThread(); }).join();
    EXPECT_FALSE(otherSees);
    cs.Leave();
    EXPECT_FALSE(cs.HeldByCurrentThread());
    // The check is made by debug builds only: a release build runs on.
    EXPECT_DEBUG_DEATH(cs.AssertHeld(), "the lock must be held");
}

TEST(ThreadListEx, DuplicatePolicies)
{
    int x = 0;
    void* item = &x;
    struct Case {
        TDuplicates policy;
        int count;
        bool raises;
    };
    for (const Case& c : {Case{dupIgnore, 1, false}, Case{dupAccept, 2, false}, Case{dupError, 1, true}}) {
        TThreadListEx list;
        list.Duplicates = c.policy;
        list.Add(item);
        if (c.raises) {
            try {
                list.Add(item);
                ADD_FAILURE() << "dupError accepted a duplicate";
            } catch (const EListError& e) {
                char hex[32];
                // The message ends in the item's address as upper-case hex: 0x1A2B would give
                // ($01A2B).
                std::snprintf(hex, sizeof hex, "($0%lX)",
                              static_cast<unsigned long>(reinterpret_cast<uintptr_t>(item)));
                EXPECT_EQ(std::string(e.what()), std::string("List does not allow duplicates ") + hex);
            }
        } else {
            list.Add(item);
        }
        // An ignored or refused duplicate leaves one entry, an accepted one makes two.
        EXPECT_EQ(list.LockList().Count(), c.count);
        list.UnlockList();
    }
}

TEST(ThreadListEx, LockListIsReentrantForTheHolder)
{
    TThreadListEx list;
    int a, b;
    TSortList& l = list.LockList();
    list.Add(&a); // the holder may call the list's own locked methods
    list.Add(&b);
    list.Remove(&a);
    EXPECT_EQ(l.Count(), 1);
    EXPECT_EQ(l[0], &b);
    list.UnlockList();
    // One item is left, at index 0, so index 1 is past the end.
    EXPECT_THROW(l.Get(1), EListError);
}
