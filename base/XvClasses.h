#pragma once
// Small containers of the library's threads, storage and sockets: a locked,
// circular, doubly linked list with a sentinel; the queued write buffer; a
// list of fixed-size records; a notifier of listeners; a locked queue; and a
// waiter on up to 64 events at once.
#include "base/threads/XvSynchro.h"
#include "platform/Event.h"
#include "platform/Guid.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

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

// A list of copies of fixed-size records.
class TRecordList {
public:
    explicit TRecordList(int recordSize);
    ~TRecordList();
    TRecordList(const TRecordList&) = delete;
    TRecordList& operator=(const TRecordList&) = delete;

    // Copies recordSize bytes from record into a new block at index.
    void Insert(int index, const void* record);
    void* GetItem(int index) const;
    int Count() const { return static_cast<int>(FItems.size()); }
    int RecordSize() const { return FRecordSize; }
    void Clear();

private:
    std::vector<void*> FItems;
    int FRecordSize;
};

class IUpdateListener {
public:
    virtual void UpdateNotify() = 0;

protected:
    ~IUpdateListener() = default;
};

// Holds a reference to each listener until it is removed or the notifier dies.
class TUpdateNotifier {
public:
    void AddListener(std::shared_ptr<IUpdateListener> listener);
    void RemoveListener(IUpdateListener* listener);
    // Calls every listener in list order; a listener may add or remove
    // listeners while it is called.
    void Notify();
    int Count() const { return static_cast<int>(FListeners.size()); }

private:
    std::vector<std::shared_ptr<IUpdateListener>> FListeners;
};

// A locked list used as a queue; it refuses duplicates.
class TCriticalQueue {
public:
    TCriticalQueue();
    TThreadListEx& List() { return FList; }

private:
    TThreadListEx FList;
};

// Waits on up to MAXIMUM_WAIT_OBJECTS events; does not own them.
class TEventListener {
public:
    // Raises EListError beyond 64 events.
    void Add(TEvent* event);
    // False on time-out (Signaled nil). Otherwise Signaled is the event that
    // ended the wait (with waitAll, the first) and the result is true. Raises
    // EWaitError when the wait cannot be made (no events).
    bool WaitFor(uint32_t timeoutMs, bool waitAll);
    TEvent* Signaled() const { return FSignaled; }
    int Count() const { return static_cast<int>(FEvents.size()); }

private:
    std::vector<TEvent*> FEvents;
    TEvent* FSignaled = nullptr;
};
