#include "base/storage/PagedStorage.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtGlobal>

#include "base/storage/StorageTransaction.h"
#include "platform/Paths.h"

namespace {

// ---- page type registry ----------------------------------------------------

std::mutex& RegistryLock()
{
    static std::mutex lock;
    return lock;
}

// Page type + 32768 -> cache mode; -1 marks an unregistered type.
std::vector<int>& Registry()
{
    static std::vector<int> modes = [] {
        std::vector<int> m(65536, -1);
        for (int t : {0, 4, 5, 6, 10, 11})
            m[t + 32768] = 1;
        return m;
    }();
    return modes;
}

std::atomic<TStorageFaultHook> GFaultHook{nullptr};

void Fault(TStorageStep step)
{
    if (TStorageFaultHook hook = GFaultHook.load())
        hook(step);
}

std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* format, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return buf;
}

// Copies bytes between files through a buffer in large writes that end on
// whole megabytes of the destination: the system then keeps the file's cached
// pages large (a copy inside the system does not, nor do writes that start
// off such a boundary), and later reads of the storage file pay less. Each
// piece written is handed to the disk at once, so the flush after it waits less.
void CopyRange(const TFileHandle& from, uint64_t fromOffset, const TFileHandle& to, uint64_t toOffset, size_t count,
               std::vector<uint8_t>& buf)
{
    constexpr uint64_t Piece = 1 << 20;
    while (count > 0) {
        const size_t chunk = std::min<size_t>(count, Piece - toOffset % Piece);
        // Grown to what is copied, not to a whole piece: a small commit
        // would otherwise clear a megabyte it never uses.
        if (buf.size() < chunk)
            buf.resize(chunk);
        from.ReadOrFail(buf.data(), chunk, fromOffset);
        to.WriteFully(buf.data(), chunk, toOffset);
        to.StartWriteback(toOffset, chunk);
        fromOffset += chunk;
        toOffset += chunk;
        count -= chunk;
    }
}

// The folder of a file, "." for a bare name.
std::string FolderOf(const std::string& fileName)
{
    const std::string dir = ExtractFileDir(fileName);
    return dir.empty() ? std::string(".") : dir;
}

// A transaction keeps at least this many of its latest page images in
// memory, so that a stream grown and then written keeps its new pages there.
constexpr size_t MinWriteBackPages = 1024;
constexpr uint32_t CopyChunkPages = 256;

} // namespace

void RegisterPageType(int pageType, int cacheMode)
{
    std::lock_guard<std::mutex> g(RegistryLock());
    auto& r = Registry();
    if (pageType < -32768 || pageType > 32767 || r[pageType + 32768] != -1)
        throw EInvalidStoragePageType(Fmt("Invalid page type %d", pageType));
    r[pageType + 32768] = cacheMode;
}

bool IsPageTypeRegistered(int pageType)
{
    if (pageType < -32768 || pageType > 32767)
        return false;
    std::lock_guard<std::mutex> g(RegistryLock());
    return Registry()[pageType + 32768] != -1;
}

void SetStorageFaultHook(TStorageFaultHook hook)
{
    GFaultHook.store(hook);
}

namespace {

// Page buffers released on this thread, kept for its next pages of the same
// size: a large transaction takes and drops a page for every page it writes,
// and a fresh allocation of a page-sized block costs more than its use.
struct TPageBufferPool {
    static constexpr size_t Limit = 16;
    uint32_t PageSize = 0;
    std::vector<std::unique_ptr<uint8_t[]>> Free;
    ~TPageBufferPool();
};
// Set once the thread's pool is gone (pages released later, while the thread
// or the program ends, are freed at once); a plain flag outlives the pool.
thread_local bool GPageBufferPoolGone = false;
thread_local TPageBufferPool GPageBufferPool;

TPageBufferPool::~TPageBufferPool()
{
    GPageBufferPoolGone = true;
}

std::unique_ptr<uint8_t[]> TakePageBuffer(uint32_t pageSize, bool zeroed)
{
    if (!GPageBufferPoolGone) {
        TPageBufferPool& pool = GPageBufferPool;
        if (pool.PageSize == pageSize && !pool.Free.empty()) {
            std::unique_ptr<uint8_t[]> buffer = std::move(pool.Free.back());
            pool.Free.pop_back();
            if (zeroed)
                std::memset(buffer.get(), 0, pageSize);
            return buffer;
        }
    }
    return std::unique_ptr<uint8_t[]>(zeroed ? new uint8_t[pageSize]() : new uint8_t[pageSize]);
}

void ReleasePageBuffer(std::unique_ptr<uint8_t[]> buffer, uint32_t pageSize)
{
    if (!buffer || GPageBufferPoolGone)
        return;
    TPageBufferPool& pool = GPageBufferPool;
    if (pool.PageSize != pageSize) {
        pool.Free.clear();
        pool.PageSize = pageSize;
    }
    if (pool.Free.size() < TPageBufferPool::Limit)
        pool.Free.push_back(std::move(buffer));
}

} // namespace

TPageHolder::TPageHolder(uint32_t pageNo, uint32_t pageSize, bool zeroed)
    : FPageNo(pageNo), FPageSize(pageSize), FBuffer(TakePageBuffer(pageSize, zeroed))
{
}

TPageHolder::~TPageHolder()
{
    ReleasePageBuffer(std::move(FBuffer), FPageSize);
}

// ---- storage ---------------------------------------------------------------

TPagedStorage::TPagedStorage(const std::string& fileName, uint32_t growthPages, uint32_t cacheSize, bool synchronous)
    : TPagedStorage(TDeferOpen{}, fileName, growthPages, cacheSize, synchronous)
{
    Open();
}

TPagedStorage::TPagedStorage(TDeferOpen, const std::string& fileName, uint32_t growthPages, uint32_t cacheSize,
                             bool synchronous)
    : FFileName(fileName), FSynchronous(synchronous), FGrowthPages(growthPages ? growthPages : 1),
      FCacheSize(cacheSize), FSpareJournal(std::make_unique<TSpareJournal>())
{
}

TPagedStorage::~TPagedStorage()
{
    if (!FFile.IsOpen())
        return;
    {
        std::lock_guard<std::mutex> g(FTransactionsLock);
        for (auto& t : FTransactions)
            t->CloseJournal(true);
        FTransactions.clear();
    }
    if (FSpareJournal->Delete())
        FFolderSyncPending = true;
    if (!FBroken) {
        // Clean close: a new identity in page 0, then the page map under it.
        try {
            std::unique_ptr<uint8_t[]> page(new uint8_t[FPageSize]);
            FFile.ReadOrFail(page.get(), FPageSize, 0);
            FIdentity = CreateGUID();
            std::memcpy(page.get() + offsetof(TStorageHeader, Identity), &FIdentity, sizeof FIdentity);
            FFile.WriteFully(page.get(), FPageSize, 0);
            FFile.Sync(FFileName);
            SavePageMap();
            if (FFolderSyncPending)
                SyncFolder();
        } catch (const std::exception& e) {
            qWarning("Storage file %s was not closed cleanly: %s", FFileName.c_str(), e.what());
        }
    }
}

void TPagedStorage::Open()
{
    try {
        const std::string dir = FolderOf(FFileName);
        FFolder = TFileHandle::Open(dir, O_RDONLY | O_DIRECTORY, 0);
        if (!FFolder.IsOpen())
            throw EOSError(errno, "Cannot open folder " + dir);
        Initialize();
        struct stat st;
        if (::stat(FFileName.c_str(), &st) == 0)
            OpenFile();
        else
            CreateFile();
        // Free pages met in file order are handed out lowest first.
        std::lock_guard<std::mutex> g(FFreeLock);
        std::sort(FFreePages.begin(), FFreePages.end(), std::greater<uint32_t>());
    } catch (...) {
        FFile.Close();
        FFolder.Close();
        throw;
    }
}

void TPagedStorage::Initialize()
{
}

void TPagedStorage::ComputeGeometry(uint32_t pageSize)
{
    FPageSize = pageSize;
    FPageSizeLog2 = ::PageSizeLog2(pageSize);
    FIndexEntries = ::IndexEntriesPerPage(pageSize);
}

void TPagedStorage::CreateFile()
{
    struct stat st;
    uint32_t sector = 512;
    if (::fstat(FFolder.Fd(), &st) == 0 && st.st_blksize > 0)
        sector = static_cast<uint32_t>(st.st_blksize);
    uint32_t p = ChoosePageSize(sector, static_cast<uint32_t>(::sysconf(_SC_PAGESIZE)));
    p = std::clamp<uint32_t>(p, 1u << MinPageSizeLog2, 1u << MaxPageSizeLog2);
    ComputeGeometry(1u << ::PageSizeLog2(p));

    TFileHandle file = TFileHandle::Open(FFileName, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (!file.IsOpen())
        throw EFCreateError("Cannot create file " + FFileName + ": " + std::strerror(errno));
    file.LockExclusive(FFileName);
    FFile = std::move(file);

    AppendPage();
    SetTableEntry(0, -1);
    FIdentity = TGUID{};
    std::unique_ptr<uint8_t[]> page(new uint8_t[FPageSize]);
    FormatHeaderPage(page.get(), FPageSize, FIdentity);
    FFile.WriteFully(page.get(), FPageSize, 0);
    FFile.Sync(FFileName);
    SyncFolder();
}

void TPagedStorage::OpenFile()
{
    TFileHandle file = TFileHandle::Open(FFileName, O_RDWR, 0);
    if (!file.IsOpen())
        throw EFOpenError("Cannot open file " + FFileName + ": " + std::strerror(errno));
    file.LockExclusive(FFileName);
    FFile = std::move(file);

    const uint64_t size = FFile.Size();
    TStorageHeader h;
    if (size < sizeof h || !FFile.ReadFully(&h, sizeof h, 0))
        throw EStorageError("The storage file " + FFileName + " is truncated");
    if (h.PageType != 0xFFFF || h.Version != StorageFormatVersion ||
        std::memcmp(h.Magic, StorageMagic, sizeof h.Magic) != 0 || h.PageSizeLog2 < MinPageSizeLog2 ||
        h.PageSizeLog2 > MaxPageSizeLog2)
        throw EStorageError(FFileName + " is not a storage file");
    ComputeGeometry(1u << h.PageSizeLog2);
    const uint64_t pages = size / FPageSize;
    if (pages == 0)
        throw EStorageError("The storage file " + FFileName + " is truncated");
    if (pages > 0xFFFFFFF0ull)
        throw EStorageError("The storage file " + FFileName + " is too large");
    FIdentity = h.Identity;
    FPageCount = static_cast<uint32_t>(pages);
    {
        std::lock_guard<std::mutex> g(FTableLock);
        FPageTable.assign(pages, 0);
        FPageTable[0] = -1;
    }
    Recover();
}

uint32_t TPagedStorage::AppendPage()
{
    const uint32_t n = FPageCount.fetch_add(1);
    std::lock_guard<std::mutex> g(FTableLock);
    if (n >= FPageTable.size()) {
        const size_t size = size_t(n) + FGrowthPages;
        FFile.SetSize(uint64_t(size) * FPageSize, FFileName);
        FPageTable.resize(size, 0);
    }
    return n;
}

void TPagedStorage::SetTableEntry(uint32_t pageNo, int32_t type)
{
    std::lock_guard<std::mutex> g(FTableLock);
    if (pageNo >= FPageTable.size())
        FPageTable.resize(size_t(pageNo) + 1, 0);
    FPageTable[pageNo] = type;
}

int32_t TPagedStorage::PageTableEntry(uint32_t pageNo) const
{
    std::lock_guard<std::mutex> g(FTableLock);
    return pageNo < FPageTable.size() ? FPageTable[pageNo] : 0;
}

int64_t TPagedStorage::FirstPageNotOfType(const std::vector<uint32_t>& pages, int16_t type) const
{
    std::lock_guard<std::mutex> g(FTableLock);
    for (uint32_t p : pages)
        if (p >= FPageTable.size() || FPageTable[p] != type)
            return p;
    return -1;
}

void TPagedStorage::AddFreePage(uint32_t pageNo)
{
    std::lock_guard<std::mutex> g(FFreeLock);
    FFreePages.push_back(pageNo);
}

void TPagedStorage::KeepOffFreeList(const std::vector<uint32_t>& pages)
{
    if (pages.empty())
        return;
    std::vector<uint32_t> sorted(pages);
    std::sort(sorted.begin(), sorted.end());
    std::lock_guard<std::mutex> g(FFreeLock);
    FFreePages.erase(std::remove_if(FFreePages.begin(), FFreePages.end(),
                                    [&](uint32_t p) { return std::binary_search(sorted.begin(), sorted.end(), p); }),
                     FFreePages.end());
}

void TPagedStorage::SyncFolder()
{
    FFolderSyncPending = false;
    FFolder.SyncFolder(FFileName);
}

void TPagedStorage::CheckUsable() const
{
    if (FBroken)
        throw EStorageError("The storage file " + FFileName +
                            " must be reopened: a commit failed after its journal was written");
}

// ---- recovery and the page map -------------------------------------------

uint32_t TPagedStorage::PageCountLimit() const
{
    return FPageCount.load();
}

void TPagedStorage::Recover()
{
    const std::string dir = FolderOf(FFileName);
    std::vector<std::string> journals;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string path = dir + "/" + e->d_name;
            const std::string cmp = FFileName.find('/') == std::string::npos ? std::string(e->d_name) : path;
            if (IsJournalFileName(FFileName, cmp))
                journals.push_back(cmp);
        }
        ::closedir(d);
    }
    std::sort(journals.begin(), journals.end());

    // A damaged journal past its commit point raises here, and every
    // journal stays for the next attempt.
    bool replayed = false;
    for (const std::string& j : journals)
        replayed |= ReplayJournal(j);
    if (replayed) {
        Fault(ssRecoveryReplayed);
        FFile.Sync(FFileName);
        Fault(ssRecoveryFlushed);
    }
    if (!journals.empty()) {
        for (const std::string& j : journals)
            StorageFileSystem().Unlink(j.c_str());
        SyncFolder();
    }
    if (replayed || !LoadPageMap(FIdentity))
        RebuildPageMap();
}

void TPagedStorage::JournalDamaged(const std::string& journal, const std::string& why) const
{
    throw EStorageError("The storage file " + FFileName + " cannot be opened: its journal " + journal +
                        " holds a committed change but is damaged (" + why +
                        "). The journal is kept; restore the file from a backup or move the journal away.");
}

// Copies a committed journal into the storage file; false (nothing written)
// when the journal never reached its commit point. Raises, writing nothing,
// when a journal past its commit point is damaged.
bool TPagedStorage::ReplayJournal(const std::string& journal)
{
    TFileHandle file = TFileHandle::Open(journal, O_RDONLY, 0);
    if (!file.IsOpen())
        return false;
    const uint64_t size = file.Size();
    TJournalHeader h{};
    if (size < sizeof h || !file.ReadFully(&h, sizeof h, 0) || h.PageType != ptJournalHeader)
        return false; // no header: the commit never happened
    if (!JournalHeaderIntact(h))
        JournalDamaged(journal, "its header fails its checksum");
    if (h.PageCount == 0 || uint64_t(h.PageCount) * FPageSize > size)
        JournalDamaged(journal, Fmt("it holds %llu bytes, its header counts %u pages of %u bytes",
                                    static_cast<unsigned long long>(size), h.PageCount, FPageSize));

    // First check every image, so that a damaged journal changes nothing; a
    // transaction can place pages at most this far out.
    const uint64_t limit = uint64_t(FPageCount.load()) + h.PageCount + FGrowthPages;
    const uint32_t images = h.PageCount - 1;
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[size_t(CopyChunkPages) * FPageSize]);
    uint64_t sum = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (uint32_t first = 0; first < images; first += CopyChunkPages) {
            const uint32_t n = std::min(CopyChunkPages, images - first);
            file.ReadOrFail(chunk.get(), size_t(n) * FPageSize, uint64_t(first + 1) * FPageSize);
            for (uint32_t i = 0; i < n; ++i) {
                const uint8_t* img = chunk.get() + size_t(i) * FPageSize;
                uint32_t pageNo;
                std::memcpy(&pageNo, img + offsetof(TPageHeader, PageNo), 4);
                if (pass == 0) {
                    sum = FoldImageChecksum(sum, JournalChecksum(img, FPageSize, first + i));
                    if (pageNo == 0 || pageNo >= limit)
                        JournalDamaged(journal, Fmt("image %u names page %u", first + i, pageNo));
                    continue;
                }
                if (pageNo >= FPageCount.load()) {
                    FFile.SetSize(uint64_t(pageNo + 1) * FPageSize, FFileName);
                    FPageCount = pageNo + 1;
                    std::lock_guard<std::mutex> g(FTableLock);
                    FPageTable.resize(size_t(pageNo) + 1, 0);
                }
                FFile.WriteFully(img, FPageSize, uint64_t(pageNo) * FPageSize);
            }
        }
        if (pass == 0 && sum != h.ImageSum)
            JournalDamaged(journal, "its page images fail their checksum");
    }
    return true;
}

void TPagedStorage::RebuildPageMap()
{
    {
        std::lock_guard<std::mutex> g(FFreeLock);
        FFreePages.clear();
    }
    SetTableEntry(0, -1);
    const uint32_t count = FPageCount.load();
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[size_t(CopyChunkPages) * FPageSize]);
    std::unique_ptr<uint8_t[]> scratch(new uint8_t[FPageSize]);
    for (uint32_t first = 1; first < count; first += CopyChunkPages) {
        const uint32_t n = std::min(CopyChunkPages, count - first);
        FFile.ReadOrFail(chunk.get(), size_t(n) * FPageSize, uint64_t(first) * FPageSize);
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* page = chunk.get() + size_t(i) * FPageSize;
            int16_t type;
            std::memcpy(&type, page, 2);
            SetTableEntry(first + i, type);
            PageLoaded(page, scratch.get(), first + i, type);
        }
    }
    StorageFileSystem().Unlink(PageMapFileName(FFileName).c_str());
}

bool TPagedStorage::LoadPageMap(const TGUID& identity)
{
    const std::string name = PageMapFileName(FFileName);
    TFileHandle file = TFileHandle::Open(name, O_RDONLY, 0);
    if (!file.IsOpen())
        return false;
    const uint32_t count = FPageCount.load();
    std::vector<int32_t> table;
    bool valid = false;
    try {
        TPageMapHeader h;
        if (file.ReadFully(&h, sizeof h, 0) && h.TableBytes + sizeof h == file.Size() && h.Identity == identity &&
            h.TableBytes >= uint64_t(count) * 4) {
            table.resize(count);
            valid = file.ReadFully(table.data(), size_t(count) * 4, sizeof h) && table[0] == -1;
            for (uint32_t n = 1; valid && n < count; ++n)
                valid = table[n] >= -32768 && table[n] <= 32767 && IsPageTypeRegistered(table[n]);
        }
    } catch (const Exception&) {
        valid = false;
    }
    file.Close();
    StorageFileSystem().Unlink(name.c_str());
    if (!valid)
        return false;
    {
        std::lock_guard<std::mutex> g(FTableLock);
        std::copy(table.begin(), table.end(), FPageTable.begin());
    }
    {
        std::lock_guard<std::mutex> g(FFreeLock);
        FFreePages.clear();
    }
    std::unique_ptr<uint8_t[]> scratch(new uint8_t[FPageSize]);
    for (uint32_t n = 1; n < count; ++n)
        PageLoaded(nullptr, scratch.get(), n, static_cast<int16_t>(table[n]));
    return true;
}

void TPagedStorage::SavePageMap()
{
    const std::string temp = PageMapTempFileName(FFileName);
    const std::string name = PageMapFileName(FFileName);
    std::vector<int32_t> table;
    {
        std::lock_guard<std::mutex> g(FTableLock);
        table = FPageTable;
    }
    TPageMapHeader h{uint64_t(table.size()) * 4, FIdentity};
    {
        TFileHandle file = TFileHandle::Open(temp, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (!file.IsOpen())
            RaiseLastOSError("Cannot create file " + temp);
        try {
            file.WriteFully(&h, sizeof h, 0);
            file.WriteFully(table.data(), table.size() * 4, sizeof h);
            file.Sync(temp);
        } catch (...) {
            file.Close();
            StorageFileSystem().Unlink(temp.c_str());
            throw;
        }
    }
    if (StorageFileSystem().Rename(temp.c_str(), name.c_str()) != 0) {
        const int err = errno;
        StorageFileSystem().Unlink(temp.c_str());
        throw EOSError(err, "Cannot rename " + temp);
    }
}

void TPagedStorage::PageLoaded(const uint8_t*, uint8_t*, uint32_t pageNo, int16_t pageType)
{
    if (pageType == ptFree)
        AddFreePage(pageNo);
}

void TPagedStorage::FreePage(uint32_t pageNo, int16_t pageType)
{
    PageChanged(pageNo, pageType);
}

void TPagedStorage::PageChanged(uint32_t pageNo, int16_t pageType)
{
    SetTableEntry(pageNo, pageType);
    if (pageType == ptFree)
        AddFreePage(pageNo);
}

void TPagedStorage::TransactionEnded(TStorageTransaction*, bool)
{
}

// ---- pages -----------------------------------------------------------------

void TPagedStorage::ReadCommittedPage(uint32_t pageNo, uint8_t* buffer)
{
    ReadCommittedBytes(buffer, FPageSize, uint64_t(pageNo) * FPageSize);
}

inline void TPagedStorage::ReadCommittedBytes(void* buf, size_t count, uint64_t offset)
{
    const uint64_t version = FFileVersion.load(std::memory_order_acquire);
    // One system call in the common case; a short or failed read goes the
    // long way.
    if ((version & 1) == 0) {
        TStorageFileSystem* layer = ReplacedFileSystem();
        const ssize_t got = layer ? layer->PRead(FFile.Fd(), buf, count, off_t(offset))
                                  : ::pread(FFile.Fd(), buf, count, off_t(offset));
        if (got == ssize_t(count) || FFile.ReadFully(buf, count, offset)) {
            // The bytes read come before the second look at the version.
            std::atomic_thread_fence(std::memory_order_acquire);
            if (FFileVersion.load(std::memory_order_relaxed) == version)
                return;
        }
    }
    std::shared_lock<std::shared_mutex> g(FFileLock);
    FFile.ReadOrFail(buf, count, offset);
}

TStorageTransaction* TPagedStorage::BeginTransaction(uint32_t)
{
    CheckUsable();
    const uint32_t number = ++FTransactionCounter;
    const size_t cachePages = std::max<size_t>(FCacheSize / FPageSize, MinWriteBackPages);
    auto t = std::make_unique<TStorageTransaction>(FPageSize, number, JournalFileName(FFileName, number), cachePages,
                                                   FSpareJournal.get());
    TStorageTransaction* result = t.get();
    std::lock_guard<std::mutex> g(FTransactionsLock);
    FTransactions.push_back(std::move(t));
    return result;
}

uint32_t TPagedStorage::AllocPage(TStorageTransaction* transaction, int16_t pageType, uint32_t& pageNo, TPageRef& page,
                                  uint32_t owner, uint16_t kind)
{
    CheckUsable();
    bool reused = false;
    {
        std::lock_guard<std::mutex> g(FFreeLock);
        if (!FFreePages.empty()) {
            pageNo = FFreePages.back();
            FFreePages.pop_back();
            reused = true;
        }
    }
    if (!reused)
        pageNo = AppendPage();
    SetTableEntry(pageNo, pageType);
    page.reset(new TPageHolder(pageNo, FPageSize, true));
    TPageHeader& h = page->Header();
    h.PageType = pageType;
    h.Kind = kind;
    h.PageNo = pageNo;
    h.Owner = owner;
    h.Next = 0;
    std::lock_guard<std::mutex> g(transaction->Lock);
    transaction->NewPages.push_back(pageNo);
    const uint32_t pos = transaction->AddPage(pageNo);
    transaction->PutImage(pos, page->Data());
    return pos;
}

TPageRef TPagedStorage::AcquirePage(TStorageTransaction* transaction, uint32_t pageNo)
{
    if (pageNo == 0 || pageNo >= FPageCount.load())
        throw EStorageError(Fmt("Page %u lies outside the storage file %s", pageNo, FFileName.c_str()));
    TPageRef page(new TPageHolder(pageNo, FPageSize, false)); // filled whole below
    if (transaction) {
        std::lock_guard<std::mutex> g(transaction->Lock);
        uint32_t pos;
        if (transaction->Find(pageNo, pos)) {
            transaction->GetImage(pos, page->Data());
            return page;
        }
    }
    ReadCommittedPage(pageNo, page->Data());
    return page;
}

void TPagedStorage::WritePage(TStorageTransaction* transaction, TPageHolder& page)
{
    CheckUsable();
    {
        std::lock_guard<std::mutex> g(transaction->Lock);
        if (transaction->Committing)
            throw EStorageError("The transaction is being committed");
        const uint32_t pos = transaction->AddPage(page.FPageNo);
        transaction->PutImage(pos, page.Data());
        page.FModified = true;
    }
    PageWritten(transaction, page);
}

void TPagedStorage::PageWritten(TStorageTransaction*, const TPageHolder&)
{
}

void TPagedStorage::DeletePage(TStorageTransaction* transaction, TPageHolder& page)
{
    page.Header().PageType = ptFree;
    WritePage(transaction, page);
}

void TPagedStorage::ReadDataRun(TStorageTransaction* transaction, uint32_t first, uint32_t pages, uint32_t offset,
                                uint8_t* dest, uint64_t count)
{
    if (first == 0 || uint64_t(first) + pages > FPageCount.load())
        throw EStorageError(Fmt("Page %u lies outside the storage file %s", first, FFileName.c_str()));
    if (!transaction)
        ReadCommittedRun(first, first, pages, offset, dest, count);
    else
        ReadTransactionRun(transaction, first, pages, offset, dest, count);
}

void TPagedStorage::ReadTransactionRun(TStorageTransaction* transaction, uint32_t first, uint32_t pages,
                                       uint32_t offset, uint8_t* dest, uint64_t count)
{
    const uint32_t dataBytes = DataBytesPerPage(FPageSize);
    // Under one lock: the pages the transaction holds come from its images,
    // the runs of others from the file.
    std::lock_guard<std::mutex> g(transaction->Lock);
    for (uint32_t i = 0; i < pages && count > 0;) {
        uint32_t pos = 0;
        uint32_t j = i;
        while (j < pages && !transaction->Find(first + j, pos))
            ++j;
        const uint64_t n = std::min<uint64_t>(count, uint64_t(j > i ? j - i : 1) * dataBytes - offset);
        if (j > i) {
            ReadCommittedRun(first, first + i, j - i, offset, dest, n);
            i = j;
        } else {
            const uint8_t* image = transaction->Image(pos);
            TPageHeader h;
            std::memcpy(&h, image, sizeof h);
            CheckDataHeader(h, first + i, first);
            std::memcpy(dest, image + PageHeaderSize + offset, size_t(n));
            ++i;
        }
        dest += n;
        count -= n;
        offset = 0;
    }
}

void TPagedStorage::DataPageDamaged(uint32_t pageNo) const
{
    throw EStorageError(
        Fmt("Page %u of the storage file %s is not the data page its stream lists", pageNo, FFileName.c_str()));
}

inline void TPagedStorage::ReadCommittedRun(uint32_t runFirst, uint32_t first, uint32_t pages, uint32_t offset,
                                            uint8_t* dest, uint64_t count)
{
    // Consecutive pages hold their stream bytes back to back, each after
    // its header: the read is one run of the file, from the wanted byte
    // (from the first page's header when the run began on an earlier page,
    // so that it is checked too; the offset is then 0). Bytes inside one
    // page go straight to the destination, and so do those of two or three
    // pages, scattered with the headers on the way going to a small array
    // (this costs less than a plain read and a copy); another short run is
    // read whole into a local buffer; a long one scatters straight to its
    // destination like two or three pages.
    const uint32_t dataBytes = DataBytesPerPage(FPageSize);
    const bool firstHeader = first > runFirst;
    const uint64_t firstTake = std::min<uint64_t>(count, dataBytes - offset);
    const uint64_t start = uint64_t(first) * FPageSize + (firstHeader ? 0 : PageHeaderSize + offset);
    if (!firstHeader && count == firstTake) {
        ReadCommittedBytes(dest, size_t(count), start);
        return;
    }
    const uint64_t headers = DataPagesFor(count - firstTake, FPageSize) + (firstHeader ? 1 : 0);
    const uint64_t span = count + uint64_t(PageHeaderSize) * headers;
    // Two or three pages: one scattered read straight to the destination,
    // the headers on the way to a small array, when no commit's copy meets it.
    constexpr uint32_t DirectHeaders = 2;
    if (headers <= DirectHeaders) {
        TPageHeader heads[DirectHeaders];
        iovec iov[2 * DirectHeaders + 1];
        int n = 0;
        uint32_t k = 0;
        uint8_t* to = dest;
        uint32_t skip = offset;
        for (uint64_t left = count; left > 0; ++k) {
            if (k > 0 || firstHeader)
                iov[n++] = {&heads[k - (firstHeader ? 0 : 1)], PageHeaderSize};
            const uint64_t take = std::min<uint64_t>(left, dataBytes - skip);
            iov[n++] = {to, size_t(take)};
            to += take;
            left -= take;
            skip = 0;
        }
        const uint64_t version = FFileVersion.load(std::memory_order_acquire);
        TStorageFileSystem* layer = ReplacedFileSystem();
        if ((version & 1) == 0 && (layer ? layer->PReadV(FFile.Fd(), iov, n, off_t(start))
                                         : ::preadv(FFile.Fd(), iov, n, off_t(start))) == ssize_t(span)) {
            std::atomic_thread_fence(std::memory_order_acquire);
            if (FFileVersion.load(std::memory_order_relaxed) == version) {
                for (uint32_t i = firstHeader ? 0 : 1; i < k; ++i)
                    CheckDataHeader(heads[i - (firstHeader ? 0 : 1)], first + i, runFirst);
                return;
            }
        }
    }
    ReadCommittedSpan(runFirst, first, pages, offset, dest, count, start, span);
}

// The committed run the lock-free scattered read did not take: a short one
// read whole into a local buffer, a long one scattered under the file lock.
// Out of line, so that the common read's code stays short.
void TPagedStorage::ReadCommittedSpan(uint32_t runFirst, uint32_t first, uint32_t pages, uint32_t offset, uint8_t* dest,
                                      uint64_t count, uint64_t start, uint64_t span)
{
    const uint32_t dataBytes = DataBytesPerPage(FPageSize);
    const bool firstHeader = first > runFirst;
    constexpr size_t ShortRun = 16384;
    if (span <= ShortRun) {
        alignas(64) uint8_t local[ShortRun];
        ReadCommittedBytes(local, size_t(span), start);
        const uint8_t* p = local;
        for (uint32_t i = 0; count > 0; ++i) {
            if (i > 0 || firstHeader) {
                TPageHeader h;
                std::memcpy(&h, p, sizeof h);
                CheckDataHeader(h, first + i, runFirst);
                p += PageHeaderSize;
            }
            const uint64_t take = std::min<uint64_t>(count, dataBytes - offset);
            std::memcpy(dest, p, size_t(take));
            p += take;
            dest += take;
            count -= take;
            offset = 0;
        }
        return;
    }
    constexpr uint32_t ChunkPages = 64;
    TPageHeader headerBuf[ChunkPages];
    iovec iov[2 * ChunkPages];
    std::shared_lock<std::shared_mutex> g(FFileLock);
    uint64_t position = start;
    for (uint32_t done = 0; done < pages && count > 0;) {
        size_t n = 0;
        uint32_t k = 0;
        const uint64_t from = position;
        for (; k < ChunkPages && done + k < pages && count > 0; ++k) {
            if (done + k > 0 || firstHeader) {
                iov[n++] = {&headerBuf[k], PageHeaderSize};
                position += PageHeaderSize;
            }
            const uint64_t take = std::min<uint64_t>(count, dataBytes - offset);
            iov[n++] = {dest, size_t(take)};
            dest += take;
            count -= take;
            position += take;
            offset = 0;
        }
        FFile.Transfer(iov, n, from, false);
        for (uint32_t i = 0; i < k; ++i)
            if (done + i > 0 || firstHeader)
                CheckDataHeader(headerBuf[i], first + done + i, runFirst);
        done += k;
    }
}

// ---- commit ----------------------------------------------------------------

void TPagedStorage::CommitTransaction(TStorageTransaction* transaction, bool notify)
{
    std::vector<int16_t> types;
    std::unique_lock<std::mutex> serial(FCommitLock);
    TStorageTransaction& t = *transaction;
    std::unique_lock<std::mutex> tg(t.Lock);
    t.Committing = true;
    const uint32_t count = static_cast<uint32_t>(t.Pages.size());
    if (count > 0) {
        CheckUsable();
        // Up to the flushed header nothing has reached the storage file: a
        // failure drops the transaction.
        try {
            t.FlushCache(true);
            // Long enough for the header's count (usually it is already; a
            // reused journal may be longer, and cutting it would cost a
            // truncation: recovery ignores what lies past the count).
            if (t.Journal.Size() < uint64_t(count + 1) * FPageSize)
                t.Journal.SetSize(uint64_t(count + 1) * FPageSize, t.JournalName);
            t.Journal.Sync(t.JournalName);
            Fault(ssJournalFlushed);
            std::unique_ptr<uint8_t[]> header(new uint8_t[FPageSize]);
            FormatJournalHeader(header.get(), FPageSize, count + 1, t.ImageSum());
            t.Journal.WriteFully(header.get(), FPageSize, 0);
            Fault(ssJournalHeaderWritten);
            t.Journal.Sync(t.JournalName);
            SyncFolder();
            Fault(ssJournalHeaderFlushed);
        } catch (...) {
            tg.unlock();
            serial.unlock();
            FinishTransaction(transaction, false);
            throw;
        }
        // From here the journal holds the commit: a failure leaves it for
        // the recovery of the next open.
        try {
            types = t.Types;
            std::vector<uint8_t> buffer;
            std::unique_lock<std::shared_mutex> fg(FFileLock);
            // Readers without the lock see the copy begin and end.
            FFileVersion.fetch_add(1, std::memory_order_seq_cst);
            struct TCopied {
                std::atomic<uint64_t>& Version;
                ~TCopied() { Version.fetch_add(1, std::memory_order_release); }
            } copied{FFileVersion};
            // Runs of positions whose pages follow each other go in one copy.
            uint32_t i = 0;
            while (i < count) {
                uint32_t j = i + 1;
                while (j < count && t.Pages[j] == t.Pages[i] + (j - i))
                    ++j;
                CopyRange(t.Journal, uint64_t(i + 1) * FPageSize, FFile, uint64_t(t.Pages[i]) * FPageSize,
                          size_t(j - i) * FPageSize, buffer);
                if (i == 0)
                    Fault(ssFirstPageCopied);
                i = j;
            }
            Fault(ssPagesCopied);
            FFile.Sync(FFileName);
            Fault(ssStorageFlushed);
        } catch (...) {
            FBroken = true;
            t.CloseJournal(false);
            tg.unlock();
            serial.unlock();
            FinishTransaction(transaction, true);
            throw;
        }
        // The journal's header is cleared and flushed before anything else
        // is written (the storage file by the next commit, or this file by
        // the next transaction that takes it), so recovery never replays it
        // again nor meets its old header over new images. Keeping the file
        // spares a delete that frees its blocks and the next journal's
        // allocation of new ones.
        try {
            std::unique_ptr<uint8_t[]> cleared(new uint8_t[FPageSize]());
            t.Journal.WriteFully(cleared.get(), FPageSize, 0);
            t.Journal.Sync(t.JournalName);
            FSpareJournal->Put(std::move(t.Journal), t.JournalName);
        } catch (...) {
            // The commit holds; a journal that came back would only write
            // what the file holds until the next commit syncs the folder.
            t.CloseJournal(true);
            FFolderSyncPending = true;
        }
        Fault(ssJournalCleared);
    }
    tg.unlock();
    serial.unlock();
    struct TFinish {
        TPagedStorage* s;
        TStorageTransaction* t;
        ~TFinish() { s->FinishTransaction(t, true); }
    } finish{this, transaction};
    if (notify)
        for (uint32_t i = 0; i < count; ++i)
            FreePage(t.Pages[i], types[i]);
}

void TPagedStorage::RollbackTransaction(TStorageTransaction* transaction)
{
    FinishTransaction(transaction, false);
}

void TPagedStorage::FinishTransaction(TStorageTransaction* transaction, bool committed)
{
    if (!committed) {
        transaction->CloseJournal(true);
        // Pages handed out to the transaction were never written: free
        // again, the first one handed out on top.
        for (auto it = transaction->NewPages.rbegin(); it != transaction->NewPages.rend(); ++it) {
            SetTableEntry(*it, ptFree);
            AddFreePage(*it);
        }
    }
    TransactionEnded(transaction, committed);
    std::lock_guard<std::mutex> g(FTransactionsLock);
    auto it =
        std::find_if(FTransactions.begin(), FTransactions.end(), [&](const auto& p) { return p.get() == transaction; });
    if (it != FTransactions.end())
        FTransactions.erase(it);
}
