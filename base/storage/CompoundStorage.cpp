/*
 * Keeps an in-memory map from stream names to directory pages above the paged storage, so that
 * finding, testing and listing streams needs no file access. PageLoaded fills the map while the
 * file opens; later PageChanged brings it up to date from the committed page. A name being created
 * or renamed is first reserved in FPending, written under a transaction, and its reservation
 * dropped in TransactionEnded. FLock guards the map, its reverse FPageNames, the nameless pages
 * and the reservations.
 */
#include "base/storage/CompoundStorage.h"

#include <algorithm>
#include <cstring>

#include <QtGlobal>

#include "base/storage/CompoundStream.h"

namespace {

// The page number itself is stored as the pointer value (page 7 becomes address 7), so the result
// must never be dereferenced or freed; PageOf turns it back.
void* PageData(uint32_t page)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(page));
}
uint32_t PageOf(void* data)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
}

[[noreturn]] void RaiseDuplicate(const std::string& name)
{
    throw EHashListError("Key \"" + name + "\" already exists. Hash table does not allow duplicates.");
}

// Folds ASCII letters only, whatever the locale; other bytes, such as those of UTF-8 sequences,
// must match exactly.
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

} // namespace

bool MatchesStreamMask(const std::string& name, const std::string& mask)
{
    // Greedy match with one backtrack point: the last star seen.
    size_t n = 0, m = 0, starM = std::string::npos, starN = 0;
    while (n < name.size()) {
        // The star is tested before the literal comparison, or a star in the name would use it up
        // as an ordinary character.
        if (m < mask.size() && mask[m] == '*') {
            starM = m++;
            starN = n;
        } else if (m < mask.size() && (mask[m] == '?' || Lower(mask[m]) == Lower(name[n]))) {
            ++m;
            ++n;
        } else if (starM != std::string::npos) {
            // The last star takes one more character and matching resumes behind it. With "a*c"
            // and "abcc", the first c ends the mask too early; the star then takes "bc" and the
            // last c matches.
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over match nothing, so "ab**" accepts "ab"; an empty mask accepts only an empty
    // name.
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

TCompoundStorage::TCompoundStorage(const std::string& fileName, uint32_t growthPages, uint32_t cacheSize,
                                   bool synchronous)
    : TPagedStorage(TDeferOpen{}, fileName, growthPages, cacheSize, synchronous), FNames(Hash33)
{
    FNames.Duplicates = dupError;
    // Opening waits until here because virtual calls made during the base constructor would not
    // reach this class's overrides, and FNames would not exist yet.
    Open();
}

TCompoundStorage::~TCompoundStorage() = default;

void TCompoundStorage::ComputeSizes()
{
    FDataBytesPerPage = ::DataBytesPerPage(PageSize());
    FIndexEntriesPerPage = ::IndexEntriesPerPage(PageSize());
}

void TCompoundStorage::Initialize()
{
    TPagedStorage::Initialize();
}

void TCompoundStorage::CreateFile()
{
    TPagedStorage::CreateFile();
    ComputeSizes();
}

void TCompoundStorage::OpenFile()
{
    TPagedStorage::OpenFile();
    ComputeSizes();
    // A page an index lists stays off the free list whatever its header
    // says, so that a damaged stream never hands a page to another one.
    KeepOffFreeList(FListedPages);
    FListedPages = {};
    ClearDuplicateNames();
}

// Directory pages that carried a name another page held already lose it, so
// that the file opens with every other stream intact.
void TCompoundStorage::ClearDuplicateNames()
{
    if (FDuplicates.empty())
        return;
    TStorageTransactionGuard t(*this);
    for (uint32_t page : FDuplicates) {
        TPageRef p = AcquirePage(t.Get(), page);
        // Until now the page is in neither FPageNames nor FNameless; PageChanged files it as
        // nameless.
        SetDirectoryName(p->Data(), std::string());
        WritePage(t.Get(), *p);
    }
    FDuplicates.clear();
    t.Commit();
}

void TCompoundStorage::DoBeginChange(uint32_t page, int flag)
{
    if (OnBeginChange)
        OnBeginChange(*this, page, flag);
}

void TCompoundStorage::DoEndChange(uint32_t page, int flag)
{
    if (OnEndChange)
        OnEndChange(*this, page, flag);
}

void TCompoundStorage::PageLoaded(const uint8_t* page, uint8_t* scratch, uint32_t pageNo, int16_t pageType)
{
    TPagedStorage::PageLoaded(page, scratch, pageNo, pageType);
    if (pageType != ptDirectory && pageType != ptIndex)
        return;
    // Without page contents from the caller, they are read into scratch, which must have room for
    // a whole page.
    if (!page) {
        ReadCommittedPage(pageNo, scratch);
        page = scratch;
    }
    if (pageType == ptIndex) {
        uint16_t count;
        std::memcpy(&count, page + offsetof(TIndexPageHead, Count), 2);
        // The count comes from the file, so it is capped at what a page holds to keep the loop
        // inside it. FIndexEntriesPerPage is not used, as OpenFile sets it only after the base
        // class has opened the file.
        count = static_cast<uint16_t>(std::min<uint32_t>(count, ::IndexEntriesPerPage(PageSize())));
        for (uint32_t i = 0; i < count; ++i)
            FListedPages.push_back(GetIndexEntry(page, i));
        return;
    }
    DoBeginChange(pageNo, -1);
    const std::string name = GetDirectoryName(page);
    {
        TWriteLock g(FLock);
        void* held;
        if (name.empty()) {
            FNameless.push_back(pageNo);
        } else if (FNames.Find(name, held)) {
            qWarning("Storage file %s: directory page %u repeats the stream name \"%s\" of page %u; "
                     "its name is cleared",
                     FileName().c_str(), pageNo, name.c_str(), PageOf(held));
            // The page loaded first keeps the name. This one is only noted, and rewritten by
            // ClearDuplicateNames once loading is over.
            FDuplicates.push_back(pageNo);
        } else {
            FNames.Add(name, PageData(pageNo));
            FPageNames[pageNo] = name;
        }
    }
    DoEndChange(pageNo, -1);
}

void TCompoundStorage::FreePage(uint32_t pageNo, int16_t pageType)
{
    if (pageType != ptDirectory) {
        TPagedStorage::FreePage(pageNo, pageType);
        return;
    }
    DoBeginChange(pageNo, 0);
    TPagedStorage::FreePage(pageNo, pageType);
    DoEndChange(pageNo, 0);
}

void TCompoundStorage::PageChanged(uint32_t pageNo, int16_t pageType)
{
    TPagedStorage::PageChanged(pageNo, pageType);
    if (pageType != ptDirectory)
        return;
    // The page is read before FLock is taken, so readers of the map do not wait for the file.
    std::unique_ptr<uint8_t[]> buf(new uint8_t[PageSize()]);
    ReadCommittedPage(pageNo, buf.get());
    const std::string name = GetDirectoryName(buf.get());
    TWriteLock g(FLock);
    // The old entry goes first: the page now holds only its new name, so FPageNames must supply
    // the old one, and an unchanged name would otherwise be found as its own duplicate.
    auto it = FPageNames.find(pageNo);
    if (it != FPageNames.end()) {
        FNames.RemoveObject(it->second, PageData(pageNo));
        FPageNames.erase(it);
    } else {
        FNameless.erase(std::remove(FNameless.begin(), FNameless.end(), pageNo), FNameless.end());
    }
    void* held;
    if (name.empty()) {
        FNameless.push_back(pageNo);
    } else if (FNames.Find(name, held)) {
        // Reservations keep this from happening; a later open clears the name.
        qWarning("Storage file %s: directory page %u repeats the stream name \"%s\" of page %u", FileName().c_str(),
                 pageNo, name.c_str(), PageOf(held));
        // Left out of FPageNames, so that this page's next change does not remove the other page's
        // entry.
        FNameless.push_back(pageNo);
    } else {
        FNames.Add(name, PageData(pageNo));
        FPageNames[pageNo] = name;
    }
}

void TCompoundStorage::TransactionEnded(TStorageTransaction* transaction, bool committed)
{
    TPagedStorage::TransactionEnded(transaction, committed);
    TWriteLock g(FLock);
    // Reservations go after a commit and a rollback alike; a transaction may hold several, so the
    // whole map is walked.
    for (auto it = FPending.begin(); it != FPending.end();)
        it = it->second.Transaction == transaction ? FPending.erase(it) : std::next(it);
}

// The caller holds FLock for writing, which makes test and reservation one step: two threads
// cannot both claim a name. A duplicate raises before a transaction is begun, so none is left
// open.
TStorageTransaction* TCompoundStorage::ReserveName(const std::string& name, TStorageTransaction* given, uint32_t page)
{
    if (FNames.Exists(name) || FPending.count(name))
        RaiseDuplicate(name);
    TStorageTransaction* t = given ? given : BeginTransaction(1024);
    FPending[name] = TPending{t, page};
    return t;
}

// Called without FLock, since write and TransactionEnded take it themselves. A transaction begun
// by ReserveName is ended here; a given one stays open for its owner, and on success keeps the
// reservation until it ends.
void TCompoundStorage::WriteReserved(const std::string& name, TStorageTransaction* given, TStorageTransaction* t,
                                     const std::function<void()>& write)
{
    try {
        write();
    } catch (...) {
        if (!given) {
            RollbackTransaction(t); // drops the reservation with the transaction
        } else {
            TWriteLock g(FLock);
            FPending.erase(name);
        }
        throw;
    }
    if (!given)
        CommitTransaction(t, true);
}

uint32_t TCompoundStorage::OpenEntry(const std::string& name, TStorageTransaction* transaction)
{
    const std::string stored = StoredStreamName(name);
    if (stored.empty())
        throw EStorageError("A stream needs a name");
    TStorageTransaction* t;
    {
        TWriteLock g(FLock);
        void* held;
        if (FNames.Find(stored, held))
            return PageOf(held);
        auto it = FPending.find(stored);
        // A stream created earlier in the same transaction is not in FNames yet, so its page is
        // taken from the reservation. Other transactions, or a page still 0, go on to ReserveName,
        // which raises.
        if (it != FPending.end() && transaction && it->second.Transaction == transaction && it->second.Page)
            return it->second.Page;
        t = ReserveName(stored, transaction, 0);
    }
    uint32_t pageNo = 0;
    WriteReserved(stored, transaction, t, [&] {
        TPageRef page;
        AllocPage(t, ptDirectory, pageNo, page, 0, pkDirectory);
        SetDirectoryName(page->Data(), stored);
        WritePage(t, *page);
        TWriteLock g(FLock);
        FPending[stored].Page = pageNo;
    });
    return pageNo;
}

bool TCompoundStorage::StreamExists(const std::string& name)
{
    // Names merely reserved do not count: a new stream shows up only once PageChanged has entered
    // it.
    TReadLock g(FLock);
    return FNames.Exists(StoredStreamName(name));
}

void TCompoundStorage::DeleteStream(const std::string& name)
{
    if (!StreamExists(name))
        return;
    TCompoundStream s(*this, nullptr, false, name);
    s.Delete();
}

void TCompoundStorage::RenameStream(const std::string& oldName, const std::string& newName,
                                    TStorageTransaction* transaction)
{
    const std::string from = StoredStreamName(oldName);
    const std::string to = StoredStreamName(newName);
    if (to.empty())
        throw EStorageError("A stream needs a name");
    uint32_t pageNo;
    TStorageTransaction* t;
    {
        TWriteLock g(FLock);
        void* held;
        // Renaming to the same name must return here, as ReserveName would find the name taken by
        // the stream itself.
        if (!FNames.Find(from, held) || from == to)
            return;
        pageNo = PageOf(held);
        // Passing the page lets OpenEntry find the stream by its new name within a given
        // transaction; the old name stays in FNames until PageChanged.
        t = ReserveName(to, transaction, pageNo);
    }
    WriteReserved(to, transaction, t, [&] {
        TPageRef page = AcquirePage(t, pageNo);
        SetDirectoryName(page->Data(), to);
        WritePage(t, *page);
    });
}

void TCompoundStorage::ListStreams(const std::string& mask, std::vector<std::string>& names)
{
    std::string m = mask.empty() ? std::string("*") : mask;
    if (m.back() == '/' || m.back() == '\\')
        m += '*';
    names.clear();
    // Held for the whole walk, so that no entry comes or goes under the iterator.
    TReadLock g(FLock);
    THashIterator it(FNames);
    it.First();
    while (!it.Eof()) {
        std::string key = it.GetKey();
        if (MatchesStreamMask(key, m))
            names.push_back(std::move(key));
        it.Next();
    }
}
