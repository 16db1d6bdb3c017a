/* corvapi: market data from a running console for outside programs.
 *
 * Zyk_Connect takes a connect record with the program's callbacks and the
 * host, and returns a handle; the request functions send requests through
 * it, and every answer arrives later through the callbacks, on the
 * library's network thread, one at a time and in the order the server sent
 * them. Pointers handed to a callback are valid during the call only.
 *
 * The server listens on port 27000 of the host; the environment variable
 * CORVAPI_PORT, read at Zyk_Connect, names another port.
 *
 * A request for a symbol the server does not know is answered by
 * OnSymbolInfo with NULL, for information, quotes and snapshots alike. A
 * request without a symbol is answered the same way (also for book levels),
 * or with a history of no rows.
 *
 * Boolean results are -1 (the request was sent) or 0 (it was not: no
 * connection yet, or no longer). OnStatus is called with 0 once the
 * connection is up and with -1 after a socket error; the connection is not
 * re-opened by itself. OnStatus is called with -2 when the server ends the
 * connection because the program took its results slower than they came
 * (OnDisconnected follows). Zyk_Disconnect must not be called from a
 * callback.
 *
 * Records are little-endian and packed. Dates are days since 30 December
 * 1899, the fraction being the time of day. */
#ifndef CORVAPI_H
#define CORVAPI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define ZYK_API __attribute__((visibility("default")))
#else
#define ZYK_API
#endif

#pragma pack(push, 1)

/* History rows. */
typedef struct TZykTickRow {
    double DateTime;
    double Price;
    int64_t Volume;
} TZykTickRow;

typedef struct TZykIntradayRow {
    double DateTime;
    double Open, High, Low, Close;
    int64_t Volume;
} TZykIntradayRow;

/* Daily, weekly, monthly, quarterly and yearly rows. */
typedef struct TZykDailyRow {
    double DateTime;
    double Open, High, Low, Close;
    int64_t Volume;
    int64_t OpenInterest;
} TZykDailyRow;

/* One real-time quote. Kind: 0 bid, 1 ask, 2 trade; Size 0 when unknown. */
typedef struct TZykQuote {
    uint8_t Kind;
    double DateTime;
    double Price;
    int64_t Size;
} TZykQuote;

/* Texts are zero-terminated within their arrays; session times are
 * fractions of a day. */
typedef struct TZykSymbolInfo {
    char Description[80];
    double Session2Start, Session2End;
    int32_t TimeZone;
    char Exchange[22];
    uint8_t Category;
    uint8_t PriceScale;
    double PointValue;
    double MinMove;
    double Session1Start, Session1End;
    uint8_t Session1Days;
} TZykSymbolInfo;

/* Prices may be NaN; sizes and volume are 0 when unknown. */
typedef struct TZykSnapshot {
    double DateTime;
    double Open, High, Low, Last;
    int64_t Volume;
    uint8_t Reserved[8];
    double Bid;
    int64_t BidSize;
    double Ask;
    int64_t AskSize;
    double PreviousClose;
} TZykSnapshot;

typedef struct TZykLookupRow {
    char Ident[30];
    char Description[100];
    char Exchange[22];
    uint8_t Category;
} TZykLookupRow;

/* One book level. Side: 0 bid, 1 ask. */
typedef struct TZykLevel2 {
    uint8_t Index;
    uint8_t Side;
    double Price;
    int64_t Volume;
    int32_t Count;
} TZykLevel2;

typedef void (*TZykTickHistoryProc)(const TZykTickRow* rows, int32_t count, int32_t requestId);
typedef void (*TZykIntradayHistoryProc)(const TZykIntradayRow* rows, int32_t count, int32_t requestId);
typedef void (*TZykDailyHistoryProc)(const TZykDailyRow* rows, int32_t count, int32_t requestId);
typedef void (*TZykQuoteProc)(const TZykQuote* quote, int32_t requestId);
/* info is NULL when the symbol was not found. */
typedef void (*TZykSymbolInfoProc)(const TZykSymbolInfo* info, int32_t requestId);
typedef void (*TZykSnapshotProc)(const TZykSnapshot* snapshot, int32_t requestId);
typedef void (*TZykLookupProc)(const TZykLookupRow* rows, int32_t count, int32_t requestId);
typedef void (*TZykStatusProc)(int32_t status);
typedef void (*TZykNotifyProc)(void);
typedef void (*TZykLevel2Proc)(const TZykLevel2* level, int32_t requestId);

/* The connect record, copied by Zyk_Connect. A callback of NULL is not set.
 * The callback fields are pointer-sized and keep their order; Host holds up
 * to 90 characters, zero-terminated when shorter; empty means "localhost". */
typedef struct TConnectInfo {
    uint8_t Reserved[16];
    TZykTickHistoryProc OnTickHistory;
    TZykIntradayHistoryProc OnIntradayHistory;
    TZykDailyHistoryProc OnDailyHistory;
    TZykQuoteProc OnRealtime;
    TZykSymbolInfoProc OnSymbolInfo;
    TZykSnapshotProc OnSnapshot;
    TZykLookupProc OnLookup;
    TZykStatusProc OnStatus;
    char Host[90];
    TZykNotifyProc OnDisconnected;
    TZykLevel2Proc OnLevel2;
    TZykDailyHistoryProc OnWeeklyHistory;
    TZykDailyHistoryProc OnMonthlyHistory;
    TZykDailyHistoryProc OnQuarterlyHistory;
    TZykDailyHistoryProc OnYearlyHistory;
} TConnectInfo;

#pragma pack(pop)

#define ZYK_ASSERT_LAYOUT(cond, what) typedef char zyk_layout_##what[(cond) ? 1 : -1]
ZYK_ASSERT_LAYOUT(sizeof(TZykTickRow) == 24, tick_row);
ZYK_ASSERT_LAYOUT(sizeof(TZykIntradayRow) == 48, intraday_row);
ZYK_ASSERT_LAYOUT(sizeof(TZykDailyRow) == 56, daily_row);
ZYK_ASSERT_LAYOUT(sizeof(TZykQuote) == 25, quote);
ZYK_ASSERT_LAYOUT(sizeof(TZykSymbolInfo) == 157, symbol_info);
ZYK_ASSERT_LAYOUT(sizeof(TZykSnapshot) == 96, snapshot);
ZYK_ASSERT_LAYOUT(sizeof(TZykLookupRow) == 153, lookup_row);
ZYK_ASSERT_LAYOUT(sizeof(TZykLevel2) == 22, level2);
ZYK_ASSERT_LAYOUT(offsetof(TConnectInfo, Host) == 16 + 8 * sizeof(void*), host);
ZYK_ASSERT_LAYOUT(offsetof(TConnectInfo, OnDisconnected) == 16 + 8 * sizeof(void*) + 90, on_disconnected);
ZYK_ASSERT_LAYOUT(sizeof(TConnectInfo) == 16 + 14 * sizeof(void*) + 90, connect_info);
#undef ZYK_ASSERT_LAYOUT

typedef void* TZykHandle;

/* The handle of a new connection being made, NULL when the host cannot be
 * resolved or the connection cannot be started. */
ZYK_API TZykHandle Zyk_Connect(const TConnectInfo* record);
/* Closes the connection and waits until it is closed. The handle stays valid;
 * requests through it fail. */
ZYK_API int32_t Zyk_Disconnect(TZykHandle handle);

/* History. Flag non-zero asks for the bars in parts (one answer per part and
 * a last one), zero for one answer; weekly and coarser come in one answer.
 * A count-back counts bars of the periodicity asked for: the newest count
 * weeks, months, quarters or years the history holds. An answer in parts
 * that the data feed had to start over after some parts were given ends
 * with a call of rows NULL and count -1: the rows given for that request id
 * are void and no more come; ask again. */
ZYK_API int32_t Zyk_RequestTickCountBackHistory(TZykHandle handle, const char* symbol, int32_t count, int32_t requestId,
                                                int32_t flag);
ZYK_API int32_t Zyk_RequestTickDateRangeHistory(TZykHandle handle, const char* symbol, double from, double to,
                                                int32_t requestId, int32_t flag);
ZYK_API int32_t Zyk_RequestIntradayCountBackHistory(TZykHandle handle, const char* symbol, int32_t interval,
                                                    int32_t count, int32_t requestId, int32_t flag);
ZYK_API int32_t Zyk_RequestIntradayDateRangeHistory(TZykHandle handle, const char* symbol, int32_t interval,
                                                    double from, double to, int32_t requestId, int32_t flag);
ZYK_API int32_t Zyk_RequestDailyCountBackHistory(TZykHandle handle, const char* symbol, int32_t count,
                                                 int32_t requestId, int32_t flag);
ZYK_API int32_t Zyk_RequestDailyDateRangeHistory(TZykHandle handle, const char* symbol, double from, double to,
                                                 int32_t requestId, int32_t flag);
ZYK_API int32_t Zyk_RequestWeeklyCountBackHistory(TZykHandle handle, const char* symbol, int32_t count,
                                                  int32_t requestId, int32_t flag);
ZYK_API int32_t Zyk_RequestWeeklyDateRangeHistory(TZykHandle handle, const char* symbol, double from, double to,
                                                  int32_t requestId, int32_t flag);
ZYK_API int32_t Zyk_RequestMonthlyCountBackHistory(TZykHandle handle, const char* symbol, int32_t count,
                                                   int32_t requestId, int32_t flag);
ZYK_API int32_t Zyk_RequestMonthlyDateRangeHistory(TZykHandle handle, const char* symbol, double from, double to,
                                                   int32_t requestId, int32_t flag);
ZYK_API int32_t Zyk_RequestQuarterlyCountBackHistory(TZykHandle handle, const char* symbol, int32_t count,
                                                     int32_t requestId, int32_t flag);
ZYK_API int32_t Zyk_RequestQuarterlyDateRangeHistory(TZykHandle handle, const char* symbol, double from, double to,
                                                     int32_t requestId, int32_t flag);
ZYK_API int32_t Zyk_RequestYearlyCountBackHistory(TZykHandle handle, const char* symbol, int32_t count,
                                                  int32_t requestId, int32_t flag);
ZYK_API int32_t Zyk_RequestYearlyDateRangeHistory(TZykHandle handle, const char* symbol, double from, double to,
                                                  int32_t requestId, int32_t flag);

/* Quotes until cancelled; the cancel names the symbol and the request id of
 * the subscription. */
ZYK_API int32_t Zyk_RequestRealtime(TZykHandle handle, const char* symbol, int32_t requestId);
ZYK_API int32_t Zyk_CancelRealtime(TZykHandle handle, const char* symbol, int32_t requestId);
/* Book levels until cancelled; one subscription per symbol, whose levels
 * carry the id of its first request. Once Zyk_CancelLevel2 returns, no
 * OnLevel2 call for the book begins, even for levels already on their way. */
ZYK_API int32_t Zyk_RequestLevel2(TZykHandle handle, const char* symbol, int32_t requestId);
ZYK_API int32_t Zyk_CancelLevel2(TZykHandle handle, const char* symbol, int32_t requestId);
ZYK_API int32_t Zyk_RequestSnapshot(TZykHandle handle, const char* symbol, int32_t requestId);
ZYK_API int32_t Zyk_RequestSymbolInfo(TZykHandle handle, const char* symbol, int32_t requestId);
/* Mode 1 looks for categories 0 and 2, any other mode for 0 and 1; only the
 * low byte of mode is sent. */
ZYK_API int32_t Zyk_RequestLookup(TZykHandle handle, const char* pattern, int32_t mode, int32_t requestId);

#ifdef __cplusplus
}
#endif

#endif
