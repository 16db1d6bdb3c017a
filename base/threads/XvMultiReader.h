#pragma once
// A multi-reader, exclusive-writer lock. Readers and the writer may re-enter;
// a reader may take the write lock (its share is given back while it waits);
// the writer may take read locks. Writers are preferred: a waiting writer
// closes the door to new readers.
#include "platform/Event.h"
#include "platform/Guid.h"

#include <atomic>
#include <cstdint>

class IReadWriteSync {
public:
    static constexpr TGUID IID = MakeGUID(0x7B108C52, 0x1D8F, 0x4CDB, 0x9C, 0xDF, 0x57, 0xE0, 0x71, 0x19, 0x3D, 0x3F);
    virtual void BeginRead() = 0;
    virtual void EndRead() = 0;
    // True when no other writer got the lock between the call and the grant.
    virtual bool BeginWrite() = 0;
    virtual void EndWrite() = 0;

protected:
    ~IReadWriteSync() = default;
};

// Per-thread record of the lock: owned ($7FFFFFFF) or free (0) for reuse.
struct TXvThreadInfo {
    TXvThreadInfo* Next;
    std::atomic<uint32_t> ThreadID;
    std::atomic<int32_t> Active;
    int32_t RecursionCount; // read nesting; touched only by the owning thread
};

// 16 buckets of records keyed by thread id; records live until the table dies.
class TXvThreadLocalCounter {
public:
    TXvThreadLocalCounter() = default;
    ~TXvThreadLocalCounter();
    TXvThreadLocalCounter(const TXvThreadLocalCounter&) = delete;
    TXvThreadLocalCounter& operator=(const TXvThreadLocalCounter&) = delete;

    // The thread's record, found, reused or created.
    TXvThreadInfo* Open(uint32_t threadId);
    // Marks the record free for reuse.
    void Delete(TXvThreadInfo* info);
    static unsigned BucketOf(uint32_t threadId) { return (threadId ^ (threadId >> 8)) & 15; }

private:
    std::atomic<TXvThreadInfo*> FBuckets[16] = {};
};

class TXvMultiReadExclusiveWriteSynchronizer : public IReadWriteSync {
public:
    TXvMultiReadExclusiveWriteSynchronizer();
    // Takes the write lock before it goes.
    virtual ~TXvMultiReadExclusiveWriteSynchronizer();

    void BeginRead() override;
    void EndRead() override;
    bool BeginWrite() override;
    void EndWrite() override;

    int32_t RevisionLevel() const { return FRevisionLevel.load(); }

private:
    std::atomic<int32_t> FSentinel;
    TEvent FReadSignal{true, true};    // open: readers may pass
    TEvent FWriteSignal{false, false}; // wakes one waiting writer
    std::atomic<int32_t> FWriteRecursion{0};
    TXvThreadLocalCounter FCounters;
    std::atomic<uint32_t> FWriterID{0};
    std::atomic<int32_t> FRevisionLevel{0};
};

// The calling thread's system id (never 0).
uint32_t CurrentThreadID();

// Scope guards for the two sides of a multi-reader lock.
class TReadLock {
public:
    explicit TReadLock(IReadWriteSync& lock) : FLock(lock) { FLock.BeginRead(); }
    ~TReadLock() { FLock.EndRead(); }
    TReadLock(const TReadLock&) = delete;
    TReadLock& operator=(const TReadLock&) = delete;

private:
    IReadWriteSync& FLock;
};

class TWriteLock {
public:
    explicit TWriteLock(IReadWriteSync& lock) : FLock(lock) { FLock.BeginWrite(); }
    ~TWriteLock() { FLock.EndWrite(); }
    TWriteLock(const TWriteLock&) = delete;
    TWriteLock& operator=(const TWriteLock&) = delete;

private:
    IReadWriteSync& FLock;
};
