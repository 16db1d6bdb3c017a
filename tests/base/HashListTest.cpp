/*
 * Tests a hash table that maps text or raw byte keys to untyped pointers and also keeps its items
 * in insertion order. The order is read through iterators, while the table's counters for
 * capacity, slots and used slots show when it grows and how it treats removed entries. Colliding
 * keys, tiny tables and weak hashes force long probe runs, where an error in handling removed
 * slots would lose keys. The last test runs random operations beside a std::map and compares the
 * two.
 */
#include "base/HashList.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Turns a small number into a pointer that serves only as a recognisable value; it must not be
// dereferenced or given to a list that owns its objects.
void* P(intptr_t v)
{
    return reinterpret_cast<void*>(v);
}

// Walks a separate iterator over the list, so the result shows the order of the items and not that
// of the slots.
std::vector<std::string> KeysInOrder(THashList& list)
{
    std::vector<std::string> keys;
    THashIterator it(list);
    for (it.First(); !it.Eof(); it.Next())
        keys.push_back(it.GetKey());
    return keys;
}

// Keys that all hash to the same slot of a 1365-slot table, so that their
// probes run past each other.
std::vector<std::string> CollidingKeys(int n)
{
    std::vector<std::string> keys;
    // "k0" sets the slot and is itself the first key found. The search always runs in the same
    // order, so a larger n returns the same keys with more behind them.
    const uint32_t target = Hash33("k0", 2) % 1365;
    for (int i = 0; keys.size() < static_cast<size_t>(n); ++i) {
        const std::string k = "k" + std::to_string(i);
        if (Hash33(k.data(), static_cast<int>(k.size())) % 1365 == target)
            keys.push_back(k);
    }
    return keys;
}

} // namespace

TEST(HashList, HashFunctions)
{
    // The bytes are taken from last to first: 'b' (98) is multiplied by 33, then 'a' (97) is
    // added, giving 3331.
    EXPECT_EQ(Hash33("ab", 2), 98u * 33 + 97);
    // A null pointer gives 0 even with a length of 5, so the bytes are not touched.
    EXPECT_EQ(Hash33(nullptr, 5), 0u);
    EXPECT_EQ(Hash33("x", 0), 0u);
    EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u); // the standard check value
    EXPECT_EQ(Crc32Hash("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(Crc32("", 0), 0u);
}

TEST(HashList, GrowsAtTheKeyAfterCapacityAndKeepsInsertionOrderAcrossTheRehash)
{
    // An empty list already reports its full starting size. The slots are a third more than the
    // capacity: 1024 * 4 / 3 = 1365 rounded down, and later 1536 * 4 / 3 = 2048.
    THashList list;
    EXPECT_EQ(list.Capacity(), 1024u);
    EXPECT_EQ(list.SlotCount(), 1365u);
    std::vector<std::string> keys;
    for (int i = 0; i < 1024; ++i) {
        // 7919 shares no factor with 100000, so the 1024 numbers are distinct and in no sorted
        // order. A duplicate would be ignored and spoil the counts below.
        keys.push_back("key" + std::to_string((i * 7919) % 100000));
        list.Add(keys.back(), P(i + 1));
    }
    EXPECT_EQ(list.Capacity(), 1024u);
    keys.push_back("one more");
    // Filling the capacity exactly doesn't grow the table; key 1025 does, by half, to 1536.
    list.Add(keys.back(), P(1025));
    EXPECT_EQ(list.Capacity(), 1536u);
    EXPECT_EQ(list.SlotCount(), 2048u);
    EXPECT_EQ(list.Count(), 1025);
    EXPECT_EQ(KeysInOrder(list), keys);
    void* data;
    for (size_t i = 0; i < keys.size(); ++i) {
        ASSERT_TRUE(list.Find(keys[i], data));
        // Data i + 1 belongs to key i, which ties each pointer to its key after the move to new
        // slots.
        EXPECT_EQ(data, P(static_cast<intptr_t>(i + 1)));
    }
}

TEST(HashList, DuplicatePolicies)
{
    THashList ignore;
    ignore.Add("k", P(1));
    ignore.Add("k", P(2));
    void* data;
    EXPECT_TRUE(ignore.Find("k", data));
    EXPECT_EQ(data, P(1));
    // By default a second add of a key is dropped silently, and the first data stays.
    EXPECT_EQ(ignore.Count(), 1);

    THashList error;
    error.Duplicates = dupError;
    error.Add("k", P(1));
    try {
        error.Add("k", P(2));
        // Reached only if the add did not throw, so a missing exception fails the test.
        ADD_FAILURE();
    } catch (const EHashListError& e) {
        EXPECT_STREQ(e.what(), "Key \"k\" already exists. Hash table does not allow duplicates.");
    }
    EXPECT_EQ(error.Count(), 1);

    THashList accept;
    accept.Duplicates = dupAccept;
    accept.Add("k", P(1));
    accept.Add("k", P(2));
    accept.Add("k", P(1)); // same key and pointer: nothing added
    EXPECT_EQ(accept.Count(), 2);
    // Items with the same key share one slot, so Count and UsedSlots differ here.
    EXPECT_EQ(accept.UsedSlots(), 1u);
    EXPECT_TRUE(accept.Find("k", data));
    EXPECT_EQ(data, P(1)); // first in add order
    accept.Remove("k");    // removes only an item whose data is nil
    EXPECT_EQ(accept.Count(), 2);
    // Names both key and data, so it takes the first item out of the chain and the next one
    // becomes the result of Find.
    accept.RemoveObject("k", P(1));
    EXPECT_TRUE(accept.Find("k", data));
    EXPECT_EQ(data, P(2));
    // A nil item is added so that the plain Remove now has something to match; the item holding
    // P(2) survives.
    accept.Add("k", nullptr);
    accept.Remove("k");
    EXPECT_EQ(accept.Count(), 1);
}

TEST(HashList, DuplicateChainsSurviveARehashInOrder)
{
    THashList list;
    list.Duplicates = dupAccept;
    list.Add("dup", P(1));
    // With 1101 items the list passes its capacity of 1024 while "dup" has a single item, and
    // SetCapacity rebuilds it again once there are two.
    for (int i = 0; i < 1100; ++i)
        list.Add("f" + std::to_string(i), P(100 + i));
    list.Add("dup", P(2));
    list.SetCapacity(5000);
    void* data;
    ASSERT_TRUE(list.Find("dup", data));
    EXPECT_EQ(data, P(1));
    list.RemoveObject("dup", P(1));
    ASSERT_TRUE(list.Find("dup", data));
    EXPECT_EQ(data, P(2));
    // The remaining "dup" was added last, so it must also be last in the order.
    EXPECT_EQ(KeysInOrder(list).back(), "dup");
}

TEST(HashList, TombstonesKeepProbesWorkingAndAreReused)
{
    THashList list;
    const auto keys = CollidingKeys(3);
    for (const auto& k : keys)
        list.Add(k, P(1));
    // The slot can't simply become empty, because a search for the other two keys would stop there
    // and miss them.
    list.Remove(keys[0]); // leaves a tombstone at the head of the probe
    EXPECT_EQ(list.UsedSlots(), 2u);
    void* data;
    EXPECT_TRUE(list.Find(keys[2], data)); // probes past the tombstone
    // A key that exists further on is found, not added at the tombstone.
    list.Add(keys[2], P(9));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_TRUE(list.Find(keys[2], data));
    EXPECT_EQ(data, P(1));
    // A new key takes the tombstone.
    const auto more = CollidingKeys(4);
    list.Add(more[3], P(4));
    // The count goes from 2 to 3, as the reused slot holds an item again.
    EXPECT_EQ(list.UsedSlots(), 3u);
    EXPECT_TRUE(list.Exists(more[3]));
    EXPECT_FALSE(list.Exists(keys[0]));
}

TEST(HashList, ChurnAtSteadySizeStaysCorrect)
{
    // Many add/remove cycles leave tombstones everywhere; finds and misses
    // stay right and the table does not grow.
    THashList list;
    for (int i = 0; i < 800; ++i)
        list.Add("c" + std::to_string(i), P(i + 1));
    const unsigned capacity = list.Capacity();
    // Each round adds one key and removes the one added 800 rounds before, so the list swings
    // between 800 and 801 items and ends with c49200 to c49999.
    for (int i = 800; i < 50000; ++i) {
        list.Add("c" + std::to_string(i), P(i + 1));
        list.Remove("c" + std::to_string(i - 800));
    }
    EXPECT_EQ(list.Capacity(), capacity);
    EXPECT_EQ(list.Count(), 800);
    void* data;
    for (int i = 49200; i < 50000; ++i) {
        ASSERT_TRUE(list.Find("c" + std::to_string(i), data));
        EXPECT_EQ(data, P(i + 1));
    }
    EXPECT_FALSE(list.Exists("c0"));
    EXPECT_EQ(KeysInOrder(list).front(), "c49200");

    // Tiny tables, where every slot may hold an item or a tombstone.
    for (unsigned capacity : {1u, 2u, 3u}) {
        THashList tiny;
        tiny.SetCapacity(capacity);
        for (int i = 0; i < 200; ++i) {
            tiny.Add("t" + std::to_string(i), P(i + 1));
            // Removal starts once the list is full, which leaves capacity - 1 items after each
            // round. With capacity 3, round 2 removes "t0"; with capacity 1, each key goes as soon
            // as it is added.
            if (i >= static_cast<int>(capacity) - 1)
                tiny.Remove("t" + std::to_string(i + 1 - static_cast<int>(capacity)));
        }
        EXPECT_EQ(tiny.Capacity(), capacity);
        EXPECT_EQ(tiny.Count(), static_cast<int>(capacity) - 1);
        EXPECT_TRUE(capacity == 1 || tiny.Exists("t199"));
    }
}

TEST(HashList, RawKeys)
{
    THashList list;
    // The keys start with a zero byte and differ in the last one, so treating them as C strings
    // would make them equal.
    const uint8_t a[] = {0, 1, 2};
    const uint8_t b[] = {0, 1, 3};
    list.AddBuf(a, 3, P(1));
    list.AddBuf(b, 3, P(2));
    list.AddBuf(a, 0, P(3)); // the empty byte string is a key for an add
    EXPECT_EQ(list.Count(), 3);
    void* data;
    EXPECT_TRUE(list.FindBuf(b, 3, data));
    EXPECT_EQ(data, P(2));
    // The empty key can be added but not looked up: the search fails although the item is counted
    // above.
    EXPECT_FALSE(list.FindBuf(a, 0, data));
    EXPECT_EQ(data, nullptr);
    // The first two bytes of a stored key don't match it; the length is part of the comparison.
    EXPECT_FALSE(list.ExistsBuf(a, 2));
    list.RemoveBufData(a, 3, P(7)); // data differs: nothing
    EXPECT_TRUE(list.ExistsBuf(a, 3));
    list.RemoveBuf(a, 3);
    EXPECT_FALSE(list.ExistsBuf(a, 3));
    EXPECT_THROW(list.AddBuf(a, -1, P(1)), EHashListError);
    // Text and raw keys follow one rule.
    list.Add("xy", P(5));
    EXPECT_TRUE(list.FindBuf("xy", 2, data));
}

TEST(HashList, EmptyTextKeysAreIgnored)
{
    THashList list;
    list.Add("", P(1));
    EXPECT_EQ(list.Count(), 0);
    // Starts out non-null so that the check below can tell that a failed Find clears the result.
    void* data = P(1);
    EXPECT_FALSE(list.Find("", data));
    EXPECT_EQ(data, nullptr);
    EXPECT_FALSE(list.Exists(""));
    list.Remove("");
}

TEST(HashList, IteratorMovesAndFollowsRemovals)
{
    THashList list;
    // On an empty list an iterator is at both ends at once, and moving it covers no distance.
    THashIterator fresh(list);
    EXPECT_TRUE(fresh.Bof());
    EXPECT_TRUE(fresh.Eof());
    EXPECT_EQ(fresh.MoveBy(1), 0);
    for (const char* k : {"a", "b", "c", "d"})
        list.Add(k, P(k[0]));
    THashIterator it(list);
    // MoveBy stops at the ends and returns the steps really taken, without a sign: 3 from "a" to
    // "d", and later 1 for a request of -5 from "b".
    EXPECT_EQ(it.MoveBy(10), 3);
    EXPECT_TRUE(it.Eof());
    EXPECT_EQ(it.GetKey(), "d");
    EXPECT_EQ(it.MoveBy(1), 0);
    it.Last();
    EXPECT_EQ(it.MoveBy(-2), 2);
    EXPECT_EQ(it.GetKey(), "b");
    EXPECT_EQ(it.MoveBy(-5), 1);
    EXPECT_TRUE(it.Bof());

    // The list's own iterator: the removed item's successor, or its
    // predecessor at the end.
    void* data;
    // A successful Find also moves the list's own iterator to the item found.
    list.Find("b", data);
    EXPECT_EQ(list.CurrentKey(), "b");
    list.Remove("b");
    EXPECT_EQ(list.CurrentKey(), "c");
    list.Remove("d");
    EXPECT_EQ(list.CurrentKey(), "c");
    EXPECT_FALSE(list.Eof());
    list.Remove("a");
    list.Remove("c");
    // Removing the last item leaves no current item, so the data reads as nil.
    EXPECT_TRUE(list.Eof());
    EXPECT_EQ(list.CurrentData(), nullptr);
}

TEST(HashList, OwnedObjectsAreFreedOnRemoveClearAndDestroy)
{
    struct TCounted {
        int* Alive;
        // The counter lies outside the object, so it can still be read after the object is gone.
        explicit TCounted(int* alive) : Alive(alive) { ++*Alive; }
        ~TCounted() { --*Alive; }
    };
    int alive = 0;
    {
        THashList list(Crc32Hash, true);
        // The type is given here because the list stores untyped pointers, and deleting through
        // one would not run the right destructor.
        list.SetOwnsObjects<TCounted>(true);
        for (int i = 0; i < 10; ++i)
            list.AddObject("o" + std::to_string(i), new TCounted(&alive));
        EXPECT_EQ(alive, 10);
        TCounted* found = nullptr;
        EXPECT_TRUE(list.FindObject("o3", found));
        EXPECT_EQ(found->Alive, &alive);
        list.Remove("o3");
        EXPECT_EQ(alive, 9);
        // Clear frees the nine objects left and returns the list to its starting capacity; it can
        // be filled again afterwards.
        list.Clear();
        EXPECT_EQ(alive, 0);
        EXPECT_EQ(list.Capacity(), 1024u);
        for (int i = 0; i < 3; ++i)
            list.AddObject("p" + std::to_string(i), new TCounted(&alive));
    }
    // The last three objects are freed by the list's destructor at the end of the block, which is
    // why the counter is declared outside it.
    EXPECT_EQ(alive, 0);
}

TEST(HashList, SetDataReplacesTheDataOfAPresentKeyOnly)
{
    THashList list;
    int a = 1, b = 2;
    list.Add("key", &a);
    EXPECT_TRUE(list.SetData("key", &b));
    void* data = nullptr;
    ASSERT_TRUE(list.Find("key", data));
    EXPECT_EQ(data, &b);
    // An absent or empty key is reported by false and is not added, so the count stays 1.
    EXPECT_FALSE(list.SetData("absent", &a));
    EXPECT_FALSE(list.SetData("", &a));
    EXPECT_EQ(list.Count(), 1);
}

TEST(HashList, RandomOperationsAgreeWithAMapUnderWeakHashes)
{
    // Few distinct hashes make long probe runs that cross the table's end and
    // many equal tags; a hash that differs only in its top bits makes equal
    // home slots with different tags.
    const THashFunction hashes[] = {
        [](const void* k, int n) { return Hash33(k, n) % 7 * 0x9E3779B1u; },
        [](const void* k, int n) { return (Hash33(k, n) % 5) << 27 | 1365u * 3; },
        Hash33,
    };
    // Each hash is paired with three starting sizes; 150 possible keys exceed them all, so growth
    // takes place among the adds and removals.
    for (THashFunction hash : hashes) {
        for (unsigned capacity : {3u, 16u, 100u}) {
            THashList list(hash);
            list.SetCapacity(capacity);
            std::map<std::string, intptr_t> model;
            // A fixed seed repeats the same sequence on each run, so a failure can be reproduced.
            std::mt19937 rng(capacity);
            for (int step = 0; step < 4000; ++step) {
                const std::string key = "k" + std::to_string(rng() % 150);
                switch (rng() % 3) {
                case 0:
                    list.Add(key, P(step + 1));
                    // emplace keeps an existing entry, which matches the list's default of
                    // ignoring a second add.
                    model.emplace(key, step + 1);
                    break;
                case 1:
                    list.Remove(key);
                    model.erase(key);
                    break;
                default: {
                    void* data;
                    const auto it = model.find(key);
                    // Hits and misses are both compared, since a removed key that is still found
                    // is as wrong as a lost one.
                    ASSERT_EQ(list.Find(key, data), it != model.end()) << key;
                    if (it != model.end()) {
                        ASSERT_EQ(data, P(it->second));
                    }
                }
                }
            }
            ASSERT_EQ(list.Count(), static_cast<int>(model.size()));
            for (const auto& [key, value] : model)
                ASSERT_TRUE(list.Exists(key));
        }
    }
}
