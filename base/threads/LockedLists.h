#pragma once
// The locked lists of the library's threads and sockets: a circular, doubly
// linked list with a sentinel, the queued write buffer that travels on it,
// and a locked queue that refuses duplicates.
#include "base/threads/XvSynchro.h"
#include "platform/Guid.h"

#include <atomic>
#include <cstdint>

// An item of at most one TLinkedList; both links are nil while in none.
class TLinkedListItem {
public:
    virtual ~TLinkedListItem() = default;
    TLinkedListItem* Next = nullptr;
    TLinkedListItem* Prev = nullptr;
};

// The list owns the items it holds only as far as Clear and the destructor
// free them; Remove and Pop hand an item back to the caller.
class TLinkedList {
public:
    // noSpin gives a plain critical section, else one that spins 4000 times.
    explicit TLinkedList(bool noSpin = false);
    ~TLinkedList();
    TLinkedList(const TLinkedList&) = delete;
    TLinkedList& operator=(const TLinkedList&) = delete;

    // Both return the new count.
    int InsertFirst(TLinkedListItem* item);
    int Append(TLinkedListItem* item);
    // Unlinks the item when it is linked; its links are nil afterwards.
    void Remove(TLinkedListItem* item);
    // Unlinks and returns the head, nil when empty.
    TLinkedListItem* Pop();
    TLinkedListItem* First();
    // The item after this one, nil at the end. Hold Lock across a walk.
    TLinkedListItem* NextOf(TLinkedListItem* item);
    void Lock() { FLock.Enter(); }
    void Unlock() { FLock.Leave(); }
    // Read without the lock.
    int GetCount() const { return FCount.load(); }
    // Pops and frees every item.
    void Clear();

private:
    int LinkAfter(TLinkedListItem* prev, TLinkedListItem* item);

    std::atomic<int> FCount{0};
    TCriticalSectionEx FLock;
    TLinkedListItem FSentinel;
};

// A queued write: a block of bytes with the identity of the write.
class TAsyncBuffer : public TLinkedListItem {
public:
    // owned: the buffer takes the block (from std::malloc) as its own;
    // otherwise it keeps a copy of size bytes.
    TAsyncBuffer(void* data, bool owned, uint32_t size);
    ~TAsyncBuffer() override;
    TAsyncBuffer(const TAsyncBuffer&) = delete;
    TAsyncBuffer& operator=(const TAsyncBuffer&) = delete;

    void* Data() const { return FData; }
    uint32_t Size() const { return FSize; }
    const TGUID& Guid() const { return FGuid; }

private:
    void* FData = nullptr;
    uint32_t FSize = 0;
    TGUID FGuid;
};

// A locked list used as a queue; it refuses duplicates.
class TCriticalQueue {
public:
    TCriticalQueue();
    TThreadListEx& List() { return FList; }

private:
    TThreadListEx FList;
};
