/*
 * Checks the local history and symbol answers end to end: an identifier string is parsed, the
 * request goes to a folder of data files, and the bars that come back are compared with known
 * values. The fixture copies the MetaStock and CSI sample folders into a temporary folder, so a
 * test may cut, delete or overwrite files there. A collecting sink records the framing calls and
 * the bars separately, and small helpers build the identifiers and ranges. One test writes records
 * of chosen bytes and compares the answer with a field by field decode; another asks from several
 * threads at once.
 */
#include "TestFolders.h"

#include "localfeed/storage/CSIDatabase.h"
#include "localfeed/storage/LocalRequests.h"
#include "localfeed/storage/MetaStockCodec.h"
#include "localfeed/storage/MetaStockStorage.h"
#include "localfeed/storage/SymbolRecords.h"

#include "base/XvTimeZone.h"

#include "platform/Numeric.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <thread>
#include <utility>

namespace localfeed::test {

namespace {

// Framing calls and bars go into separate lists, so a test can compare the framing exactly
// whatever the number of bars. Where a bar came relative to Begin and Finish is not recorded.
struct TCollector : ILocalHistorySink {
    std::vector<std::string> Calls;
    std::vector<TLocalBar> Bars;
    void Begin() override { Calls.push_back("Begin"); }
    void Bar(const TLocalBar& bar) override { Bars.push_back(bar); }
    void Finish() override { Calls.push_back("Finish"); }
};

// The first member chooses how the range is read: true asks by count and leaves the date at 0,
// false asks by date and leaves the count at 0.
TLocalHistoryRange LastBars(int count)
{
    return {true, count, 0};
}
TLocalHistoryRange From(TDateTime date)
{
    return {false, 0, date};
}

class LocalRequests : public ::testing::Test {
protected:
    void SetUp() override
    {
        FMs = CopyFixture("metastock", FTmp / "ms");
        FCsi = CopyFixture("csi", FTmp / "csi");
    }
    // The caller supplies symbol, periodicity and interval together, so Ms("IVR|2|0") ends in
    // "|IVR|2|0" after the folder. Csi below takes the symbol alone and fills in zeros for the
    // other two.
    std::string Ms(const std::string& rest) { return "MetaStock|" + FMs + "|" + rest; }
    std::string Csi(const std::string& code) { return "CSI|" + FCsi + "|" + code + "|0|0"; }
    // An exception passes straight to the caller and the collected bars are lost with it. Tests
    // that look at what arrived before a failure therefore keep their own collector and call
    // SendLocalHistory themselves.
    TCollector History(const std::string& ident, const TLocalHistoryRange& range)
    {
        TCollector c;
        SendLocalHistory(ParseLocalIdent(ident), range, c);
        return c;
    }

    TTempFolder FTmp;
    std::string FMs, FCsi;
};

TEST(LocalIdent, ParseAndMake)
{
    const TLocalIdent id = ParseLocalIdent("MetaStock|/data/ms|IVR|2|0");
    EXPECT_TRUE(id.IsMetaStock());
    EXPECT_EQ(id.Folder, "/data/ms");
    EXPECT_EQ(id.Symbol, "IVR");
    EXPECT_EQ(id.Periodicity, 2);
    EXPECT_EQ(id.Interval, 0);
    EXPECT_FALSE(ParseLocalIdent("Other|/x|SPH05|0|0").IsMetaStock()); // counts as CSI
    EXPECT_THROW(ParseLocalIdent("MetaStock|/x|IVR|D|0"), EConvertError);
    EXPECT_THROW(ParseLocalIdent("MetaStock|/x|IVR|2"), EConvertError);
    // Split at every bar this gives six parts, with "b" where the symbol belongs and "IVR" where
    // the numeric periodicity belongs.
    EXPECT_THROW(ParseLocalIdent("MetaStock|/a|b|IVR|2|0"), EConvertError); // a "|" in the folder

    EXPECT_EQ(MakeLocalIdent("CSI", "/data/csi", "SPH05", 0, 0), "CSI|/data/csi|SPH05|0|0");
    try {
        // The bar is refused when the identifier is made, because the result could not be parsed
        // back. FAIL leaves the test if nothing is thrown.
        MakeLocalIdent("MetaStock", "/a|b", "IVR", 2, 0);
        FAIL();
    } catch (const ELocalFeedError& e) {
        EXPECT_NE(std::string(e.what()).find("'|'"), std::string::npos);
    }
}

TEST_F(LocalRequests, SymbolInformation)
{
    TLocalSymbolInfo info;
    // The symbol is given in lower case but stored as IVR: the lookup ignores case.
    ASSERT_TRUE(GetLocalSymbolInfo(ParseLocalIdent(Ms("ivr|2|0")), info));
    EXPECT_EQ(info.Description, "Kerlan Holdings");
    // The answer numbers periodicities differently from the identifier: 2 there is 1 here, and 1
    // there is 0 here.
    EXPECT_EQ(info.HistoryPeriodicity, 1);
    EXPECT_FALSE(info.TickHistory);
    EXPECT_EQ(info.HistoryFrom, EncodeDate(2004, 3, 15));
    EXPECT_EQ(info.HistoryTo, EncodeDate(2004, 3, 17));

    // Periodicity 1 with interval 0 means ticks; with interval 5, as for MRVT below, it means bars
    // and TickHistory stays false.
    ASSERT_TRUE(GetLocalSymbolInfo(ParseLocalIdent(Ms("IVR|1|0")), info));
    EXPECT_EQ(info.HistoryPeriodicity, 0);
    EXPECT_TRUE(info.TickHistory);
    ASSERT_TRUE(GetLocalSymbolInfo(ParseLocalIdent(Ms("MRVT|1|5")), info));
    EXPECT_EQ(info.HistoryInterval, 5);
    EXPECT_FALSE(info.TickHistory);

    // A periodicity the symbol does not have, and a folder without MetaStock files, both give
    // false rather than an exception.
    EXPECT_FALSE(GetLocalSymbolInfo(ParseLocalIdent(Ms("MRVT|3|0")), info));
    EXPECT_FALSE(GetLocalSymbolInfo(ParseLocalIdent("MetaStock|" + FTmp.Path() + "|IVR|2|0"), info));

    ASSERT_TRUE(GetLocalSymbolInfo(ParseLocalIdent(Csi("SPH05")), info));
    EXPECT_EQ(info.Description, "HVI 500 Mar 05");
    EXPECT_EQ(info.HistoryFrom, EncodeDate(2005, 1, 3));
    // An unknown CSI symbol still answers true, with -1 as the start and today as the end, unlike
    // the MetaStock lookups above.
    ASSERT_TRUE(GetLocalSymbolInfo(ParseLocalIdent(Csi("NONE")), info));
    EXPECT_EQ(info.HistoryFrom, -1.0);
    EXPECT_EQ(info.HistoryTo, DateOf(Now()));
}

TEST_F(LocalRequests, HistoryByCountAndByDate)
{
    // The daily MRVT file holds ten records starting on 1 March 2004. Noon on 4 March falls
    // between two of them and the answer starts at the earlier, so the three records before it
    // drop out and seven remain.
    struct {
        const char* Why;
        std::string Ident;
        TLocalHistoryRange Range;
        size_t Bars;
        TDateTime FirstDate;
    } cases[] = {
        {"count beyond the records: all", Ms("MRVT|2|0"), LastBars(100), 10, EncodeDate(2004, 3, 1)},
        {"count: the last ones", Ms("MRVT|2|0"), LastBars(3), 3, EncodeDate(2004, 3, 8)},
        {"from between two records: the earlier", Ms("MRVT|2|0"), From(EncodeDate(2004, 3, 4) + 0.5), 7,
         EncodeDate(2004, 3, 4)},
        {"from before all records: the first", Ms("MRVT|2|0"), From(EncodeDate(2000, 1, 1)), 10,
         EncodeDate(2004, 3, 1)},
        {"unknown symbol: no bar", Ms("XYZ|2|0"), LastBars(10), 0, 0},
        {"CSI sends every record whatever is asked", Csi("SPH05"), LastBars(1), 4, EncodeDate(2005, 1, 3)},
        {"not a MetaStock folder: framing only", "MetaStock|" + FTmp.Path() + "|IVR|2|0", LastBars(5), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        const TCollector h = History(c.Ident, c.Range);
        // The framing is the same when no bar is sent, so a receiver can rely on Finish even for
        // an unknown symbol.
        EXPECT_EQ(h.Calls, (std::vector<std::string>{"Begin", "Finish"}));
        ASSERT_EQ(h.Bars.size(), c.Bars);
        // FirstDate means nothing in the rows that expect no bars, and there is no first bar to
        // read.
        if (c.Bars) {
            EXPECT_EQ(DateOf(h.Bars[0].DateTime), c.FirstDate);
        }
    }
}

TEST_F(LocalRequests, BarValues)
{
    const TCollector daily = History(Ms("IVR|2|0"), LastBars(10)); // no open, no open interest
    ASSERT_EQ(daily.Bars.size(), 3u);
    // A missing price comes back as NaN, a missing open interest as 0. NaN differs even from
    // itself, so it needs IsNan rather than a comparison.
    EXPECT_TRUE(IsNan(daily.Bars[0].Open));
    EXPECT_EQ(daily.Bars[0].High, 105);
    EXPECT_EQ(daily.Bars[0].Close, 100.25);
    EXPECT_EQ(daily.Bars[0].Volume, 15000);
    EXPECT_EQ(daily.Bars[0].OpenInterest, 0);

    // Intraday bars are turned from the computer's time to UTC; ticks keep their seconds.
    const TCollector ticks = History(Ms("IVR|1|0"), LastBars(10));
    ASSERT_EQ(ticks.Bars.size(), 3u);
    const TDateTime local = EncodeDate(2004, 3, 15) + EncodeTime(9, 30, 15, 0);
    // The expected value goes through the same zone conversion, so the test holds in whatever zone
    // it runs. The tolerance is in days: 1e-9 is about 86 microseconds.
    EXPECT_NEAR(ticks.Bars[0].DateTime, ZoneTimeToUTC(tzLocal, local), 1e-9);
    EXPECT_EQ(ticks.Bars[2].Close, 86);

    const TCollector csi = History(Csi("ORVA"), LastBars(1));
    ASSERT_EQ(csi.Bars.size(), 2u);
    EXPECT_EQ(csi.Bars[1].Close, 4390);
    // Read as a signed 16-bit number, 65535 would come out as -1.
    EXPECT_EQ(csi.Bars[0].Volume, 65535);
}

// Damaged folders: a clear error for what is damaged; the rest still answers.
TEST_F(LocalRequests, BadInput)
{
    // MASTER lists 6 entries but holds 4; F1 is cut inside a record; F3 is gone.
    auto master = ReadBytes(FMs + "/Master");
    master[0] = 6;
    WriteBytes(FMs + "/Master", master);
    auto emaster = ReadBytes(Fixture("metastock/EMASTER.expected"));
    emaster[0] = 6;
    WriteBytes(FMs + "/EMASTER", emaster);
    // Fields take four bytes each, so removing three bytes leaves a partial record whatever the
    // layout.
    fs::resize_file(FMs + "/F1.DAT", fs::file_size(FMs + "/F1.DAT") - 3);
    fs::remove(FMs + "/F3.DAT");

    // Expects the history request to fail with the given words in its message, and the symbol
    // lookup to throw as well instead of returning false. The collector stands outside the try
    // block so that its calls can be checked after the exception: Finish must come even then.
    const auto expectError = [&](const std::string& ident, const std::string& words) {
        SCOPED_TRACE(ident);
        TCollector c;
        try {
            SendLocalHistory(ParseLocalIdent(ident), LastBars(100), c);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(words), std::string::npos) << e.what();
        }
        EXPECT_EQ(c.Calls, (std::vector<std::string>{"Begin", "Finish"}));
        TLocalSymbolInfo info;
        EXPECT_ANY_THROW(GetLocalSymbolInfo(ParseLocalIdent(ident), info));
    };
    expectError(Ms("MRVT|2|0"), "F3.dat");
    expectError(Ms("GONE|2|0"), "damaged"); // may be among the lost entries
    // Files that are not damaged still answer in full, although the folder's lists are short.
    EXPECT_EQ(History(Ms("MRVT|1|5"), LastBars(100)).Bars.size(), 6u);
    EXPECT_EQ(History(Ms("IVR|1|0"), LastBars(100)).Bars.size(), 3u);

    // A MASTER too short for its header: the folder cannot be opened.
    WriteBytes(FMs + "/Master", {0, 0});
    TCollector none;
    EXPECT_THROW(SendLocalHistory(ParseLocalIdent(Ms("MRVT|1|5")), LastBars(1), none), EMetaStockError);
    // Opening the folder fails before Begin, so here there is no framing at all.
    EXPECT_TRUE(none.Calls.empty());

    // CSI: a data file holding fewer records than listed, a QMASTER cut inside
    // an entry, a missing data file.
    fs::resize_file(FCsi + "/F001.DTA", fs::file_size(FCsi + "/F001.DTA") - 32);
    // Leaves two whole entries of 64 bytes and ten bytes of a third.
    fs::resize_file(FCsi + "/QMASTER", 64 * 2 + 10);
    fs::remove(FCsi + "/f002.dta");
    // Shared by the three failing requests, each of which adds one Begin and one Finish.
    TCollector c;
    EXPECT_THROW(SendLocalHistory(ParseLocalIdent(Csi("SPH05")), LastBars(1), c), ECSIError);
    EXPECT_THROW(SendLocalHistory(ParseLocalIdent(Csi("ORVA")), LastBars(1), c), EFOpenError);
    EXPECT_THROW(SendLocalHistory(ParseLocalIdent(Csi("EMP")), LastBars(1), c), ECSIError);
    EXPECT_EQ(c.Calls.size(), 6u); // every answer framed
}

// Every layout's bars from records of chosen bytes agree with the decode of
// each field on its own: zero exponents with fraction bits, rounding halves,
// values too large for decimals or for 64 bits, dates repeated in other
// bytes, times with and without seconds, times that form none; a record
// with an impossible date stops the answer after the bars before it.
TEST_F(LocalRequests, BarsOfEveryLayoutAgreeWithTheFieldDecode)
{
    using TField = std::array<uint8_t, 4>;
    const auto mbf = [](double v) { return DoubleToMbf(v); };
    // The last byte holds the exponent; when it is 0 the value counts as zero even if the other
    // bytes are set.
    const TField zeroWithFraction{0x12, 0x34, 0x56, 0x00}, largest{0xFF, 0xFF, 0x7F, 0xFF},
        smallest{0x00, 0x00, 0x00, 0x01}, mostNegative{0xFF, 0xFF, 0xFF, 0xFF};
    // Date, time, open, high, low, close, volume, open interest.
    const std::vector<std::array<TField, 8>> records = {
        {mbf(1040315), mbf(93000), mbf(10.5), mbf(11), mbf(10), mbf(10.75), mbf(1500), mbf(20)},
        {mbf(1040315), mbf(93015), mbf(-1.03125), zeroWithFraction, mbf(1e12), mbf(1.09375), mbf(0x1p52), mbf(-7.5)},
        {mbf(1040316), mbf(235959), largest, smallest, mbf(85.1), mbf(0.00005), largest, mostNegative},
        {zeroWithFraction, mbf(0), mbf(-0.00005), mbf(2.5e-5), mbf(0x1p51), mbf(-0x1p51), mbf(2.5), mbf(-2.5)},
        {mbf(0), mbf(250000), mbf(1), mbf(2), mbf(3), mbf(4), mbf(0x1p50), mbf(-0x1p50)},
        {mbf(1040317), mbf(155900), mbf(5), mbf(6), mbf(4), mbf(5.5), mbf(100), mbf(0)},
        {mbf(1041340), mbf(160000), mbf(5), mbf(6), mbf(4), mbf(5.5), mbf(100), mbf(0)}, // month 13
        {mbf(1040318), mbf(160000), mbf(5), mbf(6), mbf(4), mbf(5.5), mbf(100), mbf(0)},
    };
    // Counts the records before the impossible date: 1041340 splits into 104, 13 and 40. The valid
    // record after it must not arrive. A zero date and the time 250000 are among the good ones, so
    // neither stops the answer.
    const size_t goodRecords = 6;
    struct {
        uint8_t Periodicity;
        int Fields;
    } layouts[] = {{mpIntraday, 4}, {mpIntraday, 6}, {mpIntraday, 7}, {mpIntraday, 8},
                   {mpDaily, 5},    {mpDaily, 6},    {mpDaily, 7}};

    const std::string folder = FTmp.Path() + "/layouts";
    TMetaStockStorage::CreateFolder(folder);
    for (const auto& l : layouts) {
        // All layouts share one folder, so the symbol carries periodicity and field count to stay
        // unique.
        const std::string symbol = "L" + std::to_string(l.Periodicity) + std::to_string(l.Fields);
        SCOPED_TRACE(symbol);
        // Bit f is set when the layout stores field f; the writing and the checking below both go
        // by it.
        const uint8_t mask = FieldMaskFor(l.Periodicity == mpIntraday, l.Fields);
        std::string file;
        {
            // The storage lives only in this block, so it is gone before the data file is filled
            // and read back. Only the file name is kept.
            TMetaStockStorage storage;
            storage.SetDirectory(folder);
            storage.ReadOnly = false;
            storage.Open();
            file = storage.Symbols().Add(symbol, l.Periodicity, 0, l.Fields).GetFileName();
        }
        // The header is as wide as one record, 20 bytes for five fields, and zero except for the
        // count.
        std::vector<uint8_t> bytes(size_t(4 * l.Fields), 0);
        // The count includes the header itself: eight records give 9.
        const auto count = int32_t(records.size() + 1);
        // Copied bytewise because offset 2 is not aligned for a 32-bit integer.
        std::memcpy(bytes.data() + 2, &count, 4);
        for (const auto& r : records)
            for (int f = 0; f < kRecordFieldCount; ++f)
                if ((mask >> f) & 1)
                    bytes.insert(bytes.end(), r[size_t(f)].begin(), r[size_t(f)].end());
        WriteBytes(file, bytes);

        TCollector c;
        // The exception comes from the impossible date, after the earlier bars have already
        // reached the collector.
        EXPECT_THROW(SendLocalHistory(ParseLocalIdent("MetaStock|" + folder + "|" + symbol + "|" +
                                                      std::to_string(l.Periodicity) + "|0"),
                                      LastBars(100), c),
                     EConvertError);
        EXPECT_EQ(c.Calls, (std::vector<std::string>{"Begin", "Finish"}));
        ASSERT_EQ(c.Bars.size(), goodRecords);
        for (size_t i = 0; i < goodRecords; ++i) {
            SCOPED_TRACE(i);
            const auto& r = records[i];
            const auto has = [&](TRecordField f) { return (mask >> f) & 1; };
            const auto price = [&](TRecordField f) { return has(f) ? PriceValue(MbfToDouble(r[f])) : NaN; };
            const auto integer = [&](TRecordField f) { return has(f) ? IntegerValue(MbfToDouble(r[f])) : 0; };
            const TLocalBar& b = c.Bars[i];
            TDateTime local = MetaStockDateToDateTime(MbfToDouble(r[rfDate]));
            if (has(rfTime))
                local += MetaStockTimeToTime(MbfToDouble(r[rfTime]));
            // Only intraday times are turned to UTC; daily dates stay as stored and must match
            // exactly.
            if (l.Periodicity == mpIntraday)
                EXPECT_NEAR(b.DateTime, ZoneTimeToUTC(tzLocal, local), 1e-9);
            else
                EXPECT_EQ(b.DateTime, local);
            for (auto [value, field] : {std::pair{b.Open, rfOpen}, std::pair{b.High, rfHigh}, std::pair{b.Low, rfLow},
                                        std::pair{b.Close, rfClose}}) {
                if (has(field))
                    EXPECT_EQ(value, price(field)) << FieldName(field);
                else
                    EXPECT_TRUE(IsNan(value)) << FieldName(field);
            }
            EXPECT_EQ(b.Volume, integer(rfVolume));
            EXPECT_EQ(b.OpenInterest, integer(rfOpenInt));
        }
    }
}

TEST_F(LocalRequests, AnswersFromSeveralThreads)
{
    // The threads only count good answers, and the check follows once they are done. Odd ones ask
    // for daily bars, even ones for five-minute bars, so both files are read at the same time.
    // Four threads with 20 rounds each give 80.
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                const TCollector h = History(t % 2 ? Ms("MRVT|2|0") : Ms("MRVT|1|5"), LastBars(100));
                if (h.Bars.size() == (t % 2 ? 10u : 6u))
                    ++good;
            }
        });
    // The threads use locals of this test by reference, and destroying a thread that was not
    // joined would end the process.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(good, 80);
}

} // namespace

} // namespace localfeed::test
