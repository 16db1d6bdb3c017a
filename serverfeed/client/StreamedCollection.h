#pragma once
// A collection whose items are each kept as one fixed-size record in a
// backing stream: a 42-byte header (a signature and the record size), then
// the records back to back. Items are found by their 16-byte key through an
// index under a multi-reader lock; adding and removing items and the stream
// itself are the owner's to serialise.
#include "base/HashList.h"
#include "base/threads/XvMultiReader.h"
#include "platform/Guid.h"
#include "platform/Stream.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class TStreamedCollection;

class TStreamedCollectionItem {
public:
    virtual ~TStreamedCollectionItem();
    TStreamedCollectionItem(const TStreamedCollectionItem&) = delete;
    TStreamedCollectionItem& operator=(const TStreamedCollectionItem&) = delete;

    virtual void GetKey(TGUID& key) const = 0;
    virtual void SaveToBuffer(uint8_t* buffer) const = 0;
    // Takes a whole record; the base announces the change to the collection.
    virtual void LoadFromBuffer(const uint8_t* buffer);
    virtual void InitKey(const TGUID& guid) = 0;
    TGUID Guid() const
    {
        TGUID key;
        GetKey(key);
        return key;
    }
    // One record of the collection's size, zero-filled, then LoadFromBuffer.
    void ReadFromStream(TStream& stream);

    TStreamedCollection* Collection() const { return FCollection; }
    int32_t RecordNumber = 0; // in the backing stream; 0 for a new item

protected:
    TStreamedCollectionItem() = default;

private:
    friend class TStreamedCollection;
    TStreamedCollection* FCollection = nullptr;
};

class TStreamedCollection {
public:
    static constexpr const char* Signature = "{2EBF903A-5D00-4BF2-BAAF-20EE82C6925A}";
    static constexpr int HeaderSize = 42;

    virtual ~TStreamedCollection();
    TStreamedCollection(const TStreamedCollection&) = delete;
    TStreamedCollection& operator=(const TStreamedCollection&) = delete;

    virtual int RecordSize() const = 0;
    virtual bool IsFreeRecord(const uint8_t* buffer) const = 0;

    // A new item with a new key.
    TStreamedCollectionItem* Add();
    // Removes and frees the item.
    void Delete(int index);
    void Clear();
    int Count() const { return int(FItems.size()); }
    TStreamedCollectionItem* Item(int index) const { return FItems.at(size_t(index)).get(); }
    TStreamedCollectionItem* FindByKey(const TGUID& key);
    const std::vector<int32_t>& FreeRecords() const { return FFreeRecords; }

    // From the stream's position to its end, one record at a time.
    void LoadRecords(TStream& stream);
    // Every item's record in item order, without a header.
    void SaveRecords(TStream& stream) const;
    // The items of another collection of the same record layout.
    void Assign(const TStreamedCollection& source);
    // The item changed: its key enters the index, or leaves it when the item
    // belongs to no collection any more.
    virtual void Update(TStreamedCollectionItem& item);

protected:
    TStreamedCollection() = default;
    // Subclass constructors call this last: checks the stream's header, then
    // loads its records; records that cannot be read leave the stream with
    // its header only and the collection empty.
    void Open(TStream* stream);
    virtual std::unique_ptr<TStreamedCollectionItem> NewItem() = 0;

private:
    void CheckHeader(TStream& stream);
    TStreamedCollectionItem* Insert(std::unique_ptr<TStreamedCollectionItem> item);
    void Unindex(TStreamedCollectionItem& item);

    TStream* FStream = nullptr;
    std::vector<std::unique_ptr<TStreamedCollectionItem>> FItems;
    std::vector<int32_t> FFreeRecords;
    THashList FKeys{Crc32Hash};                               // FKeysLock
    std::map<const TStreamedCollectionItem*, TGUID> FIndexed; // FKeysLock: the key each item is under
    TXvMultiReadExclusiveWriteSynchronizer FKeysLock;
};
