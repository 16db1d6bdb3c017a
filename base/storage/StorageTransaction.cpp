/*
 * Stages the changed pages of a transaction. AddPage gives each page number a lasting position,
 * PutImage caches the latest image under it, and FlushCache moves dirty images to the journal slot
 * of that position. The journal also serves as overflow: when the cache fills it is flushed and
 * emptied, and Image reads dropped pages back. The journal file is opened by the first flush that
 * has something to write, from the spare if one can be taken. ImageSum covers what was last
 * written, so it must follow a flush.
 */
#include "base/storage/StorageTransaction.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include "base/storage/StorageFormat.h"

namespace {

constexpr uint32_t ReadAheadPages = 32;

} // namespace

void TSpareJournal::Put(TFileHandle file, const std::string& name) noexcept
{
    std::lock_guard<std::mutex> g(FLock);
    try {
        if (FFile.IsOpen() && FFile.Size() >= file.Size()) {
            file.Close();
            StorageFileSystem().Unlink(name.c_str());
            return;
        }
        DeleteLocked();
        // The name is copied before the handle moves in because the copy can throw; the incoming
        // file is then deleted and no spare is kept.
        FName = name;
    } catch (...) {
        file.Close();
        StorageFileSystem().Unlink(name.c_str());
        return;
    }
    FFile = std::move(file);
}

// When the rename fails, the spare stays in place under its old name and the caller gets a closed
// handle.
TFileHandle TSpareJournal::Take(const std::string& name)
{
    std::lock_guard<std::mutex> g(FLock);
    if (!FFile.IsOpen() || StorageFileSystem().Rename(FName.c_str(), name.c_str()) != 0)
        return {};
    return std::move(FFile);
}

bool TSpareJournal::Delete() noexcept
{
    std::lock_guard<std::mutex> g(FLock);
    return DeleteLocked();
}

// The caller holds FLock, which is not recursive, so Put must call this and not Delete.
bool TSpareJournal::DeleteLocked() noexcept
{
    if (!FFile.IsOpen())
        return false;
    FFile.Close();
    StorageFileSystem().Unlink(FName.c_str());
    return true;
}

TStorageTransaction::TStorageTransaction(uint32_t pageSize, uint32_t number, std::string journalName, size_t cacheLimit,
                                         TSpareJournal* spare)
    : PageSize(pageSize), Number(number), JournalName(std::move(journalName)), FCacheLimit(cacheLimit), FSpare(spare)
{
}

uint32_t TStorageTransaction::AddPage(uint32_t pageNo)
{
    // A known page keeps its position. The third distinct page gets position 2, so its image
    // belongs at 3 x PageSize, behind the journal's header page. A new position has no image until
    // PutImage supplies one.
    auto [it, added] = FPositions.try_emplace(pageNo, static_cast<uint32_t>(Pages.size()));
    if (added) {
        Pages.push_back(pageNo);
        Types.push_back(ptFree);
        FSums.push_back(0);
    }
    return it->second;
}

bool TStorageTransaction::Find(uint32_t pageNo, uint32_t& pos) const
{
    auto it = FPositions.find(pageNo);
    if (it == FPositions.end())
        return false;
    pos = it->second;
    return true;
}

void TStorageTransaction::PutImage(uint32_t pos, const uint8_t* data)
{
    auto it = FCache.find(pos);
    if (it == FCache.end()) {
        // Dirty images reach the journal before their buffers are given up, so making room loses
        // nothing.
        if (FCache.size() >= FCacheLimit)
            FlushCache(true);
        it = FCache.emplace(pos, TCached{TakeBuffer(), false}).first;
    }
    std::memcpy(it->second.Image.get(), data, PageSize);
    it->second.Dirty = true;
    std::memcpy(&Types[pos], data, sizeof(int16_t));
}

void TStorageTransaction::GetImage(uint32_t pos, uint8_t* dest)
{
    std::memcpy(dest, Image(pos), PageSize);
}

const uint8_t* TStorageTransaction::Image(uint32_t pos)
{
    auto it = FCache.find(pos);
    if (it == FCache.end()) {
        // Read ahead the following positions that are not cached.
        uint32_t n = 1;
        // The run stops at a cached position, whose image may be newer than the journal's. With 8
        // cached, a miss at 5 reads 5, 6 and 7.
        while (n < ReadAheadPages && pos + n < Pages.size() && !FCache.count(pos + n))
            ++n;
        if (FCache.size() + n > FCacheLimit)
            FlushCache(true);
        std::unique_ptr<uint8_t[]> run(new uint8_t[size_t(n) * PageSize]);
        Journal.ReadOrFail(run.get(), size_t(n) * PageSize, uint64_t(pos + 1) * PageSize);
        for (uint32_t i = 0; i < n; ++i) {
            std::unique_ptr<uint8_t[]> img = TakeBuffer();
            std::memcpy(img.get(), run.get() + size_t(i) * PageSize, PageSize);
            FCache.emplace(pos + i, TCached{std::move(img), false});
        }
        it = FCache.find(pos);
    }
    return it->second.Image.get();
}

void TStorageTransaction::OpenJournal()
{
    if (Journal.IsOpen())
        return;
    if (FSpare) {
        Journal = FSpare->Take(JournalName);
        if (Journal.IsOpen())
            return;
    }
    // O_EXCL makes an existing file of this name an error, so its contents are never overwritten.
    Journal = TFileHandle::Open(JournalName, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (!Journal.IsOpen())
        throw EOSError(errno, "Cannot create file " + JournalName);
}

void TStorageTransaction::FlushCache(bool drop)
{
    std::vector<uint32_t> dirty;
    for (auto& [pos, c] : FCache)
        if (c.Dirty)
            dirty.push_back(pos);
    if (!dirty.empty()) {
        OpenJournal();
        // The map yields positions in no order; sorting lets neighbours be written together. Dirty
        // positions 3, 4, 5 and 9 become one write of three pages at 4 x PageSize and one of a
        // single page at 10 x PageSize.
        std::sort(dirty.begin(), dirty.end());
        std::vector<iovec> iov;
        size_t i = 0;
        while (i < dirty.size()) {
            size_t j = i;
            iov.clear();
            while (j < dirty.size() && dirty[j] == dirty[i] + (j - i)) {
                const uint8_t* img = FCache[dirty[j]].Image.get();
                FSums[dirty[j]] = JournalChecksum(img, PageSize, dirty[j]);
                iov.push_back({const_cast<uint8_t*>(img), PageSize});
                ++j;
            }
            Journal.Transfer(iov, uint64_t(dirty[i] + 1) * PageSize, true);
            Journal.StartWriteback(uint64_t(dirty[i] + 1) * PageSize, uint64_t(j - i) * PageSize);
            i = j;
        }
        // Flags are cleared only after the last write, so if one throws, the images stay dirty and
        // the next flush writes them again.
        for (uint32_t pos : dirty)
            FCache[pos].Dirty = false;
    }
    if (drop) {
        for (auto& [pos, c] : FCache)
            FSpareBuffers.push_back(std::move(c.Image));
        FCache.clear();
    }
}

// The buffer may still hold an old image; both callers overwrite all PageSize bytes.
std::unique_ptr<uint8_t[]> TStorageTransaction::TakeBuffer()
{
    if (FSpareBuffers.empty())
        return std::unique_ptr<uint8_t[]>(new uint8_t[PageSize]);
    std::unique_ptr<uint8_t[]> buffer = std::move(FSpareBuffers.back());
    FSpareBuffers.pop_back();
    return buffer;
}

uint64_t TStorageTransaction::ImageSum() const
{
    uint64_t sum = 0;
    // The fold multiplies before it adds, so the same images in another order give a different
    // sum.
    for (uint64_t s : FSums)
        sum = FoldImageChecksum(sum, s);
    return sum;
}

void TStorageTransaction::CloseJournal(bool remove) noexcept
{
    if (!Journal.IsOpen())
        return;
    Journal.Close();
    if (remove)
        StorageFileSystem().Unlink(JournalName.c_str());
}
