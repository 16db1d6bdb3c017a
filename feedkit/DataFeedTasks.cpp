#include "feedkit/DataFeedTasks.h"

#include "platform/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

inline unsigned char Up(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

} // namespace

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
    : Kind(kind), Ident(std::move(ident)), Param(param), FListeners(std::make_shared<const TListenerList>())
{
}

void TTask::AddListener(IDataFeedListener* listener)
{
    TWriteLock lock(FListLock);
    const auto now = FListeners.load();
    if (std::find(now->begin(), now->end(), listener) != now->end())
        return;
    auto next = std::make_shared<TListenerList>(*now);
    next->push_back(listener);
    FListeners.store(std::move(next));
    gListenerEpoch.fetch_add(1, std::memory_order_acq_rel);
}

void TTask::RemoveListener(IDataFeedListener* listener)
{
    TWriteLock lock(FListLock);
    const auto now = FListeners.load();
    auto it = std::find(now->begin(), now->end(), listener);
    if (it == now->end())
        return;
    auto next = std::make_shared<TListenerList>(*now);
    next->erase(next->begin() + (it - now->begin()));
    FListeners.store(std::move(next));
    gListenerEpoch.fetch_add(1, std::memory_order_acq_rel);
}

bool TTask::HasListener(IDataFeedListener* listener) const
{
    TReadLock lock(FListLock);
    const auto now = FListeners.load();
    return std::find(now->begin(), now->end(), listener) != now->end();
}

int TTask::ListenerCount() const
{
    TReadLock lock(FListLock);
    return static_cast<int>(FListeners.load()->size());
}

IDataFeedListener* TTask::GetListener(int index) const
{
    TReadLock lock(FListLock);
    const auto now = FListeners.load();
    if (index < 0 || index >= static_cast<int>(now->size()))
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return (*now)[static_cast<size_t>(index)];
}

std::shared_ptr<const TListenerList> TTask::Listeners() const
{
    return FListeners.load();
}

// ---- TTasks

TTask* TTasks::GetTask(int index) const
{
    return TaskRef(index).get();
}

std::shared_ptr<TTask> TTasks::TaskRef(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FItems[static_cast<size_t>(index)];
}

int TTasks::IndexOf(std::string_view ident, uint8_t kind, int32_t param) const
{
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
    for (int i = 0; i < Count(); ++i)
        if (FItems[static_cast<size_t>(i)] == task)
            return i;
    return -1;
}

std::shared_ptr<TTask> TTasks::Find(uint8_t kind, std::string_view ident) const
{
    auto k = FIndex.find(kind);
    if (k == FIndex.end())
        return nullptr;
    auto it = k->second.find(ident);
    if (it == k->second.end() || it->second.empty())
        return nullptr;
    return it->second.front();
}

void TTasks::Add(std::shared_ptr<TTask> task, bool append)
{
    ++FVersion;
    auto& list = FIndex[task->Kind][task->Ident];
    if (append) {
        // Requests of one kind and identifier keep their list order here too.
        list.push_back(task);
        FItems.push_back(std::move(task));
    } else {
        list.insert(list.begin(), task);
        FItems.insert(FItems.begin(), std::move(task));
    }
}

void TTasks::Remove(TTask* task)
{
    auto it = std::find_if(FItems.begin(), FItems.end(), [&](const auto& t) { return t.get() == task; });
    if (it == FItems.end())
        return;
    ++FVersion;
    auto k = FIndex.find(task->Kind);
    if (k != FIndex.end()) {
        auto e = k->second.find(task->Ident);
        if (e != k->second.end()) {
            auto& list = e->second;
            list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& t) { return t.get() == task; }),
                       list.end());
            if (list.empty())
                k->second.erase(e);
        }
    }
    FItems.erase(it);
}

void TTasks::Clear()
{
    ++FVersion;
    FItems.clear();
    FIndex.clear();
}

// ---- pools


namespace {

uint64_t Load8(const char* p)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// The n (1 to 7) bytes at p, zero-extended, without reading past them.
uint64_t LoadTail(const char* p, size_t n)
{
    const auto b = [p](size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(p[i])); };
    if (n >= 4) {
        uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + n - 4, 4);
        return lo | (static_cast<uint64_t>(hi) << ((n - 4) * 8));
    }
    return b(0) | (b(n / 2) << (n / 2 * 8)) | (b(n - 1) << ((n - 1) * 8));
}

// 'a'..'z' of eight bytes at once to 'A'..'Z'; other bytes as they are.
uint64_t Upper8(uint64_t w)
{
    constexpr uint64_t Ones = 0x0101010101010101ull;
    const uint64_t low7 = w & (0x7F * Ones);
    const uint64_t atLeastA = low7 + (0x80 - 'a') * Ones;   // high bit: low7 >= 'a'
    const uint64_t aboveZ = low7 + (0x80 - 'z' - 1) * Ones; // high bit: low7 > 'z'
    const uint64_t letter = atLeastA & ~aboveZ & ~w & (0x80 * Ones);
    return w ^ (letter >> 2);
}

// Upper-cases size bytes at in into zero-padded eight-byte words at out;
// answers their hash.
inline uint32_t UpperWords(const char* in, size_t size, uint64_t* out)
{
    uint64_t h = size * 0x9E3779B97F4A7C15ull;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        const uint64_t w = Upper8(Load8(in + i));
        out[i / 8] = w;
        h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
    }
    if (i < size) {
        const uint64_t w = Upper8(LoadTail(in + i, size - i));
        out[i / 8] = w;
        h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
    }
    h = (h ^ (h >> 32)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>(h ^ (h >> 31));
}

// The words equal the zero-padded key at p.
inline bool SameWords(const char* p, const uint64_t* words, size_t count)
{
    uint64_t diff = 0;
    for (size_t i = 0; i < count; ++i)
        diff |= Load8(p + i * 8) ^ words[i];
    return diff == 0;
}

} // namespace

// An identifier upper-cased into zero-padded eight-byte words (on the stack
// when it fits), with its hash.
class TTickDataPool::TUpperIdent {
public:
    explicit TUpperIdent(std::string_view ident) : FSize(ident.size())
    {
        const size_t words = (FSize + 7) / 8;
        if (words > std::size(FBuffer))
            FLong.reset(new uint64_t[words]);
        FWords = FLong ? FLong.get() : FBuffer;
        FHash = UpperWords(ident.data(), FSize, FWords);
    }
    std::string_view View() const { return {reinterpret_cast<const char*>(FWords), FSize}; }
    size_t Size() const { return FSize; }
    uint32_t Hash() const { return FHash; }
    // Equal to the zero-padded key of the same length at p.
    bool SameAs(const char* p) const { return SameWords(p, FWords, (FSize + 7) / 8); }

private:
    uint64_t FBuffer[TTickDataPool::InlineKey / 8];
    std::unique_ptr<uint64_t[]> FLong;
    uint64_t* FWords;
    size_t FSize;
    uint32_t FHash;
};

TTickDataPool::~TTickDataPool()
{
    Clear();
}

long TTickDataPool::IndexOf(const TUpperIdent& key) const
{
    if (FIndex.empty())
        return -1;
    const size_t mask = FIndex.size() - 1;
    for (size_t i = key.Hash() & mask;; i = (i + 1) & mask) {
        const TEntry e = FIndex[i];
        if (e == 0)
            return -1;
        if (!EntryMayBe(e, key.Hash()))
            continue;
        const size_t n = EntrySlot(e);
        const TSlot& slot = Slot(n);
        if (slot.Hash != key.Hash() || slot.KeyLength != key.Size())
            continue;
        if (key.Size() <= InlineKey ? key.SameAs(slot.Key) : FLongKeys.find(n)->second == key.View())
            return static_cast<long>(n);
    }
}

void TTickDataPool::Grow()
{
    std::vector<TEntry> index(std::max<size_t>(64, FIndex.size() * 2));
    const size_t mask = index.size() - 1;
    for (const TEntry e : FIndex) {
        if (e == 0)
            continue;
        size_t i = Slot(EntrySlot(e)).Hash & mask;
        while (index[i] != 0)
            i = (i + 1) & mask;
        index[i] = e;
    }
    FIndex.swap(index);
}

bool TTickDataPool::Find(std::string_view ident, TTickData& tick) const
{
    const TUpperIdent key(ident);
    const long n = IndexOf(key);
    if (n < 0 || !Slot(static_cast<size_t>(n)).HasTick)
        return false;
    tick = Slot(static_cast<size_t>(n)).Tick;
    return true;
}

TTickData* TTickDataPool::Lookup(std::string_view ident)
{
    const TUpperIdent key(ident);
    const long n = IndexOf(key);
    if (n < 0 || !Slot(static_cast<size_t>(n)).HasTick)
        return nullptr;
    return &Slot(static_cast<size_t>(n)).Tick;
}

void TTickDataPool::Store(std::string_view ident, const TTickData& tick)
{
    TSlot& slot = SlotFor(ident);
    slot.Tick = tick;
    slot.HasTick = true;
}

size_t TTickDataPool::SlotOf(std::string_view ident)
{
    // The common case in one piece: a short identifier that has a slot.
    const size_t size = ident.size();
    if (size <= InlineKey && !FIndex.empty()) {
        uint64_t words[InlineKey / 8];
        const uint32_t hash = UpperWords(ident.data(), size, words);
        const size_t mask = FIndex.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const TEntry e = FIndex[i];
            if (e == 0)
                break;
            if (!EntryMayBe(e, hash))
                continue;
            const TSlot& slot = Slot(EntrySlot(e));
            if (slot.KeyLength == size && SameWords(slot.Key, words, (size + 7) / 8))
                return EntrySlot(e);
        }
    }
    const TUpperIdent key(ident);
    const long found = IndexOf(key);
    if (found >= 0)
        return static_cast<size_t>(found);
    if (FCount == MaxSlots)
        throw EListError("The tick pool cannot hold more than " + std::to_string(MaxSlots) + " symbols");
    if ((FCount + 1) * 4 > FIndex.size() * 3)
        Grow();
    const size_t n = FCount;
    if ((n >> ChunkShift) == FChunks.size())
        FChunks.push_back(new TSlot[ChunkSize]);
    TSlot& slot = Slot(n);
    ClearTickData(slot.Tick);
    slot.KeyLength = static_cast<uint32_t>(key.Size());
    slot.Hash = key.Hash();
    if (key.Size() <= InlineKey)
        std::memcpy(slot.Key, key.View().data(), key.Size());
    else
        FLongKeys.emplace(n, std::string(key.View()));
    FRefs.emplace_back();
    ++FCount;
    const size_t mask = FIndex.size() - 1;
    size_t i = key.Hash() & mask;
    while (FIndex[i] != 0)
        i = (i + 1) & mask;
    FIndex[i] = MakeEntry(key.Hash(), n);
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

int TTickDataPool::Count() const
{
    int n = 0;
    for (size_t i = 0; i < FCount; ++i)
        n += Slot(i).HasTick ? 1 : 0;
    return n;
}

namespace {

std::string LevelKey(std::string_view ident, int index)
{
    return std::string(ident) + ':' + std::to_string(index);
}

} // namespace

bool TBidAskPool::Find(std::string_view ident, int index, TBidAsk& data) const
{
    auto it = FLevels.find(LevelKey(ident, index));
    if (it == FLevels.end())
        return false;
    data = it->second;
    return true;
}

void TBidAskPool::Store(std::string_view ident, int index, const TBidAsk& data)
{
    FLevels[LevelKey(ident, index)] = data;
}
