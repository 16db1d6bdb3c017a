#include "localfeed/storage/CSIDatabase.h"

#include "localfeed/storage/FieldText.h"
#include "localfeed/storage/FolderFiles.h"
#include "localfeed/storage/MetaStockCodec.h"

#include "platform/Numeric.h"
#include "platform/Stream.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

namespace localfeed {

namespace {

// The size of an open file from one call to the system rather than the
// three seeks of GetSize.
int64_t FileSize(TFileStream& file)
{
    struct stat st;
    return ::fstat(file.Handle(), &st) == 0 ? int64_t(st.st_size) : file.GetSize();
}

std::string FloatToText(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

// The date of a record or header, or false when it holds none that can be
// decoded.
bool DecodeDate(const uint8_t* mbf, TDateTime& date)
{
    TMetaStockDateDecoder decode;
    return DecodeCSIDate(mbf, date, decode);
}

// A fixed field as GetCode() takes it: up to its first zero, trimmed.
std::string_view CodePart(const uint8_t* field, size_t width)
{
    const void* z = std::memchr(field, 0, width);
    size_t b = 0, e = z ? size_t(static_cast<const uint8_t*>(z) - field) : width;
    while (b < e && field[b] <= ' ')
        ++b;
    while (e > b && field[e - 1] <= ' ')
        --e;
    return {reinterpret_cast<const char*>(field) + b, e - b};
}

// Whether the code of an index entry (see GetCode) is code, without making it.
bool EntryHasCode(const uint8_t* entry, std::string_view code)
{
    for (const auto& [at, width] : {std::pair{45, 6}, std::pair{25, 2}, std::pair{27, 2}}) {
        const std::string_view part = CodePart(entry + at, size_t(width));
        if (code.substr(0, part.size()) != part)
            return false;
        code.remove_prefix(part.size());
    }
    return code.empty();
}

} // namespace

// ---- TCSISymbol

TCSISymbol::TCSISymbol(TCSIDatabase& database, int position, const uint8_t* entry)
    : FDatabase(database), FPosition(position)
{
    std::memcpy(FEntry, entry, kQMasterEntrySize);
}

std::string TCSISymbol::GetName() const
{
    return FieldText(FEntry + 4, 20);
}

std::string TCSISymbol::GetCode() const
{
    return std::string(CodePart(FEntry + 45, 6)).append(CodePart(FEntry + 25, 2)).append(CodePart(FEntry + 27, 2));
}

std::string TCSISymbol::FileName() const
{
    char name[32];
    std::snprintf(name, sizeof name, "F%03d.DTA", FPosition + 1);
    if (FPosition + 1 >= 1000) {
        // Files from 1000 on may be named with seven digits (F0001234.DTA).
        const std::string shortName = FindFileNoCase(FDatabase.Directory(), name);
        if (!shortName.empty())
            return shortName;
        char padded[32];
        std::snprintf(padded, sizeof padded, "F%07d.DTA", FPosition + 1);
        const std::string paddedName = FindFileNoCase(FDatabase.Directory(), padded);
        if (!paddedName.empty())
            return paddedName;
    }
    return FolderFilePath(FDatabase.Directory(), name);
}

void TCSISymbol::LoadHeader()
{
    if (FHeaderLoaded)
        return;
    TFileStream file(FileName(), fmOpenRead);
    if (file.Read(FHeader, kCSIHeaderSize) != kCSIHeaderSize)
        throw ECSIError("The CSI data file '" + FileName() + "' is shorter than its header");
    FHeaderLoaded = true;
}

TDateTime TCSISymbol::FirstDate()
{
    LoadHeader();
    TDateTime d = 0;
    return DecodeDate(FHeader + 16, d) ? d : 0.0;
}

TDateTime TCSISymbol::LastDate()
{
    LoadHeader();
    TDateTime d = 0;
    return DecodeDate(FHeader + 20, d) ? d : 0.0;
}

int64_t TCSISymbol::OpenRecords(TFileStream& File)
{
    if (File.Read(FHeader, kCSIHeaderSize) != kCSIHeaderSize)
        throw ECSIError("The CSI data file '" + File.FileName() + "' is shorter than its header");
    FHeaderLoaded = true;
    const int64_t present = (FileSize(File) - kCSIHeaderSize) / kCSIRecordSize;
    const double listed = std::floor(MbfToDouble(FHeader) - 1.0); // the header counts itself
    // Compared as doubles: a count too large for an integer is still a count
    // the file cannot hold.
    if (listed > double(present))
        throw ECSIError("The CSI data file '" + File.FileName() + "' is truncated: it holds " +
                        std::to_string(present) + " of the " + FloatToText(listed) + " records its header lists");
    return listed >= 1.0 ? int64_t(listed) : 0;
}

std::vector<uint8_t> TCSISymbol::ReadRecordBytes()
{
    TFileStream file(FileName(), fmOpenRead);
    const int64_t count = OpenRecords(file);
    std::vector<uint8_t> bytes(size_t(count) * kCSIRecordSize);
    if (count > 0)
        file.ReadBuffer(bytes.data(), int64_t(bytes.size()));
    return bytes;
}

const std::vector<TCSIRecord>& TCSISymbol::Records()
{
    if (FRecordsLoaded)
        return FRecords;
    const std::vector<uint8_t> bytes = ReadRecordBytes();
    FRecords.clear();
    FRecords.reserve(bytes.size() / kCSIRecordSize);
    TMetaStockDateDecoder decode;
    for (size_t at = 0; at < bytes.size(); at += kCSIRecordSize) {
        TDateTime date = 0;
        if (DecodeCSIDate(bytes.data() + at, date, decode)) // a record without a valid date is skipped
            FRecords.emplace_back(bytes.data() + at, date);
    }
    FRecordsLoaded = true;
    return FRecords;
}

bool TCSISymbol::HasRecords()
{
    if (FRecordsLoaded)
        return !FRecords.empty();
    TFileStream file(FileName(), fmOpenRead);
    int64_t left = OpenRecords(file);
    // A few records at a time: the first mostly has a date.
    uint8_t bytes[16 * kCSIRecordSize];
    TMetaStockDateDecoder decode;
    while (left > 0) {
        const int64_t n = std::min<int64_t>(left, 16);
        file.ReadBuffer(bytes, n * kCSIRecordSize);
        for (int64_t i = 0; i < n; ++i) {
            TDateTime date = 0;
            if (DecodeCSIDate(bytes + i * kCSIRecordSize, date, decode))
                return true;
        }
        left -= n;
    }
    return false;
}

// ---- TCSISymbols

TCSISymbol& TCSISymbols::Items(int index)
{
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    std::unique_ptr<TCSISymbol>& item = FItems[size_t(index)];
    if (!item)
        item = std::make_unique<TCSISymbol>(*FDatabase, index, FIndex.data() + size_t(index) * kQMasterEntrySize);
    return *item;
}

int TCSISymbols::IndexOfCode(const std::string& code) const
{
    for (int i = 0; i < Count(); ++i)
        if (EntryHasCode(FIndex.data() + size_t(i) * kQMasterEntrySize, code))
            return i;
    if (!FTruncatedIndex.empty())
        throw ECSIError("Symbol '" + code + "' was not found, and '" + FTruncatedIndex +
                        "' ends inside an entry: the index is damaged");
    return -1;
}

// ---- TCSIDatabase

TCSIDatabase::~TCSIDatabase()
{
    Close();
}

bool TCSIDatabase::IsCSIFolder(const std::string& folder)
{
    return !folder.empty() && !FindFileNoCase(folder, "QMASTER").empty();
}

void TCSIDatabase::DoOpen()
{
    FSymbols.FItems.clear();
    FSymbols.FTruncatedIndex.clear();
    const std::string name = FolderFilePath(FDirectory, "QMASTER");
    TFileStream file(name, fmOpenRead);
    const int64_t size = FileSize(file);
    if (size / kQMasterEntrySize > kMaxCSISymbols)
        throw ECSIError("'" + name + "' lists more than " + std::to_string(kMaxCSISymbols) + " symbols");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (size > 0)
        file.ReadBuffer(bytes.data(), size);
    const int64_t count = size / kQMasterEntrySize;
    if (size % kQMasterEntrySize != 0)
        FSymbols.FTruncatedIndex = name;
    FSymbols.FDatabase = this;
    FSymbols.FItems.resize(size_t(count));
    bytes.resize(size_t(count) * kQMasterEntrySize);
    FSymbols.FIndex = std::move(bytes);
}

} // namespace localfeed
