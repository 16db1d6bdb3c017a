/*
 * Turns the server's packed symbol data into the host's TSymbolInfo records. Both fill functions
 * zero the target first, then copy the texts cut to fit and read the numbers bytewise from the raw
 * blocks. AnswersSymbolInfo is the check to make before the blocks of an information reply are
 * used.
 */
#include "serverfeed/feed/SymbolRecords.h"

#include "serverfeed/client/KvtHistory.h"

#include "base/VdfTypes.h"
#include "base/XvTimeZone.h"
#include "feedkit/DataFeedTasks.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace {

template <size_t N> void PutText(char (&field)[N], const std::string& text)
{
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// Copies the bytes because the values lie at odd offsets such as 5 or 459. The caller makes sure
// that sizeof(T) bytes are there.
template <class T> T Read(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

// Returns whether some series is available. Either block may be null: without trading the time
// zone stays -1, and without instrument its 69 bytes stay zero.
bool FillSymbolInfo(const TKvtSymbolRecord& record, TSymbolInfo& info, const uint8_t* instrument,
                    const uint8_t* trading)
{
    std::memset(&info, 0, sizeof info);
    info.TimeZone = -1;
    PutText(info.Ident, record.Ident.Get());
    PutText(info.Description, record.Description.Get());
    PutText(info.Exchange, record.Exchange.Get());
    info.Category = record.Category;
    bool present = false;
    uint32_t first = 2147483647, last = 0;
    uint16_t shortest = 65535;
    for (const TSeriesEntry& s : record.Series) {
        if (s.Available == 0)
            continue;
        present = true;
        const uint16_t code = s.Periodicity;
        // Ticks set the shortest period to 1 but add nothing to the date range.
        if (code == kvt::PeriodTicks) {
            shortest = 1;
            continue;
        }
        const uint32_t firstBar = s.FirstBar, lastBar = s.LastBar; // the record is packed
        first = std::min(first, firstBar);
        last = std::max(last, lastBar);
        if (code != 0)
            shortest = std::min(shortest, code);
    }
    info.HistoryAvailable = 1;
    // Minutes become days: 2880 gives 2.0. With no bar series, first still has its starting value
    // and the result is 0.
    info.HistoryFrom = first == 2147483647 ? 0 : first / 1440.0;
    info.HistoryTo = last / 1440.0;
    info.TickHistory = 1;
    // A shortest period of 5 gives periodicity 0 with interval 5; 1440 gives 1, 10080 (7 days) 2
    // and 44640 (31 days) 3, each with interval 1. With no usable series, 65535 remains and gives
    // 1.
    info.HistoryPeriodicity = shortest < 1440 ? 0 : shortest == 10080 ? 2 : shortest == 44640 ? 3 : 1;
    info.HistoryInterval = shortest < 1440 ? shortest : 1;
    PutText(info.Root, record.ThirdCode.Get());
    const std::string isin = record.FirstCode.Get();
    std::memcpy(info.Isin, isin.data(), std::min(isin.size(), sizeof info.Isin));
    if (trading) {
        info.TimeZone = Read<int32_t>(trading);
        info.Session1Days = info.Session2Days = trading[4];
        info.Session1Start = Read<int16_t>(trading + 5);
        info.Session1End = Read<int16_t>(trading + 7);
        info.Session2Start = Read<int16_t>(trading + 10);
        info.Session2End = Read<int16_t>(trading + 12);
    }
    if (instrument) {
        // Bytes 0..68 of the block lie as they are from PriceScale on.
        static_assert(offsetof(TSymbolInfo, Reserved1131) - offsetof(TSymbolInfo, PriceScale) == 69,
                      "the instrument block maps onto 69 bytes of the record");
        std::memcpy(reinterpret_cast<uint8_t*>(&info) + offsetof(TSymbolInfo, PriceScale), instrument, 69);
    }
    return present;
}

// The asked name is cut to what the record's field can hold, so an overlong one still matches its
// shortened answer. The time zone must be known and the price scale index in range.
bool AnswersSymbolInfo(const TClientSymbolInfo& reply, const std::string& asked)
{
    const TKvtSymbolRecord& r = reply.Symbol;
    if (r.SymbolNumber == -1 || r.Ident.Length > sizeof r.Ident.Text ||
        !SameIdent(r.Ident.Get(), std::string_view(asked).substr(0, sizeof r.Ident.Text)))
        return false;
    const int32_t zone = Read<int32_t>(reply.Trading);
    return (zone == tzLocal || !GetTimeZoneName(zone).empty()) && reply.Instrument[0] < PriceScaleCount;
}

void FillChainInfo(const TChainRow& row, TSymbolInfo& info)
{
    std::memset(&info, 0, sizeof info);
    PutText(info.Ident, row.Symbol.Ident.Get());
    PutText(info.Description, row.Symbol.Description.Get());
    PutText(info.Root, row.Symbol.ThirdCode.Get());
    PutText(info.Exchange, row.Symbol.Exchange.Get());
    PutText(info.BaseSymbol, row.Symbol.FourthCode.Get());
    const uint8_t* r = reinterpret_cast<const uint8_t*>(&row);
    info.StrikePrice = Read<double>(r + 459);
    info.OptionType = r[478];
    info.ExpirationDate = Read<double>(r + 487);
}
