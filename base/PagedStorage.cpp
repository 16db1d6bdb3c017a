/*
 * Keeps fixed-size pages in one locked file and changes them through transactions that gather new
 * page images and copy them in at commit. AllocPage and WritePage put images into a transaction's
 * cache, which spills into its journal file; commit completes and flushes the journal, copies it
 * over the storage file and deletes it. Opening replays complete journals left in the folder, then
 * fills the table of page types and the free list, from a saved map whose identity matches the
 * file header or else by reading the pages. Commit or rollback ends a transaction, and its pointer
 * is invalid afterwards.
 */
#include "base/PagedStorage.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <unordered_map>

#include <QtGlobal>

#include "platform/Paths.h"

namespace {

// ---- page type registry ----------------------------------------------------

std::mutex& RegistryLock()
{
    // A function-local static is built on first use, so types can be registered from other static
    // initialisers whatever order they run in.
    static std::mutex lock;
    return lock;
}

// Page type + 32768 -> cache mode; -1 marks an unregistered type.
std::vector<int>& Registry()
{
    static std::vector<int> modes = [] {
        // One slot for each int16_t value: type -32768 lands at index 0, type 4 at 32772 and type
        // 32767 at 65535.
        std::vector<int> m(65536, -1);
        for (int t : {0, 4, 5, 6, 10, 11})
            m[t + 32768] = 1;
        return m;
    }();
    return modes;
}

// Atomic, so that the hook can be set or cleared while other threads commit.
std::atomic<TStorageFaultHook> GFaultHook{nullptr};

void Fault(TStorageStep step)
{
    // Loads the hook once, so the pointer tested is the pointer called even if SetStorageFaultHook
    // clears it in between.
    if (TStorageFaultHook hook = GFaultHook.load())
        hook(step);
}

std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* format, ...)
{
    // Longer text is cut to 1023 characters; vsnprintf still ends it with a zero.
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return buf;
}

// ---- whole transfers -------------------------------------------------------

// Reads exactly count bytes; false on a short read (end of file).
bool ReadFully(int fd, void* buf, size_t count, uint64_t offset)
{
    auto* p = static_cast<uint8_t*>(buf);
    while (count > 0) {
        // pread may return fewer bytes than asked, so pointer, count and offset advance together
        // until the request is met. It leaves the descriptor's own position alone, which lets
        // threads share one descriptor.
        ssize_t n = ::pread(fd, p, count, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            RaiseLastOSError("Error on read operation");
        }
        if (n == 0)
            return false;
        p += n;
        count -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

// For callers that cannot use a partial result: an early end of file becomes an exception instead
// of a false return.
void ReadPagesOrFail(int fd, void* buf, size_t count, uint64_t offset)
{
    if (!ReadFully(fd, buf, count, offset))
        throw EStorageError("Error on read operation");
}

void WriteFully(int fd, const void* buf, size_t count, uint64_t offset)
{
    auto* p = static_cast<const uint8_t*>(buf);
    while (count > 0) {
        ssize_t n = ::pwrite(fd, p, count, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            RaiseLastOSError("Error on write operation");
        }
        // No progress without an error would otherwise keep this loop running forever.
        if (n == 0)
            throw EStorageError("Error on write operation");
        p += n;
        count -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
}

// Moves the buffers one after the other from offset: a write, or a read
// that must fill them all.
void TransferVector(int fd, std::vector<iovec>& iov, uint64_t offset, bool write)
{
    size_t first = 0;
    while (first < iov.size()) {
        // The system takes at most IOV_MAX buffers per call, and a long run of journal positions
        // can exceed that, so the list is sent in slices.
        const int cnt = static_cast<int>(std::min<size_t>(iov.size() - first, IOV_MAX));
        ssize_t n = write ? ::pwritev(fd, iov.data() + first, cnt, static_cast<off_t>(offset))
                          : ::preadv(fd, iov.data() + first, cnt, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            RaiseLastOSError(write ? "Error on write operation" : "Error on read operation");
        }
        if (n == 0)
            throw EStorageError(write ? "Error on write operation" : "Error on read operation");
        offset += static_cast<uint64_t>(n);
        // Step over what was moved, finishing a partly moved buffer.
        size_t done = static_cast<size_t>(n);
        // With two buffers of 4096 bytes and n = 5000, the first is passed over and the second
        // moves on by 904 bytes with 3192 left. This edits the caller's list, which has to be
        // rebuilt before it is used again.
        while (done > 0 && first < iov.size()) {
            if (done >= iov[first].iov_len) {
                done -= iov[first].iov_len;
                ++first;
            } else {
                iov[first].iov_base = static_cast<uint8_t*>(iov[first].iov_base) + done;
                iov[first].iov_len -= done;
                done = 0;
            }
        }
    }
}

void WriteVector(int fd, std::vector<iovec>& iov, uint64_t offset) { TransferVector(fd, iov, offset, true); }

// Copies bytes between files inside the system where it can, else through a buffer.
void CopyRange(int from, uint64_t fromOffset, int to, uint64_t toOffset, size_t count)
{
    while (count > 0) {
        // The system call advances these two copies itself. The real offsets move by n at the end
        // of the loop, so that both ways of copying share the same bookkeeping.
        loff_t in = static_cast<loff_t>(fromOffset), out = static_cast<loff_t>(toOffset);
        ssize_t n = ::copy_file_range(from, &in, to, &out, count, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // These errors mean the kernel or the file system cannot copy between these files
        // directly. One chunk of at most 1 MiB goes through memory, then the loop tries the direct
        // way again for the rest.
        if (n < 0 && (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP)) {
            const size_t chunk = std::min<size_t>(count, 1 << 20);
            std::unique_ptr<uint8_t[]> buf(new uint8_t[chunk]);
            ReadPagesOrFail(from, buf.get(), chunk, fromOffset);
            WriteFully(to, buf.get(), chunk, toOffset);
            n = static_cast<ssize_t>(chunk);
        } else if (n < 0) {
            RaiseLastOSError("Error on write operation");
        } else if (n == 0) {
            // Zero means the source ended before count bytes were copied, so the pages to be
            // copied are not all there.
            throw EStorageError("Error on read operation");
        }
        fromOffset += static_cast<uint64_t>(n);
        toOffset += static_cast<uint64_t>(n);
        count -= static_cast<size_t>(n);
    }
}

// fdatasync also flushes the metadata needed to read the data back, such as a changed file size,
// so one call covers a file that has just been extended.
void SyncData(int fd, const std::string& what)
{
    while (::fdatasync(fd) != 0) {
        if (errno != EINTR)
            RaiseLastOSError("Cannot flush " + what);
    }
}

// Works in both directions: it cuts a file that is too long and extends a short one with bytes
// that read as zeros.
void Truncate(int fd, uint64_t size, const std::string& what)
{
    while (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        if (errno != EINTR)
            RaiseLastOSError("Cannot set the size of " + what);
    }
}

// Takes the lock without waiting. On failure it closes fd itself before throwing, so the caller
// must not have stored the descriptor anywhere that would close it again. On success the lock
// lasts until the file is closed.
void LockExclusive(int fd, const std::string& fileName)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved at once, because close may overwrite errno.
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            throw EFOpenError("Cannot open file " + fileName + ": it is in use by another process");
        throw EOSError(err, "Cannot open file " + fileName);
    }
}

// The folder of a file, "." for a bare name.
std::string FolderOf(const std::string& fileName)
{
    const std::string dir = ExtractFileDir(fileName);
    return dir.empty() ? std::string(".") : dir;
}

// The most positions GetImage loads with one journal read. It lies well below MinWriteBackPages,
// so a whole run fits into a cache that has just been emptied.
constexpr uint32_t ReadAheadPages = 32;
// A transaction keeps at least this many of its latest page images in
// memory, so that a stream grown and then written keeps its new pages there.
constexpr size_t MinWriteBackPages = 1024;
// Pages handled per chunk when replaying, rebuilding the map or reading a data run; at 4096 bytes
// a page the chunk buffer takes 1 MiB.
constexpr uint32_t CopyChunkPages = 256;

} // namespace

// Registers a type once: a second call for the same number throws, also for the types the table
// starts with. The range test has to come first, since the number is used as an index.
void RegisterPageType(int pageType, int cacheMode)
{
    std::lock_guard<std::mutex> g(RegistryLock());
    auto& r = Registry();
    if (pageType < -32768 || pageType > 32767 || r[pageType + 32768] != -1)
        throw EInvalidStoragePageType(Fmt("Invalid page type %d", pageType));
    r[pageType + 32768] = cacheMode;
}

// Answers false for a number outside the int16_t range instead of throwing, so it can be asked
// about values read from a file.
bool IsPageTypeRegistered(int pageType)
{
    if (pageType < -32768 || pageType > 32767)
        return false;
    std::lock_guard<std::mutex> g(RegistryLock());
    return Registry()[pageType + 32768] != -1;
}

void SetStorageFaultHook(TStorageFaultHook hook) { GFaultHook.store(hook); }

// The buffer starts zeroed, so the bytes of a new page that AllocPage does not fill reach the
// journal as zeros.
TPageHolder::TPageHolder(uint32_t pageNo, uint32_t pageSize)
    : FPageNo(pageNo), FBuffer(new uint8_t[pageSize]())
{
}

// ---- transaction ---------------------------------------------------------

// The pages a transaction changed: each has a position in its journal (image
// at (position + 1) x P). The latest images are kept in a bounded write-back
// cache and reach the journal in runs; every position always has an image,
// in the cache or in the journal.
class TStorageTransaction {
public:
    // Creates no file: the journal is made at the first flush of dirty images, so a transaction
    // that changes nothing leaves no trace on disk.
    TStorageTransaction(TPagedStorage& storage, uint32_t number, size_t cacheLimit)
        : Storage(storage), Number(number), JournalName(JournalFileName(storage.FileName(), number)),
          CacheLimit(cacheLimit)
    {
    }
    // Closes the journal but does not delete it. After a commit that failed while copying, the
    // file has to remain for recovery.
    ~TStorageTransaction()
    {
        if (JournalFd >= 0)
            ::close(JournalFd);
    }

    // Returns the page's position, adding one if the page is new here: pages 9, 4 and 9 again get
    // positions 0, 1 and 0. The caller holds Lock and must follow with PutImage, or the new
    // position would have no image.
    uint32_t AddPage(uint32_t pageNo)
    {
        auto [it, added] = Positions.try_emplace(pageNo, static_cast<uint32_t>(Pages.size()));
        if (added) {
            Pages.push_back(pageNo);
            Types.push_back(ptFree);
        }
        return it->second;
    }

    // Leaves pos untouched when the page does not belong to the transaction.
    bool Find(uint32_t pageNo, uint32_t& pos) const
    {
        auto it = Positions.find(pageNo);
        if (it == Positions.end())
            return false;
        pos = it->second;
        return true;
    }

    // Replaces the image at a position that AddPage has returned; the caller holds Lock. The data
    // is copied, so the caller's buffer may change afterwards.
    void PutImage(uint32_t pos, const uint8_t* data)
    {
        const uint32_t p = Storage.PageSize();
        auto it = Cache.find(pos);
        if (it == Cache.end()) {
            // A full cache is written out and emptied as a whole, not entry by entry, which lets
            // neighbouring positions reach the journal in one write.
            if (Cache.size() >= CacheLimit)
                FlushCache(true);
            it = Cache.emplace(pos, TCached{std::unique_ptr<uint8_t[]>(new uint8_t[p]), false}).first;
        }
        std::memcpy(it->second.Image.get(), data, p);
        it->second.Dirty = true;
        // A page begins with its two-byte type. Keeping it aside lets the commit report the types
        // without reading images back from the journal.
        std::memcpy(&Types[pos], data, sizeof(int16_t));
    }

    // Copies the latest image to dest; the caller holds Lock and passes a position that exists. A
    // miss can rely on an open journal, because an image leaves the cache only after it has been
    // written there.
    void GetImage(uint32_t pos, uint8_t* dest)
    {
        const uint32_t p = Storage.PageSize();
        auto it = Cache.find(pos);
        if (it == Cache.end()) {
            // Read ahead the following positions that are not cached.
            uint32_t n = 1;
            // The run stops at the first cached position, since that image may be newer than the
            // journal's copy and must not be replaced by it.
            while (n < ReadAheadPages && pos + n < Pages.size() && !Cache.count(pos + n))
                ++n;
            if (Cache.size() + n > CacheLimit)
                FlushCache(true);
            std::unique_ptr<uint8_t[]> run(new uint8_t[size_t(n) * p]);
            ReadPagesOrFail(JournalFd, run.get(), size_t(n) * p, uint64_t(pos + 1) * p);
            for (uint32_t i = 0; i < n; ++i) {
                std::unique_ptr<uint8_t[]> img(new uint8_t[p]);
                std::memcpy(img.get(), run.get() + size_t(i) * p, p);
                Cache.emplace(pos + i, TCached{std::move(img), false});
            }
            it = Cache.find(pos);
        }
        std::memcpy(dest, it->second.Image.get(), p);
    }

    // O_EXCL makes an existing file of this name an error instead of overwriting it, as it could
    // be a journal still waiting for recovery.
    void OpenJournal()
    {
        if (JournalFd >= 0)
            return;
        int fd = ::open(JournalName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            throw EOSError(errno, "Cannot create file " + JournalName);
        JournalFd = fd;
    }

    // Writes the dirty images to the journal, runs of positions at once.
    void FlushCache(bool drop)
    {
        const uint32_t p = Storage.PageSize();
        std::vector<uint32_t> dirty;
        // Only images newer than the journal are collected; if there are none, no journal file is
        // created.
        for (auto& [pos, c] : Cache)
            if (c.Dirty)
                dirty.push_back(pos);
        if (!dirty.empty()) {
            OpenJournal();
            std::sort(dirty.begin(), dirty.end());
            std::vector<iovec> iov;
            size_t i = 0;
            // Dirty positions 3, 4, 5 and 9 become two writes: three images at offset 4 x P and
            // one at 10 x P.
            while (i < dirty.size()) {
                size_t j = i;
                iov.clear();
                while (j < dirty.size() && dirty[j] == dirty[i] + (j - i)) {
                    iov.push_back({Cache[dirty[j]].Image.get(), p});
                    ++j;
                }
                WriteVector(JournalFd, iov, uint64_t(dirty[i] + 1) * p);
                i = j;
            }
            // Marked clean only after all writes succeeded, so an exception on the way leaves the
            // images cached and still dirty.
            for (uint32_t pos : dirty)
                Cache[pos].Dirty = false;
        }
        if (drop)
            Cache.clear();
    }

    // A cached image; Dirty means the journal lacks this version, so the entry must not be dropped
    // before it is written.
    struct TCached {
        std::unique_ptr<uint8_t[]> Image;
        bool Dirty;
    };

    TPagedStorage& Storage;
    // Guards the members below. The storage methods take it; the methods of this class expect it
    // to be held already.
    std::mutex Lock;
    std::unordered_map<uint32_t, uint32_t> Positions;  // page number -> position
    std::vector<uint32_t> Pages;                       // page numbers by position
    // Indexed like Pages; PutImage refreshes the entry with each image.
    std::vector<int16_t> Types;                        // latest page types by position
    std::vector<uint32_t> NewPages;                    // handed out to this transaction
    uint32_t Number;
    std::string JournalName;
    // -1 until the first flush, and again once a commit or rollback has closed the file.
    int JournalFd = -1;
    // Set under Lock when the commit starts; WritePage refuses further changes from then on.
    bool Committing = false;
    std::unordered_map<uint32_t, TCached> Cache;       // position -> image
    // Counted in pages, not bytes.
    size_t CacheLimit;
};

// ---- storage ---------------------------------------------------------------

TPagedStorage::TPagedStorage(const std::string& fileName, uint32_t growthPages, uint32_t cacheSize,
                             bool synchronous)
    : TPagedStorage(TDeferOpen{}, fileName, growthPages, cacheSize, synchronous)
{
    // The delegated constructor has already completed here, so if Open throws, the destructor
    // still runs and finds both handles at -1.
    Open();
}

// Leaves the file closed until Open is called. A growth of 0 becomes 1, because AppendPage must
// extend the file by at least the page it hands out.
TPagedStorage::TPagedStorage(TDeferOpen, const std::string& fileName, uint32_t growthPages,
                             uint32_t cacheSize, bool synchronous)
    : FFileName(fileName), FSynchronous(synchronous), FGrowthPages(growthPages ? growthPages : 1),
      FCacheSize(cacheSize)
{
}

TPagedStorage::~TPagedStorage()
{
    // Open failed or was not called, so there are no pages to save.
    if (FHandle < 0) {
        CloseFile();
        return;
    }
    {
        // Transactions still open are dropped together with their journals; nothing of them has
        // been copied into the storage file.
        std::lock_guard<std::mutex> g(FTransactionsLock);
        for (auto& t : FTransactions) {
            if (t->JournalFd >= 0) {
                ::close(t->JournalFd);
                t->JournalFd = -1;
                ::unlink(t->JournalName.c_str());
            }
        }
        FTransactions.clear();
    }
    // After a failed copy the pages may be half written. No map is saved then, and the journal
    // left behind completes the pages at the next open.
    if (!FBroken) {
        // Clean close: a new identity in page 0, then the page map under it.
        try {
            std::unique_ptr<uint8_t[]> page(new uint8_t[FPageSize]);
            ReadPagesOrFail(FHandle, page.get(), FPageSize, 0);
            // Each clean close draws a new identity, so a map from an earlier close cannot match
            // the header. The header is flushed before the map is written: if the program stops in
            // between, no map matches and the next open reads the pages instead.
            FIdentity = CreateGUID();
            std::memcpy(page.get() + offsetof(TStorageHeader, Identity), &FIdentity, sizeof FIdentity);
            WriteFully(FHandle, page.get(), FPageSize, 0);
            SyncData(FHandle, FFileName);
            SavePageMap();
            if (FFolderSyncPending)
                SyncFolder();
        } catch (const std::exception& e) {
            // An exception must not leave a destructor. A failure before the map is in place costs
            // only time, as the next open rebuilds it from the pages.
            qWarning("Storage file %s was not closed cleanly: %s", FFileName.c_str(), e.what());
        }
    }
    CloseFile();
}

// Closing the storage file also releases its lock. Both handles end at -1, so a second call does
// nothing.
void TPagedStorage::CloseFile() noexcept
{
    if (FHandle >= 0)
        ::close(FHandle);
    if (FFolderHandle >= 0)
        ::close(FFolderHandle);
    FHandle = FFolderHandle = -1;
}

void TPagedStorage::Open()
{
    try {
        const std::string dir = FolderOf(FFileName);
        // Opened first, because creating the file and recovering journals both flush the folder
        // through this handle.
        FFolderHandle = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (FFolderHandle < 0)
            throw EOSError(errno, "Cannot open folder " + dir);
        Initialize();
        struct stat st;
        // Any failure of stat leads to CreateFile, whose O_EXCL keeps it from overwriting a file
        // that does exist.
        if (::stat(FFileName.c_str(), &st) == 0)
            OpenFile();
        else
            CreateFile();
        // Free pages met in file order are handed out lowest first.
        std::lock_guard<std::mutex> g(FFreeLock);
        // AllocPage takes from the back, so the list is sorted downwards: free pages 3, 5 and 7
        // are stored as 7, 5, 3 and page 3 is handed out first.
        std::sort(FFreePages.begin(), FFreePages.end(), std::greater<uint32_t>());
    } catch (...) {
        CloseFile();
        throw;
    }
}

void TPagedStorage::Initialize() {}

// Must run before any page offset is computed; both CreateFile and OpenFile call it before they
// touch pages.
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
    // Uses the block size reported for the folder the file will live in; if that cannot be read,
    // 512 stands.
    if (::fstat(FFolderHandle, &st) == 0 && st.st_blksize > 0)
        sector = static_cast<uint32_t>(st.st_blksize);
    uint32_t p = ChoosePageSize(sector, static_cast<uint32_t>(::sysconf(_SC_PAGESIZE)));
    // Bounds the size first, then goes through its logarithm, so the result is a power of two that
    // the header can store as an exponent and OpenFile accepts.
    p = std::clamp<uint32_t>(p, 1u << MinPageSizeLog2, 1u << MaxPageSizeLog2);
    ComputeGeometry(1u << ::PageSizeLog2(p));

    int fd = ::open(FFileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw EFCreateError("Cannot create file " + FFileName + ": " + std::strerror(errno));
    LockExclusive(fd, FFileName);
    // Stored only once the lock is held: LockExclusive closes fd when it fails, and CloseFile
    // would otherwise close it a second time.
    FHandle = fd;

    // Claims page 0 for the header and grows the file. The entry -1 marks it as no ordinary page,
    // and LoadPageMap checks for that value.
    AppendPage();
    SetTableEntry(0, -1);
    FIdentity = TGUID{};
    std::unique_ptr<uint8_t[]> page(new uint8_t[FPageSize]);
    FormatHeaderPage(page.get(), FPageSize, FIdentity);
    WriteFully(FHandle, page.get(), FPageSize, 0);
    // The contents are flushed before the folder entry, so a name that survives a crash refers to
    // a file with a valid header.
    SyncData(FHandle, FFileName);
    SyncFolder();
}

void TPagedStorage::OpenFile()
{
    int fd = ::open(FFileName.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        throw EFOpenError("Cannot open file " + FFileName + ": " + std::strerror(errno));
    LockExclusive(fd, FFileName);
    FHandle = fd;

    struct stat st;
    if (::fstat(FHandle, &st) != 0)
        RaiseLastOSError("Cannot open file " + FFileName);
    TStorageHeader h;
    if (static_cast<uint64_t>(st.st_size) < sizeof h || !ReadFully(FHandle, &h, sizeof h, 0))
        throw EStorageError("The storage file " + FFileName + " is truncated");
    // The exponent is checked before it is used in a shift, and a file of another kind or version
    // is refused before anything in it is changed.
    if (h.PageType != 0xFFFF || h.Version != StorageFormatVersion ||
        std::memcmp(h.Magic, StorageMagic, sizeof h.Magic) != 0 || h.PageSizeLog2 < MinPageSizeLog2 ||
        h.PageSizeLog2 > MaxPageSizeLog2)
        throw EStorageError(FFileName + " is not a storage file");
    ComputeGeometry(1u << h.PageSizeLog2);
    // An incomplete page at the end is not counted: 20000 bytes at 4096 a page give 4 pages.
    const uint64_t pages = static_cast<uint64_t>(st.st_size) / FPageSize;
    if (pages == 0)
        throw EStorageError("The storage file " + FFileName + " is truncated");
    if (pages > 0xFFFFFFF0ull)
        throw EStorageError("The storage file " + FFileName + " is too large");
    FIdentity = h.Identity;
    FPageCount = static_cast<uint32_t>(pages);
    {
        std::lock_guard<std::mutex> g(FTableLock);
        // Zeros are placeholders; Recover fills in the real types from the saved map or from the
        // pages.
        FPageTable.assign(pages, 0);
        FPageTable[0] = -1;
    }
    Recover();
}

// Hands out the next page number. The atomic counter gives concurrent callers different numbers
// before the lock, and whichever gets the lock first extends the file if needed. With 100 pages in
// the table and a growth of 16, page 100 extends the file to 116 pages and the next 15 calls leave
// its size alone.
uint32_t TPagedStorage::AppendPage()
{
    const uint32_t n = FPageCount.fetch_add(1);
    std::lock_guard<std::mutex> g(FTableLock);
    if (n >= FPageTable.size()) {
        const size_t size = size_t(n) + FGrowthPages;
        Truncate(FHandle, uint64_t(size) * FPageSize, FFileName);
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

// A number past the end of the table gives 0, not an error.
int32_t TPagedStorage::PageTableEntry(uint32_t pageNo) const
{
    std::lock_guard<std::mutex> g(FTableLock);
    return pageNo < FPageTable.size() ? FPageTable[pageNo] : 0;
}

// Does not look for duplicates: a page added twice would be handed out to two owners, so callers
// must add it once each time it becomes free.
void TPagedStorage::AddFreePage(uint32_t pageNo)
{
    std::lock_guard<std::mutex> g(FFreeLock);
    FFreePages.push_back(pageNo);
}

// File creation, renaming and deletion last through a crash only after the folder itself is
// flushed; flushing the file does not cover its name.
void TPagedStorage::SyncFolder()
{
    FFolderSyncPending = false;
    while (::fsync(FFolderHandle) != 0) {
        if (errno != EINTR)
            RaiseLastOSError("Cannot flush the folder of " + FFileName);
    }
}

// Called before work that changes pages. After a failed copy the journal is the authority, and new
// commits on top of it would be overwritten when it is replayed.
void TPagedStorage::CheckUsable() const
{
    if (FBroken)
        throw EStorageError("The storage file " + FFileName +
                            " must be reopened: a commit failed after its journal was written");
}

// ---- recovery and the page map -------------------------------------------

uint32_t TPagedStorage::PageCountLimit() const { return FPageCount.load(); }

// Brings the file to the last completed commit, then loads the page types. The order matters:
// replayed pages are flushed before any journal is deleted, so a crash in between leaves the
// journals to be replayed once more, which writes the same pages again.
void TPagedStorage::Recover()
{
    const std::string dir = FolderOf(FFileName);
    std::vector<std::string> journals;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string path = dir + "/" + e->d_name;
            // For a bare file name the folder is ".", and a path such as "./x" would not begin
            // like the storage name, so the plain entry name is compared instead.
            const std::string cmp = FFileName.find('/') == std::string::npos ? std::string(e->d_name) : path;
            if (IsJournalFileName(FFileName, cmp))
                journals.push_back(cmp);
        }
        ::closedir(d);
    }
    std::sort(journals.begin(), journals.end());

    bool replayed = false;
    // The |= evaluates its right side each time, so a journal is still replayed when an earlier
    // one already was.
    for (const std::string& j : journals)
        replayed |= ReplayJournal(j);
    if (replayed) {
        Fault(ssRecoveryReplayed);
        SyncData(FHandle, FFileName);
        Fault(ssRecoveryFlushed);
    }
    if (!journals.empty()) {
        for (const std::string& j : journals)
            ::unlink(j.c_str());
        SyncFolder();
    }
    // A replay changes pages behind the saved map's back, so the map is then not even tried;
    // RebuildPageMap deletes it.
    if (replayed || !LoadPageMap(FIdentity))
        RebuildPageMap();
}

// Copies a complete journal into the storage file; false (and nothing
// written) when the journal is incomplete, of the wrong size or damaged.
bool TPagedStorage::ReplayJournal(const std::string& journal)
{
    int fd = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) < FPageSize)
        return false;
    TJournalHeader h;
    // The commit writes the header only after the images are flushed, so a valid one means they
    // are complete. PageCount includes the header page: three images give 4, and at 4096 bytes a
    // page the file must be 16384 bytes long.
    if (!ReadFully(fd, &h, sizeof h, 0) || h.PageType != ptJournalHeader || h.PageCount == 0 ||
        uint64_t(h.PageCount) * FPageSize != static_cast<uint64_t>(st.st_size))
        return false;

    // First check every image's page number, so that a damaged journal
    // changes nothing; a transaction can place pages at most this far out.
    const uint64_t limit = uint64_t(FPageCount.load()) + h.PageCount + FGrowthPages;
    const uint32_t images = h.PageCount - 1;
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[size_t(CopyChunkPages) * FPageSize]);
    // The first pass only checks and the second writes, so a bad page number in the last image is
    // found before the first one is copied.
    for (int pass = 0; pass < 2; ++pass) {
        for (uint32_t first = 0; first < images; first += CopyChunkPages) {
            const uint32_t n = std::min(CopyChunkPages, images - first);
            if (!ReadFully(fd, chunk.get(), size_t(n) * FPageSize, uint64_t(first + 1) * FPageSize))
                return false;
            for (uint32_t i = 0; i < n; ++i) {
                const uint8_t* img = chunk.get() + size_t(i) * FPageSize;
                uint32_t pageNo;
                std::memcpy(&pageNo, img + offsetof(TPageHeader, PageNo), 4);
                if (pass == 0) {
                    // Page 0 is the file header, which no transaction can change.
                    if (pageNo == 0 || pageNo >= limit)
                        return false;
                    continue;
                }
                // The journal can hold pages beyond the current end, as growth of the file is not
                // flushed before the commit; file, count and table are extended together.
                if (pageNo >= FPageCount.load()) {
                    Truncate(FHandle, uint64_t(pageNo + 1) * FPageSize, FFileName);
                    FPageCount = pageNo + 1;
                    std::lock_guard<std::mutex> g(FTableLock);
                    FPageTable.resize(size_t(pageNo) + 1, 0);
                }
                WriteFully(FHandle, img, FPageSize, uint64_t(pageNo) * FPageSize);
            }
        }
    }
    return true;
}

// Reads each page after the header in chunks, takes its type from the first two bytes and reports
// it to PageLoaded, which collects the free ones. The free list is emptied first so that no page
// gets in twice.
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
        ReadPagesOrFail(FHandle, chunk.get(), size_t(n) * FPageSize, uint64_t(first) * FPageSize);
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* page = chunk.get() + size_t(i) * FPageSize;
            int16_t type;
            std::memcpy(&type, page, 2);
            SetTableEntry(first + i, type);
            PageLoaded(page, scratch.get(), first + i, type);
        }
    }
    ::unlink(PageMapFileName(FFileName).c_str());
}

// Takes page types from the map of the last clean close, or returns false so that the caller
// rebuilds them. The map serves once: it is deleted whether it was valid or not, because the first
// later commit would make it outdated.
bool TPagedStorage::LoadPageMap(const TGUID& identity)
{
    const std::string name = PageMapFileName(FFileName);
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const uint32_t count = FPageCount.load();
    std::vector<int32_t> table;
    bool valid = false;
    try {
        struct stat st;
        TPageMapHeader h;
        // Size and identity must both match. The map may cover more pages than the file counts,
        // but not fewer; only the first count entries are read.
        if (::fstat(fd, &st) == 0 && ReadFully(fd, &h, sizeof h, 0) &&
            h.TableBytes + sizeof h == static_cast<uint64_t>(st.st_size) && h.Identity == identity &&
            h.TableBytes >= uint64_t(count) * 4) {
            table.resize(count);
            valid = ReadFully(fd, table.data(), size_t(count) * 4, sizeof h) && table[0] == -1;
            // One type that is no longer registered, or out of range, rejects the whole map.
            for (uint32_t n = 1; valid && n < count; ++n)
                valid = table[n] >= -32768 && table[n] <= 32767 && IsPageTypeRegistered(table[n]);
        }
    } catch (const Exception&) {
        // A read error is treated like a bad map, since the types can still be read from the
        // pages.
        valid = false;
    }
    ::close(fd);
    ::unlink(name.c_str());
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
    // No page is read here, so PageLoaded gets a null page and has to manage with the type alone.
    for (uint32_t n = 1; n < count; ++n)
        PageLoaded(nullptr, scratch.get(), n, static_cast<int16_t>(table[n]));
    return true;
}

// Writes to a temporary name, flushes, and renames last, so the real name does not come to hold a
// half-written map. FIdentity must already be the one stored in page 0, or the next open rejects
// the map.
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
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        RaiseLastOSError("Cannot create file " + temp);
    try {
        WriteFully(fd, &h, sizeof h, 0);
        WriteFully(fd, table.data(), table.size() * 4, sizeof h);
        SyncData(fd, temp);
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    ::close(fd);
    if (::rename(temp.c_str(), name.c_str()) != 0) {
        ::unlink(temp.c_str());
        RaiseLastOSError("Cannot rename " + temp);
    }
}

// Called for each page after the header while the file is being opened, either from the page
// itself or from the map.
void TPagedStorage::PageLoaded(const uint8_t*, uint8_t*, uint32_t pageNo, int16_t pageType)
{
    if (pageType == ptFree)
        AddFreePage(pageNo);
}

// Runs at commit for each changed page, whatever its new type, and not just for freed ones.
void TPagedStorage::FreePage(uint32_t pageNo, int16_t pageType) { PageChanged(pageNo, pageType); }

// A deleted page becomes available again here, once its commit is complete, so nobody can reuse it
// while the deletion could still be rolled back.
void TPagedStorage::PageChanged(uint32_t pageNo, int16_t pageType)
{
    SetTableEntry(pageNo, pageType);
    if (pageType == ptFree)
        AddFreePage(pageNo);
}

// Nothing to do here; it is called while the transaction object still exists, with the outcome as
// the second argument.
void TPagedStorage::TransactionEnded(TStorageTransaction*, bool) {}

// ---- pages -----------------------------------------------------------------

void TPagedStorage::ReadCommittedPage(uint32_t pageNo, uint8_t* buffer)
{
    // Readers share this lock, and a commit holds it alone while copying, so a page is never seen
    // half replaced.
    std::shared_lock<std::shared_mutex> g(FFileLock);
    ReadPagesOrFail(FHandle, buffer, FPageSize, uint64_t(pageNo) * FPageSize);
}

TStorageTransaction* TPagedStorage::BeginTransaction(uint32_t)
{
    CheckUsable();
    // The number goes into the journal's file name, so transactions open at the same time write to
    // different files.
    const uint32_t number = ++FTransactionCounter;
    // A cache of 8 MiB at 4096 bytes a page gives 2048 pages; one of 1 MiB would give 256 and is
    // raised to 1024.
    const size_t cachePages = std::max<size_t>(FCacheSize / FPageSize, MinWriteBackPages);
    auto t = std::make_unique<TStorageTransaction>(*this, number, cachePages);
    TStorageTransaction* result = t.get();
    std::lock_guard<std::mutex> g(FTransactionsLock);
    // The storage owns the transaction; the returned pointer lives until FinishTransaction removes
    // it.
    FTransactions.push_back(std::move(t));
    return result;
}

// Takes a free page, or else a new one at the end of the file, and gives it a zeroed body. The
// page number comes back through pageNo, while the result is the page's position in the
// transaction.
uint32_t TPagedStorage::AllocPage(TStorageTransaction* transaction, int16_t pageType, uint32_t& pageNo,
                                  TPageRef& page, uint32_t owner, uint16_t kind)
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
    // Set at once, before the commit; a rollback puts the entry back to ptFree.
    SetTableEntry(pageNo, pageType);
    page.reset(new TPageHolder(pageNo, FPageSize));
    TPageHeader& h = page->Header();
    h.PageType = pageType;
    h.Kind = kind;
    h.PageNo = pageNo;
    h.Owner = owner;
    h.Next = 0;
    std::lock_guard<std::mutex> g(transaction->Lock);
    // Remembered so that a rollback can return the page to the free list.
    transaction->NewPages.push_back(pageNo);
    const uint32_t pos = transaction->AddPage(pageNo);
    transaction->PutImage(pos, page->Data());
    return pos;
}

// Gives the transaction's own version of a page if it has one, otherwise the committed one; a null
// transaction reads committed pages only. The result is a private copy, and changing it has no
// effect until WritePage.
TPageRef TPagedStorage::AcquirePage(TStorageTransaction* transaction, uint32_t pageNo)
{
    if (pageNo == 0 || pageNo >= FPageCount.load())
        throw EStorageError(Fmt("Page %u lies outside the storage file %s", pageNo, FFileName.c_str()));
    TPageRef page(new TPageHolder(pageNo, FPageSize));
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

// The file is not touched here: the image goes to the transaction and stays invisible to others
// until the commit.
void TPagedStorage::WritePage(TStorageTransaction* transaction, TPageHolder& page)
{
    CheckUsable();
    std::lock_guard<std::mutex> g(transaction->Lock);
    // Tested under the same lock that sets the flag, so no write can slip in while the journal is
    // being completed.
    if (transaction->Committing)
        throw EStorageError("The transaction is being committed");
    const uint32_t pos = transaction->AddPage(page.FPageNo);
    transaction->PutImage(pos, page.Data());
    page.FModified = true;
}

// Deleting is an ordinary write of a page marked ptFree, so it can be rolled back like any other
// change.
void TPagedStorage::DeletePage(TStorageTransaction* transaction, TPageHolder& page)
{
    page.Header().PageType = ptFree;
    WritePage(transaction, page);
}

// Reads stream bytes spread over consecutive pages. The offset applies to the first page only and
// must lie within its data part. If the run holds fewer than count bytes, reading stops at its end
// without an error.
void TPagedStorage::ReadDataRun(TStorageTransaction* transaction, uint32_t first, uint32_t pages,
                                uint32_t offset, uint8_t* dest, uint64_t count)
{
    const uint32_t dataBytes = DataBytesPerPage(FPageSize);
    // Added in 64 bits, so a large first page number cannot wrap round and pass the test.
    if (first == 0 || uint64_t(first) + pages > FPageCount.load())
        throw EStorageError(Fmt("Page %u lies outside the storage file %s", first, FFileName.c_str()));
    // One changed page in the run is enough to take the slower way, page by page, since its latest
    // image is in the cache or the journal and not in the storage file.
    bool inTransaction = false;
    if (transaction) {
        std::lock_guard<std::mutex> g(transaction->Lock);
        uint32_t pos;
        for (uint32_t i = 0; i < pages && !inTransaction; ++i)
            inTransaction = transaction->Find(first + i, pos);
    }
    auto copyOut = [&](const uint8_t* page) {
        const uint64_t n = std::min<uint64_t>(count, dataBytes - offset);
        std::memcpy(dest, page + PageHeaderSize + offset, n);
        dest += n;
        count -= n;
        offset = 0;
    };
    if (inTransaction) {
        for (uint32_t i = 0; i < pages && count > 0; ++i)
            copyOut(AcquirePage(transaction, first + i)->Data());
        return;
    }
    // Page headers and unused bytes go to a scratch page, the stream bytes
    // straight to their destination.
    std::unique_ptr<uint8_t[]> scratch(new uint8_t[FPageSize]);
    std::vector<iovec> iov;
    std::shared_lock<std::shared_mutex> g(FFileLock);
    for (uint32_t done = 0; done < pages && count > 0;) {
        const uint32_t first_ = first + done;
        iov.clear();
        uint32_t n = 0;
        for (; n < CopyChunkPages && done + n < pages && count > 0; ++n) {
            const uint32_t skip = PageHeaderSize + offset;
            // With 4000 data bytes a page, an offset of 100 and a count of 5000, the first page
            // gives 3900 bytes and the second 1100.
            const uint64_t take = std::min<uint64_t>(count, dataBytes - offset);
            iov.push_back({scratch.get(), skip});
            iov.push_back({dest, size_t(take)});
            const size_t rest = FPageSize - skip - size_t(take);
            // The tail of a page has to be read to reach the next one, but after the last wanted
            // byte there is nothing to skip to.
            if (rest > 0 && count > take)
                iov.push_back({scratch.get(), rest});
            dest += take;
            count -= take;
            offset = 0;
        }
        TransferVector(FHandle, iov, uint64_t(first_) * FPageSize, false);
        done += n;
    }
}

// ---- commit ----------------------------------------------------------------

void TPagedStorage::CommitTransaction(TStorageTransaction* transaction, bool notify)
{
    std::vector<int16_t> types;
    // One commit at a time. This lock is taken before the transaction's own, and both are released
    // before FinishTransaction runs.
    std::unique_lock<std::mutex> serial(FCommitLock);
    TStorageTransaction& t = *transaction;
    std::unique_lock<std::mutex> tg(t.Lock);
    t.Committing = true;
    const uint32_t count = static_cast<uint32_t>(t.Pages.size());
    // A transaction without changes needs no journal and goes straight to the end.
    if (count > 0) {
        CheckUsable();
        // Up to the flushed header nothing has reached the storage file: a
        // failure drops the transaction.
        try {
            t.FlushCache(true);
            // Cut to the header and the images; usually it is that long
            // already, and a truncation costs the file system more work.
            struct stat st;
            if (::fstat(t.JournalFd, &st) != 0 || uint64_t(st.st_size) != uint64_t(count + 1) * FPageSize)
                Truncate(t.JournalFd, uint64_t(count + 1) * FPageSize, t.JournalName);
            // The images must be on disk before the header is written; otherwise a crash could
            // leave a valid header over missing images, and recovery would copy them.
            SyncData(t.JournalFd, t.JournalName);
            Fault(ssJournalFlushed);
            std::unique_ptr<uint8_t[]> header(new uint8_t[FPageSize]());
            TJournalHeader jh{ptJournalHeader, 0, count + 1};
            std::memcpy(header.get(), &jh, sizeof jh);
            WriteFully(t.JournalFd, header.get(), FPageSize, 0);
            Fault(ssJournalHeaderWritten);
            SyncData(t.JournalFd, t.JournalName);
            // Makes the journal's name last as well, since recovery finds journals by listing the
            // folder. The flush also covers earlier journal deletions.
            SyncFolder();
            Fault(ssJournalHeaderFlushed);
        } catch (...) {
            // FinishTransaction destroys the transaction together with this mutex, so the lock has
            // to be released first.
            tg.unlock();
            serial.unlock();
            FinishTransaction(transaction, false);
            throw;
        }
        // From here the journal holds the commit: a failure leaves it for
        // the recovery of the next open.
        try {
            types = t.Types;
            // Held until the copied pages are flushed; readers wait and then see the whole commit.
            std::unique_lock<std::shared_mutex> fg(FFileLock);
            // Runs of positions whose pages follow each other go in one copy.
            uint32_t i = 0;
            // Pages 10, 11, 12 and 7 at positions 0 to 3 take two copies: three pages from journal
            // page 1 to storage page 10, then one from journal page 4 to page 7.
            while (i < count) {
                uint32_t j = i + 1;
                while (j < count && t.Pages[j] == t.Pages[i] + (j - i))
                    ++j;
                CopyRange(t.JournalFd, uint64_t(i + 1) * FPageSize, FHandle, uint64_t(t.Pages[i]) * FPageSize,
                          size_t(j - i) * FPageSize);
                if (i == 0)
                    Fault(ssFirstPageCopied);
                i = j;
            }
            Fault(ssPagesCopied);
            // The journal may be deleted only after this flush, because until then it holds the
            // only lasting copy of the commit.
            SyncData(FHandle, FFileName);
            Fault(ssStorageFlushed);
        } catch (...) {
            // Blocks further changes until the file is reopened. Finishing as committed keeps the
            // journal on disk and keeps the new pages off the free list, since the replay will
            // fill them.
            FBroken = true;
            ::close(t.JournalFd);
            t.JournalFd = -1;
            tg.unlock();
            serial.unlock();
            FinishTransaction(transaction, true);
            throw;
        }
        ::close(t.JournalFd);
        t.JournalFd = -1;
        // The folder sync that makes the delete lasting comes before the
        // storage file is written again: the next commit syncs the folder
        // once its journal is complete, and a clean close syncs it. Until
        // then a journal that came back would only write what the file holds.
        ::unlink(t.JournalName.c_str());
        FFolderSyncPending = true;
        Fault(ssJournalDeleted);
    }
    tg.unlock();
    serial.unlock();
    // Ends the transaction when the function leaves, even if FreePage throws. It has to come last,
    // because the loop below still reads t.Pages.
    struct TFinish {
        TPagedStorage* s;
        TStorageTransaction* t;
        ~TFinish() { s->FinishTransaction(t, true); }
    } finish{this, transaction};
    // Without notify, the page table and the free list are not updated here for the changed pages.
    if (notify)
        for (uint32_t i = 0; i < count; ++i)
            FreePage(t.Pages[i], types[i]);
}

void TPagedStorage::RollbackTransaction(TStorageTransaction* transaction)
{
    FinishTransaction(transaction, false);
}

// Ends a transaction either way and destroys it. Neither its lock nor FCommitLock may be held by
// the caller.
void TPagedStorage::FinishTransaction(TStorageTransaction* transaction, bool committed)
{
    if (!committed) {
        if (transaction->JournalFd >= 0) {
            ::close(transaction->JournalFd);
            transaction->JournalFd = -1;
            ::unlink(transaction->JournalName.c_str());
        }
        // Pages handed out to the transaction were never written: free
        // again, the first one handed out on top.
        for (auto it = transaction->NewPages.rbegin(); it != transaction->NewPages.rend(); ++it) {
            // Pages handed out as 5, 6 and 7 go back as 7, 6, 5, so the next AllocPage gets 5
            // again.
            SetTableEntry(*it, ptFree);
            AddFreePage(*it);
        }
    }
    TransactionEnded(transaction, committed);
    std::lock_guard<std::mutex> g(FTransactionsLock);
    auto it = std::find_if(FTransactions.begin(), FTransactions.end(),
                           [&](const auto& p) { return p.get() == transaction; });
    // Erasing the owning pointer frees the transaction; a pointer not in the list is left alone.
    if (it != FTransactions.end())
        FTransactions.erase(it);
}
