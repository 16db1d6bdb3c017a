/*
 * Splits and builds symbol identifiers and answers them from disk, with symbol details or with
 * bars. Both kinds of request branch on IsMetaStock: other formats open a CSI database of their
 * own, while MetaStock uses the caller's storage, under its guard and within a TStorageSession
 * that closes it on leaving. Bars go to a sink between Begin and Finish. Once Begin has returned,
 * a failure in reading still leads to Finish before the exception goes on to the caller.
 */
#include "localfeed/core/LocalRequests.h"

#include "localfeed/core/CSIDatabase.h"
#include "localfeed/core/MetaStockCodec.h"
#include "localfeed/core/SymbolRecords.h"

#include "base/XvTimeZone.h"

#include "platform/Numeric.h"

#include <algorithm>
#include <charconv>
#include <mutex>

namespace localfeed {

namespace {

// Strict conversion: the whole text must be a number. "+5" gives 5, the sign being skipped because
// std::from_chars does not accept it; "", "+", "5x" and a value too large for int raise
// EConvertError.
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

// Opens the storage on folder for reading and closes it again on leaving.
class TStorageSession {
public:
    // Closes first, as the shared storage may still be open on another folder. Opening is a
    // separate step so that the caller can test the folder in between.
    TStorageSession(TMetaStockStorage& storage, const std::string& folder) : FStorage(storage)
    {
        FStorage.Close();
        FStorage.SetDirectory(folder);
    }
    ~TStorageSession() { FStorage.Close(); }
    void Open()
    {
        FStorage.ReadOnly = true;
        FStorage.Open();
    }

private:
    TMetaStockStorage& FStorage;
};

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

// Trace for "A|B|C|1|0": the bars at 1, 3 and 5 end the three texts, the one at 7 ends the
// periodicity "1", and the rest, "0", is the interval. When a bar is missing, pos moves to the end
// and the later fields come out empty; an empty number then raises in ToInteger, so all five
// fields are required.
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

// A bar in the path would shift the fields on parsing: "C:\A|B" would come back as folder "C:\A"
// and symbol "B".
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
    // The order must match the one ParseLocalIdent reads.
    return format + "|" + folder + "|" + symbol + "|" + std::to_string(periodicity) + "|" +
           std::to_string(interval);
}

bool GetLocalSymbolInfo(TMetaStockStorage& storage, const TLocalIdent& ident, TLocalSymbolInfo& info)
{
    info = TLocalSymbolInfo();
    if (!ident.IsMetaStock()) {
        TCSIDatabase db;
        db.SetDirectory(ident.Folder);
        db.Open();
        info.HistoryPeriodicity = 1;
        info.HistoryInterval = 0;
        const int i = db.Symbols().IndexOfCode(ident.Symbol);
        // The index is tested first, so Items is not asked for a negative position.
        if (i >= 0 && !db.Symbols().Items(i).Records().empty()) {
            TCSISymbol& s = db.Symbols().Items(i);
            info.Description = s.GetName();
            info.HistoryFrom = s.FirstDate();
            info.HistoryTo = s.LastDate();
        } else {
            // An unknown symbol or one without records still counts as existing, with an open
            // start and today as the end.
            info.HistoryFrom = -1.0;
            info.HistoryTo = DateOf(Now());
        }
        return true;
    }

    // Declared before the session, so on every exit the session closes the storage while the guard
    // is still held.
    std::lock_guard guard(storage.Guard());
    TStorageSession session(storage, ident.Folder);
    // Tested before opening, so an unsuitable folder answers false here without reaching Open.
    if (!TMetaStockStorage::IsMetaStockFolder(ident.Folder))
        return false;
    session.Open();
    const int i = storage.Symbols().IndexOf(ident.Symbol, ident.Periodicity, uint8_t(ident.Interval));
    if (i < 0)
        return false;
    TSymbol& entry = storage.Symbols().Items(i);
    info.Description = entry.GetDescription();
    info.HistoryPeriodicity = HistoryPeriodicityOf(ident.Periodicity);
    info.HistoryInterval = entry.GetInterval();
    info.TickHistory = ident.Periodicity == mpIntraday && info.HistoryInterval == 0;
    TSymbolRecords& records = entry.Records();
    // A series without records keeps the dates that TLocalSymbolInfo starts with.
    if (records.Count() > 0) {
        info.HistoryFrom = records.DateTimeAt(0);
        info.HistoryTo = records.DateTimeAt(records.Count() - 1);
    }
    return true;
}

namespace {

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
        // The count is limited to 0 up to the number of records. With 100 records, 30 starts at
        // 70, 500 starts at 0 and sends them all, and -5 starts at 100 and sends none.
        first = count - std::min(std::max(range.Count, 0), count);
    } else {
        // A negative position is raised to 0, so reading starts at the first record.
        first = std::max(records.LocateDate(range.FromDate), 0);
    }
    // Only intraday times are moved to UTC; shifting a plain date at midnight could land it on a
    // neighbouring day.
    const bool toUtc = ident.Periodicity == mpIntraday;
    const uint8_t mask = records.Mask();
    // Bit f of the mask tells whether the records hold field f. An absent price becomes NaN, which
    // cannot be mistaken for a real price of 0; an absent volume or open interest becomes 0.
    const auto price = [mask](const TRecordValues& v, TRecordField f) {
        return (mask >> f) & 1 ? PriceValue(v.Field[f]) : NaN;
    };
    const auto integer = [mask](const TRecordValues& v, TRecordField f) -> int64_t {
        return (mask >> f) & 1 ? IntegerValue(v.Field[f]) : 0;
    };
    TRecordValues v;
    TLocalBar bar;
    for (int r = first; r < count; ++r) {
        records.ReadValues(r, v);
        bar.DateTime = toUtc ? ZoneTimeToUTC(tzLocal, v.DateTime) : v.DateTime;
        bar.Open = price(v, rfOpen);
        bar.High = price(v, rfHigh);
        bar.Low = price(v, rfLow);
        bar.Close = price(v, rfClose);
        bar.Volume = integer(v, rfVolume);
        bar.OpenInterest = integer(v, rfOpenInt);
        sink.Bar(bar);
    }
}

// Takes no range: the symbol's full record list is sent, with the dates as stored.
void SendCSIBars(const TLocalIdent& ident, ILocalHistorySink& sink)
{
    TCSIDatabase db;
    db.SetDirectory(ident.Folder);
    db.Open();
    const int i = db.Symbols().IndexOfCode(ident.Symbol);
    if (i < 0)
        return;
    TLocalBar bar;
    for (const TCSIRecord& r : db.Symbols().Items(i).Records()) {
        bar.DateTime = r.Date();
        bar.Open = r.Open();
        bar.High = r.High();
        bar.Low = r.Low();
        bar.Close = r.Close();
        bar.Volume = r.Volume();
        bar.OpenInterest = r.OpenInt();
        sink.Bar(bar);
    }
}

} // namespace

void SendLocalHistory(TMetaStockStorage& storage, const TLocalIdent& ident, const TLocalHistoryRange& range,
                      ILocalHistorySink& sink)
{
    if (!ident.IsMetaStock()) {
        // Begin comes before the database is opened, so a failure to open is also closed with
        // Finish. In the MetaStock branch Open comes first, and its failure raises without a call
        // to the sink.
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

    std::lock_guard guard(storage.Guard());
    TStorageSession session(storage, ident.Folder);
    if (!TMetaStockStorage::IsMetaStockFolder(ident.Folder)) {
        // A folder that is not a MetaStock folder gives an empty history, not an error.
        sink.Begin();
        sink.Finish();
        return;
    }
    session.Open();
    sink.Begin();
    try {
        SendMetaStockBars(storage, ident, range, sink);
    } catch (...) {
        storage.Close();
        sink.Finish();
        throw;
    }
    // Closed before Finish, so the storage is no longer open when the sink's completion calls run.
    // The guard is still held during them.
    storage.Close();
    sink.Finish();
}

} // namespace localfeed
