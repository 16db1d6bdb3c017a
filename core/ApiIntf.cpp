/*
 * Turns API commands into binary frames and back. A frame is an 8-byte header, the command id and
 * the body length as 32-bit integers, followed by the body. Along the class chain each WriteBody
 * and ReadBody calls its base first and then handles its own fields, so the two must keep the same
 * order. To decode, the id from the header goes to CreateApiCommand, and the object it returns
 * fills itself from the body bytes through LoadFromBuffer. TApiHistory gathers bars, can compress
 * them to a longer period, and hands them to a history result, which packs them into rows.
 */
#include "core/ApiIntf.h"

#include "base/SymbolHistory.h"
#include "base/XvSysUtils.h"
#include "platform/Numeric.h"
#include "platform/Stream.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// A stream over a caller's bytes, read only: bodies are read in place.
class TBodyStream : public TStream {
public:
    // Keeps only the pointer, so the caller's bytes must outlive the stream.
    TBodyStream(const void* data, int64_t size) : FData(static_cast<const uint8_t*>(data)), FSize(size) { }
    int64_t Read(void* buffer, int64_t count) override
    {
        // A read past the end is cut short instead of failing: with 10 bytes and the position at
        // 8, a request for 4 returns 2, and the next one returns 0.
        const int64_t n = std::max<int64_t>(0, std::min(count, FSize - FPos));
        if (n > 0)
            std::memcpy(buffer, FData + FPos, size_t(n));
        FPos += n;
        return n;
    }
    int64_t Write(const void*, int64_t) override { throw EWriteError("Stream write error"); }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override
    {
        const int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? FPos : FSize;
        // Clamping keeps the position within 0..FSize, so Read never forms a pointer outside the
        // body.
        FPos = std::clamp<int64_t>(base + offset, 0, FSize);
        return FPos;
    }
    int64_t GetSize() override { return FSize; }

private:
    const uint8_t* FData;
    int64_t FSize;
    int64_t FPos = 0;
};

// A stream appending to a caller's vector.
class TVectorStream : public TStream {
public:
    // Starts at the vector's end, so a frame is added after whatever the vector already holds.
    explicit TVectorStream(std::vector<uint8_t>& v) : FData(v), FPos(int64_t(v.size())) { }
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* buffer, int64_t count) override
    {
        // Grows only when the write passes the end. A write further back overwrites in place,
        // which WriteToStream relies on when it returns to fill in the header.
        if (size_t(FPos + count) > FData.size())
            FData.resize(size_t(FPos + count));
        std::memcpy(FData.data() + FPos, buffer, size_t(count));
        FPos += count;
        return count;
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override
    {
        const int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? FPos : int64_t(FData.size());
        // The position can't go beyond the end, so a later write leaves no gap of unwritten bytes.
        FPos = std::clamp<int64_t>(base + offset, 0, int64_t(FData.size()));
        return FPos;
    }
    int64_t GetSize() override { return int64_t(FData.size()); }

private:
    // A reference to the caller's vector: it must outlive the stream, and every write is visible
    // there at once.
    std::vector<uint8_t>& FData;
    int64_t FPos;
};

// Rounds a double to a signed integer type, saturating at the type's limits and giving 0 for NaN.
// The range is tested before the conversion because converting an out-of-range double to an
// integer is undefined in C++.
template <class T>
T ClampRound(double value)
{
    if (std::isnan(value))
        return 0;
    // Compared as doubles: the largest 64-bit value is not exact as a double,
    // so the upper bound is taken as the first double beyond the range.
    constexpr double lo = double(std::numeric_limits<T>::min());
    // The minimum is a negated power of two and so exact as a double, which makes its negation
    // exact as well.
    constexpr double hi = -lo; // 2^63 or 2^31
    if (value <= lo)
        return std::numeric_limits<T>::min();
    if (value >= hi)
        return std::numeric_limits<T>::max();
    const int64_t r = Round(value);
    // Rounding can still step over the 32-bit limit: 2147483647.6 is below hi, yet rounds to
    // 2147483648 and has to be cut to 2147483647.
    return r > int64_t(std::numeric_limits<T>::max()) ? std::numeric_limits<T>::max() : T(r);
}

} // namespace

int64_t ApiInt64(double value) { return ClampRound<int64_t>(value); }
int32_t ApiInt32(double value) { return ClampRound<int32_t>(value); }

void WriteApiText(TStream& stream, const std::string& text) { WriteChunkedString(stream, text); }

// Reads text stored as chunks, each with a length byte in front. A chunk of 255 bytes means that
// another follows, and a shorter one ends the text: 300 bytes come as 255 and 45, while 510 bytes
// come as 255, 255 and an empty chunk.
std::string ReadApiText(TStream& stream)
{
    std::string result;
    for (;;) {
        const uint8_t len = stream.ReadValue<uint8_t>();
        if (len == 0)
            return result;
        // Tested before the resize, so the result never grows beyond the limit, however many
        // chunks the stream announces.
        if (result.size() + len > ApiMaxTextLength)
            throw EReadError("Text longer than " + std::to_string(ApiMaxTextLength) + " bytes");
        const size_t at = result.size();
        result.resize(at + len);
        stream.ReadBuffer(result.data() + at, len);
        if (len < 255)
            return result;
    }
}

// ---- TBaseCommand

void TBaseCommand::WriteBody(TStream& stream) const { stream.WriteValue<int32_t>(RequestId); }

// The request id is the first field of every body, since each override below reaches this method
// before reading its own fields.
void TBaseCommand::ReadBody(TStream& stream) { RequestId = stream.ReadValue<int32_t>(); }

// The body length is known only after the body is written, so eight zero bytes hold the header's
// place and are overwritten afterwards. The stream must therefore be able to seek back.
void TBaseCommand::WriteToStream(TStream& stream) const
{
    const int64_t start = stream.GetPosition();
    const int64_t zero = 0;
    stream.WriteBuffer(&zero, 8);
    WriteBody(stream);
    const int64_t end = stream.GetPosition();
    // Counts the body without its header: a frame starting at 100 whose body is just the request
    // id ends at 112, giving 112 - 100 - 8 = 4.
    const int64_t length = end - start - 8;
    if (length > ApiMaxFrameLength)
        throw EApiError("Command body of " + std::to_string(length) + " bytes is too large");
    stream.SetPosition(start);
    stream.WriteValue<int32_t>(GetCommandId());
    stream.WriteValue<int32_t>(int32_t(length));
    // Moves from behind the header back to the end, so that the next frame follows this one
    // instead of overwriting its body.
    stream.Seek(0, soEnd);
}

// Appends one whole frame, so several commands can be collected in the same buffer by repeated
// calls.
void TBaseCommand::WriteToBuffer(std::vector<uint8_t>& buffer) const
{
    TVectorStream s(buffer);
    WriteToStream(s);
}

// Takes the body alone: the caller has already used the 8-byte header to choose the class and to
// learn the length.
void TBaseCommand::LoadFromBuffer(const void* body, int32_t length)
{
    if (length < 0)
        throw EReadError("Negative body length");
    TBodyStream s(body, length);
    ReadBody(s);
}

// Reads from the current position with no length given. A rows result measures its rows up to the
// stream's end, so for it nothing may follow the body.
void TBaseCommand::LoadFromStream(TStream& stream) { ReadBody(stream); }

// ---- queries

void TSymbolQueryCommand::WriteBody(TStream& stream) const
{
    TBaseCommand::WriteBody(stream);
    WriteApiText(stream, Symbol);
}

void TSymbolQueryCommand::ReadBody(TStream& stream)
{
    // The request id and symbol read here form the common start of the history queries derived
    // from this class.
    TBaseCommand::ReadBody(stream);
    Symbol = ReadApiText(stream);
}

void TCountBackHistoryQueryCommand::WriteBody(TStream& stream) const
{
    TSymbolQueryCommand::WriteBody(stream);
    stream.WriteValue<int32_t>(Count);
    stream.WriteValue<uint8_t>(Flag);
}

void TCountBackHistoryQueryCommand::ReadBody(TStream& stream)
{
    TSymbolQueryCommand::ReadBody(stream);
    Count = stream.ReadValue<int32_t>();
    Flag = stream.ReadValue<uint8_t>();
}

void TIntradayCountBackHistoryQueryCommand::WriteBody(TStream& stream) const
{
    TCountBackHistoryQueryCommand::WriteBody(stream);
    stream.WriteValue<int32_t>(Interval);
}

// Interval is read last, after the inherited fields. With a symbol of 4 bytes the body is 4 + (1 +
// 4) + 4 + 1 + 4 = 18 bytes.
void TIntradayCountBackHistoryQueryCommand::ReadBody(TStream& stream)
{
    TCountBackHistoryQueryCommand::ReadBody(stream);
    Interval = stream.ReadValue<int32_t>();
}

void TDateRangeHistoryQueryCommand::WriteBody(TStream& stream) const
{
    TSymbolQueryCommand::WriteBody(stream);
    stream.WriteValue<double>(FromDate);
    stream.WriteValue<double>(ToDate);
    stream.WriteValue<uint8_t>(Flag);
}

// Both dates travel as doubles, and the flag follows them.
void TDateRangeHistoryQueryCommand::ReadBody(TStream& stream)
{
    TSymbolQueryCommand::ReadBody(stream);
    FromDate = stream.ReadValue<double>();
    ToDate = stream.ReadValue<double>();
    Flag = stream.ReadValue<uint8_t>();
}

void TIntradayDateRangeHistoryQueryCommand::WriteBody(TStream& stream) const
{
    TDateRangeHistoryQueryCommand::WriteBody(stream);
    stream.WriteValue<int32_t>(Interval);
}

// As in the count-back form, the interval comes after the flag, so the inherited part of the body
// is the same with or without it.
void TIntradayDateRangeHistoryQueryCommand::ReadBody(TStream& stream)
{
    TDateRangeHistoryQueryCommand::ReadBody(stream);
    Interval = stream.ReadValue<int32_t>();
}

void TLookupQueryCommand::WriteBody(TStream& stream) const
{
    TBaseCommand::WriteBody(stream);
    WriteApiText(stream, Pattern);
    stream.WriteValue<uint8_t>(Mode);
}

// Builds directly on the base command, so the pattern stands right after the request id, where
// other queries carry a symbol.
void TLookupQueryCommand::ReadBody(TStream& stream)
{
    TBaseCommand::ReadBody(stream);
    Pattern = ReadApiText(stream);
    Mode = stream.ReadValue<uint8_t>();
}

// ---- results

void TRowsResultCommand::WriteBody(TStream& stream) const
{
    TBaseCommand::WriteBody(stream);
    stream.WriteValue<int32_t>(RowCount());
    if (!FRows.empty())
        stream.WriteBuffer(FRows.data(), int64_t(FRows.size()));
}

void TRowsResultCommand::ReadBody(TStream& stream)
{
    TBaseCommand::ReadBody(stream);
    const int32_t count = stream.ReadValue<int32_t>();
    const int64_t rest = stream.GetSize() - stream.GetPosition();
    // The count must account for exactly the bytes left: 3 rows of 48 bytes need 144. The product
    // is taken in 64 bits, as 100,000,000 such rows would overflow 32. The test precedes the
    // resize, so a wrong count allocates nothing.
    if (count < 0 || int64_t(count) * int64_t(FRowSize) != rest)
        throw EReadError("Result of " + std::to_string(count) + " rows does not match its " + std::to_string(rest)
                         + " bytes");
    FRows.resize(size_t(rest));
    if (rest > 0)
        stream.ReadBuffer(FRows.data(), rest);
}

// Copies rows that are already packed in this result's layout, FRowSize bytes each. The count must
// not be negative, because it is converted to an unsigned size.
void TRowsResultCommand::SetRows(const void* rows, int32_t count)
{
    const auto* p = static_cast<const uint8_t*>(rows);
    FRows.assign(p, p + size_t(count) * FRowSize);
}

// Replaces all rows with one per bar, in the history's order.
void THistoryResultCommand::Assign(const TSymbolHistory& history)
{
    const int n = history.Count();
    FRows.resize(size_t(n) * FRowSize);
    uint8_t* out = FRows.data();
    for (int i = 0; i < n; ++i, out += FRowSize) {
        const TSymbolHistoryItem& it = history.Items(i);
        // The row size alone selects the layout: a tick row carries the close as its price, and
        // any other size is cut from the daily row.
        if (FRowSize == sizeof(TApiTickRow)) {
            const TApiTickRow row{it.Date, it.Close, ApiInt64(it.Volume)};
            std::memcpy(out, &row, sizeof row);
        } else {
            const TApiDailyRow row{
                it.Date, it.Open, it.High, it.Low, it.Close, ApiInt64(it.Volume), ApiInt64(it.OpenInterest)};
            // FRowSize must not exceed the daily row's size here. The shorter intraday row ends
            // after the volume, so it drops the open interest.
            std::memcpy(out, &row,
                        FRowSize); // an intraday row is the daily row's first 48 bytes
        }
    }
}

// The record's memory image is the wire format, so changing a field's type, order or padding
// changes what the other side reads.
template <class R, int32_t Id>
void TRecordResultCommand<R, Id>::WriteBody(TStream& stream) const
{
    TBaseCommand::WriteBody(stream);
    stream.WriteBuffer(&Record, sizeof Record);
}

template <class R, int32_t Id>
void TRecordResultCommand<R, Id>::ReadBody(TStream& stream)
{
    TBaseCommand::ReadBody(stream);
    stream.ReadBuffer(&Record, sizeof Record);
}

// The template's bodies are defined in this source file, so each record type used elsewhere has to
// be instantiated here to link.
template class TRecordResultCommand<TApiRealtimeRow, ciRealtimeResult>;
template class TRecordResultCommand<TApiSnapshotRecord, ciSnapshotResult>;
template class TRecordResultCommand<TApiLevel2Record, ciLevel2Result>;

void TSymbolInfoResultCommand::WriteBody(TStream& stream) const
{
    TBaseCommand::WriteBody(stream);
    stream.WriteValue<uint8_t>(Found);
    // The record is written even when Found is 0, which keeps the body's length fixed and lets
    // ReadBody read it without a condition.
    stream.WriteBuffer(&Record, sizeof Record);
}

void TSymbolInfoResultCommand::ReadBody(TStream& stream)
{
    TBaseCommand::ReadBody(stream);
    Found = stream.ReadValue<uint8_t>();
    stream.ReadBuffer(&Record, sizeof Record);
}

// ---- TApiHistory

TApiHistory::TApiHistory() : FHistory(std::make_unique<TSymbolHistory>()) { }
// Defined here, where TSymbolHistory is a complete type, as the unique_ptr needs to delete it.
TApiHistory::~TApiHistory() = default;

void TApiHistory::Add(TDateTime date, double open, double high, double low, double close, double volume,
                      double openInterest)
{
    FHistory->AddBar(date, open, high, low, close, volume, openInterest);
}

int TApiHistory::Count() const { return FHistory->Count(); }
void TApiHistory::Clear() { FHistory->Clear(); }
void TApiHistory::Reverse() { FHistory->Reverse(); }

// Replaces the bars by coarser ones: codes 2 to 5 stand for weekly, monthly, quarterly and yearly,
// so code 3 takes types[1], hpMonthly. Any other code leaves the history as it is.
void TApiHistory::Compress(int periodCode)
{
    static const uint8_t types[] = {hpWeekly, hpMonthly, hpQuarterly, hpYearly};
    if (periodCode < 2 || periodCode > 5)
        return;
    // The coarse bars are built in a separate history, since the source is still being read, and
    // are copied back once complete.
    TSymbolHistory coarse(types[periodCode - 2]);
    FHistory->CompressTo(coarse);
    FHistory->Assign(coarse);
}

// The result's own row size decides which fields of the bars are kept.
void TApiHistory::AssignTo(THistoryResultCommand& result) const { result.Assign(*FHistory); }

// Creates an empty command for an id from a frame header; its fields are filled by a later load. A
// new command needs a case here, under the same id that its GetCommandId writes.
std::unique_ptr<TBaseCommand> CreateApiCommand(int32_t commandId)
{
    switch (commandId) {
    case ciTickCountBackHistoryQuery:
        return std::make_unique<TTickCountBackHistoryQueryCommand>();
    case ciIntradayCountBackHistoryQuery:
        return std::make_unique<TIntradayCountBackHistoryQueryCommand>();
    case ciDailyCountBackHistoryQuery:
        return std::make_unique<TDailyCountBackHistoryQueryCommand>();
    case ciDailyDateRangeHistoryQuery:
        return std::make_unique<TDailyDateRangeHistoryQueryCommand>();
    case ciRealtimeQuery:
        return std::make_unique<TRealtimeQueryCommand>();
    case ciSymbolInfoQuery:
        return std::make_unique<TSymbolInfoQueryCommand>();
    case ciSnapshotQuery:
        return std::make_unique<TSnapshotQueryCommand>();
    case ciLookupQuery:
        return std::make_unique<TLookupQueryCommand>();
    case ciIntradayDateRangeHistoryQuery:
        return std::make_unique<TIntradayDateRangeHistoryQueryCommand>();
    case ciTickDateRangeHistoryQuery:
        return std::make_unique<TTickDateRangeHistoryQueryCommand>();
    case ciCancelRealtimeQuery:
        return std::make_unique<TCancelRealtimeQueryCommand>();
    case ciLevel2Query:
        return std::make_unique<TLevel2QueryCommand>();
    case ciCancelLevel2Query:
        return std::make_unique<TCancelLevel2QueryCommand>();
    case ciWeeklyCountBackHistoryQuery:
        return std::make_unique<TWeeklyCountBackHistoryQueryCommand>();
    case ciWeeklyDateRangeHistoryQuery:
        return std::make_unique<TWeeklyDateRangeHistoryQueryCommand>();
    case ciMonthlyCountBackHistoryQuery:
        return std::make_unique<TMonthlyCountBackHistoryQueryCommand>();
    case ciMonthlyDateRangeHistoryQuery:
        return std::make_unique<TMonthlyDateRangeHistoryQueryCommand>();
    case ciQuarterlyCountBackHistoryQuery:
        return std::make_unique<TQuarterlyCountBackHistoryQueryCommand>();
    case ciQuarterlyDateRangeHistoryQuery:
        return std::make_unique<TQuarterlyDateRangeHistoryQueryCommand>();
    case ciYearlyCountBackHistoryQuery:
        return std::make_unique<TYearlyCountBackHistoryQueryCommand>();
    case ciYearlyDateRangeHistoryQuery:
        return std::make_unique<TYearlyDateRangeHistoryQueryCommand>();
    // Results are created here as well as queries, so the same function serves for decoding
    // requests and replies.
    case ciTickHistoryResult:
        return std::make_unique<TTickHistoryResultCommand>();
    case ciIntradayHistoryResult:
        return std::make_unique<TIntradayHistoryResultCommand>();
    case ciDailyHistoryResult:
        return std::make_unique<TDailyHistoryResultCommand>();
    case ciRealtimeResult:
        return std::make_unique<TRealtimeResultCommand>();
    case ciSymbolInfoResult:
        return std::make_unique<TSymbolInfoResultCommand>();
    case ciSnapshotResult:
        return std::make_unique<TSnapshotResultCommand>();
    case ciLookupResult:
        return std::make_unique<TLookupResultCommand>();
    case ciLevel2Result:
        return std::make_unique<TLevel2ResultCommand>();
    case ciWeeklyHistoryResult:
        return std::make_unique<TWeeklyHistoryResultCommand>();
    case ciMonthlyHistoryResult:
        return std::make_unique<TMonthlyHistoryResultCommand>();
    case ciQuarterlyHistoryResult:
        return std::make_unique<TQuarterlyHistoryResultCommand>();
    case ciYearlyHistoryResult:
        return std::make_unique<TYearlyHistoryResultCommand>();
    default:
        // An unknown id gives null, not an exception, so the caller must test the pointer before
        // loading a body.
        return nullptr;
    }
}
