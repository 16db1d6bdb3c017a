/*
 * Keeps the symbol entries of a MetaStock folder in step with its index files. Opening reads the
 * headers of MASTER, EMASTER and, where there is one, XMASTER, and makes an unloaded object for
 * each listed slot that the files hold. An entry's bytes are read on first use, and its setters
 * write the whole entry back. One kind of entry works on paired slots of MASTER and EMASTER, the
 * other on a single XMASTER slot; both find their slot through FListIndex, which must equal their
 * place in the list. Adding and deleting change the slots first, then the header counts, and the
 * list in memory last.
 */
#include "localfeed/storage/MetaStockStorage.h"

#include "localfeed/storage/FieldText.h"
#include "localfeed/storage/FolderFiles.h"
#include "localfeed/storage/MetaStockIndex.h"
#include "localfeed/storage/MetaStockCodec.h"
#include "localfeed/storage/StreamBlocks.h"
#include "localfeed/storage/SymbolRecords.h"

#include "platform/Numeric.h"
#include "platform/Paths.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace localfeed {

namespace {

// DoOpen puts this text before the message of whatever made opening fail, so the real cause is the
// line after it.
const char* const kOpenFailed =
    "Destination MetaStock folder is already opened by another application. Current action cannot be completed.";

// Zero-fills the field and copies at most maxChars characters into it.
void PutText(uint8_t* field, size_t width, const std::string& text, size_t maxChars)
{
    // Clearing first removes the tail of a longer old text and supplies the terminator: 14
    // characters in a field of 21 leave seven zeros. With maxChars equal to the width, a text that
    // fills the field has no terminator, so readers must go by the field width.
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), std::min({text.size(), maxChars, width}));
}

std::string Fmt(const char* format, int n)
{
    // Room enough for the names built here: the longest, "F65535.mwd", has 10 characters.
    char buf[32];
    std::snprintf(buf, sizeof buf, format, n);
    return buf;
}

// Reads exactly count bytes at pos; a short file raises a clear error.
void ReadAt(TStream& s, int64_t pos, void* buf, int count, const std::string& fileName, const char* what)
{
    s.SetPosition(pos);
    auto* p = static_cast<uint8_t*>(buf);
    int64_t done = 0;
    // Read may deliver less than asked for, so it is repeated until count bytes are in; a result
    // of 0 or less means that the file ends too early.
    while (done < count) {
        const int64_t n = s.Read(p + done, count - done);
        if (n <= 0)
            throw EMetaStockError(std::string(what) + " lies beyond the end of '" + fileName + "'");
        done += n;
    }
}

void WriteAt(TStream& s, int64_t pos, const void* buf, int count)
{
    s.SetPosition(pos);
    s.WriteBuffer(buf, count);
}

// Adds the owner's write permission, as clearing a read-only attribute does.
void MakeWritable(const std::string& path)
{
    // Failures are ignored here: if the file is missing or its mode cannot be changed, the open
    // that follows in OpenFile reports it.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR))
        ::chmod(path.c_str(), st.st_mode | S_IWUSR);
}

int64_t FileSize(const std::string& path)
{
    // A missing file counts as 0 bytes, so callers treat it like one too short for its header.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : 0;
}

std::unique_ptr<TStream> OpenFile(const std::string& path, bool readOnly)
{
    if (readOnly)
        return std::make_unique<TFileStream>(path, fmOpenRead);
    // Permissions are changed for writing only; a read-only storage leaves the file's mode as it
    // was.
    MakeWritable(path);
    return std::make_unique<TFileStream>(path, fmOpenReadWrite);
}

} // namespace

// ---- entries of MASTER and EMASTER

namespace {

template <size_t N> std::string Text(const char (&field)[N])
{
    return TrimText(FixedFieldToString(field, N));
}

template <size_t N> void PutField(char (&field)[N], const std::string& text, size_t maxChars)
{
    PutText(reinterpret_cast<uint8_t*>(field), N, text, maxChars);
}

template <class T> void ReadRecord(TStream& s, int64_t pos, T& record, const std::string& fileName, const char* what)
{
    ReadAt(s, pos, &record, int(sizeof record), fileName, what);
}

template <class T> void WriteRecord(TStream& s, int64_t pos, const T& record)
{
    WriteAt(s, pos, &record, int(sizeof record));
}

// The EMASTER entry that a MASTER entry implies: what a rebuild writes.
void EMasterEntryFromMaster(const TMasterEntry& m, TEMasterEntry& e)
{
    // The zeros left by this matter: an empty LongDescription makes GetDescription fall back to
    // the MASTER text, and the first and last times, which MASTER does not hold, stay 0.
    std::memset(&e, 0, sizeof e);
    e.FileNumber = m.FileNumber;
    e.FieldCount = m.FieldCount;
    e.FieldBits = FieldBitsOfMask(FieldMaskFor(m.Periodicity == 'I', m.FieldCount));
    PutField(e.Symbol, FixedFieldToString(m.Symbol, sizeof m.Symbol), 14);
    PutField(e.Description, FixedFieldToString(m.Description, sizeof m.Description), 16);
    e.Periodicity = m.Periodicity;
    e.Interval = m.Interval;
    // Decoding to a date and encoding again lets an impossible date raise EConvertError, which
    // becomes 0 here. One bad date therefore does not stop the rebuild of the other entries.
    const auto date = [](const uint8_t* mbf) -> float {
        try {
            return float(DateTimeToMetaStockDate(MetaStockDateToDateTime(MbfToDouble(mbf))));
        } catch (const EConvertError&) {
            return 0.0f; // an undecodable date stays empty
        }
    };
    e.FirstDate = date(m.FirstDate);
    e.LastDate = date(m.LastDate);
}

} // namespace

// An entry held twice, in MASTER and in EMASTER at the same slot. Symbol, file number,
// periodicity, interval and dates are read from MASTER; field count, times and the long
// description from EMASTER. Setters must keep the shared fields equal in both.
class TNormalSymbol : public TSymbol {
public:
    using TSymbol::TSymbol;

    int GetIndex() const override { return FListIndex; }

    void ReadEntry() override
    {
        TMetaStockStorage& st = Storage();
        const std::string what = "Entry " + std::to_string(GetIndex() + 1);
        // Slot 0 is the header, which is as long as an entry, so entry i starts at (i + 1)
        // records: index 2 in MASTER lies at 3 x 53 = 159.
        ReadRecord(*st.FMasterFile, int64_t(GetIndex() + 1) * kMasterRecordSize, FMaster, st.FMasterName,
                   what.c_str());
        ReadRecord(*st.FEMasterFile, int64_t(GetIndex() + 1) * kEMasterRecordSize, FEMaster, st.FEMasterName,
                   what.c_str());
        // An EMASTER entry of another data file belongs to no entry here:
        // the MASTER entry alone describes this one.
        if (FEMaster.FileNumber != FMaster.FileNumber)
            EMasterEntryFromMaster(FMaster, FEMaster);
    }

    void WriteEntry() override
    {
        TMetaStockStorage& st = Storage();
        st.CheckWritable();
        // Both records are written whole, reserved bytes included, so FMaster and FEMaster must be
        // loaded or initialised before. An EMASTER part that ReadEntry derived from MASTER reaches
        // the file here.
        WriteRecord(*st.FMasterFile, int64_t(GetIndex() + 1) * kMasterRecordSize, FMaster);
        WriteRecord(*st.FEMasterFile, int64_t(GetIndex() + 1) * kEMasterRecordSize, FEMaster);
    }

    void Delete() override
    {
        TMetaStockStorage& st = Storage();
        st.CheckWritable();
        const int i = GetIndex();
        // The same slot goes from both files, since entries are paired by position. The data file
        // is not removed.
        RemoveStreamBlock(*st.FMasterFile, int64_t(i + 1) * kMasterRecordSize, kMasterRecordSize);
        RemoveStreamBlock(*st.FEMasterFile, int64_t(i + 1) * kEMasterRecordSize, kEMasterRecordSize);
        // The list still holds this entry, hence the - 1. File number 0 leaves the highest number
        // in the header as it is.
        st.WriteMasterCount(FOwner.MasterCount() - 1, 0);
        FOwner.Remove(*this, FOwner.FMaster); // destroys this object
    }

    std::string GetSymbol() override
    {
        EnsureLoaded();
        return Text(FMaster.Symbol);
    }
    std::string GetDescription() override
    {
        EnsureLoaded();
        // The long text wins when there is one, as MASTER has room for 16 characters only.
        std::string d = Text(FEMaster.LongDescription);
        return d.empty() ? Text(FMaster.Description) : d;
    }
    int GetFileNumber() override
    {
        EnsureLoaded();
        return FMaster.FileNumber;
    }
    std::string GetFileName() override
    {
        return FolderFilePath(Storage().Directory(), Fmt("F%d.dat", GetFileNumber()));
    }
    int GetFieldCount() override
    {
        EnsureLoaded();
        return FEMaster.FieldCount;
    }
    uint8_t GetPeriodicity() override
    {
        EnsureLoaded();
        return PeriodicityFromLetter(FMaster.Periodicity);
    }
    uint8_t GetInterval() override
    {
        EnsureLoaded();
        // The low 7 bits are the minutes: a stored 0x85 gives 5. IndexOf masks its argument in the
        // same way.
        return FMaster.Interval & 0x7F;
    }
    TDateTime GetFirstDate() override
    {
        EnsureLoaded();
        return MetaStockDateToDateTime(MbfToDouble(FMaster.FirstDate));
    }
    TDateTime GetLastDate() override
    {
        EnsureLoaded();
        return MetaStockDateToDateTime(MbfToDouble(FMaster.LastDate));
    }
    TDateTime GetFirstTime() override
    {
        EnsureLoaded();
        return MetaStockTimeToTime(FEMaster.FirstTime);
    }
    TDateTime GetLastTime() override
    {
        EnsureLoaded();
        return MetaStockTimeToTime(FEMaster.LastTime);
    }

    void SetSymbol(const std::string& value) override
    {
        BeginEdit();
        if (value.empty())
            throw EMetaStockError("Symbol must have a name");
        // 14 characters fill the MASTER field completely, without a terminator; the wider EMASTER
        // field gets the same 14, so that both files name the symbol alike.
        PutField(FMaster.Symbol, value, 14);
        PutField(FEMaster.Symbol, value, 14);
        WriteEntry();
    }
    void SetDescription(const std::string& value) override
    {
        BeginEdit();
        PutField(FMaster.Description, value, 15);
        PutField(FEMaster.Description, value, 15);
        // A short text clears the long field, which would otherwise hide it.
        PutField(FEMaster.LongDescription, value.size() > 15 ? value : std::string(), 45);
        WriteEntry();
    }
    void SetPeriodicity(uint8_t value) override
    {
        BeginEdit();
        // PeriodicityLetter raises for an index outside 0..6 before either record changes, so a
        // refused value leaves the entry as it was.
        FMaster.Periodicity = FEMaster.Periodicity = PeriodicityLetter(value);
        WriteEntry();
    }
    void SetInterval(uint8_t value) override
    {
        BeginEdit();
        FMaster.Interval = FEMaster.Interval = value;
        WriteEntry();
    }
    void SetFirstDate(TDateTime value) override { SetDate(value, true); }
    void SetLastDate(TDateTime value) override { SetDate(value, false); }
    void SetFirstTime(TDateTime value) override
    {
        BeginEdit();
        // MASTER has no time fields, so times live in EMASTER alone. HHMMSS values up to 235959
        // are below 2^24 and thus exact in a float.
        FEMaster.FirstTime = float(TimeToMetaStockTime(value));
        WriteEntry();
    }
    void SetLastTime(TDateTime value) override
    {
        BeginEdit();
        FEMaster.LastTime = float(TimeToMetaStockTime(value));
        WriteEntry();
    }

    // A new entry's bytes, as written by TSymbols::Add: what the format's
    // other readers check is filled in as their own writers do.
    void Init(int fileNumber, const std::string& symbol, uint8_t periodicity, uint8_t interval,
              int fieldCount)
    {
        std::memset(&FMaster, 0, sizeof FMaster);
        FMaster.FileNumber = uint8_t(fileNumber);
        FMaster.FileType = kMasterFileType;
        // Four bytes per field: seven fields give records of 28 bytes.
        FMaster.RecordLength = uint8_t(4 * fieldCount);
        FMaster.FieldCount = uint8_t(fieldCount);
        PutField(FMaster.Symbol, symbol, 14);
        FMaster.Periodicity = PeriodicityLetter(periodicity);
        FMaster.Interval = interval;
        // Must come after the MASTER fields are filled in, since the EMASTER record is derived
        // from them.
        EMasterEntryFromMaster(FMaster, FEMaster);
        // The bytes in memory are the entry now; without this a getter would call ReadEntry and
        // replace them with what the slot holds.
        FLoaded = true;
    }

private:
    // The date as an MBF single in MASTER and an IEEE single in EMASTER.
    void SetDate(TDateTime value, bool first)
    {
        BeginEdit();
        const double d = DateTimeToMetaStockDate(value);
        // A date such as 15 March 2024 becomes 1240315, which fits the 24 significant bits of both
        // single formats, so neither file loses a day to rounding.
        DoubleToMbf(d, first ? FMaster.FirstDate : FMaster.LastDate);
        (first ? FEMaster.FirstDate : FEMaster.LastDate) = float(d);
        WriteEntry();
    }

    TMasterEntry FMaster{};
    TEMasterEntry FEMaster{};
};

// ---- entries of XMASTER

class TAdvancedSymbol : public TSymbol {
public:
    using TSymbol::TSymbol;

    // The index is shifted past the MASTER range, so code that needs the slot in XMASTER must use
    // FListIndex instead.
    int GetIndex() const override { return FListIndex + kMasterEntries; }

    void ReadEntry() override
    {
        TMetaStockStorage& st = Storage();
        const std::string what = "Entry " + std::to_string(FListIndex + 1);
        // As in MASTER, slot 0 is the header: FListIndex 0 is the second record of the file.
        ReadRecord(*st.FXMasterFile, int64_t(FListIndex + 1) * kXMasterRecordSize, FEntry, st.FXMasterName,
                   what.c_str());
    }

    void WriteEntry() override
    {
        TMetaStockStorage& st = Storage();
        st.CheckWritable();
        WriteRecord(*st.FXMasterFile, int64_t(FListIndex + 1) * kXMasterRecordSize, FEntry);
    }

    void Delete() override
    {
        TMetaStockStorage& st = Storage();
        st.CheckWritable();
        RemoveStreamBlock(*st.FXMasterFile, int64_t(FListIndex + 1) * kXMasterRecordSize, kXMasterRecordSize);
        // Both values are taken before Remove, which destroys this object: after it no member may
        // be touched, FOwner included. The storage reference stays good, as the storage outlives
        // its entries.
        const int left = FOwner.ExtendedCount() - 1;
        st.WriteXMasterCount(left);
        TSymbols& owner = FOwner;
        owner.Remove(*this, owner.FExtended); // destroys this object
        // An XMASTER without entries is deleted rather than kept with a count of 0; the next Add
        // that needs one creates it again.
        if (left == 0)
            st.DeleteXMaster();
    }

    std::string GetSymbol() override
    {
        EnsureLoaded();
        return Text(FEntry.Symbol);
    }
    std::string GetDescription() override
    {
        EnsureLoaded();
        return Text(FEntry.Description);
    }
    int GetFileNumber() override
    {
        EnsureLoaded();
        return FEntry.FileNumber;
    }
    std::string GetFileName() override
    {
        return FolderFilePath(Storage().Directory(), Fmt("F%d.mwd", GetFileNumber()));
    }
    int GetFieldCount() override
    {
        EnsureLoaded();
        // XMASTER stores no field count; the bits are counted instead: 0x7F gives 7 fields, 0xFF
        // with the time gives 8.
        return std::popcount(FEntry.FieldBits);
    }
    uint8_t GetPeriodicity() override
    {
        EnsureLoaded();
        return PeriodicityFromLetter(FEntry.Periodicity);
    }
    uint8_t GetInterval() override
    {
        EnsureLoaded();
        return FEntry.Interval & 0x7F;
    }
    TDateTime GetFirstDate() override
    {
        EnsureLoaded();
        return LongDateToDateTime(FEntry.FirstDate);
    }
    TDateTime GetLastDate() override
    {
        EnsureLoaded();
        return LongDateToDateTime(FEntry.LastDate);
    }
    TDateTime GetFirstTime() override
    {
        EnsureLoaded();
        return MetaStockTimeToTime(FEntry.FirstTime);
    }
    TDateTime GetLastTime() override
    {
        EnsureLoaded();
        return MetaStockTimeToTime(FEntry.LastTime);
    }

    void SetSymbol(const std::string& value) override
    {
        BeginEdit();
        if (value.empty())
            throw EMetaStockError("Symbol must have a name");
        // Up to 15 characters, one more than MASTER takes; a text of full length has no
        // terminator.
        PutField(FEntry.Symbol, value, 15);
        WriteEntry();
    }
    void SetDescription(const std::string& value) override
    {
        BeginEdit();
        // 44 of the 45 bytes are used, so the last one stays zero as terminator.
        PutField(FEntry.Description, value, 44);
        WriteEntry();
    }
    void SetPeriodicity(uint8_t value) override
    {
        BeginEdit();
        FEntry.Periodicity = PeriodicityLetter(value);
        WriteEntry();
    }
    void SetInterval(uint8_t value) override
    {
        BeginEdit();
        FEntry.Interval = value;
        WriteEntry();
    }
    void SetFirstDate(TDateTime value) override { SetLong(FEntry.FirstDate, DateTimeToLongDate(value)); }
    void SetLastDate(TDateTime value) override { SetLong(FEntry.LastDate, DateTimeToLongDate(value)); }
    void SetFirstTime(TDateTime value) override
    {
        // XMASTER holds times as whole numbers, so the value is rounded rather than cut: 09:30:00
        // is stored as 93000.
        SetLong(FEntry.FirstTime, int32_t(Round(TimeToMetaStockTime(value))));
    }
    void SetLastTime(TDateTime value) override
    {
        SetLong(FEntry.LastTime, int32_t(Round(TimeToMetaStockTime(value))));
    }

    void Init(int fileNumber, const std::string& symbol, uint8_t periodicity, uint8_t interval,
              int fieldCount)
    {
        std::memset(&FEntry, 0, sizeof FEntry);
        PutField(FEntry.Symbol, symbol, 15);
        FEntry.Periodicity = PeriodicityLetter(periodicity);
        FEntry.Interval = interval;
        FEntry.FileNumber = uint16_t(fileNumber);
        // The field bits are the sole record of the field count here: GetFieldCount must get back
        // from them the count given to Add.
        FEntry.FieldBits = FieldBitsOfMask(FieldMaskFor(periodicity == mpIntraday, fieldCount));
        FLoaded = true;
    }

private:
    // field refers into FEntry, which BeginEdit may first fill from the file. The assignment has
    // to follow it, or the loaded bytes would overwrite the new value.
    void SetLong(int32_t& field, int32_t value)
    {
        BeginEdit();
        field = value;
        WriteEntry();
    }

    TXMasterEntry FEntry{};
};

// ---- TSymbol

TSymbol::TSymbol(TSymbols& owner) : FOwner(owner) {}

// Defined here, where TSymbolRecords is a complete type, as the unique_ptr to it needs.
TSymbol::~TSymbol() = default;

// Copies through the virtual getters and setters, so source and target may belong to different
// index files. File number and field count are not copied: the target keeps its own data file and
// record layout. The setters write the entry one by one, so a value that is refused leaves those
// before it already stored.
void TSymbol::Assign(TSymbol& source)
{
    SetLastTime(source.GetLastTime());
    SetFirstDate(source.GetFirstDate());
    SetLastDate(source.GetLastDate());
    SetDescription(source.GetDescription());
    SetSymbol(source.GetSymbol());
    SetFirstTime(source.GetFirstTime());
    SetPeriodicity(source.GetPeriodicity());
    SetInterval(source.GetInterval());
    WriteEntry();
}

void TSymbol::Update()
{
    // WriteEntry writes whole records; an entry not yet loaded would overwrite its slot with
    // zeros.
    EnsureLoaded();
    WriteEntry();
}

void TSymbol::EnsureLoaded()
{
    if (!FLoaded) {
        // FLoaded is set after the read, so a read that raises is tried again on the next access.
        ReadEntry();
        FLoaded = true;
    }
}

// Each setter calls this before it changes a field. Loading comes first because the write covers
// the entire record, and the fields not being set must keep their stored values.
void TSymbol::BeginEdit()
{
    EnsureLoaded();
    Storage().CheckWritable();
}

TStream& TSymbol::DataStream()
{
    // Opened on first use in the storage's mode and then shared by later calls; the symbol owns
    // the stream, so the reference must not outlive it.
    if (!FDataStream)
        FDataStream = OpenFile(GetFileName(), Storage().ReadOnly);
    return *FDataStream;
}

uint8_t TSymbol::FieldMask()
{
    return FieldMaskFor(GetPeriodicity() == mpIntraday, GetFieldCount());
}

int TSymbol::RecordSize()
{
    // Fields are 4 bytes each, so a file of five fields has 20-byte records; the header record
    // that Add writes has the same length.
    return 4 * GetFieldCount();
}

TMetaStockStorage& TSymbol::Storage() const
{
    return FOwner.Storage();
}

TSymbolRecords& TSymbol::Records()
{
    // Made on first request and owned by the symbol, to which it refers.
    if (!FRecords)
        FRecords = std::make_unique<TSymbolRecords>(*this);
    return *FRecords;
}

// ---- TSymbols

TSymbols::TSymbols(TMetaStockStorage& storage) : FStorage(storage) {}

TSymbols::~TSymbols() = default;

// One index runs over both lists, MASTER entries first. With 3 of those, index 2 is the last of
// them and index 4 is FExtended[1].
TSymbol& TSymbols::Items(int index)
{
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    if (index < MasterCount())
        return *FMaster[size_t(index)];
    return *FExtended[size_t(index - MasterCount())];
}

int TSymbols::IndexOf(const std::string& symbol, uint8_t periodicity, uint8_t interval)
{
    // A linear search that loads entries as it goes; the first match wins. Names are compared
    // without regard to case.
    for (int i = 0; i < Count(); ++i) {
        TSymbol& s = Items(i);
        if (::strcasecmp(s.GetSymbol().c_str(), symbol.c_str()) == 0 && s.GetPeriodicity() == periodicity &&
            s.GetInterval() == (interval & 0x7F))
            return i;
    }
    // With entries missing, "not found" would be a guess: the symbol may be among those that could
    // not be read. So -1 is returned only when both index files hold all they list.
    if (FStorage.FMissingMaster > 0)
        throw EMetaStockError("Symbol '" + symbol + "' was not found, and " + FStorage.FMasterName + " lists " +
                              std::to_string(FStorage.FMissingMaster) +
                              " entries more than its files hold: the index is damaged");
    if (FStorage.FMissingExtended > 0)
        throw EMetaStockError("Symbol '" + symbol + "' was not found, and " + FStorage.FXMasterName +
                              " lists " + std::to_string(FStorage.FMissingExtended) +
                              " entries more than it holds: the index is damaged");
    return -1;
}

void TSymbols::Clear()
{
    // Destroys the entry objects, so references from Items or Add end here.
    FExtended.clear();
    FMaster.clear();
}

void TSymbols::Remove(TSymbol& symbol, std::vector<std::unique_ptr<TSymbol>>& list)
{
    // Copied, because symbol is destroyed by the erase below. Later entries move down one, as
    // their slots did in the file: removing 2 of 0..4 turns 3 and 4 into 2 and 3. Other entries'
    // references stay valid, as the list holds pointers.
    const auto pos = size_t(symbol.FListIndex);
    for (size_t i = pos + 1; i < list.size(); ++i)
        --list[i]->FListIndex;
    list.erase(list.begin() + std::ptrdiff_t(pos));
}

int TSymbols::FreeFileNumber(bool extended)
{
    // One flag for each value of a 16-bit file number, so the number of an entry can be used as
    // index unchecked.
    std::vector<bool> used(65536, false);
    // GetFileNumber loads entries that have not been read yet, so the first call may read the
    // whole list from disk.
    for (auto& s : extended ? FExtended : FMaster)
        used[size_t(s->GetFileNumber())] = true;
    const int first = extended ? kMasterEntries + 1 : 1;
    // MASTER stores the number in one byte and XMASTER in two, which sets the upper limits.
    const int last = extended ? 65535 : 255;
    const char* pattern = extended ? "F%d.mwd" : "F%d.dat";
    // A number is skipped also when its data file exists without an entry, since Add creates the
    // file and would wipe its contents.
    for (int n = first; n <= last; ++n)
        if (!used[size_t(n)] && FindFileNoCase(FStorage.Directory(), Fmt(pattern, n)).empty())
            return n;
    throw EMetaStockError("No data file number is free in '" + FStorage.Directory() + "'");
}

TSymbol& TSymbols::Add(const std::string& symbol, uint8_t periodicity, uint8_t interval, int fieldCount)
{
    FStorage.CheckWritable();
    if (symbol.empty())
        throw EMetaStockError("Symbol must have a name");
    // Called for its exception alone, so that a bad index is refused before anything is written.
    PeriodicityLetter(periodicity); // validates
    if (FieldMaskFor(periodicity == mpIntraday, fieldCount) == 0)
        throw EMetaStockError("Data files of " + std::to_string(fieldCount) + " fields are not supported for " +
                              PeriodicityName(periodicity) + " entries");
    // The new slot and count are taken from the entries loaded. If 10 are listed and 8 present,
    // adding would write a count of 9 and hide the damage.
    if (FStorage.FMissingMaster > 0 || FStorage.FMissingExtended > 0)
        throw EMetaStockError("The index of '" + FStorage.Directory() + "' is damaged; no entry can be added");

    // MASTER is filled first; XMASTER takes entries only once MASTER has kMasterEntries of them.
    // After a deletion in MASTER, the next Add goes there again.
    const bool extended = MasterCount() >= kMasterEntries;
    const int fileNumber = FreeFileNumber(extended);
    std::unique_ptr<TSymbol> entry;
    if (!extended) {
        auto e = std::make_unique<TNormalSymbol>(*this);
        // The position must be set before WriteEntry, which derives the slot from it. The list
        // grows at the very end, so its size is the index of the new entry until then.
        e->FListIndex = MasterCount();
        e->Init(fileNumber, symbol, periodicity, interval, fieldCount);
        e->WriteEntry();
        // The count follows the entry, so the header does not list a slot that has not been
        // written.
        FStorage.WriteMasterCount(MasterCount() + 1, fileNumber);
        entry = std::move(e);
    } else {
        // A null stream means that there is no usable XMASTER yet.
        if (!FStorage.FXMasterFile)
            FStorage.CreateXMaster();
        auto e = std::make_unique<TAdvancedSymbol>(*this);
        e->FListIndex = ExtendedCount();
        e->Init(fileNumber, symbol, periodicity, interval, fieldCount);
        e->WriteEntry();
        FStorage.WriteXMasterCount(ExtendedCount() + 1);
        entry = std::move(e);
    }

    // The data file: its header record, counting one record (itself).
    std::vector<uint8_t> header(size_t(4 * fieldCount), 0);
    const int32_t one = 1;
    // The count takes bytes 2 to 5; the rest of the record stays zero.
    std::memcpy(header.data() + 2, &one, sizeof one);
    {
        // The inner block closes the file before the entry is handed out, so DataStream can open
        // it afresh in its own mode.
        TFileStream data(entry->GetFileName(), fmCreate);
        data.WriteBuffer(header.data(), int64_t(header.size()));
    }
    auto& list = extended ? FExtended : FMaster;
    list.push_back(std::move(entry));
    return *list.back();
}

// ---- TMetaStockStorage

TMetaStockStorage::TMetaStockStorage() : FSymbols(*this) {}

TMetaStockStorage::~TMetaStockStorage()
{
    // An exception that left a destructor would end the program, so what Close raises stops here.
    try {
        Close();
    } catch (...) {
        // Closing only releases files and objects; nothing to report here.
    }
}

void TMetaStockStorage::SetActive(bool value)
{
    // Setting the same state again does nothing, so the open and close handlers are not called
    // twice.
    if (value == FActive)
        return;
    if (value)
        DoOpen();
    else
        DoClose();
}

void TMetaStockStorage::SetDirectory(const std::string& value)
{
    if (FActive && value != FDirectory)
        throw EMetaStockError("Cannot assign this property when storage is opened");
    FDirectory = value;
}

bool TMetaStockStorage::IsMetaStockFolder(const std::string& folder)
{
    // MASTER alone decides; EMASTER can be rebuilt from it and XMASTER is optional.
    return !folder.empty() && !FindFileNoCase(folder, "MASTER").empty();
}

void TMetaStockStorage::CreateFolder(const std::string& folder)
{
    ForceDirectories(folder);
    if (IsMetaStockFolder(folder))
        return;
    // One zeroed record in each file is a header with count 0, that is, an empty storage. A folder
    // that already has a MASTER is left untouched.
    const std::vector<uint8_t> master(kMasterRecordSize, 0), emaster(kEMasterRecordSize, 0);
    SaveFileAtomically(IncludeTrailingPathDelimiter(folder) + "MASTER", master.data(), master.size());
    SaveFileAtomically(IncludeTrailingPathDelimiter(folder) + "EMASTER", emaster.data(), emaster.size());
}

void TMetaStockStorage::CheckWritable() const
{
    // Comes first because a closed storage has no index streams, and entry writes use those
    // without a check of their own.
    if (!FActive)
        throw EMetaStockError("The MetaStock storage is not open");
    if (ReadOnly)
        throw EMetaStockError("MetaStock folder '" + FDirectory + "' is open for reading only");
}

void TMetaStockStorage::DoOpen()
{
    // Runs before the folder is checked and outside the try block: the handler may still change
    // the directory, and its exceptions pass on unwrapped.
    if (BeforeOpen)
        BeforeOpen(*this);
    if (!IsMetaStockFolder(FDirectory))
        throw EMetaStockError("Folder '" + FDirectory + "' is not a MetaStock Storage");
    try {
        OpenIndexFiles();
        LoadSymbols();
        // Set before AfterOpen, so the handler finds an open storage and may edit entries. If it
        // raises, the storage is closed again as for a failed open.
        FActive = true;
        if (AfterOpen)
            AfterOpen(*this);
    } catch (const std::exception& e) {
        FActive = false;
        // Back to the closed state, including entries already made, so that a later attempt does
        // not append to a half-filled list.
        FSymbols.Clear();
        FXMasterFile.reset();
        FEMasterFile.reset();
        FMasterFile.reset();
        throw EMetaStockError(std::string(kOpenFailed) + "\n" + e.what());
    }
}

void TMetaStockStorage::OpenIndexFiles()
{
    FMasterName = FindFileNoCase(FDirectory, "MASTER");
    FMasterFile = OpenFile(FMasterName, ReadOnly);

    // An EMASTER or XMASTER too short for its header counts as missing, so
    // that the MASTER entries stay readable.
    FEMasterName = FindFileNoCase(FDirectory, "EMASTER");
    // Both a missing file (size 0) and a truncated one fail this test and lead to a rebuild.
    if (!FEMasterName.empty() && FileSize(FEMasterName) >= kEMasterRecordSize) {
        FEMasterFile = OpenFile(FEMasterName, ReadOnly);
    } else if (ReadOnly) {
        // Rebuilt in memory: reading leaves the folder as it is.
        if (FEMasterName.empty())
            FEMasterName = IncludeTrailingPathDelimiter(FDirectory) + "EMASTER";
        FEMasterFile = std::make_unique<TMemoryStream>();
        RebuildEMaster(*FMasterFile, *FEMasterFile);
    } else {
        if (FEMasterName.empty())
            FEMasterName = IncludeTrailingPathDelimiter(FDirectory) + "EMASTER";
        // The rebuilt file is written to the folder and stays open as the working EMASTER, under
        // the name found or, failing that, the standard one.
        FEMasterFile = std::make_unique<TFileStream>(FEMasterName, fmCreate);
        RebuildEMaster(*FMasterFile, *FEMasterFile);
    }

    // The name is set even without a file, because CreateXMaster uses it later; FXMasterFile stays
    // null in that case.
    FXMasterName = FindFileNoCase(FDirectory, "XMASTER");
    if (FXMasterName.empty())
        FXMasterName = IncludeTrailingPathDelimiter(FDirectory) + "XMASTER";
    else if (FileSize(FXMasterName) >= kXMasterRecordSize)
        FXMasterFile = OpenFile(FXMasterName, ReadOnly);
}

void TMetaStockStorage::RebuildEMaster(TStream& master, TStream& emaster)
{
    TMasterHeader mh;
    // Leaves the stream just past the header, where the loop below goes on reading the entries in
    // order.
    ReadRecord(master, 0, mh, FMasterName, "The header");
    TEMasterHeader header{};
    header.Count = uint8_t(mh.Count);
    emaster.WriteBuffer(&header, sizeof header);
    TMasterEntry m;
    TEMasterEntry e;
    // Complete entries only; a partial one at the end is left out.
    while (master.Read(&m, sizeof m) == int64_t(sizeof m)) {
        // One EMASTER entry per MASTER slot, whether the count covers it or not, keeps the
        // positions of both files equal.
        EMasterEntryFromMaster(m, e);
        emaster.WriteBuffer(&e, sizeof e);
    }
    master.SetPosition(0);
    emaster.SetPosition(0);
}

void TMetaStockStorage::LoadSymbols()
{
    ReadRecord(*FMasterFile, 0, FMasterHeader, FMasterName, "The header");
    ReadRecord(*FEMasterFile, 0, FEMasterHeader, FEMasterName, "The header");
    // Whole records minus the header; a partial record at the end does not count.
    const int64_t inMaster = FMasterFile->GetSize() / kMasterRecordSize - 1;
    const int64_t inEMaster = FEMasterFile->GetSize() / kEMasterRecordSize - 1;
    const int listed = FEMasterHeader.Count;
    // An entry needs its slot in both files, so the shortest wins. If EMASTER lists 10 and MASTER
    // has 477 bytes, 477 / 53 - 1 = 8 are present and 2 are missing.
    const int present = int(std::min<int64_t>({listed, inMaster, inEMaster}));
    FMissingMaster = listed - present;
    for (int i = 0; i < present; ++i) {
        auto s = std::make_unique<TNormalSymbol>(FSymbols);
        // Just the position is set; the entry's bytes are read by EnsureLoaded when first needed,
        // which keeps opening quick.
        s->FListIndex = i;
        FSymbols.FMaster.push_back(std::move(s));
    }
    FMissingExtended = 0;
    if (FXMasterFile) {
        ReadRecord(*FXMasterFile, 0, FXMasterHeader, FXMasterName, "The header");
        const int64_t listedX = FXMasterHeader.Count;
        const int64_t inXMaster = FXMasterFile->GetSize() / kXMasterRecordSize - 1;
        const int presentX = int(std::max<int64_t>(0, std::min(listedX, inXMaster)));
        // The count is an unsigned 32-bit number, so the difference may exceed an int. The cap
        // keeps it positive, and the tests for damage ask only whether it is above 0.
        FMissingExtended = int(std::min<int64_t>(listedX - presentX, 1 << 30));
        for (int i = 0; i < presentX; ++i) {
            auto s = std::make_unique<TAdvancedSymbol>(FSymbols);
            s->FListIndex = i;
            FSymbols.FExtended.push_back(std::move(s));
        }
    }
}

void TMetaStockStorage::DoClose()
{
    // The storage is still fully open for this handler; if it raises, nothing has been closed.
    if (BeforeClose)
        BeforeClose(*this);
    FMasterFile.reset();
    FEMasterFile.reset();
    FXMasterFile.reset();
    FSymbols.Clear();
    FMissingMaster = FMissingExtended = 0;
    FActive = false;
    if (AfterClose)
        AfterClose(*this);
}

// Keeps the counts of both headers equal, since LoadSymbols goes by the one in EMASTER. The
// highest file number can only grow: with 12 stored, adding file 7 leaves 12.
void TMetaStockStorage::WriteMasterCount(int count, int fileNumber)
{
    FMasterHeader.Count = uint16_t(count);
    FMasterHeader.LastFileNumber = uint16_t(std::max<int>(FMasterHeader.LastFileNumber, fileNumber));
    FEMasterHeader.Count = uint8_t(count);
    WriteRecord(*FMasterFile, 0, FMasterHeader);
    WriteRecord(*FEMasterFile, 0, FEMasterHeader);
}

void TMetaStockStorage::WriteXMasterCount(int count)
{
    // The other header bytes go back as read. FXMasterFile must be open, which Add ensures by
    // calling CreateXMaster first.
    FXMasterHeader.Count = uint32_t(count);
    WriteRecord(*FXMasterFile, 0, FXMasterHeader);
}

void TMetaStockStorage::CreateXMaster()
{
    // Starts from zeros, so nothing of an XMASTER deleted earlier in the session is carried over.
    // The count stays 0 until Add has written its entry.
    FXMasterHeader = TXMasterHeader{};
    FXMasterFile = std::make_unique<TFileStream>(FXMasterName, fmCreate);
    FXMasterFile->WriteBuffer(&FXMasterHeader, sizeof FXMasterHeader);
}

void TMetaStockStorage::DeleteXMaster()
{
    // The stream is closed before the file goes, and its null pointer tells Add to create a new
    // XMASTER.
    FXMasterFile.reset();
    ::unlink(FXMasterName.c_str());
}

uint8_t FieldBitsOfMask(uint8_t mask)
{
    // Format bit of each field, in TRecordField order.
    static constexpr uint8_t kBits[kRecordFieldCount] = {fbDate, fbTime, fbOpen, fbHigh,
                                                         fbLow,  fbClose, fbVolume, fbOpenInt};
    // The two layouts order the fields differently, so the bits are mapped one by one: a daily
    // mask 0xFD (all but bit 1, the time) gives 0x7F, and bit 1 alone gives 0x80.
    uint8_t bits = 0;
    for (int f = 0; f < kRecordFieldCount; ++f)
        if ((mask >> f) & 1)
            bits |= kBits[f];
    return bits;
}

} // namespace localfeed
