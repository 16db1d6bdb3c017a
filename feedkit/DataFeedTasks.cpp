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

namespace {
std::atomic<uint64_t> gListenerEpoch{1};
} // namespace

uint64_t ListenerEpoch()
{
    return gListenerEpoch.load(std::memory_order_acquire);
}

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

void MergeTick(TTickData& pooled, const TTickData& incoming)
{
    // Fields of a packed record are copied by value, never bound by reference.
#define HV_TAKE(field)                                                                                                 \
    if (!std::isnan(incoming.field))                                                                                   \
        pooled.field = incoming.field;
    if (!std::isnan(incoming.Last)) {
        pooled.Last = incoming.Last;
        pooled.DateTime = incoming.DateTime;
    }
    HV_TAKE(Open)
    HV_TAKE(High)
    HV_TAKE(Low)
    HV_TAKE(Bid)
    HV_TAKE(Ask)
    HV_TAKE(BidSize)
    HV_TAKE(AskSize)
    HV_TAKE(TotalVolume)
    HV_TAKE(PreviousClose)
    HV_TAKE(TradeVolume)
#undef HV_TAKE
}

namespace {

// An identifier upper-cased into a buffer on the stack when it fits.
class TUpperIdent {
public:
    explicit TUpperIdent(std::string_view ident)
    {
        char* out = ident.size() <= sizeof FBuffer ? FBuffer : (FLong.resize(ident.size()), FLong.data());
        for (size_t i = 0; i < ident.size(); ++i) {
            const auto c = static_cast<unsigned char>(ident[i]);
            out[i] = static_cast<char>(c - ((static_cast<unsigned char>(c - 'a') < 26u) << 5));
        }
        FView = std::string_view(out, ident.size());
        // Eight bytes a step, then the rest, each mixed by a multiply.
        uint64_t h = FView.size() * 0x9E3779B97F4A7C15ull;
        const char* p = out;
        size_t n = FView.size();
        for (; n >= 8; p += 8, n -= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
            h ^= h >> 29;
        }
        if (n) {
            uint64_t w = 0;
            std::memcpy(&w, p, n);
            h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
        }
        h = (h ^ (h >> 32)) * 0x94D049BB133111EBull;
        FHash = static_cast<uint32_t>(h ^ (h >> 31));
    }
    std::string_view View() const { return FView; }
    uint32_t Hash() const { return FHash; }

private:
    char FBuffer[64];
    std::string FLong;
    std::string_view FView;
    uint32_t FHash;
};

} // namespace

long TTickDataPool::IndexOf(std::string_view upper, uint32_t hash) const
{
    if (FIndex.empty())
        return -1;
    const size_t mask = FIndex.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const TEntry& e = FIndex[i];
        if (e.Slot == 0)
            return -1;
        if (e.Hash == hash && FKeys[e.Slot - 1] == upper)
            return static_cast<long>(e.Slot - 1);
    }
}

void TTickDataPool::Grow()
{
    std::vector<TEntry> index(std::max<size_t>(64, FIndex.size() * 2));
    const size_t mask = index.size() - 1;
    for (const TEntry& e : FIndex) {
        if (e.Slot == 0)
            continue;
        size_t i = e.Hash & mask;
        while (index[i].Slot != 0)
            i = (i + 1) & mask;
        index[i] = e;
    }
    FIndex.swap(index);
}

bool TTickDataPool::Find(std::string_view ident, TTickData& tick) const
{
    const TUpperIdent key(ident);
    const long n = IndexOf(key.View(), key.Hash());
    if (n < 0 || !FSlots[static_cast<size_t>(n)].HasTick)
        return false;
    tick = FTicks[static_cast<size_t>(n)];
    return true;
}

TTickData* TTickDataPool::Lookup(std::string_view ident)
{
    const TUpperIdent key(ident);
    const long n = IndexOf(key.View(), key.Hash());
    if (n < 0 || !FSlots[static_cast<size_t>(n)].HasTick)
        return nullptr;
    return &FTicks[static_cast<size_t>(n)];
}

void TTickDataPool::Store(std::string_view ident, const TTickData& tick)
{
    const size_t n = SlotOf(ident);
    FTicks[n] = tick;
    FSlots[n].HasTick = true;
}

size_t TTickDataPool::SlotOf(std::string_view ident)
{
    const TUpperIdent key(ident);
    const long n = IndexOf(key.View(), key.Hash());
    if (n >= 0)
        return static_cast<size_t>(n);
    if ((FKeys.size() + 1) * 2 > FIndex.size())
        Grow();
    FSlots.emplace_back();
    FTicks.emplace_back();
    ClearTickData(FTicks.back());
    FRefs.emplace_back();
    FKeys.emplace_back(key.View());
    const size_t mask = FIndex.size() - 1;
    size_t i = key.Hash() & mask;
    while (FIndex[i].Slot != 0)
        i = (i + 1) & mask;
    FIndex[i] = {key.Hash(), static_cast<uint32_t>(FKeys.size())};
    return FKeys.size() - 1;
}

void TTickDataPool::Clear()
{
    FIndex.clear();
    FSlots.clear();
    FTicks.clear();
    FRefs.clear();
    FKeys.clear();
}

int TTickDataPool::Count() const
{
    int n = 0;
    for (const TSlot& slot : FSlots)
        n += slot.HasTick ? 1 : 0;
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
