/*
 * Turns a byte position into a place in a chain of data pages and moves bytes between there and
 * the caller's buffer. The constructor loads the directory page and the index pages into memory,
 * and from them a flat list of data pages that reads and writes look positions up in. Growth and
 * shrinkage go through Resize, which keeps the directory, the index pages and that list in step. A
 * change that fails half-way sets a flag, after which an own transaction can no longer be
 * committed, only rolled back on closing. Held pages are released before an own transaction ends,
 * both on closing and on a commit.
 */
#include "base/storage/CompoundStream.h"

#include <algorithm>
#include <cstring>

#include <QtGlobal>

#include "platform/DateTime.h"

namespace {

// Copies the bytes out instead of casting the pointer, so the offset need not be aligned for T.
// The offset is not checked against the page size.
template <typename T> T Get(const uint8_t* page, size_t offset)
{
    T v;
    std::memcpy(&v, page + offset, sizeof v);
    return v;
}
template <typename T> void Put(uint8_t* page, size_t offset, T v)
{
    std::memcpy(page + offset, &v, sizeof v);
}

uint16_t EntryCount(const TPageHolder& p)
{
    return Get<uint16_t>(p.Data(), offsetof(TIndexPageHead, Count));
}
// Changes the page in memory only; the caller must still hand it to WritePage.
void SetEntryCount(TPageHolder& p, uint16_t n)
{
    Put(p.Data(), offsetof(TIndexPageHead, Count), n);
}

// The directory page keeps the size in 32 bits, and positions are 32 bits wide too, so this is the
// largest value either can hold.
constexpr uint64_t MaxStreamSize = 0xFFFFFFFFull;

} // namespace

TCompoundStream::TCompoundStream(TCompoundStorage& storage, TStorageTransaction* transaction, bool readOnly,
                                 const std::string& name)
    : FStorage(storage), FTransaction(transaction), FName(StoredStreamName(name)), FReadOnly(readOnly)
{
    // A read-only stream opened without a transaction goes on with a null one, and so has nothing
    // to commit or roll back when it closes.
    if (!FTransaction && !readOnly) {
        FTransaction = storage.BeginTransaction(1024);
        FOwnTransaction = true;
    }
    try {
        const uint32_t page = storage.OpenEntry(FName, FTransaction);
        FDirectory = storage.AcquirePage(FTransaction, page);
        if (FDirectory->Header().PageType != ptDirectory)
            Damaged("its directory page has the wrong type");
        LoadIndexPages();
        FReadOnlySize = Size();
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the pages and the
        // own transaction have to be given up here, the pages first.
        FIndexPages.clear();
        FDataPages.Clear();
        FDirectory.reset();
        if (FOwnTransaction)
            storage.RollbackTransaction(FTransaction);
        FClosed = true;
        throw;
    }
}

TCompoundStream::~TCompoundStream()
{
    try {
        // An exception that left the destructor would end the program, so a failed commit is only
        // logged here. A caller that must know whether its data was saved calls Close itself.
        Close();
    } catch (const std::exception& e) {
        qWarning("Stream \"%s\" of %s was not saved: %s", FName.c_str(), FStorage.FileName().c_str(), e.what());
    }
}

void TCompoundStream::Damaged(const std::string& why) const
{
    throw EStorageError("The stream \"" + FName + "\" of " + FStorage.FileName() + " is damaged: " + why);
}

// Follows the index chain; its length is known from the size, so a chain
// that loops or runs on is caught without walking it further.
void TCompoundStream::LoadIndexPages()
{
    const uint32_t size = Size();
    const uint32_t pageSize = FStorage.PageSize();
    const uint32_t needed = IndexPagesFor(size, pageSize);
    const uint32_t entries = FStorage.IndexEntriesPerPage();
    uint32_t next = Get<uint32_t>(FDirectory->Data(), offsetof(TDirectoryPage, FirstIndexPage));
    uint64_t total = 0;
    while (next != 0) {
        if (FIndexPages.size() >= needed)
            Damaged("its index chain is longer than its size needs");
        TPageRef p = FStorage.AcquirePage(FTransaction, next);
        if (p->Header().PageType != ptIndex)
            Damaged("an index page has the wrong type");
        const uint16_t count = EntryCount(*p);
        if (count > entries)
            Damaged("an index page holds too many entries");
        // Every index page but the last is full.
        if (!FIndexPages.empty() && total % entries != 0)
            Damaged("an index page in the middle of its chain is not full");
        total += count;
        next = p->Header().Next;
        FIndexPages.push_back(std::move(p));
    }
    // Also catches a chain that ends too early. Once this holds, a position below the size has an
    // entry in FDataPages, which Read relies on without checking.
    if (total != DataPagesFor(size, pageSize))
        Damaged("its index does not list the data pages its size needs");
    // Every listed page must be a data page (the page table knows each
    // page's type); the headers are checked again as pages are read.
    FDataPages.Clear();
    FDataPages.Reserve(total);
    for (const TPageRef& index : FIndexPages)
        for (uint32_t i = 0, n = EntryCount(*index); i < n; ++i)
            FDataPages.Add(GetIndexEntry(index->Data(), i));
    const int64_t wrong = FStorage.FirstPageNotOfType(FDataPages.All(), ptData);
    if (wrong >= 0)
        Damaged("its index lists page " + std::to_string(wrong) + ", which is not a data page");
}

void TCompoundStream::CheckOpen() const
{
    if (FClosed)
        throw EStreamError("The stream \"" + FName + "\" is closed");
}

void TCompoundStream::CheckWritable() const
{
    CheckOpen();
    if (FReadOnly)
        throw EStreamError("Stream write error");
}

uint32_t TCompoundStream::Size() const
{
    return Get<uint32_t>(FDirectory->Data(), offsetof(TDirectoryPage, Size));
}

uint32_t TCompoundStream::DataPage(uint32_t pageIndex) const
{
    return FDataPages[pageIndex];
}

void TCompoundStream::TDataPages::Clear()
{
    FPages.clear();
    FRuns.clear();
}

// Pages 10, 11, 12, 20, 21 give two runs: one from index 0 at page 10 and one from index 3 at page
// 20. A page that follows its predecessor adds no run.
void TCompoundStream::TDataPages::Add(uint32_t page)
{
    if (FPages.empty() || FPages.back() + 1 != page)
        FRuns.push_back({uint32_t(FPages.size()), page});
    FPages.push_back(page);
}

void TCompoundStream::TDataPages::RemoveLast()
{
    FPages.pop_back();
    // After the pop the list's length equals the index just removed, so a run that starts there
    // has lost its only page. Leaving it would make Run return a page that is gone.
    if (FRuns.back().FirstIndex == FPages.size())
        FRuns.pop_back();
}

// The index must lie inside the list; an empty list has no run to start from. With pages 10, 11,
// 12, 20, 21, index 1 and limit 8, the run ends at index 3, so the result is page 11 with length
// 2.
uint32_t TCompoundStream::TDataPages::Run(uint32_t index, uint32_t limit, uint32_t& length) const
{
    // The run that holds index: the last one that starts at or before it,
    // found without branches (a large stream has hundreds of runs, one per
    // stretch between index pages, and a branching search mispredicts at
    // every step).
    const TRun* run = FRuns.data();
    // The wanted run stays within the n runs that begin at run. Each round drops half of them,
    // rounded down, so five candidates shrink to 3, 2 and 1.
    for (size_t n = FRuns.size(); n > 1;) {
        const size_t half = n / 2;
        run = run[half].FirstIndex <= index ? run + half : run;
        n -= half;
    }
    const uint32_t end = run + 1 == FRuns.data() + FRuns.size() ? uint32_t(FPages.size()) : run[1].FirstIndex;
    length = std::min(limit, end - index);
    return run->FirstPage + (index - run->FirstIndex);
}

int64_t TCompoundStream::GetSize()
{
    CheckOpen();
    return Size();
}

int64_t TCompoundStream::Seek(int64_t offset, TSeekOrigin origin)
{
    CheckOpen();
    int64_t pos = offset;
    if (origin == soCurrent)
        pos += FPosition;
    else if (origin == soEnd)
        pos += Size();
    // A position past the end of the stream is allowed: Read returns 0 there, and Write first
    // grows the stream to reach it.
    if (pos < 0 || uint64_t(pos) > MaxStreamSize)
        throw EStreamError("Invalid stream position");
    FPosition = static_cast<uint32_t>(pos);
    return FPosition;
}

int64_t TCompoundStream::Read(void* buffer, int64_t count)
{
    CheckOpen();
    // A read-only stream's pages change only when it closes: its reads need
    // not hold the lock.
    std::unique_lock<std::mutex> g(FIndexLock, std::defer_lock);
    if (!FReadOnly)
        g.lock();
    const uint32_t size = FReadOnly ? FReadOnlySize : Size();
    if (count <= 0 || FPosition >= size)
        return 0;
    const uint32_t dataBytes = FStorage.DataBytesPerPage();
    // A read across the end is cut short: at position 90 of 100 bytes, a request for 50 returns
    // 10.
    const uint64_t want = std::min<uint64_t>(uint64_t(count), size - FPosition);
    auto* dest = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < want) {
        // A run of data pages that lie next to each other is read at once.
        const uint32_t index = FPosition / dataBytes;
        const uint32_t offset = FPosition % dataBytes;
        const uint64_t rest = want - done;
        // Pages touched, counting the part skipped in the first one. With 1000 data bytes per
        // page, position 2500 and 1800 bytes left, the offset is 500 and the result 3: 500, 1000
        // and 300 bytes. If only two of these pages are adjacent, this round reads 1500 and the
        // next starts at position 4000.
        const uint32_t needed = uint32_t((offset + rest + dataBytes - 1) / dataBytes);
        uint32_t run;
        const uint32_t first = FDataPages.Run(index, needed, run);
        const uint64_t n = std::min(uint64_t(run) * dataBytes - offset, rest);
        FStorage.ReadDataRun(FTransaction, first, run, offset, dest + done, n);
        done += n;
        FPosition += static_cast<uint32_t>(n);
    }
    return static_cast<int64_t>(done);
}

int64_t TCompoundStream::Write(const void* buffer, int64_t count)
{
    CheckWritable();
    if (count <= 0)
        return 0;
    // Summed in 64 bits, so the test itself cannot wrap, and the 32-bit end computed below is
    // exact.
    if (uint64_t(FPosition) + uint64_t(count) > MaxStreamSize)
        throw EWriteError("Stream write error");
    std::lock_guard<std::mutex> g(FIndexLock);
    try {
        const uint32_t end = FPosition + static_cast<uint32_t>(count);
        // Growing comes before copying, so that each page the loop looks up is already in the
        // list. A write inside the present size leaves the page chain alone.
        if (end > Size())
            Resize(end);
        const uint32_t dataBytes = FStorage.DataBytesPerPage();
        auto* src = static_cast<const uint8_t*>(buffer);
        while (FPosition < end) {
            const uint32_t offset = FPosition % dataBytes;
            const uint32_t n = std::min(dataBytes - offset, end - FPosition);
            const uint32_t pageNo = DataPage(FPosition / dataBytes);
            TPageRef page = FStorage.AcquirePage(FTransaction, pageNo);
            // Checked before the copy, so that a wrong index entry cannot lead to overwriting a
            // page of another kind.
            if (page->Header().PageType != ptData || page->Header().PageNo != pageNo)
                Damaged("its index lists page " + std::to_string(pageNo) + ", which is not a data page");
            std::memcpy(page->Data() + PageHeaderSize + offset, src, n);
            FStorage.WritePage(FTransaction, *page);
            src += n;
            FPosition += n;
        }
        StampDirectory();
    } catch (...) {
        // Some pages may already be changed. The flag makes Commit refuse and Close roll back an
        // own transaction; with a given transaction the outcome is left to its owner.
        FFailed = true;
        throw;
    }
    return count;
}

void TCompoundStream::SetSize(int64_t newSize)
{
    CheckWritable();
    if (newSize < 0 || uint64_t(newSize) > MaxStreamSize)
        throw EStreamError("Stream write error");
    std::lock_guard<std::mutex> g(FIndexLock);
    try {
        Resize(static_cast<uint32_t>(newSize));
    } catch (...) {
        FFailed = true;
        throw;
    }
}

// Resize leaves its new size and first index page in the directory page in memory, and the write
// here is what passes them to the storage.
void TCompoundStream::StampDirectory()
{
    Put<double>(FDirectory->Data(), offsetof(TDirectoryPage, Changed), Now());
    FStorage.WritePage(FTransaction, *FDirectory);
}

// Bytes past the end in the last data page are kept zero, so that a stream
// that grows again shows zeros there, not bytes it once held.
void TCompoundStream::ZeroTail(uint32_t size)
{
    const uint32_t dataBytes = FStorage.DataBytesPerPage();
    const uint32_t used = size % dataBytes;
    if (size == 0 || used == 0)
        return;
    TPageRef page = FStorage.AcquirePage(FTransaction, DataPage(size / dataBytes));
    std::memset(page->Data() + PageHeaderSize + used, 0, dataBytes - used);
    FStorage.WritePage(FTransaction, *page);
}

// The caller holds FIndexLock; taking it here would lock it twice, since Write, SetSize and Delete
// already own it.
void TCompoundStream::Resize(uint32_t newSize)
{
    const uint32_t size = Size();
    if (newSize == size)
        return;
    const uint32_t pageSize = FStorage.PageSize();
    const uint32_t entries = FStorage.IndexEntriesPerPage();
    const uint32_t needed = DataPagesFor(newSize, pageSize);
    const uint32_t present = DataPagesFor(size, pageSize);
    uint8_t* dir = FDirectory->Data();

    if (needed < present) {
        // Removes pages from the end, so the index pages before the last stay full. With 4 entries
        // per index page, going from 9 data pages to 5 turns counts of 4, 4, 1 into 4, 1: the
        // third index page is deleted as its only entry goes, then the second loses three.
        for (uint32_t k = present; k > needed; --k) {
            TPageHolder& last = *FIndexPages.back();
            const uint16_t count = EntryCount(last);
            TPageRef data = FStorage.AcquirePage(FTransaction, GetIndexEntry(last.Data(), count - 1u));
            FStorage.DeletePage(FTransaction, *data);
            SetIndexEntry(last.Data(), count - 1u, 0);
            FDataPages.RemoveLast();
            SetEntryCount(last, count - 1);
            if (count == 1) {
                FStorage.DeletePage(FTransaction, last);
                FIndexPages.pop_back();
                if (FIndexPages.empty())
                    Put<uint32_t>(dir, offsetof(TDirectoryPage, FirstIndexPage), 0);
                else
                    FIndexPages.back()->Header().Next = 0;
            }
        }
        // Only the last remaining index page needs writing: those before it are unchanged, and
        // those after it were deleted. None remains when the new size is 0.
        if (!FIndexPages.empty())
            FStorage.WritePage(FTransaction, *FIndexPages.back());
        if (needed > 0) {
            TPageRef lastData = FStorage.AcquirePage(FTransaction, DataPage(needed - 1));
            lastData->Header().Next = 0;
            // Between 1 and a full page. With 1000 data bytes per page, a new size of 2300 gives
            // 300 and clears 700 bytes; 2000 gives 1000 and clears none.
            const uint32_t used = newSize - (needed - 1) * FStorage.DataBytesPerPage();
            std::memset(lastData->Data() + PageHeaderSize + used, 0, FStorage.DataBytesPerPage() - used);
            FStorage.WritePage(FTransaction, *lastData);
        }
    } else if (needed > present) {
        if (FIndexPages.empty()) {
            uint32_t no;
            TPageRef index;
            FStorage.AllocPage(FTransaction, ptIndex, no, index, 0, pkChain);
            Put<uint32_t>(dir, offsetof(TDirectoryPage, FirstIndexPage), no);
            FIndexPages.push_back(std::move(index));
        }
        // Held back until the number of the following page is known, so that each data page is
        // written with its link already set. It stays empty when the stream had no data pages.
        TPageRef previous;
        if (present > 0)
            previous = FStorage.AcquirePage(FTransaction, DataPage(present - 1));
        for (uint32_t k = present; k < needed; ++k) {
            // A new index page is added only when another entry has to go in, so the chain does
            // not end in an empty page when the data pages exactly fill it.
            if (EntryCount(*FIndexPages.back()) == entries) {
                TPageHolder& full = *FIndexPages.back();
                uint32_t no;
                TPageRef index;
                FStorage.AllocPage(FTransaction, ptIndex, no, index, full.PageNo(), pkChain);
                full.Header().Next = no;
                FStorage.WritePage(FTransaction, full);
                FIndexPages.push_back(std::move(index));
            }
            uint32_t no;
            TPageRef data;
            FStorage.AllocPage(FTransaction, ptData, no, data, previous ? previous->PageNo() : 0, pkChain);
            if (previous) {
                previous->Header().Next = no;
                FStorage.WritePage(FTransaction, *previous);
            }
            TPageHolder& last = *FIndexPages.back();
            const uint16_t count = EntryCount(last);
            SetIndexEntry(last.Data(), count, no);
            FDataPages.Add(no);
            SetEntryCount(last, count + 1);
            previous = std::move(data);
        }
        // The loop writes an index page only when it is full and a data page only when it gets a
        // successor, so the last of each is still unwritten here.
        FStorage.WritePage(FTransaction, *FIndexPages.back());
        FStorage.WritePage(FTransaction, *previous);
    } else if (newSize < size) {
        // The page count is unchanged, so only the tail is cleared: at 1000 data bytes per page,
        // going from 2700 to 2300 zeroes the last 700 bytes of the third page.
        ZeroTail(newSize);
    }
    // Shrinking pulls the position back to the new end, so a later write does not reopen the gap.
    if (FPosition > newSize)
        FPosition = newSize;
    Put<uint32_t>(dir, offsetof(TDirectoryPage, Size), newSize);
    StampDirectory();
}

void TCompoundStream::Delete()
{
    CheckWritable();
    {
        std::lock_guard<std::mutex> g(FIndexLock);
        try {
            Resize(0);
            SetDirectoryName(FDirectory->Data(), std::string());
            FStorage.WritePage(FTransaction, *FDirectory);
        } catch (...) {
            FFailed = true;
            throw;
        }
    }
    // Outside the block above because Close takes FIndexLock itself, and a std::mutex must not be
    // locked again by the thread that holds it.
    Close();
}

void TCompoundStream::Commit()
{
    CheckOpen();
    if (!FOwnTransaction)
        return;
    if (FFailed)
        throw EStorageError("The stream \"" + FName + "\" of " + FStorage.FileName() +
                            " cannot be committed after a failed change");
    // Noted before the page is released, as it is the way back to the stream under the next
    // transaction. The position is kept across the commit.
    const uint32_t directory = FDirectory->Header().PageNo;
    {
        std::lock_guard<std::mutex> g(FIndexLock);
        FIndexPages.clear();
        FDataPages.Clear();
        FDirectory.reset();
    }
    try {
        FStorage.CommitTransaction(FTransaction, true);
    } catch (...) {
        // With this set, a later Close, the destructor's included, returns at once and does not
        // touch the finished transaction.
        FClosed = true; // the transaction is gone with the failed commit
        throw;
    }
    FTransaction = FStorage.BeginTransaction(1024);
    try {
        FDirectory = FStorage.AcquirePage(FTransaction, directory);
        LoadIndexPages();
    } catch (...) {
        FIndexPages.clear();
        FDataPages.Clear();
        FDirectory.reset();
        FStorage.RollbackTransaction(FTransaction);
        FClosed = true;
        throw;
    }
}

void TCompoundStream::Close()
{
    if (FClosed)
        return;
    // Set before anything can throw, so that when the commit below fails, the destructor does not
    // try to end the same transaction again.
    FClosed = true;
    {
        std::lock_guard<std::mutex> g(FIndexLock);
        FIndexPages.clear();
        FDataPages.Clear();
        FDirectory.reset();
    }
    if (!FOwnTransaction)
        return;
    if (FFailed)
        FStorage.RollbackTransaction(FTransaction);
    else
        FStorage.CommitTransaction(FTransaction, true);
}
