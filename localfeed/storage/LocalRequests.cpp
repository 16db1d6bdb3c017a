#include "localfeed/storage/LocalRequests.h"

#include "localfeed/storage/CSIDatabase.h"
#include "localfeed/storage/MetaStockCodec.h"
#include "localfeed/storage/MetaStockStorage.h"
#include "localfeed/storage/SymbolRecords.h"

#include "base/XvTimeZone.h"

#include "platform/Numeric.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

namespace localfeed {

namespace {

int ToInteger(const std::string& text)
{
    int value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (text.empty() || ec != std::errc() || ptr != end)
        throw EConvertError("'" + text + "' is not a valid integer value");
    return value;
}

uint8_t HistoryPeriodicityOf(uint8_t periodicity)
{
    switch (periodicity) {
    case mpTick:
    case mpIntraday: return 0;
    case mpDaily: return 1;
    case mpWeekly: return 2;
    default: return 3; // monthly; quarterly and yearly have no finer kin in the contract
    }
}

} // namespace

TLocalIdent ParseLocalIdent(const std::string& ident)
{
    TLocalIdent r;
    size_t pos = 0;
    std::string* fields[] = {&r.Format, &r.Folder, &r.Symbol};
    for (std::string* f : fields) {
        const size_t bar = ident.find('|', pos);
        *f = ident.substr(std::min(pos, ident.size()), bar == std::string::npos ? std::string::npos : bar - pos);
        pos = bar == std::string::npos ? ident.size() : bar + 1;
    }
    const size_t bar = ident.find('|', pos);
    const std::string periodicity =
        ident.substr(std::min(pos, ident.size()), bar == std::string::npos ? std::string::npos : bar - pos);
    const std::string interval = bar == std::string::npos ? std::string() : ident.substr(bar + 1);
    r.Periodicity = uint8_t(ToInteger(periodicity));
    r.Interval = ToInteger(interval);
    return r;
}

void CheckIdentFolder(const std::string& folder)
{
    if (folder.find('|') != std::string::npos)
        throw ELocalFeedError("The folder '" + folder +
                              "' cannot be used: its path contains the character '|', which separates the "
                              "fields of a symbol identifier");
}

std::string MakeLocalIdent(const std::string& format, const std::string& folder, const std::string& symbol,
                           int periodicity, int interval)
{
    CheckIdentFolder(folder);
    return format + "|" + folder + "|" + symbol + "|" + std::to_string(periodicity) + "|" +
           std::to_string(interval);
}

bool GetLocalSymbolInfo(const TLocalIdent& ident, TLocalSymbolInfo& info)
{
    info = TLocalSymbolInfo();
    if (!ident.IsMetaStock()) {
        TCSIDatabase db;
        db.SetDirectory(ident.Folder);
        db.Open();
        info.HistoryPeriodicity = 1;
        info.HistoryInterval = 0;
        const int i = db.Symbols().IndexOfCode(ident.Symbol);
        if (i >= 0 && db.Symbols().Items(i).HasRecords()) {
            TCSISymbol& s = db.Symbols().Items(i);
            info.Description = s.GetName();
            info.HistoryFrom = s.FirstDate();
            info.HistoryTo = s.LastDate();
        } else {
            info.HistoryFrom = -1.0;
            info.HistoryTo = DateOf(Now());
        }
        return true;
    }

    if (!TMetaStockStorage::IsMetaStockFolder(ident.Folder))
        return false;
    TMetaStockStorage storage; // the request's own, read-only
    storage.SetDirectory(ident.Folder);
    storage.Open();
    const int i = storage.Symbols().IndexOf(ident.Symbol, ident.Periodicity, uint8_t(ident.Interval));
    if (i < 0)
        return false;
    TSymbol& entry = storage.Symbols().Items(i);
    info.Description = entry.GetDescription();
    info.HistoryPeriodicity = HistoryPeriodicityOf(ident.Periodicity);
    info.HistoryInterval = entry.GetInterval();
    info.TickHistory = ident.Periodicity == mpIntraday && info.HistoryInterval == 0;
    TSymbolRecords& records = entry.Records();
    if (records.Count() > 0) {
        info.HistoryFrom = records.DateTimeAt(0);
        info.HistoryTo = records.DateTimeAt(records.Count() - 1);
    }
    return true;
}

namespace {

// The computer's local time to UTC as ZoneTimeToUTC gives it, one zone
// look-up per day: the offset changes at most twice a year, so a day whose
// first and last seconds have the same offset has it throughout. SetDay
// comes with each new date; Convert then takes times of that day.
class TLocalToUtc {
public:
    void SetDay(TDateTime day)
    {
        if (day <= 0) {
            FUniform = false; // such times pass unchanged; leave it to the conversion
            return;
        }
        const int first = Minutes(day);
        FUniform = first == Minutes(day + 1.0 - 1.0 / SecsPerDay);
        FOffset = double(first) / MinsPerDay;
    }
    TDateTime Convert(TDateTime local) const
    {
        return FUniform ? local + FOffset : ZoneTimeToUTC(tzLocal, local);
    }

private:
    static int Minutes(TDateTime t) { return int(Round((ZoneTimeToUTC(tzLocal, t) - t) * MinsPerDay)); }

    bool FUniform = false;
    double FOffset = 0; // days
};

// Byte offset of a field in records of the mask; -1 when they lack it.
constexpr int FieldOffset(uint8_t mask, TRecordField field)
{
    return (mask >> field) & 1 ? 4 * (std::popcount(unsigned(mask) & ((2u << field) - 1)) - 1) : -1;
}

// Sends records first..count - 1. One instance per layout, so that the field
// offsets are constants and the loop does only the work its fields need.
template <uint8_t Mask>
void SendRecords(TSymbolRecords& records, int first, int count, bool toUtc, ILocalHistorySink& sink)
{
    constexpr int oDate = FieldOffset(Mask, rfDate), oTime = FieldOffset(Mask, rfTime);
    const auto price = [](const uint8_t* record, int offset) {
        return offset >= 0 ? PriceValue(MbfToDouble(record + offset)) : NaN;
    };
    const auto integer = [](const uint8_t* record, int offset) -> int64_t {
        return offset >= 0 ? IntegerValue(MbfToDouble(record + offset)) : 0;
    };
    TLocalToUtc utc;
    bool haveDate = false;
    double storedDate = 0;
    TDateTime date = 0;
    TLocalBar bar;
    for (int r = first; r < count;) {
        int n = 0;
        const uint8_t* block = records.ReadBlock(r, n);
        for (int k = 0; k < n; ++k, ++r) {
            const uint8_t* record = block + size_t(k) * (4 * std::popcount(Mask));
            // Consecutive records mostly share their date: decode it once.
            const double d = MbfToDouble(record + oDate);
            if (!haveDate || d != storedDate) {
                date = MetaStockDateToDateTime(d);
                storedDate = d;
                haveDate = true;
                if (toUtc)
                    utc.SetDay(date);
            }
            TDateTime dateTime = date;
            if constexpr (oTime >= 0)
                dateTime += FastMetaStockTimeToTime(MbfToDouble(record + oTime));
            bar.DateTime = toUtc ? utc.Convert(dateTime) : dateTime;
            bar.Open = price(record, FieldOffset(Mask, rfOpen));
            bar.High = price(record, FieldOffset(Mask, rfHigh));
            bar.Low = price(record, FieldOffset(Mask, rfLow));
            bar.Close = price(record, FieldOffset(Mask, rfClose));
            bar.Volume = integer(record, FieldOffset(Mask, rfVolume));
            bar.OpenInterest = integer(record, FieldOffset(Mask, rfOpenInt));
            sink.Bar(bar);
        }
    }
}

void SendMetaStockBars(TMetaStockStorage& storage, const TLocalIdent& ident, const TLocalHistoryRange& range,
                       ILocalHistorySink& sink)
{
    const int i = storage.Symbols().IndexOf(ident.Symbol, ident.Periodicity, uint8_t(ident.Interval));
    if (i < 0)
        return;
    TSymbolRecords& records = storage.Symbols().Items(i).Records();
    const int count = records.Count();
    int first;
    if (range.ByCount) {
        first = count - std::min(std::max(range.Count, 0), count);
    } else {
        first = std::max(records.LocateDate(range.FromDate), 0);
    }

    const bool toUtc = ident.Periodicity == mpIntraday;
    switch (records.Mask()) {
    case 0x63: SendRecords<0x63>(records, first, count, toUtc, sink); break;
    case 0x79: SendRecords<0x79>(records, first, count, toUtc, sink); break;
    case 0x7B: SendRecords<0x7B>(records, first, count, toUtc, sink); break;
    case 0x7D: SendRecords<0x7D>(records, first, count, toUtc, sink); break;
    case 0x7F: SendRecords<0x7F>(records, first, count, toUtc, sink); break;
    case 0xFD: SendRecords<0xFD>(records, first, count, toUtc, sink); break;
    case 0xFF: SendRecords<0xFF>(records, first, count, toUtc, sink); break;
    default: break; // Mask() raised for every other layout
    }
}

void SendCSIBars(const TLocalIdent& ident, ILocalHistorySink& sink)
{
    TCSIDatabase db;
    db.SetDirectory(ident.Folder);
    db.Open();
    const int i = db.Symbols().IndexOfCode(ident.Symbol);
    if (i < 0)
        return;
    TLocalBar bar;
    db.Symbols().Items(i).ForEachRecord([&](const TCSIRecord& r) {
        bar.DateTime = r.Date();
        bar.Open = r.Open();
        bar.High = r.High();
        bar.Low = r.Low();
        bar.Close = r.Close();
        bar.Volume = r.Volume();
        bar.OpenInterest = r.OpenInt();
        sink.Bar(bar);
    });
}

} // namespace

void SendLocalHistory(const TLocalIdent& ident, const TLocalHistoryRange& range, ILocalHistorySink& sink)
{
    if (!ident.IsMetaStock()) {
        sink.Begin();
        try {
            SendCSIBars(ident, sink);
        } catch (...) {
            sink.Finish();
            throw;
        }
        sink.Finish();
        return;
    }

    // A storage of the request's own: nothing is shared with other threads,
    // and a listener may call the feed again from inside its callbacks.
    TMetaStockStorage storage;
    if (!TMetaStockStorage::IsMetaStockFolder(ident.Folder)) {
        sink.Begin();
        sink.Finish();
        return;
    }
    storage.SetDirectory(ident.Folder);
    storage.Open(); // a folder that cannot be opened raises before any call
    sink.Begin();
    try {
        SendMetaStockBars(storage, ident, range, sink);
    } catch (...) {
        storage.Close();
        sink.Finish();
        throw;
    }
    storage.Close();
    sink.Finish();
}

} // namespace localfeed
