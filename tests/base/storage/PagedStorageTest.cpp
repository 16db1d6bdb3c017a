/*
 * Drives the paged storage engine on real files in a temporary folder, checking the bytes it
 * leaves on disk as well as what it reads back. Most cases commit pages filled with one byte
 * value, close the storage, alter the storage file, its page map or a journal by hand, and open it
 * again to see what is recovered, rebuilt or refused. The order of closing and opening matters: a
 * clean close writes the map, an open consumes it, and the file is held exclusively while a
 * storage object lives. Blocks in the tests therefore end a storage's life before its files are
 * touched or reopened.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <thread>

#include "tests/base/storage/StorageTestUtil.h"
#include "base/storage/PagedStorage.h"

namespace {

constexpr int16_t ptTest = 10; // reserved for other users of the engine

// Counts how the pages reached the engine at open: read from the file
// (rebuild) or from the page map.
class TCountingStorage : public TPagedStorage {
public:
    // Pages are loaded during Open, and a virtual call from the base constructor would not reach
    // the override below. Opening is therefore deferred to this body, where both counters are also
    // set.
    TCountingStorage(const std::string& name, uint32_t growth) : TPagedStorage(TDeferOpen{}, name, growth, 409600, true)
    {
        Open();
    }
    int FromFile = 0;
    int FromMap = 0;

protected:
    // A null page pointer tells that only the type is known, from the map. The base still handles
    // the page, so counting does not change the loading.
    void PageLoaded(const uint8_t* page, uint8_t* scratch, uint32_t pageNo, int16_t type) override
    {
        (page ? FromFile : FromMap)++;
        TPagedStorage::PageLoaded(page, scratch, pageNo, type);
    }
};

// Writes a page of the test type filled with one byte value; returns its number.
uint32_t WriteFilled(TPagedStorage& s, TStorageTransaction* t, uint8_t fill)
{
    uint32_t no;
    TPageRef p;
    s.AllocPage(t, ptTest, no, p, 0, pkChain);
    // Fills only the body, leaving the header as AllocPage set it. One value throughout lets
    // FillOf notice a page made of two versions.
    std::memset(p->Data() + PageHeaderSize, fill, s.PageSize() - PageHeaderSize);
    s.WritePage(t, *p);
    return no;
}

// Reads through the transaction t, or the committed state when t is null. Every body byte is
// compared with the first, so one number stands for the whole page.
uint8_t FillOf(TPagedStorage& s, TStorageTransaction* t, uint32_t no)
{
    TPageRef p = s.AcquirePage(t, no);
    const uint8_t v = p->Data()[PageHeaderSize];
    for (uint32_t i = PageHeaderSize; i < s.PageSize(); ++i)
        if (p->Data()[i] != v)
            return 0xEE; // torn page
    return v;
}

// Builds a committed journal of two pages: the header page, then one page image whose own header
// names pageNo as its target.
std::vector<uint8_t> JournalWithImage(uint32_t pageSize, uint32_t pageNo, uint8_t fill)
{
    std::vector<uint8_t> j(2 * pageSize, 0);
    TPageHeader ph{ptTest, pkChain, pageNo, 0, 0};
    std::memcpy(j.data() + pageSize, &ph, sizeof ph);
    std::memset(j.data() + pageSize + PageHeaderSize, fill, pageSize - PageHeaderSize);
    // Comes last because the checksum covers the finished image. The count 2 includes the header
    // page itself.
    FormatJournalHeader(j.data(), pageSize, 2, FoldImageChecksum(0, JournalChecksum(j.data() + pageSize, pageSize, 0)));
    return j;
}

class PagedStorage : public ::testing::Test {
protected:
    TTempFolder Dir;
    // Built from Dir, so it has to be declared after it.
    std::string Name = Dir.File("test.cds");

    // A file with one committed page filled with 1; returns its number.
    uint32_t CommitOnePage(uint32_t& pageSize)
    {
        // The storage is local, so the file is closed on return and the caller is free to plant
        // journals or open it again.
        TPagedStorage s(Name, 16, 409600);
        pageSize = s.PageSize();
        TStorageTransaction* t = s.BeginTransaction();
        const uint32_t a = WriteFilled(s, t, 1);
        s.CommitTransaction(t, true);
        return a;
    }
};

} // namespace

TEST_F(PagedStorage, NewFileAndPageMapGoldenBytes)
{
    uint32_t p;
    {
        TPagedStorage s(Name, 16, 409600);
        p = s.PageSize();
        EXPECT_EQ(FileSize(Name), 16ull * p) << "created one growth step long";
        // The file is 16 pages long, but only page 0 counts as in use; growth reserves room ahead
        // of the page count.
        EXPECT_EQ(s.GetPageCount(), 1u);
        TStorageTransaction* t = s.BeginTransaction();
        WriteFilled(s, t, 0x5A);
        s.CommitTransaction(t, true);
    }
    // Read after the block has closed the storage, since the clean close writes the map and the
    // new identity.
    const std::vector<uint8_t> file = ReadFileBytes(Name);
    // Byte 22 holds the page size as a power of two: 12 for pages of 4096 bytes.
    const uint8_t head[24] = {
        0xFF, 0xFF, 0x02, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'X', 'v', 'D', 's', 0, 0, uint8_t(PageSizeLog2(p)),
        0};
    EXPECT_EQ(std::memcmp(file.data(), head, sizeof head), 0);
    TGUID identity;
    std::memcpy(&identity, file.data() + 24, 16);
    EXPECT_FALSE(identity.IsNull()) << "a clean close renews the identity";

    const std::vector<uint8_t> map = ReadFileBytes(PageMapFileName(Name));
    // The map is 8 bytes of length, 16 of identity and one 4-byte entry per page of the file: 24 +
    // 16 * 4 = 88 bytes, with 64 stored as the length.
    ASSERT_EQ(map.size(), 24u + 16 * 4);
    uint64_t length;
    std::memcpy(&length, map.data(), 8);
    EXPECT_EQ(length, 16u * 4) << "table length = map size - 24";
    EXPECT_EQ(std::memcmp(map.data() + 8, file.data() + 24, 16), 0) << "same identity as page 0";
    // Little-endian 4-byte entries: -1 for page 0, 10 (ptTest) for page 1 and 0 for page 2, which
    // lies in the file but is unused.
    const uint8_t entries[12] = {0xFF, 0xFF, 0xFF, 0xFF, 10, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(map.data() + 24, entries, sizeof entries), 0) << "-1, the test page, free";
    EXPECT_FALSE(FileSize(PageMapTempFileName(Name)));
}

TEST_F(PagedStorage, CommittedPagesSurviveReopenWithAndWithoutMap)
{
    uint32_t a, b;
    {
        TPagedStorage s(Name, 16, 409600);
        TStorageTransaction* t = s.BeginTransaction();
        a = WriteFilled(s, t, 1);
        b = WriteFilled(s, t, 2);
        EXPECT_EQ(FillOf(s, t, a), 1) << "a transaction reads its own writes";
        // Read with no transaction while t is still open, so the fill of 1 must not show yet.
        EXPECT_EQ(FillOf(s, nullptr, a), 0) << "others see the committed file";
        s.CommitTransaction(t, true);
        EXPECT_EQ(FillOf(s, nullptr, b), 2);
    }
    {
        TCountingStorage s(Name, 16);
        EXPECT_GT(s.FromMap, 0);
        EXPECT_EQ(s.FromFile, 0);
        EXPECT_FALSE(FileSize(PageMapFileName(Name))) << "the map is deleted once read";
        EXPECT_EQ(FillOf(s, nullptr, a), 1);
        EXPECT_EQ(s.PageTableEntry(b), ptTest);
    }
    ::unlink(PageMapFileName(Name).c_str());
    // The storage in the block above wrote a fresh map when it closed. With that one removed, this
    // open has only the pages to go by.
    TCountingStorage s(Name, 16);
    EXPECT_EQ(s.FromMap, 0);
    EXPECT_GT(s.FromFile, 0) << "rebuilt from the pages";
    EXPECT_EQ(s.PageTableEntry(a), ptTest);
    EXPECT_EQ(FillOf(s, nullptr, b), 2);
}

TEST_F(PagedStorage, MapThatDoesNotMatchIsRebuilt)
{
    {
        TPagedStorage s(Name, 16, 409600);
    }
    // Each case changes one byte of the map: flipped, so that it differs
    // whatever it held, or set to a value of its own.
    struct Case {
        // The offsets follow the map's layout: 0 is in the length, 8 starts the identity, and 24 +
        // 4 * 3 = 36 is the low byte of the entry for page 3.
        const char* why;
        uint64_t offset;
        bool flip;
        uint8_t value;
    } cases[] = {
        {"identity differs from the header's", 8, true, 0},
        {"length does not match the file", 0, true, 0},
        {"a page type that is not registered", 24 + 4 * 3, false, 0x63},
    };
    for (const Case& c : cases) {
        {
            // Opened and closed at once to get a valid map for each case, because the open that
            // ends the previous case used its map up.
            TPagedStorage s(Name, 16, 409600);
        }
        // Inverting the byte that is there guarantees a difference; a fixed value could happen to
        // equal it and leave the map valid.
        const uint8_t value = c.flip ? uint8_t(~ReadFileBytes(PageMapFileName(Name)).at(c.offset)) : c.value;
        PatchFile(PageMapFileName(Name), c.offset, &value, 1);
        TCountingStorage s(Name, 16);
        EXPECT_EQ(s.FromMap, 0) << c.why;
        EXPECT_GT(s.FromFile, 0) << c.why;
    }
}

TEST_F(PagedStorage, RollbackFreesPagesAndJournal)
{
    TPagedStorage s(Name, 16, 409600);
    TStorageTransaction* t = s.BeginTransaction();
    const uint32_t a = WriteFilled(s, t, 3);
    for (int i = 0; i < 1100; ++i) // past the write-back cache: the journal file exists
        WriteFilled(s, t, 4);
    // The two names are the storage file and the journal. The map is not among them, as it exists
    // only while the storage is closed.
    EXPECT_EQ(Dir.Names().size(), 2u);
    s.RollbackTransaction(t);
    EXPECT_EQ(Dir.Names(), std::vector<std::string>{"test.cds"});
    // The page was never committed, so its fill of 3 must not have stayed in the file.
    EXPECT_EQ(FillOf(s, nullptr, a), 0);
    t = s.BeginTransaction();
    EXPECT_EQ(WriteFilled(s, t, 5), a) << "handed out again, lowest first";
    s.CommitTransaction(t, true);
}

TEST_F(PagedStorage, FreedPagesAreReusedMostRecentFirstBeforeGrowing)
{
    TPagedStorage s(Name, 4, 409600);
    TStorageTransaction* t = s.BeginTransaction();
    uint32_t no[5];
    for (uint32_t& n : no)
        n = WriteFilled(s, t, 6);
    s.CommitTransaction(t, true);
    const uint32_t count = s.GetPageCount();
    t = s.BeginTransaction();
    // Freed in the order no[1], no[3]; the two allocations below must return them in reverse, the
    // last one freed first.
    for (uint32_t n : {no[1], no[3]}) {
        TPageRef p = s.AcquirePage(t, n);
        s.DeletePage(t, *p);
    }
    s.CommitTransaction(t, true);
    EXPECT_EQ(s.PageTableEntry(no[1]), ptFree);
    t = s.BeginTransaction();
    EXPECT_EQ(WriteFilled(s, t, 7), no[3]);
    EXPECT_EQ(WriteFilled(s, t, 7), no[1]);
    s.CommitTransaction(t, true);
    // Both new pages came from freed ones, so the page count must not have moved.
    EXPECT_EQ(s.GetPageCount(), count);
}

TEST_F(PagedStorage, LargeTransactionReadsItsLatestImages)
{
    // More pages than the write-back cache holds, a third written twice.
    // The next transaction overwrites the first one's journal in place.
    const int n = 2600;
    {
        TPagedStorage s(Name, 64, 16 * 4096);
        std::vector<uint32_t> pages;
        for (int round = 0; round < 2; ++round) {
            TStorageTransaction* t = s.BeginTransaction(8);
            if (round == 0)
                for (int i = 0; i < n; ++i)
                    pages.push_back(WriteFilled(s, t, uint8_t(i)));
            // Round 0 rewrites pages 0, 3, 6 and so on in the transaction that created them; round
            // 1 rewrites pages 1, 4, 7 and so on in a transaction of its own.
            for (int i = round; i < n; i += 3) {
                TPageRef p = s.AcquirePage(t, pages[i]);
                std::memset(p->Data() + PageHeaderSize, uint8_t(i + 1), s.PageSize() - PageHeaderSize);
                s.WritePage(t, *p);
            }
            // A page has its second value once its round has come, that is when i % 3 <= round.
            // Page 4 reads 4 in round 0 and 5 in round 1, page 3 reads 4 in both, and page 5 stays
            // 5. Values wrap at 256, on the writing side as well.
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(FillOf(s, t, pages[i]), uint8_t(i % 3 <= round ? i + 1 : i)) << i;
            s.CommitTransaction(t, true);
            // The same values are checked again without a transaction, now that the images have
            // been committed.
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(FillOf(s, nullptr, pages[i]), uint8_t(i % 3 <= round ? i + 1 : i)) << i;
            EXPECT_EQ(Dir.Names().size(), 2u) << "the journal is kept for the next transaction";
        }
    }
    EXPECT_EQ(Dir.Names(), (std::vector<std::string>{"test.cds", "test.map"}))
        << "a clean close deletes the spare journal";
}

TEST_F(PagedStorage, RecoveryAppliesCommittedJournalsAndDeletesUncommittedOnes)
{
    uint32_t p;
    const uint32_t a = CommitOnePage(p);
    struct Case {
        const char* why;
        std::vector<uint8_t> journal;
        uint8_t expected;
    };
    // The cases run in order on one file, and each expected value builds on the one before: 9 is
    // applied first, must survive the two journals that never committed, and gives way to 5 at the
    // end.
    std::vector<Case> cases;
    cases.push_back({"a complete journal is applied", JournalWithImage(p, a, 9), 9});
    // The image holds 7, so reading 7 afterwards would show that an uncommitted journal had been
    // applied.
    auto noHeader = JournalWithImage(p, a, 7);
    noHeader[0] = 0;
    noHeader[1] = 0;
    cases.push_back({"a journal without its header never committed", noHeader, 9});
    cases.push_back({"a journal shorter than a page never committed", std::vector<uint8_t>(100, 0), 9});
    auto longer = JournalWithImage(p, a, 5);
    // The header still counts two pages, so the three pages of 0x33 behind them belong to no image
    // and no checksum.
    longer.resize(longer.size() + 3 * p, 0x33); // left from an earlier, longer use of the file
    cases.push_back({"bytes past the pages its header counts are ignored", longer, 5});
    for (const Case& c : cases) {
        WriteFileBytes(JournalFileName(Name, 3), c.journal);
        TPagedStorage s(Name, 16, 409600);
        EXPECT_EQ(FillOf(s, nullptr, a), c.expected) << c.why;
        // The map is missing from the list too, because the open has consumed it.
        EXPECT_EQ(Dir.Names(), std::vector<std::string>{"test.cds"}) << c.why << ": every journal is deleted";
    }
}

// A journal past its commit point that fails its size or checksums is kept
// and the open fails, the file left as it was.
TEST_F(PagedStorage, DamagedCommittedJournalIsKeptAndTheOpenFails)
{
    uint32_t p;
    const uint32_t a = CommitOnePage(p);
    struct Case {
        const char* why;
        std::vector<uint8_t> journal;
        const char* message;
    };
    std::vector<Case> cases;
    auto shorter = JournalWithImage(p, a, 8);
    // Cuts the image away while the header, still intact, counts two pages.
    shorter.resize(p);
    cases.push_back({"one page short", shorter, "its header counts"});
    auto changed = JournalWithImage(p, a, 8);
    // The image starts at offset p, so this byte lies inside it and the header page stays
    // unchanged.
    changed[p + 100] ^= 0x01;
    cases.push_back({"a changed byte in an image", changed, "fail their checksum"});
    auto header = JournalWithImage(p, a, 8);
    // Changes the count from 2 to 3. The expected message is about the header's checksum, not the
    // file's size, so the header has to be verified before its count is used.
    header[4] = 3;
    cases.push_back({"a changed page count", header, "header fails its checksum"});
    // In this case and the next the checksums are right; only the page number in the image is
    // unacceptable.
    cases.push_back({"an image for page 0", JournalWithImage(p, 0, 6), "names page 0"});
    cases.push_back({"an image far past the end", JournalWithImage(p, 0x7FFFFFFF, 5), "names page"});
    for (const Case& c : cases) {
        const std::string journal = JournalFileName(Name, 3);
        WriteFileBytes(journal, c.journal);
        try {
            TPagedStorage s(Name, 16, 409600);
            ADD_FAILURE() << c.why << ": opened";
        } catch (const EStorageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.why << ": " << e.what();
        }
        EXPECT_EQ(ReadFileBytes(journal), c.journal) << c.why << ": the journal is kept";
        ::unlink(journal.c_str());
        // With the journal out of the way the file must open normally. This also shows that the
        // failed open let go of the file, and it leaves the page at 1 for the next case.
        TPagedStorage s(Name, 16, 409600);
        EXPECT_EQ(FillOf(s, nullptr, a), 1) << c.why << ": nothing applied";
    }
}

TEST_F(PagedStorage, JournalsAreReplayedInNumberOrder)
{
    uint32_t p;
    const uint32_t a = CommitOnePage(p);
    WriteFileBytes(JournalFileName(Name, 2), JournalWithImage(p, a, 0x22));
    // Journal 10 is the later one, so its image must win. Sorted as text, 10 would come before 2
    // and the page would end up as 0x22.
    WriteFileBytes(JournalFileName(Name, 10), JournalWithImage(p, a, 0x10));
    TPagedStorage s(Name, 16, 409600);
    EXPECT_EQ(FillOf(s, nullptr, a), 0x10);
}

TEST_F(PagedStorage, BadFilesGiveClearErrors)
{
    struct Case {
        const char* why;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    // A valid header page, from which the broken files below are made by changing one thing each.
    std::vector<uint8_t> header(4096, 0);
    FormatHeaderPage(header.data(), 4096, TGUID{});
    auto wrongMagic = header;
    // Byte 17 is the second of the four magic bytes, which start at 16.
    wrongMagic[17] = 'X';
    auto hugePages = header;
    // Byte 22 is the exponent of the page size, so this claims pages of 2^40 bytes.
    hugePages[22] = 40;
    auto shortPage = header;
    // The header itself is intact, but it promises 4096-byte pages and the file ends after 1000
    // bytes.
    shortPage.resize(1000);
    std::vector<Case> cases = {
        {"empty file", {}, "truncated"},
        {"shorter than the header", std::vector<uint8_t>(header.begin(), header.begin() + 30), "truncated"},
        {"not our magic", wrongMagic, "not a storage file"},
        {"absurd page size", hugePages, "not a storage file"},
        {"shorter than one page", shortPage, "truncated"},
    };
    for (const Case& c : cases) {
        WriteFileBytes(Name, c.bytes);
        try {
            TPagedStorage s(Name, 16, 409600);
            ADD_FAILURE() << c.why;
        } catch (const EStorageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.why << ": " << e.what();
        }
    }
}

TEST_F(PagedStorage, PagesOutsideTheFileAndSecondOpenerAreRefused)
{
    TPagedStorage s(Name, 16, 409600);
    // Page numbers start at 0, so the count is the first number past the end.
    EXPECT_THROW(s.AcquirePage(nullptr, s.GetPageCount()), EStorageError);
    EXPECT_THROW(s.AcquirePage(nullptr, 0), EStorageError) << "page 0 is no chain page";
    EXPECT_THROW(TPagedStorage(Name, 16, 409600), EFOpenError) << "the file is held exclusively";
}

TEST(PageTypeRegistry, TypeRegisteredTwiceIsRefused)
{
    EXPECT_TRUE(IsPageTypeRegistered(ptData));
    // The registry is process-wide and keeps its types: a type of its own
    // for each run of the case.
    int type = 1234;
    // Looks for a free number, so that a repeated run in the same process does not trip over the
    // type registered by the run before.
    while (IsPageTypeRegistered(type))
        ++type;
    RegisterPageType(type, 1);
    EXPECT_TRUE(IsPageTypeRegistered(type));
    try {
        RegisterPageType(type, 1);
        ADD_FAILURE();
    } catch (const EInvalidStoragePageType& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid page type " + std::to_string(type));
    }
}

// A read through a transaction takes the pages it holds from its images and
// the others from the file, checking the header of every page read from the
// file after the run's first one.
TEST_F(PagedStorage, DataRunReadsTheTransactionsImagesAndChecksTheFilesHeaders)
{
    TPagedStorage s(Name, 16, 409600);
    const uint32_t d = DataBytesPerPage(s.PageSize());
    uint32_t no[3];
    TStorageTransaction* t = s.BeginTransaction();
    for (int i = 0; i < 3; ++i) {
        TPageRef p;
        // Each page is allocated with the number of the one before it, and the first with 0; the
        // three form the run read below.
        s.AllocPage(t, ptData, no[i], p, i ? no[i - 1] : 0, pkChain);
        std::memset(p->Data() + PageHeaderSize, i + 1, d);
        s.WritePage(t, *p);
    }
    s.CommitTransaction(t, true);
    // The expected bytes below rely on the three pages being neighbours in the file.
    ASSERT_EQ(no[2], no[0] + 2);
    TStorageTransactionGuard g(s);
    {
        TPageRef p = s.AcquirePage(g.Get(), no[0]);
        // Written but not committed: the 9s exist only in this transaction's images, while the
        // file still holds 1s for the page.
        std::memset(p->Data() + PageHeaderSize, 9, d);
        s.WritePage(g.Get(), *p);
    }
    // The read starts 5 bytes into the first page's data: d - 5 bytes of 9 from the transaction's
    // image, then d bytes of 2 and 15 of 3 from the file, 2d + 10 in all.
    std::vector<uint8_t> expected(d - 5, 9);
    expected.insert(expected.end(), d, 2);
    expected.insert(expected.end(), 15, 3);
    std::vector<uint8_t> got(expected.size());
    s.ReadDataRun(g.Get(), no[0], 3, 5, got.data(), got.size());
    EXPECT_EQ(got, expected);

    const uint32_t wrongOwner = no[2];
    // Overwrites the owner in the middle page's header, at page number times page size plus the
    // field's offset. That page is not among the transaction's images, so both readers must fetch
    // it from the file and reject it.
    PatchFile(Name, uint64_t(no[1]) * s.PageSize() + offsetof(TPageHeader, Owner), &wrongOwner, 4);
    for (TStorageTransaction* reader : {g.Get(), static_cast<TStorageTransaction*>(nullptr)})
        EXPECT_THROW(s.ReadDataRun(reader, no[0], 3, 5, got.data(), got.size()), EStorageError);
}

namespace {

// Refuses O_NOATIME as the system does for a file of another owner.
class TForeignOwnerLayer : public TStorageFileSystem {
public:
    TForeignOwnerLayer() : FPrevious(SetStorageFileSystem(this)) {}
    ~TForeignOwnerLayer() override { SetStorageFileSystem(FPrevious); }
    int Open(const char* path, int flags, mode_t mode) override
    {
        // Fails with EPERM only while the flag is present, so an open repeated without it goes
        // through.
        if (flags & O_NOATIME) {
            ++Refused;
            errno = EPERM;
            return -1;
        }
        return TStorageFileSystem::Open(path, flags, mode);
    }
    int Refused = 0;

private:
    TStorageFileSystem* FPrevious;
};

} // namespace

TEST_F(PagedStorage, FilesOfAnotherOwnerOpenWithAccessTimes)
{
    // Declared before the storage so that it outlives it: the storage still closes its files
    // through this layer.
    TForeignOwnerLayer layer;
    uint32_t pageSize;
    const uint32_t a = CommitOnePage(pageSize);
    TPagedStorage s(Name, 16, 409600);
    EXPECT_EQ(FillOf(s, nullptr, a), 1);
    // Without this the test could pass with the refusal never having happened.
    EXPECT_GT(layer.Refused, 0);
}

// Page buffers are used again once released: a new page is zero behind its
// header even when its buffer last held another page's bytes, on any thread.
TEST_F(PagedStorage, NewPageIsZeroWhateverItsBufferHeldBefore)
{
    TPagedStorage s(Name, 16, 409600);
    const auto check = [&] {
        TStorageTransaction* t = s.BeginTransaction();
        for (int round = 0; round < 40; ++round) {
            {
                // The buffer is overwritten whole, header included, and never written back. The
                // inner block drops the reference, so the soiled buffer is free for reuse before
                // the next allocation.
                TPageRef full = s.AcquirePage(t, WriteFilled(s, t, 0xAB));
                std::memset(full->Data(), 0xCD, s.PageSize());
            }
            uint32_t no;
            TPageRef fresh;
            s.AllocPage(t, ptTest, no, fresh, 0, pkChain);
            for (uint32_t i = PageHeaderSize; i < s.PageSize(); ++i)
                ASSERT_EQ(fresh->Data()[i], 0) << "round " << round << ", byte " << i;
        }
        // Gives back every page of the run, so the second run does not depend on what the first
        // one allocated.
        s.RollbackTransaction(t);
    };
    check();
    // Joined straight away, so the two runs never overlap; the second one only meets buffers from
    // a different thread.
    std::thread other(check);
    other.join();
}
