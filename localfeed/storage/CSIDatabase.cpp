#include "localfeed/storage/CSIDatabase.h"

#include "localfeed/storage/FieldText.h"
#include "localfeed/storage/FolderFiles.h"
#include "localfeed/storage/MetaStockCodec.h"

#include "platform/Numeric.h"
#include "platform/Paths.h"
#include "platform/Stream.h"

#include <sys/stat.h>

#include <bit>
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

// Opens a file of the folder for reading and gives its size. The name as
// given is tried first, with no look-up before it; when no regular file has
// that name, the file is found in any case of its name (FolderFilePath).
std::unique_ptr<TFileStream> OpenFolderFile(const std::string& folder, const std::string& name, int64_t& size)
{
    try {
        auto file = std::make_unique<TFileStream>(IncludeTrailingPathDelimiter(folder) + name, fmOpenRead);
        struct stat st;
        if (::fstat(file->Handle(), &st) == 0 && S_ISREG(st.st_mode)) {
            size = int64_t(st.st_size);
            return file;
        }
    } catch (const EFOpenError&) {
        // not under this name: look for it in any case
    }
    auto file = std::make_unique<TFileStream>(FolderFilePath(folder, name), fmOpenRead);
    size = FileSize(*file);
    return file;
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
    TCSIDateReader read;
    return read(mbf, date);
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

// Whether the code of an index entry (see GetCode) is code, without making
// it: each part (up to its first zero, trimmed as CodePart trims) is matched
// against the code in place.
bool EntryHasCode(const uint8_t* entry, std::string_view code)
{
    // Most entries differ early in the first part: its leading bytes above
    // blank are the first of the entry's code, whatever follows them.
    for (size_t k = 0; k < 6 && entry[45 + k] > ' '; ++k)
        if (k >= code.size() || uint8_t(code[k]) != entry[45 + k])
            return false;
    size_t matched = 0;
    for (const auto& [at, width] : {std::pair{45, 6}, std::pair{25, 2}, std::pair{27, 2}}) {
        const uint8_t* field = entry + at;
        size_t b = 0, e = 0;
        while (e < size_t(width) && field[e] != 0)
            ++e;
        while (b < e && field[b] <= ' ')
            ++b;
        while (e > b && field[e - 1] <= ' ')
            --e;
        if (e - b > code.size() - matched)
            return false;
        for (size_t k = b; k < e; ++k, ++matched)
            if (uint8_t(code[matched]) != field[k])
                return false;
    }
    return matched == code.size();
}

} // namespace

// ---- TCSIDateReader

namespace {

// The days of a month given as CYYMM (1900 + CYY being its year), 0 for
// one that cannot be encoded.
uint32_t DaysOfMonth(uint64_t month)
{
    static constexpr uint32_t kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const uint64_t year = 1900 + month / 100, m = month % 100;
    if (year > 9999 || m < 1 || m > 12)
        return 0;
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return kDays[m] + (m == 2 && leap ? 1 : 0);
}

} // namespace

bool TCSIDateReader::ReadOther(const uint8_t* mbf, TDateTime& date)
{
    // A day of the month that follows, of the same exponent: that month
    // starts where the last one ended.
    const uint32_t raw =
        uint32_t(mbf[0]) | (uint32_t(mbf[1]) << 8) | (uint32_t(mbf[2]) << 16) | (uint32_t(mbf[3]) << 24);
    const uint32_t fraction = (raw & 0x7FFFFF) | 0x800000;
    if ((raw >> 23) == FTop && (fraction & FFractionMask) == 0) {
        const uint32_t n = fraction >> FShift;
        if (n - FNextBase - 1 < FNextDays) {
            SetMonth(FNextBase / 100, FNextDays, FStart + double(FDays), n);
            date = FStart + double(n - FBase);
            return true;
        }
    }
    const double v = MbfToDouble(mbf);
    if (v == 0.0)
        return false;
    try {
        date = MetaStockDateToDateTime(v);
    } catch (const EConvertError&) {
        return false;
    }
    if (v > 0 && v < 1e9) {
        // Half to even, as the decode rounds; unsigned, as the value is
        // positive.
        const auto n = static_cast<uint64_t>((v + 6755399441055744.0) - 6755399441055744.0);
        const uint64_t month = n / 100;
        SetMonth(month, DaysOfMonth(month), date - double(n - month * 100), n);
    }
    return true;
}

void TCSIDateReader::SetMonth(uint64_t month, uint32_t days, TDateTime start, uint64_t n)
{
    FStart = start;
    FDays = days;
    // Whole numbers below 2^24 are exact in the 24 bits of the fraction:
    // those of n's exponent are read in place. Larger ones always take the
    // plain decode.
    const int width = std::bit_width(n);
    if (width < 1 || width > 24) {
        FTop = ~0u;
        return;
    }
    FTop = uint32_t(129 + width - 1) << 1;
    FShift = uint32_t(24 - width);
    FFractionMask = (1u << FShift) - 1;
    FBase = uint32_t(month * 100);
    const uint64_t next = month % 100 < 12 ? month + 1 : (month / 100 + 1) * 100 + 1;
    FNextBase = uint32_t(next * 100);
    FNextDays = DaysOfMonth(next);
}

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

std::unique_ptr<TFileStream> TCSISymbol::OpenDataFile(int64_t& size) const
{
    if (FPosition + 1 >= 1000) {
        auto file = std::make_unique<TFileStream>(FileName(), fmOpenRead);
        size = FileSize(*file);
        return file;
    }
    char name[32];
    std::snprintf(name, sizeof name, "F%03d.DTA", FPosition + 1);
    return OpenFolderFile(FDatabase.Directory(), name, size);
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
    int64_t size = 0;
    const auto file = OpenDataFile(size);
    if (file->Read(FHeader, kCSIHeaderSize) != kCSIHeaderSize)
        throw ECSIError("The CSI data file '" + file->FileName() + "' is shorter than its header");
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

int64_t TCSISymbol::ListedRecords(const TFileStream& File, int64_t size) const
{
    const int64_t present = (size - kCSIHeaderSize) / kCSIRecordSize;
    const double listed = std::floor(MbfToDouble(FHeader) - 1.0); // the header counts itself
    // Compared as doubles: a count too large for an integer is still a count
    // the file cannot hold.
    if (listed > double(present))
        throw ECSIError("The CSI data file '" + File.FileName() + "' is truncated: it holds " +
                        std::to_string(present) + " of the " + FloatToText(listed) + " records its header lists");
    return listed >= 1.0 ? int64_t(listed) : 0;
}

std::unique_ptr<uint8_t[]> TCSISymbol::ReadFileStart(TFileStream& File, int64_t size, int64_t bytes)
{
    if (size < kCSIHeaderSize)
        throw ECSIError("The CSI data file '" + File.FileName() + "' is shorter than its header");
    // Not zeroed first: the read fills it.
    auto buffer = std::make_unique_for_overwrite<uint8_t[]>(size_t(bytes));
    File.ReadBuffer(buffer.get(), bytes);
    std::memcpy(FHeader, buffer.get(), kCSIHeaderSize);
    FHeaderLoaded = true;
    return buffer;
}

std::unique_ptr<uint8_t[]> TCSISymbol::ReadRecordBytes(const uint8_t*& records, size_t& count)
{
    int64_t size = 0;
    const auto file = OpenDataFile(size);
    // The header and every whole record in one read; the header's count is
    // checked after it.
    auto bytes = ReadFileStart(*file, size, kCSIHeaderSize + (size - kCSIHeaderSize) / kCSIRecordSize * kCSIRecordSize);
    count = size_t(ListedRecords(*file, size));
    records = bytes.get() + kCSIHeaderSize;
    return bytes;
}

const std::vector<TCSIRecord>& TCSISymbol::Records()
{
    if (FRecordsLoaded)
        return FRecords;
    size_t count = 0;
    const uint8_t* records = nullptr;
    const std::unique_ptr<uint8_t[]> bytes = ReadRecordBytes(records, count);
    FRecords.clear();
    FRecords.reserve(count);
    TCSIDateReader dates;
    for (const uint8_t *at = records, *end = at + count * kCSIRecordSize; at != end; at += kCSIRecordSize) {
        TDateTime date = 0;
        if (dates(at, date)) // a record without a valid date is skipped
            FRecords.emplace_back(at, date);
    }
    FRecordsLoaded = true;
    return FRecords;
}

bool TCSISymbol::HasRecords()
{
    if (FRecordsLoaded)
        return !FRecords.empty();
    int64_t size = 0;
    const auto file = OpenDataFile(size);
    // A few records at a time, the first few in the read of the header: the
    // first mostly has a date.
    constexpr int64_t kStep = 16;
    const int64_t present = size >= kCSIHeaderSize ? (size - kCSIHeaderSize) / kCSIRecordSize : 0;
    int64_t n = std::min(present, kStep);
    const auto start = ReadFileStart(*file, size, kCSIHeaderSize + n * kCSIRecordSize);
    int64_t left = ListedRecords(*file, size);
    const uint8_t* bytes = start.get() + kCSIHeaderSize;
    uint8_t more[kStep * kCSIRecordSize];
    TCSIDateReader dates;
    while (left > 0) {
        n = std::min(left, kStep);
        if (bytes != start.get() + kCSIHeaderSize) {
            file->ReadBuffer(more, n * kCSIRecordSize);
        }
        for (int64_t i = 0; i < n; ++i) {
            TDateTime date = 0;
            if (dates(bytes + i * kCSIRecordSize, date))
                return true;
        }
        left -= n;
        bytes = more;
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
        item = std::make_unique<TCSISymbol>(*FDatabase, index, FIndex.get() + size_t(index) * kQMasterEntrySize);
    return *item;
}

int TCSISymbols::IndexOfCode(const std::string& code) const
{
    for (int i = 0; i < Count(); ++i)
        if (EntryHasCode(FIndex.get() + size_t(i) * kQMasterEntrySize, code))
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
    int64_t size = 0;
    const auto file = OpenFolderFile(FDirectory, "QMASTER", size);
    const std::string& name = file->FileName();
    if (size / kQMasterEntrySize > kMaxCSISymbols)
        throw ECSIError("'" + name + "' lists more than " + std::to_string(kMaxCSISymbols) + " symbols");
    // Whole entries only, into a buffer the read fills (not zeroed first).
    const int64_t count = size / kQMasterEntrySize;
    auto bytes = std::make_unique_for_overwrite<uint8_t[]>(size_t(count) * kQMasterEntrySize);
    if (count > 0)
        file->ReadBuffer(bytes.get(), count * kQMasterEntrySize);
    if (size % kQMasterEntrySize != 0)
        FSymbols.FTruncatedIndex = name;
    FSymbols.FDatabase = this;
    FSymbols.FItems.resize(size_t(count));
    FSymbols.FIndex = std::move(bytes);
}

} // namespace localfeed
