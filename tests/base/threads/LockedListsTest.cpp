/*
 * Checks a linked list that locks itself, a block of data with an identity, and a list holder that
 * refuses duplicates. The linked list takes over the items put into it: Clear frees them, while
 * Pop and Remove unlink an item and leave it to the caller. Counters show how many items were
 * freed or popped.
 */
#include "base/threads/LockedLists.h"

#include "platform/Exception.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

struct TNamed : TLinkedListItem {
    explicit TNamed(char n, int* freed = nullptr) : Name(n), Freed(freed) {}
    ~TNamed() override
    {
        if (Freed)
            ++*Freed;
    }
    char Name;
    int* Freed;
};

std::string Walk(TLinkedList& list)
{
    std::string out;
    // NextOf is followed under one lock, since another thread could otherwise unlink the item
    // between two steps.
    list.Lock();
    for (TLinkedListItem* p = list.First(); p; p = list.NextOf(p))
        out += static_cast<TNamed*>(p)->Name;
    list.Unlock();
    return out;
}

} // namespace

TEST(LinkedList, OrderPopRemoveAndClear)
{
    int freed = 0;
    TLinkedList list;
    EXPECT_EQ(list.Pop(), nullptr);
    EXPECT_EQ(list.GetCount(), 0);
    auto* a = new TNamed('a', &freed);
    auto* b = new TNamed('b', &freed);
    auto* c = new TNamed('c', &freed);
    EXPECT_EQ(list.InsertFirst(a), 1);
    EXPECT_EQ(list.Append(b), 2);
    EXPECT_EQ(list.InsertFirst(c), 3);
    EXPECT_EQ(Walk(list), "cab");

    list.Remove(a);
    EXPECT_EQ(a->Next, nullptr);
    EXPECT_EQ(a->Prev, nullptr);
    list.Remove(a); // an unlinked item: nothing changes
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(Walk(list), "cb");

    std::unique_ptr<TLinkedListItem> popped(list.Pop());
    EXPECT_EQ(static_cast<TNamed*>(popped.get())->Name, 'c');
    EXPECT_EQ(popped->Next, nullptr);
    // a was unlinked by Remove but not freed, so it can go back in; the list now holds b and a,
    // and Clear frees both.
    list.Append(a);
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(freed, 2); // a and b; c is the caller's
}

TEST(LinkedList, ProducersAndConsumersKeepEveryItemOnce)
{
    TLinkedList list;
    constexpr int PerProducer = 20000;
    std::atomic<int> popped{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int p = 0; p < 2; ++p)
        threads.emplace_back([&] {
            for (int i = 0; i < PerProducer; ++i)
                list.Append(new TNamed('x'));
        });
    for (int c = 0; c < 2; ++c)
        threads.emplace_back([&] {
            // done is set after both producers are joined, so once it is true an empty list stays
            // empty and a consumer may leave.
            while (!done || list.GetCount() > 0)
                if (TLinkedListItem* item = list.Pop()) {
                    delete item;
                    ++popped;
                }
        });
    threads[0].join();
    threads[1].join();
    done = true;
    threads[2].join();
    threads[3].join();
    EXPECT_EQ(popped.load(), 2 * PerProducer);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(AsyncBuffer, CopyOrTakeTheBlock)
{
    char data[] = "hello";
    TAsyncBuffer copy(data, false, 5);
    // Changing the source shows that the buffer holds its own copy.
    data[0] = 'j';
    EXPECT_EQ(std::memcmp(copy.Data(), "hello", 5), 0);
    EXPECT_EQ(copy.Size(), 5u);

    void* block = std::malloc(3);
    // With true the buffer takes the malloc block itself, so the test does not free it.
    TAsyncBuffer owner(block, true, 3);
    EXPECT_EQ(owner.Data(), block);
    EXPECT_FALSE(owner.Guid().IsNull());
    EXPECT_NE(owner.Guid(), copy.Guid());
}

TEST(CriticalQueue, RefusesDuplicates)
{
    TCriticalQueue q;
    int x;
    q.List().Add(&x);
    EXPECT_THROW(q.List().Add(&x), EListError);
    EXPECT_EQ(q.List().LockList().Count(), 1);
    q.List().UnlockList();
}
