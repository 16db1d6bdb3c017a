#include "TestFolders.h"

#include "localfeed/storage/CSIDatabase.h"
#include "localfeed/storage/MetaStockCodec.h"

#include "platform/DateTime.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace localfeed::test {

namespace {

TEST(CSIDatabase, ReadsTheFixture)
{
    ASSERT_TRUE(TCSIDatabase::IsCSIFolder(Fixture("csi")));
    EXPECT_FALSE(TCSIDatabase::IsCSIFolder(Fixture("metastock")));
    TCSIDatabase db;
    db.SetDirectory(Fixture("csi"));
    db.Open();
    TCSISymbols& symbols = db.Symbols();
    ASSERT_EQ(symbols.Count(), 3); // 192 bytes of QMASTER

    TCSISymbol& sp = symbols.Items(0);
    EXPECT_EQ(sp.GetCode(), "SPH05"); // "SP    ", "H ", "05" trimmed and joined
    EXPECT_EQ(sp.GetName(), "HVI 500 Mar 05");
    EXPECT_EQ(ExtractFileName(sp.FileName()), "F001.DTA");
    // Five records stored; the one dated 30 February is left out.
    const auto& records = sp.Records();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].Date(), EncodeDate(2005, 1, 3));
    EXPECT_EQ(records[2].Date(), EncodeDate(2005, 1, 5));
    EXPECT_EQ(records[1].Open(), 1201);
    EXPECT_EQ(records[1].High(), 1211);
    EXPECT_EQ(records[1].Low(), 1191);
    EXPECT_EQ(records[1].Close(), 1206);
    EXPECT_EQ(records[1].Volume(), 301);
    EXPECT_EQ(records[1].OpenInt(), 4001);

    TCSISymbol& orva = symbols.Items(1);
    EXPECT_EQ(orva.GetCode(), "ORVA"); // blank second and third parts
    EXPECT_EQ(ExtractFileName(orva.FileName()), "f002.dta"); // found in any case
    EXPECT_EQ(orva.FirstDate(), EncodeDate(1999, 12, 31));
    EXPECT_EQ(orva.LastDate(), EncodeDate(2000, 1, 3));
    EXPECT_EQ(orva.Records()[0].Volume(), 65535); // unsigned

    EXPECT_TRUE(symbols.Items(2).Records().empty()); // a header count of 1.0 lists none

    EXPECT_EQ(symbols.IndexOfCode("ORVA"), 1);
    EXPECT_EQ(symbols.IndexOfCode("sph05"), -1); // codes match exactly
}

// IndexOfCode matches codes in the index bytes as GetCode makes them: each
// part up to its first zero, blanks trimmed, the parts joined.
TEST(CSIDatabase, CodesAreFoundAsGetCodeMakesThem)
{
    TTempFolder tmp;
    const std::string dir = tmp / "codes";
    fs::create_directories(dir);
    struct TEntry {
        std::string First, Second, Third; // bytes of the parts at 45 (6), 25 (2) and 27 (2)
        std::string Code;
    };
    using namespace std::string_literals;
    const TEntry entries[] = {
        {"SP    "s, "H "s, "05"s, "SPH05"},
        {"  SP  "s, " H"s, "05"s, "SPH05"},         // the same code again: the first is found
        {"ES\0XYZ"s, "M\0"s, "\0\0"s, "ESM"},       // bytes after a zero are not read
        {"\tCL \x01 "s, "Z "s, "24"s, "CLZ24"},     // control characters trim as blanks
        {"\0ABCDE"s, "GC"s, "  "s, "GC"},           // an empty first part
        {"ABCDEF"s, "  "s, "\xE9 "s, "ABCDEF\xE9"}, // a byte above 127 is no blank
    };
    std::vector<uint8_t> index;
    for (const TEntry& e : entries) {
        std::vector<uint8_t> entry(64, 0);
        std::memcpy(entry.data() + 45, e.First.data(), 6);
        std::memcpy(entry.data() + 25, e.Second.data(), 2);
        std::memcpy(entry.data() + 27, e.Third.data(), 2);
        index.insert(index.end(), entry.begin(), entry.end());
    }
    WriteBytes(dir + "/QMASTER", index);
    TCSIDatabase db;
    db.SetDirectory(dir);
    db.Open();
    TCSISymbols& symbols = db.Symbols();
    ASSERT_EQ(symbols.Count(), 6);
    const int found[] = {0, 0, 2, 3, 4, 5};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(symbols.Items(i).GetCode(), entries[i].Code);
        EXPECT_EQ(symbols.IndexOfCode(entries[i].Code), found[i]);
    }
    for (const char* other : {"SPH0", "SPH055", "SP", "ESMX", "CL Z24", "", "GCX", "ABCDE"})
        EXPECT_EQ(symbols.IndexOfCode(other), -1) << other;
}

// HasRecords reads a data file only up to its first dated record, a few
// records at a time; it answers as Records() does, errors included.
TEST(CSIDatabase, HasRecordsAnswersAsRecords)
{
    TTempFolder tmp;
    const std::string dir = CopyFixture("csi", tmp / "csi");
    // 40 records of which only record Dated has a date (none for -1); the
    // header lists Listed records.
    const auto write = [&dir](int Dated, int Listed) {
        std::vector<uint8_t> bytes(32 * 41, 0);
        DoubleToMbf(Listed + 1.0, bytes.data());
        if (Dated >= 0)
            DoubleToMbf(1050103 + Dated % 28, bytes.data() + 32 * (Dated + 1));
        WriteBytes(dir + "/F001.DTA", bytes);
    };
    const auto answers = [&dir] {
        TCSIDatabase a, b;
        a.SetDirectory(dir);
        b.SetDirectory(dir);
        a.Open();
        b.Open();
        return std::pair{a.Symbols().Items(0).HasRecords(), !b.Symbols().Items(0).Records().empty()};
    };
    for (const auto& [dated, listed, expected] : {std::tuple{0, 40, true}, {15, 40, true}, {16, 40, true},
                                                  {39, 40, true}, {-1, 40, false}, {39, 39, false}, {0, 0, false}}) {
        SCOPED_TRACE(std::to_string(dated) + " of " + std::to_string(listed));
        write(dated, listed);
        EXPECT_EQ(answers(), std::pair(expected, expected));
    }
    write(0, 41); // more records listed than held
    TCSIDatabase db;
    db.SetDirectory(dir);
    db.Open();
    EXPECT_THROW(db.Symbols().Items(0).HasRecords(), ECSIError);
    EXPECT_THROW(db.Symbols().Items(0).Records(), ECSIError);
    fs::remove(dir + "/F001.DTA");
    EXPECT_THROW(db.Symbols().Items(0).HasRecords(), EFOpenError);
}

// The reader of record dates in order gives, for every 4 bytes, what the
// plain decode of their value gives (false for 0 and for what it cannot
// decode), to the bit: through every day of two centuries (months and
// years in turn, leap days, 1900 and 2100 not leap), fractions and halves,
// impossible days beside valid ones, months skipped or gone back to, dates
// before 1900, values beyond 2^24 and past the year 9999, and random bytes.
TEST(CSIDatabase, TheDateReaderAgreesWithThePlainDecode)
{
    std::vector<std::array<uint8_t, 4>> values;
    const auto add = [&values](double v) { values.push_back(DoubleToMbf(v)); };
    for (TDateTime d = EncodeDate(1900, 1, 1); d <= EncodeDate(2101, 3, 1); d += 1) {
        add(DateTimeToMetaStockDate(d));
        if (int(d) % 97 == 0) // now and then a value that is no date of the run
            add(DateTimeToMetaStockDate(d) + (int(d) % 3 == 0 ? 0.5 : 40));
    }
    for (const double v :
         {1040227.0,  1040228.0,  1040229.0,  1040230.0, 1040229.5,  1040301.0,  1040331.0,  1040332.0,  1040400.0,
          1040401.0,  1040500.0,  1040531.0,  1040701.0, 1040601.0,  1041231.0,  1050100.0,  1050132.0,  1050101.0,
          1041231.0,  1050101.0,  991231.0,   1000101.0, 1000229.0,  1030229.0,  1030301.0,  0.0,        0.25,
          0.5,        1.0,        101.0,      -10101.0,  -20101.0,   1040310.4,  1040310.6,  1040311.5,  1040312.5,
          1041300.0,  8388607.0,  8388608.0,  8388609.0, 16777215.0, 16777216.0, 16011231.0, 16020101.0, 16020131.0,
          80991224.0, 81000104.0, 80991224.0, 2e9,       1e30,       -1e30})
        add(v);
    // Raw bytes: sign and exponent at random, and the exponents of dates.
    uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        std::array<uint8_t, 4> b{uint8_t(seed >> 8), uint8_t(seed >> 16), uint8_t(seed >> 24), 0};
        b[3] = i % 2 ? uint8_t(seed) : uint8_t(148 + seed % 5);
        if (i % 4 < 2)
            b[2] &= 0x7F;
        values.push_back(b);
    }

    TCSIDateReader read;
    for (size_t i = 0; i < values.size(); ++i) {
        const double v = MbfToDouble(values[i]);
        bool plain = v != 0.0;
        TDateTime expected = 0;
        try {
            expected = plain ? MetaStockDateToDateTime(v) : 0.0;
        } catch (const EConvertError&) {
            plain = false;
        }
        TDateTime got = 0;
        const bool ok = read(values[i].data(), got);
        ASSERT_EQ(ok, plain) << "value " << i << ": " << v;
        if (plain) {
            ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << "value " << i << ": " << v;
        }
    }
}

TEST(CSIDatabase, OpenReadsOnlyTheIndex)
{
    TTempFolder tmp;
    const std::string dir = CopyFixture("csi", tmp / "csi");
    fs::remove(dir + "/F001.DTA");
    TCSIDatabase db;
    db.SetDirectory(dir);
    db.Open(); // a missing data file does not stop the others
    EXPECT_EQ(db.Symbols().Items(1).Records().size(), 2u);
    EXPECT_THROW(db.Symbols().Items(0).Records(), EFOpenError);

    TCSIDatabase none;
    none.SetDirectory(tmp.Path());
    EXPECT_THROW(none.Open(), EFOpenError);
    EXPECT_FALSE(none.Active());
}

} // namespace

} // namespace localfeed::test
