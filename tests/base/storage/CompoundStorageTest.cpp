/*
 * Checks a storage that keeps many named streams as pages of one file: a directory page holds a
 * stream's name and size and points to a chain of index pages, which list its data pages. Most
 * cases open streams without passing a transaction; such a stream commits when its object ends, so
 * the scopes decide when a change can be seen. Results are checked through a fresh stream, the
 * page table or the raw file bytes. The damage cases patch the file between two openings, at page
 * numbers noted while it was whole. The last case slows the file's reads so that commits fall into
 * them.
 */
#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <set>
#include <thread>

#include "tests/base/storage/StorageTestUtil.h"
#include "base/storage/CompoundStream.h"

namespace {

// Each case gets its own fixture object and so its own folder and file. Name is built from Dir, so
// Dir has to stay declared before it.
class CompoundStorage : public ::testing::Test {
protected:
    TTempFolder Dir;
    std::string Name = Dir.File("app.cds");

    // Replaces the whole content of a stream, creating the stream if need be. The cut to 0 comes
    // first so that a text shorter than the old one leaves no old tail. The write is committed
    // when st ends, on return.
    static void Put(TCompoundStorage& s, const std::string& name, const std::string& text)
    {
        TCompoundStream st(s, nullptr, false, name);
        st.SetSize(0);
        st.WriteBuffer(text.data(), int64_t(text.size()));
    }
    // Reads what is committed, through a read-only stream. The string takes its size from the
    // stream first, since ReadBuffer fills memory that must already be there.
    static std::string Get(TCompoundStorage& s, const std::string& name)
    {
        TCompoundStream st(s, nullptr, true, name);
        std::string text(size_t(st.GetSize()), '\0');
        st.ReadBuffer(text.data(), int64_t(text.size()));
        return text;
    }
    // Counts by the page table rather than by the page headers in the file. Page 0 is left out.
    static int PagesOfType(TCompoundStorage& s, int type)
    {
        int n = 0;
        for (uint32_t i = 1; i < s.GetPageCount(); ++i)
            n += s.PageTableEntry(i) == type;
        return n;
    }
};

// Returns the names in the order the storage gives them; the cases compare whole vectors, so they
// check that order too.
std::vector<std::string> List(TCompoundStorage& s, const std::string& mask)
{
    std::vector<std::string> names;
    s.ListStreams(mask, names);
    return names;
}

// Collects the warnings the storage reports.
std::vector<std::string>* GWarnings = nullptr;
// Qt takes a plain function as its handler, so the target is a global. While this is installed,
// messages other than warnings are dropped, and so are warnings while GWarnings is null.
void CollectWarnings(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (GWarnings && type == QtWarningMsg)
        GWarnings->push_back(msg.toStdString());
}

} // namespace

TEST_F(CompoundStorage, StreamsSurviveReopenAndAreListedByMask)
{
    {
        TCompoundStorage s(Name, 16);
        Put(s, "app data", "alerts");
        Put(s, "Strategy/One", "1");
        // Holds the text "Strategy/" but not at its start: the listing below must leave it out, so
        // a mask without wildcards is matched from the start of the name.
        Put(s, "!Strategy/One", "x");
        Put(s, "Strategy/Two", "22");
        Put(s, "Chart Template/Daily", "tpl");
        EXPECT_EQ(List(s, "Strategy/"), (std::vector<std::string>{"Strategy/One", "Strategy/Two"}));
        EXPECT_EQ(List(s, "").size(), 5u) << "an empty mask lists all";
    }
    // The first storage ended with its scope, so what is read from here on comes from the file.
    TCompoundStorage s(Name, 16);
    EXPECT_EQ(Get(s, "Strategy/Two"), "22");
    EXPECT_EQ(Get(s, "app data"), "alerts");
    EXPECT_TRUE(s.StreamExists("Chart Template/Daily"));
    EXPECT_FALSE(s.StreamExists("chart template/daily")) << "names are case-sensitive";
    EXPECT_EQ(List(s, "strategy/"), (std::vector<std::string>{"Strategy/One", "Strategy/Two"}))
        << "masks ignore the case of a-z";
    EXPECT_EQ(List(s, "Chart Template\\"), std::vector<std::string>{}) << "a backslash stays a character";
}

TEST(StreamMask, WildcardTable)
{
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    } cases[] = {
        {"Strategy/A/B", "Strategy/*", true},
        {"Strategy/", "Strategy/*", true},
        {"Strategy", "Strategy/*", false},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"abc", "*c", true},
        {"abcd", "*c", false},
        {"ABC", "abc", true},
        {"\xC4", "\xE4", false},
        {"a*b", "a*b", true},
        {"xaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "x*a*a*a*a*a*a*c", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesStreamMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
}

TEST_F(CompoundStorage, ReadWriteSeekAndSizes)
{
    TCompoundStorage s(Name, 16);
    // Creates the name outside st's transaction, which is still open when the read-only stream
    // opens the same name further down.
    s.OpenEntry("data");
    TCompoundStream st(s, nullptr, false, "data");
    char buf[16];
    EXPECT_EQ(st.Read(buf, sizeof buf), 0) << "reading at the end returns 0";
    st.WriteBuffer("0123456789", 10);
    // Four back from the end of 10 bytes is 6, so the read that follows gets bytes 6 to 9 and
    // stops there, although the buffer has room for 16.
    EXPECT_EQ(st.Seek(-4, soEnd), 6);
    EXPECT_EQ(st.Read(buf, sizeof buf), 4);
    EXPECT_EQ(std::string(buf, 4), "6789");
    // A position past the end is allowed; it neither grows the stream nor makes the read fail.
    EXPECT_EQ(st.Seek(20, soBeginning), 20);
    EXPECT_EQ(st.Read(buf, 1), 0);
    // The position was 20 and is pulled back to the new end. Bytes 4 to 9 are cut off here, and
    // the growth to 10 below must bring them back as zeros.
    st.SetSize(4);
    EXPECT_EQ(st.GetPosition(), 4) << "the position follows a shrink";
    st.SetSize(10);
    st.SetPosition(0);
    st.ReadBuffer(buf, 10);
    EXPECT_EQ(std::string(buf, 10), std::string("0123") + std::string(6, '\0'))
        << "a stream that grows again shows zeros, not its old bytes";
    EXPECT_THROW(st.Seek(-1, soBeginning), EStreamError);

    TCompoundStream ro(s, nullptr, true, "data");
    try {
        ro.Write("x", 1);
        ADD_FAILURE();
    } catch (const EStreamError& e) {
        EXPECT_STREQ(e.what(), "Stream write error");
    }
    EXPECT_THROW(ro.SetSize(0), EStreamError);
}

TEST_F(CompoundStorage, DataAndIndexPagesAtTheBoundaries)
{
    TCompoundStorage s(Name, 64);
    const uint32_t d = s.DataBytesPerPage();
    const uint32_t e = s.IndexEntriesPerPage();
    ASSERT_EQ(d, s.PageSize() - 16);
    // The rows run in order on one stream, each from the size the row before left, so the
    // shrinking rows depend on those above them. With 4096-byte pages a data page holds 4080
    // bytes: 4080 bytes take one page and 4081 take two. A full index page covers e data pages,
    // and one byte more adds both a data page and an index page.
    struct Case {
        uint64_t size;
        int data, index;
        const char* why;
    } cases[] = {
        {d, 1, 1, "one data page holds page size - 16 bytes"},
        {d + 1ull, 2, 1, "one byte more needs a second"},
        {uint64_t(e) * d, int(e), 1, "a full index page"},
        {uint64_t(e) * d + 1, int(e) + 1, 2, "the next data page needs a second index page"},
        {uint64_t(e) * d - 1, int(e), 1, "shrinking back frees the second index page"},
        {0, 0, 0, "shrinking to 0 frees every page"},
    };
    std::vector<uint8_t> bytes;
    for (const Case& c : cases) {
        {
            // The scope ends the stream and so commits the new size before the page table is
            // counted.
            TCompoundStream st(s, nullptr, false, "big");
            st.SetSize(int64_t(c.size));
        }
        EXPECT_EQ(PagesOfType(s, ptData), c.data) << c.why;
        EXPECT_EQ(PagesOfType(s, ptIndex), c.index) << c.why;
    }
    TCompoundStream st(s, nullptr, true, "big");
    EXPECT_EQ(st.GetSize(), 0);
    const uint32_t dir = s.OpenEntry("big");
    TPageRef page = s.AcquirePage(nullptr, dir);
    uint32_t first;
    // Copied out because the page is only a run of bytes; the field is read without a cast that
    // would assume its alignment.
    std::memcpy(&first, page->Data() + offsetof(TDirectoryPage, FirstIndexPage), 4);
    EXPECT_EQ(first, 0u) << "no first index page";

    // Content across the index rollover reads back.
    bytes.resize(size_t(e + 2) * d);
    // The i * 7 part alone repeats every 256 bytes. The second part adds one more at every 4093
    // bytes, a step that does not fall on the page bounds, so that pages put back in the wrong
    // order are likely to show. Byte 4093, for example, is 236 (28652 modulo 256) instead of 235.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 + i / 4093);
    {
        TCompoundStream w(s, nullptr, false, "big");
        w.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    }
    TCompoundStream r(s, nullptr, true, "big");
    std::vector<uint8_t> back(bytes.size());
    r.ReadBuffer(back.data(), int64_t(back.size()));
    EXPECT_TRUE(back == bytes);
}

TEST_F(CompoundStorage, RenameAndDelete)
{
    TCompoundStorage s(Name, 64);
    Put(s, "Strategy/Old", "rules");
    Put(s, "Strategy/Other", "more");
    s.RenameStream("Strategy/Old", "Strategy/New");
    EXPECT_FALSE(s.StreamExists("Strategy/Old"));
    EXPECT_EQ(Get(s, "Strategy/New"), "rules");
    s.RenameStream("Strategy/Missing", "Strategy/X");
    EXPECT_FALSE(s.StreamExists("Strategy/X")) << "renaming an absent name does nothing";
    s.DeleteStream("Strategy/New");
    EXPECT_FALSE(s.StreamExists("Strategy/New"));
    EXPECT_EQ(List(s, "*"), std::vector<std::string>{"Strategy/Other"});
    EXPECT_EQ(PagesOfType(s, ptFree), 2) << "the deleted stream's index and data page";
    EXPECT_EQ(PagesOfType(s, ptDirectory), 2) << "its directory page stays, without a name";
    // Needs one index page and one data page, just the two that the deletion freed.
    Put(s, "Strategy/Third", "3");
    EXPECT_EQ(PagesOfType(s, ptFree), 0) << "freed pages are handed out first";
    EXPECT_EQ(PagesOfType(s, ptDirectory), 3) << "a new name takes a new directory page";
}

TEST_F(CompoundStorage, DuplicateNamesAreRefusedBeforeAnythingIsWritten)
{
    TCompoundStorage s(Name, 16);
    Put(s, "A", "a");
    Put(s, "B", "b");
    // Taken once and compared after all the refusals below, so it covers the failed rename as well
    // as the attempts made while "C" is pending.
    const std::vector<uint8_t> before = ReadFileBytes(Name);
    const std::vector<std::string> names = Dir.Names(); // the file and the last commit's spare journal

    try {
        s.RenameStream("B", "A");
        ADD_FAILURE();
    } catch (const EHashListError& e) {
        EXPECT_NE(std::string(e.what()).find("\"A\" already exists"), std::string::npos);
    }
    {
        // "C" is pending in an open transaction: neither a second creation
        // nor a rename onto it may pass.
        TCompoundStream pending(s, nullptr, false, "C");
        EXPECT_THROW(TCompoundStream(s, nullptr, false, "C"), EHashListError);
        EXPECT_THROW(s.RenameStream("B", "C"), EHashListError);
        EXPECT_THROW(s.OpenEntry("C"), EHashListError);
        EXPECT_EQ(ReadFileBytes(Name), before);
        EXPECT_EQ(Dir.Names(), names) << "no journal was written";
    }
    // The pending stream's scope has ended, so its name is committed now, even though nothing was
    // written to it.
    EXPECT_TRUE(s.StreamExists("C"));
    EXPECT_EQ(Get(s, "B"), "b");

    // A shared transaction may open a name it created itself.
    TStorageTransaction* t = s.BeginTransaction();
    const uint32_t page = s.OpenEntry("D", t);
    EXPECT_EQ(s.OpenEntry("D", t), page);
    // The new name is pending in t, so the OpenEntry below, which does not pass t, is refused
    // until the commit.
    s.RenameStream("A", "E", t);
    EXPECT_THROW(s.OpenEntry("E"), EHashListError);
    s.CommitTransaction(t, true);
    // "E" is the renamed "A", the first stream created, yet it comes last: the list is ordered by
    // name, not by age.
    EXPECT_EQ(List(s, "*"), (std::vector<std::string>{"B", "C", "D", "E"}));
}

TEST_F(CompoundStorage, LoaderKeepsOneOfTwoPagesWithOneName)
{
    uint32_t pageB;
    {
        TCompoundStorage s(Name, 16);
        Put(s, "A", "first");
        Put(s, "B", "second");
        // Noted while the name still leads to the page; after the patch "B" can no longer be
        // looked up.
        pageB = s.OpenEntry("B");
    }
    // Damage: page B carries the name "A" too.
    const uint8_t name[2] = {1, 'A'};
    // The name field starts 16 bytes into the directory page, as a length byte followed by the
    // characters, so these two bytes turn "B" into "A". The page map is removed as well, so that
    // the next opening cannot go by it.
    PatchFile(Name, uint64_t(pageB) * 4096 + 16, name, sizeof name);
    ::unlink(PageMapFileName(Name).c_str());

    std::vector<std::string> warnings;
    // Set before the handler goes in, since the handler drops warnings while this is null.
    GWarnings = &warnings;
    QtMessageHandler old = qInstallMessageHandler(CollectWarnings);
    {
        TCompoundStorage s(Name, 16);
        EXPECT_EQ(List(s, "*"), std::vector<std::string>{"A"});
        EXPECT_EQ(Get(s, "A"), "first");
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("repeats the stream name \"A\""), std::string::npos) << warnings[0];
    // Emptied, and the page map removed again, so that a warning seen below can only come from
    // this second opening and its look at the pages themselves.
    warnings.clear();
    ::unlink(PageMapFileName(Name).c_str());
    {
        TCompoundStorage s(Name, 16);
        EXPECT_EQ(List(s, "*"), std::vector<std::string>{"A"});
    }
    EXPECT_TRUE(warnings.empty()) << "the second page's name was cleared on disk";
    qInstallMessageHandler(old);
    GWarnings = nullptr;
}

// Each row breaks one link of the chain from directory to index to data page. Opening the damaged
// stream must raise a storage error that names the damage, while the other stream of the same file
// still reads.
TEST_F(CompoundStorage, DamagedChainsGiveClearErrors)
{
    uint32_t dir, index, data;
    const uint32_t p = 4096;
    {
        TCompoundStorage s(Name, 16);
        ASSERT_EQ(s.PageSize(), p);
        // 5000 bytes fill one data page of 4080 and put 920 into a second, so the chain is one
        // index page with two entries.
        Put(s, "S", std::string(5000, 's'));
        Put(s, "Other", "intact");
        dir = s.OpenEntry("S");
        TPageRef d = s.AcquirePage(nullptr, dir);
        std::memcpy(&index, d->Data() + offsetof(TDirectoryPage, FirstIndexPage), 4);
        TPageRef i = s.AcquirePage(nullptr, index);
        data = GetIndexEntry(i->Data(), 0);
    }
    const std::vector<uint8_t> good = ReadFileBytes(Name);
    // A page number far beyond the few pages this file has.
    const uint32_t past = 0x00FFFFFF;
    // The offset is the page's number times the page size plus the field's place in the page: 12
    // for an index page's link to the next, 18 for a data page it lists, 248 and 268 for a
    // directory page's size and first index page. The size row claims 100000 bytes, which need 25
    // data pages where 2 are listed.
    struct Case {
        const char* why;
        uint64_t offset;
        uint32_t value;
        bool failsAtOpen;
        const char* message;
    } cases[] = {
        {"index chain loops onto itself", uint64_t(index) * p + 12, index, true, "is damaged"},
        {"first index page past the end", uint64_t(dir) * p + 268, past, true, "outside the storage file"},
        {"first index page is page 0", uint64_t(dir) * p + 268, 0, true, "is damaged"},
        {"index page is a data page", uint64_t(dir) * p + 268, data, true, "is damaged"},
        {"size needs more pages than listed", uint64_t(dir) * p + 248, 100000, true, "is damaged"},
        {"data page past the end", uint64_t(index) * p + 18, past, true, "is not a data page"},
        {"data page listed is the directory", uint64_t(index) * p + 18, dir, true, "is not a data page"},
    };
    for (const Case& c : cases) {
        // Starts every row from the undamaged bytes, so that the rows do not add up.
        WriteFileBytes(Name, good);
        ::unlink(PageMapFileName(Name).c_str());
        PatchFile(Name, c.offset, &c.value, 4);
        TCompoundStorage s(Name, 16);
        EXPECT_EQ(Get(s, "Other"), "intact") << c.why;
        try {
            TCompoundStream st(s, nullptr, true, "S");
            // Reached only if the constructor did not throw, which is wrong for a row with
            // failsAtOpen set. A row without it would have to throw during the read below instead.
            EXPECT_FALSE(c.failsAtOpen) << c.why;
            std::string text(size_t(st.GetSize()), '\0');
            st.ReadBuffer(text.data(), int64_t(text.size()));
            ADD_FAILURE() << c.why;
        } catch (const EStorageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.why << ": " << e.what();
        }
    }
}

// A page an index lists whose header says free is neither read as data nor
// handed to another stream.
TEST_F(CompoundStorage, ListedPageMarkedFreeIsNotReusedByAnotherStream)
{
    uint32_t index, data;
    const uint32_t p = 4096;
    {
        TCompoundStorage s(Name, 16);
        Put(s, "S", std::string(5000, 's'));
        Put(s, "Other", "intact");
        TPageRef d = s.AcquirePage(nullptr, s.OpenEntry("S"));
        std::memcpy(&index, d->Data() + offsetof(TDirectoryPage, FirstIndexPage), 4);
        // Entry 1 is the second data page, which holds the last 920 bytes of "S". The unnamed page
        // reference lives to the end of this statement, long enough for the entry to be read from
        // it.
        data = GetIndexEntry(s.AcquirePage(nullptr, index)->Data(), 1);
    }
    // The first round damages the file and opens it without a page map. The second leaves the
    // damage in place and opens the file with whatever map the first round's storage left.
    for (bool withMap : {false, true}) {
        if (!withMap) {
            ::unlink(PageMapFileName(Name).c_str());
            const int16_t freeType = ptFree;
            PatchFile(Name, uint64_t(data) * p, &freeType, 2);
        }
        TCompoundStorage s(Name, 16);
        // Three full data pages under a name new in each round. Freed pages are handed out first,
        // so a page wrongly taken for free would be used here.
        Put(s, withMap ? "New2" : "New", std::string(3 * 4080, 'n'));
        EXPECT_EQ(Get(s, "Other"), "intact") << withMap;
        EXPECT_THROW(TCompoundStream(s, nullptr, true, "S"), EStorageError) << withMap;
        const std::vector<uint8_t> bytes = ReadFileBytes(Name);
        // Looks at the first byte after the page header in the file itself: it would be 'n' had
        // the new stream been given this page.
        EXPECT_EQ(bytes[uint64_t(data) * p + PageHeaderSize], 's') << withMap << ": the page was not reused";
    }
}

TEST_F(CompoundStorage, CommitMakesWritesDurableAndTheStreamGoesOn)
{
    {
        TCompoundStorage s(Name, 16);
        TCompoundStream st(s, nullptr, false, "log");
        const std::string first(5000, 'a');
        st.WriteBuffer(first.data(), int64_t(first.size()));
        st.Commit();
        EXPECT_EQ(Get(s, "log"), first) << "committed: another reader sees it";
        st.WriteBuffer("bc", 2);
        EXPECT_EQ(st.GetSize(), 5002) << "the stream goes on where it was";
        st.Commit();
        EXPECT_EQ(Get(s, "log").size(), 5002u);
        // Not committed by hand: st ends before s, as the later of the two declared, and its end
        // commits this byte. The reopened storage must show it.
        st.WriteBuffer("d", 1);
    }
    TCompoundStorage s(Name, 16);
    EXPECT_EQ(Get(s, "log"), std::string(5000, 'a') + "bcd");
}

namespace {

// Reads the storage file a kilobyte at a time with a pause after each, so
// that a read of several pages lasts long enough for a commit's copy (one
// write) to fall in the middle of it.
class TSlowReadLayer : public TStorageFileSystem {
public:
    explicit TSlowReadLayer(std::string file) : FFile(std::move(file)), FPrevious(SetStorageFileSystem(this)) {}
    ~TSlowReadLayer() override { SetStorageFileSystem(FPrevious); }
    // Notes the descriptor of the storage file alone, so that reads of other files keep their full
    // speed. The descriptor is atomic because the reading and the writing thread both come through
    // this layer.
    int Open(const char* path, int flags, mode_t mode) override
    {
        const int fd = TStorageFileSystem::Open(path, flags, mode);
        if (path == FFile)
            FFd = fd;
        return fd;
    }
    // Sends each piece through the slow PRead, or a read of several pages would arrive in one go.
    // It ends as the system call does: a short piece stops it, and an error is returned only if
    // nothing was read before it.
    ssize_t PReadV(int fd, const iovec* iov, int count, off_t offset) override
    {
        if (fd != FFd)
            return TStorageFileSystem::PReadV(fd, iov, count, offset);
        ssize_t total = 0;
        for (int i = 0; i < count; ++i) {
            const ssize_t n = PRead(fd, iov[i].iov_base, iov[i].iov_len, offset + total);
            if (n <= 0)
                return total > 0 ? total : n;
            total += n;
            if (size_t(n) < iov[i].iov_len)
                break;
        }
        return total;
    }
    // A 4096-byte page takes four steps and so at least 0.8 ms, and three pages at least 2.4 ms,
    // which leaves time for a commit between two steps.
    ssize_t PRead(int fd, void* buf, size_t count, off_t offset) override
    {
        if (fd != FFd)
            return TStorageFileSystem::PRead(fd, buf, count, offset);
        size_t done = 0;
        while (done < count) {
            const ssize_t n = TStorageFileSystem::PRead(fd, static_cast<char*>(buf) + done,
                                                        std::min<size_t>(count - done, 1024), offset + off_t(done));
            if (n <= 0)
                return done > 0 ? ssize_t(done) : n;
            done += size_t(n);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return ssize_t(done);
    }

private:
    const std::string FFile;
    std::atomic<int> FFd{-1};
    // Declared last because its initialiser installs this layer: FFile and FFd are ready before
    // the first Open can reach them.
    TStorageFileSystem* FPrevious;
};

} // namespace

// Commits rewrite a three-page stream in place, each with a byte of its
// own, while a read-only stream reads it whole and across a page boundary:
// no read shows the bytes of two commits.
TEST_F(CompoundStorage, ReadsNeverSeeACommitHalfWay)
{
    // Has to stand before the storage: it must be in place to see the file opened, and must
    // outlive the storage that reads through it.
    TSlowReadLayer layer(Name);
    TCompoundStorage s(Name, 16);
    // With pages of 4080 data bytes this is 8260: two full pages and 100 bytes of a third.
    const size_t size = 2 * s.DataBytesPerPage() + 100;
    Put(s, "s", std::string(size, 'a'));
    std::atomic<bool> done{false};
    std::string failure;
    std::thread writer([&] {
        try {
            for (int k = 1; k <= 12; ++k) {
                // One stream for each round, so that each round is one commit when w ends. The
                // size stays the same and is not cut first, so the bytes are overwritten where
                // they are. The rounds write 'b' to 'm'.
                TCompoundStream w(s, nullptr, false, "s");
                const std::string bytes(size, char('a' + k));
                w.WriteBuffer(bytes.data(), int64_t(size));
            }
        } catch (const std::exception& e) {
            // An exception that left the thread would end the whole program, so its text is kept
            // and checked after the join. The flag below is set in either case, or the reading
            // loop would never end.
            failure = e.what();
        }
        done = true;
    });
    TCompoundStream r(s, nullptr, true, "s");
    const struct {
        int64_t At, Count;
    } reads[] = {{0, int64_t(size)}, {int64_t(s.DataBytesPerPage()) - 50, 100}};
    std::string buf(size, '\0');
    int torn = 0, count = 0;
    std::set<char> seen;
    while (!done) {
        for (const auto& read : reads) {
            r.Seek(read.At, soBeginning);
            r.ReadBuffer(buf.data(), read.Count);
            // Every commit fills the stream with one letter, so a read that differs anywhere from
            // its first byte mixes two commits. Only the bytes just read are compared; the rest of
            // the buffer is left from the longer read.
            torn += std::count(buf.begin(), buf.begin() + read.Count, buf[0]) != read.Count;
            ++count;
            seen.insert(buf[0]);
        }
    }
    writer.join();
    EXPECT_EQ(failure, "");
    EXPECT_GT(count, 0);
    // At least six of the 13 letters must have been seen. Otherwise the reads hardly overlapped
    // the commits, and finding no torn read would prove little.
    EXPECT_GT(seen.size(), 5u);
    EXPECT_EQ(torn, 0) << "of " << count << " reads";
    EXPECT_EQ(Get(s, "s"), std::string(size, char('a' + 12)));
}
