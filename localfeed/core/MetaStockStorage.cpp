/*
 * Keeps the index of a MetaStock folder: fixed-size records in MASTER, EMASTER and XMASTER, where
 * record 0 is a header and entry i sits in record i + 1. Opening a storage opens these files and
 * makes one symbol object per entry present, whose bytes are read at first use. Setters change
 * that record image and write the whole record back at once. TSymbols owns the symbols in two
 * lists; new entries go to XMASTER once MASTER holds kMasterEntries. List positions must match
 * file positions, so adding and deleting change records, header count and list together.
 */
#include "localfeed/core/MetaStockStorage.h"

#include "localfeed/core/FieldText.h"
#include "localfeed/core/FolderFiles.h"
#include "localfeed/core/MetaStockCodec.h"
#include "localfeed/core/StreamBlocks.h"
#include "localfeed/core/SymbolRecords.h"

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

// DoOpen puts this text in front of the message of the exception it caught, so the second line
// tells what really failed.
const char* const kOpenFailed =
    "Destination MetaStock folder is already opened by another application. Current action cannot be completed.";

// Zero-fills the field and copies at most maxChars characters into it.
void PutText(uint8_t* field, size_t width, const std::string& text, size_t maxChars)
{
    // The smallest of the three lengths wins, so a long text is cut at the field's end. A
    // 14-character symbol in a 14-byte field leaves no closing zero, which is why readers pass the
    // width.
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), std::min({text.size(), maxChars, width}));
}

// Takes the low byte first whatever the host's byte order: bytes 01 02 give 0x0201, or 513.
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
// Copies through memcpy because offsets such as 10 in the XMASTER header need not be aligned for a
// 32-bit access. The bytes are taken in the host's order, here and in Put32.
int32_t Get32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return int32_t(v);
}
void Put32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

std::string Fmt(const char* format, int n)
{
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
    // A read that returns fewer bytes than asked is continued where it stopped; a result of zero
    // or less ends in the error.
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
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR))
        ::chmod(path.c_str(), st.st_mode | S_IWUSR);
}

// Read-only opening leaves the file's permissions alone; opening for writing may first add the
// owner's write bit.
std::unique_ptr<TStream> OpenFile(const std::string& path, bool readOnly)
{
    if (readOnly)
        return std::make_unique<TFileStream>(path, fmOpenRead);
    MakeWritable(path);
    return std::make_unique<TFileStream>(path, fmOpenReadWrite);
}

} // namespace

// ---- entries of MASTER and EMASTER

class TNormalSymbol : public TSymbol {
public:
    using TSymbol::TSymbol;

    int GetIndex() const override { return FListIndex; }

    // Fills both images from record GetIndex() + 1, so entry 0 begins one record size into each
    // file. ReadAt throws when either file ends too early.
    void ReadEntry() override
    {
        TMetaStockStorage& st = Storage();
        const std::string what = "Entry " + std::to_string(GetIndex() + 1);
        ReadAt(*st.FMasterFile, int64_t(GetIndex() + 1) * kMasterRecordSize, FMaster, kMasterRecordSize,
               st.FMasterName, what.c_str());
        ReadAt(*st.FEMasterFile, int64_t(GetIndex() + 1) * kEMasterRecordSize, FEMaster,
               kEMasterRecordSize, st.FEMasterName, what.c_str());
    }

    // Writes both records whole, so ReadEntry or Init must have filled the images before;
    // otherwise zeros would replace the stored fields.
    void WriteEntry() override
    {
        TMetaStockStorage& st = Storage();
        st.CheckWritable();
        WriteAt(*st.FMasterFile, int64_t(GetIndex() + 1) * kMasterRecordSize, FMaster, kMasterRecordSize);
        WriteAt(*st.FEMasterFile, int64_t(GetIndex() + 1) * kEMasterRecordSize, FEMaster,
                kEMasterRecordSize);
    }

    // Takes the record out of both files, lowers the header counts and drops the object last.
    // MasterCount() must be read before Remove shrinks the list. The data file stays in the
    // folder.
    void Delete() override
    {
        TMetaStockStorage& st = Storage();
        st.CheckWritable();
        const int i = GetIndex();
        RemoveStreamBlock(*st.FMasterFile, int64_t(i + 1) * kMasterRecordSize, kMasterRecordSize);
        RemoveStreamBlock(*st.FEMasterFile, int64_t(i + 1) * kEMasterRecordSize, kEMasterRecordSize);
        st.WriteMasterCount(FOwner.MasterCount() - 1);
        FOwner.Remove(*this, FOwner.FMaster); // destroys this object
    }

    std::string GetSymbol() override
    {
        EnsureLoaded();
        return TrimText(FieldText(FMaster + 36, 14));
    }
    // The long text in EMASTER wins; when it is empty, the 16-byte MASTER text is used.
    std::string GetDescription() override
    {
        EnsureLoaded();
        std::string d = TrimText(FieldText(FEMaster + 139, 53));
        return d.empty() ? TrimText(FieldText(FMaster + 7, 16)) : d;
    }
    int GetFileNumber() override
    {
        EnsureLoaded();
        return FMaster[0];
    }
    std::string GetFileName() override
    {
        return FolderFilePath(Storage().Directory(), Fmt("F%d.dat", GetFileNumber()));
    }
    int GetFieldCount() override
    {
        EnsureLoaded();
        return FEMaster[6];
    }
    uint8_t GetPeriodicity() override
    {
        EnsureLoaded();
        return PeriodicityFromLetter(char(FMaster[33]));
    }
    // Drops the top bit, so a stored 0x85 is reported as 5; IndexOf masks the interval it looks
    // for in the same way.
    uint8_t GetInterval() override
    {
        EnsureLoaded();
        return FMaster[34] & 0x7F;
    }
    TDateTime GetFirstDate() override
    {
        EnsureLoaded();
        return MetaStockDateToDateTime(MbfToDouble(FMaster + 25));
    }
    TDateTime GetLastDate() override
    {
        EnsureLoaded();
        return MetaStockDateToDateTime(MbfToDouble(FMaster + 29));
    }
    TDateTime GetFirstTime() override
    {
        EnsureLoaded();
        return MetaStockTimeToTime(ReadIeeeSingle(FEMaster + 80));
    }
    TDateTime GetLastTime() override
    {
        EnsureLoaded();
        return MetaStockTimeToTime(ReadIeeeSingle(FEMaster + 84));
    }

    void SetSymbol(const std::string& value) override
    {
        BeginEdit();
        if (value.empty())
            throw EMetaStockError("Symbol must have a name");
        // Both files get the same 14 characters at most, although the EMASTER field is 21 bytes
        // wide, so that they agree on the symbol.
        PutText(FMaster + 36, 14, value, 14);
        PutText(FEMaster + 11, 21, value, 14);
        WriteEntry();
    }
    // A text of up to 15 characters goes to the two short fields alone. One of 16 has its first 15
    // there and the whole in the long field, which takes up to 45 characters. These limits leave
    // at least one zero byte after the text in each field.
    void SetDescription(const std::string& value) override
    {
        BeginEdit();
        PutText(FMaster + 7, 16, value, 15);
        PutText(FEMaster + 32, 16, value, 15);
        // A short text clears the long field, which would otherwise hide it.
        PutText(FEMaster + 139, 53, value.size() > 15 ? value : std::string(), 45);
        WriteEntry();
    }
    void SetPeriodicity(uint8_t value) override
    {
        BeginEdit();
        FMaster[33] = FEMaster[60] = uint8_t(PeriodicityLetter(value));
        WriteEntry();
    }
    void SetInterval(uint8_t value) override
    {
        BeginEdit();
        FMaster[34] = FEMaster[62] = value;
        WriteEntry();
    }
    void SetFirstDate(TDateTime value) override { SetDate(value, 25, 64); }
    void SetLastDate(TDateTime value) override { SetDate(value, 29, 72); }
    void SetFirstTime(TDateTime value) override { SetTime(value, 80); }
    void SetLastTime(TDateTime value) override { SetTime(value, 84); }

    // A new entry's bytes, as written by TSymbols::Add.
    void Init(int fileNumber, const std::string& symbol, uint8_t periodicity, uint8_t interval,
              int fieldCount)
    {
        std::memset(FMaster, 0, sizeof FMaster);
        std::memset(FEMaster, 0, sizeof FEMaster);
        // Number and field count are single bytes in these records, hence the upper bound of 255
        // in FreeFileNumber.
        FMaster[0] = FEMaster[2] = uint8_t(fileNumber);
        FMaster[4] = FEMaster[6] = uint8_t(fieldCount);
        PutText(FMaster + 36, 14, symbol, 14);
        PutText(FEMaster + 11, 21, symbol, 14);
        FMaster[33] = FEMaster[60] = uint8_t(PeriodicityLetter(periodicity));
        FMaster[34] = FEMaster[62] = interval;
        // Marks the images as current; otherwise the next getter would call ReadEntry and replace
        // them with what the file holds.
        FLoaded = true;
    }

private:
    // Stores one date twice, as MBF in MASTER and as an IEEE single in EMASTER. 15 March 2024 is
    // the number 1240315, which is below 2^24, so the cast to float keeps it exact.
    void SetDate(TDateTime value, int masterOffset, int emasterOffset)
    {
        BeginEdit();
        const double d = DateTimeToMetaStockDate(value);
        DoubleToMbf(d, FMaster + masterOffset);
        WriteIeeeSingle(float(d), FEMaster + emasterOffset);
        WriteEntry();
    }
    void SetTime(TDateTime value, int emasterOffset)
    {
        BeginEdit();
        WriteIeeeSingle(float(TimeToMetaStockTime(value)), FEMaster + emasterOffset);
        WriteEntry();
    }

    // Images of the entry's two records. The same value has a different offset in each, and dates
    // also a different format, so a setter must change both. Times are kept in FEMaster alone.
    uint8_t FMaster[kMasterRecordSize] = {};
    uint8_t FEMaster[kEMasterRecordSize] = {};
};

// ---- entries of XMASTER

class TAdvancedSymbol : public TSymbol {
public:
    using TSymbol::TSymbol;

    int GetIndex() const override { return FListIndex + kMasterEntries; }

    // Uses FListIndex, not GetIndex(): XMASTER counts its own records, so its first entry is in
    // record 1 although GetIndex() starts at kMasterEntries.
    void ReadEntry() override
    {
        TMetaStockStorage& st = Storage();
        const std::string what = "Entry " + std::to_string(FListIndex + 1);
        ReadAt(*st.FXMasterFile, int64_t(FListIndex + 1) * kXMasterRecordSize, FEntry, kXMasterRecordSize,
               st.FXMasterName, what.c_str());
    }

    void WriteEntry() override
    {
        TMetaStockStorage& st = Storage();
        st.CheckWritable();
        WriteAt(*st.FXMasterFile, int64_t(FListIndex + 1) * kXMasterRecordSize, FEntry, kXMasterRecordSize);
    }

    // Remove destroys this object, yet XMASTER may still have to be deleted when no entry is left.
    // The remaining count and the references to storage and owner are therefore held in locals, as
    // members cannot be read after that call.
    void Delete() override
    {
        TMetaStockStorage& st = Storage();
        st.CheckWritable();
        RemoveStreamBlock(*st.FXMasterFile, int64_t(FListIndex + 1) * kXMasterRecordSize, kXMasterRecordSize);
        const int left = FOwner.ExtendedCount() - 1;
        st.WriteXMasterCount(left);
        TSymbols& owner = FOwner;
        owner.Remove(*this, owner.FExtended); // destroys this object
        if (left == 0)
            st.DeleteXMaster();
    }

    std::string GetSymbol() override
    {
        EnsureLoaded();
        return TrimText(FieldText(FEntry + 1, 15));
    }
    std::string GetDescription() override
    {
        EnsureLoaded();
        return TrimText(FieldText(FEntry + 16, 45));
    }
    int GetFileNumber() override
    {
        EnsureLoaded();
        return Get16(FEntry + 65);
    }
    std::string GetFileName() override
    {
        return FolderFilePath(Storage().Directory(), Fmt("F%d.mwd", GetFileNumber()));
    }
    // The field count is the number of bits set in the mask byte. Init stores (1 << n) - 1 for n
    // fields, so 5 fields give 31, which counts back to 5.
    int GetFieldCount() override
    {
        EnsureLoaded();
        return std::popcount(FEntry[70]);
    }
    uint8_t GetPeriodicity() override
    {
        EnsureLoaded();
        return PeriodicityFromLetter(char(FEntry[62]));
    }
    uint8_t GetInterval() override
    {
        EnsureLoaded();
        return FEntry[63] & 0x7F;
    }
    TDateTime GetFirstDate() override
    {
        EnsureLoaded();
        return LongDateToDateTime(Get32(FEntry + 108));
    }
    TDateTime GetLastDate() override
    {
        EnsureLoaded();
        return LongDateToDateTime(Get32(FEntry + 116));
    }
    TDateTime GetFirstTime() override
    {
        EnsureLoaded();
        return MetaStockTimeToTime(Get32(FEntry + 124));
    }
    TDateTime GetLastTime() override
    {
        EnsureLoaded();
        return MetaStockTimeToTime(Get32(FEntry + 128));
    }

    void SetSymbol(const std::string& value) override
    {
        BeginEdit();
        if (value.empty())
            throw EMetaStockError("Symbol must have a name");
        PutText(FEntry + 1, 15, value, 15);
        WriteEntry();
    }
    void SetDescription(const std::string& value) override
    {
        BeginEdit();
        // At most 44 characters go into the 45 bytes, which leaves a closing zero.
        PutText(FEntry + 16, 45, value, 44);
        WriteEntry();
    }
    void SetPeriodicity(uint8_t value) override
    {
        BeginEdit();
        FEntry[62] = uint8_t(PeriodicityLetter(value));
        WriteEntry();
    }
    void SetInterval(uint8_t value) override
    {
        BeginEdit();
        FEntry[63] = value;
        WriteEntry();
    }
    void SetFirstDate(TDateTime value) override { SetLong(108, DateTimeToLongDate(value)); }
    void SetLastDate(TDateTime value) override { SetLong(116, DateTimeToLongDate(value)); }
    // The field is a whole number, unlike the single in EMASTER, so the time is rounded before it
    // is stored.
    void SetFirstTime(TDateTime value) override { SetLong(124, int32_t(Round(TimeToMetaStockTime(value)))); }
    void SetLastTime(TDateTime value) override { SetLong(128, int32_t(Round(TimeToMetaStockTime(value)))); }

    void Init(int fileNumber, const std::string& symbol, uint8_t periodicity, uint8_t interval,
              int fieldCount)
    {
        std::memset(FEntry, 0, sizeof FEntry);
        PutText(FEntry + 1, 15, symbol, 15);
        FEntry[62] = uint8_t(PeriodicityLetter(periodicity));
        FEntry[63] = interval;
        Put16(FEntry + 65, uint16_t(fileNumber));
        FEntry[70] = uint8_t((1u << fieldCount) - 1);
        FLoaded = true;
    }

private:
    // Common path of the date and time setters; BeginEdit loads the record first, so the
    // neighbouring fields survive the write.
    void SetLong(int offset, int32_t value)
    {
        BeginEdit();
        Put32(FEntry + offset, value);
        WriteEntry();
    }

    uint8_t FEntry[kXMasterRecordSize] = {};
};

// ---- TSymbol

TSymbol::TSymbol(TSymbols& owner) : FOwner(owner) {}

TSymbol::~TSymbol() = default;

// Works through virtual getters and setters, so source and target may be of different kinds. File
// number, field count and data records are not copied. The source needs a symbol name, because
// SetSymbol throws on an empty one.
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

// Loads before writing, so that an entry not read yet is not written back as zeros.
void TSymbol::Update()
{
    EnsureLoaded();
    WriteEntry();
}

// FLoaded is set after ReadEntry returns, so a read that throws is tried again at the next access.
void TSymbol::EnsureLoaded()
{
    if (!FLoaded) {
        ReadEntry();
        FLoaded = true;
    }
}

// Must run before a setter touches its image: the load keeps the other fields for the whole-record
// write, and the check leaves the image unchanged when the storage refuses writing.
void TSymbol::BeginEdit()
{
    EnsureLoaded();
    Storage().CheckWritable();
}

// Opens the data file at first use, in the mode ReadOnly has at that moment. The stream belongs to
// the symbol, so destroying the symbol closes it.
TStream& TSymbol::DataStream()
{
    if (!FDataStream)
        FDataStream = OpenFile(GetFileName(), Storage().ReadOnly);
    return *FDataStream;
}

uint8_t TSymbol::FieldMask()
{
    return FieldMaskFor(GetPeriodicity() == mpIntraday, GetFieldCount());
}

// Each field takes 4 bytes: 7 fields make a record of 28.
int TSymbol::RecordSize()
{
    return 4 * GetFieldCount();
}

TMetaStockStorage& TSymbol::Storage() const
{
    return FOwner.Storage();
}

// Made at first use and owned by the symbol, so the reference must not outlive it.
TSymbolRecords& TSymbol::Records()
{
    if (!FRecords)
        FRecords = std::make_unique<TSymbolRecords>(*this);
    return *FRecords;
}

// ---- TSymbols

TSymbols::TSymbols(TMetaStockStorage& storage) : FStorage(storage) {}

TSymbols::~TSymbols() = default;

// One index runs over both lists, MASTER entries first: with 3 of them, index 4 is FExtended[1].
TSymbol& TSymbols::Items(int index)
{
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    if (index < MasterCount())
        return *FMaster[size_t(index)];
    return *FExtended[size_t(index - MasterCount())];
}

// Ignores the case of the symbol and loads entries as it goes; the first match wins. When the
// index lists entries that its files do not hold, the symbol may be one of them, so a failed
// search throws instead of returning -1.
int TSymbols::IndexOf(const std::string& symbol, uint8_t periodicity, uint8_t interval)
{
    for (int i = 0; i < Count(); ++i) {
        TSymbol& s = Items(i);
        if (::strcasecmp(s.GetSymbol().c_str(), symbol.c_str()) == 0 && s.GetPeriodicity() == periodicity &&
            s.GetInterval() == (interval & 0x7F))
            return i;
    }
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
    FExtended.clear();
    FMaster.clear();
}

// Closes the gap in the indices before erasing: taking entry 1 out of four turns entries 2 and 3
// into 1 and 2, which matches their records in the file. The list passed must be the one that
// holds the symbol, as FListIndex is a position in it.
void TSymbols::Remove(TSymbol& symbol, std::vector<std::unique_ptr<TSymbol>>& list)
{
    const auto pos = size_t(symbol.FListIndex);
    for (size_t i = pos + 1; i < list.size(); ++i)
        --list[i]->FListIndex;
    list.erase(list.begin() + std::ptrdiff_t(pos));
}

// Gives the lowest number that no entry of the list uses and no file in the folder bears, so a
// data file left behind by Delete is not overwritten. The upper bounds follow the stored width,
// one byte or two.
int TSymbols::FreeFileNumber(bool extended)
{
    std::vector<bool> used(65536, false);
    for (auto& s : extended ? FExtended : FMaster)
        used[size_t(s->GetFileNumber())] = true;
    const int first = extended ? kMasterEntries + 1 : 1;
    const int last = extended ? 65535 : 255;
    const char* pattern = extended ? "F%d.mwd" : "F%d.dat";
    for (int n = first; n <= last; ++n)
        if (!used[size_t(n)] && FindFileNoCase(FStorage.Directory(), Fmt(pattern, n)).empty())
            return n;
    throw EMetaStockError("No data file number is free in '" + FStorage.Directory() + "'");
}

// Refuses bad arguments before anything is written, then writes the entry, raises the header count
// and creates the data file; the object joins its list last.
TSymbol& TSymbols::Add(const std::string& symbol, uint8_t periodicity, uint8_t interval, int fieldCount)
{
    FStorage.CheckWritable();
    if (symbol.empty())
        throw EMetaStockError("Symbol must have a name");
    PeriodicityLetter(periodicity); // validates
    if (FieldMaskFor(periodicity == mpIntraday, fieldCount) == 0)
        throw EMetaStockError("Data files of " + std::to_string(fieldCount) + " fields are not supported for " +
                              PeriodicityName(periodicity) + " entries");
    // The new header count comes from the entries loaded: with 5 listed and 3 present, adding
    // would write 4 and hide the loss.
    if (FStorage.FMissingMaster > 0 || FStorage.FMissingExtended > 0)
        throw EMetaStockError("The index of '" + FStorage.Directory() + "' is damaged; no entry can be added");

    const bool extended = MasterCount() >= kMasterEntries;
    const int fileNumber = FreeFileNumber(extended);
    std::unique_ptr<TSymbol> entry;
    if (!extended) {
        auto e = std::make_unique<TNormalSymbol>(*this);
        e->FListIndex = MasterCount();
        e->Init(fileNumber, symbol, periodicity, interval, fieldCount);
        // The record goes in before the count that covers it, so if this write fails the header
        // still lists the old number.
        e->WriteEntry();
        FStorage.WriteMasterCount(MasterCount() + 1);
        entry = std::move(e);
    } else {
        // The file is absent until the first entry beyond MASTER's capacity, and again after the
        // last such entry is deleted.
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
    // The count is a 32-bit value at offset 2, so the header needs at least 6 bytes, that is two
    // fields or more.
    Put32(header.data() + 2, 1);
    {
        TFileStream data(entry->GetFileName(), fmCreate);
        data.WriteBuffer(header.data(), int64_t(header.size()));
    }
    auto& list = extended ? FExtended : FMaster;
    list.push_back(std::move(entry));
    return *list.back();
}

// ---- TMetaStockStorage

TMetaStockStorage::TMetaStockStorage() : FSymbols(*this) {}

// An exception leaving a destructor would end the program, so one thrown by a close handler, for
// example, stops here.
TMetaStockStorage::~TMetaStockStorage()
{
    try {
        Close();
    } catch (...) {
        // Closing only releases files and objects; nothing to report here.
    }
}

void TMetaStockStorage::SetActive(bool value)
{
    if (value == FActive)
        return;
    if (value)
        DoOpen();
    else
        DoClose();
}

// The index file names are built from the directory, so it cannot change while they are in use;
// assigning the same value again is accepted.
void TMetaStockStorage::SetDirectory(const std::string& value)
{
    if (FActive && value != FDirectory)
        throw EMetaStockError("Cannot assign this property when storage is opened");
    FDirectory = value;
}

// MASTER alone decides, since OpenIndexFiles can rebuild a missing EMASTER from it.
bool TMetaStockStorage::IsMetaStockFolder(const std::string& folder)
{
    return !folder.empty() && !FindFileNoCase(folder, "MASTER").empty();
}

// A folder that already has MASTER keeps its files. Otherwise each file becomes a single zeroed
// header, which LoadSymbols reads as 0 entries.
void TMetaStockStorage::CreateFolder(const std::string& folder)
{
    ForceDirectories(folder);
    if (IsMetaStockFolder(folder))
        return;
    const std::vector<uint8_t> master(kMasterRecordSize, 0), emaster(kEMasterRecordSize, 0);
    SaveFileAtomically(IncludeTrailingPathDelimiter(folder) + "MASTER", master.data(), master.size());
    SaveFileAtomically(IncludeTrailingPathDelimiter(folder) + "EMASTER", emaster.data(), emaster.size());
}

void TMetaStockStorage::CheckWritable() const
{
    if (!FActive)
        throw EMetaStockError("The MetaStock storage is not open");
    if (ReadOnly)
        throw EMetaStockError("MetaStock folder '" + FDirectory + "' is open for reading only");
}

void TMetaStockStorage::DoOpen()
{
    // Runs before the folder is checked, so a handler can still set the directory.
    if (BeforeOpen)
        BeforeOpen(*this);
    if (!IsMetaStockFolder(FDirectory))
        throw EMetaStockError("Folder '" + FDirectory + "' is not a MetaStock Storage");
    try {
        OpenIndexFiles();
        LoadSymbols();
        // Set before AfterOpen so that the handler can add or edit entries; CheckWritable refuses
        // while FActive is false.
        FActive = true;
        if (AfterOpen)
            AfterOpen(*this);
    } catch (const std::exception& e) {
        // Undoes a partial open, also when AfterOpen throws. The lists must be emptied because
        // LoadSymbols appends to them.
        FActive = false;
        FSymbols.Clear();
        FXMasterFile.reset();
        FEMasterFile.reset();
        FMasterFile.reset();
        throw EMetaStockError(std::string(kOpenFailed) + "\n" + e.what());
    }
}

void TMetaStockStorage::OpenIndexFiles()
{
    // MASTER must be open before EMASTER is looked for, as a missing EMASTER is rebuilt from it.
    FMasterName = FindFileNoCase(FDirectory, "MASTER");
    FMasterFile = OpenFile(FMasterName, ReadOnly);

    FEMasterName = FindFileNoCase(FDirectory, "EMASTER");
    if (!FEMasterName.empty()) {
        FEMasterFile = OpenFile(FEMasterName, ReadOnly);
    } else if (ReadOnly) {
        // Rebuilt in memory: reading leaves the folder as it is.
        FEMasterName = IncludeTrailingPathDelimiter(FDirectory) + "EMASTER";
        FEMasterFile = std::make_unique<TMemoryStream>();
        RebuildEMaster(*FMasterFile, *FEMasterFile);
    } else {
        FEMasterName = IncludeTrailingPathDelimiter(FDirectory) + "EMASTER";
        FEMasterFile = std::make_unique<TFileStream>(FEMasterName, fmCreate);
        RebuildEMaster(*FMasterFile, *FEMasterFile);
    }

    // XMASTER is optional: without it FXMasterFile stays null, which Add tests, and the name is
    // made ready for CreateXMaster.
    FXMasterName = FindFileNoCase(FDirectory, "XMASTER");
    if (!FXMasterName.empty())
        FXMasterFile = OpenFile(FXMasterName, ReadOnly);
    else
        FXMasterName = IncludeTrailingPathDelimiter(FDirectory) + "XMASTER";
}

// Derives EMASTER from MASTER record by record. The long description stays zero, so GetDescription
// falls back to MASTER's text; the times stay zero too.
void TMetaStockStorage::RebuildEMaster(TStream& master, TStream& emaster)
{
    uint8_t m[kMasterRecordSize];
    uint8_t e[kEMasterRecordSize] = {};
    master.SetPosition(0);
    ReadAt(master, 0, m, kMasterRecordSize, FMasterName, "The header");
    // LoadSymbols takes the number of entries from this byte.
    e[0] = m[0];
    emaster.WriteBuffer(e, kEMasterRecordSize);
    // Decoding the date and encoding it again shows whether it is valid, so one bad date becomes 0
    // instead of failing the whole open.
    const auto date = [](const uint8_t* mbf) -> float {
        try {
            return float(DateTimeToMetaStockDate(MetaStockDateToDateTime(MbfToDouble(mbf))));
        } catch (const EConvertError&) {
            return 0.0f; // an undecodable date stays empty
        }
    };
    // Complete entries only; a partial one at the end is left out.
    while (master.Read(m, kMasterRecordSize) == kMasterRecordSize) {
        std::memset(e, 0, sizeof e);
        e[2] = m[0];
        e[6] = m[4];
        PutText(e + 11, 21, FieldText(m + 36, 14), 14);
        PutText(e + 32, 16, FieldText(m + 7, 16), 16);
        e[60] = m[33];
        e[62] = m[34];
        WriteIeeeSingle(date(m + 25), e + 64);
        WriteIeeeSingle(date(m + 29), e + 72);
        emaster.WriteBuffer(e, kEMasterRecordSize);
    }
    master.SetPosition(0);
    emaster.SetPosition(0);
}

// Makes objects for entries that are both listed and present, without reading them yet. With 5
// listed, 4 in MASTER and 5 in EMASTER, present is 4 and FMissingMaster 1. Reading the headers
// first ensures one full record in each file, so present cannot be negative.
void TMetaStockStorage::LoadSymbols()
{
    ReadAt(*FMasterFile, 0, FMasterHeader, kMasterRecordSize, FMasterName, "The header");
    ReadAt(*FEMasterFile, 0, FEMasterHeader, kEMasterRecordSize, FEMasterName, "The header");
    const int64_t inMaster = FMasterFile->GetSize() / kMasterRecordSize - 1;
    const int64_t inEMaster = FEMasterFile->GetSize() / kEMasterRecordSize - 1;
    const int listed = FEMasterHeader[0];
    const int present = int(std::min<int64_t>({listed, inMaster, inEMaster}));
    FMissingMaster = listed - present;
    for (int i = 0; i < present; ++i) {
        auto s = std::make_unique<TNormalSymbol>(FSymbols);
        s->FListIndex = i;
        FSymbols.FMaster.push_back(std::move(s));
    }
    FMissingExtended = 0;
    if (FXMasterFile) {
        ReadAt(*FXMasterFile, 0, FXMasterHeader, kXMasterRecordSize, FXMasterName, "The header");
        // Taken as unsigned, so a count with its top bit set is huge rather than negative; the
        // shortfall is later capped at 1 << 30 to fit an int.
        const int64_t listedX = uint32_t(Get32(FXMasterHeader + 10));
        const int64_t inXMaster = FXMasterFile->GetSize() / kXMasterRecordSize - 1;
        const int presentX = int(std::max<int64_t>(0, std::min(listedX, inXMaster)));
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
    // FActive is still true here, so the handler can use the entries and, unless the storage is
    // read-only, edit them.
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

// Changes the count in the kept headers and writes them whole, so their other bytes survive.
// MASTER has 16 bits for it and EMASTER one byte, so the count must stay within 255.
void TMetaStockStorage::WriteMasterCount(int count)
{
    Put16(FMasterHeader, uint16_t(count));
    FEMasterHeader[0] = uint8_t(count);
    WriteAt(*FMasterFile, 0, FMasterHeader, kMasterRecordSize);
    WriteAt(*FEMasterFile, 0, FEMasterHeader, kEMasterRecordSize);
}

void TMetaStockStorage::WriteXMasterCount(int count)
{
    Put32(FXMasterHeader + 10, count);
    WriteAt(*FXMasterFile, 0, FXMasterHeader, kXMasterRecordSize);
}

// The kept header may still hold the bytes of an XMASTER deleted earlier, so it is cleared; the
// file starts with a count of 0.
void TMetaStockStorage::CreateXMaster()
{
    std::memset(FXMasterHeader, 0, sizeof FXMasterHeader);
    FXMasterFile = std::make_unique<TFileStream>(FXMasterName, fmCreate);
    FXMasterFile->WriteBuffer(FXMasterHeader, kXMasterRecordSize);
}

// Resetting the pointer closes the file and makes Add create a new one when it is next needed.
void TMetaStockStorage::DeleteXMaster()
{
    FXMasterFile.reset();
    ::unlink(FXMasterName.c_str());
}

} // namespace localfeed
