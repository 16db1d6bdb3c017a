#pragma once
// The pager: a file of fixed-size pages changed only through journaled
// transactions, so that a crash never leaves a half-written change. It sits on
// the OS layer (StorageFile.h) and keeps each transaction's page images in
// that transaction's write-back cache (StorageTransaction.h).
//
// Invariants:
// - The storage file is written only by a commit past its commit point (the
//   flushed journal header) and by recovery; every other change lives in a
//   transaction's journal.
// - A journal is complete before its header is written: images flushed, size
//   set, then the header with the images' checksums, then a flush of the
//   journal and its folder. Recovery replays a journal whose header holds,
//   deletes one without a header, and refuses to open the file (keeping the
//   journal) when a journal past its commit point is shorter than its header
//   counts or fails its checksums. Bytes past the counted pages are left
//   from an earlier use of the file and are ignored.
// - The storage file is flushed before its journal's header is cleared, and
//   the cleared header is flushed before the commit ends; the file is then
//   kept as the spare journal, which the next transaction overwrites in place
//   (a clean close deletes it).
// - FPageTable and FFreePages agree: a page is on the free list only while
//   its table type is free and no transaction holds it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "base/storage/StorageFile.h"
#include "base/storage/StorageFormat.h"
#include "platform/Guid.h"

HV_DECLARE_EXCEPTION(EInvalidStoragePageType, EStorageError);

// Process-wide registry of page types and their cache modes. Raises
// EInvalidStoragePageType "Invalid page type %d" for a type registered twice.
// The types 0, 4, 5, 6, 10 and 11 are registered with mode 1 at start.
void RegisterPageType(int pageType, int cacheMode);
bool IsPageTypeRegistered(int pageType);

class TPagedStorage;
class TSpareJournal;
class TStorageTransaction;

// One page's content as one transaction (or the committed file) sees it, in
// a buffer of its own. Released by destroying it.
class TPageHolder {
public:
    uint32_t PageNo() const { return FPageNo; }
    uint8_t* Data() { return FBuffer.get(); }
    const uint8_t* Data() const { return FBuffer.get(); }
    TPageHeader& Header() { return *reinterpret_cast<TPageHeader*>(FBuffer.get()); }
    bool Modified() const { return FModified; }
    ~TPageHolder();
    TPageHolder(const TPageHolder&) = delete;
    TPageHolder& operator=(const TPageHolder&) = delete;

private:
    friend class TPagedStorage;
    TPageHolder(uint32_t pageNo, uint32_t pageSize, bool zeroed);
    uint32_t FPageNo;
    uint32_t FPageSize;
    bool FModified = false;
    std::unique_ptr<uint8_t[]> FBuffer;
};
using TPageRef = std::unique_ptr<TPageHolder>;

// Points of a commit and of recovery at which the fault-injection hook is
// called (crash tests stop the process there).
enum TStorageStep {
    ssJournalFlushed = 1,   // journal cut to size and flushed, no header yet
    ssJournalHeaderWritten, // header written, not flushed: the commit point
    ssJournalHeaderFlushed,
    ssFirstPageCopied, // part of the pages copied into the storage file
    ssPagesCopied,
    ssStorageFlushed,
    ssJournalCleared,   // header cleared and flushed: the commit is finished
    ssRecoveryReplayed, // recovery copied a journal, storage not flushed
    ssRecoveryFlushed,  // storage flushed, journals not deleted yet
};
using TStorageFaultHook = void (*)(TStorageStep step);
void SetStorageFaultHook(TStorageFaultHook hook);

class TPagedStorage {
public:
    // Opens the file when it exists (replaying journals), else creates it.
    TPagedStorage(const std::string& fileName, uint32_t growthPages, uint32_t cacheSize, bool synchronous = true);
    virtual ~TPagedStorage();
    TPagedStorage(const TPagedStorage&) = delete;
    TPagedStorage& operator=(const TPagedStorage&) = delete;

    const std::string& FileName() const { return FFileName; }
    uint32_t PageSize() const { return FPageSize; }
    uint16_t PageSizeLog2() const { return FPageSizeLog2; }
    uint32_t IndexEntries() const { return FIndexEntries; }
    uint32_t GrowthPages() const { return FGrowthPages; }
    uint32_t GetPageCount() const { return FPageCount.load(); }
    TGUID Identity() const { return FIdentity; }
    // The page table's type of a page (-1 for page 0; 0 beyond the table).
    int32_t PageTableEntry(uint32_t pageNo) const;
    // The first of the pages whose table type is not the given one; -1 when
    // all have it.
    int64_t FirstPageNotOfType(const std::vector<uint32_t>& pages, int16_t type) const;

    // A new transaction, owned by the storage until committed or rolled
    // back. Its journal grows as it is written, whatever the capacity.
    TStorageTransaction* BeginTransaction(uint32_t capacity = 1024);
    // Writes the transaction into the file and frees it. With notify,
    // FreePage is called for every committed page. Commits are serialised.
    void CommitTransaction(TStorageTransaction* transaction, bool notify);
    // Drops the transaction unwritten; its new pages become free again.
    void RollbackTransaction(TStorageTransaction* transaction);

    // A new page for the transaction, zero-filled behind its header; returns
    // its position in the transaction.
    uint32_t AllocPage(TStorageTransaction* transaction, int16_t pageType, uint32_t& pageNo, TPageRef& page,
                       uint32_t owner, uint16_t kind);
    // The page as the transaction sees it (committed content without one).
    // Raises EStorageError for a page number past the end of the file.
    TPageRef AcquirePage(TStorageTransaction* transaction, uint32_t pageNo);
    // Records the buffer as the page's new content in the transaction.
    void WritePage(TStorageTransaction* transaction, TPageHolder& page);
    // Sets the page's type to free and writes it.
    void DeletePage(TStorageTransaction* transaction, TPageHolder& page);
    static void ReleasePage(TPageRef& page) { page.reset(); }

    // Copies `count` stream bytes starting `offset` bytes into the data part
    // of each of the data pages [first, first + pages) that lie next to each
    // other in the file, as the transaction sees them (its own images, the
    // committed file for the others), under one lock of the transaction and
    // with no allocation. The headers read on the way (all pages but the
    // first read from the file) are checked: a page that is not a data page
    // of this run raises EStorageError.
    void ReadDataRun(TStorageTransaction* transaction, uint32_t first, uint32_t pages, uint32_t offset, uint8_t* dest,
                     uint64_t count);

protected:
    struct TDeferOpen {};
    // For derived classes: their constructor calls Open() once they are ready
    // for the page notifications.
    TPagedStorage(TDeferOpen, const std::string& fileName, uint32_t growthPages, uint32_t cacheSize, bool synchronous);
    void Open();

    virtual void CreateFile();
    virtual void Initialize();
    virtual void OpenFile();
    // Called for every page of a commit with notify, after the file is flushed.
    virtual void FreePage(uint32_t pageNo, int16_t pageType);
    virtual void PageChanged(uint32_t pageNo, int16_t pageType);
    // Called after every WritePage (and DeletePage) with the page as written,
    // so that a derived storage can keep its own view of pages in step with
    // each transaction's writes.
    virtual void PageWritten(TStorageTransaction* transaction, const TPageHolder& page);
    virtual void RebuildPageMap();
    // A page met while the file is opened: page is its content, or null when
    // it came from the page map (the content can then be read into scratch).
    virtual void PageLoaded(const uint8_t* page, uint8_t* scratch, uint32_t pageNo, int16_t pageType);
    virtual bool LoadPageMap(const TGUID& identity);
    // Called once a transaction has been committed or rolled back, before it is freed.
    virtual void TransactionEnded(TStorageTransaction* transaction, bool committed);

    // Reads the committed content of a page (pageSize bytes).
    void ReadCommittedPage(uint32_t pageNo, uint8_t* buffer);
    // Takes the pages off the free list (pages that a live index lists,
    // whatever their headers say, are never handed out again).
    void KeepOffFreeList(const std::vector<uint32_t>& pages);

private:
    void ComputeGeometry(uint32_t pageSize);
    uint32_t AppendPage();
    void Recover();
    bool ReplayJournal(const std::string& journal);
    void SavePageMap();
    void SyncFolder();
    void CheckUsable() const;
    void FinishTransaction(TStorageTransaction* transaction, bool committed);
    void AddFreePage(uint32_t pageNo);
    void SetTableEntry(uint32_t pageNo, int32_t type);
    uint32_t PageCountLimit() const;
    // The committed bytes of pages [first, first + pages) of the data run
    // that begins at runFirst; see ReadDataRun.
    // Inlined, as is ReadCommittedBytes: each call level between a read's
    // system call and its caller adds to the read's time.
    [[gnu::always_inline]] void ReadCommittedRun(uint32_t runFirst, uint32_t first, uint32_t pages, uint32_t offset,
                                                 uint8_t* dest, uint64_t count);
    // The rest of ReadCommittedRun and ReadDataRun, out of line so that the
    // common read's code stays short.
    [[gnu::noinline]] void ReadCommittedSpan(uint32_t runFirst, uint32_t first, uint32_t pages, uint32_t offset,
                                             uint8_t* dest, uint64_t count, uint64_t start, uint64_t span);
    [[gnu::noinline]] void ReadTransactionRun(TStorageTransaction* transaction, uint32_t first, uint32_t pages,
                                              uint32_t offset, uint8_t* dest, uint64_t count);
    // Throws unless header is that of data page pageNo of the run that
    // begins at runFirst (owned by the page before it, past the first).
    void CheckDataHeader(const TPageHeader& header, uint32_t pageNo, uint32_t runFirst) const
    {
        if (header.PageType != ptData || header.PageNo != pageNo || (pageNo > runFirst && header.Owner != pageNo - 1))
            [[unlikely]]
            DataPageDamaged(pageNo);
    }
    [[noreturn, gnu::cold]] void DataPageDamaged(uint32_t pageNo) const;
    // Reads count bytes of the committed file at offset into buf: without a
    // lock when no commit overlapped the read (FFileVersion unchanged and
    // even), else again under the shared file lock.
    [[gnu::always_inline]] void ReadCommittedBytes(void* buf, size_t count, uint64_t offset);
    [[noreturn]] void JournalDamaged(const std::string& journal, const std::string& why) const;

    std::string FFileName;
    TFileHandle FFile;
    TFileHandle FFolder;
    bool FSynchronous;
    uint32_t FPageSize = 0;
    uint16_t FPageSizeLog2 = 0;
    uint32_t FIndexEntries = 0;
    uint32_t FGrowthPages;
    uint32_t FCacheSize;
    TGUID FIdentity;

    mutable std::mutex FTableLock;
    std::vector<int32_t> FPageTable; // guarded by FTableLock
    std::atomic<uint32_t> FPageCount{0};
    std::atomic<uint32_t> FTransactionCounter{0};

    std::mutex FFreeLock;
    std::vector<uint32_t> FFreePages; // guarded by FFreeLock; the last one is handed out first

    std::mutex FTransactionsLock;
    std::vector<std::unique_ptr<TStorageTransaction>> FTransactions; // guarded by FTransactionsLock
    std::unique_ptr<TSpareJournal> FSpareJournal;                    // the last commit's journal, cleared, for reuse

    std::mutex FCommitLock;              // one commit at a time
    mutable std::shared_mutex FFileLock; // readers of the file against a commit's copy
    // Odd while a commit copies pages into the file (changed under the
    // exclusive FFileLock): a reader that finds it even and unchanged after
    // its read saw no commit's copy and needs no lock.
    std::atomic<uint64_t> FFileVersion{0};
    std::atomic<bool> FBroken{false};            // a commit failed after its commit point
    std::atomic<bool> FFolderSyncPending{false}; // a journal was deleted since the last folder sync
};

// Owns a transaction until it is committed: rolls it back when it goes
// unless Commit was called.
class TStorageTransactionGuard {
public:
    TStorageTransactionGuard(TPagedStorage& storage, TStorageTransaction* transaction)
        : FStorage(storage), FTransaction(transaction)
    {
    }
    explicit TStorageTransactionGuard(TPagedStorage& storage)
        : TStorageTransactionGuard(storage, storage.BeginTransaction())
    {
    }
    ~TStorageTransactionGuard()
    {
        if (FTransaction)
            FStorage.RollbackTransaction(FTransaction);
    }
    TStorageTransactionGuard(const TStorageTransactionGuard&) = delete;
    TStorageTransactionGuard& operator=(const TStorageTransactionGuard&) = delete;

    TStorageTransaction* Get() const { return FTransaction; }
    void Commit(bool notify = true)
    {
        TStorageTransaction* t = FTransaction;
        FTransaction = nullptr;
        FStorage.CommitTransaction(t, notify);
    }

private:
    TPagedStorage& FStorage;
    TStorageTransaction* FTransaction;
};
