#include "feedkit/DataFeedTasks.h"
#include "platform/Exception.h"
#include "tests/feedkit/NullListener.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

std::shared_ptr<TTask> Task(uint8_t kind, const std::string& ident, int32_t param = 0)
{
    return std::make_shared<TTask>(kind, ident, param);
}

// Every request of the list that Find must reach: the first of its kind and
// identifier in list order.
void ExpectIndexMatchesList(const TTasks& tasks)
{
    for (int i = 0; i < tasks.Count(); ++i) {
        const TTask& t = *tasks.GetTask(i);
        const int first = tasks.IndexOfKind(t.Ident, t.Kind);
        ASSERT_GE(first, 0) << t.Ident;
        EXPECT_LE(first, i) << t.Ident;
        for (int j = 0; j < first; ++j)
            EXPECT_FALSE(tasks.GetTask(j)->Kind == t.Kind && SameIdent(tasks.GetTask(j)->Ident, t.Ident)) << t.Ident;
    }
}

} // namespace

TEST(Tasks, FindKeepsUpWithAddsRemovalsAndGrowth)
{
    TTasks tasks;
    EXPECT_EQ(tasks.Find(tkTick, "A"), nullptr);
    // Many symbols, each asked for as a tick and a snapshot, so the index
    // grows several times and entries of one symbol share a home.
    for (int i = 0; i < 3000; ++i) {
        tasks.Add(Task(tkSnapshot, "opt" + std::to_string(i)));
        tasks.Add(Task(tkTick, "opt" + std::to_string(i)));
    }
    for (int i = 0; i < 3000; i += 7) {
        const auto tick = tasks.Find(tkTick, "OPT" + std::to_string(i));
        ASSERT_NE(tick, nullptr);
        EXPECT_EQ(tick->Kind, tkTick);
        EXPECT_EQ(tick->Ident, "opt" + std::to_string(i));
        EXPECT_EQ(tasks.Find(tkSnapshot, "Opt" + std::to_string(i))->Kind, tkSnapshot);
        EXPECT_EQ(tasks.Find(tkBidAsk, "opt" + std::to_string(i)), nullptr);
    }
    EXPECT_EQ(tasks.Find(tkTick, "opt3000"), nullptr);

    // Removing every other symbol's snapshot, one at a time and in one pass,
    // leaves the rest found (entries shifted back over the holes).
    for (int i = 0; i < 3000; i += 2)
        tasks.Remove(tasks.Find(tkSnapshot, "opt" + std::to_string(i)).get());
    tasks.RemoveIf([](const std::shared_ptr<TTask>& t) { return t->Kind == tkTick && t->Ident.size() == 6; });
    for (int i = 0; i < 3000; ++i) {
        const std::string id = "opt" + std::to_string(i);
        EXPECT_EQ(tasks.Find(tkSnapshot, id) != nullptr, i % 2 == 1) << id;
        EXPECT_EQ(tasks.Find(tkTick, id) != nullptr, id.size() != 6) << id;
    }
    ExpectIndexMatchesList(tasks);

    // Slots and entries freed above are reused.
    for (int i = 0; i < 3000; i += 2)
        tasks.Add(Task(tkSnapshot, "opt" + std::to_string(i)));
    for (int i = 0; i < 3000; ++i)
        EXPECT_NE(tasks.Find(tkSnapshot, "opt" + std::to_string(i)), nullptr) << i;
    ExpectIndexMatchesList(tasks);

    tasks.Clear();
    EXPECT_EQ(tasks.Count(), 0);
    EXPECT_EQ(tasks.Find(tkSnapshot, "opt1"), nullptr);
    tasks.Add(Task(tkTick, "opt1"));
    EXPECT_NE(tasks.Find(tkTick, "opt1"), nullptr);
}

TEST(Tasks, RequestsOfOneKindAndIdentifierAreFoundInListOrder)
{
    TTasks tasks;
    const auto a = Task(tkTick, "X", 1), b = Task(tkTick, "x", 2), c = Task(tkTick, "X", 3), front = Task(tkTick, "X", 0);
    tasks.Add(a);
    tasks.Add(Task(tkBidAsk, "X"));
    tasks.Add(b);
    tasks.Add(c);
    EXPECT_EQ(tasks.Find(tkTick, "X"), a);
    tasks.Add(front, false); // inserted first: found first
    EXPECT_EQ(tasks.Find(tkTick, "X"), front);
    EXPECT_EQ(tasks.IndexOf("x", tkTick, 2), 3);

    // The first goes: the next in list order is found; one in the middle
    // goes: the order of the others holds.
    const std::vector<std::pair<std::shared_ptr<TTask>, std::shared_ptr<TTask>>> steps = {
        {front, a}, {b, a}, {a, c}, {c, nullptr}};
    for (const auto& [gone, next] : steps) {
        tasks.Remove(gone.get());
        EXPECT_EQ(tasks.Find(tkTick, "X"), next) << gone->Param;
        ExpectIndexMatchesList(tasks);
    }
    EXPECT_NE(tasks.Find(tkBidAsk, "x"), nullptr);
    EXPECT_EQ(tasks.Count(), 1);
}

TEST(Tasks, ListenersChangeWithOrWithoutAWriterBefore)
{
    TNullListener one, two;
    TTask first(tkTick, "A", &one);
    EXPECT_EQ(first.ListenerCount(), 1);
    EXPECT_TRUE(first.HasListener(&one));
    EXPECT_EQ(first.GetListener(0), &one);
    EXPECT_THROW(first.GetListener(1), EListError);
    const auto before = first.Listeners();
    first.AddListener(&two);
    first.AddListener(&one); // no duplicates
    EXPECT_TRUE(first.HasListener(&two));
    EXPECT_EQ(first.ListenerCount(), 2);
    EXPECT_EQ(first.GetListener(1), &two);
    EXPECT_EQ(before->size(), 1u) << "a list handed out is never changed";
    first.RemoveListener(&one);
    first.RemoveListener(&one);
    EXPECT_EQ(first.ListenerCount(), 1);
    EXPECT_EQ(first.GetListener(0), &two);

    TTask empty(tkTick, "B");
    EXPECT_EQ(empty.ListenerCount(), 0);
    empty.RemoveListener(&one);
    EXPECT_FALSE(empty.HasListener(&one));
}

// Requests removed from the front, the back and between keep the others in
// list order at the positions they are asked at, whatever is added after;
// a request the list does not hold, or no longer holds, is left alone.
TEST(Tasks, RemovalsKeepTheListOrderAndPositions)
{
    TTasks tasks;
    std::vector<std::shared_ptr<TTask>> model;
    for (int i = 0; i < 200; ++i) {
        model.push_back(Task(tkSnapshot, "s" + std::to_string(i), i));
        tasks.Add(model.back());
    }
    const auto expectModel = [&](const char* when) {
        ASSERT_EQ(tasks.Count(), int(model.size())) << when;
        for (size_t i = 0; i < model.size(); ++i) {
            ASSERT_EQ(tasks.GetTask(int(i)), model[i].get()) << when << " at " << i;
            EXPECT_EQ(tasks.IndexOf(model[i]->Ident, tkSnapshot, model[i]->Param), int(i)) << when;
            EXPECT_EQ(tasks.IndexOfKind(model[i]->Ident, tkSnapshot), int(i)) << when;
        }
    };
    const auto remove = [&](size_t at) {
        const std::shared_ptr<TTask> t = model[at];
        model.erase(model.begin() + long(at));
        tasks.Remove(t.get());
        tasks.Remove(t.get()); // a second time: nothing more goes
    };
    // Answers in request order, with the last and some in between taken too.
    for (int k = 0; k < 60; ++k) {
        remove(0);
        if (k % 5 == 0)
            remove(model.size() - 1);
        if (k % 7 == 0)
            remove(model.size() / 2);
    }
    expectModel("after removals");
    const auto stranger = Task(tkSnapshot, "s150", 150);
    tasks.Remove(stranger.get());
    tasks.Remove(nullptr);
    expectModel("after removing requests not listed");

    // Added at either end between further removals.
    for (int k = 0; k < 30; ++k) {
        remove(0);
        model.push_back(Task(tkSnapshot, "n" + std::to_string(k), k));
        tasks.Add(model.back());
        if (k % 3 == 0) {
            model.insert(model.begin(), Task(tkSnapshot, "f" + std::to_string(k), k));
            tasks.Add(model.front(), false);
        }
        remove(model.size() / 3);
    }
    expectModel("after adds");
    tasks.RemoveIf([](const std::shared_ptr<TTask>& t) { return t->Param % 2 == 0; });
    std::erase_if(model, [](const std::shared_ptr<TTask>& t) { return t->Param % 2 == 0; });
    expectModel("after RemoveIf");
    while (!model.empty())
        remove(0);
    expectModel("emptied");
    ExpectIndexMatchesList(tasks);
}

TEST(Tasks, TheOnlyListenerGoesWithoutALockUnlessTheListWasChanged)
{
    TNullListener one, two;
    // Never changed: the removal takes no lock, and the request is empty
    // for every reader and for a later listener.
    TTask untouched(tkTick, "A", &one);
    const auto handedOut = untouched.Listeners();
    untouched.RemoveListener(&two); // not a listener: nothing happens
    untouched.RemoveListener(&one);
    EXPECT_FALSE(untouched.HasListLock());
    EXPECT_EQ(untouched.ListenerCount(), 0);
    EXPECT_FALSE(untouched.HasListener(&one));
    EXPECT_EQ(handedOut->size(), 1u);
    untouched.AddListener(&two);
    EXPECT_TRUE(untouched.HasListener(&two)) << "one other than the first, once the list was changed";
    EXPECT_EQ(untouched.ListenerCount(), 1);
    EXPECT_EQ(untouched.GetListener(0), &two);

    // Changed before: the locked path, with the same outcome.
    TTask changed(tkTick, "B", &one);
    changed.AddListener(&two);
    changed.RemoveListener(&two);
    changed.RemoveListener(&one);
    EXPECT_EQ(changed.ListenerCount(), 0);
    EXPECT_TRUE(changed.HasListLock());
}
