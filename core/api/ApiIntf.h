#pragma once
// The local API's wire format: frames of [CommandId][BodyLength][Body], each
// body starting with the RequestId, every number little-endian and every
// record packed. The command classes write and read these bodies; the server
// reads queries and writes results, the client library does the reverse.
#include "platform/DateTime.h"
#include "platform/Exception.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TStream;
struct TSymbolInfo;
struct TTickData;
struct TBidAsk;
template <class T>
struct TRecordArray;

HV_DECLARE_EXCEPTION(EApiError, Exception);

// Command identifiers: 1 to 30 queries, from 101 results.
enum TApiCommandId : int32_t {
    ciTickCountBackHistoryQuery = 1,
    ciIntradayCountBackHistoryQuery = 2,
    ciDailyCountBackHistoryQuery = 3,
    ciDailyDateRangeHistoryQuery = 4,
    ciRealtimeQuery = 5,
    ciSymbolInfoQuery = 6,
    ciSnapshotQuery = 8,
    ciLookupQuery = 9,
    ciIntradayDateRangeHistoryQuery = 10,
    ciTickDateRangeHistoryQuery = 12,
    ciCancelRealtimeQuery = 13,
    ciLevel2Query = 21,
    ciCancelLevel2Query = 22,
    ciWeeklyCountBackHistoryQuery = 23,
    ciWeeklyDateRangeHistoryQuery = 24,
    ciMonthlyCountBackHistoryQuery = 25,
    ciMonthlyDateRangeHistoryQuery = 26,
    ciQuarterlyCountBackHistoryQuery = 27,
    ciQuarterlyDateRangeHistoryQuery = 28,
    ciYearlyCountBackHistoryQuery = 29,
    ciYearlyDateRangeHistoryQuery = 30,
    ciTickHistoryResult = 101,
    ciIntradayHistoryResult = 102,
    ciDailyHistoryResult = 103,
    ciRealtimeResult = 104,
    ciSymbolInfoResult = 106,
    ciSnapshotResult = 108,
    ciLookupResult = 109,
    ciLevel2Result = 121,
    ciWeeklyHistoryResult = 151,
    ciMonthlyHistoryResult = 152,
    ciQuarterlyHistoryResult = 153,
    ciYearlyHistoryResult = 154,
    // The server's word that it ends an answer or the connection early.
    ciErrorResult = 199,
};

// What an error result says.
enum TApiErrorCode : int32_t {
    // A history answer in parts started over at the feed after some parts
    // were sent: the rows sent for the request are void and no more come;
    // the client asks again.
    aeAnswerStartedOver = 1,
    // The client took its results slower than they came: the server closes
    // the connection after this result.
    aeTooSlow = 2,
};

// The largest body either side accepts; a longer frame ends the connection.
inline constexpr int32_t ApiMaxFrameLength = 64 * 1024 * 1024;
// The longest symbol or pattern a query may carry.
inline constexpr size_t ApiMaxTextLength = 4096;
// The deepest book position a level record can name: its index is one byte.
inline constexpr int32_t ApiMaxLevelIndex = 255;

#pragma pack(push, 1)
struct TApiTickRow {
    TDateTime DateTime;
    double Price;
    int64_t Volume;
};
struct TApiIntradayRow {
    TDateTime DateTime;
    double Open, High, Low, Close;
    int64_t Volume;
};
struct TApiDailyRow {
    TDateTime DateTime;
    double Open, High, Low, Close;
    int64_t Volume;
    int64_t OpenInterest;
};
enum : uint8_t { rkBid = 0, rkAsk = 1, rkTrade = 2 };
struct TApiRealtimeRow {
    uint8_t Kind;
    TDateTime DateTime;
    double Price;
    int64_t Size;
};
struct TApiSymbolInfoRecord {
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
};
struct TApiSnapshotRecord {
    TDateTime DateTime;
    double Open, High, Low, Last;
    int64_t Volume;
    uint8_t Reserved[8];
    double Bid;
    int64_t BidSize;
    double Ask;
    int64_t AskSize;
    double PreviousClose;
};
struct TApiLookupRow {
    char Ident[30];
    char Description[100];
    char Exchange[22];
    uint8_t Category;
};
struct TApiLevel2Record {
    uint8_t Index;
    uint8_t Side; // 0 bid, 1 ask
    double Price;
    int64_t Volume;
    int32_t Count;
};
#pragma pack(pop)

static_assert(sizeof(TApiTickRow) == 24 && offsetof(TApiTickRow, Volume) == 16);
static_assert(sizeof(TApiIntradayRow) == 48 && offsetof(TApiIntradayRow, Volume) == 40);
static_assert(sizeof(TApiDailyRow) == 56 && offsetof(TApiDailyRow, OpenInterest) == 48);
static_assert(sizeof(TApiRealtimeRow) == 25 && offsetof(TApiRealtimeRow, DateTime) == 1
              && offsetof(TApiRealtimeRow, Price) == 9 && offsetof(TApiRealtimeRow, Size) == 17);
static_assert(sizeof(TApiSymbolInfoRecord) == 157 && offsetof(TApiSymbolInfoRecord, Session2Start) == 80
              && offsetof(TApiSymbolInfoRecord, Session2End) == 88 && offsetof(TApiSymbolInfoRecord, TimeZone) == 96
              && offsetof(TApiSymbolInfoRecord, Exchange) == 100 && offsetof(TApiSymbolInfoRecord, Category) == 122
              && offsetof(TApiSymbolInfoRecord, PriceScale) == 123 && offsetof(TApiSymbolInfoRecord, PointValue) == 124
              && offsetof(TApiSymbolInfoRecord, MinMove) == 132 && offsetof(TApiSymbolInfoRecord, Session1Start) == 140
              && offsetof(TApiSymbolInfoRecord, Session1End) == 148
              && offsetof(TApiSymbolInfoRecord, Session1Days) == 156);
static_assert(sizeof(TApiSnapshotRecord) == 96 && offsetof(TApiSnapshotRecord, Volume) == 40
              && offsetof(TApiSnapshotRecord, Reserved) == 48 && offsetof(TApiSnapshotRecord, Bid) == 56
              && offsetof(TApiSnapshotRecord, BidSize) == 64 && offsetof(TApiSnapshotRecord, Ask) == 72
              && offsetof(TApiSnapshotRecord, AskSize) == 80 && offsetof(TApiSnapshotRecord, PreviousClose) == 88);
static_assert(sizeof(TApiLookupRow) == 153 && offsetof(TApiLookupRow, Description) == 30
              && offsetof(TApiLookupRow, Exchange) == 130 && offsetof(TApiLookupRow, Category) == 152);
static_assert(sizeof(TApiLevel2Record) == 22 && offsetof(TApiLevel2Record, Price) == 2
              && offsetof(TApiLevel2Record, Volume) == 10 && offsetof(TApiLevel2Record, Count) == 18);

// A feed's double as a wire integer: NaN is 0, values beyond the range are
// clamped to it, the rest rounded half to even.
int64_t ApiInt64(double value);
int32_t ApiInt32(double value);

// Record builders from the contract's records.
TApiSymbolInfoRecord MakeApiSymbolInfo(const TSymbolInfo& info);
TApiSnapshotRecord MakeApiSnapshot(const TTickData& tick);
TApiLookupRow MakeApiLookupRow(const TSymbolInfo& info);
// index from 0 to ApiMaxLevelIndex: a deeper position has no record.
TApiLevel2Record MakeApiLevel2(int32_t index, const TBidAsk& level);

// A symbol or pattern in the chunked short-string form; reading raises
// EReadError when the text is cut short or longer than ApiMaxTextLength.
void WriteApiText(TStream& stream, const std::string& text);
std::string ReadApiText(TStream& stream);

class TBaseCommand {
public:
    TBaseCommand() = default;
    explicit TBaseCommand(int32_t requestId) : RequestId(requestId) { }
    virtual ~TBaseCommand() = default;

    virtual int32_t GetCommandId() const = 0;
    // Writes the body, RequestId first.
    virtual void WriteBody(TStream& stream) const;
    // Reads the body back; raises EReadError when it is shorter than its fields.
    virtual void ReadBody(TStream& stream);

    // Appends the whole frame at the stream's position and leaves the
    // position at the end.
    void WriteToStream(TStream& stream) const;
    // Appends the whole frame to a buffer.
    void WriteToBuffer(std::vector<uint8_t>& buffer) const;
    void LoadFromBuffer(const void* body, int32_t length);
    void LoadFromStream(TStream& stream);

    int32_t RequestId = 0;
};

// ---- queries

class TSymbolQueryCommand : public TBaseCommand {
public:
    TSymbolQueryCommand() = default;
    TSymbolQueryCommand(std::string symbol, int32_t requestId) : TBaseCommand(requestId), Symbol(std::move(symbol)) { }
    void WriteBody(TStream& stream) const override;
    void ReadBody(TStream& stream) override;
    std::string Symbol;
};

class TCountBackHistoryQueryCommand : public TSymbolQueryCommand {
public:
    TCountBackHistoryQueryCommand() = default;
    TCountBackHistoryQueryCommand(std::string symbol, int32_t count, bool flag, int32_t requestId)
        : TSymbolQueryCommand(std::move(symbol), requestId), Count(count), Flag(flag ? 1 : 0)
    {
    }
    void WriteBody(TStream& stream) const override;
    void ReadBody(TStream& stream) override;
    int32_t Count = 0;
    uint8_t Flag = 0;
};

class TDateRangeHistoryQueryCommand : public TSymbolQueryCommand {
public:
    TDateRangeHistoryQueryCommand() = default;
    TDateRangeHistoryQueryCommand(std::string symbol, TDateTime from, TDateTime to, bool flag, int32_t requestId)
        : TSymbolQueryCommand(std::move(symbol), requestId), FromDate(from), ToDate(to), Flag(flag ? 1 : 0)
    {
    }
    void WriteBody(TStream& stream) const override;
    void ReadBody(TStream& stream) override;
    TDateTime FromDate = 0;
    TDateTime ToDate = 0;
    uint8_t Flag = 0;
};

#define HV_API_COMMAND(Name, Base, Id)                       \
    class Name : public Base {                               \
    public:                                                  \
        using Base::Base;                                    \
        int32_t GetCommandId() const override { return Id; } \
    }

HV_API_COMMAND(TTickCountBackHistoryQueryCommand, TCountBackHistoryQueryCommand, ciTickCountBackHistoryQuery);
HV_API_COMMAND(TDailyCountBackHistoryQueryCommand, TCountBackHistoryQueryCommand, ciDailyCountBackHistoryQuery);
HV_API_COMMAND(TWeeklyCountBackHistoryQueryCommand, TCountBackHistoryQueryCommand, ciWeeklyCountBackHistoryQuery);
HV_API_COMMAND(TMonthlyCountBackHistoryQueryCommand, TCountBackHistoryQueryCommand, ciMonthlyCountBackHistoryQuery);
HV_API_COMMAND(TQuarterlyCountBackHistoryQueryCommand, TCountBackHistoryQueryCommand, ciQuarterlyCountBackHistoryQuery);
HV_API_COMMAND(TYearlyCountBackHistoryQueryCommand, TCountBackHistoryQueryCommand, ciYearlyCountBackHistoryQuery);
HV_API_COMMAND(TTickDateRangeHistoryQueryCommand, TDateRangeHistoryQueryCommand, ciTickDateRangeHistoryQuery);
HV_API_COMMAND(TDailyDateRangeHistoryQueryCommand, TDateRangeHistoryQueryCommand, ciDailyDateRangeHistoryQuery);
HV_API_COMMAND(TWeeklyDateRangeHistoryQueryCommand, TDateRangeHistoryQueryCommand, ciWeeklyDateRangeHistoryQuery);
HV_API_COMMAND(TMonthlyDateRangeHistoryQueryCommand, TDateRangeHistoryQueryCommand, ciMonthlyDateRangeHistoryQuery);
HV_API_COMMAND(TQuarterlyDateRangeHistoryQueryCommand, TDateRangeHistoryQueryCommand, ciQuarterlyDateRangeHistoryQuery);
HV_API_COMMAND(TYearlyDateRangeHistoryQueryCommand, TDateRangeHistoryQueryCommand, ciYearlyDateRangeHistoryQuery);

class TIntradayCountBackHistoryQueryCommand : public TCountBackHistoryQueryCommand {
public:
    TIntradayCountBackHistoryQueryCommand() = default;
    TIntradayCountBackHistoryQueryCommand(std::string symbol, int32_t interval, int32_t count, bool flag,
                                          int32_t requestId)
        : TCountBackHistoryQueryCommand(std::move(symbol), count, flag, requestId), Interval(interval)
    {
    }
    int32_t GetCommandId() const override { return ciIntradayCountBackHistoryQuery; }
    void WriteBody(TStream& stream) const override;
    void ReadBody(TStream& stream) override;
    int32_t Interval = 0;
};

class TIntradayDateRangeHistoryQueryCommand : public TDateRangeHistoryQueryCommand {
public:
    TIntradayDateRangeHistoryQueryCommand() = default;
    TIntradayDateRangeHistoryQueryCommand(std::string symbol, int32_t interval, TDateTime from, TDateTime to, bool flag,
                                          int32_t requestId)
        : TDateRangeHistoryQueryCommand(std::move(symbol), from, to, flag, requestId), Interval(interval)
    {
    }
    int32_t GetCommandId() const override { return ciIntradayDateRangeHistoryQuery; }
    void WriteBody(TStream& stream) const override;
    void ReadBody(TStream& stream) override;
    int32_t Interval = 0;
};

HV_API_COMMAND(TRealtimeQueryCommand, TSymbolQueryCommand, ciRealtimeQuery);
HV_API_COMMAND(TSymbolInfoQueryCommand, TSymbolQueryCommand, ciSymbolInfoQuery);
HV_API_COMMAND(TSnapshotQueryCommand, TSymbolQueryCommand, ciSnapshotQuery);
HV_API_COMMAND(TCancelRealtimeQueryCommand, TRealtimeQueryCommand, ciCancelRealtimeQuery);
HV_API_COMMAND(TLevel2QueryCommand, TRealtimeQueryCommand, ciLevel2Query);
HV_API_COMMAND(TCancelLevel2QueryCommand, TCancelRealtimeQueryCommand, ciCancelLevel2Query);

class TLookupQueryCommand : public TBaseCommand {
public:
    TLookupQueryCommand() = default;
    TLookupQueryCommand(std::string pattern, uint8_t mode, int32_t requestId)
        : TBaseCommand(requestId), Pattern(std::move(pattern)), Mode(mode)
    {
    }
    int32_t GetCommandId() const override { return ciLookupQuery; }
    void WriteBody(TStream& stream) const override;
    void ReadBody(TStream& stream) override;
    std::string Pattern;
    uint8_t Mode = 0;
};

// ---- results

// RowCount rows of RowSize bytes; the rows are kept as they travel.
class TRowsResultCommand : public TBaseCommand {
public:
    TRowsResultCommand(int32_t requestId, size_t rowSize) : TBaseCommand(requestId), FRowSize(rowSize) { }
    void WriteBody(TStream& stream) const override;
    // Raises EReadError unless RowCount x row size is exactly the rest of the
    // body.
    void ReadBody(TStream& stream) override;

    int32_t RowCount() const { return int32_t(FRows.size() / FRowSize); }
    const void* Rows() const { return FRows.data(); }
    size_t RowSize() const { return FRowSize; }
    void SetRows(const void* rows, int32_t count);

protected:
    std::vector<uint8_t> FRows;
    size_t FRowSize;
};

// The rows of one history answer (see TApiHistory).
class THistoryResultCommand : public TRowsResultCommand {
public:
    using TRowsResultCommand::TRowsResultCommand;
};

class TTickHistoryResultCommand : public THistoryResultCommand {
public:
    explicit TTickHistoryResultCommand(int32_t requestId = 0)
        : THistoryResultCommand(requestId, sizeof(TApiTickRow)) { }
    int32_t GetCommandId() const override { return ciTickHistoryResult; }
};
class TIntradayHistoryResultCommand : public THistoryResultCommand {
public:
    explicit TIntradayHistoryResultCommand(int32_t requestId = 0)
        : THistoryResultCommand(requestId, sizeof(TApiIntradayRow))
    {
    }
    int32_t GetCommandId() const override { return ciIntradayHistoryResult; }
};
class TDailyHistoryResultCommand : public THistoryResultCommand {
public:
    explicit TDailyHistoryResultCommand(int32_t requestId = 0) : THistoryResultCommand(requestId, sizeof(TApiDailyRow))
    {
    }
    int32_t GetCommandId() const override { return ciDailyHistoryResult; }
};
HV_API_COMMAND(TWeeklyHistoryResultCommand, TDailyHistoryResultCommand, ciWeeklyHistoryResult);
HV_API_COMMAND(TMonthlyHistoryResultCommand, TDailyHistoryResultCommand, ciMonthlyHistoryResult);
HV_API_COMMAND(TQuarterlyHistoryResultCommand, TDailyHistoryResultCommand, ciQuarterlyHistoryResult);
HV_API_COMMAND(TYearlyHistoryResultCommand, TDailyHistoryResultCommand, ciYearlyHistoryResult);

class TLookupResultCommand : public TRowsResultCommand {
public:
    explicit TLookupResultCommand(int32_t requestId = 0) : TRowsResultCommand(requestId, sizeof(TApiLookupRow)) { }
    int32_t GetCommandId() const override { return ciLookupResult; }
    void Assign(const TRecordArray<TSymbolInfo>& symbols);
};

// One fixed record after the RequestId.
template <class R, int32_t Id>
class TRecordResultCommand : public TBaseCommand {
public:
    TRecordResultCommand() = default;
    TRecordResultCommand(const R& record, int32_t requestId) : TBaseCommand(requestId), Record(record) { }
    int32_t GetCommandId() const override { return Id; }
    void WriteBody(TStream& stream) const override;
    void ReadBody(TStream& stream) override;
    R Record{};
};

using TRealtimeResultCommand = TRecordResultCommand<TApiRealtimeRow, ciRealtimeResult>;
using TSnapshotResultCommand = TRecordResultCommand<TApiSnapshotRecord, ciSnapshotResult>;
using TLevel2ResultCommand = TRecordResultCommand<TApiLevel2Record, ciLevel2Result>;

class TSymbolInfoResultCommand : public TBaseCommand {
public:
    TSymbolInfoResultCommand() = default;
    TSymbolInfoResultCommand(const TSymbolInfo& info, bool found, int32_t requestId);
    int32_t GetCommandId() const override { return ciSymbolInfoResult; }
    void WriteBody(TStream& stream) const override;
    void ReadBody(TStream& stream) override;
    uint8_t Found = 0;
    TApiSymbolInfoRecord Record{};
};

// Code, the id of the result the error ends (0: none) and a text for people.
class TErrorResultCommand : public TBaseCommand {
public:
    TErrorResultCommand() = default;
    TErrorResultCommand(TApiErrorCode code, int32_t resultId, std::string text, int32_t requestId)
        : TBaseCommand(requestId), Code(code), ResultId(resultId), Text(std::move(text))
    {
    }
    int32_t GetCommandId() const override { return ciErrorResult; }
    void WriteBody(TStream& stream) const override;
    void ReadBody(TStream& stream) override;
    int32_t Code = 0;
    int32_t ResultId = 0;
    std::string Text;
};

// The bars of one history answer, kept as the rows of its result as the
// feed delivers them: tick rows for ciTickHistoryResult, intraday rows for
// ciIntradayHistoryResult, daily rows for the others.
class TApiHistory {
public:
    explicit TApiHistory(int32_t resultId = ciDailyHistoryResult);
    ~TApiHistory();
    TApiHistory(const TApiHistory&) = delete;
    TApiHistory& operator=(const TApiHistory&) = delete;

    void Reserve(size_t bars);
    // Tick rows take the close as price; volumes and open interest are rounded.
    void Add(TDateTime date, double open, double high, double low, double close, double volume, double openInterest);
    // Room for rows after the last row or, with front, before the first,
    // for the caller to fill: bars that come newest first in blocks, each
    // newest bar first, are written oldest first as they come.
    uint8_t* AddRoom(size_t rows, bool front = false);
    // Of the room last taken for rows, keeps the first used rows and gives
    // the rest back; with front, the kept rows move up to the rows after them.
    void TrimRoom(size_t rows, size_t used, bool front = false);
    size_t RowSize() const;
    int Count() const;
    void Clear();
    void Reverse();
    // Replaces daily bars with weekly (2), monthly (3), quarterly (4) or
    // yearly (5) bars made from them.
    void Compress(int periodCode);
    // Keeps the newest rows, at most count of them.
    void KeepNewest(size_t count);
    void AssignTo(THistoryResultCommand& result) const;
    // The bars as whole result frames, then cleared. Each frame of size
    // bytes lies within a block handed to send with it, to be given back
    // with ReleaseApiBlock. A history whose rows would pass ApiMaxFrameLength
    // goes as several results, in order; an empty one is one result without
    // rows.
    using TFrameSink = std::function<void(void* block, uint8_t* frame, size_t size)>;
    void SendFrames(int32_t requestId, const TFrameSink& send);

private:
    struct TRows;
    std::unique_ptr<TRows> FRows;
};

// Gives back a frame block of TApiHistory::SendFrames; large ones are kept
// for the next large history (at most two), so that it does not wait for
// the system to clear fresh pages.
void ReleaseApiBlock(void* block);

// A default-constructed command of the id, nullptr when the id is unknown.
std::unique_ptr<TBaseCommand> CreateApiCommand(int32_t commandId);
