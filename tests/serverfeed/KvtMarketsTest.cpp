// Market and newsgroup records in streamed collections, minute stamps and
// the replication readers.
#include "TestData.h"

#include "serverfeed/client/KvtMarkets.h"
#include "serverfeed/client/ReplicationReaders.h"

#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

// The header is written by the constructor itself, before any record is added: 38 characters of
// signature, then the record size as four bytes, so 38 + 4 = 42.
TEST(StreamedCollection, EmptyStreamGetsTheHeader)
{
    TMemoryStream s;
    TWydMarkets markets(&s);
    EXPECT_EQ(markets.Count(), 0);
    ASSERT_EQ(s.GetSize(), 42);
    EXPECT_EQ(std::memcmp(s.Bytes().data(), "{2EBF903A-5D00-4BF2-BAAF-20EE82C6925A}", 38), 0);
    int32_t size;
    std::memcpy(&size, s.Bytes().data() + 38, 4);
    EXPECT_EQ(size, 273);
}

TEST(StreamedCollection, RecordsWithoutHeaderFreeRecordsAndOtherSizes)
{
    // Three records without a header, the middle one free.
    TWydMarkets source;
    for (const char* ident : {"NAM", "EUR", "ASI"})
        static_cast<TWydMarket*>(source.Add())->SetIdent(ident);
    TMemoryStream raw;
    source.SaveRecords(raw);
    // Records lie end to end, 273 bytes each, so offset 273 is the first byte of the second one;
    // zero there makes the record free.
    raw.Memory()[273] = 0; // in-use flag of the second record
    TWydMarkets markets(&raw);
    ASSERT_EQ(markets.Count(), 2);
    EXPECT_EQ(markets.Items(1)->Ident(), "ASI");
    // RecordNumber counts places in the stream, free ones included, while Items counts only
    // records in use: "ASI" is item 1 but record 2.
    EXPECT_EQ(markets.Items(1)->RecordNumber, 2);
    EXPECT_EQ(markets.FreeRecords(), std::vector<int32_t>{1});
    EXPECT_EQ(raw.GetSize(), 42 + 3 * 273) << "the header went in front";
    EXPECT_EQ(markets.FindIdent("NAM"), markets.Items(0));
    EXPECT_EQ(markets.FindByKey(markets.Items(1)->Guid()), markets.Items(1));

    // The same records stored 300 bytes each: cut back to 273.
    TMemoryStream wide;
    wide.WriteBuffer(TStreamedCollection::Signature, 38);
    wide.WriteValue<int32_t>(300);
    std::vector<uint8_t> record(300, 0);
    source.Items(2)->SaveToBuffer(record.data());
    // A mark in the tail the conversion drops, as bytes 273 to 299 have no place in the shorter
    // record.
    record[290] = 0xAA;
    wide.WriteBuffer(record.data(), 300);
    TWydMarkets converted(&wide);
    ASSERT_EQ(converted.Count(), 1);
    EXPECT_EQ(converted.Items(0)->Ident(), "ASI");
    // The stream itself is rewritten, not just the loaded items: 42 + 300 bytes become 42 + 273.
    EXPECT_EQ(wide.GetSize(), 42 + 273);
}

TEST(StreamedCollection, AssignCopiesAndDeleteLeavesTheIndexes)
{
    TWydMarkets a, b;
    auto* m = static_cast<TWydMarket*>(a.Add());
    m->SetIdent("NAM");
    b.Assign(a);
    ASSERT_EQ(b.Count(), 1);
    EXPECT_EQ(b.Items(0)->Guid(), m->Guid());
    b.Items(0)->SetIdent("XYZ");
    EXPECT_EQ(b.FindIdent("NAM"), nullptr) << "the index follows a new Ident";
    EXPECT_EQ(b.FindIdent("XYZ"), b.Items(0));
    // Copied before the deletion, since the item can no longer be asked for its key afterwards.
    const TGUID key = b.Items(0)->Guid();
    b.Delete(0);
    EXPECT_EQ(b.FindByKey(key), nullptr);
    EXPECT_EQ(b.FindIdent("XYZ"), nullptr);
}

TEST(KvtMarkets, NewMarketDefaultsAndFieldLimits)
{
    TWydMarkets markets;
    auto* m = static_cast<TWydMarket*>(markets.Add());
    const TWydMarketRecord& r = m->Record();
    EXPECT_EQ(r.InUse, 1);
    EXPECT_EQ(r.Sessions[0].Days, 62);
    EXPECT_EQ(r.Sessions[0].Start, 570);
    EXPECT_EQ(r.Sessions[0].End, 1050);
    EXPECT_EQ(r.Sessions[0].Flags, 255);
    EXPECT_EQ(r.Sessions[1].Start, 1080);
    EXPECT_EQ(r.Sessions[1].End, 1320);
    EXPECT_EQ(r.Sessions[1].Flags, 0);
    // Text that is too long is cut, not refused: of twelve characters the first nine stay.
    m->SetIdent("ABCDEFGHIJKL");
    EXPECT_EQ(m->Ident(), "ABCDEFGHI");
    m->SetDescription(std::string(80, 'd'));
    EXPECT_EQ(m->Description().size(), 59u);
    // Seconds are dropped, not rounded: 1:30 gives minute 1.
    m->SetModified(EncodeTime(0, 1, 30, 0));
    EXPECT_EQ(m->Modified(), EncodeTime(0, 1, 0, 0));
    // A minute as a fraction of a day is seldom exact in binary, so plain truncation of 2/1440 *
    // 1440 could give minute 1.
    m->SetModified(EncodeTime(0, 2, 0, 0));
    EXPECT_EQ(m->Modified(), EncodeTime(0, 2, 0, 0)) << "a time on the minute keeps its minute";
}

TEST(KvtMarkets, ShortMarketKeepsTheRestOfALongRecordAndGuidLayout)
{
    TWydMarket m;
    uint8_t record[273];
    // Each byte holds its own offset, so a byte that was moved or overwritten shows up in the
    // comparison below.
    for (size_t i = 0; i < sizeof record; ++i)
        record[i] = uint8_t(i);
    record[0] = 1;
    m.LoadFromBuffer(record, 273);
    uint8_t fresh[107] = {1};
    std::memcpy(fresh + 17, "NEW", 4);
    m.LoadFromBuffer(fresh, ShortMarketSize);
    uint8_t out[273];
    m.SaveToBuffer(out);
    EXPECT_EQ(m.Ident(), "NEW");
    // The short load replaces bytes 0 to 106 only; the 166 bytes from 107 on still hold the
    // pattern of the first load.
    EXPECT_EQ(std::memcmp(out + 107, record + 107, 273 - 107), 0);

    const auto guidBytes = ReadFixture("guid.bin");
    m.SetGuid(StringToGUID("{2EBF903A-5D00-4BF2-BAAF-20EE82C6925A}"));
    m.SaveToBuffer(out);
    EXPECT_EQ(std::vector<uint8_t>(out + 1, out + 17), guidBytes) << "Windows layout at offset 1";
}

TEST(KvtMarkets, NewsgroupRecord)
{
    TWydNewsgroups groups;
    auto* g = static_cast<TWydNewsgroup*>(groups.Add());
    g->SetName("Markets");
    g->SetLanguage(9);
    uint8_t out[337];
    g->SaveToBuffer(out);
    EXPECT_EQ(out[16], 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 17)), "Markets");
    uint32_t language;
    // Copied out because offset 333 is not aligned for a four-byte read; the language fills the
    // last bytes, 333 to 336.
    std::memcpy(&language, out + 333, 4);
    EXPECT_EQ(language, 9u);
    EXPECT_TRUE(groups.IsFreeRecord(std::vector<uint8_t>(337, 0).data()));
}

TEST(KvtMarkets, ReplicationReaders)
{
    // The readers share one stream position, so they must be called in the order written here; one
    // that takes a byte too many or too few upsets all those after it.
    TMemoryStream s;
    s.WriteValue<uint8_t>(7);
    s.WriteValue<int32_t>(-9);
    s.WriteValue<uint16_t>(513);
    s.WriteValue<uint8_t>(3);
    s.WriteBuffer("abc", 3);
    s.WriteValue<uint16_t>(42);
    const std::vector<uint8_t> bar(40, 0x11);
    s.WriteBuffer(bar.data(), 40);
    const std::vector<uint8_t> sym(152, 0x22);
    s.WriteBuffer(sym.data(), 152);
    s.WriteValue<uint8_t>(0); // an absent instrument block: GUID only
    s.WriteBuffer(std::vector<uint8_t>(16, 0x33).data(), 16);
    s.SetPosition(0);
    EXPECT_EQ(kvtread::Byte(s), 7);
    EXPECT_EQ(kvtread::Int32(s), -9);
    EXPECT_EQ(kvtread::Word(s), 513);
    std::string text;
    uint16_t word;
    kvtread::StringWord(s, text, word);
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(word, 42);
    // Four bytes larger than what the stream holds: the reader puts -1 in the first four and the
    // 40 stored bytes at 4 to 43.
    uint8_t history[44];
    kvtread::HistoryRecord(s, history);
    int32_t first;
    std::memcpy(&first, history, 4);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(history[43], 0x11);
    uint8_t symbol[400];
    kvtread::ShortSymbol(s, symbol);
    // The 152 stored bytes go to the end of the 400, from 400 - 152 = 248 on, and the byte just
    // before them is zero.
    EXPECT_EQ(symbol[247], 0);
    EXPECT_EQ(symbol[248], 0x22);
    EXPECT_EQ(symbol[399], 0x22);
    TGUID guid;
    uint8_t block[157];
    // Filled with a non-zero value first, so that the zero found below must come from the reader.
    std::memset(block, 0x55, sizeof block);
    EXPECT_FALSE(kvtread::InstrumentBlock(s, guid, block));
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(guid.D1, 0x33333333u);
    EXPECT_THROW(kvtread::Byte(s), EReadError) << "the stream ended";

    TMemoryStream cut;
    cut.WriteValue<uint8_t>(10);
    cut.WriteBuffer("abc", 3); // says ten characters
    cut.SetPosition(0);
    // A length byte larger than what is left raises the error instead of returning the three
    // characters there are.
    EXPECT_THROW(kvtread::String(cut), EReadError);
}

// The kept stamp of the present minute never strays from the precise clock's:
// each call lies between a precise reading before it and one after it, here
// and on a second thread (which keeps a stamp of its own).
TEST(KvtMarkets, NowMinuteStampAgreesWithThePreciseClock)
{
    const auto check = [] {
        for (int i = 0; i < 200000; ++i) {
            const uint32_t before = DateTimeToMinuteStamp(NowUTC());
            const uint32_t stamp = NowMinuteStamp();
            const uint32_t after = DateTimeToMinuteStamp(NowUTC());
            // The minute may turn between the readings, so a range is checked; when it does not,
            // before equals after and the stamp must match exactly.
            if (stamp < before || stamp > after) {
                ADD_FAILURE() << "stamp " << stamp << " outside [" << before << ", " << after << "]";
                // One failure is enough; a stamp gone stale could otherwise report up to 200000
                // times.
                return;
            }
        }
    };
    check();
    std::thread other(check);
    // The thread must be joined before its object is destroyed, or the program is terminated.
    other.join();
}
