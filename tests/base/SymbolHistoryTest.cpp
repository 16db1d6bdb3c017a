/*
 * Checks how a price history is compressed into longer periods. Each source bar is mapped to a
 * period key; the first bar of a period gives the open, the last one in source order gives the
 * close, high and low are extremes and volumes are added up. Fixed tables pin the keys for
 * intraday and calendar periods, and a generated history compares bulk compression with placing
 * bars singly. The rest covers large histories, compression into the source itself and the
 * container operations.
 */
#include "base/SymbolHistory.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TDateTime At(int y, int m, int d, int h = 0, int mi = 0, int s = 0)
{
    return EncodeDateTime(y, m, d, h, mi, s, 0);
}

struct Bar {
    TDateTime Date;
    double Open, High, Low, Close, Volume;
};

void ExpectBars(const TSymbolHistory& h, const std::vector<Bar>& bars, const char* why)
{
    // A wrong count leaves this helper at once, so the loop never asks for a bar that is not
    // there. The calling test still goes on.
    ASSERT_EQ(h.Count(), int(bars.size())) << why;
    for (size_t i = 0; i < bars.size(); ++i) {
        const TSymbolHistoryItem& it = h.Items(int(i));
        const Bar& b = bars[i];
        EXPECT_EQ(it.Date, b.Date) << why << " bar " << i;
        EXPECT_EQ(it.Open, b.Open) << why << " bar " << i;
        EXPECT_EQ(it.High, b.High) << why << " bar " << i;
        EXPECT_EQ(it.Low, b.Low) << why << " bar " << i;
        EXPECT_EQ(it.Close, b.Close) << why << " bar " << i;
        EXPECT_EQ(it.Volume, b.Volume) << why << " bar " << i;
        // Compression does not carry open interest over: sources with 7 in that field still give
        // 0.
        EXPECT_EQ(it.OpenInterest, 0) << why << " bar " << i;
    }
}

// Returns the same static object each time, so a result must be used before the next call. The
// reuse is also a check: bars left from the previous compression would make the count wrong.
TSymbolHistory& Compressed(const TSymbolHistory& src, uint8_t periodType, uint16_t interval = 0)
{
    static TSymbolHistory dest;
    dest.PeriodType = periodType;
    dest.Interval = interval;
    src.CompressTo(dest);
    return dest;
}

} // namespace

TEST(SymbolHistory, IntradayPeriodsEndOnTheInterval)
{
    TSymbolHistory src;
    src.AddBar(At(2026, 3, 2, 9, 59, 0), 10, 11, 9, 10.5, 100, 7);
    src.AddBar(At(2026, 3, 2, 10, 0, 0), 10.5, 12, 10, 11, 50, 7); // on the boundary: the 10:00 bar
    src.AddBar(At(2026, 3, 2, 10, 0, 1), 11, 11.5, 8, 9, 25, 7);   // one second on: the 10:15 bar
    src.AddBar(At(2026, 3, 2, 10, 14, 0), 9, 13, 9, 12, 5, 7);
    src.AddBar(At(2026, 3, 2, 23, 50, 0), 1, 2, 1, 2, 1, 7); // ends at midnight of the next day
    src.AddBar(At(2026, 3, 2, 10, 5, 0), 3, 14, 9, 3, 2, 7); // late: back into the 10:15 bar
    // The first two bars share the key 10:00: volume 100 + 50 = 150, close 11. The late 10:05 bar
    // comes last in the source, so its 3 becomes the close of the 10:15 period although a 10:14
    // bar exists; the volume there is 25 + 5 + 2 = 32.
    ExpectBars(Compressed(src, 1, 15),
               {{At(2026, 3, 2, 10, 0), 10, 12, 9, 11, 150},
                {At(2026, 3, 2, 10, 15), 11, 14, 8, 3, 32},
                {At(2026, 3, 3), 1, 2, 1, 2, 1}},
               "15 minutes");
}

TEST(SymbolHistory, CalendarPeriods)
{
    TSymbolHistory src;
    // Sunday 2026-03-01 to Saturday 2026-03-07 is one week; 03-08 starts the next.
    src.AddBar(At(2026, 3, 1, 10), 5, 6, 4, 5.5, 10, 0);
    src.AddBar(At(2026, 3, 1, 15), 5.5, 8, 5, 7, 20, 0);
    src.AddBar(At(2026, 3, 7, 16), 7, 7.5, 3, 4, 30, 0);
    src.AddBar(At(2026, 3, 8, 9), 4, 4.5, 3.5, 4.2, 40, 0);
    src.AddBar(At(2026, 3, 31, 9), 4.2, 9, 4, 8, 50, 0);
    src.AddBar(At(2026, 4, 1, 9), 8, 8.5, 7, 7.5, 60, 0);
    src.AddBar(At(2026, 12, 31, 23, 59, 59), 7.5, 7.6, 7.4, 7.45, 70, 0);
    src.AddBar(At(2027, 1, 1, 0), 7.45, 7.5, 7, 7.1, 80, 0);

    ExpectBars(Compressed(src, hpDaily),
               {{At(2026, 3, 1), 5, 8, 4, 7, 30},
                {At(2026, 3, 7), 7, 7.5, 3, 4, 30},
                {At(2026, 3, 8), 4, 4.5, 3.5, 4.2, 40},
                {At(2026, 3, 31), 4.2, 9, 4, 8, 50},
                {At(2026, 4, 1), 8, 8.5, 7, 7.5, 60},
                {At(2026, 12, 31), 7.5, 7.6, 7.4, 7.45, 70},
                {At(2027, 1, 1), 7.45, 7.5, 7, 7.1, 80}},
               "daily");
    // A week is keyed by its first day, unlike the month, quarter and year below, which are keyed
    // by their last. Thursday 2026-12-31 and Friday 2027-01-01 both fall under Sunday 12-27: 70 +
    // 80 = 150.
    ExpectBars(Compressed(src, hpWeekly),
               {{At(2026, 3, 1), 5, 8, 3, 4, 60},
                {At(2026, 3, 8), 4, 4.5, 3.5, 4.2, 40},
                {At(2026, 3, 29), 4.2, 9, 4, 7.5, 110},
                {At(2026, 12, 27), 7.5, 7.6, 7, 7.1, 150}},
               "weekly: Sunday keys, a week across the new year");
    // Months without bars get no entry, so April is followed directly by December.
    ExpectBars(Compressed(src, hpMonthly),
               {{At(2026, 3, 31), 5, 9, 3, 8, 150},
                {At(2026, 4, 30), 8, 8.5, 7, 7.5, 60},
                {At(2026, 12, 31), 7.5, 7.6, 7.4, 7.45, 70},
                {At(2027, 1, 31), 7.45, 7.5, 7, 7.1, 80}},
               "monthly: last days");
    ExpectBars(Compressed(src, hpQuarterly),
               {{At(2026, 3, 31), 5, 9, 3, 8, 150},
                {At(2026, 6, 30), 8, 8.5, 7, 7.5, 60},
                {At(2026, 12, 31), 7.5, 7.6, 7.4, 7.45, 70},
                {At(2027, 3, 31), 7.45, 7.5, 7, 7.1, 80}},
               "quarterly");
    ExpectBars(Compressed(src, hpYearly),
               {{At(2026, 12, 31), 5, 9, 3, 7.45, 280}, {At(2027, 12, 31), 7.45, 7.5, 7, 7.1, 80}}, "yearly");
}

TEST(SymbolHistory, PeriodsComeInOrderOfFirstAppearance)
{
    TSymbolHistory src;
    src.AddBar(At(2026, 3, 3, 12), 1, 1, 1, 1, 1, 0);
    src.AddBar(At(2026, 3, 2, 12), 2, 2, 2, 2, 1, 0);
    src.AddBar(At(2026, 3, 3, 13), 3, 4, 0.5, 3, 1, 0); // back to the first day
    // The third bar joins the entry at index 0 instead of opening a new one: high 4, low 0.5,
    // volume 2. The result is thus not sorted by date when the source is not.
    ExpectBars(Compressed(src, hpDaily), {{At(2026, 3, 3), 1, 4, 0.5, 3, 2}, {At(2026, 3, 2), 2, 2, 2, 2, 1}},
               "revisited");
    // As is: equal dates merge, others stay.
    ExpectBars(Compressed(src, hpAsIs),
               {{At(2026, 3, 3, 12), 1, 1, 1, 1, 1},
                {At(2026, 3, 2, 12), 2, 2, 2, 2, 1},
                {At(2026, 3, 3, 13), 3, 4, 0.5, 3, 1}},
               "as is");
}

TEST(SymbolHistory, LargeHistoryAndCompressionIntoItself)
{
    TSymbolHistory src(1, 1);
    const TDateTime start = At(2026, 1, 4); // a Sunday
    for (int i = 0; i < 200000; ++i)        // a page-allocated index
        src.AddBar(start + i / 1440.0, 1, 2 + i % 7, 0.5, 1.5, 1, 0);
    TSymbolHistory weekly(hpWeekly);
    src.CompressTo(weekly);
    // 200000 / 1440 is 138.9 days, or 19.8 weeks, and the unfinished week counts as the twentieth.
    ASSERT_EQ(weekly.Count(), 20); // 138.9 days
    EXPECT_EQ(weekly.Items(0).Date, start);
    EXPECT_EQ(weekly.Items(0).Volume, 7 * 1440);
    // The high runs from 2 to 2 + 6 within every seven bars.
    EXPECT_EQ(weekly.Items(0).High, 8);
    src.PeriodType = hpDaily;
    // Source and destination are one object here, so the bars must be read before the results
    // replace them.
    src.CompressTo(src);
    EXPECT_EQ(src.Count(), 139);
    // The last day is partial: 200000 - 198720 = 1280 bars.
    EXPECT_EQ(src.Items(138).Volume, 200000 - 138 * 1440);
}

TEST(SymbolHistory, AddAssignReverseClear)
{
    TSymbolHistory a;
    // Add fills in only the date and returns a reference for the rest; fields not set stay 0.
    TSymbolHistoryItem& first = a.Add(1);
    first.Close = 5;
    for (int i = 2; i <= 100; ++i)
        a.AddBar(i, i, i, i, i, i, i);
    EXPECT_EQ(&first, &a.Items(0)); // adding keeps items in place
    EXPECT_EQ(first.Open, 0);
    TSymbolHistory b(hpDaily);
    b.AddBar(9, 9, 9, 9, 9, 9, 9);
    // The bar that b already held is replaced, giving 100 items and not 101, while b keeps its own
    // period type.
    b.Assign(a);
    ASSERT_EQ(b.Count(), 100);
    EXPECT_EQ(b.Items(99).OpenInterest, 100);
    EXPECT_EQ(b.PeriodType, hpDaily);
    b.Reverse();
    EXPECT_EQ(b.Items(0).Date, 100);
    EXPECT_EQ(b.Items(99).Close, 5);
    EXPECT_THROW(b.Items(100), std::out_of_range);
    b.Clear();
    EXPECT_EQ(b.Count(), 0);
}

// Bars near every edge (exact boundaries, a fraction of a millisecond off,
// midnight, out of order) land where a bar-by-bar placement puts them.
TEST(SymbolHistory, CompressionMatchesPlacingEachBarOnItsOwn)
{
    TSymbolHistory src;
    // A fixed seed gives the same bars on every run. The shift takes the high bits, because the
    // low bits of such a generator repeat after short cycles.
    uint64_t x = 12345;
    const auto next = [&](uint64_t n) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        return (x >> 33) % n;
    };
    // Seconds added to whole minutes. 0.0004 is 0.4 ms, and 59.9996 lies 0.4 ms short of the next
    // minute.
    const double offsets[] = {0, 0.0004, -0.0004, 0.4, 59.9996, 30};
    TDateTime t = At(2026, 3, 2, 23, 0);
    for (int i = 0; i < 4000; ++i) {
        // About one step in ten goes back by 0 to 39 minutes, the others forward by 1 to 3, so
        // periods are revisited.
        t += (next(10) == 0 ? -double(next(40)) : double(next(3) + 1)) / MinsPerDay;
        const TDateTime date = t + offsets[next(6)] / SecsPerDay;
        src.AddBar(date, double(i), double(i % 97), -double(i % 89), double(i % 7), double(i % 13 + 1), 0);
    }
    struct TCase {
        uint8_t period;
        uint16_t interval;
    } cases[] = {{1, 15}, {1, 1}, {1, 60}, {hpDaily, 0}, {hpWeekly, 0}};
    for (const TCase& c : cases) {
        // The reference: every bar placed by its own key, periods in order of first appearance.
        std::vector<Bar> expected;
        std::map<TDateTime, size_t> where;
        for (int i = 0; i < src.Count(); ++i) {
            const TSymbolHistoryItem& s = src.Items(i);
            TSymbolHistory one(c.period, c.interval), placed;
            one.AddBar(s.Date, s.Open, s.High, s.Low, s.Close, s.Volume, 0);
            placed.PeriodType = c.period;
            placed.Interval = c.interval;
            // A history of one bar compresses to one item, whose date is that bar's key. The
            // reference therefore shows that bulk and single placement agree; the fixed tables
            // above check the keys themselves.
            one.CompressTo(placed);
            const TDateTime key = placed.Items(0).Date;
            // Keys are compared as exact values, so every bar of a period must give the very same
            // date.
            auto it = where.find(key);
            if (it == where.end()) {
                where[key] = expected.size();
                expected.push_back({key, s.Open, s.High, s.Low, s.Close, s.Volume});
                continue;
            }
            Bar& b = expected[it->second];
            b.Close = s.Close;
            b.High = std::max(b.High, s.High);
            b.Low = std::min(b.Low, s.Low);
            b.Volume += s.Volume;
        }
        // The temporary label lives until the whole call ends, so its c_str() stays valid inside
        // it.
        ExpectBars(Compressed(src, c.period, c.interval), expected,
                   ("period " + std::to_string(c.period) + " interval " + std::to_string(c.interval)).c_str());
    }
}
