#include "base/HashList.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>

// One allocation per item: the links, the data, the cached hash and the key
// bytes right after the header. Rehashing moves item pointers only.
struct THashItem {
    THashItem* Prev;
    THashItem* Next;
    THashItem* NextDup; // next item with an equal key in the same slot
    void* Data;
    uint32_t Hash;
    uint32_t Length;

    uint8_t* Key() { return reinterpret_cast<uint8_t*>(this + 1); }
    bool Equals(const void* key, int length, uint32_t hash)
    {
        return Hash == hash && Length == static_cast<uint32_t>(length) &&
               (length == 0 || std::memcmp(Key(), key, static_cast<size_t>(length)) == 0);
    }
};

namespace {

// A slot is empty (nil), a tombstone left by a removal, or the first item of
// its chain of equal keys.
THashItem* const Tombstone = reinterpret_cast<THashItem*>(~uintptr_t(0));

// Each slot also has a tag byte, so that a probe reads one dense array (a
// ninth of the table) and touches a slot word or an item only where the tag
// matches: 0 for an empty slot, 1 for a tombstone, and for an item the top
// seven bits of its key's hash with the high bit set.
constexpr uint8_t EmptyTag = 0;
constexpr uint8_t TombstoneTag = 1;
constexpr uint8_t TagOf(uint32_t hash) { return static_cast<uint8_t>(0x80u | (hash >> 25)); }

constexpr unsigned DefaultCapacity = 1024;
constexpr long double SlotFactor = 1.33333L;
constexpr size_t PageSize = 4096;

constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}

constexpr std::array<uint32_t, 256> CrcTable = MakeCrcTable();

} // namespace

uint32_t Hash33(const void* key, int length)
{
    if (!key || length <= 0)
        return 0;
    const auto* p = static_cast<const uint8_t*>(key);
    // Four bytes a step as one polynomial in 33, so the multiplies overlap;
    // the result is the byte-by-byte one modulo 2^32.
    uint32_t h = 0;
    int i = length - 1;
    for (; i >= 3; i -= 4)
        h = h * (33u * 33 * 33 * 33) + p[i] * (33u * 33 * 33) + p[i - 1] * (33u * 33) + p[i - 2] * 33u + p[i - 3];
    for (; i >= 0; --i)
        h = h * 33 + p[i];
    return h;
}

uint32_t Crc32(const void* data, size_t length)
{
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i)
        c = CrcTable[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}

uint32_t Crc32Hash(const void* key, int length)
{
    return length > 0 ? Crc32(key, static_cast<size_t>(length)) : Crc32(key, 0);
}

// ---- THashIterator

THashIterator::THashIterator(const THashList& list) : FList(&list)
{
    FCurrent = list.FFirst;
    FBof = true;
    FEof = FCurrent == nullptr;
}

void THashIterator::First()
{
    FCurrent = FList->FFirst;
    FBof = true;
    FEof = FCurrent == nullptr;
}

void THashIterator::Last()
{
    FCurrent = FList->FLast;
    FEof = true;
    FBof = FCurrent == nullptr;
}

int THashIterator::MoveBy(int n)
{
    if (n == 0 || (n > 0 && FEof) || (n < 0 && FBof))
        return 0;
    FEof = false;
    FBof = false;
    int moved = 0;
    if (n > 0) {
        for (; moved < n; ++moved) {
            if (!FCurrent || FCurrent == FList->FLast) {
                FEof = true;
                break;
            }
            FCurrent = FCurrent->Next;
        }
    } else {
        for (; moved < -n; ++moved) {
            if (!FCurrent || FCurrent == FList->FFirst) {
                FBof = true;
                break;
            }
            FCurrent = FCurrent->Prev;
        }
    }
    return moved;
}

void* THashIterator::GetData() const
{
    return FCurrent ? FCurrent->Data : nullptr;
}

std::string THashIterator::GetKey() const
{
    if (!FCurrent)
        return {};
    return std::string(reinterpret_cast<const char*>(FCurrent->Key()), FCurrent->Length);
}

// ---- THashList

THashList::THashList(THashFunction hash, bool useVirtualAlloc)
    : FIterator(*this), FHash(hash ? hash : Hash33), FUseVirtualAlloc(useVirtualAlloc)
{
    SetCapacity(DefaultCapacity);
}

THashList::~THashList()
{
    Clear();
    ReleaseSlots();
}

void THashList::ReleaseSlots()
{
    if (!FSlots)
        return;
    if (FUseVirtualAlloc)
        munmap(FSlots, FAllocSize);
    else
        std::free(FSlots);
    FSlots = nullptr;
    FAllocSize = 0;
}

void THashList::AllocateSlots()
{
    // The slot words, then the tag of each slot.
    size_t size = std::max<size_t>(FSlotCount, 1) * (sizeof(TSlot) + sizeof(uint8_t));
    size = (size + PageSize - 1) / PageSize * PageSize;
    ReleaseSlots();
    void* p;
    if (FUseVirtualAlloc) {
        p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
    } else {
        p = std::calloc(size, 1);
        if (!p)
            throw std::bad_alloc();
    }
    FSlots = static_cast<TSlot*>(p);
    FSlotTags = reinterpret_cast<uint8_t*>(FSlots + FSlotCount);
    FAllocSize = size;
}

void THashList::SetCapacity(unsigned n)
{
    if (n == FCapacity)
        return;
    FCapacity = std::max({n, FUsedSlots, 1u});
    FSlotCount = std::max(1u, static_cast<unsigned>(std::llround(FCapacity * SlotFactor)));
    FSlotReciprocal = ~uint64_t(0) / FSlotCount + 1;
    AllocateSlots();
    Rehash();
}

// Empties the slot table and the counts; returns the old insertion chain.
THashItem* THashList::DetachAll()
{
    if (FSlots)
        std::memset(FSlots, 0, FAllocSize);
    THashItem* first = FFirst;
    FFirst = FLast = nullptr;
    FCount = 0;
    FUsedSlots = 0;
    FTombstones = 0;
    return first;
}

void THashList::AppendInOrder(THashItem* item)
{
    item->Prev = FLast;
    if (FLast)
        FLast->Next = item;
    else
        FFirst = item;
    FLast = item;
    ++FCount;
}

// Inserts every item again in insertion order; clears the tombstones.
void THashList::Rehash()
{
    THashItem* p = DetachAll();
    while (p) {
        THashItem* next = p->Next;
        p->Prev = p->Next = p->NextDup = nullptr;
        PlaceItem(p, true);
        AppendInOrder(p);
        p = next;
    }
}

// Rehash at the same capacity from the slot table alone, without touching
// the items or allocating: the tombstones become empty, then every slot's
// chain, taken in probe order from a slot that was empty before (no probe
// runs across it), moves to the first empty slot from its hash. Each moves
// only backwards within its run, so the slots it passes were done already.
// Only positions change, never what a find answers.
void THashList::DropTombstones()
{
    unsigned e = 0;
    while (e < FSlotCount && FSlots[e])
        ++e;
    if (e == FSlotCount) {
        Rehash(); // items and tombstones only: a tiny table
        return;
    }
    for (unsigned i = 0; i < FSlotCount; ++i)
        if (FSlots[i] == Tombstone) {
            FSlots[i] = nullptr;
            FSlotTags[i] = EmptyTag;
        }
    FTombstones = 0;
    unsigned i = e;
    for (unsigned n = 1; n < FSlotCount; ++n) {
        if (++i == FSlotCount)
            i = 0;
        THashItem* head = FSlots[i];
        if (!head)
            continue;
        const uint8_t tag = FSlotTags[i];
        FSlots[i] = nullptr;
        FSlotTags[i] = EmptyTag;
        unsigned j = HomeSlot(head->Hash);
        while (FSlots[j])
            if (++j == FSlotCount)
                j = 0;
        FSlots[j] = head;
        FSlotTags[j] = tag;
    }
}

long THashList::FindSlot(const void* key, int length, uint32_t hash) const
{
    const uint8_t tag = TagOf(hash);
    const unsigned start = HomeSlot(hash);
    unsigned i = start;
    // Eight tags a step while they lie inside the table: the bytes that are
    // empty and those that match, found at once, so a miss costs one load
    // and no branch per slot. A found byte above the lowest may be a false
    // one, so each candidate's tag is read again before its slot.
    constexpr uint64_t Ones = 0x0101010101010101u;
    constexpr uint64_t Highs = 0x8080808080808080u;
    const uint64_t tags = Ones * tag;
    unsigned scanned = 0;
    while (i + 8 <= FSlotCount && scanned < FSlotCount) {
        uint64_t word;
        std::memcpy(&word, FSlotTags + i, sizeof word);
        const uint64_t empty = (word - Ones) & ~word & Highs;
        const uint64_t x = word ^ tags;
        uint64_t match = (x - Ones) & ~x & Highs;
        if (empty)
            match &= (empty & -empty) - 1; // the bytes before the first empty one
        while (match) {
            const unsigned j = i + static_cast<unsigned>(__builtin_ctzll(match)) / 8;
            if (FSlotTags[j] == tag && FSlots[j]->Equals(key, length, hash))
                return j;
            match &= match - 1;
        }
        if (empty)
            return -1;
        i += 8;
        scanned += 8;
    }
    // The table's last slots and the wrap to its start, one at a time.
    for (; scanned < FSlotCount; ++scanned) {
        if (i >= FSlotCount)
            i = 0;
        const uint8_t t = FSlotTags[i];
        if (t == EmptyTag)
            return -1;
        if (t == tag && FSlots[i]->Equals(key, length, hash))
            return i;
        ++i;
    }
    return -1;
}

// The insert probe: the first tombstone on the way is the place of a new key
// unless the key turns up further on. When rehashing, an item whose key is
// present already joins the end of that key's chain whatever the policy.
bool THashList::PlaceItem(THashItem* item, bool rehashing)
{
    const uint8_t tag = TagOf(item->Hash);
    const unsigned start = HomeSlot(item->Hash);
    unsigned i = start;
    long tomb = -1;
    long found = -1;
    long empty = -1;
    do {
        const uint8_t t = FSlotTags[i];
        if (t == EmptyTag) {
            empty = i;
            break;
        }
        if (t == TombstoneTag) {
            if (tomb < 0)
                tomb = i;
        } else if (t == tag && FSlots[i]->Equals(item->Key(), static_cast<int>(item->Length), item->Hash)) {
            found = i;
            break;
        }
        if (++i == FSlotCount)
            i = 0;
    } while (i != start);

    if (found >= 0 && rehashing) {
        THashItem* p = FSlots[found];
        while (p->NextDup)
            p = p->NextDup;
        p->NextDup = item;
        return true;
    }
    if (found >= 0) {
        switch (Duplicates) {
        case dupIgnore: return false;
        case dupError:
            throw EHashListError("Key \"" + std::string(reinterpret_cast<const char*>(item->Key()), item->Length) +
                                 "\" already exists. Hash table does not allow duplicates.");
        case dupAccept: break;
        }
        THashItem* p = FSlots[found];
        for (;;) {
            if (p->Data == item->Data)
                return false;
            if (!p->NextDup)
                break;
            p = p->NextDup;
        }
        p->NextDup = item;
        return true;
    }
    const long place = tomb >= 0 ? tomb : empty;
    if (place < 0)
        throw EHashListError("Hash table is full");
    if (place == tomb)
        --FTombstones;
    FSlots[place] = item;
    FSlotTags[place] = tag;
    ++FUsedSlots;
    return true;
}

void THashList::AddKey(const void* key, int length, void* data)
{
    const unsigned limit = FCapacity ? FCapacity : DefaultCapacity;
    if (FUsedSlots >= limit) {
        SetCapacity(limit + std::max(limit / 2, 1u));
    } else if (FTombstones * 2 >= FSlotCount - FUsedSlots) {
        // Tombstones fill half of the slots without a live item: a miss only
        // ends at an empty slot, so clean them out at the same capacity
        // before misses turn into long scans (and, at the end, full ones).
        DropTombstones();
    }

    void* mem = ::operator new(sizeof(THashItem) + static_cast<size_t>(length));
    auto* item =
        new (mem) THashItem{nullptr, nullptr, nullptr, data, FHash(key, length), static_cast<uint32_t>(length)};
    if (length > 0)
        std::memcpy(item->Key(), key, static_cast<size_t>(length));
    bool placed;
    try {
        placed = PlaceItem(item, false);
    } catch (...) {
        ::operator delete(item);
        throw;
    }
    if (!placed) {
        ::operator delete(item);
        return;
    }
    AppendInOrder(item);
    FIterator.FCurrent = item;
    FIterator.FBof = FIterator.FEof = false;
}

THashItem* THashList::FindKey(const void* key, int length)
{
    const long i = FindSlot(key, length, FHash(key, length));
    if (i < 0)
        return nullptr;
    THashItem* item = FSlots[i];
    FIterator.FCurrent = item;
    FIterator.FBof = FIterator.FEof = false;
    return item;
}

void THashList::RemoveKey(const void* key, int length, void* data)
{
    const long i = FindSlot(key, length, FHash(key, length));
    if (i < 0)
        return;
    THashItem* prev = nullptr;
    THashItem* item = FSlots[i];
    if (Duplicates == dupAccept || FUsedSlots != static_cast<unsigned>(FCount) || data) {
        while (item && item->Data != data) {
            prev = item;
            item = item->NextDup;
        }
        if (!item)
            return;
    }
    --FCount;
    if (prev) {
        prev->NextDup = item->NextDup;
    } else if (item->NextDup) {
        FSlots[i] = item->NextDup;
    } else {
        FSlots[i] = Tombstone;
        FSlotTags[i] = TombstoneTag;
        --FUsedSlots;
        ++FTombstones;
    }

    if (item->Prev)
        item->Prev->Next = item->Next;
    else
        FFirst = item->Next;
    if (item->Next)
        item->Next->Prev = item->Prev;
    else
        FLast = item->Prev;
    FIterator.FCurrent = item->Next ? item->Next : item->Prev;
    FIterator.FBof = FIterator.FEof = FCount == 0;
    FreeItem(item);
}

void THashList::FreeItem(THashItem* item)
{
    void* data = item->Data;
    ::operator delete(item);
    if (FDeleter && data)
        FDeleter(data);
}

void THashList::Clear()
{
    THashItem* p = DetachAll();
    FIterator.FCurrent = nullptr;
    FIterator.FBof = FIterator.FEof = true;
    while (p) {
        THashItem* next = p->Next;
        FreeItem(p);
        p = next;
    }
}

// ---- text and raw keys

void THashList::Add(std::string_view key, void* data)
{
    if (!key.empty())
        AddKey(key.data(), static_cast<int>(key.size()), data);
}

void THashList::Remove(std::string_view key)
{
    if (!key.empty())
        RemoveKey(key.data(), static_cast<int>(key.size()), nullptr);
}

void THashList::RemoveObject(std::string_view key, void* data)
{
    if (!key.empty())
        RemoveKey(key.data(), static_cast<int>(key.size()), data);
}

bool THashList::Exists(std::string_view key)
{
    return !key.empty() &&
           FindSlot(key.data(), static_cast<int>(key.size()), FHash(key.data(), static_cast<int>(key.size()))) >= 0;
}

bool THashList::Find(std::string_view key, void*& data)
{
    THashItem* item = key.empty() ? nullptr : FindKey(key.data(), static_cast<int>(key.size()));
    data = item ? item->Data : nullptr;
    return item != nullptr;
}

bool THashList::SetData(std::string_view key, void* data)
{
    THashItem* item = key.empty() ? nullptr : FindKey(key.data(), static_cast<int>(key.size()));
    if (item)
        item->Data = data;
    return item != nullptr;
}

void THashList::AddBuf(const void* buffer, int length, void* data)
{
    if (length < 0)
        throw EHashListError("Negative key length");
    AddKey(buffer, length, data);
}

void THashList::RemoveBuf(const void* buffer, int length)
{
    if (length > 0)
        RemoveKey(buffer, length, nullptr);
}

void THashList::RemoveBufData(const void* buffer, int length, void* data)
{
    if (length > 0)
        RemoveKey(buffer, length, data);
}

bool THashList::ExistsBuf(const void* buffer, int length)
{
    return length > 0 && FindSlot(buffer, length, FHash(buffer, length)) >= 0;
}

bool THashList::FindBuf(const void* buffer, int length, void*& data)
{
    THashItem* item = length > 0 ? FindKey(buffer, length) : nullptr;
    data = item ? item->Data : nullptr;
    return item != nullptr;
}
