/*
 * Keeps the data requests with their listeners, and pools of the latest ticks and bid/ask levels
 * by identifier. TTasks holds requests in list order in FItems and finds them through a hash
 * index, whose entries point into FHeads, the first request of each kind and identifier, with the
 * rest chained by FNextSame. A TTask publishes its listeners as a list that is replaced and not
 * altered, so readers can go on with the one they hold. Changes to requests or listeners raise
 * gListenerEpoch. TTasks and the pools take no lock here, and even const lookups in TTasks may
 * compact the list, so callers must not run them at the same time.
 */
#include "feedkit/DataFeedTasks.h"
#include "feedkit/TickPoolKey.h"

#include "platform/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

// Folds ASCII letters only ('a', 97, becomes 'A', 65); other bytes stay as they are. The hash and
// the comparison both use it, and must go on folding alike, or equal identifiers would land in
// different places.
inline unsigned char Up(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

// A request's read lock, taken when there is one: before it is made, no
// writer has been and the list is the one the request was made with.
class TListRead {
public:
    explicit TListRead(const std::atomic<TXvMultiReadExclusiveWriteSynchronizer*>& lock)
        : FLock(lock.load(std::memory_order_acquire))
    {
        if (FLock)
            FLock->BeginRead();
    }
    ~TListRead()
    {
        if (FLock)
            FLock->EndRead();
    }
    TListRead(const TListRead&) = delete;
    TListRead& operator=(const TListRead&) = delete;

private:
    // Read once and kept: a lock that WriteLock makes while this read runs is not released by a
    // reader that did not take it.
    TXvMultiReadExclusiveWriteSynchronizer* FLock;
};

} // namespace

// Hashes the folded bytes, so "eurusd" and "EURUSD" give the same value, as TIdentEqual requires.
size_t TIdentHash::operator()(std::string_view s) const noexcept
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= Up(c);
        h *= 1099511628211ull;
    }
    return static_cast<size_t>(h);
}

bool TIdentEqual::operator()(std::string_view a, std::string_view b) const noexcept
{
    return SameIdent(a, b);
}

bool SameIdent(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Up(static_cast<unsigned char>(a[i])) != Up(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// ---- TTask

std::atomic<uint64_t> gListenerEpoch{1};

TTask::TTask(uint8_t kind, std::string ident, int32_t param)
    : Kind(kind), Ident(std::move(ident)), Param(param), FFirst(nullptr)
{
}

TTask::TTask(uint8_t kind, std::string ident, IDataFeedListener* first)
    : Kind(kind), Ident(std::move(ident)), Param(0), FFirst(first)
{
}

TTask::~TTask()
{
    delete FListLock.load(std::memory_order_acquire);
}

// Makes the lock on the first change that needs it, so a request whose listeners stay the same
// carries none. When two writers race, the exchange lets one lock in; the loser's is freed by its
// unique_ptr and the failed exchange has put the winner's into lock. Once made it stays until the
// destructor.
TXvMultiReadExclusiveWriteSynchronizer& TTask::WriteLock()
{
    TXvMultiReadExclusiveWriteSynchronizer* lock = FListLock.load(std::memory_order_acquire);
    if (lock)
        return *lock;
    auto made = std::make_unique<TXvMultiReadExclusiveWriteSynchronizer>();
    if (FListLock.compare_exchange_strong(lock, made.get(), std::memory_order_acq_rel))
        return *made.release();
    return *lock; // another writer made it first
}

// Runs read on the current listeners. While FListeners is null they are a span over FFirst, of
// length 0 or 1, which needs no allocation; otherwise now keeps the list alive until read returns.
template <class TRead> auto TTask::ReadList(const TRead& read) const
{
    TListRead lock(FListLock);
    if (const auto now = FListeners.load())
        return read(std::span<IDataFeedListener* const>(*now));
    return read(std::span<IDataFeedListener* const>(&FFirst, FFirst ? 1 : 0));
}

namespace {

// An empty list and not null, because null in FListeners makes ReadList fall back to FFirst and a
// removed listener would come back.
const std::shared_ptr<const TListenerList>& NoListeners()
{
    static const auto none = std::make_shared<const TListenerList>();
    return none;
}

} // namespace

// Writers under the lock exchange the list they read for the one they made,
// since the removal of the only listener below swaps it without the lock:
// when that came between, they read again.
void TTask::AddListener(IDataFeedListener* listener)
{
    TWriteLock lock(WriteLock());
    // Listeners() turns a null FListeners into a real list first, so the exchange below has a
    // stored pointer to compare with.
    auto now = Listeners();
    for (;;) {
        // Adding a listener twice changes nothing and leaves the epoch alone.
        if (std::find(now->begin(), now->end(), listener) != now->end())
            return;
        auto next = std::make_shared<TListenerList>(*now);
        next->push_back(listener);
        // On failure the exchange loads the stored list into now, and the next round searches and
        // copies that one.
        if (FListeners.compare_exchange_strong(now, std::move(next)))
            break;
    }
    gListenerEpoch.fetch_add(1, std::memory_order_acq_rel);
}

void TTask::RemoveListener(IDataFeedListener* listener)
{
    // Until a change made the lock, the list is the request's first
    // listener alone (or, after this, none): a listener not in it needs no
    // change, and the only one goes, as when a window of many requests
    // closes, without a lock and a list copy: the shared empty list takes
    // the place of the list.
    if (!FListLock.load(std::memory_order_acquire)) {
        auto now = FListeners.load();
        const bool first = now ? now->size() == 1 && now->front() == listener : listener == FFirst;
        const bool absent = now ? std::find(now->begin(), now->end(), listener) == now->end() : listener != FFirst;
        if (absent)
            return;
        // Fails when another list was stored since the load above; the locked path below then
        // decides afresh.
        if (first && FListeners.compare_exchange_strong(now, NoListeners())) {
            gListenerEpoch.fetch_add(1, std::memory_order_acq_rel);
            return;
        }
    }
    TWriteLock lock(WriteLock());
    auto now = Listeners();
    for (;;) {
        auto it = std::find(now->begin(), now->end(), listener);
        if (it == now->end())
            return;
        auto next = std::make_shared<TListenerList>(*now);
        next->erase(next->begin() + (it - now->begin()));
        if (FListeners.compare_exchange_strong(now, std::move(next)))
            break;
    }
    gListenerEpoch.fetch_add(1, std::memory_order_acq_rel);
}

bool TTask::HasListener(IDataFeedListener* listener) const
{
    // Until a change made the lock, the list holds the first listener at
    // most: a window that leaves passes the requests of all the others
    // without reading their lists.
    if (listener != FFirst && !FListLock.load(std::memory_order_acquire))
        return false;
    return ReadList([&](std::span<IDataFeedListener* const> list) {
        return std::find(list.begin(), list.end(), listener) != list.end();
    });
}

int TTask::ListenerCount() const
{
    return ReadList([](std::span<IDataFeedListener* const> list) { return static_cast<int>(list.size()); });
}

IDataFeedListener* TTask::GetListener(int index) const
{
    // The index is tested against the same list it reads, so an index from an earlier
    // ListenerCount raises when the list has shrunk since.
    return ReadList([&](std::span<IDataFeedListener* const> list) {
        if (index < 0 || index >= static_cast<int>(list.size()))
            throw EListError("List index out of bounds (" + std::to_string(index) + ")");
        return list[static_cast<size_t>(index)];
    });
}

// Gives a snapshot that stays valid and unchanged while the caller holds it, whatever is added or
// removed later. Storing the first list here does not raise the epoch, since the listeners are the
// same.
std::shared_ptr<const TListenerList> TTask::Listeners() const
{
    std::shared_ptr<const TListenerList> now = FListeners.load();
    if (now)
        return now;
    // The list the request was made with, made once: a change stored
    // meanwhile wins.
    auto made = FFirst ? std::make_shared<const TListenerList>(1, FFirst) : std::make_shared<const TListenerList>();
    if (FListeners.compare_exchange_strong(now, made))
        return made;
    return now;
}

// ---- TTasks

TTask* TTasks::GetTask(int index) const
{
    // The plain pointer holds no reference: it is good only while the list or someone else keeps
    // the request. TaskRef is for a caller that must outlast a removal.
    return TaskRef(index).get();
}

std::shared_ptr<TTask> TTasks::TaskRef(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    // Remove leaves null places in FItems, so an index is right only after they are closed.
    Compact();
    return FItems[static_cast<size_t>(index)];
}

// Closes the holes in one pass and keeps the order: [A, null, C] becomes [A, C], and FPos of C
// goes from 2 to 1.
void TTasks::Compact() const
{
    if (FHoles == 0)
        return;
    size_t kept = 0;
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]) {
            // Set before the move, since FItems[i] is null after it.
            FItems[i]->FPos = kept;
            if (kept != i)
                FItems[kept] = std::move(FItems[i]);
            ++kept;
        }
    FItems.resize(kept);
    FHoles = 0;
}

// A linear search, because Param is no part of the hash index; kind and identifier alone go
// through Find.
int TTasks::IndexOf(std::string_view ident, uint8_t kind, int32_t param) const
{
    Compact();
    for (int i = 0; i < Count(); ++i) {
        const TTask& t = *FItems[static_cast<size_t>(i)];
        if (t.Kind == kind && t.Param == param && SameIdent(t.Ident, ident))
            return i;
    }
    return -1;
}

int TTasks::IndexOfKind(std::string_view ident, uint8_t kind) const
{
    const auto task = Find(kind, ident);
    if (!task)
        return -1;
    // FPos is read after this, since closing holes renews it. Find gives the head of the chain, so
    // the index is that of the first such request in the list.
    Compact();
    return static_cast<int>(task->FPos);
}

uint32_t TTasks::KeyHash(std::string_view ident)
{
    // The upper half of the product is taken, as its bits depend on all the lower bits of the
    // identifier's hash.
    return static_cast<uint32_t>((TIdentHash()(ident) * 0x9E3779B97F4A7C15ull) >> 32);
}

// Returns the entry of this kind and identifier, or the free entry where it would go. FIndex must
// not be empty, must have a power of two as its size for the mask to work, and must have a free
// entry, or the loop would not end; Index sees to all three.
size_t TTasks::Probe(uint8_t kind, std::string_view ident, uint32_t hash) const
{
    const uint32_t tag = TagOf(hash, kind);
    const size_t mask = FIndex.size() - 1;
    for (size_t i = HomeOf(tag) & mask;; i = (i + 1) & mask) {
        const TIndexEntry& e = FIndex[i];
        // Slot is the place in FHeads plus one, so 0 marks a free entry. The kind is compared only
        // through the tag, which also spares most text comparisons.
        if (e.Slot == 0 || (e.Tag == tag && SameIdent(FHeads[e.Slot - 1]->Ident, ident)))
            return i;
    }
}

std::shared_ptr<TTask> TTasks::Find(uint8_t kind, std::string_view ident) const
{
    // With every head free nothing is indexed. This also catches an index not yet made, which
    // Probe cannot search.
    if (FHeads.size() == FFreeHeads.size())
        return nullptr;
    const TIndexEntry& e = FIndex[Probe(kind, ident, KeyHash(ident))];
    return e.Slot ? FHeads[e.Slot - 1]->shared_from_this() : nullptr;
}

// Doubles the index from 16 entries up. The tag alone gives the new home, so no request is read,
// and since the keys all differ a free place is enough, without comparing.
void TTasks::GrowIndex()
{
    std::vector<TIndexEntry> old(std::max<size_t>(16, FIndex.size() * 2));
    old.swap(FIndex);
    const size_t mask = FIndex.size() - 1;
    for (const TIndexEntry& e : old) {
        if (e.Slot == 0)
            continue;
        size_t i = HomeOf(e.Tag) & mask;
        while (FIndex[i].Slot)
            i = (i + 1) & mask;
        FIndex[i] = e;
    }
}

void TTasks::Index(TTask* task, bool last)
{
    const size_t used = FHeads.size() - FFreeHeads.size();
    // Keeps at least a quarter of the entries free: with 16 entries the 12th key still fits (48 >
    // 48 is false) and the 13th grows the index to 32. It must come before Probe, because growing
    // moves the entries.
    if ((used + 1) * 4 > FIndex.size() * 3)
        GrowIndex();
    task->FKeyHash = KeyHash(task->Ident);
    TIndexEntry& e = FIndex[Probe(task->Kind, task->Ident, task->FKeyHash)];
    if (e.Slot == 0) {
        e.Tag = TagOf(task->FKeyHash, task->Kind);
        if (FFreeHeads.empty()) {
            FHeads.push_back(task);
            e.Slot = static_cast<uint32_t>(FHeads.size());
        } else {
            e.Slot = FFreeHeads.back();
            FFreeHeads.pop_back();
            FHeads[e.Slot - 1] = task;
        }
    } else if (last) {
        // Requests of one kind and identifier keep their list order here too.
        TTask* t = FHeads[e.Slot - 1];
        while (t->FNextSame)
            t = t->FNextSame;
        t->FNextSame = task;
    } else {
        // A request put at the front of the list becomes the head, so that Find still gives the
        // first one.
        task->FNextSame = FHeads[e.Slot - 1];
        FHeads[e.Slot - 1] = task;
    }
}

void TTasks::EraseEntry(size_t at)
{
    // The place in FHeads is reused by a later Index; with the entry gone nothing refers to it
    // meanwhile.
    FFreeHeads.push_back(FIndex[at].Slot);
    const size_t mask = FIndex.size() - 1;
    size_t hole = at;
    for (size_t i = (at + 1) & mask; FIndex[i].Slot; i = (i + 1) & mask) {
        // An entry moves back into the hole unless its home lies cyclically
        // after the hole, up to where it is.
        const size_t home = HomeOf(FIndex[i].Tag) & mask;
        // Emptying an entry in the middle would end the probes of those behind it too early. With
        // the hole at 3, an entry at 5 with home 3 moves (2 >= 2), while one with home 4 stays (1
        // >= 2 is false), since its probe does not pass the hole.
        if (((i - home) & mask) >= ((i - hole) & mask)) {
            FIndex[hole] = FIndex[i];
            hole = i;
        }
    }
    FIndex[hole] = TIndexEntry{};
}

void TTasks::Unindex(TTask& task)
{
    if (FHeads.size() == FFreeHeads.size())
        return;
    // Uses the hash Index stored, so the identifier is not hashed again.
    const size_t at = Probe(task.Kind, task.Ident, task.FKeyHash);
    const TIndexEntry& e = FIndex[at];
    if (e.Slot == 0)
        return;
    TTask*& head = FHeads[e.Slot - 1];
    TTask* next = std::exchange(task.FNextSame, nullptr);
    // When others share the key, the next one takes over the head and the entry stays; only the
    // last one to go frees the entry.
    if (head == &task) {
        if (next)
            head = next;
        else
            EraseEntry(at);
        return;
    }
    for (TTask* t = head; t->FNextSame; t = t->FNextSame)
        if (t->FNextSame == &task) {
            t->FNextSame = next;
            return;
        }
}

void TTasks::Add(std::shared_ptr<TTask> task, bool append)
{
    ++FVersion;
    gListenerEpoch.fetch_add(1, std::memory_order_acq_rel);
    // Indexed first, because the reference is moved into FItems below.
    Index(task.get(), append);
    if (append) {
        task->FPos = FItems.size();
        FItems.push_back(std::move(task));
    } else {
        // Inserting at the front renumbers the whole list, so holes are closed first; appending
        // leaves them and takes the size, holes included, as FPos.
        Compact();
        FItems.insert(FItems.begin(), std::move(task));
        for (size_t i = 0; i < FItems.size(); ++i)
            FItems[i]->FPos = i;
    }
}

void TTasks::Remove(TTask* task)
{
    if (!task)
        return;
    // FPos makes the usual removal quick, but it may have been set by another list, so the place
    // is checked against the pointer before it is used.
    size_t at = task->FPos;
    if (at >= FItems.size() || FItems[at].get() != task) {
        // Not where this list put it: a request of another list, or none.
        auto it = std::find_if(FItems.begin(), FItems.end(), [&](const auto& t) { return t.get() == task; });
        if (it == FItems.end())
            return;
        at = static_cast<size_t>(it - FItems.begin());
    }
    ++FVersion;
    gListenerEpoch.fetch_add(1, std::memory_order_acq_rel);
    Unindex(*task);
    // The request may go with the list's reference: it is not touched after.
    std::shared_ptr<TTask> removed = std::move(FItems[at]);
    if (at + 1 == FItems.size()) {
        FItems.pop_back();
    } else {
        ++FHoles;
        // Closing holes only when they fill half the list spreads the cost over many removals:
        // with 8 places it happens at the fourth hole.
        if (FHoles * 2 >= FItems.size())
            Compact();
    }
    removed.reset();
}

void TTasks::RemoveIf(const std::function<bool(const std::shared_ptr<TTask>& task)>& drop)
{
    // Closes the holes so that drop is not handed a null request. drop must not change this list,
    // since iterators into it are held throughout.
    Compact();
    auto kept = FItems.begin();
    for (auto it = FItems.begin(); it != FItems.end(); ++it) {
        if (drop(*it)) {
            Unindex(**it);
            continue;
        }
        if (kept != it) {
            *kept = std::move(*it);
            (*kept)->FPos = static_cast<size_t>(kept - FItems.begin());
        }
        ++kept;
    }
    // Nothing was dropped, so version and epoch stay as they are.
    if (kept == FItems.end())
        return;
    FItems.erase(kept, FItems.end());
    ++FVersion;
    gListenerEpoch.fetch_add(1, std::memory_order_acq_rel);
}

void TTasks::Clear()
{
    ++FVersion;
    gListenerEpoch.fetch_add(1, std::memory_order_acq_rel);
    // A request may live on through another reference and be added again; a leftover link would
    // then lead Index to old neighbours.
    for (const std::shared_ptr<TTask>& task : FItems)
        if (task)
            task->FNextSame = nullptr;
    FItems.clear();
    FHoles = 0;
    FIndex.clear();
    FHeads.clear();
    FFreeHeads.clear();
}

// ---- pools

// An identifier longer than InlineKey bytes, upper-cased, with its hash.
class TTickDataPool::TLongKey {
public:
    // Rounds up to whole words: 20 characters take 3, the last filled from the remaining 4 bytes.
    // The length starts the hash, and each upper-cased word is mixed in.
    explicit TLongKey(std::string_view ident) : FWords(new uint64_t[(ident.size() + 7) / 8]), FSize(ident.size())
    {
        uint64_t h = FSize * 0x9E3779B97F4A7C15ull;
        for (size_t i = 0; i < FSize; i += 8) {
            const uint64_t w =
                TShortKey::Upper8(TShortKey::LoadUpTo8(ident.data() + i, std::min<size_t>(8, FSize - i)));
            FWords[i / 8] = w;
            h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
        }
        FHash = TShortKey::FinishHash(h);
    }
    uint32_t Hash() const { return FHash; }
    // Points into the key's own words, so it must not outlive the key.
    std::string_view View() const { return {reinterpret_cast<const char*>(FWords.get()), FSize}; }

private:
    std::unique_ptr<uint64_t[]> FWords;
    size_t FSize;
    uint32_t FHash;
};

TTickDataPool::~TTickDataPool()
{
    Clear();
}

TTickDataPool::TSlot* TTickDataPool::FindLong(const TLongKey& key) const
{
    return Probe(key.Hash(), [this, &key](const TSlot& slot) {
        // The length test has to come before the FLongKeys lookup: only long identifiers have an
        // entry there, and the result of find is used without a check.
        return slot.Hash == key.Hash() && slot.KeyLength > InlineKey &&
               FLongKeys.find(slot.Number)->second == key.View();
    });
}

// Doubles the index from 64 entries up, placing each entry by the hash kept in its slot; the slots
// themselves do not move.
void TTickDataPool::Grow()
{
    std::vector<TEntry> index(std::max<size_t>(64, FIndex.size() * 2));
    const size_t mask = index.size() - 1;
    for (const TEntry e : FIndex) {
        if (e == 0)
            continue;
        size_t i = EntrySlot(e)->Hash & mask;
        while (index[i] != 0)
            i = (i + 1) & mask;
        index[i] = e;
    }
    FIndex.swap(index);
}

TTickDataPool::TSlot* TTickDataPool::FindIdent(std::string_view ident) const
{
    return ident.size() <= InlineKey ? FindShort(TShortKey(ident)) : FindLong(TLongKey(ident));
}

bool TTickDataPool::Find(std::string_view ident, TTickData& tick) const
{
    const TSlot* slot = FindIdent(ident);
    // A slot may exist with no tick stored yet, which counts as not found.
    if (!slot || !slot->HasTick)
        return false;
    tick = slot->Tick;
    return true;
}

// The pointer leads into the pool itself. It stays good while symbols are added, since chunks are
// not moved, and ends with Clear.
TTickData* TTickDataPool::Lookup(std::string_view ident)
{
    TSlot* slot = FindIdent(ident);
    return slot && slot->HasTick ? &slot->Tick : nullptr;
}

void TTickDataPool::Store(std::string_view ident, const TTickData& tick)
{
    TSlot& slot = SlotFor(ident);
    slot.Tick = tick;
    slot.HasTick = true;
}

// Gives the symbol's number, adding the symbol when it is new. Numbers run from 0 in order of
// adding and hold until Clear.
size_t TTickDataPool::SlotOf(std::string_view ident)
{
    const TSlot* slot = FindIdent(ident);
    return slot ? slot->Number : Add(ident);
}

// The identifier must not be in the pool yet: nothing here looks for it, and a second slot would
// be made.
size_t TTickDataPool::Add(std::string_view ident)
{
    if (FCount == MaxSlots)
        throw EListError("The tick pool cannot hold more than " + std::to_string(MaxSlots) + " symbols");
    // Grows above three quarters full: 48 symbols fit in 64 entries, the 49th doubles them.
    if ((FCount + 1) * 4 > FIndex.size() * 3)
        Grow();
    const size_t n = FCount;
    // Slot n lies in chunk n >> ChunkShift, so this equals the number of chunks just when all of
    // them are full.
    if ((n >> ChunkShift) == FChunks.size())
        FChunks.push_back(new TSlot[ChunkSize]);
    TSlot& slot = Slot(n);
    ClearTickData(slot.Tick);
    slot.Number = static_cast<uint32_t>(n);
    if (ident.size() <= InlineKey) {
        TShortKey(ident).StoreIn(slot);
    } else {
        const TLongKey key(ident);
        // Cut to 65535, which still marks the key as long; the comparison uses the full text in
        // FLongKeys.
        slot.KeyLength = static_cast<uint16_t>(std::min<size_t>(ident.size(), UINT16_MAX));
        slot.Hash = key.Hash();
        FLongKeys.emplace(n, std::string(key.View()));
    }
    FRefs.emplace_back();
    ++FCount;
    // Taken only now, since Grow may have changed the size.
    const size_t mask = FIndex.size() - 1;
    size_t i = slot.Hash & mask;
    while (FIndex[i] != 0)
        i = (i + 1) & mask;
    FIndex[i] = MakeEntry(slot.Hash, slot);
    return n;
}

void TTickDataPool::Clear()
{
    for (TSlot* chunk : FChunks)
        delete[] chunk;
    FChunks.clear();
    FCount = 0;
    FIndex.clear();
    FRefs.clear();
    FLongKeys.clear();
}

// Counts the slots that hold a tick, which may be fewer than the symbols added, by going through
// all of them.
int TTickDataPool::Count() const
{
    int n = 0;
    for (size_t i = 0; i < FCount; ++i)
        n += Slot(i).HasTick ? 1 : 0;
    return n;
}

bool TBidAskPool::Find(std::string_view ident, int index, bool bid, TBidAsk& data) const
{
    auto book = FBooks.find(ident);
    if (book == FBooks.end())
        return false;
    // Side 1 holds the bids and side 0 the asks, as in Store.
    const std::map<int, TBidAsk>& side = book->second.Sides[bid ? 1 : 0];
    auto it = side.find(index);
    if (it == side.end())
        return false;
    data = it->second;
    return true;
}

void TBidAskPool::Store(std::string_view ident, int index, const TBidAsk& data)
{
    if (index < 0 || index >= MaxLevels)
        return;
    // A record with no number in it would otherwise create an empty level, or even an empty book.
    if (std::isnan(data.Count) && std::isnan(data.Volume) && std::isnan(data.Price))
        return;
    auto book = FBooks.find(ident);
    if (book == FBooks.end())
        book = FBooks.emplace(std::string(ident), TBook{}).first;
    const uint8_t bid = data.IsBid ? 1 : 0;
    // The first record of a level is stored whole; later ones are merged into it.
    auto [it, added] = book->second.Sides[bid].try_emplace(index, data);
    if (!added)
        MergeBidAsk(it->second, data);
}

std::vector<TBidAskPool::TLevel> TBidAskPool::Book(std::string_view ident) const
{
    std::vector<TLevel> levels;
    auto book = FBooks.find(ident);
    if (book == FBooks.end())
        return levels;
    for (int bid : {1, 0})
        for (const auto& [index, data] : book->second.Sides[bid])
            levels.push_back({index, data});
    // Bids were put in first and the sort is stable, so each index lists its bid before its ask:
    // bid 0, ask 0, bid 1, ask 1.
    std::stable_sort(levels.begin(), levels.end(), [](const TLevel& a, const TLevel& b) { return a.Index < b.Index; });
    return levels;
}

// Drops both sides at once and ignores an unknown identifier; levels already returned by Book are
// copies and stay.
void TBidAskPool::ClearBook(std::string_view ident)
{
    auto book = FBooks.find(ident);
    if (book != FBooks.end())
        FBooks.erase(book);
}
