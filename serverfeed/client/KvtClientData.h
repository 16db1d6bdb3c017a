#pragma once
// The history cache of the online feed: a paged storage file holding, for
// every symbol the data server sent, its symbol page (the 400-byte symbol
// record and two blocks) and up to ten history series, each a chain of index
// pages listing data pages of 44-byte history records in key order. An
// in-memory directory of the symbol pages finds symbols by Ident, GUID,
// number and codes without touching a page. The replication performer
// applies the data server's update-history stream to the cache.
//
// Every page count, record count and chain link read from the file is
// checked against the page's capacity and the file's page count, and every
// chain walk is bounded by the page count: a damaged file raises
// ECacheDamaged, and the owner can start over with RecreateCacheFiles.
#include "serverfeed/client/KvtMarkets.h"

#include "base/storage/PagedStorage.h"
#include "base/storage/StorageTransaction.h"
#include "platform/Exception.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

HV_DECLARE_EXCEPTION(ECacheDamaged, EStorageError);

namespace cache {
constexpr int16_t ptSymbol = 1;
constexpr int16_t ptSeriesIndex = 2;
constexpr int16_t ptSeriesData = 3;
constexpr int16_t ptAccepted = 12; // accepted when read, never written

// Symbol page.
constexpr uint32_t SymbolNumberAt = 16;
constexpr uint32_t SymbolStampAt = 20;
constexpr uint32_t SeriesAt = 24; // 10 slots of 24 bytes
constexpr uint32_t FlagAt = 264;
constexpr uint32_t CategoryAt = 265;
constexpr uint32_t GuidAt = 266;
constexpr uint32_t IdentAt = 282;
constexpr uint32_t DescriptionAt = 298;
constexpr uint32_t FirstCodeAt = 344;
constexpr uint32_t ExchangeAt = 358;
constexpr uint32_t SecondCodeAt = 368;
constexpr uint32_t InstrumentAt = 450;
constexpr uint32_t TradingAt = 608;
constexpr uint32_t DirectoryBytes = 690;
constexpr int SeriesSlots = 10;

// Series slot.
constexpr uint32_t SlotLastIndex = 0;
constexpr uint32_t SlotStamp = 4;
constexpr uint32_t SlotFirstKey = 8;
constexpr uint32_t SlotLastKey = 12;
constexpr uint32_t SlotFirstIndex = 16;
constexpr uint32_t SlotPeriodicity = 20;
constexpr uint32_t SlotValue = 22;

// Index and data pages: a count word at 16, entries from 18.
constexpr uint32_t CountAt = 16;
constexpr uint32_t EntriesAt = 18;
constexpr uint32_t IndexEntrySize = 12;
constexpr uint32_t RecordSize = 44;
} // namespace cache

// One directory entry: the page number and a copy of the page's first 690 bytes.
struct TSymbolEntry {
    uint32_t PageNo = 0;
    uint8_t Bytes[cache::DirectoryBytes] = {};
    int32_t Number() const;
    std::string Ident() const;
    std::string FirstCode() const;
    std::string SecondCode() const;
    TGUID Guid() const;
    // The 400-byte symbol record (page offsets 16..415).
    const uint8_t* Record() const { return Bytes + 16; }
};

// The in-memory directory of the symbol pages; a multi-reader lock guards it.
class TSymbolList {
public:
    explicit TSymbolList(size_t capacity = 500000);

    // A copy of the entry (PageNo 0 when there is none).
    bool FindByIdent(const std::string& ident, TSymbolEntry& entry) const;
    bool FindByGuid(const TGUID& guid, TSymbolEntry& entry) const;
    // Takes the first 690 bytes of a symbol page.
    void Update(uint32_t pageNo, const uint8_t* page);
    bool Remove(uint32_t pageNo, const uint8_t* page);
    // Whether a record (400 bytes) may be added, or may overwrite its entry.
    bool CanAdd(const uint8_t* record) const;
    bool CanReplace(const uint8_t* record) const;
    size_t Count() const;

private:
    using TEntryPtr = std::shared_ptr<TSymbolEntry>;
    bool CanAddLocked(const uint8_t* record) const;
    void Unindex(const TEntryPtr& e);
    void Index(const TEntryPtr& e);

    mutable std::shared_mutex FLock;
    std::vector<TEntryPtr> FByNumber;
    std::unordered_map<std::string, TEntryPtr> FByGuid, FByIdent;
    std::unordered_multimap<std::string, TEntryPtr> FByFirstCode, FBySecondCode;
};

class TDataServerStorage : public TPagedStorage {
public:
    // Takes a whole record (44 bytes); returns false when there is none.
    using TRecordReader = std::function<bool(uint8_t (&record)[44])>;
    using TRecordSink = std::function<void(const uint8_t* record)>;

    // Opens (replaying journals, reading the page table, filling the
    // directory) or creates the file.
    explicit TDataServerStorage(const std::string& fileName, uint32_t growthPages = 4096,
                                uint32_t cacheSize = 204800);
    ~TDataServerStorage() override;

    TSymbolList& Symbols() { return FSymbols; }
    int32_t NextSymbolNumber() const { return FNextNumber; }
    uint32_t EntriesPerIndexPage() const { return FEntriesPerIndex; }
    uint32_t RecordsPerDataPage() const { return FRecordsPerData; }

    // Stores a symbol record (400 bytes) and the blocks given (157 and 14
    // bytes, or null); the symbol's page number, 0 when refused.
    uint32_t StoreSymbol(TStorageTransaction* transaction, const uint8_t* record, const uint8_t* instrument,
                         const uint8_t* trading);
    // Writes the reader's records into the series of the symbol.
    void WriteSeriesRecords(TStorageTransaction* transaction, const std::string& ident, uint16_t periodicity,
                            const TRecordReader& reader);
    // The records of the symbol's chosen series between the two date-times
    // (whole minutes, both inclusive), in key order. Transaction may be null.
    void ReadSeries(TStorageTransaction* transaction, const std::string& ident, uint16_t periodicity, double from,
                    double to, const TRecordSink& onRecord);
    // The slot (0..9) of the series for the periodicity: the largest one not
    // above it among the slots with data (ticks only for ticks); -1 for none.
    static int SelectSeries(const uint8_t* record, uint16_t periodicity);

    // Deletes the cache file, its page map and its journals (the cache is
    // then made anew by the next construction).
    static void RecreateCacheFiles(const std::string& fileName);

protected:
    void CreateFile() override;
    void OpenFile() override;
    void PageLoaded(const uint8_t* page, uint8_t* scratch, uint32_t pageNo, int16_t pageType) override;
    void PageWritten(TStorageTransaction* transaction, const TPageHolder& page) override;
    void TransactionEnded(TStorageTransaction* transaction, bool committed) override;

private:
    struct TSeries;
    void ComputeCapacities();
    TPageRef Acquire(TStorageTransaction* t, uint32_t pageNo, int16_t type);
    uint32_t Count(const TPageRef& page, uint32_t capacity) const;
    // Finds or makes the slot; -1 when all ten hold other series.
    int OpenSeries(TStorageTransaction* t, TPageRef& symbolPage, uint16_t periodicity);
    // A new page of the type after page (linked both ways); page is written
    // and becomes the new one. Returns its number.
    uint32_t ChainNewPage(TStorageTransaction* t, TPageRef& page, int16_t type);
    void Append(TSeries& s, const uint8_t* record);
    void Insert(TSeries& s, const uint8_t* record);
    void Locate(TSeries& s, uint32_t key, TPageRef& index, uint32_t& entry);

    struct TChainPage {
        uint32_t PageNo;
        uint32_t LastKey;
    };
    std::vector<TChainPage> CommittedChain(uint32_t firstIndex);
    void ForgetChains();

    TSymbolList FSymbols;
    std::mutex FChainsLock;
    std::unordered_map<uint32_t, std::vector<TChainPage>> FChains; // FChainsLock: first index page -> chain
    std::mutex FFreeLock;
    std::vector<uint32_t> FFreeSymbolPages;
    int32_t FNextNumber = 1;
    uint32_t FEntriesPerIndex = 0;
    uint32_t FRecordsPerData = 0;
};

// Applies an update-history reply (a zlib stream of replication commands)
// to the cache inside the caller's transaction.
class TReplicationPerformer {
public:
    using TProgressEvent = std::function<void(TReplicationPerformer* Sender, int32_t A, bool& Abort, int32_t B)>;
    using TSeriesUpdatedEvent = std::function<void(const std::string& Ident, uint16_t Periodicity, int32_t Stamp)>;
    using TMarketReceivedEvent = std::function<void(const TGUID& Guid, TWydMarket& Market)>;

    TReplicationPerformer(TDataServerStorage& storage, TStorageTransaction* transaction, TStream& stream);
    void Execute();

    TSeriesUpdatedEvent OnSeriesUpdated;
    TProgressEvent OnReplicationProgress;
    TMarketReceivedEvent OnMarketReceived;

private:
    bool ReadNextRecord(uint8_t (&record)[44]);
    uint8_t NextCommand();

    TDataServerStorage& FStorage;
    TStorageTransaction* FTransaction;
    std::vector<uint8_t> FPlain;
    std::unique_ptr<TStream> FReader;
    uint8_t FCommand = 0;
    int32_t FSkip = 0;
    std::string FIdent;
    uint16_t FPeriodicity = 0;
};

void ApplyReplication(TDataServerStorage& storage, TStorageTransaction* transaction, TStream& stream,
                      const TReplicationPerformer::TSeriesUpdatedEvent& onSeriesUpdated,
                      const TReplicationPerformer::TProgressEvent& onProgress,
                      const TReplicationPerformer::TMarketReceivedEvent& onMarketReceived);
