#include "base/threads/XvMultiReader.h"

#include <thread>
#include <unistd.h>

namespace {

constexpr int32_t WriteRequest = 0xFFFF; // a writer's weight; also the free value
constexpr int32_t Owned = 0x7FFFFFFF;

} // namespace

uint32_t CurrentThreadID()
{
    thread_local const uint32_t id = static_cast<uint32_t>(gettid());
    return id;
}

// ---- TXvThreadLocalCounter

TXvThreadLocalCounter::~TXvThreadLocalCounter()
{
    for (auto& bucket : FBuckets) {
        TXvThreadInfo* p = bucket.load();
        while (p) {
            TXvThreadInfo* next = p->Next;
            delete p;
            p = next;
        }
    }
}

TXvThreadInfo* TXvThreadLocalCounter::Open(uint32_t threadId)
{
    std::atomic<TXvThreadInfo*>& bucket = FBuckets[BucketOf(threadId)];
    for (TXvThreadInfo* p = bucket.load(std::memory_order_acquire); p; p = p->Next)
        if (p->ThreadID.load() == threadId)
            return p;
    for (TXvThreadInfo* p = bucket.load(std::memory_order_acquire); p; p = p->Next)
        if (p->Active.exchange(Owned) != Owned) {
            p->ThreadID.store(threadId);
            return p;
        }
    auto* p = new TXvThreadInfo{nullptr, {threadId}, {Owned}, 0};
    TXvThreadInfo* head = bucket.load(std::memory_order_relaxed);
    do
        p->Next = head;
    while (!bucket.compare_exchange_weak(head, p, std::memory_order_release, std::memory_order_relaxed));
    return p;
}

void TXvThreadLocalCounter::Delete(TXvThreadInfo* info)
{
    info->ThreadID.store(0);
    info->Active.store(0);
}

// ---- TXvMultiReadExclusiveWriteSynchronizer
//
// FSentinel is WriteRequest when the lock is free; each reader takes 1 and a
// writer takes WriteRequest, so it is WriteRequest again exactly when nobody
// holds the lock, and 0 or less while a writer holds or claims it.

TXvMultiReadExclusiveWriteSynchronizer::TXvMultiReadExclusiveWriteSynchronizer() : FSentinel(WriteRequest)
{
}

TXvMultiReadExclusiveWriteSynchronizer::~TXvMultiReadExclusiveWriteSynchronizer()
{
    BeginWrite();
}

bool TXvMultiReadExclusiveWriteSynchronizer::BeginWrite()
{
    const uint32_t me = CurrentThreadID();
    bool result = true;
    if (FWriterID.load() != me) {
        FReadSignal.ResetEvent();
        const int32_t oldRevision = FRevisionLevel.load();
        TXvThreadInfo* info = FCounters.Open(me);
        // A reader that upgrades gives its share back while it waits.
        const bool hadRead = info->RecursionCount > 0;
        if (hadRead)
            FSentinel.fetch_add(1);
        else
            FCounters.Delete(info);
        while (FSentinel.fetch_sub(WriteRequest) != WriteRequest) {
            if (FSentinel.fetch_add(WriteRequest) != 0) {
                // Close the door again before each wait: a writer that just
                // left opened it, and new readers must not overtake us.
                FReadSignal.ResetEvent();
                FWriteSignal.WaitFor(INFINITE);
            }
        }
        FReadSignal.ResetEvent();
        if (hadRead)
            FSentinel.fetch_sub(1);
        FWriterID.store(me);
        result = FRevisionLevel.fetch_add(1) + 1 == oldRevision + 1;
    }
    FWriteRecursion.fetch_add(1);
    return result;
}

void TXvMultiReadExclusiveWriteSynchronizer::EndWrite()
{
    const uint32_t me = CurrentThreadID();
    if (FWriteRecursion.fetch_sub(1) - 1 == 0) {
        FWriterID.store(0);
        FSentinel.fetch_add(WriteRequest);
        FWriteSignal.SetEvent();
        FReadSignal.SetEvent();
    }
    TXvThreadInfo* info = FCounters.Open(me);
    if (info->RecursionCount == 0)
        FCounters.Delete(info);
}

void TXvMultiReadExclusiveWriteSynchronizer::BeginRead()
{
    const uint32_t me = CurrentThreadID();
    TXvThreadInfo* info = FCounters.Open(me);
    ++info->RecursionCount;
    if (FWriterID.load() == me || info->RecursionCount > 1)
        return;
    for (;;) {
        FReadSignal.WaitFor(INFINITE);
        if (FSentinel.fetch_sub(1) - 1 > 0)
            return;
        // A writer holds or waits: step back out of its way.
        if (FSentinel.fetch_add(1) + 1 == WriteRequest)
            FWriteSignal.SetEvent();
        std::this_thread::yield();
    }
}

void TXvMultiReadExclusiveWriteSynchronizer::EndRead()
{
    const uint32_t me = CurrentThreadID();
    TXvThreadInfo* info = FCounters.Open(me);
    if (--info->RecursionCount > 0)
        return;
    FCounters.Delete(info);
    if (FWriterID.load() == me)
        return;
    const int32_t s = FSentinel.fetch_add(1) + 1;
    // No reader left, or a writer waits for the last reader to go.
    if (s == WriteRequest || (s <= 0 && s % WriteRequest == 0))
        FWriteSignal.SetEvent();
}
