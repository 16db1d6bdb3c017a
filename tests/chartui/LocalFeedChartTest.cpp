// The chart data source over the local feed's sample data: history loaded
// synchronously through the feed, compressed to every periodicity a chart
// offers, and checked against bars grouped here from the feed's raw answer.
#include "tests/chartui/SampleBars.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace {

std::vector<sample::TBar> Enumerate(TDataFeedChartDataSource& S, TChartPeriodicity P, int Interval, TDateTime From = -1)
{
    std::vector<sample::TBar> Out;
    S.EnumBars(false, P, From,
        [&](TDateTime D, double O, double C, double H, double L, double V, double) {
            Out.push_back({D, O, H, L, C, V});
        },
        Interval);
    return Out;
}

} // namespace

TEST(LocalFeedChart, EveryPeriodicityMatchesBarsGroupedFromTheSameData)
{
    TLocalFeed& Feed = TLocalFeed::Instance();
    struct {
        const char* Ident;
        uint8_t RawPeriodicity;
        int RawInterval;
        TChartPeriodicity Periodicity;
        int RequestInterval; // what the chart asks of the feed
        int Interval;        // what it shows
    } Cases[] = {
        {"ORVA|2|0", hpDaily, 0, cpDaily, 0, 0},
        {"ORVA|2|0", hpDaily, 0, cpWeekly, 0, 0},
        {"ORVA|2|0", hpDaily, 0, cpMonthly, 0, 0},
        {"IDX500|1|1", hpIntraday, 1, cpIntraday, 1, 1},
        {"IDX500|1|1", hpIntraday, 1, cpIntraday, 1, 5},
        {"IDX500|1|1", hpIntraday, 1, cpIntraday, 1, 7},
        {"IDX500|1|1", hpIntraday, 1, cpIntraday, 1, 100},
        {"ORVA|1|5", hpIntraday, 5, cpIntraday, 5, 5},
        {"ORVA|1|0", hpIntraday, 0, cpTicks, 0, 0},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(C.Ident) + " periodicity " + std::to_string(C.Periodicity) + " interval " +
                     std::to_string(C.Interval));
        const std::string Ident = Feed.Ident(C.Ident);
        const std::vector<THistoryData> Raw = sample::RawBars(Ident, C.RawPeriodicity, C.RawInterval);
        ASSERT_GT(Raw.size(), 20u);

        TDataFeedChartDataSource S;
        S.SetTimeZone(1000);
        S.RequestHistory(Feed.Provider(), Ident, false, 1000000, 0, 65535, C.Periodicity, C.RequestInterval, false);
        // The local feed answers inside the request.
        EXPECT_EQ(S.GetDataState(), 1);
        EXPECT_TRUE(S.GetSymbolFound());
        EXPECT_TRUE(S.Live());
        const std::vector<sample::TBar> Want =
            C.Periodicity == cpTicks ? sample::TickReference(Raw) : sample::Reference(Raw, C.Periodicity, C.Interval);
        sample::ExpectSameBars(Enumerate(S, C.Periodicity, C.Interval), Want);
        if (C.Periodicity == cpIntraday && C.Interval > C.RequestInterval) {
            EXPECT_LT(Want.size(), Raw.size());
        }
    }
}

// A week or month rebuilt from a date mid-period starts with the period's
// first bar, so the rebuilt bar equals the whole one.
TEST(LocalFeedChart, RebuiltWeeksAndMonthsAreWhole)
{
    TLocalFeed& Feed = TLocalFeed::Instance();
    const std::string Ident = Feed.Ident("ORVA|2|0");
    const std::vector<THistoryData> Raw = sample::RawBars(Ident, hpDaily, 0);
    for (TChartPeriodicity P : {cpWeekly, cpMonthly}) {
        SCOPED_TRACE(P);
        TDataFeedChartDataSource S;
        S.SetTimeZone(1000);
        S.RequestHistory(Feed.Provider(), Ident, false, 1000000, 0, 65535, P, 0, false);
        const std::vector<sample::TBar> All = Enumerate(S, P, 0);
        ASSERT_GT(All.size(), 10u);
        // A date in the middle of the sixth-last period, after its first bar.
        const sample::TBar& Whole = All[All.size() - 6];
        const TDateTime From = std::floor(Whole.Date) - 1;
        const std::vector<sample::TBar> Rebuilt = Enumerate(S, P, 0, From);
        ASSERT_EQ(Rebuilt.size(), 6u);
        sample::ExpectSameBars(Rebuilt, std::vector<sample::TBar>(All.end() - 6, All.end()));
    }
}
