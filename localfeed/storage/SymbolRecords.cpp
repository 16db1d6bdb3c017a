/*
 * Reads and edits the price records of one symbol's data file, which holds a header the size of
 * one record and then fixed-size records of 4-byte MBF numbers. A TSymbolRecord holds just its
 * index and passes each call to TSymbolRecords, which finds the field through the mask and the
 * bytes through a block cache. Field writes go to the file and patch the cache; deleting or moving
 * a record shifts bytes in the file and drops the cache. The file, the cache and the list of
 * record objects must stay in step, and EnsureCount has to run before the mask, record size or
 * count is used.
 */
#include "localfeed/storage/SymbolRecords.h"

#include "localfeed/storage/FastRound.h"
#include "localfeed/storage/LocalJournal.h"
#include "localfeed/storage/MetaStockCodec.h"
#include "localfeed/storage/MetaStockStorage.h"
#include "localfeed/storage/StreamBlocks.h"

#include "platform/Numeric.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

namespace localfeed {

namespace {

// A sequential reader loads this many bytes of records at a time; a jump
// (binary search) loads a few records around the one asked for.
constexpr int kCacheBytes = 256 * 1024;
constexpr int kJumpRecords = 16;

} // namespace

// Bit n of the mask stands for field n in the order of FieldName. For example, 0x79 has bits 0, 3,
// 4, 5 and 6 set: date, high, low, close and volume, which makes 5 fields. A result of 0 marks an
// unsupported field count, which EnsureCount refuses.
uint8_t FieldMaskFor(bool intraday, int fieldCount)
{
    if (intraday) {
        switch (fieldCount) {
        case 4: return 0x63;
        case 6: return 0x7B;
        case 7: return 0x7F;
        case 8: return 0xFF;
        default: return 0;
        }
    }
    switch (fieldCount) {
    case 5: return 0x79;
    case 6: return 0x7D;
    case 7: return 0xFD;
    default: return 0;
    }
}

int FieldIndex(uint8_t mask, TRecordField field)
{
    if (!((mask >> field) & 1))
        return -1;
    // Counts the mask bits up to and including this field. With mask 0x79 and Close (bit 5), 0x79
    // & 0x3F is 0x39, which has 4 bits set, so Close has index 3 and starts at byte 12 of the
    // record.
    return std::popcount(unsigned(mask) & ((2u << field) - 1)) - 1;
}

const char* FieldName(TRecordField field)
{
    static const char* const names[] = {"Date", "Time", "Open", "High", "Low", "Close", "Volume", "Open-Int"};
    return names[field];
}

// ---- TSymbolRecords

TSymbolRecords::TSymbolRecords(TSymbol& owner) : FOwner(owner) {}

TSymbolRecords::~TSymbolRecords() = default;

// Works out the layout and count once. FCountKnown is set last, so after an exception the next
// call checks the file again.
void TSymbolRecords::EnsureCount()
{
    if (FCountKnown)
        return;
    const int fields = FOwner.GetFieldCount();
    FMask = FOwner.FieldMask();
    FRecordSize = FOwner.RecordSize();
    const std::string name = FOwner.GetFileName();
    if (FMask == 0)
        throw EMetaStockError("The data file '" + name + "' has an unsupported layout (" +
                              std::to_string(fields) + " fields)");
    TStream& data = FOwner.DataStream();
    const int64_t size = data.GetSize();
    if (size < FRecordSize)
        throw EMetaStockError("The data file '" + name + "' is shorter than its header");
    // The count comes from the file size, not from the number stored in the header; the 1 taken
    // off is the header. With 28-byte records, 100 bytes give 100 / 28 - 1 = 2 records, and the 16
    // bytes left over are reported as a cut record 3.
    const int64_t records = size / FRecordSize - 1;
    // A file cut inside a record still holds its complete records.
    if (size % FRecordSize != 0)
        LocalJournal("The data file '" + name + "' ends inside record " + std::to_string(records + 1) + "; the " +
                     std::to_string(records) + " complete records are read");
    // The limit also keeps low + high in Find within int.
    if (records > INT_MAX / 2)
        throw EMetaStockError("The data file '" + name + "' is too large");
    FCount = int(records);
    // Tick keys are used only for intraday files with interval 0 that store a time; in other files
    // TimeKeyAt gives 0 and plain date-time decides the order.
    FTickKeys = (FMask >> rfTime) & 1 && FOwner.GetPeriodicity() == mpIntraday && FOwner.GetInterval() == 0;
    FCountKnown = true;
}

int TSymbolRecords::Count()
{
    EnsureCount();
    return FCount;
}

uint8_t TSymbolRecords::Mask()
{
    EnsureCount();
    return FMask;
}

void TSymbolRecords::CheckField(TRecordField field)
{
    EnsureCount();
    if (!((FMask >> field) & 1))
        throw EMetaStockError(std::string("Field '") + FieldName(field) + "' not exists in symbol data file");
}

void TSymbolRecords::CheckIndex(int index)
{
    EnsureCount();
    if (index < 0 || index >= FCount)
        throw EReadError("Record " + std::to_string(index) + " lies beyond the end of '" + FOwner.GetFileName() +
                         "'");
}

// The pointer leads into the cache and holds only until the next load or change of the cache, so
// copy the bytes before reading another record.
const uint8_t* TSymbolRecords::RecordBytes(int index)
{
    CheckIndex(index);
    if (index >= FCacheFirst && index < FCacheFirst + FCacheCount)
        return FCache.data() + size_t(index - FCacheFirst) * size_t(FRecordSize);
    // Reading on from the end of the cache is a sequential read: take a big
    // block; anything else is a jump: take a few records around it.
    int first, count;
    if (FCacheCount > 0 && index == FCacheFirst + FCacheCount) {
        first = index;
        count = std::max(1, kCacheBytes / FRecordSize);
    } else {
        // A jump to record 100 loads records 92 to 107, so the last steps of a binary search tend
        // to stay inside the cache. A first read at record 0 counts as a jump too; the big block
        // follows when reading passes record 15.
        first = std::max(0, index - kJumpRecords / 2);
        count = kJumpRecords;
    }
    count = std::min(count, FCount - first);
    FCache.resize(size_t(count) * size_t(FRecordSize));
    // The buffer no longer matches the old range. Marking it empty first means a failed read
    // leaves no stale records to be served.
    FCacheCount = 0;
    TStream& data = FOwner.DataStream();
    data.SetPosition(int64_t(first + 1) * FRecordSize);
    data.ReadBuffer(FCache.data(), int64_t(FCache.size()));
    FCacheFirst = first;
    FCacheCount = count;
    return FCache.data() + size_t(index - first) * size_t(FRecordSize);
}

void TSymbolRecords::WriteRecordBytes(int index, const uint8_t* bytes)
{
    FOwner.Storage().CheckWritable();
    TStream& data = FOwner.DataStream();
    data.SetPosition(int64_t(index + 1) * FRecordSize);
    data.WriteBuffer(bytes, FRecordSize);
    // The cached copy is patched only after the file write has succeeded.
    if (index >= FCacheFirst && index < FCacheFirst + FCacheCount)
        std::memcpy(FCache.data() + size_t(index - FCacheFirst) * size_t(FRecordSize), bytes, size_t(FRecordSize));
}

void TSymbolRecords::WriteCount()
{
    // The stored number counts the header as a record: an empty file holds 1, a file of three
    // records holds 4.
    const int32_t n = FCount + 1;
    TStream& data = FOwner.DataStream();
    data.SetPosition(2);
    data.WriteBuffer(&n, 4);
}

double TSymbolRecords::GetField(int index, TRecordField field)
{
    CheckField(field);
    // CheckField has ruled out a missing field, so FieldIndex cannot give -1 here.
    return MbfToDouble(RecordBytes(index) + 4 * FieldIndex(FMask, field));
}

void TSymbolRecords::SetField(int index, TRecordField field, double value)
{
    CheckField(field);
    // Edits a copy, so that a refused or failed write leaves the cache as it was. The second
    // RecordBytes call finds the record already loaded and gives the same pointer.
    std::vector<uint8_t> record(RecordBytes(index), RecordBytes(index) + FRecordSize);
    DoubleToMbf(value, record.data() + 4 * FieldIndex(FMask, field));
    WriteRecordBytes(index, record.data());
}

TDateTime TSymbolRecords::DateAt(int index)
{
    return MetaStockDateToDateTime(GetField(index, rfDate));
}

TDateTime TSymbolRecords::TimeAt(int index)
{
    return MetaStockTimeToTime(GetField(index, rfTime));
}

TDateTime TSymbolRecords::DateTimeAt(int index)
{
    const TDateTime date = DateAt(index);
    return HasField(rfTime) ? date + TimeAt(index) : date;
}

// Gives the part of the stored time that orders ticks sharing one date-time. A stored 93015 has h
// = 9 and gives 15.
int TSymbolRecords::TimeKeyAt(int index)
{
    EnsureCount();
    if (!FTickKeys)
        return 0;
    const double stored = GetField(index, rfTime);
    // Written as a negated test so that NaN fails it as well; it also keeps Round within a sane
    // range.
    if (!(std::fabs(stored) < 1e9))
        return 0;
    const int64_t n = Round(stored);
    const int64_t h = n / 10000, s = n % 100;
    return int(h < 25 ? s : (h / 100) * 100 + s);
}

// Hands out the cached records from index on, with their number in count, for reading without a
// call per field. Asking next for index + count loads a big block; the pointer is then no longer
// valid.
const uint8_t* TSymbolRecords::ReadBlock(int index, int& count)
{
    const uint8_t* bytes = RecordBytes(index);
    count = FCacheFirst + FCacheCount - index;
    return bytes;
}

int TSymbolRecords::RecordSize()
{
    EnsureCount();
    return FRecordSize;
}

// Record objects are made on first request. The list is sized to FCount here, and Delete and Move
// adjust it only when it has that size.
TSymbolRecord& TSymbolRecords::Items(int index)
{
    CheckIndex(index);
    if (FItems.size() != size_t(FCount))
        FItems.resize(size_t(FCount));
    auto& slot = FItems[size_t(index)];
    if (!slot)
        slot = std::make_unique<TSymbolRecord>(*this, index);
    return *slot;
}

TSymbolRecord& TSymbolRecords::Add()
{
    EnsureCount();
    FOwner.Storage().CheckWritable();
    TStream& data = FOwner.DataStream();
    AppendStreamBlock(data, FRecordSize);
    // Sizing the list to the old count first makes push_back put the new object at its own index.
    // The cache can stay, since no existing record moves.
    FItems.resize(size_t(FCount));
    ++FCount;
    WriteCount();
    FItems.push_back(std::make_unique<TSymbolRecord>(*this, FCount - 1));
    return *FItems.back();
}

void TSymbolRecords::Clear()
{
    // Deleting from the end leaves no later records to shift each time.
    while (Count() > 0)
        Delete(Count() - 1);
}

void TSymbolRecords::Delete(int index)
{
    CheckIndex(index);
    FOwner.Storage().CheckWritable();
    RemoveStreamBlock(FOwner.DataStream(), int64_t(index + 1) * FRecordSize, FRecordSize);
    // Later records have moved up by one, so cached indexes no longer match the file.
    InvalidateCache();
    if (FItems.size() == size_t(FCount)) {
        FItems.erase(FItems.begin() + index);
        // FCount still has the old value here: after deleting record 1 of 5, records 1 to 3 get
        // new numbers.
        Renumber(index, FCount - 2);
    }
    --FCount;
    WriteCount();
}

void TSymbolRecords::Renumber(int from, int to)
{
    for (int i = std::max(0, from); i <= to && i < int(FItems.size()); ++i)
        if (FItems[size_t(i)])
            FItems[size_t(i)]->FIndex = i;
}

// Binary search by date-time, then time key; low to high must already be in that order. Without a
// match, index is the first later record, or high + 1 when there is none; an empty range gives
// low.
bool TSymbolRecords::Find(int timeKey, int low, int high, TDateTime dateTime, int& index)
{
    bool found = false;
    while (low <= high) {
        const int mid = (low + high) / 2;
        const TDateTime d = DateTimeAt(mid);
        const int k = TimeKeyAt(mid);
        const bool atOrAfter = d > dateTime || (d == dateTime && k >= timeKey);
        if (atOrAfter) {
            high = mid - 1;
            if (d == dateTime && k == timeKey) {
                found = true;
                // As high is now mid - 1, this ends the loop at once. Among equal records the
                // result is therefore the one hit, not necessarily the first.
                low = mid;
            }
        } else {
            low = mid + 1;
        }
    }
    index = low;
    return found;
}

int TSymbolRecords::FindDate(TDateTime dateTime)
{
    int index = -1;
    return Find(0, 0, Count() - 1, dateTime, index) ? index : -1;
}

int TSymbolRecords::LocateDate(TDateTime dateTime)
{
    int index = -1;
    if (Find(0, 0, Count() - 1, dateTime, index))
        return index;
    // Records before the insertion place are all earlier (the file is in
    // date order), so the last of them is the one sought.
    return index - 1;
}

// The target is the index the record has afterwards, which matches the position MoveStreamBlock
// expects once the block is removed. Moving 1 to 3 shifts records 2 and 3 up, so objects 1 to 3
// are renumbered.
void TSymbolRecords::Move(int from, int to)
{
    CheckIndex(from);
    CheckIndex(to);
    if (from == to)
        return;
    FOwner.Storage().CheckWritable();
    MoveStreamBlock(FOwner.DataStream(), int64_t(from + 1) * FRecordSize, FRecordSize,
                    int64_t(to + 1) * FRecordSize);
    InvalidateCache();
    if (FItems.size() == size_t(FCount)) {
        auto moved = std::move(FItems[size_t(from)]);
        FItems.erase(FItems.begin() + from);
        FItems.insert(FItems.begin() + to, std::move(moved));
        Renumber(std::min(from, to), std::max(from, to));
    }
}

// Puts one changed record back in its place, given that the others are in order. Only the side it
// must move to is searched, so the misplaced record never lies in the range Find sees.
void TSymbolRecords::Resort(int index)
{
    if (!FOwner.Storage().AutoSort)
        return;
    const TDateTime k = DateTimeAt(index);
    const int t = TimeKeyAt(index);
    int target = index;
    // Ties of date-time are ordered by time key in both directions, so that
    // a tick moved to an earlier second of its minute moves back too.
    const auto before = [&](int i) {
        const TDateTime d = DateTimeAt(i);
        return d > k || (d == k && TimeKeyAt(i) > t);
    };
    if (index > 0 && before(index - 1)) {
        Find(t, 0, index - 1, k, target);
    } else if (index < Count() - 1) {
        const TDateTime next = DateTimeAt(index + 1);
        if (next < k || (next == k && TimeKeyAt(index + 1) < t)) {
            Find(t, index + 1, Count() - 1, k, target);
            // The place found still counts the record itself, which leaves from below it. In dates
            // 1, 5, 3, 4, 6 with index 1 changed, Find gives 4, so the target is 3 and the result
            // is 1, 3, 4, 5, 6.
            --target;
        }
    }
    if (target != index)
        Move(index, target);
}

// Takes the dates of the first and last records, which are the earliest and latest only while the
// file is in date order. An empty file leaves the entry's dates as they are.
void TSymbolRecords::UpdateSymbolDates()
{
    if (Count() == 0)
        return;
    FOwner.SetFirstDate(DateAt(0));
    FOwner.SetLastDate(DateAt(Count() - 1));
}

void TSymbolRecords::Assign(TSymbolRecords& source)
{
    Clear();
    for (int i = 0; i < source.Count(); ++i) {
        TSymbolRecord& r = Add();
        if (HasField(rfDate))
            r.SetDate(source.DateAt(i));
        for (TRecordField f : {rfOpen, rfHigh, rfLow, rfClose, rfVolume, rfOpenInt})
            if (source.HasField(f))
                SetField(r.Index(), f, source.GetField(i, f));
    }
}

// ---- TSymbolRecord

TDateTime TSymbolRecord::Date() { return FOwner.DateAt(FIndex); }
TDateTime TSymbolRecord::Time() { return FOwner.TimeAt(FIndex); }
TDateTime TSymbolRecord::DateTime() { return FOwner.DateTimeAt(FIndex); }
// Prices pass through PriceValue both when read and when set, while GetField and SetField work on
// the unadjusted number.
double TSymbolRecord::Open() { return PriceValue(FOwner.GetField(FIndex, rfOpen)); }
double TSymbolRecord::High() { return PriceValue(FOwner.GetField(FIndex, rfHigh)); }
double TSymbolRecord::Low() { return PriceValue(FOwner.GetField(FIndex, rfLow)); }
double TSymbolRecord::Close() { return PriceValue(FOwner.GetField(FIndex, rfClose)); }
int64_t TSymbolRecord::Volume() { return IntegerValue(FOwner.GetField(FIndex, rfVolume)); }
int64_t TSymbolRecord::OpenInt() { return IntegerValue(FOwner.GetField(FIndex, rfOpenInt)); }
int TSymbolRecord::TimeKey() { return FOwner.TimeKeyAt(FIndex); }

// The order matters: Resort needs the new date in the file, and the symbol's dates can be taken
// only once the record is in place. Resort may change FIndex through Renumber.
void TSymbolRecord::SetDate(TDateTime value)
{
    FOwner.SetField(FIndex, rfDate, DateTimeToMetaStockDate(value));
    FOwner.Resort(FIndex);
    FOwner.UpdateSymbolDates();
}

void TSymbolRecord::SetTime(TDateTime value)
{
    FOwner.SetField(FIndex, rfTime, TimeToMetaStockTime(value));
    // The symbol's first and last dates come from the date field alone, so they are not refreshed
    // here.
    FOwner.Resort(FIndex);
}

void TSymbolRecord::SetOpen(double value) { FOwner.SetField(FIndex, rfOpen, PriceValue(value)); }
void TSymbolRecord::SetHigh(double value) { FOwner.SetField(FIndex, rfHigh, PriceValue(value)); }
void TSymbolRecord::SetLow(double value) { FOwner.SetField(FIndex, rfLow, PriceValue(value)); }
void TSymbolRecord::SetClose(double value) { FOwner.SetField(FIndex, rfClose, PriceValue(value)); }
void TSymbolRecord::SetVolume(int64_t value) { FOwner.SetField(FIndex, rfVolume, double(value)); }
void TSymbolRecord::SetOpenInt(int64_t value) { FOwner.SetField(FIndex, rfOpenInt, double(value)); }

void TSymbolRecord::Delete()
{
    FOwner.Delete(FIndex); // destroys this object when the list holds it
}

} // namespace localfeed
