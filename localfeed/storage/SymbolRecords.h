#pragma once
// The data file of one MetaStock index entry: fixed-length records of 4-byte
// MBF fields, one per bar, in date order. Record 0 is the header, whose
// bytes 2..5 hold the number of data records + 1.
//
// Records are read through a small cache of consecutive records, so reading
// the fields of a record, or of the next one, costs no file access; writes go
// to the file at once and update the cache.
#include "localfeed/storage/FastRound.h"

#include "platform/DateTime.h"

#include <algorithm>
#include <cmath>

#include <cstdint>
#include <memory>
#include <vector>

namespace localfeed {

class TSymbol;
class TSymbolRecord;

enum TRecordField : uint8_t {
    rfDate = 0,
    rfTime = 1,
    rfOpen = 2,
    rfHigh = 3,
    rfLow = 4,
    rfClose = 5,
    rfVolume = 6,
    rfOpenInt = 7,
};
constexpr int kRecordFieldCount = 8;

// Which fields a data file holds, bit n for field n, by whether the entry is
// intraday (letter I) and its number of fields; 0 when the layout is not
// supported (fewer than 4 or more than 8 fields, 4 or 8 fields of other
// periodicities, 5 intraday fields).
uint8_t FieldMaskFor(bool intraday, int fieldCount);
// Position of the field in the record, or -1 when the mask lacks it.
int FieldIndex(uint8_t mask, TRecordField field);
// "Date", "Time", "Open", "High", "Low", "Close", "Volume", "Open-Int".
const char* FieldName(TRecordField field);

class TSymbolRecords {
public:
    explicit TSymbolRecords(TSymbol& owner);
    ~TSymbolRecords();
    TSymbolRecords(const TSymbolRecords&) = delete;
    TSymbolRecords& operator=(const TSymbolRecords&) = delete;

    TSymbol& Owner() const { return FOwner; }
    // Number of data records. The first use checks the file: an unsupported
    // layout or a file shorter than its header raise EMetaStockError; a file
    // that ends inside a record counts its complete records and says so in
    // the journal.
    int Count();
    TSymbolRecord& Items(int index);
    TSymbolRecord& First() { return Items(0); }
    TSymbolRecord& Last() { return Items(Count() - 1); }
    uint8_t Mask();
    bool HasField(TRecordField field) { return (Mask() >> field) & 1; }

    // Appends a record of zero bytes and rewrites the header count.
    TSymbolRecord& Add();
    // Deletes the last record until none is left.
    void Clear();
    // Binary search of records low..high (inclusive) ordered by date-time,
    // then by time key. True when a record equals the key; index is that
    // record or the place where the key would be inserted.
    bool Find(int timeKey, int low, int high, TDateTime dateTime, int& index);
    // A record at exactly dateTime with time key 0, or -1.
    int FindDate(TDateTime dateTime);
    // FindDate, else the last record earlier than dateTime; -1 when none is.
    int LocateDate(TDateTime dateTime);
    // Moves record from to index to, in the list and in the file.
    void Move(int from, int to);
    // Sets the entry's first and last dates from the first and last records.
    void UpdateSymbolDates();
    // Replaces all records by copies of source's (date and the prices,
    // volume and open interest the source has; not the time).
    void Assign(TSymbolRecords& source);

    // Access by index, without record objects.
    double GetField(int index, TRecordField field); // the stored value
    void SetField(int index, TRecordField field, double value);
    TDateTime DateAt(int index);
    TDateTime TimeAt(int index);
    TDateTime DateTimeAt(int index);
    int TimeKeyAt(int index);
    // Bytes of record index and of the records after it that the cache
    // holds (count of them, at least one), for readers that go through the
    // file in order. Valid until the next access to these records.
    const uint8_t* ReadBlock(int index, int& count);
    int RecordSize();
    void Delete(int index);
    // Puts record index in date order when AutoSort of the storage is set.
    void Resort(int index);

private:
    friend class TSymbolRecord;
    void EnsureCount();
    void CheckField(TRecordField field);
    void CheckIndex(int index);
    const uint8_t* RecordBytes(int index);
    void WriteRecordBytes(int index, const uint8_t* bytes);
    void WriteCount();
    void InvalidateCache() { FCacheCount = 0; }
    void Renumber(int from, int to);

    TSymbol& FOwner;
    bool FCountKnown = false;
    int FCount = 0;
    int FRecordSize = 0;
    uint8_t FMask = 0;
    bool FTickKeys = false; // time key in use: intraday, interval 0, with time
    // One slot per data record, empty until that record object is asked for.
    std::vector<std::unique_ptr<TSymbolRecord>> FItems;
    std::vector<uint8_t> FCache;
    int FCacheFirst = 0;
    int FCacheCount = 0;
};

// One record. It holds no values: every access goes through its records'
// cache to the file. Prices read as fixed-point numbers with four decimals,
// volume and open interest as integers.
class TSymbolRecord {
public:
    TSymbolRecord(TSymbolRecords& owner, int index) : FOwner(owner), FIndex(index) {}

    int Index() const { return FIndex; }
    TDateTime Date();
    TDateTime Time();
    TDateTime DateTime();
    double Open();
    double High();
    double Low();
    double Close();
    int64_t Volume();
    int64_t OpenInt();
    int TimeKey();

    // The date (time of day dropped); then the record is resorted and the
    // entry's first and last dates updated.
    void SetDate(TDateTime value);
    // The time of day (HHMMSS), for writers of intraday files; resorts too.
    void SetTime(TDateTime value);
    void SetOpen(double value);
    void SetHigh(double value);
    void SetLow(double value);
    void SetClose(double value);
    void SetVolume(int64_t value);
    void SetOpenInt(int64_t value);
    // Removes the record from the file and destroys this object.
    void Delete();

private:
    friend class TSymbolRecords;
    TSymbolRecords& FOwner;
    int FIndex;
};

// A stored price as a fixed-point number of four decimals (half to even);
// a value too large to have decimals stays as stored.
inline double PriceValue(double stored)
{
    const double scaled = stored * 10000.0;
    if (!(std::fabs(scaled) < 0x1p51))
        return stored;
    return double(RoundFast(scaled)) / 10000.0;
}

// A stored volume or open interest as an integer (nearest, half to even;
// NaN gives 0, values beyond 64 bits the nearest limit).
inline int64_t IntegerValue(double stored)
{
    if (std::fabs(stored) < 0x1p51)
        return RoundFast(stored);
    if (std::isnan(stored))
        return 0;
    return static_cast<int64_t>(std::clamp(stored, -0x1p63, 0x1.fffffffffffffp62));
}

} // namespace localfeed
