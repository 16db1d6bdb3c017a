// The history cache: symbols and their directory, series written, read
// whole and by range, appended and inserted at the front, a process killed
// during a write, damaged files, and the replication stream against the
// data server and against hand-made streams.
#include "../StorageKill.h"
#include "../TempFolder.h"
#include "ServerSession.h"

#include "serverfeed/client/FeedSupport.h"
#include "serverfeed/client/KvtClientData.h"
#include "serverfeed/client/KvtHistory.h"
#include "tools/dataserver/ServerEncoders.h"
#include "tools/dataserver/SyntheticHistory.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A 400-byte record from the server with an Ident and a GUID (zero: none).
std::vector<uint8_t> SymbolRecord(const std::string& ident, uint8_t guidByte, const std::string& firstCode = "")
{
    // Fixed offsets: the GUID at 250, then two texts, each behind a length byte, at 266 and 328.
    // An ident of more than 61 bytes would run into the second text's length.
    std::vector<uint8_t> r(400, 0);
    if (guidByte)
        std::memset(r.data() + 250, guidByte, 16);
    r[266] = uint8_t(ident.size());
    std::memcpy(r.data() + 267, ident.data(), ident.size());
    r[328] = uint8_t(firstCode.size());
    std::memcpy(r.data() + 329, firstCode.data(), firstCode.size());
    r[249] = 1;
    return r;
}

// A stored history record: key (minute stamp), low in units, volume.
std::vector<uint8_t> Record(uint32_t key, int64_t low, int64_t volume = 1)
{
    // A stored record is 44 bytes: four lead bytes, then the encoded part, which starts with the
    // key. Prices are hundredths: a low of 1000 gives 10.00, with 10.02, 10.05 and 10.03 for the
    // other three.
    dsrv::TBytes r{0xFF, 0xFF, 0xFF, 0xFF};
    dsrv::PutHistoryRecord(r, {key / 1440.0, double(low + 2) / 100, double(low + 5) / 100, double(low) / 100,
                               double(low + 3) / 100, volume, 0, false},
                           2);
    return r;
}

// What the tests compare of a record. Many of them give each record a volume of its own, which
// then tells which record came back.
struct TRead {
    uint32_t Key;
    int64_t Volume;
};

class HistoryCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        FileName = Folder / "cache.dat";
        Open();
    }
    void TearDown() override
    {
        // Closes the cache while its folder still exists; a test that has already closed it leaves
        // a null here, which does no harm.
        Storage.reset();
    }
    // The new storage is built before the assignment lets go of an old one. Tests that reopen
    // therefore reset Storage first, or two storages would have the same files open at once.
    void Open() { Storage = std::make_unique<TDataServerStorage>(FileName, 64, 204800); }

    // Returns the symbol's page, or 0 when the record was not taken as a new symbol; the callers
    // test for just that.
    uint32_t Store(const std::vector<uint8_t>& record)
    {
        TStorageTransactionGuard t(*Storage);
        const uint32_t page = Storage->StoreSymbol(t.Get(), record.data(), nullptr, nullptr);
        t.Commit();
        return page;
    }
    void Write(const std::string& ident, uint16_t periodicity, const std::vector<std::vector<uint8_t>>& records)
    {
        TStorageTransactionGuard t(*Storage);
        size_t next = 0;
        // The storage pulls records one by one until the callback returns false. Each must hold at
        // least 44 bytes, for that many are copied unchecked.
        Storage->WriteSeriesRecords(t.Get(), ident, periodicity, [&](uint8_t (&r)[44]) {
            if (next == records.size())
                return false;
            std::memcpy(r, records[next++].data(), 44);
            return true;
        });
        t.Commit();
    }
    // The default range, day 0 to day 1,000,000, takes in all keys used here, which lie around day
    // 45,000. The key is copied raw from offset 4 and the volume comes from the decoded bar.
    std::vector<TRead> Read(const std::string& ident, uint16_t periodicity, double from = 0, double to = 1e6)
    {
        std::vector<TRead> out;
        Storage->ReadSeries(nullptr, ident, periodicity, from, to, [&](const uint8_t* r) {
            THistoryBar bar;
            DecodeHistoryRecord(r, bar);
            uint32_t key;
            std::memcpy(&key, r + 4, 4);
            out.push_back({key, bar.Volume});
        });
        return out;
    }

    TTempFolder Folder{"cache"};
    std::string FileName;
    std::unique_ptr<TDataServerStorage> Storage;
};

// Day 45,000 as a minute stamp: 64,800,000.
constexpr uint32_t Day = 45000 * 1440;

} // namespace

TEST_F(HistoryCache, SymbolsAndTheirDirectory)
{
    EXPECT_EQ(Storage->NextSymbolNumber(), 1);
    // A page starts with an 18-byte header; index entries take 12 bytes and records 44. With pages
    // of 4096 bytes that makes 339 entries or 92 records.
    EXPECT_EQ(Storage->EntriesPerIndexPage(), (Storage->PageSize() - 18) / 12);
    EXPECT_EQ(Storage->RecordsPerDataPage(), (Storage->PageSize() - 18) / 44);
    ASSERT_NE(Store(SymbolRecord("ALPH", 0x11, "A1")), 0u);
    TSymbolEntry e;
    ASSERT_TRUE(Storage->Symbols().FindByIdent("ALPH", e));
    EXPECT_EQ(e.Number(), 1);

    // The cases run in order on one cache that already holds ALPH with its GUID and the first code
    // A1; the refusals rest on these three.
    struct {
        const char* Name;
        std::vector<uint8_t> Record;
        bool Stored;
    } cases[] = {
        {"a known GUID from the server", SymbolRecord("OTHER", 0x11), false},
        {"a new GUID with an Ident in use", SymbolRecord("ALPH", 0x22), false},
        {"a new GUID with a first code in use", SymbolRecord("BETA", 0x23, "A1"), false},
        {"no GUID and a known Ident: takes its GUID, then known", SymbolRecord("ALPH", 0), false},
        {"no GUID and a new Ident: a new GUID", SymbolRecord("GAMMA", 0), true},
        {"a new symbol", SymbolRecord("DELTA", 0x33), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Store(c.Record) != 0, c.Stored) << c.Name;
    ASSERT_TRUE(Storage->Symbols().FindByIdent("GAMMA", e));
    EXPECT_FALSE(e.Guid().IsNull());
    // Number 2 although four records were turned down in between: a refused record uses up no
    // number.
    EXPECT_EQ(e.Number(), 2);
    const TGUID gamma = e.Guid();

    // Closed and opened again, so the count, the next number and the GUID made for GAMMA must come
    // from the files and not from memory.
    Storage.reset();
    Open();
    EXPECT_EQ(Storage->Symbols().Count(), 3u);
    EXPECT_EQ(Storage->NextSymbolNumber(), 4);
    ASSERT_TRUE(Storage->Symbols().FindByGuid(gamma, e));
    EXPECT_EQ(e.Ident(), "GAMMA");
    EXPECT_FALSE(Storage->Symbols().FindByIdent("", e)) << "empty texts are never found";
}

TEST_F(HistoryCache, SelectingASeries)
{
    // A symbol page made by hand: slots of 24 bytes from offset 24, each with its periodicity at
    // 20 and, at 8, a number that is zero when the slot has no data.
    uint8_t page[700] = {};
    auto slot = [&](int i, uint16_t p, uint32_t first) {
        std::memcpy(page + 24 + 24 * i + 20, &p, 2);
        std::memcpy(page + 24 + 24 * i + 8, &first, 4);
    };
    slot(0, 1, 5);
    slot(1, 5, 5);
    slot(2, 1440, 0); // no data
    // 15 has no slot and is served from 5 rather than 1. 1440 goes to 5 as well, since its own
    // slot is empty. 65535 gets none, though both 1 and 5 divide it: it needs a slot of its own,
    // added below.
    struct {
        uint16_t Wanted;
        int Slot;
    } cases[] = {{15, 1}, {5, 1}, {1, 0}, {65535, -1}, {1440, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(TDataServerStorage::SelectSeries(page, c.Wanted), c.Slot) << c.Wanted;
    slot(3, 65535, 7);
    EXPECT_EQ(TDataServerStorage::SelectSeries(page, 65535), 3);
}

TEST_F(HistoryCache, SeriesWrittenReadAppendedAndInsertedAtTheFront)
{
    ASSERT_NE(Store(SymbolRecord("ALPH", 0x11)), 0u);
    // 31,300 one-minute records: past 92 per data page and 339 entries per
    // index page (4096-byte pages), written in two runs.
    std::vector<std::vector<uint8_t>> records;
    // Keys lie two minutes apart, which leaves odd minutes free for the insertions below. The
    // volume is the record's index, so a lost, doubled or misplaced record shows up as a wrong
    // volume.
    for (uint32_t i = 0; i < 31300; ++i)
        records.push_back(Record(Day + 2 * i, 1000 + i % 50, i));
    // At 92 records to a page, 20,000 fill 217 pages and leave 36 in the next, so the second run
    // has to go on in a page already begun.
    Write("ALPH", 1, {records.begin(), records.begin() + 20000});
    Write("ALPH", 1, {records.begin() + 20000, records.end()});
    TSymbolEntry e;
    ASSERT_TRUE(Storage->Symbols().FindByIdent("ALPH", e));
    uint32_t firstIndex, lastIndex;
    // The first series slot starts at 24 in the symbol's page: its last index page is at 0 and its
    // first at 16 within the slot.
    std::memcpy(&firstIndex, e.Bytes + 24 + 16, 4);
    std::memcpy(&lastIndex, e.Bytes + 24, 4);
    // One index page of 339 entries covers 339 * 92 = 31,188 records, fewer than the 31,300
    // written. Larger pages may hold them all in one, so the check is for this size alone.
    if (Storage->PageSize() == 4096) {
        EXPECT_NE(firstIndex, lastIndex) << "a second index page";
    }
    std::vector<TRead> all = Read("ALPH", 1);
    ASSERT_EQ(all.size(), records.size());
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i].Volume, int64_t(i));

    // A range that misses the series still brings its nearest record, not nothing. In the first
    // case the even keys from 100 to 198 make 50; in the last, keys 0 to 182 make 92 and the end
    // at 183 falls between two records.
    struct {
        const char* Name;
        double From, To;
        size_t Count;
        uint32_t FirstKey;
    } ranges[] = {
        {"a day's part", (Day + 100) / 1440.0, (Day + 199) / 1440.0, 50, Day + 100},
        {"from after the last key: the last record", 50000, 60000, 1, Day + 2 * 31299},
        {"both before the first key: the first record", 100, 200, 1, Day},
        {"to between two records", Day / 1440.0, (Day + 2 * 91 + 1) / 1440.0, 92, Day},
    };
    for (const auto& r : ranges) {
        const std::vector<TRead> got = Read("ALPH", 1, r.From, r.To);
        // The keys relative to Day, for the failure message only.
        std::string keys;
        for (const auto& g : got)
            keys += std::to_string(g.Key - Day) + " ";
        ASSERT_EQ(got.size(), r.Count) << r.Name << ": " << keys;
        EXPECT_EQ(got.front().Key, r.FirstKey) << r.Name;
    }

    // Before the first record of a full page: its last record is carried on.
    Write("ALPH", 1, {Record(Day - 10, 999, -1), Record(Day + 1, 999, -2)});
    all = Read("ALPH", 1);
    ASSERT_EQ(all.size(), records.size() + 2);
    // The front now reads Day - 10, Day, Day + 1, Day + 2, so the two new records stand at 0 and 2
    // with the old first one between them.
    EXPECT_EQ(all[0].Volume, -1);
    EXPECT_EQ(all[2].Volume, -2);
    for (size_t i = 1; i < all.size(); ++i)
        ASSERT_LE(all[i - 1].Key, all[i].Key);
    // An equal key inside the series is replaced; at the end it is kept twice.
    Write("ALPH", 1, {Record(Day + 2, 999, -3)});
    Write("ALPH", 1, {Record(Day + 2 * 31299, 999, -4)});
    all = Read("ALPH", 1);
    // Two records more from the front insertions, none from the replacement and one from the
    // repeated last key: 31,303.
    ASSERT_EQ(all.size(), records.size() + 3);
    EXPECT_EQ(all[3].Volume, -3);
    EXPECT_EQ(all[all.size() - 2].Volume, 31299);
    EXPECT_EQ(all.back().Volume, -4);
    const std::vector<TRead> last = Read("ALPH", 1, 50000, 60000);
    EXPECT_EQ(last.size(), 2u) << "both records of the last key";

    // A bar below zero is a bar; a symbol the cache lacks takes nothing.
    ASSERT_NE(Store(SymbolRecord("SPREAD", 0x44)), 0u);
    // A low of -250 puts all four prices of the bar below zero, from -2.50 to -2.45.
    Write("SPREAD", 1440, {Record(Day, -250, 1), Record(Day + 1440, 250, 2)});
    Write("NOSUCH", 1440, {Record(Day, 1, 1)});
    EXPECT_EQ(Read("SPREAD", 1440).size(), 2u);
    EXPECT_TRUE(Read("NOSUCH", 1440).empty());
}

// A process killed at each step of a commit: the reopened cache holds the
// last committed state, before or after the write.
TEST_F(HistoryCache, KilledDuringAWrite)
{
    ASSERT_NE(Store(SymbolRecord("ALPH", 0x11)), 0u);
    Write("ALPH", 1, {Record(Day, 1000, 1)});
    // Written tells whether the 500 records must be there after reopening. The flushed journal
    // header decides: from then on the write survives, even if the kill comes before its pages
    // have all reached the storage file.
    struct {
        TStorageStep Step;
        bool Written;
    } cases[] = {{ssJournalFlushed, false},
                 {ssJournalHeaderWritten, false},
                 {ssJournalHeaderFlushed, true},
                 {ssFirstPageCopied, true},
                 {ssStorageFlushed, true}};
    // The last key stored so far; it runs on through the cases, so each write appends behind the
    // one before.
    uint32_t key = Day;
    for (const auto& c : cases) {
        Storage.reset();
        // Counts through an opening of its own and closes again, so the number is what the files
        // hold and no storage is open here when the write to be killed opens one.
        const size_t before = [&] {
            Open();
            const size_t n = Read("ALPH", 1).size();
            Storage.reset();
            return n;
        }();
        std::vector<std::vector<uint8_t>> more;
        for (int i = 0; i < 500; ++i)
            more.push_back(Record(++key, 1000, 7));
        ASSERT_TRUE(KilledAt(c.Step, [&] {
            Open();
            Write("ALPH", 1, more);
        })) << c.Step;
        // The first opening after the kill, where an unfinished commit has to be completed or left
        // out.
        Open();
        const size_t after = Read("ALPH", 1).size();
        if (c.Step == ssJournalHeaderWritten) {
            EXPECT_TRUE(after == before || after == before + 500) << "either side of the commit point";
        } else {
            EXPECT_EQ(after, c.Written ? before + 500 : before) << c.Step;
        }
        // The write was lost, so its keys are given back and the next case starts right behind the
        // last stored record.
        if (after == before)
            key -= 500;
    }
}

TEST_F(HistoryCache, DamagedFilesGiveAClearErrorAndAFreshCacheStartsOver)
{
    ASSERT_NE(Store(SymbolRecord("ALPH", 0x11)), 0u);
    std::vector<std::vector<uint8_t>> records;
    // At 92 records to a page these take four data pages, with 24 records in the last, and so four
    // index entries. The damage below is placed by that layout.
    for (uint32_t i = 0; i < 300; ++i)
        records.push_back(Record(Day + i, 1000, i));
    Write("ALPH", 1, records);
    TSymbolEntry e;
    ASSERT_TRUE(Storage->Symbols().FindByIdent("ALPH", e));
    uint32_t indexPage;
    std::memcpy(&indexPage, e.Bytes + 24 + 16, 4);
    uint32_t firstData;
    {
        // The first index entry follows the 18-byte header and names its data page at offset 8.
        // The block lets go of the page before the storage is closed.
        TPageRef index = Storage->AcquirePage(nullptr, indexPage);
        std::memcpy(&firstData, index->Data() + 18 + 8, 4);
    }
    const uint32_t pageSize = Storage->PageSize();
    Storage.reset();
    std::vector<uint8_t> original;
    {
        FILE* f = std::fopen(FileName.c_str(), "rb");
        std::fseek(f, 0, SEEK_END);
        original.resize(size_t(std::ftell(f)));
        std::fseek(f, 0, SEEK_SET);
        ASSERT_EQ(std::fread(original.data(), 1, original.size(), f), original.size());
        std::fclose(f);
    }
    // Takes the file by value, so the original stays whole for the next case and two damages can
    // be laid one over the other. Nothing checks that page and offset lie inside the file.
    auto patchOn = [&](std::vector<uint8_t> file, uint32_t page, uint32_t offset, const std::vector<uint8_t>& bytes) {
        std::memcpy(file.data() + size_t(page) * pageSize + offset, bytes.data(), bytes.size());
        return file;
    };
    auto patch = [&](uint32_t page, uint32_t offset, const std::vector<uint8_t>& bytes) {
        return patchOn(original, page, offset, bytes);
    };
    auto u32 = [](uint32_t v) {
        std::vector<uint8_t> b(4);
        std::memcpy(b.data(), &v, 4);
        return b;
    };
    // In data and index pages alike, offset 12 links to the next page. The count 0x7FFF claims
    // 32,767 records where a page holds 92. The truncated file keeps the first data page and 100
    // bytes of the page after it.
    struct {
        const char* Name;
        std::vector<uint8_t> File;
    } cases[] = {
        {"truncated", std::vector<uint8_t>(original.begin(), original.begin() + long(pageSize * (firstData + 1) + 100))},
        {"a data chain looping back to itself", patch(firstData, 12, u32(firstData))},
        {"a record count beyond the page", patch(firstData, 16, {0xFF, 0x7F})},
        {"an index entry beyond the file", patch(indexPage, 18 + 8, u32(1000000))},
        // The last entry's key lowered, so a late key walks on to the next page.
        {"an index chain looping back to itself",
         patchOn(patch(indexPage, 12, u32(indexPage)), indexPage, 18 + 3 * 12, u32(Day))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        {
            FILE* f = std::fopen(FileName.c_str(), "wb");
            std::fwrite(c.File.data(), 1, c.File.size(), f);
            std::fclose(f);
            // The .map file beside the cache was left by other contents; without it the damaged
            // file is opened on its own.
            std::remove(ChangeFileExt(FileName, ".map").c_str());
        }
        // Which step meets the damage depends on the case, so opening, reading and writing share
        // one try. For the looping chains an error also means that the walk came to an end.
        std::string error;
        try {
            Open();
            // Reads that reach the damage: the whole series, and a key past it.
            Read("ALPH", 1);
            Read("ALPH", 1, (Day + 299) / 1440.0, 1e6);
            Write("ALPH", 1, {Record(Day + 100, 5, 5)});
        } catch (const Exception& x) {
            error = x.Message();
        }
        EXPECT_FALSE(error.empty()) << "no error";
        // If Open itself threw, Storage is still null and this does nothing. Otherwise the damaged
        // cache must be closed before its files are made anew.
        Storage.reset();
        TDataServerStorage::RecreateCacheFiles(FileName);
        Open();
        EXPECT_EQ(Storage->Symbols().Count(), 0u);
        ASSERT_NE(Store(SymbolRecord("ALPH", 0x11)), 0u);
        Write("ALPH", 1, {Record(Day, 5, 5)});
        EXPECT_EQ(Read("ALPH", 1).size(), 1u);
        Storage.reset();
    }
    Open();
}

namespace {

// Replication commands by hand.
struct TStreamBuilder {
    // The commands as plain bytes, in the order of the chained calls; Packed compresses them all
    // into the form ApplyReplication reads.
    dsrv::TBytes Plain;
    TStreamBuilder& Byte(uint8_t b)
    {
        Plain.push_back(b);
        return *this;
    }
    TStreamBuilder& I32(int32_t v)
    {
        dsrv::PutI32(Plain, v);
        return *this;
    }
    TStreamBuilder& Bytes(const std::vector<uint8_t>& b)
    {
        Plain.insert(Plain.end(), b.begin(), b.end());
        return *this;
    }
    TStreamBuilder& Series(const std::string& ident, uint16_t p)
    {
        Byte(3);
        dsrv::PutChunked(Plain, ident);
        dsrv::PutU16(Plain, p);
        return *this;
    }
    TStreamBuilder& Rec(const std::vector<uint8_t>& r44)
    {
        // Command 4 carries a record without its four lead bytes, so 40 of the 44 go into the
        // stream.
        Byte(4);
        return Bytes({r44.begin() + 4, r44.end()});
    }
    dsrv::TBytes Packed() const { return dsrv::Deflate(Plain); }
};

} // namespace

TEST_F(HistoryCache, ReplicationCommands)
{
    ASSERT_NE(Store(SymbolRecord("ALPH", 0x11)), 0u);
    std::vector<std::string> stamps;
    int progress = 0;
    // Each call applies one stream in a transaction of its own and commits only if nothing was
    // thrown. Stamps and progress, though, add up over all calls of the test.
    auto apply = [&](const TStreamBuilder& b, bool abortOnProgress = false) {
        const dsrv::TBytes z = b.Packed();
        TBufferStream stream(z.data(), int64_t(z.size()));
        TStorageTransactionGuard t(*Storage);
        ApplyReplication(
            *Storage, t.Get(), stream,
            [&](const std::string& ident, uint16_t p, int32_t stamp) {
                stamps.push_back(ident + "/" + std::to_string(p) + "/" + std::to_string(stamp));
            },
            [&](TReplicationPerformer*, int32_t, bool& abort, int32_t) {
                ++progress;
                abort = abortOnProgress;
            },
            nullptr);
        t.Commit();
    };
    // The message of the error, or an empty text when the stream was applied to its end.
    auto fails = [&](const TStreamBuilder& b) {
        try {
            apply(b);
        } catch (const Exception& e) {
            return e.Message();
        }
        return std::string();
    };
    apply(TStreamBuilder().Byte(10));
    EXPECT_TRUE(Read("ALPH", 1440).empty());

    // Command 5 closes a series with a stamp. NOSUCH is not in the cache, so its record is passed
    // over, yet the stream goes on and its stamp is still reported.
    apply(TStreamBuilder()
              .Series("ALPH", 1440)
              .Rec(Record(Day, 100, 1))
              .Rec(Record(Day + 1440, 101, 2))
              .Rec(Record(Day + 2880, 102, 3))
              .Byte(5)
              .I32(777)
              .Series("NOSUCH", 1440)
              .Rec(Record(Day, 1, 1))
              .Byte(5)
              .I32(778)
              .Byte(10));
    EXPECT_EQ(Read("ALPH", 1440).size(), 3u);
    EXPECT_EQ(stamps, (std::vector<std::string>{"ALPH/1440/777", "NOSUCH/1440/778"}));

    // Command 16 gives the length to skip if the next command is unknown: 8 here, just the bytes
    // behind 200. In the third case command 11 comes between and uses the length up, so 200 is an
    // error again. An Error of x stands for any message.
    struct {
        const char* Name;
        TStreamBuilder Stream;
        std::string Error;
    } cases[] = {
        {"a skipped unknown command", TStreamBuilder().Byte(16).I32(8).Byte(200).Bytes(dsrv::TBytes(8, 9)).Byte(10), ""},
        {"an unknown command", TStreamBuilder().Byte(200).Byte(10), "Invalid replication command"},
        {"a skip length applies to one command",
         TStreamBuilder().Byte(16).I32(8).Byte(11).Byte(0).Byte(200).Bytes(dsrv::TBytes(8, 9)).Byte(10),
         "Invalid replication command"},
        {"an absent instrument block", TStreamBuilder().Byte(17).Byte(0).Bytes(dsrv::TBytes(16, 0x11)).Byte(10), ""},
        {"ignored commands", TStreamBuilder().Byte(6).Bytes(dsrv::TBytes(40, 1)).Byte(14).Bytes({1, 2}).Byte(15).Byte(10),
         ""},
        {"a stream without its end", TStreamBuilder().Byte(15), "x"},
    };
    for (const auto& c : cases) {
        const std::string error = fails(c.Stream);
        if (c.Error.empty()) {
            EXPECT_EQ(error, "") << c.Name;
        } else if (c.Error == "x") {
            EXPECT_FALSE(error.empty()) << c.Name;
        } else {
            EXPECT_EQ(error, c.Error) << c.Name;
        }
    }
    // A present trading block reaches the symbol's page.
    dsrv::TBytes trading(14, 0x5A);
    // Command 18 finds the symbol by its GUID, sixteen bytes of 0x11 as ALPH was stored with. The
    // byte before it says that the block is present; the block must land at 608 and leave the
    // ident alone.
    apply(TStreamBuilder().Byte(18).Byte(1).Bytes(dsrv::TBytes(16, 0x11)).Bytes(trading).Byte(10));
    TSymbolEntry e;
    ASSERT_TRUE(Storage->Symbols().FindByIdent("ALPH", e));
    EXPECT_EQ(e.Bytes[608], 0x5A);
    EXPECT_EQ(e.Ident(), "ALPH");
    // Progress with abort ends the replication there.
    apply(TStreamBuilder().Byte(0).I32(1).I32(2).Byte(200), true);
    EXPECT_EQ(progress, 1);
}

namespace {

class CacheReplication : public ServerSessionTest {};

} // namespace

// The data server's update-history stream applied to an empty cache holds
// the server's bars.
TEST_F(CacheReplication, TheServersStreamIntoAnEmptyCache)
{
    // Guards reply and done, which the client's event sets while the test waits for them.
    std::mutex lock;
    std::vector<uint8_t> reply;
    bool done = false;
    Client.OnHistoryUpdateCompleted = [&](TKvtClient*, int32_t, TStream& data) {
        std::lock_guard l(lock);
        reply.resize(size_t(data.GetSize()));
        data.ReadBuffer(reply.data(), int64_t(reply.size()));
        done = true;
    };
    Connect();
    struct {
        std::string Symbol;
        uint16_t Periodicity;
    } cases[] = {{"ALPH", 1440}, {"BRVO.E", 1}, {"ANY.NAME", 65535}};
    const TTempFolder folder("cache");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Symbol);
        {
            // Cleared before the request goes out, or the wait below would be satisfied by the
            // previous symbol's reply.
            std::lock_guard l(lock);
            done = false;
        }
        const TUpdateHistoryParams p = MakeUpdateHistoryParams(c.Symbol, c.Periodicity, 0);
        Client.SendRequest(kvt::cmdUpdateHistory, &p);
        ASSERT_TRUE(Eventually([&] {
            std::lock_guard l(lock);
            return done;
        }));
        // Each symbol gets an empty cache. No symbol is stored beforehand, so the stream has to
        // bring the symbol as well as its bars.
        TDataServerStorage::RecreateCacheFiles(folder / "cache.dat");
        TDataServerStorage cache(folder / "cache.dat", 64, 204800);
        std::vector<std::string> updated;
        {
            TBufferStream stream(reply.data(), int64_t(reply.size()));
            TStorageTransactionGuard t(cache);
            ApplyReplication(
                cache, t.Get(), stream,
                [&](const std::string& ident, uint16_t, int32_t) { updated.push_back(ident); }, nullptr, nullptr);
            t.Commit();
        }
        EXPECT_EQ(updated, std::vector<std::string>{c.Symbol});
        std::vector<THistoryBar> got;
        cache.ReadSeries(nullptr, c.Symbol, c.Periodicity, 0, 1e6, [&](const uint8_t* r) {
            THistoryBar b;
            DecodeHistoryRecord(r, b);
            got.push_back(b);
        });
        // The expected bars are generated here afresh and do not come from the reply, so an error
        // in encoding, sending or storing cannot hide on both sides.
        dsrv::TSyntheticMarket market(11);
        const double now = dsrv::NowDateTime();
        const auto expected =
            dsrv::TSyntheticHistory(std::floor(now), now).Select(*market.Find(c.Symbol), c.Periodicity, 0, 0, 0);
        // Bars of today may have come since the stream was made.
        ASSERT_LE(got.size(), expected.size());
        // The clock is read after the reply came, so the expected list may be longer by a few
        // bars, ten at most. They are the newest and stand at its end, which is why comparing from
        // the front by index still works.
        ASSERT_GE(got.size() + 10, expected.size());
        ASSERT_FALSE(got.empty());
        for (size_t i = 0; i < got.size(); ++i) {
            // A millionth of a day is under a tenth of a second, far less than the minute between
            // the closest bars.
            ASSERT_NEAR(got[i].DateTime, expected[i].DateTime, 1e-6) << i;
            ASSERT_NEAR(got[i].Close, expected[i].Close, 1e-9) << i;
            ASSERT_NEAR(got[i].Low, expected[i].Low, 1e-9) << i;
            ASSERT_EQ(got[i].Volume, int64_t(expected[i].Volume)) << i;
        }
    }
}
