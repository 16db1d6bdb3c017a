#pragma once
// A CSI folder: the index QMASTER (64-byte entries, no header) and one data
// file "F%03d.DTA" per entry, numbered from 1, of 32-byte daily records
// after a 32-byte header. The database only reads.
//
// Opening reads QMASTER; a symbol's data file is read when its dates or
// records are first asked for, so one symbol of a large folder costs one
// index and one data file.
#include "localfeed/storage/ActiveComponent.h"
#include "localfeed/storage/MetaStockCodec.h"

#include "platform/DateTime.h"
#include "platform/Exception.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

class TFileStream;

namespace localfeed {

HV_DECLARE_EXCEPTION(ECSIError, Exception);

constexpr int kQMasterEntrySize = 64;
constexpr int kCSIHeaderSize = 32;
constexpr int kCSIRecordSize = 32;
// Index entries accepted in one QMASTER.
constexpr int kMaxCSISymbols = 100000;

class TCSIDatabase;

// One daily record: its 32 bytes and the decoded date.
class TCSIRecord {
public:
    TCSIRecord(const uint8_t* bytes, TDateTime date) : FDate(date) { std::memcpy(FBytes, bytes, kCSIRecordSize); }
    TDateTime Date() const { return FDate; }
    // Stored integers, unscaled (1234 reads as 1234.0).
    double Open() const { return Get16(5); }
    double High() const { return Get16(7); }
    double Low() const { return Get16(9); }
    double Close() const { return Get16(11); }
    int64_t Volume() const { return Get16(17); }
    int64_t OpenInt() const { return Get16(20); }

private:
    uint16_t Get16(int at) const { return uint16_t(FBytes[at] | (FBytes[at + 1] << 8)); }

    uint8_t FBytes[kCSIRecordSize];
    TDateTime FDate;
};

class TCSISymbol {
public:
    TCSISymbol(TCSIDatabase& database, int position, const uint8_t* entry);

    // Entry bytes 4..23 up to the first zero, not trimmed.
    std::string GetName() const;
    // First part (bytes 45..50), second (25..26) and third (27..28), each
    // trimmed, joined.
    std::string GetCode() const;
    // The data file's header dates; read the header on first use.
    TDateTime FirstDate();
    TDateTime LastDate();
    // Records whose date cannot be decoded are left out. A missing data
    // file raises EFOpenError, one that holds fewer records than its header
    // lists raises ECSIError.
    const std::vector<TCSIRecord>& Records();
    // Whether Records() holds any record, with its checks and errors; reads
    // the data file only up to the first record with a date.
    bool HasRecords();
    // The records of Records(), each given to Each(const TCSIRecord&) in
    // order and none kept.
    template <class F> void ForEachRecord(F&& Each);
    std::string FileName() const;

private:
    void LoadHeader();
    // The number of records the header lists, checked against the size of
    // the data file.
    int64_t ListedRecords(const TFileStream& File, int64_t size) const;
    // The first bytes of the data file (at least its header, which is kept).
    std::unique_ptr<uint8_t[]> ReadFileStart(TFileStream& File, int64_t size, int64_t bytes);
    // The data file opened for reading, and its size.
    std::unique_ptr<TFileStream> OpenDataFile(int64_t& size) const;
    // The data file's bytes; records points to its count listed records.
    std::unique_ptr<uint8_t[]> ReadRecordBytes(const uint8_t*& records, size_t& count);

    TCSIDatabase& FDatabase;
    int FPosition;
    uint8_t FEntry[kQMasterEntrySize];
    uint8_t FHeader[kCSIHeaderSize] = {};
    bool FHeaderLoaded = false;
    bool FRecordsLoaded = false;
    std::vector<TCSIRecord> FRecords;
};

// The dates of a data file's records, read in order: the date of a record
// or header, or false when it holds none that can be decoded (0, or no
// short date). The dates of the month last read are taken from the bytes as
// whole numbers, with no conversion or division; a month that follows it
// starts where it ended, with no calendar sums.
class TCSIDateReader {
public:
    bool operator()(const uint8_t* mbf, TDateTime& date)
    {
        const uint32_t raw =
            uint32_t(mbf[0]) | (uint32_t(mbf[1]) << 8) | (uint32_t(mbf[2]) << 16) | (uint32_t(mbf[3]) << 24);
        // The exponent and the sign of the month's values, then a whole
        // number (no fraction bits below the shift) of that month.
        if ((raw >> 23) == FTop) {
            const uint32_t fraction = (raw & 0x7FFFFF) | 0x800000;
            const uint32_t day = (fraction >> FShift) - FBase;
            if ((fraction & FFractionMask) == 0 && day - 1 < FDays) {
                date = FStart + double(day);
                return true;
            }
        }
        return ReadOther(mbf, date);
    }

private:
    // Any other value: 0, a new month, a fraction, a negative or impossible
    // date.
    bool ReadOther(const uint8_t* mbf, TDateTime& date);
    // The month read next: month (CYYMM) of days days whose day 0 is start;
    // n, a day of it as a whole number, gives the exponent read in place.
    void SetMonth(uint64_t month, uint32_t days, TDateTime start, uint64_t n);

    uint32_t FTop = ~0u; // the exponent and sign of the month's values; at first none
    uint32_t FShift = 0;
    uint32_t FFractionMask = 0;
    uint32_t FBase = 0; // CYYMM00
    uint32_t FDays = 0;
    TDateTime FStart = 0;                  // the date of the month's day 0
    uint32_t FNextBase = 0, FNextDays = 0; // the month that follows
};

template <class F> void TCSISymbol::ForEachRecord(F&& Each)
{
    if (FRecordsLoaded) {
        for (const TCSIRecord& r : FRecords)
            Each(r);
        return;
    }
    size_t count = 0;
    const uint8_t* records = nullptr;
    const std::unique_ptr<uint8_t[]> bytes = ReadRecordBytes(records, count);
    TCSIDateReader dates;
    for (const uint8_t *at = records, *end = at + count * kCSIRecordSize; at != end; at += kCSIRecordSize) {
        TDateTime date = 0;
        if (dates(at, date)) // a record without a valid date is skipped
            Each(TCSIRecord(at, date));
    }
}

class TCSISymbols {
public:
    int Count() const { return int(FItems.size()); }
    TCSISymbol& Items(int index);
    // The first symbol whose code equals code exactly (case-sensitive), else
    // -1. When QMASTER ends inside an entry and no code matched, raises
    // ECSIError, since the code may be the lost one.
    int IndexOfCode(const std::string& code) const;

private:
    friend class TCSIDatabase;
    // A symbol is made when first asked for, so that a request for one
    // symbol of a large folder makes one.
    TCSIDatabase* FDatabase = nullptr;
    std::unique_ptr<uint8_t[]> FIndex; // QMASTER's whole entries
    std::vector<std::unique_ptr<TCSISymbol>> FItems;
    std::string FTruncatedIndex; // QMASTER's path when it ends inside an entry
};

class TCSIDatabase : public TCustomActiveComponent {
public:
    TCSIDatabase() = default;
    ~TCSIDatabase() override;

    const std::string& Directory() const { return FDirectory; }
    void SetDirectory(const std::string& value) { FDirectory = value; }
    TCSISymbols& Symbols() { return FSymbols; }

    // True when the folder holds QMASTER (in any case).
    static bool IsCSIFolder(const std::string& folder);

protected:
    // Reads QMASTER; a missing one raises EFOpenError.
    void DoOpen() override;
    // The symbols read stay until the database is destroyed.
    void DoClose() override {}

private:
    std::string FDirectory;
    TCSISymbols FSymbols;
};

} // namespace localfeed
