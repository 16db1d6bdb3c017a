#pragma once
// The markets and newsgroups of the data-server client, kept in streamed
// collections, and the minute stamps their records carry.
#include "serverfeed/client/StreamedCollection.h"

#include "base/HashList.h"
#include "platform/DateTime.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Whole minutes since 1899-12-30 00:00.
uint32_t DateTimeToMinuteStamp(TDateTime dt);
TDateTime MinuteStampToDateTime(uint32_t stamp);
// The stamp of the present moment in UTC, DateTimeToMinuteStamp(NowUTC()),
// cheap enough to take for every record written.
uint32_t NowMinuteStamp();

// An item stamped with the local time whenever its record is loaded.
class TAdminItem : public TStreamedCollectionItem {
public:
    void LoadFromBuffer(const uint8_t* buffer) override;
    TDateTime Stamp = 0;
};

#pragma pack(push, 1)
struct TWydSession {
    uint8_t Days;
    uint16_t Start; // minutes after midnight
    uint16_t End;
    uint8_t Flags;
};
struct TWydMarketRecord {
    uint8_t InUse;
    uint8_t Guid[16]; // TGUID bytes
    char Ident[10];
    char Description[60];
    int32_t TimeZoneIdent;
    uint32_t Modified; // minute stamp
    TWydSession Sessions[2];
    uint8_t Extra[157]; // kept unchanged
    uint8_t CollectOnlyFirstSession;
    double DelayTime;
};
struct TWydNewsgroupRecord {
    uint8_t Guid[16]; // TGUID bytes
    uint8_t InUse;
    char Name[60];
    char Description[256];
    uint32_t Language;
};
#pragma pack(pop)
static_assert(sizeof(TWydMarketRecord) == 273 && offsetof(TWydMarketRecord, Ident) == 17 &&
                  offsetof(TWydMarketRecord, TimeZoneIdent) == 87 && offsetof(TWydMarketRecord, Sessions) == 95 &&
                  offsetof(TWydMarketRecord, Extra) == 107 &&
                  offsetof(TWydMarketRecord, CollectOnlyFirstSession) == 264 &&
                  offsetof(TWydMarketRecord, DelayTime) == 265,
              "market record layout");
static_assert(sizeof(TWydNewsgroupRecord) == 337 && offsetof(TWydNewsgroupRecord, InUse) == 16 &&
                  offsetof(TWydNewsgroupRecord, Description) == 77 && offsetof(TWydNewsgroupRecord, Language) == 333,
              "newsgroup record layout");

constexpr int ShortMarketSize = 107;
constexpr int LongMarketSize = 264;

class TWydMarket : public TAdminItem {
public:
    TWydMarket();

    void GetKey(TGUID& key) const override { std::memcpy(&key, FRecord.Guid, 16); }
    void SaveToBuffer(uint8_t* buffer) const override;
    void LoadFromBuffer(const uint8_t* buffer) override;
    void InitKey(const TGUID& guid) override;
    // Replaces the first length bytes of the record (a short or long market
    // as the server sends it); the rest keeps its values.
    void LoadFromBuffer(const uint8_t* buffer, int length);
    // The whole record except the GUID, which stays the item's own.
    void Assign(const TWydMarket& source);

    void SetGuid(const TGUID& guid);
    std::string Ident() const;
    void SetIdent(const std::string& ident); // at most 9 characters
    std::string Description() const;
    void SetDescription(const std::string& text); // at most 59 characters
    int32_t TimeZoneIdent() const { return FRecord.TimeZoneIdent; }
    void SetTimeZoneIdent(int32_t id);
    TDateTime Modified() const { return MinuteStampToDateTime(FRecord.Modified); }
    void SetModified(TDateTime dt) { FRecord.Modified = DateTimeToMinuteStamp(dt); }
    bool CollectOnlyFirstSession() const { return FRecord.CollectOnlyFirstSession != 0; }
    void SetCollectOnlyFirstSession(bool v) { FRecord.CollectOnlyFirstSession = v; }
    TDateTime DelayTime() const { return FRecord.DelayTime; }
    void SetDelayTime(TDateTime v) { FRecord.DelayTime = v; }
    // Days between the market's zone time and UTC now, as of the last load.
    double ZoneOffset() const { return FZoneOffset; }
    const TWydMarketRecord& Record() const { return FRecord; }

private:
    void Loaded();
    TWydMarketRecord FRecord;
    double FZoneOffset = 0;
};

class TWydMarkets : public TStreamedCollection {
public:
    explicit TWydMarkets(TStream* stream = nullptr);
    int RecordSize() const override { return sizeof(TWydMarketRecord); }
    bool IsFreeRecord(const uint8_t* buffer) const override { return buffer[0] == 0; }
    TWydMarket* Items(int index) const { return static_cast<TWydMarket*>(Item(index)); }
    TWydMarket* FindIdent(const std::string& ident);
    void Update(TStreamedCollectionItem& item) override;

protected:
    std::unique_ptr<TStreamedCollectionItem> NewItem() override { return std::make_unique<TWydMarket>(); }

private:
    std::mutex FIdentsLock;
    THashList FIdents;                                              // FIdentsLock: Ident -> item
    std::map<const TStreamedCollectionItem*, std::string> FIndexed; // FIdentsLock: the Ident each item is under
};

class TWydNewsgroup : public TAdminItem {
public:
    TWydNewsgroup();
    void GetKey(TGUID& key) const override { std::memcpy(&key, FRecord.Guid, 16); }
    void SaveToBuffer(uint8_t* buffer) const override;
    void LoadFromBuffer(const uint8_t* buffer) override;
    void InitKey(const TGUID& guid) override;

    std::string Name() const;
    void SetName(const std::string& name);
    std::string Description() const;
    void SetDescription(const std::string& text);
    uint32_t Language() const { return FRecord.Language; }
    void SetLanguage(uint32_t v) { FRecord.Language = v; }

private:
    TWydNewsgroupRecord FRecord;
};

class TWydNewsgroups : public TStreamedCollection {
public:
    explicit TWydNewsgroups(TStream* stream = nullptr);
    int RecordSize() const override { return sizeof(TWydNewsgroupRecord); }
    bool IsFreeRecord(const uint8_t* buffer) const override { return buffer[16] == 0; }
    TWydNewsgroup* Items(int index) const { return static_cast<TWydNewsgroup*>(Item(index)); }

protected:
    std::unique_ptr<TStreamedCollectionItem> NewItem() override { return std::make_unique<TWydNewsgroup>(); }
};
