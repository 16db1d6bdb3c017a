/*
 * Keeps a local cache of market symbols and their time series in a paged file and fills it from a
 * replication stream. Symbol pages are mirrored in an in-memory directory, which page loads and
 * page writes keep up to date and which finds a symbol's page by ident or GUID. Each series hangs
 * off a slot on its symbol page: a chain of index pages names the data pages, and records lie in
 * key order across them. Replication inflates the stream, then runs its commands one by one,
 * storing symbols and passing runs of history records to the series writer inside the caller's
 * transaction. Reads may run with or without a transaction; without one they find their index page
 * through a cached list of the committed chain.
 */
#include "serverfeed/client/KvtClientData.h"

#include "serverfeed/client/FeedSupport.h"
#include "serverfeed/client/KvtProtocol.h"
#include "serverfeed/client/KvtHistory.h"
#include "serverfeed/client/ReplicationReaders.h"
#include "serverfeed/client/WireReader.h"

#include "base/storage/StorageFormat.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

namespace {

// Copies the bytes out instead of casting the pointer, because page and record fields need not be
// aligned for their type. The caller must make sure that `at` plus the size of T lies inside the
// buffer.
template <typename T> T Get(const uint8_t* p, uint32_t at)
{
    T v;
    std::memcpy(&v, p + at, sizeof v);
    return v;
}

template <typename T> void Set(uint8_t* p, uint32_t at, T v)
{
    std::memcpy(p + at, &v, sizeof v);
}

// Fields are stored as a length byte followed by the characters. The length is capped at the
// field's room, so a stored length of 200 in a 15-character field yields 15 characters and does
// not run into the next field.
std::string Text(const uint8_t* p, uint32_t at, uint32_t max)
{
    return std::string(reinterpret_cast<const char*>(p + at + 1), std::min<uint32_t>(p[at], max));
}

// Trailing spaces are cut before the length is limited, so padding does not use up room. The field
// takes max + 1 bytes, one of them for the length.
void SetText(uint8_t* p, uint32_t at, uint32_t max, std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    const size_t n = std::min<size_t>(s.size(), max);
    // Clears the whole field first, so that a shorter text leaves no tail of the longer one it
    // replaces.
    std::memset(p + at, 0, max + 1);
    p[at] = uint8_t(n);
    std::memcpy(p + at + 1, s.data(), n);
}

// Ignores case byte by byte. The characters are taken as unsigned because std::tolower is
// undefined for negative values other than EOF, which plain char could give for bytes above 127.
bool SameText(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

uint32_t NowStamp()
{
    return NowMinuteStamp();
}

// Offsets of the 400-byte record: page offset minus 16.
constexpr uint32_t R = 16;

TGUID GuidAtOf(const uint8_t* p, uint32_t at)
{
    TGUID g;
    std::memcpy(static_cast<void*>(&g), p + at, 16);
    return g;
}

// A null GUID gives an empty key, and the directory treats an empty key as no key: it is neither
// indexed nor found nor counted as a conflict.
std::string GuidKey(const TGUID& g)
{
    return g.IsNull() ? std::string() : GUIDToString(g);
}

uint32_t RecordKey(const uint8_t* record)
{
    return Get<uint32_t>(record, 4);
}

// A slot counts as used by the eight bytes at offset 8, not by its key or its first four bytes.
bool SlotUsed(const uint8_t* record)
{
    return Get<int64_t>(record, 8) != 0;
}

} // namespace

// ---- directory

int32_t TSymbolEntry::Number() const
{
    return Get<int32_t>(Bytes, cache::SymbolNumberAt);
}
std::string TSymbolEntry::Ident() const
{
    return Text(Bytes, cache::IdentAt, 15);
}
std::string TSymbolEntry::FirstCode() const
{
    return Text(Bytes, cache::FirstCodeAt, 13);
}
std::string TSymbolEntry::SecondCode() const
{
    return Text(Bytes, cache::SecondCodeAt, 15);
}
TGUID TSymbolEntry::Guid() const
{
    return GuidAtOf(Bytes, cache::GuidAt);
}

TSymbolList::TSymbolList(size_t capacity)
{
    FByNumber.reserve(capacity);
    FByGuid.reserve(capacity);
    FByIdent.reserve(capacity);
}

// Matching is exact, case included. The entry is copied out under the shared lock, so the caller
// can go on using it after another thread has replaced or removed the symbol.
bool TSymbolList::FindByIdent(const std::string& ident, TSymbolEntry& entry) const
{
    std::shared_lock lock(FLock);
    auto it = ident.empty() ? FByIdent.end() : FByIdent.find(ident);
    if (it == FByIdent.end())
        return false;
    entry = *it->second;
    return true;
}

bool TSymbolList::FindByGuid(const TGUID& guid, TSymbolEntry& entry) const
{
    std::shared_lock lock(FLock);
    const std::string key = GuidKey(guid);
    auto it = key.empty() ? FByGuid.end() : FByGuid.find(key);
    if (it == FByGuid.end())
        return false;
    entry = *it->second;
    return true;
}

// The caller must hold FLock exclusively. GUID and ident lead to one entry each, the latest one
// indexed; the two codes may be shared by several entries and so go into multimaps.
void TSymbolList::Index(const TEntryPtr& e)
{
    if (const std::string g = GuidKey(e->Guid()); !g.empty())
        FByGuid[g] = e;
    if (const std::string s = e->Ident(); !s.empty())
        FByIdent[s] = e;
    if (const std::string s = e->FirstCode(); !s.empty())
        FByFirstCode.emplace(s, e);
    if (const std::string s = e->SecondCode(); !s.empty())
        FBySecondCode.emplace(s, e);
}

// Works out the keys from the entry's own bytes, so an entry must not be altered once indexed;
// Update therefore puts a new copy in its place. The caller holds FLock exclusively.
void TSymbolList::Unindex(const TEntryPtr& e)
{
    // The key may by now lead to another symbol that was indexed later under the same text.
    // Comparing the pointer keeps that symbol findable.
    auto dropOne = [&](std::unordered_map<std::string, TEntryPtr>& map, const std::string& key) {
        auto it = map.find(key);
        if (it != map.end() && it->second == e)
            map.erase(it);
    };
    // Entries that share a code stand side by side here, so the range is searched for this one
    // entry and the others stay.
    auto dropMulti = [&](std::unordered_multimap<std::string, TEntryPtr>& map, const std::string& key) {
        auto [from, to] = map.equal_range(key);
        for (auto it = from; it != to; ++it)
            if (it->second == e) {
                map.erase(it);
                return;
            }
    };
    dropOne(FByGuid, GuidKey(e->Guid()));
    dropOne(FByIdent, e->Ident());
    dropMulti(FByFirstCode, e->FirstCode());
    dropMulti(FBySecondCode, e->SecondCode());
}

// Builds the new entry before taking the lock, to keep readers waiting as briefly as possible. The
// symbol number decides which entry is replaced; a page with a negative number is ignored.
void TSymbolList::Update(uint32_t pageNo, const uint8_t* page)
{
    auto copy = std::make_shared<TSymbolEntry>();
    copy->PageNo = pageNo;
    std::memcpy(copy->Bytes, page, cache::DirectoryBytes);
    const int32_t number = copy->Number();
    if (number < 0)
        return;
    std::unique_lock lock(FLock);
    // Numbers index the vector directly. Number 7 arriving at a list of size 3 grows it to 8 and
    // leaves the gaps as null entries.
    if (size_t(number) >= FByNumber.size())
        FByNumber.resize(size_t(number) + 1);
    // The old copy is taken out under its old keys. Without this a symbol whose ident changed
    // would still be found under the former one.
    if (const TEntryPtr old = FByNumber[size_t(number)])
        Unindex(old);
    Index(copy);
    FByNumber[size_t(number)] = copy;
}

// Needs only the number from the page, so it works on a page whose ident has already been blanked.
// The result tells whether an entry was really taken out.
bool TSymbolList::Remove(uint32_t pageNo, const uint8_t* page)
{
    const int32_t number = Get<int32_t>(page, cache::SymbolNumberAt);
    std::unique_lock lock(FLock);
    if (number < 0 || size_t(number) >= FByNumber.size())
        return false;
    const TEntryPtr e = FByNumber[size_t(number)];
    // The number may have been taken over by another page; then that page's entry must stay.
    if (!e || e->PageNo != pageNo)
        return false;
    Unindex(e);
    FByNumber[size_t(number)] = nullptr;
    return true;
}

// Counts distinct idents, so a symbol without an ident is not included.
size_t TSymbolList::Count() const
{
    std::shared_lock lock(FLock);
    return FByIdent.size();
}

// Expects FLock to be held by the caller. A new record may not use a number that is taken, nor a
// GUID, ident or code that some entry already has; empty keys cannot clash. Offsets here are page
// offsets less R because the record starts 16 bytes into the page.
bool TSymbolList::CanAddLocked(const uint8_t* record) const
{
    const int32_t number = Get<int32_t>(record, 0);
    if (number != -1 && number >= 0 && size_t(number) < FByNumber.size() && FByNumber[size_t(number)])
        return false;
    const std::string guid = GuidKey(GuidAtOf(record, cache::GuidAt - R));
    const std::string ident = Text(record, cache::IdentAt - R, 15);
    const std::string first = Text(record, cache::FirstCodeAt - R, 13);
    const std::string second = Text(record, cache::SecondCodeAt - R, 15);
    return (guid.empty() || !FByGuid.count(guid)) && (ident.empty() || !FByIdent.count(ident)) &&
           (first.empty() || !FByFirstCode.count(first)) && (second.empty() || !FBySecondCode.count(second));
}

bool TSymbolList::CanAdd(const uint8_t* record) const
{
    std::shared_lock lock(FLock);
    return CanAddLocked(record);
}

// First finds the entry that the record would overwrite: by GUID when its number is -1, otherwise
// by number. Then each key must be empty, be the entry's own, or be unused by any entry.
bool TSymbolList::CanReplace(const uint8_t* record) const
{
    std::shared_lock lock(FLock);
    const int32_t number = Get<int32_t>(record, 0);
    const TGUID guid = GuidAtOf(record, cache::GuidAt - R);
    TEntryPtr e;
    if (number == -1) {
        auto it = FByGuid.find(GuidKey(guid));
        if (it != FByGuid.end())
            e = it->second;
    } else if (number >= 0 && size_t(number) < FByNumber.size()) {
        e = FByNumber[size_t(number)];
    }
    // With nothing to overwrite this is an addition. It calls the variant that does not lock,
    // since a thread must not lock a std::shared_mutex it already holds.
    if (!e)
        return CanAddLocked(record);
    // Own keys are compared without case, so changing "abc" to "ABC" is accepted for the same
    // entry even if the new spelling is already in the index.
    auto freeOrOwn = [&](const std::string& key, const std::string& own, size_t present) {
        return key.empty() || SameText(key, own) || present == 0;
    };
    const std::string ident = Text(record, cache::IdentAt - R, 15);
    const std::string first = Text(record, cache::FirstCodeAt - R, 13);
    const std::string second = Text(record, cache::SecondCodeAt - R, 15);
    return (guid.IsNull() || guid == e->Guid() || !FByGuid.count(GuidKey(guid))) &&
           freeOrOwn(ident, e->Ident(), FByIdent.count(ident)) &&
           freeOrOwn(first, e->FirstCode(), FByFirstCode.count(first)) &&
           freeOrOwn(second, e->SecondCode(), FBySecondCode.count(second));
}

// ---- storage

namespace {

// One flag for the whole process, as several storages may be opened, perhaps from different
// threads, and the page types need registering just once.
std::once_flag PageTypesRegistered;

} // namespace

// The base is told to put off opening. The page types are registered first, and Open() runs when
// the members of this class, such as the symbol directory and the free list, already exist.
TDataServerStorage::TDataServerStorage(const std::string& fileName, uint32_t growthPages, uint32_t cacheSize)
    : TPagedStorage(TDeferOpen{}, fileName, growthPages, cacheSize, true)
{
    std::call_once(PageTypesRegistered, [] {
        for (int type : {cache::ptSymbol, cache::ptSeriesIndex, cache::ptSeriesData, cache::ptAccepted})
            if (!IsPageTypeRegistered(type))
                RegisterPageType(type, 1);
    });
    Open();
}

TDataServerStorage::~TDataServerStorage() = default;

// Whole entries only; bytes left over at the end of a page stay unused. Both capacities serve as
// limits for the counts read from pages, so CreateFile and OpenFile must set them before a series
// is touched.
void TDataServerStorage::ComputeCapacities()
{
    FEntriesPerIndex = (PageSize() - cache::EntriesAt) / cache::IndexEntrySize;
    FRecordsPerData = (PageSize() - cache::EntriesAt) / cache::RecordSize;
}

void TDataServerStorage::CreateFile()
{
    TPagedStorage::CreateFile();
    ComputeCapacities();
    // Symbol numbers start at 1 in a new file. For an existing file PageLoaded raises the value
    // past the numbers it meets.
    FNextNumber = 1;
}

void TDataServerStorage::OpenFile()
{
    TPagedStorage::OpenFile();
    ComputeCapacities();
}

// Rebuilds the directory and the list of free symbol pages from the pages of the file. Pages of
// other types need nothing here.
void TDataServerStorage::PageLoaded(const uint8_t* page, uint8_t* scratch, uint32_t pageNo, int16_t pageType)
{
    TPagedStorage::PageLoaded(page, scratch, pageNo, pageType);
    if (pageType != cache::ptSymbol)
        return;
    // The caller may pass no page contents; they are then read into the scratch buffer, which must
    // hold a full page.
    if (!page) {
        ReadCommittedPage(pageNo, scratch);
        page = scratch;
    }
    // An empty ident marks a symbol page as free for reuse by StoreSymbol.
    if (Text(page, cache::IdentAt, 15).empty()) {
        std::lock_guard lock(FFreeLock);
        FFreeSymbolPages.push_back(pageNo);
    } else {
        FSymbols.Update(pageNo, page);
    }
    // Free pages count as well, because a reused page keeps its number. After pages with numbers
    // 1, 5 and 3 the next new symbol gets 6.
    FNextNumber = std::max(FNextNumber, Get<int32_t>(page, cache::SymbolNumberAt) + 1);
}

// Carries a written page over into the in-memory state: cached index chains are dropped, and a
// symbol page updates the directory or moves to the free list.
void TDataServerStorage::PageWritten(TStorageTransaction* transaction, const TPageHolder& page)
{
    TPagedStorage::PageWritten(transaction, page);
    const uint8_t* p = page.Data();
    if (Get<int16_t>(p, 0) == cache::ptSeriesIndex)
        ForgetChains();
    if (Get<int16_t>(p, 0) != cache::ptSymbol)
        return;
    // FFreeLock is held while the directory takes its own lock. Code that needs both must take
    // them in this order, or two threads could block each other.
    std::lock_guard lock(FFreeLock);
    if (Text(p, cache::IdentAt, 15).empty()) {
        // Remove succeeds only if the directory still held the page, so writing an already blank
        // page again does not list it twice.
        if (FSymbols.Remove(page.PageNo(), p))
            FFreeSymbolPages.push_back(page.PageNo());
    } else {
        FSymbols.Update(page.PageNo(), p);
        std::erase(FFreeSymbolPages, page.PageNo());
    }
}

// Page links go through here before use. Page 0 stands for "no page" in the chains and is refused
// like a number past the end, and the type at the start of the page must match, so a damaged link
// stops with ECacheDamaged before foreign bytes are read as entries.
TPageRef TDataServerStorage::Acquire(TStorageTransaction* t, uint32_t pageNo, int16_t type)
{
    if (pageNo == 0 || pageNo >= GetPageCount())
        throw ECacheDamaged("The cache file " + FileName() + " is damaged: a link names page " +
                            std::to_string(pageNo) + " of " + std::to_string(GetPageCount()));
    TPageRef page = AcquirePage(t, pageNo);
    const int16_t found = Get<int16_t>(page->Data(), 0);
    if (found != type)
        throw ECacheDamaged("The cache file " + FileName() + " is damaged: page " + std::to_string(pageNo) +
                            " is of type " + std::to_string(found) + ", not " + std::to_string(type));
    return page;
}

// Callers use the result as a loop bound and as a write position, so a count beyond the page's
// capacity must not get through.
uint32_t TDataServerStorage::Count(const TPageRef& page, uint32_t capacity) const
{
    const uint16_t n = Get<uint16_t>(page->Data(), cache::CountAt);
    if (n > capacity)
        throw ECacheDamaged("The cache file " + FileName() + " is damaged: page " + std::to_string(page->PageNo()) +
                            " counts " + std::to_string(n) + " entries and has room for " + std::to_string(capacity));
    return n;
}

// Picks the stored series that serves a request: the longest period not above the one asked for.
// If the non-tick slots hold periods 1, 5 and 60, a request for 30 gets 5 and one for 60 gets 60.
// Ticks are matched only with ticks, and slots without a first key count as empty. Returns -1 if
// nothing fits; of equal periods the first slot wins.
int TDataServerStorage::SelectSeries(const uint8_t* page, uint16_t periodicity)
{
    int best = -1;
    uint16_t bestPeriod = 0;
    for (int i = 0; i < cache::SeriesSlots; ++i) {
        const uint32_t slot = cache::SeriesAt + 24 * uint32_t(i);
        const uint16_t p = Get<uint16_t>(page, slot + cache::SlotPeriodicity);
        if (Get<uint32_t>(page, slot + cache::SlotFirstKey) == 0 || p == 0)
            continue;
        if (periodicity == kvt::PeriodTicks) {
            if (p == kvt::PeriodTicks)
                return i;
            continue;
        }
        if (p <= periodicity && p != kvt::PeriodTicks && (best < 0 || p > bestPeriod)) {
            best = i;
            bestPeriod = p;
        }
    }
    return best;
}

// Adds or updates a symbol and returns its page number, or 0 if a key clashes with another symbol.
// A record that brings its own GUID overwrites the stored fields; one without a GUID only fills
// fields that are still blank. The directory follows later, through PageWritten.
uint32_t TDataServerStorage::StoreSymbol(TStorageTransaction* t, const uint8_t* record, const uint8_t* instrument,
                                         const uint8_t* trading)
{
    uint8_t rec[400];
    std::memcpy(rec, record, sizeof rec);
    TGUID guid = GuidAtOf(rec, cache::GuidAt - R);
    const bool given = !guid.IsNull();
    TSymbolEntry known;
    // Without a GUID the ident decides: a known symbol lends its GUID, so the record updates it,
    // and an unknown one gets a new GUID.
    if (!given)
        guid = FSymbols.FindByIdent(Text(rec, cache::IdentAt - R, 15), known) ? known.Guid() : CreateGUID();
    std::memcpy(rec + cache::GuidAt - R, &guid, 16);

    TPageRef page;
    uint32_t pageNo;
    bool fresh = false;
    if (FSymbols.FindByGuid(guid, known)) {
        if (!FSymbols.CanReplace(rec))
            return 0;
        pageNo = known.PageNo;
        page = Acquire(t, pageNo, cache::ptSymbol);
    } else {
        if (!FSymbols.CanAdd(rec))
            return 0;
        // A free page is preferred to a new one, so the file does not grow while blank symbol
        // pages exist. It is taken off the list under the lock, which keeps two callers from
        // getting the same page.
        uint32_t reuse = 0;
        {
            std::lock_guard lock(FFreeLock);
            if (!FFreeSymbolPages.empty()) {
                reuse = FFreeSymbolPages.back();
                FFreeSymbolPages.pop_back();
            }
        }
        if (reuse) {
            pageNo = reuse;
            page = Acquire(t, pageNo, cache::ptSymbol); // keeps its number
        } else {
            AllocPage(t, cache::ptSymbol, pageNo, page, 0, 0);
            Set<int32_t>(page->Data(), cache::SymbolNumberAt, FNextNumber++);
        }
        fresh = true;
    }
    uint8_t* p = page->Data();
    // A reused page may still hold the slots and texts of its former symbol. Its old index links
    // above all must go, or the new symbol would take over the other one's series.
    if (fresh) {
        std::memset(p + cache::SeriesAt, 0, 24 * cache::SeriesSlots);
        std::memset(p + cache::FlagAt, 0, cache::DirectoryBytes - cache::FlagAt);
        // 255 means that no category is set yet, which lets the test further down accept the
        // record's value even when the record has no GUID.
        p[cache::CategoryAt] = 255;
    }
    Set<uint32_t>(p, cache::SymbolStampAt, NowStamp());
    if (given || p[cache::CategoryAt] == 255)
        p[cache::CategoryAt] = rec[cache::CategoryAt - R];
    // A zero flag in the record never clears a stored one, with or without a GUID.
    if ((given || p[cache::FlagAt] == 0) && rec[cache::FlagAt - R] != 0)
        p[cache::FlagAt] = rec[cache::FlagAt - R];
    std::memcpy(p + cache::GuidAt, &guid, 16);
    for (auto [at, max] :
         {std::pair{cache::IdentAt, 15u}, std::pair{cache::DescriptionAt, 45u}, std::pair{cache::FirstCodeAt, 13u},
          std::pair{cache::ExchangeAt, 9u}, std::pair{cache::SecondCodeAt, 15u}}) {
        std::string value = Text(rec, at - R, max);
        while (!value.empty() && value.back() == ' ')
            value.pop_back();
        // A blank value never erases stored text. With "Alpha" stored and "Beta" arriving, the
        // result is "Beta" if the record has a GUID and "Alpha" if not; an empty value leaves
        // "Alpha" in both cases.
        if ((given || Text(p, at, max).empty()) && !value.empty())
            SetText(p, at, max, value);
    }
    // The server's series values; a slot holding cached data keeps its own
    // keys, so its records stay consistent with them.
    for (int i = 0; i < cache::SeriesSlots; ++i) {
        const uint32_t slot = cache::SeriesAt + 24 * uint32_t(i);
        // The record's series entries start at byte 8 and take 24 bytes each, so entry 2 starts at
        // byte 56. Bytes 0 to 3 and 16 to 19 of an entry are not copied.
        const uint8_t* entry = rec + 8 + 24 * i;
        if (Get<uint32_t>(p, slot + cache::SlotFirstIndex) != 0)
            continue;
        std::memcpy(p + slot + cache::SlotStamp, entry + 4, 12);
        std::memcpy(p + slot + cache::SlotPeriodicity, entry + 20, 4);
    }
    // A null block leaves the stored bytes as they are, so the two blocks can arrive separately.
    if (instrument)
        std::memcpy(p + cache::InstrumentAt, instrument, 157);
    if (trading)
        std::memcpy(p + cache::TradingAt, trading, 14);
    WritePage(t, *page);
    return pageNo;
}

// Returns the slot that already has an index chain for this exact period, else sets one up, else
// -1 when the slots are taken by other periods. It changes the symbol page without writing it; the
// caller must do that, also to keep the links to the new pages.
int TDataServerStorage::OpenSeries(TStorageTransaction* t, TPageRef& symbolPage, uint16_t periodicity)
{
    uint8_t* p = symbolPage->Data();
    for (int i = 0; i < cache::SeriesSlots; ++i) {
        const uint32_t slot = cache::SeriesAt + 24 * uint32_t(i);
        if (Get<uint16_t>(p, slot + cache::SlotPeriodicity) == periodicity &&
            Get<uint32_t>(p, slot + cache::SlotFirstIndex) != 0)
            return i;
    }
    for (int i = 0; i < cache::SeriesSlots; ++i) {
        const uint32_t slot = cache::SeriesAt + 24 * uint32_t(i);
        const uint16_t held = Get<uint16_t>(p, slot + cache::SlotPeriodicity);
        // A slot can carry the period without a chain, since StoreSymbol copies the server's
        // values into it. Such a slot is used like an empty one.
        if (held != 0 && !(held == periodicity && Get<uint32_t>(p, slot + cache::SlotFirstIndex) == 0))
            continue;
        uint32_t indexNo, dataNo;
        TPageRef index, data;
        AllocPage(t, cache::ptSeriesIndex, indexNo, index, 0, 0);
        AllocPage(t, cache::ptSeriesData, dataNo, data, 0, 0);
        // A new chain begins with one index entry that points to an empty data page. Append can
        // then rely on a current entry, and an index page with no entries at all can be treated as
        // damage.
        Set<uint16_t>(index->Data(), cache::CountAt, 1);
        Set<uint32_t>(index->Data(), cache::EntriesAt, 0);
        Set<uint32_t>(index->Data(), cache::EntriesAt + 4, NowStamp());
        Set<uint32_t>(index->Data(), cache::EntriesAt + 8, dataNo);
        WritePage(t, *index);
        WritePage(t, *data);
        Set<uint16_t>(p, slot + cache::SlotPeriodicity, periodicity);
        Set<uint32_t>(p, slot + cache::SlotFirstIndex, indexNo);
        Set<uint32_t>(p, slot + cache::SlotLastIndex, indexNo);
        // Clears keys that may have come from the server. Zero means that no record is stored yet;
        // a leftover last key would send the first records to Insert instead of Append.
        Set<uint32_t>(p, slot + cache::SlotFirstKey, 0);
        Set<uint32_t>(p, slot + cache::SlotLastKey, 0);
        return i;
    }
    return -1;
}

// The working position in one series during a call. A null T means reading committed pages. Index,
// Entry and Data name the place where Append adds the next record, so they must point to the end
// of the series before it is called.
struct TDataServerStorage::TSeries {
    TStorageTransaction* T;
    TPageRef Symbol;
    uint32_t Slot; // offset of the slot on the symbol page
    TPageRef Index;
    uint32_t Entry = 0;
    TPageRef Data;
    uint8_t* SlotBytes() { return Symbol->Data() + Slot; }
};

// The index entry whose data page holds (or would hold) the key: the first
// entry of the chain with a key not below it, else the last one.
// The committed index chain of a series: each index page with the key of its
// last entry, so that a read without a transaction goes straight to the
// index page of its key however long the series is.
std::vector<TDataServerStorage::TChainPage> TDataServerStorage::CommittedChain(uint32_t firstIndex)
{
    {
        // Held only for the lookup, not during the walk below, so reading pages does not block
        // other threads. Two threads may then build the same chain, and the later one just stores
        // it again. The result is a copy, which stays usable after ForgetChains.
        std::lock_guard lock(FChainsLock);
        auto it = FChains.find(firstIndex);
        if (it != FChains.end())
            return it->second;
    }
    std::vector<TChainPage> chain;
    for (uint32_t pageNo = firstIndex; pageNo != 0;) {
        // A chain cannot have more pages than the file, so a longer one must run in a circle.
        if (chain.size() > GetPageCount())
            throw ECacheDamaged("The cache file " + FileName() + " is damaged: an index chain loops");
        TPageRef index = Acquire(nullptr, pageNo, cache::ptSeriesIndex);
        const uint32_t n = Count(index, FEntriesPerIndex);
        chain.push_back(
            {pageNo, n == 0 ? 0 : Get<uint32_t>(index->Data(), cache::EntriesAt + (n - 1) * cache::IndexEntrySize)});
        pageNo = index->Header().Next;
    }
    std::lock_guard lock(FChainsLock);
    FChains[firstIndex] = chain;
    return chain;
}

// Drops the chains of all series, as a written index page does not tell which first page its chain
// is stored under.
void TDataServerStorage::ForgetChains()
{
    std::lock_guard lock(FChainsLock);
    FChains.clear();
}

// Clears the chains after a rollback too; the next read without a transaction builds what it needs
// again.
void TDataServerStorage::TransactionEnded(TStorageTransaction* transaction, bool committed)
{
    TPagedStorage::TransactionEnded(transaction, committed);
    ForgetChains();
}

// The series must already have an index chain. Each entry carries the last key of its data page:
// with entries 100 and 200, key 100 gives the first, 150 the second, and 300 also the second
// because it is the last.
void TDataServerStorage::Locate(TSeries& s, uint32_t key, TPageRef& index, uint32_t& entry)
{
    uint32_t pageNo = Get<uint32_t>(s.SlotBytes(), cache::SlotFirstIndex);
    // Inside a transaction the walk starts at the first index page, since the cached chain knows
    // only committed pages and the transaction may have changed keys or added pages.
    if (!s.T) {
        // The walk below starts at the index page whose last key reaches
        // the key (the last page when none does).
        const std::vector<TChainPage> chain = CommittedChain(pageNo);
        // Last keys rise along the chain, so a binary search is enough. With 100, 250 and 400, key
        // 180 leads to the page ending in 250, and 500 falls back to the last page.
        auto it = std::lower_bound(chain.begin(), chain.end(), key,
                                   [](const TChainPage& c, uint32_t k) { return c.LastKey < k; });
        pageNo = it == chain.end() ? chain.back().PageNo : it->PageNo;
    }
    for (uint32_t walked = 0;; ++walked) {
        if (walked > GetPageCount())
            throw ECacheDamaged("The cache file " + FileName() + " is damaged: an index chain loops");
        index = Acquire(s.T, pageNo, cache::ptSeriesIndex);
        const uint32_t n = Count(index, FEntriesPerIndex);
        for (uint32_t e = 0; e < n; ++e)
            if (Get<uint32_t>(index->Data(), cache::EntriesAt + e * cache::IndexEntrySize) >= key) {
                entry = e;
                return;
            }
        const uint32_t next = index->Header().Next;
        if (next == 0 || n == 0) {
            if (n == 0)
                throw ECacheDamaged("The cache file " + FileName() + " is damaged: an empty index page " +
                                    std::to_string(pageNo));
            entry = n - 1;
            return;
        }
        pageNo = next;
    }
}

// Links a new page of the given type behind `page`, writes the old page, and makes `page` refer to
// the new one. Entries put into the old page are thereby kept; writing the new page remains the
// caller's task.
uint32_t TDataServerStorage::ChainNewPage(TStorageTransaction* t, TPageRef& page, int16_t type)
{
    uint32_t no;
    TPageRef next;
    AllocPage(t, type, no, next, page->PageNo(), 0);
    page->Header().Next = no;
    WritePage(t, *page);
    page = std::move(next);
    return no;
}

// Adds a record at the very end, so its key must not be below the series' last key. Only pages
// that fill up are written here. The caller writes the current data, index and symbol pages
// afterwards, which lets a long run of records share those writes.
void TDataServerStorage::Append(TSeries& s, const uint8_t* record)
{
    const uint32_t key = RecordKey(record);
    const uint32_t now = NowStamp();
    uint32_t count = Count(s.Data, FRecordsPerData);
    // With room for 100 records, the 101st opens a new data page and lands in its slot 0, with a
    // new index entry to point to it. If the index page is full as well, it gets a successor first
    // and the slot's last index link moves there.
    if (count == FRecordsPerData) {
        const uint32_t dataNo = ChainNewPage(s.T, s.Data, cache::ptSeriesData);
        count = 0;
        uint32_t entries = Count(s.Index, FEntriesPerIndex);
        if (entries == FEntriesPerIndex) {
            Set<uint32_t>(s.SlotBytes(), cache::SlotLastIndex, ChainNewPage(s.T, s.Index, cache::ptSeriesIndex));
            entries = 0;
        }
        Set<uint32_t>(s.Index->Data(), cache::EntriesAt + entries * cache::IndexEntrySize + 8, dataNo);
        Set<uint16_t>(s.Index->Data(), cache::CountAt, uint16_t(entries + 1));
        s.Entry = entries;
    }
    // The newest record is the last one on its page, so its key becomes the entry's key. Locate
    // depends on this.
    const uint32_t e = cache::EntriesAt + s.Entry * cache::IndexEntrySize;
    Set<uint32_t>(s.Index->Data(), e, key);
    Set<uint32_t>(s.Index->Data(), e + 4, now);
    uint8_t* slot = s.Data->Data() + cache::EntriesAt + count * cache::RecordSize;
    std::memcpy(slot, record, cache::RecordSize);
    // The first four bytes of a stored record take the time of writing, whatever the reader put
    // there.
    Set<uint32_t>(slot, 0, now);
    Set<uint16_t>(s.Data->Data(), cache::CountAt, uint16_t(count + 1));
    // Zero means the series was empty, so this record also sets the lower bound.
    if (Get<uint32_t>(s.SlotBytes(), cache::SlotFirstKey) == 0)
        Set<uint32_t>(s.SlotBytes(), cache::SlotFirstKey, key);
    Set<uint32_t>(s.SlotBytes(), cache::SlotLastKey, key);
    Set<uint32_t>(s.SlotBytes(), cache::SlotStamp, now);
}

// Places a record whose key lies before the end of the series, or overwrites the first record with
// the same key. The pages it changes are written here, except for the symbol page, which the
// caller writes.
void TDataServerStorage::Insert(TSeries& s, const uint8_t* record)
{
    const uint32_t key = RecordKey(record);
    const uint32_t now = NowStamp();
    TPageRef index;
    uint32_t entry;
    Locate(s, key, index, entry);
    TPageRef data = Acquire(s.T, Get<uint32_t>(index->Data(), cache::EntriesAt + entry * cache::IndexEntrySize + 8),
                            cache::ptSeriesData);
    uint32_t count = Count(data, FRecordsPerData);
    uint8_t* records = data->Data() + cache::EntriesAt;
    uint32_t at = 0;
    while (at < count && RecordKey(records + at * cache::RecordSize) < key)
        ++at;
    uint8_t carried[cache::RecordSize];
    std::memcpy(carried, record, cache::RecordSize);
    // Inserted records carry -1 here, where appended ones carry the time of writing.
    Set<int32_t>(carried, 0, -1);
    // An equal key replaces the record in place. Nothing moves, so count, entry key and series
    // bounds stay valid and only the entry's stamp changes.
    if (at < count && RecordKey(records + at * cache::RecordSize) == key) {
        std::memcpy(records + at * cache::RecordSize, carried, cache::RecordSize);
        Set<uint32_t>(index->Data(), cache::EntriesAt + entry * cache::IndexEntrySize + 4, now);
        WritePage(s.T, *data);
        WritePage(s.T, *index);
        return;
    }
    // Insert at `at`; a full page carries its last record to the front of
    // the next one, and so on until a page has room.
    for (uint32_t walked = 0;; ++walked) {
        if (walked > GetPageCount())
            throw ECacheDamaged("The cache file " + FileName() + " is damaged: a data chain loops");
        const bool full = count == FRecordsPerData;
        // A full page that the record would end goes on to the next page
        // unchanged; otherwise the record goes in and a full page gives up
        // its last one.
        if (!full || at < count) {
            uint8_t out[cache::RecordSize];
            // The last record is saved before the shift overwrites it. With room for 4 and keys 10
            // 20 30 40, inserting 25 gives 10 20 25 30, and 40 is carried to the next page.
            if (full)
                std::memcpy(out, records + (count - 1) * cache::RecordSize, cache::RecordSize);
            const uint32_t keep = full ? count - 1 : count;
            std::memmove(records + (at + 1) * cache::RecordSize, records + at * cache::RecordSize,
                         (keep - at) * cache::RecordSize);
            std::memcpy(records + at * cache::RecordSize, carried, cache::RecordSize);
            Set<uint16_t>(data->Data(), cache::CountAt, uint16_t(keep + 1));
            const uint32_t e = cache::EntriesAt + entry * cache::IndexEntrySize;
            // The page may end in another record now, so the entry gets the key of the last one:
            // 30 in place of 40 when 40 was pushed out. Left at 40, it would send searches for 35
            // to 40 to this page.
            Set<uint32_t>(index->Data(), e, RecordKey(records + keep * cache::RecordSize));
            Set<uint32_t>(index->Data(), e + 4, now);
            WritePage(s.T, *data);
            WritePage(s.T, *index);
            if (!full)
                break;
            std::memcpy(carried, out, cache::RecordSize);
        }
        // The next entry: in this index page, else the first of the next one.
        const uint32_t entries = Count(index, FEntriesPerIndex);
        if (entry + 1 < entries) {
            ++entry;
        } else if (index->Header().Next != 0) {
            index = Acquire(s.T, index->Header().Next, cache::ptSeriesIndex);
            entry = 0;
            if (Count(index, FEntriesPerIndex) == 0)
                throw ECacheDamaged("The cache file " + FileName() + " is damaged: an empty index page");
        } else {
            // Past the last entry: a new data page at the end of the series.
            s.Index = std::move(index);
            s.Entry = entries - 1;
            s.Data = std::move(data);
            Set<uint32_t>(s.SlotBytes(), cache::SlotLastIndex, s.Index->PageNo());
            uint8_t last[cache::RecordSize];
            std::memcpy(last, carried, cache::RecordSize);
            const uint32_t lastKey = Get<uint32_t>(s.SlotBytes(), cache::SlotLastKey);
            Set<uint32_t>(s.SlotBytes(), cache::SlotLastKey, std::max(lastKey, RecordKey(last)));
            // The page is full, so Append starts the new page.
            Append(s, last);
            // Append has put the time into the first four bytes; a carried record keeps the mark
            // of an inserted one instead.
            Set<int32_t>(s.Data->Data() + cache::EntriesAt + (Count(s.Data, FRecordsPerData) - 1) * cache::RecordSize,
                         0, -1);
            // Append leaves its current pages unwritten, so they are written here.
            WritePage(s.T, *s.Data);
            WritePage(s.T, *s.Index);
            break;
        }
        data = Acquire(s.T, Get<uint32_t>(index->Data(), cache::EntriesAt + entry * cache::IndexEntrySize + 8),
                       cache::ptSeriesData);
        count = Count(data, FRecordsPerData);
        records = data->Data() + cache::EntriesAt;
        // The carried record came from the page before, so it belongs in front of everything on
        // this one.
        at = 0;
    }
    // Uses the key of the record passed in, not that of a carried one, since only the new record
    // can extend the series downwards.
    const uint32_t first = Get<uint32_t>(s.SlotBytes(), cache::SlotFirstKey);
    if (first == 0 || key < first)
        Set<uint32_t>(s.SlotBytes(), cache::SlotFirstKey, key);
}

// Pulls records from the reader until it returns false, appending while keys do not fall and
// inserting the others. Nothing is touched if there is no first record.
void TDataServerStorage::WriteSeriesRecords(TStorageTransaction* t, const std::string& ident, uint16_t periodicity,
                                            const TRecordReader& reader)
{
    uint8_t record[cache::RecordSize];
    if (!reader(record))
        return;
    TSymbolEntry entry;
    // Just one record has been taken from the reader at this point. In a replication run the
    // current command is then still 4 if more follow, so Execute calls again for each of them and
    // the stream stays in step.
    if (!FSymbols.FindByIdent(ident, entry))
        return; // records of a symbol the cache does not hold are dropped
    TSeries s{t, Acquire(t, entry.PageNo, cache::ptSymbol), 0, nullptr, 0, nullptr};
    const int slot = OpenSeries(t, s.Symbol, periodicity);
    if (slot < 0) {
        WritePage(t, *s.Symbol);
        // No slot is free for this period. The rest of the run is read and dropped so that the
        // stream stands at the next command.
        while (reader(record)) {
        }
        return;
    }
    s.Slot = cache::SeriesAt + 24 * uint32_t(slot);
    bool more = true;
    while (more) {
        const uint32_t lastKey = Get<uint32_t>(s.SlotBytes(), cache::SlotLastKey);
        // With last key 500 and incoming keys 500, 510, 505, the first two are appended and 505 is
        // inserted. An equal key at the end is appended, not overwritten, so several records can
        // share one key.
        if (RecordKey(record) >= lastKey || lastKey == 0) {
            // An append run at the end of the series: the last data page of
            // the last index entry, kept while the keys do not fall.
            s.Index = Acquire(t, Get<uint32_t>(s.SlotBytes(), cache::SlotLastIndex), cache::ptSeriesIndex);
            const uint32_t n = Count(s.Index, FEntriesPerIndex);
            if (n == 0)
                throw ECacheDamaged("The cache file " + FileName() + " is damaged: an empty index page");
            s.Entry = n - 1;
            s.Data = Acquire(t, Get<uint32_t>(s.Index->Data(), cache::EntriesAt + s.Entry * cache::IndexEntrySize + 8),
                             cache::ptSeriesData);
            do {
                Append(s, record);
                more = reader(record);
            } while (more && RecordKey(record) >= Get<uint32_t>(s.SlotBytes(), cache::SlotLastKey));
            WritePage(t, *s.Data);
            WritePage(t, *s.Index);
            // The pages are let go after their contents are written. The next run looks up the
            // last index page again, as an Insert in between may have lengthened the chain.
            s.Data.reset();
            s.Index.reset();
        } else {
            Insert(s, record);
            s.Data.reset();
            s.Index.reset();
            more = reader(record);
        }
    }
    // Append and Insert change the slot's keys, stamp and last index link only in memory; this one
    // write stores them for the whole run.
    WritePage(t, *s.Symbol);
}

// Passes the records from fromDate to toDate to onRecord in stored order. An unknown symbol, or
// one with no fitting series or no records, gives no calls and no error.
void TDataServerStorage::ReadSeries(TStorageTransaction* t, const std::string& ident, uint16_t periodicity,
                                    double fromDate, double toDate, const TRecordSink& onRecord)
{
    TSymbolEntry entry;
    if (!FSymbols.FindByIdent(ident, entry))
        return;
    const int slotIndex = SelectSeries(entry.Bytes, periodicity);
    if (slotIndex < 0)
        return;
    // The slot as the transaction sees it (the directory copy may be older).
    TPageRef symbol = Acquire(t, entry.PageNo, cache::ptSymbol);
    const uint8_t* slot = symbol->Data() + cache::SeriesAt + 24 * uint32_t(slotIndex);
    const uint32_t firstKey = Get<uint32_t>(slot, cache::SlotFirstKey),
                   lastKey = Get<uint32_t>(slot, cache::SlotLastKey);
    if (lastKey == 0 || Get<uint32_t>(slot, cache::SlotFirstIndex) == 0)
        return;
    // Both ends are moved into the range that is stored. With keys from 100 to 500, a request for
    // 0 to 900 becomes 100 to 500, and one for 600 to 700 becomes 500 to 500 and yields the last
    // record.
    const uint32_t from = std::clamp(DateTimeToMinuteStamp(std::max(fromDate, 0.0)), firstKey, lastKey);
    const uint32_t to = std::clamp(DateTimeToMinuteStamp(std::max(toDate, 0.0)), firstKey, lastKey);
    TSeries s{t, std::move(symbol), cache::SeriesAt + 24 * uint32_t(slotIndex), nullptr, 0, nullptr};
    TPageRef index;
    uint32_t e;
    Locate(s, from, index, e);
    TPageRef data =
        Acquire(t, Get<uint32_t>(index->Data(), cache::EntriesAt + e * cache::IndexEntrySize + 8), cache::ptSeriesData);
    // Only the data pages are followed from here on, so the index page need not be held during the
    // walk.
    index.reset();
    for (uint32_t walked = 0;; ++walked) {
        if (walked > GetPageCount())
            throw ECacheDamaged("The cache file " + FileName() + " is damaged: a data chain loops");
        // Called just for its check: a count beyond the capacity throws. The scan itself goes by
        // used slots.
        Count(data, FRecordsPerData);
        const uint8_t* records = data->Data() + cache::EntriesAt;
        // Every slot of the page counts that is in use (a non-zero base),
        // whatever its sign.
        int64_t start = -1, end = int64_t(FRecordsPerData) - 1;
        bool pastTo = false;
        // With keys 10 20 30 40 and a range from 15 to 30, start becomes 1 and the scan stops at
        // 40 with end at 2. On pages after the first, start is normally the first used slot.
        for (uint32_t i = 0; i < FRecordsPerData; ++i) {
            const uint8_t* r = records + i * cache::RecordSize;
            if (!SlotUsed(r))
                continue;
            if (start < 0) {
                if (RecordKey(r) >= from)
                    start = i;
            } else if (RecordKey(r) > to) {
                end = int64_t(i) - 1;
                pastTo = true;
                break;
            }
        }
        // Nothing from From on, or the range ended before this page.
        if (start < 0 || RecordKey(records + start * cache::RecordSize) > to)
            return;
        uint32_t endKey = 0;
        for (int64_t i = start; i <= end; ++i) {
            const uint8_t* r = records + i * cache::RecordSize;
            if (SlotUsed(r)) {
                onRecord(r);
                endKey = RecordKey(r);
            }
        }
        const uint32_t next = data->Header().Next;
        // Ends the walk once the upper key is reached or there is no next data page. A next link
        // that is out of range or leads to a page of another type also ends it quietly here, where
        // Acquire would throw.
        if (pastTo || endKey >= to || next == 0 || next >= GetPageCount() ||
            PageTableEntry(next) != cache::ptSeriesData)
            return;
        data = Acquire(t, next, cache::ptSeriesData);
    }
}

// Deletes the cache file, its ".map" companion and its journals; it creates nothing itself. Files
// that do not exist are passed over, as the results of the removals are not looked at.
void TDataServerStorage::RecreateCacheFiles(const std::string& fileName)
{
    std::remove(fileName.c_str());
    std::remove(ChangeFileExt(fileName, ".map").c_str());
    const size_t slash = fileName.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : fileName.substr(0, slash);
    if (DIR* dir = ::opendir(folder.c_str())) {
        // The names are gathered first and deleted after the folder is closed, because removing
        // entries during readdir may affect which ones are still returned.
        std::vector<std::string> journals;
        while (dirent* d = ::readdir(dir))
            if (IsJournalFileName(fileName, d->d_name))
                journals.push_back(folder + "/" + d->d_name);
        ::closedir(dir);
        for (const auto& j : journals)
            std::remove(j.c_str());
    }
}

// ---- replication

TReplicationPerformer::TReplicationPerformer(TDataServerStorage& storage, TStorageTransaction* transaction,
                                             TStream& stream)
    : FStorage(storage), FTransaction(transaction)
{
    std::vector<uint8_t> packed(size_t(stream.GetSize()));
    // The whole stream is used, wherever the caller left its position.
    stream.SetPosition(0);
    stream.ReadBuffer(packed.data(), int64_t(packed.size()));
    // Inflating stops at a fixed limit, so a small packed stream cannot claim unlimited memory.
    // The reader is created afterwards, since a growing FPlain could move its buffer.
    InflateCapped(packed.data(), packed.size(), FPlain, size_t(kvt::MaxDecodedSize));
    FReader = std::make_unique<TBufferStream>(FPlain.data(), int64_t(FPlain.size()));
}

// FCommand is always one step ahead: it holds a command byte already taken from the stream whose
// arguments are still to be read.
uint8_t TReplicationPerformer::NextCommand()
{
    FCommand = kvtread::Byte(*FReader);
    return FCommand;
}

// Presents a run of consecutive 4 commands as a record reader. For a stream of 4, record, 4,
// record, 3 it returns true twice, then false with 3 as the current command; that byte is not
// lost.
bool TReplicationPerformer::ReadNextRecord(uint8_t (&record)[44])
{
    if (FCommand != 4)
        return false;
    kvtread::HistoryRecord(*FReader, record);
    NextCommand();
    return true;
}

// Runs commands until 10 arrives, a progress handler aborts, or an exception leaves the loop.
// Command 3 sets the ident and period that the following 4 and 5 commands apply to. Commands with
// no use here are still read, since the stream has no general length field to step over them.
void TReplicationPerformer::Execute()
{
    TStream& s = *FReader;
    TWydMarket market;
    NextCommand();
    for (;;) {
        // Kept as a copy, because the test after the switch needs the command just handled.
        const uint8_t command = FCommand;
        switch (command) {
        case 4:
            FStorage.WriteSeriesRecords(FTransaction, FIdent, FPeriodicity,
                                        [this](uint8_t (&r)[44]) { return ReadNextRecord(r); });
            FSkip = 0;
            continue; // the byte that ended the run is the current command
        case 10: return;
        case 0: {
            int32_t a, b;
            kvtread::TwoInt32(s, a, b);
            bool abort = false;
            if (OnReplicationProgress)
                OnReplicationProgress(this, a, abort, b);
            // An abort returns normally and leaves what was written so far in the transaction, for
            // the caller to decide on.
            if (abort)
                return;
            break;
        }
        case 1: {
            uint8_t record[400];
            kvtread::ShortSymbol(s, record);
            FStorage.StoreSymbol(FTransaction, record, nullptr, nullptr);
            break;
        }
        case 3:
            kvtread::StringWord(s, FIdent, FPeriodicity);
            break;
        case 5: {
            const int32_t stamp = kvtread::Int32(s);
            if (OnSeriesUpdated)
                OnSeriesUpdated(FIdent, FPeriodicity, stamp);
            break;
        }
        case 6:
        case 7: {
            double values[5];
            kvtread::FiveDoubles(s, values);
            break;
        }
        case 8: {
            std::string text;
            uint8_t b;
            kvtread::StringByte(s, text, b);
            break;
        }
        case 9:
        case 25: {
            std::string text;
            std::vector<std::string> list;
            kvtread::StringList(s, text, list);
            break;
        }
        case 11: kvtread::String(s); break;
        case 12:
        case 19: {
            const TGUID guid = kvtread::Guid(s);
            if (command == 12)
                kvtread::ShortMarket(s, market);
            else
                kvtread::LongMarket(s, market);
            if (OnMarketReceived)
                OnMarketReceived(guid, market);
            break;
        }
        case 13: {
            std::string text;
            uint8_t bytes[33];
            kvtread::String33(s, text, bytes);
            break;
        }
        case 14: kvtread::Word(s); break;
        case 15: break;
        // Announces the argument length of the next command, which lets a stream contain commands
        // this loop does not know.
        case 16: FSkip = kvtread::Int32(s); break;
        case 17:
        case 18: {
            TGUID guid;
            uint8_t instrument[157], trading[14];
            const bool present = command == 17 ? kvtread::InstrumentBlock(s, guid, instrument)
                                               : kvtread::TradingBlock(s, guid, trading);
            TSymbolEntry entry;
            // A block for a symbol that is not in the directory is dropped; its bytes have been
            // read by then.
            if (present && FStorage.Symbols().FindByGuid(guid, entry)) {
                uint8_t record[400];
                // StoreSymbol expects a full record, so the directory's own copy is passed in
                // along with the new block. The other fields then keep the values of that copy.
                std::memcpy(record, entry.Record(), sizeof record);
                // With -1 as number, CanReplace looks the entry up by GUID and accepts the
                // record's keys as the entry's own.
                Set<int32_t>(record, 0, -1); // overwrites its own entry
                FStorage.StoreSymbol(FTransaction, record, command == 17 ? instrument : nullptr,
                                     command == 18 ? trading : nullptr);
            }
            break;
        }
        default:
            // An unknown command is passed over only if a 16 came directly before it. After 16
            // with value 12, an unknown command has 12 bytes skipped; without it the position of
            // the next command cannot be known.
            if (FSkip <= 0)
                throw EKvtDecodeError("Invalid replication command");
            if (FSkip > s.GetSize() - s.GetPosition())
                throw EReadError("Replication stream ends inside a skipped command");
            s.Seek(FSkip, soCurrent);
            break;
        }
        // An announced length counts for one command only. Clearing it after known commands too
        // keeps an old length from being applied to a later unknown one.
        if (command != 16)
            FSkip = 0;
        NextCommand();
    }
}

// Decodes and applies one packed stream. The callbacks are set before Execute and may be empty.
// The transaction is neither committed nor rolled back here, and exceptions from damaged or
// invalid data reach the caller, who must end it.
void ApplyReplication(TDataServerStorage& storage, TStorageTransaction* transaction, TStream& stream,
                      const TReplicationPerformer::TSeriesUpdatedEvent& onSeriesUpdated,
                      const TReplicationPerformer::TProgressEvent& onProgress,
                      const TReplicationPerformer::TMarketReceivedEvent& onMarketReceived)
{
    TReplicationPerformer performer(storage, transaction, stream);
    performer.OnSeriesUpdated = onSeriesUpdated;
    performer.OnReplicationProgress = onProgress;
    performer.OnMarketReceived = onMarketReceived;
    performer.Execute();
}
