// make_sample_data <folder>: writes sample market data for the local feed:
// <folder>/MetaStock, a MetaStock folder written with the feed's own writer
// (daily symbols over twelve years; intraday 5-minute and 1-minute bars and
// ticks that agree with the daily bars of their days), and
// <folder>/CSI, a small CSI folder. Prices follow a seeded random walk, so
// every run writes the same data.
#include "localfeed/storage/CSIWriter.h"
#include "localfeed/storage/LocalRequests.h"
#include "localfeed/storage/MetaStockCodec.h"
#include "localfeed/storage/MetaStockStorage.h"
#include "localfeed/storage/SymbolRecords.h"

#include "platform/DateTime.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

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

double Cents(double v)
{
    return std::round(v * 100.0) / 100.0;
}

// A new record dated day (and time, for intraday files) with the prices in
// cents, the volume and the open interest.
localfeed::TSymbolRecord& AddBar(localfeed::TSymbolRecords& records, TDateTime day, double open, double high,
                                 double low, double close, double volume, double openInterest)
{
    localfeed::TSymbolRecord& r = records.Add();
    r.SetDate(DateOf(day));
    if (records.HasField(localfeed::rfTime))
        r.SetTime(TimeOf(day));
    if (records.HasField(localfeed::rfOpen))
        r.SetOpen(Cents(open));
    if (records.HasField(localfeed::rfHigh))
        r.SetHigh(Cents(high));
    if (records.HasField(localfeed::rfLow))
        r.SetLow(Cents(low));
    r.SetClose(Cents(close));
    r.SetVolume(int64_t(volume));
    if (records.HasField(localfeed::rfOpenInt))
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

struct TDailyBar {
    double Open, High, Low, Close, Volume;
};
// The daily bars of a symbol by day, which its intraday bars and ticks
// follow.
using TDailyBars = std::map<TDateTime, TDailyBar>;

TDailyBars AddDaily(localfeed::TMetaStockStorage& storage, const std::string& symbol, const std::string& description,
                    uint64_t seed, double price, const std::vector<TDateTime>& days)
{
    localfeed::TSymbol& entry = storage.Symbols().Add(symbol, localfeed::mpDaily, 0, 7);
    entry.SetDescription(description);
    localfeed::TSymbolRecords& records = entry.Records();
    TWalk walk(seed, price, 0.0003, 0.016, 2.0e6);
    double openInterest = 50000;
    TDailyBars bars;
    for (TDateTime day : days) {
        double o, h, l, c, v;
        walk.Step(o, h, l, c, v);
        openInterest = std::max(1000.0, std::round(openInterest * std::exp(0.02 * walk.Normal())));
        v = double(float(v)); // as the file stores it, so that intraday volumes add up to it
        AddBar(records, day, o, h, l, c, v, openInterest);
        bars[day] = {Cents(o), Cents(h), Cents(l), Cents(c), v};
    }
    return bars;
}

// A path of count + 1 prices through one day that starts at the day's open,
// ends at its close, touches its high and its low and stays between them.
std::vector<double> DayPath(std::mt19937_64& random, const TDailyBar& day, int count)
{
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> path(static_cast<size_t>(count) + 1);
    // A random walk bent to end at the close.
    std::vector<double> walk(path.size(), 0.0);
    for (size_t i = 1; i < walk.size(); ++i)
        walk[i] = walk[i - 1] + normal(random);
    for (size_t i = 0; i < path.size(); ++i) {
        const double t = double(i) / count;
        path[i] = day.Open + (day.Close - day.Open) * t + (walk[i] - walk.back() * t) * (day.High - day.Low) / 8;
    }
    // The high and the low at two inner points (or at an end that holds them).
    if (count >= 3) {
        std::uniform_int_distribution<int> inner(1, count - 1);
        const int hi = inner(random);
        int lo = inner(random);
        if (lo == hi)
            lo = hi == 1 ? 2 : hi - 1;
        path[size_t(hi)] = day.High;
        path[size_t(lo)] = day.Low;
    }
    for (double& p : path)
        p = Cents(std::clamp(p, day.Low, day.High));
    path.front() = day.Open;
    path.back() = day.Close;
    return path;
}

// Splits total into count whole parts of random size.
std::vector<double> SplitVolume(std::mt19937_64& random, double total, int count, double lot)
{
    std::uniform_real_distribution<double> weight(0.2, 1.0);
    std::vector<double> w(static_cast<size_t>(count));
    double sum = 0;
    for (double& x : w)
        sum += x = weight(random);
    std::vector<double> parts(static_cast<size_t>(count));
    double left = std::floor(total / lot);
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        parts[i] = std::min(left, std::floor(std::floor(total / lot) * w[i] / sum));
        left -= parts[i];
    }
    parts.back() = left;
    for (double& p : parts)
        p *= lot;
    parts.back() += total - std::floor(total / lot) * lot;
    return parts;
}

// Intraday bars that agree with the daily bars: the day's first open and last
// close, its highest high and lowest low, and its volume summed.
void AddIntraday(localfeed::TMetaStockStorage& storage, const std::string& symbol, const std::string& description,
                 uint64_t seed, const TDailyBars& daily, const std::vector<TDateTime>& days, int interval)
{
    localfeed::TSymbol& entry = storage.Symbols().Add(symbol, localfeed::mpIntraday, uint8_t(interval), 8);
    entry.SetDescription(description);
    localfeed::TSymbolRecords& records = entry.Records();
    std::mt19937_64 random(seed);
    double openInterest = 20000;
    const int first = 9 * 60 + 30, last = 16 * 60;
    const int count = (last - first) / interval;
    for (TDateTime day : days) {
        const TDailyBar& d = daily.at(day);
        const std::vector<double> path = DayPath(random, d, count);
        const std::vector<double> volume = SplitVolume(random, d.Volume, count, 1);
        for (int i = 0; i < count; ++i) {
            // Each bar runs between two points of the path, so that the
            // points at the day's high and low are some bar's high and low.
            const double o = path[size_t(i)], c = path[size_t(i) + 1];
            const double h = std::max(o, c), l = std::min(o, c);
            openInterest =
                std::max(500.0, std::round(openInterest * std::exp(0.002 * std::normal_distribution<>()(random))));
            const int minute = first + i * interval;
            AddBar(records, day + EncodeTime(minute / 60, minute % 60, 0, 0), o, h, l, c, volume[size_t(i)],
                   openInterest);
        }
    }
    entry.SetFirstTime(records.TimeAt(0));
    entry.SetLastTime(records.TimeAt(records.Count() - 1));
}

// Ticks: date, time (with seconds), price and volume; each day's ticks open
// at the daily open, close at its close, reach its high and low, and their
// volumes add up to the day's. They are written in the eight-field layout of
// the other intraday files (open, high, low and close all the trade's
// price), which every reader of the format reads the same way.
void AddTicks(localfeed::TMetaStockStorage& storage, const std::string& symbol, const std::string& description,
              uint64_t seed, const TDailyBars& daily, const std::vector<TDateTime>& days)
{
    localfeed::TSymbol& entry = storage.Symbols().Add(symbol, localfeed::mpIntraday, 0, 8);
    entry.SetDescription(description);
    localfeed::TSymbolRecords& records = entry.Records();
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<int> gap(5, 90);
    for (TDateTime day : days) {
        std::vector<int> seconds;
        for (int second = 9 * 3600 + 30 * 60; second < 16 * 3600; second += gap(random))
            seconds.push_back(second);
        const TDailyBar& d = daily.at(day);
        const std::vector<double> path = DayPath(random, d, int(seconds.size()) - 1);
        const std::vector<double> volume = SplitVolume(random, d.Volume, int(seconds.size()), 100);
        for (size_t i = 0; i < seconds.size(); ++i) {
            const int s = seconds[i];
            AddBar(records, day + EncodeTime(s / 3600, s / 60 % 60, s % 60, 0), path[i], path[i], path[i], path[i],
                   volume[i], 0);
        }
    }
    entry.SetFirstTime(records.TimeAt(0));
    entry.SetLastTime(records.TimeAt(records.Count() - 1));
}

void WriteMetaStock(const std::string& folder)
{
    localfeed::TMetaStockStorage::CreateFolder(folder);
    localfeed::TMetaStockStorage storage;
    storage.SetDirectory(folder);
    storage.ReadOnly = false;
    storage.AutoSort = false; // bars are written in date order
    storage.Open();

    const std::vector<TDateTime> years = TradingDays(EncodeDate(2013, 1, 2), EncodeDate(2024, 12, 31));
    const TDailyBars orva = AddDaily(storage, "ORVA", "Orvala Industries", 11, 42.0, years);
    AddDaily(storage, "KSTR", "Kestrel Mining Corporation", 12, 18.5, years);
    AddDaily(storage, "BLWT", "Bluewater Utilities", 13, 65.0, years);
    AddDaily(storage, "NRTH", "Northwind Airlines", 14, 27.0, years);
    const TDailyBars index = AddDaily(storage, "IDX500", "Composite 500 Index", 15, 1450.0, years);

    const std::vector<TDateTime> month = TradingDays(EncodeDate(2024, 12, 2), EncodeDate(2024, 12, 31));
    AddIntraday(storage, "ORVA", "Orvala Industries", 21, orva, month, 5);
    AddIntraday(storage, "IDX500", "Composite 500 Index", 22, index, month, 1);
    const std::vector<TDateTime> twoDays = TradingDays(EncodeDate(2024, 12, 30), EncodeDate(2024, 12, 31));
    AddTicks(storage, "ORVA", "Orvala Industries", 31, orva, twoDays);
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
    std::vector<localfeed::TCSISeries> series;
    uint64_t seed = 41;
    for (const TSpec& s : specs) {
        localfeed::TCSISeries out{s.Name, s.Code1, s.Code2, s.Code3, {}};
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
    localfeed::WriteCSIFolder(folder, series);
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
        localfeed::CheckIdentFolder(root);
        WriteMetaStock(root + "MetaStock");
        WriteCSI(root + "CSI");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_sample_data: %s\n", e.what());
        return 1;
    }
    std::printf("Sample data written to %sMetaStock and %sCSI\n", root.c_str(), root.c_str());
    return 0;
}
