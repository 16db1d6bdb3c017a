#pragma once
// The trading vocabulary and the records a trading back end exchanges with
// the host: accounts (339 bytes), orders (624 bytes) and positions (266
// bytes), packed, with their fixed character fields. No back end is attached
// in this system; orders are kept and shown locally.
#include "base/InternalParam.h"
#include "core/contract/ComTypes.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Guid.h"

#include <cstddef>
#include <cstdint>
#include <string>

HV_DECLARE_EXCEPTION(ETradeOrder, Exception);
HV_DECLARE_EXCEPTION(ETradeOrders, Exception);

// Name tables; the index is the value stored in the records.
extern const char* const TradeSideNames[4];
extern const char* const TradeFillNames[4];
extern const char* const OrderTypeNames[5];
extern const char* const OrderFlagNames[1];
extern const char* const OrderDurationNames[4];
extern const char* const OrderStatusNames[13];
extern const char* const PositionSideNames[2];
extern const char* const TradingErrorNames[8];
extern const char* const RejectReasonNames[10];

// The name of value in a table; empty when it is out of range.
template <size_t N>
std::string TradeName(const char* const (&table)[N], unsigned value)
{
    return value < N ? table[value] : "";
}

enum TOrderStatus : uint8_t {
    osNew, osSuspended, osPreparing, osSending, osPending, osProcessing, osCanceling,
    osExecuted, osCanceled, osRejected, osFailed, osExpired, osSendingCancel
};
enum TRejectReason : uint8_t { rrNone, rrUnknownExchange = 6 };

#pragma pack(push, 1)
struct TTradeAccount {
    TGUID AccountGUID;
    uint8_t Reserved16[91];
    char Name[51];
    uint8_t Reserved158[178];
    uint16_t Value336;
    uint8_t Value338;
};

struct TTradeOrder {
    TGUID OrderGUID;           // the order's key
    TGUID AccountGUID;
    TGUID GUID32;
    char Number[51];
    char Symbol[21];
    char Exchange[16];
    uint8_t Byte136;           // not merged
    char Text137[16];
    char Description[51];      // takes the Symbol when empty
    uint8_t Side;              // TradeSideNames
    uint8_t OrderType;         // OrderTypeNames
    uint8_t Flags;             // OrderFlagNames bits
    uint8_t Duration;          // OrderDurationNames
    double Price;
    double StopPrice;
    uint8_t Value224[8];       // not merged
    double Quantity;
    int32_t Value240;
    uint8_t Reserved244[15];   // not merged
    uint8_t Status;            // OrderStatusNames
    TDateTime OrderTime;       // UTC
    double Values268[4];
    TDateTime FinishTime;      // UTC
    char Text308[51];
    double FillPrice;
    double FillQuantity;
    uint8_t RejectReason;      // RejectReasonNames
    char StatusText[201];
    uint8_t Reserved577[47];   // not merged
};

struct TTradePosition {
    uint8_t Reserved0[16];
    TGUID AccountGUID;
    uint8_t Type;         // PositionSideNames: 0 long, 1 short
    char Symbol[21];
    char Key[16];         // the exchange
    double AveragePrice;
    double Quantity;
    uint8_t Reserved86[180];
};
#pragma pack(pop)

static_assert(sizeof(TTradeAccount) == 339);
static_assert(offsetof(TTradeAccount, Name) == 107 && offsetof(TTradeAccount, Value336) == 336 &&
              offsetof(TTradeAccount, Value338) == 338);
static_assert(sizeof(TTradeOrder) == 624);
static_assert(offsetof(TTradeOrder, AccountGUID) == 16 && offsetof(TTradeOrder, GUID32) == 32 &&
              offsetof(TTradeOrder, Number) == 48 && offsetof(TTradeOrder, Symbol) == 99 &&
              offsetof(TTradeOrder, Exchange) == 120 && offsetof(TTradeOrder, Byte136) == 136 &&
              offsetof(TTradeOrder, Text137) == 137 && offsetof(TTradeOrder, Description) == 153 &&
              offsetof(TTradeOrder, Side) == 204 && offsetof(TTradeOrder, OrderType) == 205 &&
              offsetof(TTradeOrder, Flags) == 206 && offsetof(TTradeOrder, Duration) == 207 &&
              offsetof(TTradeOrder, Price) == 208 && offsetof(TTradeOrder, StopPrice) == 216 &&
              offsetof(TTradeOrder, Value224) == 224 && offsetof(TTradeOrder, Quantity) == 232 &&
              offsetof(TTradeOrder, Value240) == 240 && offsetof(TTradeOrder, Reserved244) == 244 &&
              offsetof(TTradeOrder, Status) == 259 && offsetof(TTradeOrder, OrderTime) == 260 &&
              offsetof(TTradeOrder, Values268) == 268 && offsetof(TTradeOrder, FinishTime) == 300 &&
              offsetof(TTradeOrder, Text308) == 308 && offsetof(TTradeOrder, FillPrice) == 359 &&
              offsetof(TTradeOrder, FillQuantity) == 367 && offsetof(TTradeOrder, RejectReason) == 375 &&
              offsetof(TTradeOrder, StatusText) == 376 && offsetof(TTradeOrder, Reserved577) == 577);
static_assert(sizeof(TTradePosition) == 266);
static_assert(offsetof(TTradePosition, AccountGUID) == 16 && offsetof(TTradePosition, Type) == 32 &&
              offsetof(TTradePosition, Symbol) == 33 && offsetof(TTradePosition, Key) == 54 &&
              offsetof(TTradePosition, AveragePrice) == 70 && offsetof(TTradePosition, Quantity) == 78);

// The 40 merge bits of an order (5 bytes): each names one field.
using TOrderMergeMask = uint64_t;
enum TOrderField : uint8_t {
    ofOrderGUID = 0, ofAccountGUID = 1, ofGUID32 = 2, ofNumber = 3, ofSymbol = 4, ofExchange = 5,
    ofText137 = 7, ofDescription = 8, ofSide = 9, ofOrderType = 10, ofFlags = 11, ofDuration = 12,
    ofPrice = 13, ofStopPrice = 14, ofQuantity = 16, ofValue240 = 17, ofStatus = 21, ofOrderTime = 22,
    ofValue268 = 23, ofValue276 = 24, ofValue284 = 25, ofValue292 = 26, ofFinishTime = 27, ofText308 = 28,
    ofFillPrice = 29, ofFillQuantity = 30, ofRejectReason = 31, ofStatusText = 32
};
constexpr TOrderMergeMask MergeBit(TOrderField f)
{
    return TOrderMergeMask(1) << f;
}

// Copies as many bytes as the smaller of the two arrays. With check, a
// source text (up to and including its zero, or the whole array without
// one) longer than the destination raises Exception.
void CopyCharArray(const char* source, size_t sourceSize, char* dest, size_t destSize, bool check);
template <size_t S, size_t D>
void CopyCharArray(const char (&source)[S], char (&dest)[D], bool check)
{
    CopyCharArray(source, S, dest, D, check);
}

// Empty for NaN; "%g" when decimals is negative; else fixed with decimals.
std::string FormatTradeValue(int decimals, double value);
// Empty for 0; else the date-and-time text.
std::string FormatTradeDateTime(TDateTime value);

class ITradingFeedListener;

// A trading back end as the host calls it.
class ITradingFeed : public IInterface {
public:
    static constexpr TGUID IID = MakeGUID(0xAB6BC4F5, 0x9B9C, 0x4A48, 0x80, 0x30, 0xB1, 0x41, 0x68, 0x8F, 0x79, 0x86);

    virtual void SetListener(ITradingFeedListener* listener) = 0;            // 3
    virtual void Close() = 0;                                                // 4
    virtual int32_t GetParamCount() = 0;                                     // 5
    virtual IInternalParam* GetParam(int32_t index) = 0;                     // 6
    virtual int32_t GetLastError() = 0;                                      // 7 TradingErrorNames index
    virtual void RequestAccounts() = 0;                                      // 8
    virtual void RequestOrders(const TGUID& account, const char* symbol, uint16_t statuses, TDateTime fromDate,
                               TDateTime toDate) = 0;                        // 9
    virtual void RequestPositions(const TGUID& account) = 0;                 // 10

protected:
    ~ITradingFeed() = default;
};

// The host's side of a trading back end; called from the back end's threads.
class ITradingFeedListener : public IInterface {
public:
    static constexpr TGUID IID = MakeGUID(0x85D2512D, 0xB6C2, 0x4740, 0xBE, 0x0E, 0xF5, 0x0A, 0x97, 0x4D, 0x46, 0xBC);

    virtual void Reserved3() = 0;                                                                   // 3
    virtual void ReceiveAccounts(const TTradeAccount* accounts, int32_t count) = 0;                 // 4
    virtual void ReceiveOrders(const TTradeOrder* orders, int32_t count) = 0;                       // 5
    virtual void ReceivePositions(const TGUID& account, const TTradePosition* positions, int32_t count) = 0; // 6
    virtual void ReceiveOrderList3(const TTradeOrder* orders, int32_t count, const char* text) = 0; // 7
    virtual void ReceiveOrderList4(const TTradeOrder* orders, int32_t count, const char* text) = 0; // 8
    virtual void ReceiveOrder5(const TTradeOrder& order, const char* text) = 0;                     // 9
    virtual void ReceivePosition6(const TTradePosition& position, const char* text) = 0;            // 10
    virtual void Reserved11() = 0;                                                                  // 11

protected:
    ~ITradingFeedListener() = default;
};
