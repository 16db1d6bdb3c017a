#pragma once
// The fixed records that cross the data-feed contract. Every record is packed
// and little-endian; sizes and offsets are part of the contract and are
// checked below. Character arrays are zero-terminated and zero-filled unless
// a field says otherwise.
#include "core/contract/ComTypes.h"
#include "platform/DateTime.h"

#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>

#pragma pack(push, 1)

// Presence bits of TTickData.Flags.
enum TTickField : uint16_t {
    tfDateTime = 0x0001,
    tfLast = 0x0002,
    tfTradeVolume = 0x0004,
    tfTotalVolume = 0x0008,
    tfBid = 0x0010,
    tfAsk = 0x0020,
    tfBidSize = 0x0040,
    tfAskSize = 0x0080,
    tfPreviousClose = 0x0200,
    tfHigh = 0x0400,
    tfLow = 0x0800,
    tfOpen = 0x1000,
    tfOpenInt = 0x2000,
};

// One quote snapshot. A field whose presence bit is clear holds NaN.
struct TTickData {
    uint16_t Flags;
    TDateTime DateTime;
    double Last;
    double Open;
    double High;
    double Low;
    double Bid;
    double Ask;
    double BidSize;
    double AskSize;
    double TotalVolume;
    double PreviousClose;
    double TradeVolume;
    double OpenInt;
};

// Flags 0 and all thirteen doubles NaN: the state a writer starts from.
inline void ClearTickData(TTickData& tick)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    tick = TTickData{0, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan};
}

// A later tick's fields over an earlier one's, as a window that shows the
// latest state takes them: a NaN field is no news, and a zero (which windows
// take as no price) does not hide an earlier value.
inline void MergeTickData(TTickData& into, const TTickData& later)
{
    // The thirteen doubles follow the flags; copied, as the record is packed
    // and its fields are not aligned.
    static_assert(sizeof(TTickData) == offsetof(TTickData, DateTime) + 13 * sizeof(double));
    into.Flags |= later.Flags;
    auto* to = reinterpret_cast<unsigned char*>(&into) + offsetof(TTickData, DateTime);
    const auto* from = reinterpret_cast<const unsigned char*>(&later) + offsetof(TTickData, DateTime);
    for (size_t i = 0; i < 13 * sizeof(double); i += sizeof(double)) {
        double field, value;
        std::memcpy(&field, to + i, sizeof field);
        std::memcpy(&value, from + i, sizeof value);
        if (!std::isnan(value) && (value != 0 || std::isnan(field)))
            std::memcpy(to + i, &value, sizeof value);
    }
}

// One level of the market book.
struct TBidAsk {
    uint8_t IsBid; // 1 bid side, 0 ask side
    double Count;
    double Volume;
    double Price;
};

// A later update of a book level over an earlier one of the same side and
// index, as the book holds it: a NaN value is no news.
inline void MergeBidAsk(TBidAsk& into, const TBidAsk& later)
{
    into.IsBid = later.IsBid ? 1 : 0;
    if (!std::isnan(later.Count))
        into.Count = later.Count;
    if (!std::isnan(later.Volume))
        into.Volume = later.Volume;
    if (!std::isnan(later.Price))
        into.Price = later.Price;
}

enum THistoryPeriodicity : uint8_t {
    hpIntraday,
    hpDaily,
    hpWeekly,
    hpMonthly,
    hpQuarterly,
    hpYearly,
};
using THistoryPeriodicities = uint8_t; // bit n = periodicity n

// One history bar.
struct THistoryData {
    TDateTime DateTime;
    double Open;
    double Close;
    double High;
    double Low;
    int64_t Volume;
    int64_t OpenInterest;
    uint8_t Periodicity; // THistoryPeriodicity
    int32_t Interval;    // bar length in minutes; 1440 for a daily bar
};

// What history to send. Periodicity hpIntraday with Interval 0 asks for ticks.
struct THistoryParams {
    uint8_t Periodicity; // THistoryPeriodicity
    int32_t Interval;
    uint8_t CountUnit; // passed through to the data server
    uint8_t RangeKind; // 1: the last Count bars; otherwise FromDate..ToDate
    union {
        int32_t Count;
        struct {
            TDateTime FromDate;
            TDateTime ToDate;
        } Range;
    };
};
inline constexpr uint8_t rkLastCount = 1;

// The description of one symbol. Writers zero the whole record first.
struct TSymbolInfo {
    char Ident[256];
    char Description[256];
    char Exchange[256];
    uint8_t Category;         // TFullSymbolCategory
    uint8_t HistoryAvailable; // 1 when bar history is kept
    TDateTime HistoryFrom;    // 0 or -1 when unknown
    TDateTime HistoryTo;
    uint8_t TickHistory;        // 1 when tick history is kept
    uint8_t HistoryPeriodicity; // 0 intraday, 1 daily, 2 weekly, 3 monthly
    int32_t HistoryInterval;    // minutes of the finest intraday history
    char Root[244];
    char Isin[12];         // no terminator when all 12 are used
    int32_t TimeZone;      // -1 = none
    int16_t Session1Start; // minutes after midnight
    int16_t Session1End;   // 0 is read as 1440
    int16_t Session2Start;
    int16_t Session2End;
    uint8_t Session1Days; // set of weekdays, 127 = all seven
    uint8_t Session2Days;
    uint8_t PriceScale; // TPriceScale
    double PointValue;
    double Reserved1071;
    double MinMove;
    double StrikePrice;
    double Reserved1095;
    int16_t Reserved1103;
    uint8_t Reserved1105;
    uint8_t OptionType; // non-zero call, 0 put
    double Reserved1107;
    TDateTime ExpirationDate; // 0 = none
    double Reserved1123;
    uint8_t Reserved1131[2];
    char BaseSymbol[256];
    uint8_t Reserved1389[10]; // the record is 1399 bytes long
};

// Session end as the contract reads it: 0 means the end of the day.
inline int SessionEndMinutes(int16_t end)
{
    return end == 0 ? 1440 : end;
}

struct TNewsgroupItem {
    TGUID Ident;
    char Name[128];
    int32_t CharSet; // a Windows character-set number
};

// A short string: a length byte then up to N characters.
template <size_t N> struct TShortString {
    uint8_t Length;
    char Chars[N];
};

struct TNewsgroupObject {
    TGUID Ident;
    TShortString<20> Name;
    TShortString<60> Description;
};

// Rate record of ReceiveRate; no feed fills it and no window reads it.
struct TRateData {
    uint8_t Data[24];
};

struct TNewsParams {
    uint8_t Data[2];
};

struct TLookupParams {
    char Caption[256];
    HICON Icon;
};

using TSymbolCategories = uint16_t; // bit n = TSymbolCategory n

struct TLookupSymbolParams {
    int32_t Mode;
    TShortString<15> Pattern; // the feed uses at most 14 characters
    TShortString<9> Exchange;
    uint16_t Reserved30;
    TSymbolCategories Categories;
};

// TDataFeedOptions bits.
enum TDataFeedOption : uint8_t {
    dfTick = 0x01,
    dfHistory = 0x02,
    dfLeaders = 0x04,
    dfNews = 0x08,
    dfRegistrationAllow = 0x10,
    dfInternet = 0x20,
    dfAbout = 0x40,
    // The feed's prices are single-precision numbers (price files): each is
    // shown as the shortest text that reads back as the same float.
    dfSinglePrices = 0x80,
};
using TDataFeedOptions = uint8_t;

struct TDataFeedDescription {
    char Caption[256];
    TDataFeedOptions Options;
    THistoryPeriodicities HistoryPeriodicities;
};

// The online feed's longer description; GetDescription writes only as much
// as the caller's size allows.
struct TDataFeedDescriptionEx {
    TDataFeedDescription Base;
    char Host[256];
    char Login[256];
};

struct TDataFeedVerbInfo {
    char Caption[201];
    uint8_t Padding201[3];
    HICON Icon;
    LongBool Enabled;
    uint8_t BeginGroup;
    uint8_t Padding213[3];
};

struct TPluginInfo {
    char Name[201];
    char Id[40];
};

struct TRegistrationInfo {
    uint8_t Reserved0[1280];
    char SenderAddress[256]; // sender address of alert mail
    uint8_t Reserved1536[768];
};

// The 260-byte block of SetParamBlock; nothing gives it a meaning.
struct TParamBlock {
    uint8_t Data[260];
};

// Filled by GetMarketInfo; no host code reads it.
struct TMarketInfo {
    char Name[256];
    char Description[256];
    int32_t TimeZone;
};

#pragma pack(pop)

// A read-only view of an array of records passed through a call: the pointer
// to the first element and the count (nullptr and 0 when empty).
template <class T> struct TRecordArray {
    const T* Items = nullptr;
    int32_t Count = 0;
};
using TSymbolInfoArray = TRecordArray<TSymbolInfo>;
using TNewsgroupItems = TRecordArray<TNewsgroupItem>;

enum TDataFeedStatus : int32_t {
    dsDisconnected,
    dsConnecting,
    dsConnected,
};

enum TOptionType : int32_t {
    otUndefined,
    otCall,
    otPut,
};

// Answer of IDataFeedHost.EnsureConnection and EnableTimeSync: non-zero means
// the connection is there (the time synchronisation started).
inline constexpr uint16_t hrConnected = 1;

// ---- layout checks: sizes and offsets are fixed by the contract

static_assert(sizeof(TTickData) == 106);
static_assert(offsetof(TTickData, Flags) == 0);
static_assert(offsetof(TTickData, DateTime) == 2);
static_assert(offsetof(TTickData, Last) == 10);
static_assert(offsetof(TTickData, Open) == 18);
static_assert(offsetof(TTickData, High) == 26);
static_assert(offsetof(TTickData, Low) == 34);
static_assert(offsetof(TTickData, Bid) == 42);
static_assert(offsetof(TTickData, Ask) == 50);
static_assert(offsetof(TTickData, BidSize) == 58);
static_assert(offsetof(TTickData, AskSize) == 66);
static_assert(offsetof(TTickData, TotalVolume) == 74);
static_assert(offsetof(TTickData, PreviousClose) == 82);
static_assert(offsetof(TTickData, TradeVolume) == 90);
static_assert(offsetof(TTickData, OpenInt) == 98);

static_assert(sizeof(TBidAsk) == 25);
static_assert(offsetof(TBidAsk, IsBid) == 0);
static_assert(offsetof(TBidAsk, Count) == 1);
static_assert(offsetof(TBidAsk, Volume) == 9);
static_assert(offsetof(TBidAsk, Price) == 17);

static_assert(sizeof(THistoryData) == 61);
static_assert(offsetof(THistoryData, DateTime) == 0);
static_assert(offsetof(THistoryData, Open) == 8);
static_assert(offsetof(THistoryData, Close) == 16);
static_assert(offsetof(THistoryData, High) == 24);
static_assert(offsetof(THistoryData, Low) == 32);
static_assert(offsetof(THistoryData, Volume) == 40);
static_assert(offsetof(THistoryData, OpenInterest) == 48);
static_assert(offsetof(THistoryData, Periodicity) == 56);
static_assert(offsetof(THistoryData, Interval) == 57);

static_assert(sizeof(THistoryParams) == 23);
static_assert(offsetof(THistoryParams, Periodicity) == 0);
static_assert(offsetof(THistoryParams, Interval) == 1);
static_assert(offsetof(THistoryParams, CountUnit) == 5);
static_assert(offsetof(THistoryParams, RangeKind) == 6);
static_assert(offsetof(THistoryParams, Count) == 7);
static_assert(offsetof(THistoryParams, Range) == 7);
static_assert(offsetof(THistoryParams, Range.ToDate) == 15);

static_assert(sizeof(TSymbolInfo) == 1399);
static_assert(offsetof(TSymbolInfo, Ident) == 0);
static_assert(offsetof(TSymbolInfo, Description) == 256);
static_assert(offsetof(TSymbolInfo, Exchange) == 512);
static_assert(offsetof(TSymbolInfo, Category) == 768);
static_assert(offsetof(TSymbolInfo, HistoryAvailable) == 769);
static_assert(offsetof(TSymbolInfo, HistoryFrom) == 770);
static_assert(offsetof(TSymbolInfo, HistoryTo) == 778);
static_assert(offsetof(TSymbolInfo, TickHistory) == 786);
static_assert(offsetof(TSymbolInfo, HistoryPeriodicity) == 787);
static_assert(offsetof(TSymbolInfo, HistoryInterval) == 788);
static_assert(offsetof(TSymbolInfo, Root) == 792);
static_assert(offsetof(TSymbolInfo, Isin) == 1036);
static_assert(offsetof(TSymbolInfo, TimeZone) == 1048);
static_assert(offsetof(TSymbolInfo, Session1Start) == 1052);
static_assert(offsetof(TSymbolInfo, Session1End) == 1054);
static_assert(offsetof(TSymbolInfo, Session2Start) == 1056);
static_assert(offsetof(TSymbolInfo, Session2End) == 1058);
static_assert(offsetof(TSymbolInfo, Session1Days) == 1060);
static_assert(offsetof(TSymbolInfo, Session2Days) == 1061);
static_assert(offsetof(TSymbolInfo, PriceScale) == 1062);
static_assert(offsetof(TSymbolInfo, PointValue) == 1063);
static_assert(offsetof(TSymbolInfo, Reserved1071) == 1071);
static_assert(offsetof(TSymbolInfo, MinMove) == 1079);
static_assert(offsetof(TSymbolInfo, StrikePrice) == 1087);
static_assert(offsetof(TSymbolInfo, Reserved1095) == 1095);
static_assert(offsetof(TSymbolInfo, Reserved1103) == 1103);
static_assert(offsetof(TSymbolInfo, Reserved1105) == 1105);
static_assert(offsetof(TSymbolInfo, OptionType) == 1106);
static_assert(offsetof(TSymbolInfo, Reserved1107) == 1107);
static_assert(offsetof(TSymbolInfo, ExpirationDate) == 1115);
static_assert(offsetof(TSymbolInfo, Reserved1123) == 1123);
static_assert(offsetof(TSymbolInfo, Reserved1131) == 1131);
static_assert(offsetof(TSymbolInfo, BaseSymbol) == 1133);
static_assert(offsetof(TSymbolInfo, Reserved1389) == 1389);

static_assert(sizeof(TNewsgroupItem) == 148);
static_assert(offsetof(TNewsgroupItem, Ident) == 0);
static_assert(offsetof(TNewsgroupItem, Name) == 16);
static_assert(offsetof(TNewsgroupItem, CharSet) == 144);

static_assert(sizeof(TNewsgroupObject) == 98);
static_assert(offsetof(TNewsgroupObject, Ident) == 0);
static_assert(offsetof(TNewsgroupObject, Name) == 16);
static_assert(offsetof(TNewsgroupObject, Description) == 37);

static_assert(sizeof(TRateData) == 24);
static_assert(sizeof(TNewsParams) == 2);

static_assert(sizeof(TLookupParams) == 260);
static_assert(offsetof(TLookupParams, Caption) == 0);
static_assert(offsetof(TLookupParams, Icon) == 256);
static_assert(sizeof(HICON) == 4 && sizeof(HWND) == 4);

static_assert(sizeof(TLookupSymbolParams) == 34);
static_assert(offsetof(TLookupSymbolParams, Mode) == 0);
static_assert(offsetof(TLookupSymbolParams, Pattern) == 4);
static_assert(sizeof(TLookupSymbolParams::Pattern) == 16);
static_assert(offsetof(TLookupSymbolParams, Exchange) == 20);
static_assert(sizeof(TLookupSymbolParams::Exchange) == 10);
static_assert(offsetof(TLookupSymbolParams, Reserved30) == 30);
static_assert(offsetof(TLookupSymbolParams, Categories) == 32);

static_assert(sizeof(TDataFeedDescription) == 258);
static_assert(offsetof(TDataFeedDescription, Caption) == 0);
static_assert(offsetof(TDataFeedDescription, Options) == 256);
static_assert(offsetof(TDataFeedDescription, HistoryPeriodicities) == 257);
static_assert(sizeof(TDataFeedDescriptionEx) == 770);
static_assert(offsetof(TDataFeedDescriptionEx, Host) == 258);
static_assert(offsetof(TDataFeedDescriptionEx, Login) == 514);

static_assert(sizeof(TDataFeedVerbInfo) == 216);
static_assert(offsetof(TDataFeedVerbInfo, Caption) == 0);
static_assert(offsetof(TDataFeedVerbInfo, Icon) == 204);
static_assert(offsetof(TDataFeedVerbInfo, Enabled) == 208);
static_assert(offsetof(TDataFeedVerbInfo, BeginGroup) == 212);

static_assert(sizeof(TPluginInfo) == 241);
static_assert(offsetof(TPluginInfo, Name) == 0);
static_assert(offsetof(TPluginInfo, Id) == 201);

static_assert(sizeof(TRegistrationInfo) == 2304);
static_assert(offsetof(TRegistrationInfo, SenderAddress) == 1280);

static_assert(sizeof(TParamBlock) == 260);
