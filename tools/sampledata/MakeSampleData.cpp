// make_sample_data <folder>: writes sample market data for the local feed:
// <folder>/MetaStock, a MetaStock folder written with the feed's own writer
// (daily symbols over twelve years, intraday 5-minute bars and ticks), and
// <folder>/CSI, a small CSI folder. Prices follow a seeded random walk, so
// every run writes the same data.
#include "localfeed/core/CSIWriter.h"
#include "localfeed/core/LocalRequests.h"
#include "localfeed/core/MetaStockCodec.h"
#include "localfeed/core/MetaStockStorage.h"
#include "localfeed/core/SymbolRecords.h"

#include "platform/DateTime.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace localfeed;

namespace {

struct TWalk {
    std::mt19937_64 Random;
    double Price;
    double Drift;      // per step
    double Volatility; // per step
    double MeanVolume;

    TWalk(uint64_t seed, double price, double drift, double volatility, double volume)
        : Random(seed), Price(price), Drift(drift), Volatility(volatility), MeanVolume(volume)
    {
    }

    double Normal() { return std::normal_distribution<double>(0.0, 1.0)(Random); }

    // One bar: open at the last close, a few sub-steps for high and low.
    void Step(double& open, double& high, double& low, double& close, double& volume)
    {
        open = Price;
        high = low = open;
        for (int i = 0; i < 4; ++i) {
            Price *= std::exp(Drift / 4 + Volatility / 2 * Normal());
            high = std::max(high, Price);
            low = std::min(low, Price);
        }
        close = Price;
        const double range = (high - low) / std::max(open, 0.01);
        volume = std::round(MeanVolume * std::exp(0.4 * Normal()) * (1.0 + 20.0 * range));
    }
};

double Cents(double v) { return std::round(v * 100.0) / 100.0; }

// A new record dated day (and time, for intraday files) with the prices in
// cents, the volume and the open interest.
TSymbolRecord& AddBar(TSymbolRecords& records, TDateTime day, double open, double high, double low, double close,
                      double volume, double openInterest)
{
    TSymbolRecord& r = records.Add();
    r.SetDate(DateOf(day));
    if (records.HasField(rfTime))
        r.SetTime(TimeOf(day));
    if (records.HasField(rfOpen))
        r.SetOpen(Cents(open));
    if (records.HasField(rfHigh))
        r.SetHigh(Cents(high));
    if (records.HasField(rfLow))
        r.SetLow(Cents(low));
    r.SetClose(Cents(close));
    r.SetVolume(int64_t(volume));
    if (records.HasField(rfOpenInt))
        r.SetOpenInt(int64_t(openInterest));
    return r;
}

bool IsWeekday(TDateTime d)
{
    const int dow = DayOfWeek(d);
    return dow != 1 && dow != 7;
}

std::vector<TDateTime> TradingDays(TDateTime from, TDateTime to)
{
    std::vector<TDateTime> days;
    for (TDateTime d = from; d <= to; d += 1)
        if (IsWeekday(d))
            days.push_back(d);
    return days;
}

void AddDaily(TMetaStockStorage& storage, const std::string& symbol, const std::string& description, uint64_t seed,
              double price, const std::vector<TDateTime>& days)
{
    TSymbol& entry = storage.Symbols().Add(symbol, mpDaily, 0, 7);
    entry.SetDescription(description);
    TSymbolRecords& records = entry.Records();
    TWalk walk(seed, price, 0.0003, 0.016, 2.0e6);
    double openInterest = 50000;
    for (TDateTime day : days) {
        double o, h, l, c, v;
        walk.Step(o, h, l, c, v);
        openInterest = std::max(1000.0, std::round(openInterest * std::exp(0.02 * walk.Normal())));
        AddBar(records, day, o, h, l, c, v, openInterest);
    }
}

void AddIntraday(TMetaStockStorage& storage, const std::string& symbol, const std::string& description,
                 uint64_t seed, double price, const std::vector<TDateTime>& days, int interval)
{
    TSymbol& entry = storage.Symbols().Add(symbol, mpIntraday, uint8_t(interval), 8);
    entry.SetDescription(description);
    TSymbolRecords& records = entry.Records();
    TWalk walk(seed, price, 0.0, 0.0016, 2.5e4);
    double openInterest = 20000;
    const int first = 9 * 60 + 30, last = 16 * 60;
    for (TDateTime day : days) {
        for (int minute = first; minute < last; minute += interval) {
            double o, h, l, c, v;
            walk.Step(o, h, l, c, v);
            openInterest = std::max(500.0, std::round(openInterest * std::exp(0.002 * walk.Normal())));
            AddBar(records, day + EncodeTime(minute / 60, minute % 60, 0, 0), o, h, l, c, v, openInterest);
        }
    }
    entry.SetFirstTime(records.TimeAt(0));
    entry.SetLastTime(records.TimeAt(records.Count() - 1));
}

// Ticks: date, time (with seconds), close and volume.
void AddTicks(TMetaStockStorage& storage, const std::string& symbol, const std::string& description,
              uint64_t seed, double price, const std::vector<TDateTime>& days)
{
    TSymbol& entry = storage.Symbols().Add(symbol, mpIntraday, 0, 4);
    entry.SetDescription(description);
    TSymbolRecords& records = entry.Records();
    TWalk walk(seed, price, 0.0, 0.0004, 300);
    std::uniform_int_distribution<int> gap(5, 90);
    for (TDateTime day : days) {
        for (int second = 9 * 3600 + 30 * 60; second < 16 * 3600; second += gap(walk.Random)) {
            double o, h, l, c, v;
            walk.Step(o, h, l, c, v);
            AddBar(records, day + EncodeTime(second / 3600, second / 60 % 60, second % 60, 0), o, h, l, c,
                   std::max(100.0, std::floor(v / 100) * 100), 0);
        }
    }
    entry.SetFirstTime(records.TimeAt(0));
    entry.SetLastTime(records.TimeAt(records.Count() - 1));
}

void WriteMetaStock(const std::string& folder)
{
    TMetaStockStorage::CreateFolder(folder);
    TMetaStockStorage storage;
    storage.SetDirectory(folder);
    storage.ReadOnly = false;
    storage.AutoSort = false; // bars are written in date order
    storage.Open();

    const std::vector<TDateTime> years = TradingDays(EncodeDate(2013, 1, 2), EncodeDate(2024, 12, 31));
    AddDaily(storage, "ORVA", "Orvala Industries", 11, 42.0, years);
    AddDaily(storage, "KSTR", "Kestrel Mining Corporation", 12, 18.5, years);
    AddDaily(storage, "BLWT", "Bluewater Utilities", 13, 65.0, years);
    AddDaily(storage, "NRTH", "Northwind Airlines", 14, 27.0, years);
    AddDaily(storage, "IDX500", "Composite 500 Index", 15, 1450.0, years);

    const std::vector<TDateTime> month = TradingDays(EncodeDate(2024, 12, 2), EncodeDate(2024, 12, 31));
    AddIntraday(storage, "ORVA", "Orvala Industries", 21, 61.0, month, 5);
    AddIntraday(storage, "IDX500", "Composite 500 Index", 22, 2210.0, month, 1);
    const std::vector<TDateTime> twoDays = TradingDays(EncodeDate(2024, 12, 30), EncodeDate(2024, 12, 31));
    AddTicks(storage, "ORVA", "Orvala Industries", 31, 61.0, twoDays);
    storage.Close();
}

void WriteCSI(const std::string& folder)
{
    const std::vector<TDateTime> days = TradingDays(EncodeDate(2020, 1, 2), EncodeDate(2024, 12, 31));
    struct TSpec {
        const char* Name;
        const char* Code1;
        const char* Code2;
        const char* Code3;
        double Price;
    };
    const TSpec specs[] = {
        {"Crude Oil Dec 24", "CL", "Z", "24", 7200},
        {"Gold Feb 25", "GC", "G", "25", 18500},
        {"Corn Mar 25", "C", "H", "25", 4300},
        {"Orvala Industries", "ORVA", "", "", 4200},
    };
    std::vector<TCSISeries> series;
    uint64_t seed = 41;
    for (const TSpec& s : specs) {
        TCSISeries out{s.Name, s.Code1, s.Code2, s.Code3, {}};
        TWalk walk(seed++, s.Price, 0.0001, 0.012, 9000);
        double openInterest = 30000;
        for (TDateTime day : days) {
            double o, h, l, c, v;
            walk.Step(o, h, l, c, v);
            openInterest = std::clamp(std::round(openInterest * std::exp(0.02 * walk.Normal())), 100.0, 65000.0);
            const auto u16 = [](double x) { return uint16_t(std::clamp(std::round(x), 1.0, 65535.0)); };
            out.Bars.push_back({day, u16(o), u16(h), u16(l), u16(c), u16(v), u16(openInterest)});
        }
        series.push_back(std::move(out));
    }
    WriteCSIFolder(folder, series);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_data <folder>\n");
        return 2;
    }
    const std::string root = IncludeTrailingPathDelimiter(argv[1]);
    try {
        CheckIdentFolder(root);
        WriteMetaStock(root + "MetaStock");
        WriteCSI(root + "CSI");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_sample_data: %s\n", e.what());
        return 1;
    }
    std::printf("Sample data written to %sMetaStock and %sCSI\n", root.c_str(), root.c_str());
    return 0;
}
