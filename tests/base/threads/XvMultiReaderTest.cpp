/*
 * Drives a lock for many readers or one writer from several threads, and separately a table of
 * per-thread records. The helper takes the write lock on its own thread and holds it until it is
 * destroyed, so a test can see from outside whether the lock was granted. Other cases keep the
 * lock busy and use counters to notice holders that overlap. The revision level rises with the
 * writes, and the result of BeginWrite tells whether another writer got in first.
 */
#include "base/threads/XvMultiReader.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// Runs BeginWrite on a thread of its own; Acquired waits for the grant.
struct TWriterThread {
    TXvMultiReadExclusiveWriteSynchronizer& Lock;
    TEvent Granted{true, false};
    TEvent Release{true, false};
    std::atomic<bool> Result{false};
    std::atomic<bool> Started{false};
    // Started in the constructor body, when the events and flags the thread uses already exist.
    std::thread Thread;

    explicit TWriterThread(TXvMultiReadExclusiveWriteSynchronizer& lock) : Lock(lock)
    {
        Thread = std::thread([this] {
            Started = true;
            // Stored before Granted is set, so whoever has waited for Granted reads the final
            // value.
            Result = Lock.BeginWrite();
            Granted.SetEvent();
            Release.WaitFor(INFINITE);
            Lock.EndWrite();
        });
    }
    ~TWriterThread()
    {
        // The thread holds the write lock until this signal; joining first would wait forever.
        // Other holders must have let go by now too, since the thread cannot end without getting
        // the lock.
        Release.SetEvent();
        Thread.join();
    }
    // A short look: only a writer that got in wrongly would be seen here.
    bool GrantedSoon() { return Granted.WaitFor(50) == wrSignaled; }
    bool GrantedEventually() { return Granted.WaitFor(INFINITE) == wrSignaled; }
};

} // namespace

TEST(MultiReader, NestedReadsNeedOneEndEachBeforeAWriterGetsIn)
{
    TXvMultiReadExclusiveWriteSynchronizer lock;
    lock.BeginRead();
    lock.BeginRead();
    // Two reads and one end leave one read open, which keeps the writer out.
    lock.EndRead();
    TWriterThread writer(lock);
    EXPECT_FALSE(writer.GrantedSoon());
    lock.EndRead();
    EXPECT_TRUE(writer.GrantedEventually());
    EXPECT_TRUE(writer.Result);
}

TEST(MultiReader, ReaderUpgradesAndKeepsItsReadLock)
{
    TXvMultiReadExclusiveWriteSynchronizer lock;
    lock.BeginRead();
    EXPECT_TRUE(lock.BeginWrite());
    lock.BeginRead();  // the writer may read
    lock.BeginWrite(); // and nest writes
    lock.EndWrite();
    lock.EndRead();
    lock.EndWrite();
    TWriterThread writer(lock);
    EXPECT_FALSE(writer.GrantedSoon()); // still a reader
    lock.EndRead();
    EXPECT_TRUE(writer.GrantedEventually());
}

TEST(MultiReader, BeginWriteIsFalseWhenAnotherWriterGotInBetween)
{
    TXvMultiReadExclusiveWriteSynchronizer lock;
    bool sawFalse = false;
    for (int attempt = 0; attempt < 50 && !sawFalse; ++attempt) {
        lock.BeginRead(); // keeps the writer thread waiting
        const int32_t before = lock.RevisionLevel();
        auto writer = std::make_unique<TWriterThread>(lock);
        while (!writer->Started)
            std::this_thread::yield();
        // Started is set just before BeginWrite, so these yields only make it likely that the
        // writer is already waiting; if it is not, its result is true and the loop tries again.
        for (int i = 0; i < 1000; ++i)
            std::this_thread::yield();
        EXPECT_TRUE(lock.BeginWrite()); // upgrade: gets in ahead of the waiting writer
        lock.EndWrite();
        lock.EndRead();
        ASSERT_TRUE(writer->GrantedEventually());
        // One step for the upgrade and one for the writer thread.
        EXPECT_EQ(lock.RevisionLevel(), before + 2);
        sawFalse = !writer->Result;
    }
    EXPECT_TRUE(sawFalse);
}

TEST(MultiReader, ExclusiveUnderContentionAndTheWriterIsNotStarved)
{
    // Readers keep the lock busy without pause until the writer has done all
    // its rounds: a starved writer would never finish.
    TXvMultiReadExclusiveWriteSynchronizer lock;
    std::atomic<int> readers{0};
    std::atomic<int> writers{0};
    std::atomic<bool> writerDone{false};
    std::atomic<bool> violation{false};
    std::atomic<long> reads{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            while (!writerDone) {
                lock.BeginRead();
                lock.BeginRead();
                ++readers;
                if (writers.load() != 0)
                    violation = true;
                ++reads;
                --readers;
                lock.EndRead();
                lock.EndRead();
            }
        });
    std::thread writer([&] {
        while (reads.load() < 1000) // the readers are busy before the writer comes
            std::this_thread::yield();
        for (int i = 0; i < 300; ++i) {
            lock.BeginWrite();
            lock.BeginRead();
            // The writer's own nested read does not touch readers, so a count above zero means
            // another thread is reading.
            if (++writers != 1 || readers.load() != 0)
                violation = true;
            --writers;
            lock.EndRead();
            lock.EndWrite();
        }
        writerDone = true;
    });
    writer.join();
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(violation);
    EXPECT_EQ(lock.RevisionLevel(), 300);
}

TEST(MultiReader, TwoWritersTakeTurns)
{
    TXvMultiReadExclusiveWriteSynchronizer lock;
    // Plain, not atomic: two writers inside at once could lose an increment and miss 10000.
    long shared = 0;
    auto work = [&] {
        for (int i = 0; i < 5000; ++i) {
            lock.BeginWrite();
            ++shared;
            lock.EndWrite();
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(shared, 10000);
}

TEST(ThreadLocalCounter, AFreedRecordIsReusedByTheNextThreadOfTheBucket)
{
    TXvThreadLocalCounter counters;
    // The steps below need ids that collide: 1 and 17 share a bucket, and so does 33.
    ASSERT_EQ(TXvThreadLocalCounter::BucketOf(1), TXvThreadLocalCounter::BucketOf(17));
    TXvThreadInfo* a = counters.Open(1);
    EXPECT_EQ(counters.Open(1), a);
    TXvThreadInfo* b = counters.Open(17);
    EXPECT_NE(b, a);
    counters.Delete(a);
    EXPECT_EQ(a->ThreadID.load(), 0u);
    EXPECT_EQ(a->Active.load(), 0);
    EXPECT_EQ(counters.Open(33), a); // same bucket, takes the free record
    EXPECT_EQ(a->ThreadID.load(), 33u);
}
