/*
 * Checks the storage behind the activity profile: ticks by time, half-hour bars and the sorted
 * list of prices. A tick added with true as its first argument also creates or widens a bar, while
 * one added with false only enters the tick list. Prices.Rebuild then gathers the prices of bars
 * and ticks and links each price back to them, so the tests read Prices only after that call.
 * Small cases with worked numbers come first; the last test compares the storage with plain linear
 * walks on random data.
 */
#include "marketui/ActivityProfileStorage.h"

#include "base/Conversions.h"
#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The day is fixed, so the cases differ only in their time of day.
TDateTime At(int h, int m, int s = 0)
{
    return EncodeDateTime(2026, 12, 15, h, m, s, 0);
}

// The linear walk the sorted search must agree with.
int LinearFind(const std::vector<double>& keys, TAPSFindMode mode, double value)
{
    int i = 0;
    // With keys 10, 20, 20, 30 and the value 20, fmLastBelow gives 0, fmEqual gives 1 (the first
    // of the equals) and fmFirstAbove gives 3.
    switch (mode) {
    case fmLastBelow:
        // The walk stops at the first key that is not below the value, so the result is -1 for an
        // empty list or when no key is below, and the last index when all are.
        while (i < int(keys.size()) && keys[size_t(i)] < value)
            ++i;
        return i - 1;
    case fmEqual:
        for (; i < int(keys.size()); ++i)
            if (keys[size_t(i)] == value)
                return i;
        return -1;
    case fmFirstAbove:
        for (; i < int(keys.size()); ++i)
            if (keys[size_t(i)] > value)
                return i;
        return -1;
    }
    return -1;
}

// The keys are copied in the storage's own order and not sorted here, so an ordering mistake in
// the storage shows up in the comparisons.
template <class C, class K> std::vector<double> Keys(const C& c, K key)
{
    std::vector<double> keys;
    for (int i = 0; i < c.Count(); ++i)
        keys.push_back(key(*c.GetItem(i)));
    return keys;
}

} // namespace

TEST(ActivityProfileStorage, TradesGoToTheBarEndingAtOrAfterThem)
{
    const struct {
        const char* why;
        TDateTime trade;
        TDateTime barEnd;
    } cases[] = {
        {"on the boundary: the bar ending there", At(10, 30, 0), At(10, 30)},
        {"one second later: the next bar", At(10, 30, 1), At(11, 0)},
        {"inside an interval", At(10, 12, 45), At(10, 30)},
    };
    for (const auto& c : cases) {
        // A new storage for each case makes the single expected bar the work of that case's trade
        // alone.
        TActivityProfileStorage s;
        s.Ticks.AddTick(true, c.trade, 100, 1);
        ASSERT_EQ(s.Bars.Count(), 1) << c.why;
        EXPECT_EQ(DateTimeToSeconds(s.Bars.GetItem(0)->DateTime), DateTimeToSeconds(c.barEnd)) << c.why;
    }
}

TEST(ActivityProfileStorage, OneTickPerSecondKeepsTheLastPriceAndTheVolumeSum)
{
    TActivityProfileStorage s;
    s.Ticks.AddTick(false, At(10, 0, 5), 100.25, 300);
    // The same second as the tick before: the price 100.50 replaces 100.25 and the volumes add up
    // to 300 + 200 = 500.
    s.Ticks.AddTick(false, At(10, 0, 5), 100.50, 200);
    ASSERT_EQ(s.Ticks.Count(), 1);
    EXPECT_EQ(s.Ticks.GetItem(0)->Price, 100.50);
    EXPECT_EQ(s.Ticks.GetItem(0)->Volume, 500);
    EXPECT_EQ(s.Bars.Count(), 0) << "history ticks build no bars";
}

TEST(ActivityProfileStorage, BarsAreCreatedAndWidenedOnlyWhenNeeded)
{
    TActivityProfileStorage s;
    s.Bars.AddBar(At(10, 0), 100, 101);
    s.Bars.AddBar(At(11, 0), 100, 101);
    // The flag is cleared after the setup, so the checks below see only what later calls do to it.
    s.Bars.Modified = false;

    TAPSBar* again = s.Bars.AddBar(At(10, 0, 30), 50, 200);
    EXPECT_EQ(again, s.Bars.GetItem(0)) << "the key is cut to the minute";
    EXPECT_EQ(again->Low, 100);
    EXPECT_EQ(again->High, 101);
    EXPECT_FALSE(s.Bars.Modified);

    // 9:50 belongs to the bar ending at 10:00, whose range is 100 to 101, so 100.5 changes
    // nothing.
    s.Ticks.AddTick(true, At(9, 50), 100.5, 1);
    EXPECT_FALSE(s.Bars.Modified) << "inside the range";
    s.Ticks.AddTick(true, At(9, 55), 101.5, 1);
    EXPECT_TRUE(s.Bars.Modified) << "outside the range";
    EXPECT_EQ(s.Bars.GetItem(0)->High, 101.5);

    s.Bars.Modified = false;
    // 10:20 goes to a bar ending at 10:30, which is inserted between the two existing ones and
    // starts with its low and high both at the trade's 99.
    s.Ticks.AddTick(true, At(10, 20), 99, 1);
    ASSERT_EQ(s.Bars.Count(), 3) << "a missing bar between two is created";
    EXPECT_EQ(DateTimeToSeconds(s.Bars.GetItem(1)->DateTime), DateTimeToSeconds(At(10, 30)));
    EXPECT_EQ(s.Bars.GetItem(1)->Low, 99);
    EXPECT_EQ(s.Bars.GetItem(1)->High, 99);
    EXPECT_TRUE(s.Bars.Modified);
}

TEST(ActivityProfileStorage, RebuildCrossListsBarsAndTicksByPrice)
{
    TActivityProfileStorage s;
    s.Bars.AddBar(At(10, 0), 100.00, 101.00);
    // Ticks added with false leave the bar at 100 to 101, which is why 99.75 ends up with no bar.
    s.Ticks.AddTick(false, At(9, 40), 100.25, 10);
    s.Ticks.AddTick(false, At(9, 41), 99.75, 20);
    s.Ticks.AddTick(false, At(9, 42), 100.25, 5);
    s.Prices.Rebuild();
    ASSERT_EQ(Keys(s.Prices, [](const TAPSPrice& p) { return p.Price; }),
              (std::vector<double>{99.75, 100.00, 100.25, 101.00}));
    EXPECT_TRUE(s.Prices.GetItem(0)->Bars.empty()) << "a tick price outside every bar";
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(s.Prices.GetItem(i)->Bars, std::vector<TAPSBar*>{s.Bars.GetItem(0)});
    EXPECT_EQ(s.Prices.GetItem(2)->Ticks, (std::vector<TAPSTick*>{s.Ticks.GetItem(0), s.Ticks.GetItem(2)}));
    EXPECT_EQ(s.Prices.Find(fmLastBelow, 99.75), -1);
    EXPECT_EQ(s.Prices.Find(fmFirstAbove, 101.00), -1);
}

// The sorted storage answers exactly what the linear walks answer, for
// searches and for the cross lists, on random trades.
TEST(ActivityProfileStorage, SortedStorageGivesTheLinearResults)
{
    // The fixed seed repeats the same trades on each run, so a failing round can be reproduced.
    std::mt19937 random(53);
    for (int round = 0; round < 20; ++round) {
        TActivityProfileStorage s;
        // The trades fall on 41 prices from 100 to 110 in quarter steps, so many ticks share a
        // price. Quarters and eighths are exact in binary, which lets prices be compared with ==.
        std::uniform_int_distribution<int> second(0, 3 * SecsPerDay), cents(0, 40), volume(1, 500);
        const int trades = 200 + round * 40;
        for (int i = 0; i < trades; ++i) {
            const TDateTime t = SecondsToDateTime(int64_t(EncodeDate(2026, 12, 10)) * SecsPerDay + second(random));
            s.Ticks.AddTick(round % 2 == 0, t, 100 + cents(random) * 0.25, volume(random));
        }
        // Even rounds get their bars from the trades; odd rounds add them directly, with ranges up
        // to 5 wide that may overlap.
        if (round % 2)
            for (int i = 0; i < 30; ++i) {
                const double low = 100 + cents(random) * 0.25;
                s.Bars.AddBar(EncodeDate(2026, 12, 10) + second(random) / double(SecsPerDay), low,
                              low + cents(random) * 0.125);
            }
        s.Prices.Rebuild();

        const auto tickKeys = Keys(s.Ticks, [](const TAPSTick& t) { return t.DateTime; });
        const auto barKeys = Keys(s.Bars, [](const TAPSBar& b) { return b.DateTime; });
        const auto priceKeys = Keys(s.Prices, [](const TAPSPrice& p) { return p.Price; });
        ASSERT_TRUE(std::is_sorted(tickKeys.begin(), tickKeys.end()));
        for (TAPSFindMode mode : {fmLastBelow, fmEqual, fmFirstAbove})
            for (int i = 0; i < 50; ++i) {
                // The probes run from 99.5, below the lowest price, to 111.5, and every fifth step
                // can hit a stored price.
                const double price = 99.5 + cents(random) * 0.3;
                ASSERT_EQ(s.Prices.Find(mode, price), LinearFind(priceKeys, mode, price));
                // Odd turns probe a key that is stored, so fmEqual has something to find; even
                // turns take a random time within the three days.
                const double probe = i % 2 ? tickKeys[size_t(i) % tickKeys.size()]
                                           : EncodeDate(2026, 12, 10) + second(random) / double(SecsPerDay);
                ASSERT_EQ(s.Ticks.Find(mode, probe), LinearFind(tickKeys, mode, probe));
                ASSERT_EQ(s.Bars.Find(mode, probe), LinearFind(barKeys, mode, probe));
            }

        // The linear rebuild: AddPrice in bar then tick order, then Collect.
        std::vector<double> linear;
        auto add = [&](double p) {
            if (LinearFind(linear, fmEqual, p) >= 0)
                return;
            // Inserting before the first greater price keeps the list sorted: 100.5 added to 100,
            // 101 goes in at index 1.
            const int above = LinearFind(linear, fmFirstAbove, p);
            linear.insert(above < 0 ? linear.end() : linear.begin() + above, p);
        };
        for (int i = 0; i < s.Bars.Count(); ++i) {
            add(s.Bars.GetItem(i)->Low);
            add(s.Bars.GetItem(i)->High);
        }
        for (int i = 0; i < s.Ticks.Count(); ++i)
            add(s.Ticks.GetItem(i)->Price);
        ASSERT_EQ(priceKeys, linear);
        for (int i = 0; i < s.Prices.Count(); ++i) {
            // A separate price collects its bars and ticks from the whole storage, and its lists
            // must hold the same pointers in the same order as those Rebuild made.
            TAPSPrice copy;
            copy.Price = s.Prices.GetItem(i)->Price;
            copy.CollectBars(s);
            copy.CollectTicks(s);
            ASSERT_EQ(s.Prices.GetItem(i)->Bars, copy.Bars);
            ASSERT_EQ(s.Prices.GetItem(i)->Ticks, copy.Ticks);
        }
    }
}
