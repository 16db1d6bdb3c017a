#pragma once
// The critical sections and the locked pointer list of the library.
#include "base/Duplicates.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// Base of the lock objects: one acquire and one release.
class TSynchroObject {
public:
    virtual ~TSynchroObject() = default;
    virtual void Acquire() {}
    virtual void Release() {}
};

// Where the compiler reads the thread pointer without a call, it tells threads apart.
#if (defined(__x86_64__) || defined(__aarch64__)) && defined(__has_builtin)
#if __has_builtin(__builtin_thread_pointer)
#define HV_THREAD_POINTER
#endif
#endif

// A critical section: re-entrant (the owning thread may enter again and
// leaves once for each entry), optionally spinning before it sleeps.
class TCriticalSectionEx : public TSynchroObject {
public:
    // spinCount 0 gives the plain critical section.
    explicit TCriticalSectionEx(uint32_t spinCount = 0) : FSpinCount(spinCount) {}
    TCriticalSectionEx(const TCriticalSectionEx&) = delete;
    TCriticalSectionEx& operator=(const TCriticalSectionEx&) = delete;

    void Acquire() override { lock(); }
    void Release() override { unlock(); }

    void Enter() { lock(); }
    void Leave() { unlock(); }

    // So that std::lock_guard and std::scoped_lock take it. The uncontended
    // paths are inline: one atomic step each.
    void lock()
    {
        const uintptr_t me = CurrentThreadTag();
        if (FOwner.load(std::memory_order_relaxed) == me) {
            ++FRecursion;
            return;
        }
        uint32_t free = Free;
        if (!FState.compare_exchange_strong(free, Locked, std::memory_order_acquire, std::memory_order_relaxed))
            LockContended();
        FOwner.store(me, std::memory_order_relaxed);
        FRecursion = 1;
    }
    void unlock()
    {
        if (--FRecursion == 0) {
            FOwner.store(0, std::memory_order_relaxed);
            if (FState.exchange(Free, std::memory_order_release) == Waited)
                WakeOne();
        }
    }

    uint32_t SpinCount() const { return FSpinCount; }

    // True on the thread that holds the lock.
    bool HeldByCurrentThread() const { return FOwner.load(std::memory_order_relaxed) == CurrentThreadTag(); }
    // States a lock contract where it is relied on: stops a debug build
    // when the calling thread does not hold the lock.
    void AssertHeld() const;

private:
    // FState: free, locked, or locked with a thread (possibly) asleep on it.
    static constexpr uint32_t Free = 0, Locked = 1, Waited = 2;
    void LockContended(); // spins, then sleeps until the lock is taken
    void WakeOne();
    // Tells the calling thread from every other running thread, never 0:
    // the thread pointer where it is read without a call.
    static uintptr_t CurrentThreadTag()
    {
#ifdef HV_THREAD_POINTER
        return reinterpret_cast<uintptr_t>(__builtin_thread_pointer());
#else
        static thread_local const char tag = 0;
        return reinterpret_cast<uintptr_t>(&tag);
#endif
    }

    std::atomic<uint32_t> FState{Free};
    std::atomic<uintptr_t> FOwner{0}; // CurrentThreadTag() of the owner, 0 when free
    uint32_t FRecursion = 0;          // touched only by the owner
    uint32_t FSpinCount;
};

// Spin count of the library's locks.
inline constexpr uint32_t DefaultSpinCount = 4000;

// A list of pointers, indexed from 0.
class TSortList {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    void* Get(int index) const;
    void* operator[](int index) const { return Get(index); }
    int Add(void* item);
    void Insert(int index, void* item);
    void Delete(int index);
    // Removes the first occurrence; returns its former index, -1 when absent.
    int Remove(void* item);
    int IndexOf(void* item) const;
    void Clear() { FItems.clear(); }

    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    std::vector<void*> FItems;
};

// A pointer list behind a spinning critical section, with a duplicate policy.
class TThreadListEx {
public:
    // preallocateEvent only tells the system's lock to prepare its wait
    // object at once; the lock here needs nothing prepared.
    explicit TThreadListEx(bool preallocateEvent = false);
    ~TThreadListEx();
    TThreadListEx(const TThreadListEx&) = delete;
    TThreadListEx& operator=(const TThreadListEx&) = delete;

    // dupIgnore skips an item the list holds, dupAccept adds it again,
    // dupError raises EListError.
    void Add(void* item);
    void Remove(void* item);
    void Clear();
    TSortList& LockList();
    void UnlockList();

    TDuplicates Duplicates = dupIgnore;

private:
    TSortList FList;
    TCriticalSectionEx FLock{DefaultSpinCount};
};
