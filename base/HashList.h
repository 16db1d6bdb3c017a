#pragma once
// THashList: an open-addressing hash table over text or raw keys that maps
// each key to one pointer, remembers the order in which items were added and
// carries its own iterator. Also the hash functions handed to it.
#include "base/Duplicates.h"
#include "platform/Exception.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

HV_DECLARE_EXCEPTION(EHashListError, Exception);

// A hash function takes the key bytes and their length.
using THashFunction = uint32_t (*)(const void* key, int length);

// h = h * 33 + byte over the bytes from the last to the first; 0 for an empty key.
uint32_t Hash33(const void* key, int length);
// The standard reflected CRC-32 (polynomial $EDB88320).
uint32_t Crc32(const void* data, size_t length);
// Crc32 in the hash-function shape.
uint32_t Crc32Hash(const void* key, int length);

class THashList;
struct THashItem;

class TCustomIterator {
public:
    virtual ~TCustomIterator() = default;
    virtual bool Bof() const = 0;
    virtual bool Eof() const = 0;
    virtual int MoveBy(int n) = 0;
    virtual void First() = 0;
    virtual void Last() = 0;
};

// Walks a list in insertion order. A separate iterator is not told of
// removals: it must not stand on an item that is removed.
class THashIterator : public TCustomIterator {
public:
    explicit THashIterator(const THashList& list);

    bool Bof() const override { return FBof; }
    bool Eof() const override { return FEof; }
    // Moves up to |n| items; returns how many it moved. Stepping past the
    // last (first) item sets Eof (Bof) instead.
    int MoveBy(int n) override;
    void First() override;
    void Last() override;
    int Next() { return MoveBy(1); }

    void* GetData() const;
    std::string GetKey() const;

private:
    friend class THashList;
    const THashList* FList;
    THashItem* FCurrent = nullptr;
    bool FEof = true;
    bool FBof = true;
};

class THashList {
public:
    // useVirtualAlloc takes the slot table from the system's page allocator.
    explicit THashList(THashFunction hash = Hash33, bool useVirtualAlloc = false);
    ~THashList();
    THashList(const THashList&) = delete;
    THashList& operator=(const THashList&) = delete;

    // Text keys; an empty text is ignored by every operation.
    void Add(std::string_view key, void* data);
    // Removes an item with this key (under dupAccept, only one whose data is nil).
    void Remove(std::string_view key);
    // Removes the item with this key and this data.
    void RemoveObject(std::string_view key, void* data);
    bool Exists(std::string_view key);
    // True and the data when present; false and nil when absent. A found item
    // becomes the list iterator's current item.
    bool Find(std::string_view key, void*& data);
    // Gives the first item of the key new data (the old data is not freed);
    // false, with nothing changed, for an empty or absent key.
    bool SetData(std::string_view key, void* data);

    // Raw keys: an add takes any length, 0 included; finds with a length of 0
    // or less and removes with a length of 0 find nothing.
    void AddBuf(const void* buffer, int length, void* data);
    void RemoveBuf(const void* buffer, int length);
    void RemoveBufData(const void* buffer, int length, void* data);
    bool ExistsBuf(const void* buffer, int length);
    bool FindBuf(const void* buffer, int length, void*& data);

    // Objects are data that the list may own (see SetOwnsObjects).
    void AddObject(std::string_view key, void* object) { Add(key, object); }
    template <class T> bool FindObject(std::string_view key, T*& object)
    {
        void* p;
        const bool found = Find(key, p);
        object = static_cast<T*>(p);
        return found;
    }
    template <class T> bool FindBufObject(const void* buffer, int length, T*& object)
    {
        void* p;
        const bool found = FindBuf(buffer, length, p);
        object = static_cast<T*>(p);
        return found;
    }

    // When set, the data of every item is a T that the list deletes when the
    // item is removed, or the list cleared or destroyed.
    template <class T> void SetOwnsObjects(bool owns)
    {
        FDeleter = nullptr;
        if (owns)
            FDeleter = [](void* p) { delete static_cast<T*>(p); };
    }
    bool OwnsObjects() const { return FDeleter != nullptr; }

    // Grows (never below the number of used slots) and rehashes in insertion order.
    void SetCapacity(unsigned n);
    // Frees every item; the capacity and slot table stay.
    void Clear();

    unsigned Capacity() const { return FCapacity; }
    int Count() const { return FCount; }
    unsigned UsedSlots() const { return FUsedSlots; }
    unsigned SlotCount() const { return FSlotCount; }
    TDuplicates Duplicates = dupIgnore;

    // The list's own iterator, in insertion order. Add, the finds and the
    // removes move it.
    THashIterator& Iterator() { return FIterator; }
    void First() { FIterator.First(); }
    int Next() { return FIterator.MoveBy(1); }
    int MoveBy(int n) { return FIterator.MoveBy(n); }
    bool Eof() const { return FIterator.Eof(); }
    void* CurrentData() const { return FIterator.GetData(); }
    std::string CurrentKey() const { return FIterator.GetKey(); }

private:
    friend class THashIterator;
    using TSlot = THashItem*;

    void AddKey(const void* key, int length, void* data);
    void RemoveKey(const void* key, int length, void* data);
    THashItem* FindKey(const void* key, int length);
    // Find probe: the slot index of the key, or -1.
    long FindSlot(const void* key, int length, uint32_t hash) const;
    // Places an item that is not yet in any slot chain; returns false when
    // the key was present and the policy adds nothing.
    bool PlaceItem(THashItem* item, bool rehashing);
    void Rehash();
    THashItem* DetachAll();
    void AppendInOrder(THashItem* item);
    void DropTombstones();
    void AllocateSlots();
    void ReleaseSlots();
    void FreeItem(THashItem* item);
    // hash % FSlotCount by multiplying with a reciprocal (exact for 32-bit values).
    unsigned HomeSlot(uint32_t hash) const
    {
        return static_cast<unsigned>((static_cast<unsigned __int128>(FSlotReciprocal * hash) * FSlotCount) >> 64);
    }

    unsigned FCapacity = 0;
    int FCount = 0;
    unsigned FUsedSlots = 0;
    unsigned FTombstones = 0;
    TSlot* FSlots = nullptr;
    uint8_t* FSlotTags = nullptr; // beside FSlots: empty, tombstone or the tag of the item's hash
    unsigned FSlotCount = 0;
    uint64_t FSlotReciprocal = 0;
    size_t FAllocSize = 0;
    THashItem* FFirst = nullptr;
    THashItem* FLast = nullptr;
    THashIterator FIterator;
    void (*FDeleter)(void*) = nullptr;
    THashFunction FHash;
    bool FUseVirtualAlloc;
};
