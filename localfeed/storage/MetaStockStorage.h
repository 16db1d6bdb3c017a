#pragma once
// A MetaStock folder: the index files MASTER (first 255 entries), EMASTER
// (the same entries with extended fields) and XMASTER (entries beyond 255),
// and one data file of price records per entry.
//
// The storage opens one folder at a time. Reading never changes a folder:
// with ReadOnly set (the default) every file is opened for reading only and a
// missing EMASTER is rebuilt in memory. Clearing ReadOnly before Open opens
// the files for writing, creates EMASTER when missing, and allows the setters
// of entries and records, the creation of entries and deletions.
//
// TSymbols and TSymbol here are the storage's own classes, not the data
// model's symbol types.
#include "localfeed/storage/MetaStockIndex.h"

#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace localfeed {

HV_DECLARE_EXCEPTION(EMetaStockError, Exception);

constexpr int kMasterRecordSize = int(sizeof(TMasterEntry));
constexpr int kEMasterRecordSize = int(sizeof(TEMasterEntry));
constexpr int kXMasterRecordSize = int(sizeof(TXMasterEntry));
// Entries kept in MASTER; XMASTER entries are numbered from here on.
constexpr int kMasterEntries = 255;

class TMetaStockStorage;
class TSymbols;
class TSymbolRecords;

// One index entry. Its values are read from disk on first access
// (EnsureLoaded) and every setter writes the whole entry back.
class TSymbol {
public:
    explicit TSymbol(TSymbols& owner);
    virtual ~TSymbol();
    TSymbol(const TSymbol&) = delete;
    TSymbol& operator=(const TSymbol&) = delete;

    // Copies last time, first date, last date, description, symbol, first
    // time, periodicity and interval; not the file number nor the fields.
    virtual void Assign(TSymbol& source);
    virtual int GetIndex() const = 0;
    // Removes the entry from its index files and destroys this object.
    virtual void Delete() = 0;
    virtual void ReadEntry() = 0;
    virtual void WriteEntry() = 0;
    virtual TDateTime GetLastTime() = 0;
    virtual int GetFieldCount() = 0;
    virtual std::string GetFileName() = 0;
    virtual int GetFileNumber() = 0;
    virtual TDateTime GetFirstDate() = 0;
    virtual uint8_t GetInterval() = 0; // low 7 bits
    virtual TDateTime GetLastDate() = 0;
    virtual std::string GetDescription() = 0;
    virtual uint8_t GetPeriodicity() = 0; // index 0..6, 255 when unknown
    virtual std::string GetSymbol() = 0;
    virtual TDateTime GetFirstTime() = 0;
    virtual void SetLastTime(TDateTime value) = 0;
    virtual void Update();
    virtual void SetFirstDate(TDateTime value) = 0;
    virtual void SetInterval(uint8_t value) = 0;
    virtual void SetLastDate(TDateTime value) = 0;
    virtual void SetDescription(const std::string& value) = 0;
    virtual void SetPeriodicity(uint8_t value) = 0;
    // An empty text raises "Symbol must have a name"; longer texts are cut
    // to the field.
    virtual void SetSymbol(const std::string& value) = 0;
    virtual void SetFirstTime(TDateTime value) = 0;

    void EnsureLoaded();
    // The data file, opened on first use and kept until the entry goes.
    TStream& DataStream();
    // Field-presence mask of the data file (see SymbolRecords.h).
    uint8_t FieldMask();
    int RecordSize();
    TMetaStockStorage& Storage() const;
    TSymbols& Owner() const { return FOwner; }
    TSymbolRecords& Records();

protected:
    // Loads the entry, then checks that the storage may write.
    void BeginEdit();

    TSymbols& FOwner;
    int FListIndex = 0; // position in the owner's MASTER or XMASTER list
    bool FLoaded = false;

private:
    friend class TSymbols;
    friend class TMetaStockStorage;
    std::unique_ptr<TStream> FDataStream;
    std::unique_ptr<TSymbolRecords> FRecords;
};

// The entries of the open folder: MASTER entries first, then XMASTER ones.
class TSymbols {
public:
    explicit TSymbols(TMetaStockStorage& storage);
    ~TSymbols();

    int Count() const { return int(FMaster.size() + FExtended.size()); }
    TSymbol& Items(int index);
    int MasterCount() const { return int(FMaster.size()); }
    int ExtendedCount() const { return int(FExtended.size()); }

    // The first entry whose symbol equals symbol ignoring case, with the
    // given periodicity and interval (low 7 bits); -1 when none. When none is
    // found and an index file lists more entries than it holds, raises
    // EMetaStockError naming the truncated file, since the symbol may be
    // among the lost entries.
    int IndexOf(const std::string& symbol, uint8_t periodicity, uint8_t interval);

    // Creates a new entry with an empty data file of fieldCount fields: in
    // MASTER while it has fewer than 255 entries, else in XMASTER (created
    // when missing). The storage must be open for writing.
    TSymbol& Add(const std::string& symbol, uint8_t periodicity, uint8_t interval, int fieldCount);

    TMetaStockStorage& Storage() const { return FStorage; }

private:
    friend class TMetaStockStorage;
    friend class TNormalSymbol;
    friend class TAdvancedSymbol;
    void Clear();
    void Remove(TSymbol& symbol, std::vector<std::unique_ptr<TSymbol>>& list);
    int FreeFileNumber(bool extended);

    TMetaStockStorage& FStorage;
    std::vector<std::unique_ptr<TSymbol>> FMaster;
    std::vector<std::unique_ptr<TSymbol>> FExtended;
};

class TMetaStockStorage {
public:
    TMetaStockStorage();
    ~TMetaStockStorage();
    TMetaStockStorage(const TMetaStockStorage&) = delete;
    TMetaStockStorage& operator=(const TMetaStockStorage&) = delete;

    bool Active() const { return FActive; }
    void SetActive(bool value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }

    const std::string& Directory() const { return FDirectory; }
    // Raises "Cannot assign this property when storage is opened" when the
    // text differs while the storage is open.
    void SetDirectory(const std::string& value);

    // Keeps a data file in date order when a record's date changes.
    bool AutoSort = true;
    // Read-only by default; see the header comment. Takes effect at Open.
    bool ReadOnly = true;

    std::function<void(TMetaStockStorage&)> BeforeOpen, AfterOpen, BeforeClose, AfterClose;

    TSymbols& Symbols() { return FSymbols; }

    // Guards the storage when several threads share it: hold it from
    // setting the folder to closing it.
    std::recursive_mutex& Guard() { return FGuard; }

    // True when the folder holds MASTER (in any case).
    static bool IsMetaStockFolder(const std::string& folder);
    // Makes folder (and its parents) and an empty MASTER and EMASTER in it,
    // unless it is a MetaStock folder already.
    static void CreateFolder(const std::string& folder);

    // Raises EMetaStockError unless the storage is open for writing.
    void CheckWritable() const;

private:
    friend class TSymbols;
    friend class TNormalSymbol;
    friend class TAdvancedSymbol;

    void DoOpen();
    void DoClose();
    void OpenIndexFiles();
    void RebuildEMaster(TStream& master, TStream& emaster);
    void LoadSymbols();
    void CreateXMaster();
    void DeleteXMaster();
    // Also raises the header's highest file number to fileNumber.
    void WriteMasterCount(int count, int fileNumber);
    void WriteXMasterCount(int count);

    bool FActive = false;
    std::string FDirectory;
    std::recursive_mutex FGuard;
    std::unique_ptr<TStream> FMasterFile;
    std::unique_ptr<TStream> FEMasterFile;
    std::unique_ptr<TStream> FXMasterFile;
    std::string FMasterName, FEMasterName, FXMasterName;
    TMasterHeader FMasterHeader{};
    TEMasterHeader FEMasterHeader{};
    TXMasterHeader FXMasterHeader{};
    // Entries the headers list beyond what the files hold (truncated files).
    int FMissingMaster = 0;
    int FMissingExtended = 0;
    TSymbols FSymbols;
};

} // namespace localfeed
