/*
 * Waits on several events through one listener, for any or for all of them, reads back which one
 * ended the wait, and checks the errors for an empty and an overfull listener.
 */
#include "base/threads/EventListener.h"

#include "platform/Exception.h"

#include <gtest/gtest.h>
#include <thread>

TEST(EventListener, WaitsForAnyOrAllAndKnowsWhichEnded)
{
    TEvent a(true, false), b(false, false);
    TEventListener l;
    EXPECT_THROW(l.WaitFor(0, false), EWaitError);
    l.Add(&a);
    l.Add(&b);
    EXPECT_FALSE(l.WaitFor(0, false));
    EXPECT_EQ(l.Signaled(), nullptr);
    std::thread t([&] { b.SetEvent(); });
    EXPECT_TRUE(l.WaitFor(INFINITE, false));
    t.join();
    EXPECT_EQ(l.Signaled(), &b);
    a.SetEvent();
    // b resets itself: the wait above consumed its signal, so only a is set now.
    EXPECT_FALSE(l.WaitFor(0, true));
    b.SetEvent();
    EXPECT_TRUE(l.WaitFor(0, true));
    EXPECT_EQ(l.Signaled(), &a);

    std::vector<std::unique_ptr<TEvent>> many;
    TEventListener full;
    for (int i = 0; i < MAXIMUM_WAIT_OBJECTS; ++i) {
        many.push_back(std::make_unique<TEvent>(true, false));
        full.Add(many.back().get());
    }
    EXPECT_THROW(full.Add(&a), EListError);
    many.back()->SetEvent();
    EXPECT_TRUE(full.WaitFor(0, false));
    EXPECT_EQ(full.Signaled(), many.back().get());
}
