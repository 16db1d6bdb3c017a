/*
 * Keeps keyed items in memory, loads them from fixed-size records and maintains the index that
 * finds them by key. Open brings the stream's header and record size up to date, then LoadRecords
 * inserts an item per used record and lets it decode itself. Loading, adding and removing all end
 * in Update, which alone changes the index and does so under the write lock. An item's collection
 * pointer decides whether Update files it or only takes it out, so that pointer is set or cleared
 * first.
 */
#include "serverfeed/client/StreamedCollection.h"

#include "platform/Exception.h"

#include <algorithm>
#include <cstring>

TStreamedCollectionItem::~TStreamedCollectionItem() = default;

// An override stores the record's fields before calling this, because Update asks the item for its
// key at once.
void TStreamedCollectionItem::LoadFromBuffer(const uint8_t*)
{
    if (FCollection)
        FCollection->Update(*this);
}

void TStreamedCollectionItem::ReadFromStream(TStream& stream)
{
    // The item must belong to a collection, which supplies the size. A short read leaves the rest
    // of the record zero.
    std::vector<uint8_t> buffer(static_cast<size_t>(FCollection->RecordSize()), 0);
    stream.Read(buffer.data(), int64_t(buffer.size()));
    LoadFromBuffer(buffer.data());
}

TStreamedCollection::~TStreamedCollection()
{
    Clear();
}

void TStreamedCollection::Open(TStream* stream)
{
    FStream = stream;
    if (!stream)
        return;
    CheckHeader(*stream);
    // CheckHeader leaves the position at varying places, so loading starts explicitly at the first
    // record.
    stream->SetPosition(HeaderSize);
    try {
        LoadRecords(*stream);
    } catch (const Exception&) {
        Clear();
        FFreeRecords.clear();
        stream->SetSize(HeaderSize);
    }
}

void TStreamedCollection::CheckHeader(TStream& stream)
{
    const int size = RecordSize();
    const int64_t length = stream.GetSize();
    auto writeHeader = [&](TStream& s) {
        s.WriteBuffer(Signature, 38);
        s.WriteValue<int32_t>(size);
    };
    if (length == 0) {
        stream.SetPosition(0);
        writeHeader(stream);
        return;
    }
    std::vector<uint8_t> old(static_cast<size_t>(length));
    stream.SetPosition(0);
    stream.ReadBuffer(old.data(), length);
    const bool signed_ = length >= HeaderSize && std::memcmp(old.data(), Signature, 38) == 0;
    int32_t stored = size;
    if (signed_)
        std::memcpy(&stored, old.data() + 38, 4);
    if (signed_ && stored == size)
        return;
    // Records without a header, or of another size: rewritten in the class's size.
    TMemoryStream converted;
    writeHeader(converted);
    if (!signed_) {
        converted.WriteBuffer(old.data(), length);
    } else if (stored > 0) {
        std::vector<uint8_t> record(size_t(size), 0);
        // Each record is cut or zero-padded to the new size: with 100 bytes stored and a size of
        // 120, records are taken from 42, 142 and so on, each gaining 20 zero bytes. An incomplete
        // record at the end is dropped.
        for (int64_t at = HeaderSize; at + stored <= length; at += stored) {
            std::fill(record.begin(), record.end(), 0);
            std::memcpy(record.data(), old.data() + at, size_t(std::min(stored, size)));
            converted.WriteBuffer(record.data(), size);
        }
    }
    stream.SetSize(0);
    stream.SetPosition(0);
    stream.WriteBuffer(converted.Bytes().data(), converted.GetSize());
}

void TStreamedCollection::LoadRecords(TStream& stream)
{
    const int size = RecordSize();
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    // The index counts free records too, so it stays the record's place in the stream: used, free,
    // used gives items numbered 0 and 2 and free record 1. A partial last record ends the loop.
    for (int32_t i = 0; stream.Read(buffer.data(), size) == size; ++i) {
        if (IsFreeRecord(buffer.data())) {
            FFreeRecords.push_back(i);
            continue;
        }
        TStreamedCollectionItem* item = Insert(NewItem());
        item->LoadFromBuffer(buffer.data());
        item->RecordNumber = i;
    }
}

void TStreamedCollection::SaveRecords(TStream& stream) const
{
    std::vector<uint8_t> buffer(static_cast<size_t>(RecordSize()));
    for (const auto& item : FItems) {
        // Clears the previous item's bytes, which would otherwise remain wherever SaveToBuffer
        // writes nothing.
        std::fill(buffer.begin(), buffer.end(), 0);
        item->SaveToBuffer(buffer.data());
        stream.WriteBuffer(buffer.data(), int64_t(buffer.size()));
    }
}

void TStreamedCollection::Assign(const TStreamedCollection& source)
{
    TMemoryStream records;
    // The records are copied out before Clear, so assigning a collection to itself keeps its
    // items.
    source.SaveRecords(records);
    Clear();
    records.SetPosition(0);
    LoadRecords(records);
}

TStreamedCollectionItem* TStreamedCollection::Insert(std::unique_ptr<TStreamedCollectionItem> item)
{
    item->FCollection = this;
    FItems.push_back(std::move(item));
    return FItems.back().get();
}

TStreamedCollectionItem* TStreamedCollection::Add()
{
    TStreamedCollectionItem* item = Insert(NewItem());
    item->InitKey(CreateGUID());
    Update(*item);
    return item;
}

void TStreamedCollection::Unindex(TStreamedCollectionItem& item)
{
    item.FCollection = nullptr;
    Update(item);
}

void TStreamedCollection::Delete(int index)
{
    // The item is kept alive past the erase because Unindex still needs its address to find its
    // index entry.
    std::unique_ptr<TStreamedCollectionItem> item = std::move(FItems.at(size_t(index)));
    FItems.erase(FItems.begin() + index);
    Unindex(*item);
}

void TStreamedCollection::Clear()
{
    while (!FItems.empty())
        Delete(Count() - 1);
}

TStreamedCollectionItem* TStreamedCollection::FindByKey(const TGUID& key)
{
    TReadLock lock(FKeysLock);
    TStreamedCollectionItem* item = nullptr;
    // The lock covers only the lookup; the returned pointer is valid until the owner deletes the
    // item.
    return FKeys.FindBufObject(&key, sizeof key, item) ? item : nullptr;
}

void TStreamedCollection::Update(TStreamedCollectionItem& item)
{
    TWriteLock lock(FKeysLock);
    auto it = FIndexed.find(&item);
    if (it != FIndexed.end()) {
        // The item may already carry a new key, so the old entry is removed by the key remembered
        // in FIndexed.
        FKeys.RemoveBufData(&it->second, sizeof(TGUID), &item);
        FIndexed.erase(it);
    }
    if (item.Collection() == this) {
        TGUID key;
        item.GetKey(key);
        FKeys.AddBuf(&key, sizeof key, &item);
        FIndexed[&item] = key;
    }
}
