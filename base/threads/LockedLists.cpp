/*
 * Implements a locked ring of caller-allocated items, the byte buffer that can be linked into it,
 * and the setup of a queue. Both insertions go through LinkAfter, and the count changes under the
 * same lock as the links. Clear takes items out through Pop, so each destructor runs with the
 * list's lock released.
 */
#include "base/threads/LockedLists.h"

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

int TLinkedList::Append(TLinkedListItem* item)
{
    std::lock_guard lock(FLock);
    // The sentinel's Prev is the last item, or the sentinel itself when the list is empty.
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
    // fetch_add returns the old count, so the first item linked yields 1.
    return FCount.fetch_add(1) + 1;
}

void TLinkedList::Remove(TLinkedListItem* item)
{
    std::lock_guard lock(FLock);
    // An item that was already popped has nil links and is left uncounted. The test cannot tell
    // lists apart, so the item must belong to this one.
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
    // A walk that already holds Lock takes it again here, so the lock must be re-entrant.
    std::lock_guard lock(FLock);
    TLinkedListItem* next = item->Next;
    return next == &FSentinel ? nullptr : next;
}

void TLinkedList::Clear()
{
    while (TLinkedListItem* item = Pop())
        delete item;
}

// ---- TAsyncBuffer

TAsyncBuffer::TAsyncBuffer(void* data, bool owned, uint32_t size) : FSize(size), FGuid(CreateGUID())
{
    if (owned) {
        FData = data;
    } else {
        // malloc(0) may return null; asking for at least one byte makes null mean only that memory
        // ran out.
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

// ---- TCriticalQueue

TCriticalQueue::TCriticalQueue()
{
    FList.Duplicates = dupError;
}
