#pragma once
// The data server's symbol records (lookup, symbol information, chains), its
// news records, and the GUID and string lists their replies carry.
#include "platform/Guid.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#pragma pack(push, 1)
// Length-prefixed text of at most N characters in N + 1 bytes.
template <int N> struct TShortText {
    uint8_t Length;
    char Text[N];
    std::string Get() const { return std::string(Text, Length < N ? Length : N); }
    void Set(const std::string& value);
};
struct TSeriesEntry {
    int32_t Value0;
    int32_t Value1;
    uint32_t FirstBar; // minute stamp
    uint32_t LastBar;  // minute stamp
    int32_t Available; // non-zero when present
    uint16_t Periodicity;
    uint16_t Value2;
};
// The data server's 400-byte symbol record.
struct TKvtSymbolRecord {
    int32_t SymbolNumber; // -1 in a symbol-information reply: unknown symbol
    int32_t Reserved;
    TSeriesEntry Series[10];
    uint8_t Flag;
    uint8_t Category;
    uint8_t Guid[16]; // TGUID bytes (unaligned here)
    TGUID GetGuid() const;
    TShortText<15> Ident;
    TShortText<45> Description;
    TShortText<13> FirstCode;
    TShortText<9> Exchange;
    TShortText<15> SecondCode;
    TShortText<11> ThirdCode;
    TShortText<15> FourthCode;
    uint8_t Unused[4];
};
// The extended lookup record of command 35.
struct TExtendedSymbolRecord {
    int32_t Unused0;
    int32_t SymbolNumber;
    uint8_t Guid[16];        // TGUID bytes
    int32_t SeriesValues[8]; // ticks, 1, 5, 10, 15, 30, 60 minutes, daily; -1 absent
    uint8_t Category;
    TShortText<15> Ident;
    uint8_t Unused1[10];
    TShortText<45> Description;
    uint8_t Unused2[55];
    TShortText<13> FirstCode;
    TShortText<9> Exchange;
    uint8_t Unused3[31];
    TShortText<11> ThirdCode;
    uint8_t Unused4[9];
    TShortText<15> FourthCode;
    uint8_t Unused5[20];
    double FirstDaily;
    double LastDaily;
};
// The argument of OnGetSymbolInfo: the record, the trading block and the
// instrument block.
struct TClientSymbolInfo {
    TKvtSymbolRecord Symbol;
    uint8_t Trading[14];
    uint8_t Unused[2];
    uint8_t Instrument[157];
};
// A chain row: a symbol record and the contract data (its instrument block
// from offset 34: strike at 459, option type at 478, expiration at 487).
struct TChainRow {
    TKvtSymbolRecord Symbol;
    uint8_t Contract[206];
};
#pragma pack(pop)
static_assert(sizeof(TSeriesEntry) == 24 && sizeof(TKvtSymbolRecord) == 400, "symbol record is 400 bytes");
static_assert(offsetof(TKvtSymbolRecord, Series) == 8 && offsetof(TKvtSymbolRecord, Flag) == 248 &&
                  offsetof(TKvtSymbolRecord, Guid) == 250 && offsetof(TKvtSymbolRecord, Ident) == 266 &&
                  offsetof(TKvtSymbolRecord, Description) == 282 && offsetof(TKvtSymbolRecord, FirstCode) == 328 &&
                  offsetof(TKvtSymbolRecord, Exchange) == 342 && offsetof(TKvtSymbolRecord, SecondCode) == 352 &&
                  offsetof(TKvtSymbolRecord, ThirdCode) == 368 && offsetof(TKvtSymbolRecord, FourthCode) == 380,
              "symbol record layout");
static_assert(sizeof(TExtendedSymbolRecord) == 312 && offsetof(TExtendedSymbolRecord, Category) == 56 &&
                  offsetof(TExtendedSymbolRecord, Ident) == 57 && offsetof(TExtendedSymbolRecord, Description) == 83 &&
                  offsetof(TExtendedSymbolRecord, FirstCode) == 184 &&
                  offsetof(TExtendedSymbolRecord, Exchange) == 198 &&
                  offsetof(TExtendedSymbolRecord, ThirdCode) == 239 &&
                  offsetof(TExtendedSymbolRecord, FourthCode) == 260 &&
                  offsetof(TExtendedSymbolRecord, FirstDaily) == 296,
              "extended lookup record layout");
static_assert(sizeof(TClientSymbolInfo) == 573 && offsetof(TClientSymbolInfo, Instrument) == 416,
              "symbol information is 573 bytes");
static_assert(sizeof(TChainRow) == 606, "chain row is 606 bytes");

// Periodicity codes of the eight series of an extended record.
constexpr uint16_t ExtendedSeriesPeriods[8] = {65535, 1, 5, 10, 15, 30, 60, 1440};
// An extended lookup record as a symbol record.
void ConvertExtendedRecord(const TExtendedSymbolRecord& source, TKvtSymbolRecord& target);

class TKvtSymbols {
public:
    TKvtSymbolRecord& Add();
    void Clear() { FItems.clear(); }
    int Count() const { return int(FItems.size()); }
    TKvtSymbolRecord& Items(int index) { return FItems[size_t(index)]; }
    const TKvtSymbolRecord& Items(int index) const { return FItems[size_t(index)]; }
    // The first record whose Ident equals ident ignoring case, else -1.
    int Find(const std::string& ident) const;
    void Assign(const TKvtSymbols& source) { FItems = source.FItems; }

private:
    std::vector<TKvtSymbolRecord> FItems;
};

using TChainResult = std::vector<TChainRow>;

// ---- news

struct TNewsMessage {
    TGUID Ident;
    TGUID NewsCategory;
    double DateTime = 0;
    std::string Header;
};
using TNewsMessages = std::vector<TNewsMessage>;

struct TNewsGroup {
    TGUID GroupId;
    std::string Name; // at most 200 characters
    int32_t CharSet = 0;
};
using TNewsGroups = std::vector<TNewsGroup>;

// A list of GUIDs.
class TGUIDList {
public:
    void Add(const TGUID& g) { FItems.push_back(g); }
    void Clear() { FItems.clear(); }
    int Count() const { return int(FItems.size()); }
    void Get(int index, TGUID& g) const { g = FItems[size_t(index)]; }
    // Reads 16-byte GUIDs until the end of the data (a partial one is an error).
    void LoadFromBuffer(const uint8_t* data, size_t size);

private:
    std::vector<TGUID> FItems;
};

// A string-list block (32-bit count and chunked strings) from a zlib stream.
std::vector<std::string> InflateStringList(const uint8_t* data, size_t size);
// Text split into lines at CR LF, CR or LF.
std::vector<std::string> SplitLines(const std::string& text);
