/*
 * Runs TMetaStockStorage on scratch folders and checks both what its symbols report and the bytes
 * it leaves on disk. Most tests copy a small fixture folder, open it, read or edit entries and
 * close it; the edited files are then read raw or the storage is opened again, so that the result
 * comes from disk and not from memory. The index files start with a header record, so the entry at
 * index i sits in record i + 1 of its file.
 */
#include "TestFolders.h"

#include "localfeed/storage/MetaStockCodec.h"
#include "localfeed/storage/MetaStockStorage.h"
#include "localfeed/storage/SymbolRecords.h"

#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <cstring>

namespace localfeed::test {

namespace {

// The hand-made folder without its EMASTER.
std::string FixtureFolder(const TTempFolder& tmp)
{
    // A copy is used because tests edit the folder. The expected EMASTER is removed from the copy;
    // the rebuild test reads it from the fixture itself.
    const std::string dir = CopyFixture("metastock", tmp / "ms");
    fs::remove(dir + "/EMASTER.expected");
    return dir;
}

// Opens the storage on dir for writing.
void OpenForEditing(TMetaStockStorage& storage, const std::string& dir)
{
    // The directory comes first because an open storage refuses a different one. ReadOnly has to
    // be cleared explicitly, since a storage left at its default rejects edits.
    storage.SetDirectory(dir);
    storage.ReadOnly = false;
    storage.Open();
}

TEST(MetaStockStorage, RebuildsEMasterByteForByte)
{
    TTempFolder tmp;
    const std::string dir = FixtureFolder(tmp);
    TMetaStockStorage storage;
    OpenForEditing(storage, dir);
    // No entry is edited: opening for writing and closing are enough to produce EMASTER.
    storage.Close();
    EXPECT_EQ(ReadBytes(dir + "/EMASTER"), ReadBytes(Fixture("metastock/EMASTER.expected")));
}

TEST(MetaStockStorage, ReadingLeavesTheFolderAsItIs)
{
    TTempFolder tmp;
    const std::string dir = FixtureFolder(tmp);
    // Without write permission on Master, opening has to manage with read access alone.
    fs::permissions(dir + "/Master", fs::perms::owner_read | fs::perms::group_read);
    // Taken after the permission change, so that only the storage's own actions lie between the
    // two snapshots.
    const auto before = Snapshot(dir);

    TMetaStockStorage storage;
    storage.SetDirectory(dir);
    storage.Open();
    ASSERT_EQ(storage.Symbols().Count(), 4);
    // The EMASTER rebuilt in memory serves the values.
    EXPECT_EQ(storage.Symbols().Items(0).GetFieldCount(), 5);
    EXPECT_EQ(storage.Symbols().Items(3).GetSymbol(), "MRVT");
    EXPECT_EQ(storage.Symbols().Items(2).Records().Count(), 10);
    EXPECT_THROW(storage.Symbols().Items(0).SetDescription("x"), EMetaStockError);
    EXPECT_THROW(storage.Symbols().Add("NEW", mpDaily, 0, 7), EMetaStockError);
    // Closed before the second snapshot, so that anything written on closing would show up too.
    storage.Close();

    EXPECT_EQ(Snapshot(dir), before);
}

TEST(MetaStockStorage, EntriesOfTheFixture)
{
    TTempFolder tmp;
    TMetaStockStorage storage;
    storage.SetDirectory(FixtureFolder(tmp));
    storage.Open();
    TSymbols& symbols = storage.Symbols();
    TSymbol& ivr = symbols.Items(0);
    EXPECT_EQ(ivr.GetSymbol(), "IVR");
    EXPECT_EQ(ivr.GetDescription(), "Kerlan Holdings"); // no long description: the MASTER one
    EXPECT_EQ(ivr.GetPeriodicity(), mpDaily);
    EXPECT_EQ(ivr.GetFirstDate(), EncodeDate(2004, 3, 15));
    EXPECT_EQ(ivr.GetLastDate(), EncodeDate(2004, 3, 17));
    EXPECT_EQ(ExtractFileName(ivr.GetFileName()), "F1.DAT"); // found in any case
    EXPECT_EQ(ivr.GetIndex(), 0);

    EXPECT_EQ(symbols.IndexOf("mrvt", mpDaily, 0), 2);     // case ignored, daily not intraday
    EXPECT_EQ(symbols.IndexOf("MRVT", mpIntraday, 5), 3);
    // 0x85 with its top bit masked off is 5, so this finds the same entry as the line above.
    EXPECT_EQ(symbols.IndexOf("MRVT", mpIntraday, 0x85), 3); // interval compared on 7 bits
    EXPECT_EQ(symbols.IndexOf("IVR", mpIntraday, 0), 1);
    EXPECT_EQ(symbols.IndexOf("MRVT", mpWeekly, 0), -1);
}

TEST(MetaStockStorage, OpenAndDirectoryErrors)
{
    TTempFolder tmp;
    TMetaStockStorage storage;
    storage.SetDirectory(tmp.Path());
    // A try block instead of EXPECT_THROW, because the message is checked as well. FAIL() ends the
    // test if Open() returns.
    try {
        storage.Open();
        FAIL();
    } catch (const EMetaStockError& e) {
        EXPECT_EQ(std::string(e.what()), "Folder '" + tmp.Path() + "' is not a MetaStock Storage");
    }
    // A failed Open() leaves the storage closed, so the same object can be pointed at another
    // folder below.
    EXPECT_FALSE(storage.Active());

    storage.SetDirectory(FixtureFolder(tmp));
    storage.Open();
    EXPECT_THROW(storage.SetDirectory("/elsewhere"), EMetaStockError);
    // Setting the directory it already has is accepted even while open.
    EXPECT_NO_THROW(storage.SetDirectory(storage.Directory()));
}

TEST(MetaStockStorage, SettersWriteBothIndexFiles)
{
    TTempFolder tmp;
    const std::string dir = FixtureFolder(tmp);
    TMetaStockStorage storage;
    OpenForEditing(storage, dir);
    TSymbol& e = storage.Symbols().Items(1);
    e.SetDescription("Twenty characters ok");
    e.SetFirstDate(EncodeDate(2010, 1, 4));
    e.SetFirstTime(EncodeTime(9, 30, 0, 0));
    EXPECT_THROW(e.SetSymbol(""), EMetaStockError);
    storage.Close();

    const auto master = ReadBytes(dir + "/Master");
    const auto emaster = ReadBytes(dir + "/EMASTER");
    // Index 1 is record 2 after the header: offset 106 in Master with 53-byte records and 384 in
    // EMASTER with 192-byte records.
    const uint8_t* m = master.data() + 2 * 53;
    const uint8_t* x = emaster.data() + 2 * 192;
    // The short description field keeps 15 of the 20 characters. Building the string from a bare
    // pointer also relies on a zero byte after them.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m + 7)), "Twenty characte");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(x + 32)), "Twenty characte");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(x + 139)), "Twenty characters ok");
    // The same date, (2010 - 1900) * 10000 + 104, is stored in two number formats: MBF in Master
    // and an IEEE single in EMASTER.
    EXPECT_EQ(MbfToDouble(m + 25), 1100104);
    EXPECT_EQ(ReadIeeeSingle(x + 64), 1100104.0f);
    EXPECT_EQ(ReadIeeeSingle(x + 80), 93000.0f);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m + 36)), "IVR"); // unchanged by the failed rename

    storage.Open();
    TSymbol& again = storage.Symbols().Items(1);
    EXPECT_EQ(again.GetDescription(), "Twenty characters ok");
    again.SetDescription("Short"); // a short text replaces the long one
    EXPECT_EQ(again.GetDescription(), "Short");
}

TEST(MetaStockStorage, DeletingAMasterEntryMovesTheOthersUp)
{
    TTempFolder tmp;
    const std::string dir = FixtureFolder(tmp);
    TMetaStockStorage storage;
    OpenForEditing(storage, dir);
    storage.Symbols().Items(1).Delete();
    ASSERT_EQ(storage.Symbols().Count(), 3);
    // GetIndex() has to follow the move: the former entry 2 now reports 1.
    EXPECT_EQ(storage.Symbols().Items(1).GetIndex(), 1);
    EXPECT_EQ(storage.Symbols().Items(1).GetSymbol(), "MRVT");
    storage.Close();
    // Three entries and the header make four records, so the files must shrink and not just lower
    // the count in their first byte.
    EXPECT_EQ(fs::file_size(dir + "/Master"), 4u * 53);
    EXPECT_EQ(fs::file_size(dir + "/EMASTER"), 4u * 192);
    EXPECT_EQ(ReadBytes(dir + "/Master")[0], 3);
    EXPECT_EQ(ReadBytes(dir + "/EMASTER")[0], 3);
    storage.Open();
    EXPECT_EQ(storage.Symbols().Items(2).GetDescription(), "Tovex Inc 5 min");
}

TEST(MetaStockStorage, XMasterHoldsTheEntriesBeyond255)
{
    TTempFolder tmp;
    const std::string dir = tmp / "big";
    TMetaStockStorage::CreateFolder(dir);
    TMetaStockStorage storage;
    OpenForEditing(storage, dir);
    // Indexes 0 to 254 fill Master; 255 and 256 go to XMASTER, giving it a header and two records
    // of 150 bytes.
    for (int i = 0; i < 257; ++i)
        storage.Symbols().Add("S" + std::to_string(i), mpDaily, 0, 7);
    TSymbol& x = storage.Symbols().Items(256);
    x.SetDescription("An extended entry whose description runs past the field");
    x.SetFirstDate(EncodeDate(2001, 2, 3));
    x.SetLastTime(EncodeTime(15, 59, 0, 0));
    storage.Close();

    const auto bytes = ReadBytes(dir + "/XMASTER");
    ASSERT_EQ(bytes.size(), 3u * 150);
    int32_t count;
    std::memcpy(&count, bytes.data() + 10, 4);
    EXPECT_EQ(count, 2);
    // Index 256 is the second extended entry, so it sits in record 2, at offset 300.
    const uint8_t* e = bytes.data() + 2 * 150;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e + 1)), "S256");
    EXPECT_EQ(e[62], 'D');
    // The file number is index + 1, low byte first: 257 is 0x0101. It does not fit in one byte and
    // also names the data file F257.mwd.
    EXPECT_EQ(e[65] | (e[66] << 8), 257);
    // Seven low bits set, matching the seven fields passed to Add().
    EXPECT_EQ(e[70], 0x7F);
    int32_t firstDate;
    std::memcpy(&firstDate, e + 108, 4);
    // XMASTER keeps the date as an integer with the full year, unlike the short dates in the other
    // two index files.
    EXPECT_EQ(firstDate, 20010203);
    EXPECT_TRUE(fs::exists(dir + "/F257.mwd"));

    storage.Open();
    ASSERT_EQ(storage.Symbols().Count(), 257);
    EXPECT_EQ(storage.Symbols().MasterCount(), 255);
    TSymbol& back = storage.Symbols().Items(256);
    EXPECT_EQ(back.GetIndex(), 256);
    // The two-argument constructor takes the first 44 characters, so the expected text ends in
    // "runs pas".
    EXPECT_EQ(back.GetDescription(), std::string("An extended entry whose description runs past the field", 44));
    EXPECT_EQ(back.GetFieldCount(), 7);
    EXPECT_EQ(back.GetLastTime(), EncodeTime(15, 59, 0, 0));
    EXPECT_EQ(storage.Symbols().IndexOf("s255", mpDaily, 0), 255);

    // Deleting the last extended entries removes XMASTER.
    storage.Symbols().Items(256).Delete();
    storage.Symbols().Items(255).Delete();
    EXPECT_FALSE(fs::exists(dir + "/XMASTER"));
    EXPECT_EQ(storage.Symbols().Count(), 255);
}

} // namespace

} // namespace localfeed::test
