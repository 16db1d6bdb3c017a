#include "base/threads/XvSynchro.h"

#include <cassert>

#include "platform/Exception.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace {

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

// Only the owner ever stores its own tag in FOwner, so a relaxed read that
// finds the caller's id is exact; any other value means "not mine".
// FState follows the classic three-state futex lock: a thread that finds the
// lock taken marks it Waited before it sleeps, so the releasing thread knows
// to wake one.
void TCriticalSectionEx::LockContended()
{
    for (uint32_t i = 0; i < FSpinCount; ++i) {
        uint32_t state = FState.load(std::memory_order_relaxed);
        if (state == Free &&
            FState.compare_exchange_weak(state, Locked, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        CpuRelax();
    }
    while (FState.exchange(Waited, std::memory_order_acquire) != Free)
        FState.wait(Waited, std::memory_order_relaxed);
}

void TCriticalSectionEx::WakeOne()
{
    FState.notify_one();
}

void TCriticalSectionEx::AssertHeld() const
{
    assert(HeldByCurrentThread() && "the lock must be held here");
}

void* TSortList::Get(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FItems[static_cast<size_t>(index)];
}

int TSortList::Add(void* item)
{
    FItems.push_back(item);
    return Count() - 1;
}

void TSortList::Insert(int index, void* item)
{
    if (index < 0 || index > Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    FItems.insert(FItems.begin() + index, item);
}

void TSortList::Delete(int index)
{
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    FItems.erase(FItems.begin() + index);
}

int TSortList::IndexOf(void* item) const
{
    auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

int TSortList::Remove(void* item)
{
    const int i = IndexOf(item);
    if (i >= 0)
        Delete(i);
    return i;
}

TThreadListEx::TThreadListEx(bool /*preallocateEvent*/)
{
}

TThreadListEx::~TThreadListEx()
{
    Clear();
}

void TThreadListEx::Add(void* item)
{
    std::lock_guard lock(FLock);
    if (Duplicates == dupAccept || FList.IndexOf(item) < 0) {
        FList.Add(item);
        return;
    }
    if (Duplicates == dupError) {
        char text[64];
        std::snprintf(text, sizeof text, "List does not allow duplicates ($0%" PRIXPTR ")",
                      reinterpret_cast<uintptr_t>(item));
        throw EListError(text);
    }
}

void TThreadListEx::Remove(void* item)
{
    std::lock_guard lock(FLock);
    FList.Remove(item);
}

void TThreadListEx::Clear()
{
    std::lock_guard lock(FLock);
    FList.Clear();
}

TSortList& TThreadListEx::LockList()
{
    FLock.Enter();
    return FList;
}

void TThreadListEx::UnlockList()
{
    FLock.Leave();
}
