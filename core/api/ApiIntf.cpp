/*
 * Turns API commands into framed bytes and back, and builds history answers directly in frame
 * form. WriteToStream puts an 8-byte header, command id and body length, before what the virtual
 * WriteBody adds; for reading, CreateApiCommand makes an empty command from an id and ReadBody
 * fills it from the body alone. TApiHistory keeps its rows in a block with room for the header in
 * front, so SendFrames can hand over an answer that fits one frame without copying it. Large
 * blocks come from a mutex-guarded pool, and ReleaseApiBlock takes them back.
 */
#include "core/api/ApiIntf.h"

#include "base/SymbolHistory.h"
#include "base/Conversions.h"
#include "platform/Numeric.h"
#include "platform/Stream.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <unordered_map>
#include <type_traits>

#include <sys/mman.h>

namespace {

// A stream over a caller's bytes, read only: bodies are read in place.
class TBodyStream : public TStream {
public:
    // Keeps the pointer and copies nothing, so the caller's bytes must outlive the stream.
    TBodyStream(const void* data, int64_t size) : FData(static_cast<const uint8_t*>(data)), FSize(size) { }
    int64_t Read(void* buffer, int64_t count) override
    {
        // A read past the end is cut short, not refused: at position 8 of 10 bytes a request for 4
        // returns 2, and at the end 0.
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
        // A seek beyond either end stops at that end.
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
    // Starts behind the bytes already in the vector, so several commands can be written to one
    // buffer one after another.
    explicit TVectorStream(std::vector<uint8_t>& v) : FData(v), FPos(int64_t(v.size())) { }
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* buffer, int64_t count) override
    {
        // The vector grows only when a write passes its end. After a seek back, the bytes there
        // are overwritten in place, which WriteToStream needs to fill in its header.
        if (size_t(FPos + count) > FData.size())
            FData.resize(size_t(FPos + count));
        std::memcpy(FData.data() + FPos, buffer, size_t(count));
        FPos += count;
        return count;
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override
    {
        const int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? FPos : int64_t(FData.size());
        FPos = std::clamp<int64_t>(base + offset, 0, int64_t(FData.size()));
        return FPos;
    }
    int64_t GetSize() override { return int64_t(FData.size()); }

private:
    std::vector<uint8_t>& FData;
    int64_t FPos;
};

// Rounds to T without the undefined conversion of an out-of-range double: NaN gives 0, and values
// beyond the range give the nearest limit.
template <class T>
T ClampRound(double value)
{
    if (std::isnan(value))
        return 0;
    // Compared as doubles: the largest 64-bit value is not exact as a double,
    // so the upper bound is taken as the first double beyond the range.
    constexpr double lo = double(std::numeric_limits<T>::min());
    constexpr double hi = -lo; // 2^63 or 2^31
    if (value <= lo)
        return std::numeric_limits<T>::min();
    if (value >= hi)
        return std::numeric_limits<T>::max();
    // A 32-bit value just below the bound can still round up to it: 2147483647.6 passes the test
    // against 2^31, so the rounded result is compared once more.
    const int64_t r = Round(value);
    return r > int64_t(std::numeric_limits<T>::max()) ? std::numeric_limits<T>::max() : T(r);
}

} // namespace

int64_t ApiInt64(double value) { return ClampRound<int64_t>(value); }
int32_t ApiInt32(double value) { return ClampRound<int32_t>(value); }

void WriteApiText(TStream& stream, const std::string& text) { WriteChunkedString(stream, text); }

// Reads chunks of one length byte and that many characters. A length of 255 means that another
// chunk follows, so 300 characters come as 255 and 45, and exactly 255 are followed by a chunk of
// length 0.
std::string ReadApiText(TStream& stream)
{
    std::string result;
    for (;;) {
        const uint8_t len = stream.ReadValue<uint8_t>();
        if (len == 0)
            return result;
        // Checked before the string grows, so a text that is too long fails without its next chunk
        // being stored.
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

void TBaseCommand::ReadBody(TStream& stream) { RequestId = stream.ReadValue<int32_t>(); }

// The body length is known only once the body is written, so 8 zero bytes hold the place of the
// header and are overwritten afterwards. The stream must therefore be able to seek. The length
// counts the body without the header.
void TBaseCommand::WriteToStream(TStream& stream) const
{
    const int64_t start = stream.GetPosition();
    const int64_t zero = 0;
    stream.WriteBuffer(&zero, 8);
    WriteBody(stream);
    const int64_t end = stream.GetPosition();
    const int64_t length = end - start - 8;
    if (length > ApiMaxFrameLength)
        throw EApiError("Command body of " + std::to_string(length) + " bytes is too large");
    stream.SetPosition(start);
    stream.WriteValue<int32_t>(GetCommandId());
    stream.WriteValue<int32_t>(int32_t(length));
    // Back to the end, so that the next command lands behind this one and not over its body.
    stream.Seek(0, soEnd);
}

void TBaseCommand::WriteToBuffer(std::vector<uint8_t>& buffer) const
{
    TVectorStream s(buffer);
    WriteToStream(s);
}

// Takes the body alone: the caller has already used the 8 header bytes to learn the command id and
// the length.
void TBaseCommand::LoadFromBuffer(const void* body, int32_t length)
{
    if (length < 0)
        throw EReadError("Negative body length");
    TBodyStream s(body, length);
    ReadBody(s);
}

// The stream must stand at the start of the body. For a rows result it must also end with the
// body, since the row count is checked against all the bytes that remain.
void TBaseCommand::LoadFromStream(TStream& stream) { ReadBody(stream); }

// ---- queries

void TSymbolQueryCommand::WriteBody(TStream& stream) const
{
    // Inherited fields go first and each level adds its own behind them. ReadBody must take them
    // in the same order, as nothing in the bytes marks a field.
    TBaseCommand::WriteBody(stream);
    WriteApiText(stream, Symbol);
}

void TSymbolQueryCommand::ReadBody(TStream& stream)
{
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

// The row count must account for exactly the bytes left in the stream: 3 rows of 48 bytes need
// 144. The product is taken in 64 bits so that a huge count cannot wrap round to a matching size,
// and the check comes before the memory is claimed.
void TRowsResultCommand::ReadBody(TStream& stream)
{
    TBaseCommand::ReadBody(stream);
    const int32_t count = stream.ReadValue<int32_t>();
    const int64_t rest = stream.GetSize() - stream.GetPosition();
    if (count < 0 || int64_t(count) * int64_t(FRowSize) != rest)
        throw EReadError("Result of " + std::to_string(count) + " rows does not match its " + std::to_string(rest)
                         + " bytes");
    FRows.resize(size_t(rest));
    if (rest > 0)
        stream.ReadBuffer(FRows.data(), rest);
}

// Copies the rows, which must already have this command's row layout of FRowSize bytes each. A
// null pointer is fine with a count of 0.
void TRowsResultCommand::SetRows(const void* rows, int32_t count)
{
    const auto* p = static_cast<const uint8_t*>(rows);
    FRows.assign(p, p + size_t(count) * FRowSize);
}

namespace {

// Blocks for large histories: from 4 MiB on they are aligned to 2 MiB and
// ask for huge pages, so that filling one costs a few page faults instead
// of thousands; given back, they are kept for the next one.
constexpr size_t HugePage = size_t(2) << 20;
// Further large blocks given back are freed, which bounds the memory held while idle.
constexpr size_t KeptBlocks = 2;

struct TBlockPool {
    std::mutex Lock;
    // Also tells large blocks from small ones: a block without an entry here came from plain
    // malloc.
    std::unordered_map<void*, size_t> Sizes; // every large block alive or kept
    std::vector<void*> Kept;
};

TBlockPool& Pool()
{
    static auto* pool = new TBlockPool; // outlives every static user
    return *pool;
}

// The block comes with undefined contents, since a reused one still holds old rows. It must go
// back through ReleaseApiBlock, whatever its size.
void* AllocateLarge(size_t size)
{
    if (size < 2 * HugePage) {
        void* p = std::malloc(size);
        if (!p)
            throw std::bad_alloc();
        return p;
    }
    TBlockPool& pool = Pool();
    {
        std::lock_guard lock(pool.Lock);
        for (auto it = pool.Kept.begin(); it != pool.Kept.end(); ++it)
            if (pool.Sizes[*it] >= size) {
                // The first kept block that is big enough is taken, not the best fit. Its entry in
                // Sizes stays, so its release is recognised again.
                void* p = *it;
                pool.Kept.erase(it);
                return p;
            }
    }
    // Rounded up to whole huge pages, as aligned_alloc expects a multiple of the alignment: 5 MiB
    // becomes 6 MiB. The rounded size is the one recorded, so the block can later serve a request
    // for all of it.
    const size_t rounded = (size + HugePage - 1) / HugePage * HugePage;
    void* p = std::aligned_alloc(HugePage, rounded);
    if (!p)
        throw std::bad_alloc();
    ::madvise(p, rounded, MADV_HUGEPAGE);
    std::lock_guard lock(pool.Lock);
    pool.Sizes[p] = rounded;
    return p;
}

// Ids other than tick and intraday get the daily layout, so weekly to yearly results share it.
size_t HistoryRowSize(int32_t resultId)
{
    return resultId == ciTickHistoryResult    ? sizeof(TApiTickRow)
        : resultId == ciIntradayHistoryResult ? sizeof(TApiIntradayRow)
                                              : sizeof(TApiDailyRow);
}

// Tick rows take the close as price; an intraday row is the daily row's
// first 48 bytes.
void WriteHistoryRow(uint8_t* out, size_t rowSize, const TSymbolHistoryItem& it)
{
    // The row size alone selects the layout here and in Unreverse, so the three row types must
    // keep different sizes.
    if (rowSize == sizeof(TApiTickRow)) {
        const TApiTickRow row{it.Date, it.Close, ClampRound<int64_t>(it.Volume)};
        std::memcpy(out, &row, sizeof row);
    } else {
        const TApiDailyRow row{it.Date,
                               it.Open,
                               it.High,
                               it.Low,
                               it.Close,
                               ClampRound<int64_t>(it.Volume),
                               ClampRound<int64_t>(it.OpenInterest)};
        if (rowSize == sizeof(TApiIntradayRow))
            std::memcpy(out, &row, sizeof(TApiIntradayRow));
        else
            std::memcpy(out, &row, sizeof(TApiDailyRow));
    }
}

} // namespace

// The record travels as its bytes in memory, so its field order and padding are the wire format.
// Changing the struct changes the protocol.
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

// The member bodies above are visible only in this file, so each record result used elsewhere
// needs its instantiation here.
template class TRecordResultCommand<TApiRealtimeRow, ciRealtimeResult>;
template class TRecordResultCommand<TApiSnapshotRecord, ciSnapshotResult>;
template class TRecordResultCommand<TApiLevel2Record, ciLevel2Result>;

void TErrorResultCommand::WriteBody(TStream& stream) const
{
    TBaseCommand::WriteBody(stream);
    stream.WriteValue<int32_t>(Code);
    stream.WriteValue<int32_t>(ResultId);
    WriteApiText(stream, Text);
}

void TErrorResultCommand::ReadBody(TStream& stream)
{
    TBaseCommand::ReadBody(stream);
    Code = stream.ReadValue<int32_t>();
    ResultId = stream.ReadValue<int32_t>();
    Text = ReadApiText(stream);
}

// The record follows even when Found is 0, so the body has one fixed length and the reader needs
// no branch.
void TSymbolInfoResultCommand::WriteBody(TStream& stream) const
{
    TBaseCommand::WriteBody(stream);
    stream.WriteValue<uint8_t>(Found);
    stream.WriteBuffer(&Record, sizeof Record);
}

void TSymbolInfoResultCommand::ReadBody(TStream& stream)
{
    TBaseCommand::ReadBody(stream);
    Found = stream.ReadValue<uint8_t>();
    stream.ReadBuffer(&Record, sizeof Record);
}

// Takes large and small blocks alike; null is ignored. The lock covers the lookup and the kept
// list, as blocks may come back on another thread than the one that took them.
void ReleaseApiBlock(void* block)
{
    if (!block)
        return;
    TBlockPool& pool = Pool();
    {
        std::lock_guard lock(pool.Lock);
        if (!pool.Sizes.count(block)) {
            std::free(block); // a small one
            return;
        }
        if (pool.Kept.size() < KeptBlocks) {
            pool.Kept.push_back(block);
            return;
        }
        // The entry must go before the memory does: once freed, the address may be handed out
        // again by malloc for a small block, which would then be taken for a large one.
        pool.Sizes.erase(block);
    }
    std::free(block);
}

// ---- TApiHistory

// The rows of the result frame in a block that grows by doubling, with room
// for the frame's 16 header bytes before them. Rows go in after the last
// row or before the first, so an answer delivered newest first is written
// oldest first as it comes, and the frame starts 16 bytes before its first
// row. Reversing flips a flag and the rows are turned round in place once,
// when the frame goes.
struct TApiHistory::TRows {
    struct TFree {
        void operator()(uint8_t* p) const { ReleaseApiBlock(p); }
    };
    int32_t ResultId;
    size_t RowSize;
    std::unique_ptr<uint8_t, TFree> Block;
    size_t Begin = 0, Count = 0, Capacity = 0; // rows [Begin, Begin + Count) of Capacity
    bool Reversed = false;

    // Command id, body length, request id and row count, 4 bytes each.
    static constexpr size_t Head = 16;
    uint8_t* Row(size_t i) const { return Block.get() + Head + (Begin + i) * RowSize; }
    // A new block of n rows (at least Count) holding the rows at its start,
    // or with atEnd at its end.
    void Grow(size_t n, bool atEnd)
    {
        // The request is raised to Count, so growing never drops rows.
        n = std::max(n, Count);
        auto* p = static_cast<uint8_t*>(AllocateLarge(Head + n * RowSize));
        // With n = 512 and 200 rows, atEnd puts them at 312 to 511 and leaves 312 free rows in
        // front.
        const size_t begin = atEnd ? n - Count : 0;
        if (Count > 0)
            std::memcpy(p + Head + begin * RowSize, Row(0), Count * RowSize);
        // Only after the copy, because reset gives back the old block that Row(0) still reads
        // from.
        Block.reset(p);
        Capacity = n;
        Begin = begin;
    }
    // At least 256 rows and at least double the old capacity, so adding rows singly copies seldom:
    // a full block of 256 grows to 512.
    size_t Grown(size_t more) const { return std::max({size_t(256), Capacity * 2, Count + more}); }
    // Room for n rows after the last one.
    uint8_t* Append(size_t n)
    {
        // With no rows to keep, the free room may lie anywhere, so it is all moved behind Begin;
        // Prepend does the opposite.
        if (Count == 0)
            Begin = 0;
        if (!Block || Begin + Count + n > Capacity)
            Grow(Grown(n), false);
        // The new rows are counted at once but not yet filled; the caller writes them through the
        // returned pointer.
        Count += n;
        return Row(Count - n);
    }
    // Room for n rows before the first one.
    uint8_t* Prepend(size_t n)
    {
        if (Count == 0)
            Begin = Capacity;
        if (!Block || Begin < n)
            Grow(Grown(n), true);
        // Cannot go below zero: Grow leaves capacity minus Count rows in front, and Grown made
        // that at least n.
        Begin -= n;
        Count += n;
        return Row(0);
    }
    // Carries out a pending reversal. Whatever reads rows by position or hands them out calls this
    // first.
    void Unreverse()
    {
        if (!Reversed)
            return;
        switch (RowSize) {
        case sizeof(TApiTickRow):
            Flip<sizeof(TApiTickRow)>();
            break;
        case sizeof(TApiIntradayRow):
            Flip<sizeof(TApiIntradayRow)>();
            break;
        default:
            Flip<sizeof(TApiDailyRow)>();
            break;
        }
        Reversed = false;
    }
    // Rows of a size known here are swapped with inline moves.
    template <size_t N>
    void Flip()
    {
        uint8_t tmp[N];
        // The test uses j before it is lowered. With 5 rows it swaps 0 with 4 and 1 with 3, then
        // stops as 3 < 3 fails, leaving the middle row. With no rows the body is never entered.
        for (size_t i = 0, j = Count; i + 1 < j--; ++i) {
            std::memcpy(tmp, Row(i), N);
            std::memcpy(Row(i), Row(j), N);
            std::memcpy(Row(j), tmp, N);
        }
    }
};

// The result id fixes the row layout for the life of the object and becomes the command id of its
// frames.
TApiHistory::TApiHistory(int32_t resultId) : FRows(std::make_unique<TRows>())
{
    FRows->ResultId = resultId;
    FRows->RowSize = HistoryRowSize(resultId);
}

TApiHistory::~TApiHistory() = default;

// Rows already present are kept and moved to the start of the new block, so the reserved room is
// for Append, not for Prepend.
void TApiHistory::Reserve(size_t bars)
{
    if (bars > FRows->Capacity || !FRows->Block)
        FRows->Grow(bars, false);
}

void TApiHistory::Add(TDateTime date, double open, double high, double low, double close, double volume,
                      double openInterest)
{
    TSymbolHistoryItem it;
    it.Date = date;
    it.Open = open;
    it.High = high;
    it.Low = low;
    it.Close = close;
    it.Volume = volume;
    it.OpenInterest = openInterest;
    WriteHistoryRow(FRows->Append(1), FRows->RowSize, it);
}

// The pointer holds only until the next call that may grow the block. A caller that fills fewer
// rows than it asked for calls TrimRoom with the same rows and front before adding more.
uint8_t* TApiHistory::AddRoom(size_t rows, bool front)
{
    return front ? FRows->Prepend(rows) : FRows->Append(rows);
}

// Gives back the unfilled part of the last AddRoom; the filled rows must be at the start of that
// room. At the back, lowering Count is enough. In front, the gap lies before the older rows: with
// 10 asked and 7 used, the 7 move up by 3 and Begin follows. The ranges may overlap, hence
// memmove.
void TApiHistory::TrimRoom(size_t rows, size_t used, bool front)
{
    TRows& r = *FRows;
    const size_t unused = rows - used;
    if (unused == 0)
        return;
    if (front) {
        std::memmove(r.Row(unused), r.Row(0), used * r.RowSize);
        r.Begin += unused;
    }
    r.Count -= unused;
}

size_t TApiHistory::RowSize() const { return FRows->RowSize; }

int TApiHistory::Count() const { return int(FRows->Count); }

// The block and its capacity stay, so refilling needs no new allocation.
void TApiHistory::Clear()
{
    FRows->Begin = 0;
    FRows->Count = 0;
    FRows->Reversed = false;
}

// Just a flag, so two calls cancel out and no row moves until the order matters.
void TApiHistory::Reverse() { FRows->Reversed = !FRows->Reversed; }

// Replaces daily rows by weekly, monthly, quarterly or yearly ones for the codes 2 to 5. Other
// codes, and tick or intraday rows, leave the history as it is.
void TApiHistory::Compress(int periodCode)
{
    static const uint8_t types[] = {hpWeekly, hpMonthly, hpQuarterly, hpYearly};
    if (periodCode < 2 || periodCode > 5 || FRows->RowSize != sizeof(TApiDailyRow))
        return;
    FRows->Unreverse();
    TSymbolHistory fine;
    for (size_t i = 0; i < FRows->Count; ++i) {
        TApiDailyRow r;
        std::memcpy(&r, FRows->Row(i), sizeof r);
        fine.AddBar(r.DateTime, r.Open, r.High, r.Low, r.Close, double(r.Volume), double(r.OpenInterest));
    }
    // Code 2 picks the first entry, hpWeekly, and code 5 the last, hpYearly.
    TSymbolHistory coarse(types[periodCode - 2]);
    fine.CompressTo(coarse);
    // The old rows have been copied to fine by now, so their block can be overwritten with the
    // coarse ones.
    Clear();
    for (int i = 0; i < coarse.Count(); ++i)
        WriteHistoryRow(FRows->Append(1), FRows->RowSize, coarse.Items(i));
}

// Keeps the last rows, so they must run oldest first once a pending reversal is done. No row is
// copied: keeping 300 of 1000 moves Begin on by 700.
void TApiHistory::KeepNewest(size_t count)
{
    TRows& r = *FRows;
    r.Unreverse();
    if (r.Count <= count)
        return;
    r.Begin += r.Count - count;
    r.Count = count;
}

// Although const, this may turn the rows round in place, since FRows only points to them. The rows
// stay here and the result gets a copy.
void TApiHistory::AssignTo(THistoryResultCommand& result) const
{
    FRows->Unreverse();
    result.SetRows(FRows->Count > 0 ? FRows->Row(0) : nullptr, int32_t(FRows->Count));
}

// Sends the rows as one or more result frames and leaves the history empty. With each call the
// sink gets a block it must give back through ReleaseApiBlock, and the frame inside it. The two
// pointers can differ, so the block is the one to release.
void TApiHistory::SendFrames(int32_t requestId, const TFrameSink& send)
{
    TRows& r = *FRows;
    r.Unreverse();
    // The limit applies to the body, in which the request id and the row count take 8 bytes
    // besides the rows.
    const size_t perFrame = (size_t(ApiMaxFrameLength) - 8) / r.RowSize;
    if (r.Count <= perFrame) {
        // The usual case: the block itself holds the frame, right before
        // the first row.
        if (!r.Block)
            r.Grow(0, false);
        const size_t size = TRows::Head + r.Count * r.RowSize;
        // When Begin is above 0 the header lands on unused rows in front, such as those KeepNewest
        // dropped, so nothing needs to move.
        uint8_t* frame = r.Row(0) - TRows::Head;
        // The length leaves out the id and itself: 100 rows of 48 bytes make a frame of 4816 bytes
        // with length 4808.
        const int32_t head[4] = {r.ResultId, int32_t(size - 8), requestId, int32_t(r.Count)};
        std::memcpy(frame, head, sizeof head);
        // Ownership leaves this object and its fields are reset before the sink runs. The next row
        // added finds no block and allocates a new one.
        uint8_t* block = r.Block.release();
        r.Capacity = 0;
        Clear();
        send(block, frame, size);
        return;
    }
    for (size_t done = 0; done < r.Count;) {
        const size_t rows = std::min(perFrame, r.Count - done);
        const size_t size = TRows::Head + rows * r.RowSize;
        // Each part needs a block of its own, because the 16 bytes before a later part are the
        // last rows of the part before it. The frames share the request id, and each carries its
        // own row count.
        auto* frame = static_cast<uint8_t*>(AllocateLarge(size));
        const int32_t head[4] = {r.ResultId, int32_t(size - 8), requestId, int32_t(rows)};
        std::memcpy(frame, head, sizeof head);
        std::memcpy(frame + TRows::Head, r.Row(done), rows * r.RowSize);
        done += rows;
        send(frame, frame, size);
    }
    Clear();
}

// Makes an empty command of the class that belongs to the id, ready for its body to be loaded. An
// unknown id gives null, which the caller must check. A new command needs its case here before it
// can be read.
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
    case ciErrorResult:
        return std::make_unique<TErrorResultCommand>();
    default:
        return nullptr;
    }
}
