/*
 * Stores items in small containers that differ in who frees what and in who locks. The linked list
 * locks inside its calls and relinks neighbours around the sentinel, and LinkAfter is the one
 * place where an item enters it. The record list frees the blocks it copied, the notifier shares
 * its listeners, and the event waiter borrows its events, which must outlive its waits.
 */
#include "base/XvClasses.h"

#include "platform/Exception.h"

#include <cstdlib>
#include <cstring>
#include <new>

// ---- TLinkedList
// Invariant: the sentinel closes the ring; an empty list has it linked to
// itself, so linking and unlinking never test for nil.

TLinkedList::TLinkedList(bool noSpin) : FLock(noSpin ? 0 : DefaultSpinCount)
{
    FSentinel.Next = FSentinel.Prev = &FSentinel;
}

TLinkedList::~TLinkedList()
{
    Clear();
}

int TLinkedList::InsertFirst(TLinkedListItem* item)
{
    std::lock_guard lock(FLock);
    return LinkAfter(&FSentinel, item);
}

// The sentinel's Prev is the tail; in an empty list it is the sentinel itself, so the item becomes
// head and tail at once.
int TLinkedList::Append(TLinkedListItem* item)
{
    std::lock_guard lock(FLock);
    return LinkAfter(FSentinel.Prev, item);
}

// Caller holds the lock.
int TLinkedList::LinkAfter(TLinkedListItem* prev, TLinkedListItem* item)
{
    TLinkedListItem* next = prev->Next;
    item->Prev = prev;
    item->Next = next;
    next->Prev = item;
    prev->Next = item;
    // fetch_add gives the count before the addition, so the first item of an empty list returns 0
    // + 1 = 1.
    return FCount.fetch_add(1) + 1;
}

void TLinkedList::Remove(TLinkedListItem* item)
{
    std::lock_guard lock(FLock);
    // Nil links mean the item is in no list, so a second Remove does not lower the count again.
    if (item->Next && item->Prev) {
        item->Prev->Next = item->Next;
        item->Next->Prev = item->Prev;
        FCount.fetch_sub(1);
    }
    item->Next = item->Prev = nullptr;
}

TLinkedListItem* TLinkedList::Pop()
{
    std::lock_guard lock(FLock);
    TLinkedListItem* head = FSentinel.Next;
    if (head == &FSentinel)
        return nullptr;
    FSentinel.Next = head->Next;
    head->Next->Prev = &FSentinel;
    head->Next = head->Prev = nullptr;
    FCount.fetch_sub(1);
    return head;
}

TLinkedListItem* TLinkedList::First()
{
    std::lock_guard lock(FLock);
    return FSentinel.Next == &FSentinel ? nullptr : FSentinel.Next;
}

TLinkedListItem* TLinkedList::NextOf(TLinkedListItem* item)
{
    std::lock_guard lock(FLock);
    TLinkedListItem* next = item->Next;
    return next == &FSentinel ? nullptr : next;
}

void TLinkedList::Clear()
{
    // Each Pop takes and leaves the lock, so the item destructors run outside it.
    while (TLinkedListItem* item = Pop())
        delete item;
}

// ---- TAsyncBuffer

TAsyncBuffer::TAsyncBuffer(void* data, bool owned, uint32_t size) : FSize(size), FGuid(CreateGUID())
{
    if (owned) {
        FData = data;
    } else {
        // malloc(0) may return nil, which would look like a failure below, so an empty block still
        // gets one byte.
        FData = std::malloc(size ? size : 1);
        if (!FData)
            throw std::bad_alloc();
        if (size)
            std::memcpy(FData, data, size);
    }
}

TAsyncBuffer::~TAsyncBuffer()
{
    std::free(FData);
}

// ---- TRecordList

TRecordList::TRecordList(int recordSize) : FRecordSize(recordSize)
{
    if (recordSize <= 0)
        throw EListError("Invalid record size (" + std::to_string(recordSize) + ")");
}

TRecordList::~TRecordList()
{
    Clear();
}

void TRecordList::Insert(int index, const void* record)
{
    if (index < 0 || index > Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    void* block = std::malloc(static_cast<size_t>(FRecordSize));
    if (!block)
        throw std::bad_alloc();
    std::memcpy(block, record, static_cast<size_t>(FRecordSize));
    // The vector may throw while it grows, and the block is not yet in it to be freed by Clear.
    try {
        FItems.insert(FItems.begin() + index, block);
    } catch (...) {
        std::free(block);
        throw;
    }
}

void* TRecordList::GetItem(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    // The caller gets the list's own block, valid until Clear or the destructor.
    return FItems[static_cast<size_t>(index)];
}

void TRecordList::Clear()
{
    for (void* p : FItems)
        std::free(p);
    FItems.clear();
}

// ---- TUpdateNotifier

void TUpdateNotifier::AddListener(std::shared_ptr<IUpdateListener> listener)
{
    if (listener)
        FListeners.push_back(std::move(listener));
}

void TUpdateNotifier::RemoveListener(IUpdateListener* listener)
{
    for (auto it = FListeners.begin(); it != FListeners.end(); ++it)
        if (it->get() == listener) {
            // The erase invalidates the iterator, hence the return; a listener added twice keeps
            // its other entry.
            FListeners.erase(it);
            return;
        }
}

void TUpdateNotifier::Notify()
{
    // A copy, so that a listener that removes itself (or another) is safe.
    const auto listeners = FListeners;
    // The copy also keeps a listener alive that is removed during the round; it still gets this
    // call.
    for (const auto& l : listeners)
        l->UpdateNotify();
}

// ---- TCriticalQueue

TCriticalQueue::TCriticalQueue()
{
    FList.Duplicates = dupError;
}

// ---- TEventListener

void TEventListener::Add(TEvent* event)
{
    if (Count() >= MAXIMUM_WAIT_OBJECTS)
        throw EListError("An event listener waits on at most " + std::to_string(MAXIMUM_WAIT_OBJECTS) + " events");
    FEvents.push_back(event);
}

bool TEventListener::WaitFor(uint32_t timeoutMs, bool waitAll)
{
    // Cleared first, so a time-out or an exception does not leave the event of an earlier wait.
    FSignaled = nullptr;
    const int index = WaitForEvents(FEvents.data(), Count(), waitAll, timeoutMs);
    if (index < 0)
        return false;
    FSignaled = FEvents[static_cast<size_t>(index)];
    return true;
}
