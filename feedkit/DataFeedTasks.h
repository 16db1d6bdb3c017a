#pragma once
// A feed's pending requests with their listeners, and the last merged tick of
// every symbol. Identifiers compare ignoring (ASCII) case throughout.
#include "base/XvMultiReader.h"
#include "core/contract/DataFeedIntf.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Case-insensitive hashing and comparison of identifiers, usable with
// string_view keys for lookups that allocate nothing.
struct TIdentHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept;
};
struct TIdentEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept;
};
bool SameIdent(std::string_view a, std::string_view b);

// Request kinds the base uses; descendants add their own.
enum TTaskKind : uint8_t {
    tkTick = 0,
    tkBidAsk = 5,
    tkSnapshot = 7,
    tkUserInfo = 12,
};

using TListenerList = std::vector<IDataFeedListener*>;

// Advances whenever any request's listener list changes, so that a copy of a
// list taken earlier can be known to be current without looking at it.
uint64_t ListenerEpoch();

// One pending request: the listeners waiting for it, in the order they asked,
// without duplicates.
class TTask {
public:
    TTask(uint8_t kind, std::string ident, int32_t param = 0);
    virtual ~TTask() = default;

    const uint8_t Kind;
    const std::string Ident;
    const int32_t Param;

    void AddListener(IDataFeedListener* listener); // no effect when present
    void RemoveListener(IDataFeedListener* listener);
    bool HasListener(IDataFeedListener* listener) const;
    int ListenerCount() const;
    IDataFeedListener* GetListener(int index) const;
    // The listener list as it is now. The list is never changed in place, so
    // a dispatch iterates it while listeners come and go.
    std::shared_ptr<const TListenerList> Listeners() const;

private:
    mutable TXvMultiReadExclusiveWriteSynchronizer FListLock; // write: add, remove; read: the rest
    // Replaced whole under the write lock; Listeners() loads it without one.
    std::atomic<std::shared_ptr<const TListenerList>> FListeners;
};

// The requests of a feed, in the order added. Removing a request drops the
// list's reference; a dispatch that still holds it keeps it alive.
class TTasks {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    TTask* GetTask(int index) const;
    std::shared_ptr<TTask> TaskRef(int index) const;
    // First request of that kind, identifier and parameter; -1 when none.
    int IndexOf(std::string_view ident, uint8_t kind, int32_t param) const;
    int IndexOfKind(std::string_view ident, uint8_t kind) const;
    // First request of that kind and identifier without a search of the list.
    std::shared_ptr<TTask> Find(uint8_t kind, std::string_view ident) const;
    void Add(std::shared_ptr<TTask> task, bool append = true);
    void Remove(TTask* task);
    void Clear();
    // Changes with every Add, Remove and Clear.
    uint64_t Version() const { return FVersion; }

private:
    uint64_t FVersion = 1;
    using TIdentIndex = std::unordered_map<std::string, std::vector<std::shared_ptr<TTask>>, TIdentHash, TIdentEqual>;
    std::vector<std::shared_ptr<TTask>> FItems;
    std::unordered_map<uint8_t, TIdentIndex> FIndex; // kind -> identifier -> requests in list order
};

// Merges incoming into pooled: every value of Last..TradeVolume that is
// present replaces the pooled one; DateTime comes only with a Last; OpenInt
// and the presence word of the pool are never changed.
void MergeTick(TTickData& pooled, const TTickData& incoming);

// The last merged tick of every symbol. Beside each tick the pool keeps the
// symbol's tick request as last looked up, so that a dispatch finds both
// with one search (the feed refreshes it when the request list changed).
// The slots sit in stable storage behind a flat open-addressing index of
// upper-cased identifiers, so a lookup hashes the identifier once and reads
// one index entry and one key in the common case.
class TTickDataPool {
public:
    // Listeners of the symbol's tick request as last copied; up to
    // InlineListeners of them are kept in the slot itself.
    static constexpr int InlineListeners = 5;
    // What a dispatch reads of a symbol, in one cache line.
    struct alignas(64) TSlot {
        uint64_t TasksVersion = 0; // of the request list when the request was looked up
        uint64_t Epoch = 0;        // ListenerEpoch() when the listeners were copied
        int32_t ListenerCount = 0; // -1: more than fit; see TSlotRefs::Listeners
        bool HasTask = false;      // the symbol has a tick request
        bool HasTick = false;
        IDataFeedListener* Inline[InlineListeners] = {};
    };
    // What keeps the slot's request and long listener list alive.
    struct TSlotRefs {
        std::shared_ptr<TTask> TickTask;
        std::shared_ptr<const TListenerList> Listeners;
    };

    explicit TTickDataPool(int capacity = 0) { (void)capacity; }
    bool Find(std::string_view ident, TTickData& tick) const;
    // The pooled record itself, nullptr when absent.
    TTickData* Lookup(std::string_view ident);
    void Store(std::string_view ident, const TTickData& tick);
    // The number of the symbol's slot, made (without a tick) when absent.
    // Numbers stay until the pool is cleared.
    size_t SlotOf(std::string_view ident);
    TSlot& Slot(size_t n) { return FSlots[n]; }
    TTickData& Tick(size_t n) { return FTicks[n]; }
    TSlotRefs& Refs(size_t n) { return FRefs[n]; }
    int Count() const;
    void Clear();

private:
    struct TEntry {
        uint32_t Hash = 0;
        uint32_t Slot = 0; // slot number + 1; 0 for an empty entry
    };
    // The slot number of an upper-cased identifier, or -1.
    long IndexOf(std::string_view upper, uint32_t hash) const;
    void Grow();

    std::vector<TEntry> FIndex; // a power of two long, at most half full
    std::deque<TSlot> FSlots;
    std::deque<TTickData> FTicks; // by slot number, beside the slots
    std::deque<TSlotRefs> FRefs;
    std::vector<std::string> FKeys; // upper-cased, by slot number
};
static_assert(sizeof(TTickDataPool::TSlot) == 64);

// Market-book levels under "ident:index"; the kit only reads it.
class TBidAskPool {
public:
    explicit TBidAskPool(int capacity = 0) { (void)capacity; }
    bool Find(std::string_view ident, int index, TBidAsk& data) const;
    void Store(std::string_view ident, int index, const TBidAsk& data);
    void Clear() { FLevels.clear(); }

private:
    std::unordered_map<std::string, TBidAsk, TIdentHash, TIdentEqual> FLevels;
};
