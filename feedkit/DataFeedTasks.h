#pragma once
// A feed's pending requests with their listeners, the last merged tick of
// every symbol and the market book held of every subscribed one. Identifiers
// compare ignoring (ASCII) case throughout.
#include "base/threads/XvMultiReader.h"
#include "core/contract/DataFeedIntf.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <span>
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

// Advances whenever any request list or any request's listener list changes,
// so that a request and a copy of its listeners looked up earlier can be known
// to be current without looking at them.
extern std::atomic<uint64_t> gListenerEpoch;
inline uint64_t ListenerEpoch()
{
    return gListenerEpoch.load(std::memory_order_acquire);
}

// One pending request: the listeners waiting for it, in the order they asked,
// without duplicates. A request is owned by shared pointers (TTasks::Add
// takes one).
class TTask : public std::enable_shared_from_this<TTask> {
public:
    TTask(uint8_t kind, std::string ident, int32_t param = 0);
    // A request that starts with its first listener, without the write lock
    // and the list copy that AddListener takes.
    TTask(uint8_t kind, std::string ident, IDataFeedListener* first);
    virtual ~TTask();
    TTask(const TTask&) = delete;
    TTask& operator=(const TTask&) = delete;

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
    // Whether a change of the list has made its lock (for inspection).
    bool HasListLock() const { return FListLock.load(std::memory_order_acquire) != nullptr; }

private:
    friend class TTasks;
    // Write: add, remove; read: the rest. Made by the first change of the
    // list, since most requests keep the listener they were made with until
    // they go; until then the list has had no writer to keep readers from.
    TXvMultiReadExclusiveWriteSynchronizer& WriteLock();
    std::atomic<TXvMultiReadExclusiveWriteSynchronizer*> FListLock{nullptr};
    // The list a reader is handed, until there is one: that of FFirst
    // alone. Most requests keep the listener they were made with, so their
    // list is made only when a dispatch asks for it.
    template <class TRead> auto ReadList(const TRead& read) const;
    IDataFeedListener* const FFirst;
    // Null until Listeners() or a change makes it; replaced whole under the
    // write lock; Listeners() loads it without one.
    mutable std::atomic<std::shared_ptr<const TListenerList>> FListeners;
    // The owning list's index: the next request of the same kind and
    // identifier in list order, and the hash of that key.
    TTask* FNextSame = nullptr;
    uint32_t FKeyHash = 0;
    // Where the owning list holds the request, so that removing it takes no
    // search.
    size_t FPos = 0;
};

// The requests of a feed, in the order added. Removing a request drops the
// list's reference; a dispatch that still holds it keeps it alive.
class TTasks {
public:
    int Count() const { return static_cast<int>(FItems.size() - FHoles); }
    TTask* GetTask(int index) const;
    std::shared_ptr<TTask> TaskRef(int index) const;
    // First request of that kind, identifier and parameter; -1 when none.
    int IndexOf(std::string_view ident, uint8_t kind, int32_t param) const;
    int IndexOfKind(std::string_view ident, uint8_t kind) const;
    // First request of that kind and identifier without a search of the list.
    std::shared_ptr<TTask> Find(uint8_t kind, std::string_view ident) const;
    void Add(std::shared_ptr<TTask> task, bool append = true);
    void Remove(TTask* task);
    // Drops every request drop is true of in one pass; drop sees each
    // request once, in list order, and the others keep their order.
    void RemoveIf(const std::function<bool(const std::shared_ptr<TTask>& task)>& drop);
    void Clear();
    // Changes with every Add, Remove and Clear.
    uint64_t Version() const { return FVersion; }

private:
    // An index entry of eight bytes: the key's tag, and the number of the
    // slot (from 1; 0: empty) that holds the first request of the kind and
    // identifier, the others following it through TTask::FNextSame. The tag
    // is the kind and 24 bits of the identifier's hash, so a probe reads no
    // request it does not want. The home of an entry leaves the kind out:
    // the requests of one symbol lie side by side, and asking for its tick
    // after its snapshot finds the entries in the cache.
    struct TIndexEntry {
        uint32_t Tag = 0;
        uint32_t Slot = 0;
    };
    static uint32_t TagOf(uint32_t hash, uint8_t kind) { return (hash & 0xFFFFFF00u) | kind; }
    static size_t HomeOf(uint32_t tag) { return tag >> 8; }
    [[gnu::visibility("hidden")]] static uint32_t KeyHash(std::string_view ident);
    // The entry of the key, or the empty entry where it would go.
    [[gnu::visibility("hidden")]] size_t Probe(uint8_t kind, std::string_view ident, uint32_t hash) const;
    void Index(TTask* task, bool last);
    void Unindex(TTask& task);
    void EraseEntry(size_t at);
    void GrowIndex();
    // Closes the holes Remove leaves; every access by position comes after.
    void Compact() const;

    uint64_t FVersion = 1;
    // In list order, with a hole (null) where Remove took a request: a
    // removal costs no search and no shift, and the holes are closed in one
    // pass once they are as many as the requests, or when a position is
    // asked for.
    mutable std::vector<std::shared_ptr<TTask>> FItems;
    mutable size_t FHoles = 0;
    // Open addressing with linear probing: a power of two long, at most
    // three quarters full, so that the index of a long list stays small in
    // the cache; erasing shifts the entries after it back, leaving no
    // markers. The list holds the requests; the index only points at them.
    std::vector<TIndexEntry> FIndex;
    std::vector<TTask*> FHeads;        // by slot number - 1
    std::vector<uint32_t> FFreeHeads;  // slot numbers free for reuse
};

// Merges incoming into pooled: every value of Last..TradeVolume that is
// present replaces the pooled one; DateTime comes only with a Last; OpenInt
// and the presence word of the pool are never changed.
// (Fields of a packed record are copied by value, never bound by reference.)
inline void MergeTick(TTickData& pooled, const TTickData& incoming)
{
    if (!std::isnan(incoming.Last)) {
        pooled.Last = incoming.Last;
        pooled.DateTime = incoming.DateTime;
    }
    if (!std::isnan(incoming.Open))
        pooled.Open = incoming.Open;
    if (!std::isnan(incoming.High))
        pooled.High = incoming.High;
    if (!std::isnan(incoming.Low))
        pooled.Low = incoming.Low;
    if (!std::isnan(incoming.Bid))
        pooled.Bid = incoming.Bid;
    if (!std::isnan(incoming.Ask))
        pooled.Ask = incoming.Ask;
    if (!std::isnan(incoming.BidSize))
        pooled.BidSize = incoming.BidSize;
    if (!std::isnan(incoming.AskSize))
        pooled.AskSize = incoming.AskSize;
    if (!std::isnan(incoming.TotalVolume))
        pooled.TotalVolume = incoming.TotalVolume;
    if (!std::isnan(incoming.PreviousClose))
        pooled.PreviousClose = incoming.PreviousClose;
    if (!std::isnan(incoming.TradeVolume))
        pooled.TradeVolume = incoming.TradeVolume;
}

// The last merged tick of every symbol. Beside each tick the pool keeps the
// symbol's tick request as last looked up, so that a dispatch finds both
// with one search (the feed refreshes it when ListenerEpoch() moved on).
// Each symbol has one record of three cache lines in stable, contiguous
// chunks: the identifier (upper-cased), what a dispatch checks with the
// listeners inline, and the tick. A flat open-addressing index of record
// addresses, tagged with bits of the hash, maps identifiers to records, so a
// lookup hashes once and reads one index entry and the record in the common
// case.
class TTickDataPool {
public:
    // Listeners of the symbol's tick request as last copied; up to
    // InlineListeners of them are kept in the slot itself.
    static constexpr int InlineListeners = 5;
    // Identifiers up to this length are kept (and compared) in the record.
    static constexpr size_t InlineKey = 24;
    struct alignas(64) TSlot {
        uint32_t Hash = 0;
        uint32_t Number = 0; // of the slot in the pool
        uint64_t Stamp = 0;  // ListenerEpoch() when the request and its listeners were looked up
        IDataFeedListener* Inline[InlineListeners] = {};
        // The upper-cased identifier, zero-padded: here when it fits, else
        // in the pool's list of long keys.
        char Key[InlineKey] = {};
        uint16_t KeyLength = 0;   // at most 0xFFFF; longer keys are compared whole
        int8_t ListenerCount = 0; // -1: more than fit; see TSlotRefs::Listeners
        bool HasTask = false;     // the symbol has a tick request
        bool HasTick = false;
        char Pad = 0;
        TTickData Tick{}; // at 86, so that its doubles lie on 8-byte bounds
    };
    // What keeps the slot's request and long listener list alive.
    struct TSlotRefs {
        std::shared_ptr<TTask> TickTask;
        std::shared_ptr<const TListenerList> Listeners;
    };
    // An identifier of up to InlineKey bytes upper-cased and hashed, so that
    // it can be made before a lock and looked up under it; the kit's own
    // units define it (feedkit/TickPoolKey.h).
    class TShortKey;

    TTickDataPool() = default;
    explicit TTickDataPool(int capacity) { (void)capacity; }
    ~TTickDataPool();
    TTickDataPool(const TTickDataPool&) = delete;
    TTickDataPool& operator=(const TTickDataPool&) = delete;

    bool Find(std::string_view ident, TTickData& tick) const;
    // The pooled record itself, nullptr when absent.
    TTickData* Lookup(std::string_view ident);
    void Store(std::string_view ident, const TTickData& tick);
    // The number of the symbol's slot, made (without a tick) when absent.
    // Numbers stay until the pool is cleared.
    size_t SlotOf(std::string_view ident);
    // The symbol's slot, made when absent; stays where it is until Clear.
    TSlot& SlotFor(std::string_view ident) { return Slot(SlotOf(ident)); }
    // The slot of a short identifier, nullptr when it has none (inline in
    // the kit's own units).
    [[gnu::visibility("hidden")]] inline TSlot* FindShort(const TShortKey& key) const;
    TSlot& Slot(size_t n) { return FChunks[n >> ChunkShift][n & (ChunkSize - 1)]; }
    const TSlot& Slot(size_t n) const { return FChunks[n >> ChunkShift][n & (ChunkSize - 1)]; }
    TTickData& Tick(size_t n) { return Slot(n).Tick; }
    TSlotRefs& Refs(size_t n) { return FRefs[n]; }
    int Count() const;
    void Clear();

private:
    static constexpr int ChunkShift = 8;
    static constexpr size_t ChunkSize = size_t(1) << ChunkShift; // records a chunk
    // An index entry: the record's address (0: empty) with the top bits of
    // the identifier's hash in the low bits its alignment leaves free.
    using TEntry = uintptr_t;
    static constexpr int EntryTagBits = 6;
    static constexpr TEntry EntryTagMask = (TEntry(1) << EntryTagBits) - 1;
    static_assert(alignof(TSlot) > EntryTagMask);
    static constexpr size_t MaxSlots = UINT32_MAX; // TSlot::Number
    static TEntry MakeEntry(uint32_t hash, const TSlot& slot)
    {
        return reinterpret_cast<TEntry>(&slot) | (hash >> (32 - EntryTagBits));
    }
    static TSlot* EntrySlot(TEntry e) { return reinterpret_cast<TSlot*>(e & ~EntryTagMask); }
    static bool EntryMayBe(TEntry e, uint32_t hash) { return (e & EntryTagMask) == hash >> (32 - EntryTagBits); }
    class TLongKey;
    // The slot whose entry matches hash and whose key is the same, nullptr
    // when none (TickPoolKey.h).
    template <class TSame> [[gnu::visibility("hidden")]] TSlot* Probe(uint32_t hash, const TSame& same) const;
    // The slot of a long key, nullptr when absent.
    TSlot* FindLong(const TLongKey& key) const;
    TSlot* FindIdent(std::string_view ident) const;
    // Makes the slot of an identifier that has none.
    size_t Add(std::string_view ident);
    void Grow();

    std::vector<TEntry> FIndex; // a power of two long, at most three quarters full
    std::vector<TSlot*> FChunks;
    size_t FCount = 0;
    std::deque<TSlotRefs> FRefs;                       // by slot number
    std::unordered_map<size_t, std::string> FLongKeys; // keys longer than InlineKey, by slot number
};
static_assert(sizeof(TTickDataPool::TSlot) == 192);
static_assert(offsetof(TTickDataPool::TSlot, Key) == 56);
static_assert(offsetof(TTickDataPool::TSlot, Tick) == 86);

// The market book held of every subscribed symbol, so that a listener that
// joins a subscription already answered is given the book at once. A level
// merges into the held one field by field (a NaN leaves the held value);
// levels beyond MaxLevels on a side are passed on but not held.
class TBidAskPool {
public:
    static constexpr int MaxLevels = 256;
    struct TLevel {
        int Index;
        TBidAsk Data;
    };
    explicit TBidAskPool(int capacity = 0) { (void)capacity; }
    bool Find(std::string_view ident, int index, bool bid, TBidAsk& data) const;
    void Store(std::string_view ident, int index, const TBidAsk& data);
    // Every held level of the symbol, by index, the bid before the ask.
    std::vector<TLevel> Book(std::string_view ident) const;
    void ClearBook(std::string_view ident);
    void Clear() { FBooks.clear(); }

private:
    struct TBook {
        std::map<int, TBidAsk> Sides[2]; // asks, bids
    };
    std::unordered_map<std::string, TBook, TIdentHash, TIdentEqual> FBooks;
};
