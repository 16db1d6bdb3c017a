/*
 * Edits the records of a MetaStock folder through the storage's symbol entries and checks that
 * memory, data file and index agree afterwards. Each test works on its own writable copy of the
 * fixture, opened in SetUp, and reaches an entry's records by its position. A change goes through
 * a record object, and the result is then read from that object, from the raw .DAT bytes or from
 * the entry's first and last dates. Record references follow their bar when it moves, but the
 * records are fetched anew after the storage is closed and opened again.
 */
#include "TestFolders.h"

#include "localfeed/storage/MetaStockCodec.h"
#include "localfeed/storage/MetaStockStorage.h"
#include "localfeed/storage/SymbolRecords.h"

#include <gtest/gtest.h>

#include <cstring>

namespace localfeed::test {

namespace {

class SymbolRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        FDir = CopyFixture("metastock", FTmp / "ms");
        Storage.SetDirectory(FDir);
        Storage.ReadOnly = false;
        Storage.Open();
    }
    TSymbolRecords& Records(int entry) { return Storage.Symbols().Items(entry).Records(); }
    // Reads the 32-bit count at byte 2 of the file; memcpy is used because that offset is not
    // aligned for an int32_t. The count includes the header's own slot, so 10 records give 11.
    int32_t HeaderCount(const std::string& file)
    {
        const auto bytes = ReadBytes(FDir + "/" + file);
        int32_t n;
        std::memcpy(&n, bytes.data() + 2, 4);
        return n;
    }

    // Members are destroyed in reverse order, so the storage goes before the folder it works in.
    TTempFolder FTmp;
    std::string FDir;
    TMetaStockStorage Storage;
};

TEST_F(SymbolRecords, FieldsFollowTheMask)
{
    TSymbolRecords& daily5 = Records(0); // date, high, low, close, volume
    EXPECT_EQ(daily5.Mask(), 0x79);
    // The index is the number of mask bits set below the field's own: 0x79 has bits 0, 3 and 4
    // below close (bit 5), so close is the fourth 4-byte value.
    EXPECT_EQ(FieldIndex(0x79, rfClose), 3); // bytes 12..15
    EXPECT_EQ(daily5.Items(0).Close(), 100.25);
    EXPECT_EQ(daily5.Items(0).High(), 105);
    EXPECT_EQ(daily5.Items(2).Volume(), 17000);
    try {
        daily5.Items(0).Open();
        FAIL();
    } catch (const EMetaStockError& e) {
        EXPECT_STREQ(e.what(), "Field 'Open' not exists in symbol data file");
    }

    TSymbolRecords& ticks = Records(1); // date, time, close, volume
    EXPECT_EQ(ticks.Mask(), 0x63);
    EXPECT_NEAR(ticks.Items(0).DateTime(), EncodeDate(2004, 3, 15) + EncodeTime(9, 30, 15, 0), 1e-9)
        << "read to the second, as written";
    EXPECT_EQ(ticks.Items(0).TimeKey(), 15);
    EXPECT_EQ(ticks.Items(1).TimeKey(), 45);

    TSymbolRecords& daily7 = Records(2);
    EXPECT_EQ(daily7.Count(), 10); // 28 x 11 bytes
    EXPECT_EQ(daily7.Items(9).OpenInt(), 509);
    EXPECT_EQ(Records(3).Mask(), 0xFF);

    // A mask of 0 marks a combination of bar kind and field count that has no layout.
    struct {
        bool Intraday;
        int Fields;
        uint8_t Mask;
    } masks[] = {{true, 4, 0x63}, {true, 5, 0}, {true, 6, 0x7B}, {true, 7, 0x7F}, {true, 8, 0xFF},
                 {false, 4, 0},   {false, 5, 0x79}, {false, 6, 0x7D}, {false, 7, 0xFD}, {false, 8, 0}};
    for (const auto& m : masks)
        EXPECT_EQ(FieldMaskFor(m.Intraday, m.Fields), m.Mask) << m.Fields << (m.Intraday ? " intraday" : "");
}

TEST_F(SymbolRecords, AppendAndDeleteRewriteTheHeaderCount)
{
    TSymbolRecords& r = Records(2);
    TSymbolRecord& added = r.Add();
    EXPECT_EQ(added.Index(), 10);
    // The header and the file grow in Add itself, before any field is set.
    EXPECT_EQ(HeaderCount("F3.DAT"), 12);
    EXPECT_EQ(fs::file_size(FDir + "/F3.DAT"), 28u * 12);
    added.SetDate(EncodeDate(2004, 3, 31));
    added.SetClose(40.125);
    EXPECT_EQ(Storage.Symbols().Items(2).GetLastDate(), EncodeDate(2004, 3, 31));

    // Taken before the deletion, to show that a held reference follows its record to the new
    // index.
    TSymbolRecord& third = r.Items(3);
    r.Items(2).Delete();
    EXPECT_EQ(r.Count(), 10);
    EXPECT_EQ(third.Index(), 2); // later records move up
    EXPECT_EQ(r.Items(2).Date(), EncodeDate(2004, 3, 4));
    EXPECT_EQ(HeaderCount("F3.DAT"), 11);
    EXPECT_EQ(r.Last().Close(), 40.125);
}

TEST_F(SymbolRecords, ResortKeepsDateOrder)
{
    TSymbolRecords& r = Records(2);
    TSymbolRecord& last = r.Last();
    last.SetDate(EncodeDate(2004, 2, 1)); // earlier than all others
    EXPECT_EQ(last.Index(), 0);
    EXPECT_EQ(r.Items(0).Close(), 34.5); // the bar moved with its date, in the file too
    EXPECT_EQ(r.Items(1).Date(), EncodeDate(2004, 3, 1));
    EXPECT_EQ(Storage.Symbols().Items(2).GetFirstDate(), EncodeDate(2004, 2, 1));
    // Reopening makes the next values come from the files, so a move made only in memory would
    // fail here.
    Storage.Close();
    Storage.Open();
    EXPECT_EQ(Records(2).Items(0).Close(), 34.5);

    // Forwards: the first record dated after the third.
    TSymbolRecords& again = Records(2);
    // The daily layout keeps no time, so the date becomes 3 March. The bar passes 1 and 2 March
    // and stops before the record that already has that date.
    again.Items(0).SetDate(EncodeDate(2004, 3, 3) + 0.5);
    EXPECT_EQ(again.Items(2).Close(), 34.5);
    EXPECT_EQ(again.Items(3).Date(), EncodeDate(2004, 3, 3));
}

TEST_F(SymbolRecords, WithoutAutoSortTheRecordStays)
{
    // Without sorting, the entry's dates follow position and not value, so its last date may be
    // earlier than its first.
    Storage.AutoSort = false;
    TSymbolRecords& r = Records(2);
    r.Last().SetDate(EncodeDate(2004, 2, 1));
    EXPECT_EQ(r.Last().Date(), EncodeDate(2004, 2, 1));
    // Still written to the index: first and last records' dates.
    EXPECT_EQ(Storage.Symbols().Items(2).GetFirstDate(), EncodeDate(2004, 3, 1));
    EXPECT_EQ(Storage.Symbols().Items(2).GetLastDate(), EncodeDate(2004, 2, 1));
}

TEST_F(SymbolRecords, TicksOfOneMinuteOrderBySeconds)
{
    TSymbolRecords& ticks = Records(1);
    // The 09:30:45 tick re-timed to 09:30:05 goes before 09:30:15.
    ticks.Items(1).SetTime(EncodeTime(9, 30, 5, 0));
    EXPECT_EQ(ticks.Items(0).TimeKey(), 5);
    EXPECT_EQ(ticks.Items(0).Close(), 85.75);
    EXPECT_EQ(ticks.Items(1).TimeKey(), 15);
}

TEST_F(SymbolRecords, LocateDate)
{
    TSymbolRecords& r = Records(2); // 1..10 March 2004
    struct {
        const char* Why;
        TDateTime Date;
        int Index;
    } cases[] = {
        {"exact date", EncodeDate(2004, 3, 4), 3},
        {"between two records: the earlier", EncodeDate(2004, 3, 4) + 0.5, 3},
        {"before the first", EncodeDate(2004, 2, 1), -1},
        {"after the last", EncodeDate(2004, 4, 1), 9},
    };
    for (const auto& c : cases)
        EXPECT_EQ(r.LocateDate(c.Date), c.Index) << c.Why;
    // FindDate takes exact matches only, where LocateDate gave 3 for the same moment.
    EXPECT_EQ(r.FindDate(EncodeDate(2004, 3, 4) + 0.5), -1);

    TSymbolRecords& bars = Records(3); // 5-minute bars from 09:30
    // 09:42 lies between the bars of 09:40 (index 2) and 09:45.
    EXPECT_EQ(bars.LocateDate(EncodeDate(2004, 3, 15) + EncodeTime(9, 42, 0, 0)), 2);
}

TEST_F(SymbolRecords, AssignCopiesDatesAndValues)
{
    TSymbolRecords& dest = Records(0); // 5 fields: no open, no open interest
    // Seven daily fields, the same layout as the source, so each value has a place to go.
    TSymbol& other = Storage.Symbols().Add("COPY", mpDaily, 0, 7);
    other.Records().Assign(Records(2));
    EXPECT_EQ(other.Records().Count(), 10);
    EXPECT_EQ(other.Records().Items(4).OpenInt(), 504);
    EXPECT_EQ(other.GetLastDate(), EncodeDate(2004, 3, 10));
    // A field the destination lacks stops the copy after the first record.
    EXPECT_THROW(dest.Assign(Records(2)), EMetaStockError);
    // The destination held at least three records before, so its old ones are gone and the one
    // left is the record being filled when the copy failed.
    EXPECT_EQ(dest.Count(), 1);
}

} // namespace

} // namespace localfeed::test
