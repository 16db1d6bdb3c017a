#pragma once
// One transaction of the paged storage: the pages it changed, their latest
// images in a bounded write-back cache, and its journal file. Used only by
// TPagedStorage, which serialises access through Lock.
//
// Invariants (under Lock):
// - Every position (0 .. Pages.size()-1) has an image, in Cache or in the
//   journal at offset (position + 1) x page size; a dirty cached image is
//   newer than the journal's.
// - Sums[position] is the checksum of the image the journal holds for it;
//   after FlushCache every image is in the journal, so the sums describe it.
// - Types[position] is the page type of the latest image.
// - A spare journal (the file of a finished commit) holds no valid header,
//   lastingly: it was cleared and flushed before it was put aside, so a
//   transaction may overwrite it in place.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/storage/StorageFile.h"

// The journal file of a finished commit, kept for the next transaction to
// overwrite: its blocks stay allocated, so neither deleting it nor writing
// the next journal frees or allocates disk space.
class TSpareJournal {
public:
    // Keeps the file (its header cleared and flushed), or deletes it when a
    // larger one is kept already.
    void Put(TFileHandle file, const std::string& name) noexcept;
    // The spare renamed to name, or a closed handle when there is none.
    TFileHandle Take(const std::string& name);
    // Deletes the spare; true when there was one.
    bool Delete() noexcept;

private:
    bool DeleteLocked() noexcept;

    std::mutex FLock;
    TFileHandle FFile; // guarded by FLock
    std::string FName; // guarded by FLock
};

class TStorageTransaction {
public:
    TStorageTransaction(uint32_t pageSize, uint32_t number, std::string journalName, size_t cacheLimit,
                        TSpareJournal* spare = nullptr);

    // The position of the page, added when new.
    uint32_t AddPage(uint32_t pageNo);
    bool Find(uint32_t pageNo, uint32_t& pos) const;
    void PutImage(uint32_t pos, const uint8_t* data);
    void GetImage(uint32_t pos, uint8_t* dest);
    // The latest image, read into the cache when not there; valid until the
    // next call that changes the cache.
    const uint8_t* Image(uint32_t pos);
    // Writes the dirty images to the journal, runs of positions at once;
    // with drop the cache is emptied.
    void FlushCache(bool drop);
    // The images' checksums folded in position order.
    uint64_t ImageSum() const;
    // Closes the journal and, with remove, deletes it.
    void CloseJournal(bool remove) noexcept;

    const uint32_t PageSize;
    const uint32_t Number;
    const std::string JournalName;
    std::mutex Lock;
    std::vector<uint32_t> Pages;    // page numbers by position
    std::vector<int16_t> Types;     // latest page types by position
    std::vector<uint32_t> NewPages; // handed out to this transaction
    TFileHandle Journal;
    bool Committing = false;

private:
    struct TCached {
        std::unique_ptr<uint8_t[]> Image;
        bool Dirty;
    };
    void OpenJournal();
    // A page buffer: one the cache dropped, else a new one.
    std::unique_ptr<uint8_t[]> TakeBuffer();

    std::unordered_map<uint32_t, uint32_t> FPositions; // page number -> position
    std::vector<uint64_t> FSums;                       // journal image checksums by position
    std::unordered_map<uint32_t, TCached> FCache;      // position -> image
    // Buffers of images the cache dropped, used again (a large transaction
    // drops its whole cache every FCacheLimit pages); never more than the limit.
    std::vector<std::unique_ptr<uint8_t[]>> FSpareBuffers;
    size_t FCacheLimit;
    TSpareJournal* FSpare;
};
