/*
 * Posts items to a queue, in two cases from a worker thread, and hands them to a callback on the
 * GUI thread, either by an explicit drain or by the queue's timer. The callbacks append to a local
 * vector, so order, merging and losses can be read off it. A worker is joined before the drain,
 * which makes the expected contents exact.
 */
#include "base/threads/HandOverQueue.h"

#include "tests/platform/QtTestApp.h"

#include <gtest/gtest.h>

#include <QThread>

#include <string>
#include <thread>
#include <vector>

namespace {

struct TItem {
    std::string Key;
    int Value = 0;
};

bool OnGuiThread()
{
    return QThread::currentThread() == TestApp()->thread();
}

} // namespace

TEST(HandOverQueue, DeliversEveryItemInOrderOnTheGuiThreadAndOnlyThoseOfTheRound)
{
    TestApp();
    std::vector<int> got;
    bool onGui = true;
    // The callback needs the queue while the queue is still being built, so it goes through this
    // pointer, which is set before the first post.
    THandOverQueue<TItem>* self = nullptr;
    THandOverQueue<TItem> queue(5, [&](TItem& item) {
        onGui = onGui && OnGuiThread();
        got.push_back(item.Value);
        if (item.Value == 2)
            self->Post({"", 100}); // posted during a round: waits for the next
    });
    self = &queue;
    EXPECT_EQ(queue.Interval(), 5);
    std::thread worker([&] {
        for (int i = 0; i < 5000; ++i)
            queue.Post({"k", i});
    });
    worker.join();
    // This thread sat in join and processed no events, so no timer round could have taken items
    // yet.
    EXPECT_EQ(queue.Count(), 5000u);
    queue.Drain();
    ASSERT_EQ(got.size(), 5000u);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(got[size_t(i)], i);
    EXPECT_EQ(queue.Count(), 1u);
    ASSERT_TRUE(WaitUntil([&] { return got.size() == 5001; })); // the timer drains the rest
    EXPECT_EQ(got.back(), 100);
    EXPECT_TRUE(onGui);

    // Reused slots carry nothing of the items they held.
    queue.Emplace([](TItem& slot) { slot.Value = 7; });
    queue.Clear();
    EXPECT_EQ(queue.Count(), 0u);
    queue.Stop();
    queue.Post({"", 8});
    QCoreApplication::processEvents();
    EXPECT_EQ(got.back(), 100); // stopped: only an explicit drain delivers
    queue.Drain();
    EXPECT_EQ(got.back(), 8);
}

TEST(HandOverQueue, MergesItemsOfOneKeyInTheirFirstPlaceButNeverAcrossABarrier)
{
    TestApp();
    std::vector<std::string> got;
    THandOverQueue<TItem> queue(1000, [&](TItem& item) { got.push_back(item.Key + std::to_string(item.Value)); });
    queue.SetMerge([](const TItem& item) { return item.Key; },
                   [](TItem& waiting, const TItem& later) { waiting.Value += later.Value; });
    for (const TItem& item : std::vector<TItem>{{"a", 1}, {"b", 10}, {"a", 2}, {"b", 20}, {"", 0}, {"a", 4}})
        queue.Post(item);
    // a1 and a2 become a3, b10 and b20 become b30; the item with the empty key merges with nothing
    // and closes off what stands before it, so a4 gets a place of its own.
    EXPECT_EQ(queue.Count(), 4u);
    queue.Drain();
    EXPECT_EQ(got, (std::vector<std::string>{"a3", "b30", "0", "a4"}));
    // A new round starts with no key waiting.
    queue.Post({"b", 1});
    queue.Drain();
    EXPECT_EQ(got.back(), "b1");
}

TEST(HandOverQueue, WithALimitARoundHandsOnlyTheNewestItemsAndCountsTheDropped)
{
    TestApp();
    std::vector<int> got;
    THandOverQueue<TItem> queue(1000, [&](TItem& item) { got.push_back(item.Value); });
    queue.SetLimit(100);
    std::thread worker([&] {
        for (int i = 0; i < 1050; ++i)
            queue.Post({"", i});
    });
    worker.join();
    EXPECT_LE(queue.Count(), 200u) << "what waits stays bounded";
    queue.Drain();
    ASSERT_EQ(got.size(), 100u);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(got[size_t(i)], 950 + i);
    // 1050 posted less the 100 handed on, 950 to 1049, leaves 950.
    EXPECT_EQ(queue.Dropped(), 950u);
    for (int i = 0; i < 3; ++i)
        queue.Post({"", i});
    queue.Drain();
    EXPECT_EQ(got.size(), 103u) << "a round within the limit loses nothing";
    EXPECT_EQ(queue.Dropped(), 950u);
}
