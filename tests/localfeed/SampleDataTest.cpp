// The sample data: its intraday bars and ticks agree with the daily bars of
// the same days.
#include "SampleData.h"

#include "localfeed/storage/MetaStockCodec.h"
#include "localfeed/storage/MetaStockStorage.h"
#include "localfeed/storage/SymbolRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace localfeed::test {

namespace {

// The starting values suit an empty day: the infinities give way to the first high and low, and
// NaN stays visible if no bar sets the open or close.
struct TDay {
    double Open = NAN, High = -INFINITY, Low = INFINITY, Close = NAN;
    int64_t Volume = 0;
    int Bars = 0;
};

// The bars of an entry summed up by day.
std::map<TDateTime, TDay> Days(TSymbol& entry)
{
    std::map<TDateTime, TDay> days;
    TSymbolRecords& records = entry.Records();
    // One test of the open field decides for open, high and low together. Entries without it, such
    // as ticks, use the close for all three.
    const bool hasOHL = records.HasField(rfOpen);
    for (int i = 0; i < records.Count(); ++i) {
        TSymbolRecord& r = records.Items(i);
        // The lookup creates a fresh TDay for a date not seen before.
        TDay& d = days[r.Date()];
        const double close = r.Close();
        // The count is compared before it grows, so only a day's first record sets the open. The
        // close is overwritten each time, so records must be in time order within a day.
        if (d.Bars++ == 0)
            d.Open = hasOHL ? r.Open() : close;
        d.High = std::max(d.High, hasOHL ? r.High() : close);
        d.Low = std::min(d.Low, hasOHL ? r.Low() : close);
        d.Close = close;
        d.Volume += r.Volume();
    }
    return days;
}

TEST(SampleData, IntradayBarsAndTicksAgreeWithTheDailyBars)
{
    TMetaStockStorage storage;
    storage.SetDirectory(SampleMetaStock());
    storage.Open();
    TSymbols& s = storage.Symbols();
    struct {
        const char* Symbol;
        int Interval;
        size_t Days;
    } cases[] = {{"ORVA", 5, 22}, {"IDX500", 1, 22}, {"ORVA", 0, 2}};
    // Interval 0 selects the ticks. Days is the number of distinct dates the intraday entry must
    // cover.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Symbol) + " " + std::to_string(c.Interval));
        const int daily = s.IndexOf(c.Symbol, mpDaily, 0);
        const int intraday = s.IndexOf(c.Symbol, mpIntraday, uint8_t(c.Interval));
        // IndexOf() gives -1 when nothing matches, which must not reach Items().
        ASSERT_GE(daily, 0);
        ASSERT_GE(intraday, 0);
        const auto days = Days(s.Items(daily));
        const auto parts = Days(s.Items(intraday));
        EXPECT_EQ(parts.size(), c.Days);
        for (const auto& [date, p] : parts) {
            SCOPED_TRACE(date);
            // Stops here if the daily entry lacks the date, because at() below would throw.
            ASSERT_EQ(days.count(date), 1u);
            const TDay& d = days.at(date);
            EXPECT_EQ(p.Open, d.Open);
            EXPECT_EQ(p.High, d.High);
            EXPECT_EQ(p.Low, d.Low);
            EXPECT_EQ(p.Close, d.Close);
            EXPECT_EQ(p.Volume, d.Volume);
            // Guards against a day of only a few bars, which could match the daily bar without
            // testing the summing.
            EXPECT_GT(p.Bars, 50);
        }
    }
}

} // namespace

} // namespace localfeed::test
