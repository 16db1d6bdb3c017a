/*
 * Converts the feed's symbol, tick and book structures into the packed records that travel to API
 * clients. The connectors in the server call these builders from their feed callbacks and wrap
 * each record in a result command, which writes the frame. The functions keep no state. Prices are
 * copied as doubles, while volumes and sizes go through ApiInt64, so a NaN volume leaves as 0 but
 * a NaN price stays NaN.
 */
#include "core/api/ApiIntf.h"

#include "core/contract/DataFeedTypes.h"
#include "platform/CodePage.h"

#include <cassert>
#include <cstring>

// The result records built from the contract's records. Kept apart from the
// history code, whose periodicity names differ from the contract's.

namespace {

void CopyText(const char* source, size_t sourceSize, char* field, size_t fieldSize)
{
    StringToFixedField(FixedFieldToString(source, sourceSize), field, fieldSize);
}

// Minutes become a fraction of a day, the unit of TDateTime: 570 (09:30) gives 0.3958, 1440 gives
// 1.0.
double SessionDay(int minutes) { return minutes / 1440.0; }

} // namespace

TApiSymbolInfoRecord MakeApiSymbolInfo(const TSymbolInfo& info)
{
    TApiSymbolInfoRecord r{};
    CopyText(info.Description, sizeof info.Description, r.Description, sizeof r.Description);
    r.Session2Start = SessionDay(info.Session2Start);
    r.Session2End = SessionDay(info.Session2End);
    r.TimeZone = info.TimeZone;
    CopyText(info.Exchange, sizeof info.Exchange, r.Exchange, sizeof r.Exchange);
    r.Category = info.Category;
    r.PriceScale = info.PriceScale;
    r.PointValue = info.PointValue;
    r.MinMove = info.MinMove;
    r.Session1Start = SessionDay(info.Session1Start);
    r.Session1End = SessionDay(info.Session1End);
    r.Session1Days = info.Session1Days;
    return r;
}

TApiSnapshotRecord MakeApiSnapshot(const TTickData& tick)
{
    // Zeroing first matters: Reserved is not assigned below, yet its 8 bytes are sent.
    TApiSnapshotRecord r{};
    r.DateTime = tick.DateTime;
    r.Open = tick.Open;
    r.High = tick.High;
    r.Low = tick.Low;
    r.Last = tick.Last;
    r.Volume = ApiInt64(tick.TotalVolume);
    r.Bid = tick.Bid;
    r.BidSize = ApiInt64(tick.BidSize);
    r.Ask = tick.Ask;
    r.AskSize = ApiInt64(tick.AskSize);
    r.PreviousClose = tick.PreviousClose;
    return r;
}

TApiLookupRow MakeApiLookupRow(const TSymbolInfo& info)
{
    TApiLookupRow r{};
    CopyText(info.Ident, sizeof info.Ident, r.Ident, sizeof r.Ident);
    CopyText(info.Description, sizeof info.Description, r.Description, sizeof r.Description);
    CopyText(info.Exchange, sizeof info.Exchange, r.Exchange, sizeof r.Exchange);
    r.Category = info.Category;
    return r;
}

TApiLevel2Record MakeApiLevel2(int32_t index, const TBidAsk& level)
{
    // The cast below would turn 256 into 0 and name another level, so callers filter first, as
    // TLevel2Connector does.
    assert(index >= 0 && index <= ApiMaxLevelIndex);
    TApiLevel2Record r{};
    r.Index = uint8_t(index);
    r.Side = level.IsBid ? 0 : 1;
    r.Price = level.Price;
    r.Volume = ApiInt64(level.Volume);
    r.Count = ApiInt32(level.Count);
    return r;
}

void TLookupResultCommand::Assign(const TSymbolInfoArray& symbols)
{
    // Earlier rows are replaced. FRowSize equals sizeof(TApiLookupRow), 153, so two symbols take
    // 306 bytes and the second starts at 153.
    FRows.resize(size_t(symbols.Count) * FRowSize);
    for (int32_t i = 0; i < symbols.Count; ++i) {
        const TApiLookupRow row = MakeApiLookupRow(symbols.Items[i]);
        std::memcpy(FRows.data() + size_t(i) * FRowSize, &row, sizeof row);
    }
}

// Record is filled from info even when found is false, so info must be initialised then too;
// NotFound passes a zeroed one.
TSymbolInfoResultCommand::TSymbolInfoResultCommand(const TSymbolInfo& info, bool found, int32_t requestId)
    : TBaseCommand(requestId), Found(found ? 1 : 0), Record(MakeApiSymbolInfo(info))
{
}
