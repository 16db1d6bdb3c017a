// Folders written by the feed's writer, read back by an independent reader of
// the format (metastock_reader.py beside this file), and damaged folders as
// other programs leave them, read by the feed.
#include "SampleData.h"
#include "TestFolders.h"

#include "localfeed/storage/CSIDatabase.h"
#include "localfeed/storage/CSIWriter.h"
#include "localfeed/storage/LocalJournal.h"
#include "localfeed/storage/MetaStockCodec.h"
#include "localfeed/storage/MetaStockStorage.h"
#include "localfeed/storage/SymbolRecords.h"

#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace localfeed::test {

namespace {

// One bar in plain numbers, used both to write the folder and to build the expected text. MakeBars
// fills it by position, so the order of the members matters.
struct TBarSpec {
    int Date; // YYYYMMDD
    int Time; // HHMMSS
    double Open, High, Low, Close;
    int Volume, OpenInt;
};

// One index entry with its bars. An interval of 0 with mpIntraday means ticks. Bars must not be
// empty, because ExpectedDump takes the entry's first and last dates from its ends.
struct TEntrySpec {
    std::string Symbol, Description;
    uint8_t Periodicity;
    uint8_t Interval;
    int Fields;
    std::vector<TBarSpec> Bars;
};

// Splits the decimal digits: 20240105 gives 2024, then 202401 % 100 = 1, then 5.
TDateTime Day(int yyyymmdd) { return EncodeDate(yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100); }

// Makes bars whose prices rise by 1 each. A step of 0 gives one bar a day without a time;
// otherwise all bars are on one date, with firstTime and step in minutes from midnight. The date
// is raised as a plain number, so a run of days must stay within its month.
std::vector<TBarSpec> MakeBars(int count, int date, int firstTime, int step, double price)
{
    std::vector<TBarSpec> bars;
    for (int i = 0; i < count; ++i) {
        // The second bar from 09:30 in steps of 5 is minute 575, which becomes 9 * 10000 + 35 *
        // 100 = 93500.
        const int t = firstTime + i * step;
        // The offsets are quarters and halves, which binary floating point holds exactly at these
        // sizes, so the values come back unchanged and the dumps can be compared as text.
        bars.push_back({date + (step == 0 ? i : 0), step == 0 ? 0 : t / 60 * 10000 + t % 60 * 100, price + i,
                        price + i + 1.5, price + i - 1.25, price + i + 0.25, 1000 + 10 * i, 500 + i});
    }
    return bars;
}

// The entries the writer gets: every layout it writes, enough entries to need
// XMASTER, and what the independent reader must print for them.
std::vector<TEntrySpec> Entries()
{
    // The damage cases address the first two entries by position and rely on their start prices of
    // 40 and 18, and the byte checks expect the 5-minute entry in third place.
    std::vector<TEntrySpec> e = {
        {"ORVA", "Orvala Industries Holding Company", mpDaily, 0, 7, MakeBars(5, 20240102, 0, 0, 40)},
        {"KSTR", "Kestrel Mining", mpDaily, 0, 5, MakeBars(3, 20240102, 0, 0, 18)},
        {"ORVA", "Orvala 5 min", mpIntraday, 5, 7, MakeBars(4, 20240102, 9 * 60 + 30, 5, 41)},
        {"BLWT", "Bluewater 1 min", mpIntraday, 1, 6, MakeBars(4, 20240102, 9 * 60 + 30, 1, 65)},
        {"ORVA", "Orvala ticks", mpIntraday, 0, 4, MakeBars(3, 20240102, 10 * 60, 1, 41)},
    };
    // Fills the list up to what MASTER can hold, so that the four entries added next must go to
    // XMASTER.
    for (int i = int(e.size()); i < kMasterEntries; ++i)
        e.push_back({"F" + std::to_string(i), "Filler", mpWeekly, 0, 5, MakeBars(1, 20240105, 0, 0, 10)});
    // The order of these four is the order of the XMASTER records whose field bytes are checked
    // later: 7 intraday fields, 6, ticks, 7 daily.
    e.push_back({"NRTH", "Northwind Airlines 5 min", mpIntraday, 5, 7, MakeBars(3, 20240103, 9 * 60 + 30, 5, 27)});
    e.push_back({"NRTH", "Northwind Airlines 1 min", mpIntraday, 1, 6, MakeBars(2, 20240103, 9 * 60 + 30, 1, 27)});
    e.push_back({"NRTH", "Northwind ticks", mpIntraday, 0, 4, MakeBars(2, 20240103, 11 * 60, 1, 27)});
    e.push_back({"NRTH", "Northwind Airlines", mpDaily, 0, 7, MakeBars(2, 20240103, 0, 0, 27)});
    // Ticks are timed to the second.
    for (TEntrySpec& spec : e)
        if (spec.Periodicity == mpIntraday && spec.Interval == 0)
            for (size_t i = 0; i < spec.Bars.size(); ++i)
                spec.Bars[i].Time += int(7 + 13 * i);
    // The seconds digits were 00, so plain addition could not carry: three ticks end in 07, 20 and
    // 33. A sixth tick would get 72 and no longer be a valid time.
    return e;
}

// Creates an index and fills it through the storage's public interface. The order of the Add calls
// decides which entries land in MASTER and which in XMASTER, so it must be the order of the given
// list.
void WriteFolder(const std::string& folder, const std::vector<TEntrySpec>& entries)
{
    TMetaStockStorage::CreateFolder(folder);
    TMetaStockStorage storage;
    storage.SetDirectory(folder);
    // Writing has to be allowed before Open, as the entries are added to the opened storage.
    storage.ReadOnly = false;
    storage.Open();
    for (const TEntrySpec& spec : entries) {
        TSymbol& entry = storage.Symbols().Add(spec.Symbol, spec.Periodicity, spec.Interval, spec.Fields);
        entry.SetDescription(spec.Description);
        TSymbolRecords& records = entry.Records();
        for (const TBarSpec& b : spec.Bars) {
            // The record exists in the file before it has a date. The reference is held while
            // SetDate and SetTime run, which may move the record to its sorted place.
            TSymbolRecord& r = records.Add();
            r.SetDate(Day(b.Date));
            // Setting a field the layout lacks is an error, so the optional ones are asked for
            // first. Date, close and volume are part of every layout and need no check.
            if (records.HasField(rfTime))
                r.SetTime(EncodeTime(b.Time / 10000, b.Time / 100 % 100, b.Time % 100, 0));
            if (records.HasField(rfOpen))
                r.SetOpen(b.Open);
            if (records.HasField(rfHigh))
                r.SetHigh(b.High);
            if (records.HasField(rfLow))
                r.SetLow(b.Low);
            r.SetClose(b.Close);
            r.SetVolume(b.Volume);
            if (records.HasField(rfOpenInt))
                r.SetOpenInt(b.OpenInt);
        }
        // Done once the entry's bars are complete, so that the index dates printed in the E lines
        // cover all of them.
        records.UpdateSymbolDates();
    }
    // The writing must be finished before another process or a second storage reads the folder.
    storage.Close();
}

// What the independent reader prints for the entries (see its header).
std::string ExpectedDump(const std::vector<TEntrySpec>& entries)
{
    std::string out;
    char line[512];
    for (const TEntrySpec& e : entries) {
        const bool intraday = e.Periodicity == mpIntraday;
        // Decides which cells of the B lines are filled; tick entries, for example, have no open,
        // high or low.
        const uint8_t mask = FieldMaskFor(intraday, e.Fields);
        // The distance from the start of the vector is the entry's position. This works only
        // because e is a reference into the vector; a copy would have an unrelated address.
        const bool master = &e - entries.data() < kMasterEntries;
        // MASTER keeps 15 characters (45 in EMASTER's long field), XMASTER 44.
        std::string desc = e.Description.substr(0, master ? (e.Description.size() > 15 ? 45 : 15) : 44);
        std::snprintf(line, sizeof line, "E %s|%s|%c|%d|%d|%d|%d\n", e.Symbol.c_str(), desc.c_str(),
                      PeriodicityLetter(e.Periodicity), e.Interval, e.Fields, e.Bars.front().Date,
                      e.Bars.back().Date);
        out += line;
        for (const TBarSpec& b : e.Bars) {
            // A field outside the mask gives an empty cell instead of 0.0000, so a lost field and
            // a stored zero look different.
            const auto price = [&](TRecordField f, double v) {
                char cell[32] = "";
                if ((mask >> f) & 1)
                    std::snprintf(cell, sizeof cell, "%.4f", v);
                return std::string(cell);
            };
            // Padded to six digits, so 93000 prints as 093000; daily bars leave the cell empty.
            char time[16] = "";
            if (intraday)
                std::snprintf(time, sizeof time, "%06d", b.Time);
            // The strings behind the c_str() calls are temporaries that live until the end of this
            // statement, so they must be made inside the call.
            std::snprintf(line, sizeof line, "B %s|%c|%d|%d|%s|%s|%s|%s|%s|%d|%s\n", e.Symbol.c_str(),
                          PeriodicityLetter(e.Periodicity), e.Interval, b.Date, time, price(rfOpen, b.Open).c_str(),
                          price(rfHigh, b.High).c_str(), price(rfLow, b.Low).c_str(), price(rfClose, b.Close).c_str(),
                          b.Volume, (mask >> rfOpenInt) & 1 ? std::to_string(b.OpenInt).c_str() : "");
            out += line;
        }
    }
    return out;
}

// Runs the Python reader on the folder and returns all it prints. The status is 0 only when the
// process started and ended without an error; it is -1 if the pipe could not be opened.
std::string RunReader(const std::string& folder, int& status)
{
    // Error output is joined to the normal output, so a failure's text is in the returned string
    // and can be shown by the test.
    const std::string command =
        "python3 '" + std::string(HV_TEST_DATA_DIR) + "/../metastock_reader.py' '" + folder + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    // Reads until the end of the output before the pipe is closed, so the child can finish writing
    // and its exit status is its own.
    while (pipe && (n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    status = pipe ? ::pclose(pipe) : -1;
    return out;
}

// Our reader's view of a MetaStock folder, in the independent reader's form.
std::string OurDump(const std::string& folder)
{
    TMetaStockStorage storage;
    storage.SetDirectory(folder);
    storage.Open();
    std::string out;
    char line[512];
    // The reverse of Day: 5 January 2024 gives 20240105.
    const auto yyyymmdd = [](TDateTime d) {
        int y, m, day;
        DecodeDate(d, y, m, day);
        return y * 10000 + m * 100 + day;
    };
    for (int i = 0; i < storage.Symbols().Count(); ++i) {
        TSymbol& e = storage.Symbols().Items(i);
        const char letter = PeriodicityLetter(e.GetPeriodicity());
        std::snprintf(line, sizeof line, "E %s|%s|%c|%d|%d|%d|%d\n", e.GetSymbol().c_str(), e.GetDescription().c_str(),
                      letter, e.GetInterval(), e.GetFieldCount(), yyyymmdd(e.GetFirstDate()),
                      yyyymmdd(e.GetLastDate()));
        out += line;
        TSymbolRecords& records = e.Records();
        for (int r = 0; r < records.Count(); ++r) {
            TSymbolRecord& b = records.Items(r);
            char time[16] = "";
            // Asked first because reading a field that is not in the layout throws.
            if (records.HasField(rfTime)) {
                int h, m, sec, ms;
                DecodeTime(b.Time(), h, m, sec, ms);
                std::snprintf(time, sizeof time, "%02d%02d%02d", h, m, sec);
            }
            // Takes the getter as a member pointer and not its value, so that the getter runs only
            // after the field is known to exist.
            const auto price = [&](TRecordField f, double (TSymbolRecord::*get)()) {
                char cell[32] = "";
                if (records.HasField(f))
                    std::snprintf(cell, sizeof cell, "%.4f", (b.*get)());
                return std::string(cell);
            };
            const std::string openInt = records.HasField(rfOpenInt) ? std::to_string(b.OpenInt()) : "";
            // The format must match the independent reader's B line to the character, as the dumps
            // are compared as whole strings.
            std::snprintf(line, sizeof line, "B %s|%c|%d|%d|%s|%s|%s|%s|%s|%lld|%s\n", e.GetSymbol().c_str(), letter,
                          e.GetInterval(), yyyymmdd(b.Date()), time, price(rfOpen, &TSymbolRecord::Open).c_str(),
                          price(rfHigh, &TSymbolRecord::High).c_str(), price(rfLow, &TSymbolRecord::Low).c_str(),
                          price(rfClose, &TSymbolRecord::Close).c_str(), (long long)b.Volume(), openInt.c_str());
            out += line;
        }
    }
    return out;
}

// Three views are compared: what was meant, what the independent reader finds and what the feed
// reads. A mistake shared by the feed's writer and reader would cancel out in a plain round trip,
// but not here.
TEST(WrittenFolders, AnIndependentReaderAgreesOnEveryIndexByteAndBar)
{
    TTempFolder tmp;
    const std::string folder = tmp / "ms";
    const std::vector<TEntrySpec> entries = Entries();
    WriteFolder(folder, entries);
    int status = 0;
    const std::string dump = RunReader(folder, status);
    // Shows the output from the first ERROR on, or all of it if there is none. The test for npos
    // is needed because substr throws when its start lies past the end.
    EXPECT_EQ(status, 0) << dump.substr(dump.find("ERROR") == std::string::npos ? 0 : dump.find("ERROR"));
    EXPECT_EQ(dump, ExpectedDump(entries));
    EXPECT_EQ(OurDump(folder), dump) << "our reader gives back what was written, ticks to the second";

    // The field bytes as the format's other readers expect them.
    const auto xmaster = ReadBytes(folder + "/XMASTER");
    // One header record and four entries of 150 bytes each.
    ASSERT_EQ(xmaster.size(), 150u * 5);
    // Byte 70 of an entry describes its fields in the index's own bit order, not that of
    // TSymbolRecords::Mask: 7 intraday fields are 0xBF here but 0x7F there, and 7 daily fields are
    // 0x7F here but 0xFD there.
    EXPECT_EQ(xmaster[150 * 1 + 70], 0xBF); // 7 intraday fields
    EXPECT_EQ(xmaster[150 * 2 + 70], 0x9F); // 6
    EXPECT_EQ(xmaster[150 * 3 + 70], 0x99); // ticks
    EXPECT_EQ(xmaster[150 * 4 + 70], 0x7F); // 7 daily fields
    const auto master = ReadBytes(folder + "/MASTER");
    EXPECT_EQ(master[53 + 1], 0x65);
    EXPECT_EQ(master[53 + 3], 28);                // record length of 7 fields
    // Two bytes, low byte first. The highest number is 255 although the folder has 259 entries,
    // since the last four are listed in XMASTER.
    EXPECT_EQ(master[2] | master[3] << 8, 255);   // highest file number
    // Record 3 is the third entry, as record 0 is the header: 5-minute bars with 7 fields, marked
    // as in XMASTER.
    EXPECT_EQ(ReadBytes(folder + "/EMASTER")[192 * 3 + 7], 0xBF);
}

// Every file of the sample data's MetaStock folder, read by the independent
// reader and by ours, bar for bar.
TEST(WrittenFolders, TheSampleFolderReadsTheSameByAnIndependentReaderAndByOurs)
{
    int status = 0;
    const std::string dump = RunReader(SampleMetaStock(), status);
    EXPECT_EQ(status, 0) << dump.substr(dump.find("ERROR") == std::string::npos ? 0 : dump.find("ERROR"));
    // Nothing here says what the bars should be, only that both readers see the same. The check
    // after it makes sure that the tick entry is among them.
    EXPECT_EQ(OurDump(SampleMetaStock()), dump);
    EXPECT_NE(dump.find("E ORVA|Orvala Industries|I|0|8|"), std::string::npos) << "ticks in the eight-field layout";
}

// Damage as other programs and interrupted copies leave it; the feed reads
// what is whole.
TEST(WrittenFolders, DamagedFoldersReadWhatIsWhole)
{
    std::vector<std::string> journal;
    // The handler refers to the local vector, so the former one is put back at the end of the
    // test.
    const TLocalJournalProc old = SetLocalJournal([&](const std::string& text) { journal.push_back(text); });
    // One kind of damage and what the storage must still give. The damage is done to a private
    // copy of the folder, so the cases do not affect each other.
    struct TCase {
        const char* Why;
        std::function<void(const std::string& folder)> Damage;
        int Symbols;          // entries the storage lists
        int Entry;            // the entry looked at
        std::string Description;
        int Fields;
        int Records;
        bool Noted;           // a journal note was written
    } cases[] = {
        {"a data file cut inside a record gives its complete records",
         [](const std::string& f) { fs::resize_file(f + "/F1.dat", 28 * 6 - 5); }, 259, 0,
         "Orvala Industries Holding Company", 7, 4, true},
        {"an XMASTER too short for its header counts as missing",
         [](const std::string& f) { fs::resize_file(f + "/XMASTER", 100); }, 255, 1, "Kestrel Mining", 5, 3, false},
        {"an EMASTER too short for its header is rebuilt from MASTER",
         [](const std::string& f) { fs::resize_file(f + "/EMASTER", 100); }, 259, 0, "Orvala Industri", 7, 5, false},
        {"an EMASTER entry of another file number is not used",
         [](const std::string& f) {
             auto e = ReadBytes(f + "/EMASTER");
             // The header is record 0, so the second entry is record 2. The file number no longer
             // fits, and therefore the field count and description set next must not show up
             // either: 5 fields and the MASTER text are expected.
             e[192 * 2 + 2] = 77; // KSTR's EMASTER entry names F77
             e[192 * 2 + 6] = 7;
             std::memcpy(e.data() + 192 * 2 + 139, "Not this entry's description", 28);
             WriteBytes(f + "/EMASTER", e);
         },
         259, 1, "Kestrel Mining", 5, 3, false},
    };
    TTempFolder tmp;
    const std::string written = tmp / "written";
    // Written once and copied for each case, as writing 259 entries anew every time would give the
    // same folder.
    WriteFolder(written, Entries());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        journal.clear();
        TTempFolder work;
        const std::string folder = work / "ms";
        fs::copy(written, folder);
        c.Damage(folder);
        TMetaStockStorage storage;
        storage.SetDirectory(folder);
        storage.Open();
        // 255 entries from MASTER and 4 from XMASTER; the case that loses XMASTER keeps the 255.
        ASSERT_EQ(storage.Symbols().Count(), c.Symbols);
        TSymbol& s = storage.Symbols().Items(c.Entry);
        EXPECT_EQ(s.GetDescription(), c.Description);
        EXPECT_EQ(s.GetFieldCount(), c.Fields);
        // The file cut to 28 * 6 - 5 = 163 bytes holds the header, four whole records and 23 bytes
        // of the fifth, which is dropped.
        EXPECT_EQ(s.Records().Count(), c.Records);
        // The last close is start price + records - 1 + 0.25: 43.25 for the first entry's four
        // whole bars. The second entry starts at 18 and not 40, hence the 22 taken off, which
        // gives 20.25 for three bars.
        EXPECT_EQ(s.Records().Last().Close(), 40 + c.Records - 1 + 0.25 - (c.Entry == 1 ? 22 : 0));
        EXPECT_EQ(journal.size(), c.Noted ? 1u : 0u);
        if (c.Noted) {
            EXPECT_NE(journal[0].find("F1.dat"), std::string::npos) << journal[0];
        }
    }
    SetLocalJournal(old);
}

TEST(WrittenFolders, CSIFilesFrom1000AreFoundUnderTheirPaddedNames)
{
    TTempFolder tmp;
    // File numbers start at 1, so the series at index 999 is in F1000 and the one at index 1000 in
    // F1001. These two are the only ones given bars.
    std::vector<TCSISeries> series(1001);
    for (size_t i = 0; i < series.size(); ++i)
        series[i] = {"Series " + std::to_string(i), "S" + std::to_string(i), "", "", {}};
    series[999].Bars = {{EncodeDate(2024, 1, 2), 10, 12, 9, 11, 100, 5}};
    series[1000].Bars = {{EncodeDate(2024, 1, 2), 20, 22, 19, 21, 200, 6},
                         {EncodeDate(2024, 1, 3), 21, 23, 20, 22, 300, 7}};
    const std::string folder = tmp / "csi";
    WriteCSIFolder(folder, series);
    // Gives one file the name padded to seven digits and leaves its neighbour short, so both forms
    // are looked up in the same folder.
    fs::rename(folder + "/F1001.DTA", folder + "/F0001001.DTA");
    TCSIDatabase db;
    db.SetDirectory(folder);
    db.Open();
    EXPECT_EQ(db.Symbols().Items(999).Records().size(), 1u); // F1000.DTA, the short name
    ASSERT_EQ(db.Symbols().Items(1000).Records().size(), 2u);
    EXPECT_EQ(db.Symbols().Items(1000).Records()[1].Close(), 22);

    // A header count beyond any integer is a truncated file, not a crash.
    auto bytes = ReadBytes(folder + "/F0001001.DTA");
    // 2 to the power 70 is beyond 64-bit integers but fits the exponent of a Microsoft Binary
    // Format single, the form in which the header keeps its count.
    const TMbfSingle huge = DoubleToMbf(0x1p70);
    std::memcpy(bytes.data(), huge.data(), 4);
    WriteBytes(folder + "/F0001001.DTA", bytes);
    TCSIDatabase again;
    again.SetDirectory(folder);
    // Opening must still succeed, as it stands outside the try block; the error is expected only
    // when the damaged series is asked for its records.
    again.Open();
    try {
        again.Symbols().Items(1000).Records();
        ADD_FAILURE() << "no error";
    } catch (const ECSIError& e) {
        EXPECT_NE(std::string(e.what()).find("truncated"), std::string::npos) << e.what();
    }
}

} // namespace

} // namespace localfeed::test
