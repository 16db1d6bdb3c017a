// The chart data source over the local feed's sample data: history loaded
// synchronously through the feed, compressed to every periodicity a chart
// offers, and checked against bars grouped here from the feed's raw answer.
#include "chartui/DataFeedChartDataSource.h"
#include "tests/chartui/ChartFeeds.h"
#include "tests/feedkit/NullListener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace {

struct TBar {
    TDateTime Date;
    double Open, High, Low, Close, Volume;
};

// The feed's raw bars of one identifier.
struct TRawBars : TNullListener {
    std::vector<THistoryData> Bars;
    void ReceiveHistory(IDataFeed*, const char*, const THistoryData& Data) override { Bars.push_back(Data); }
};

std::vector<THistoryData> RawBars(const std::string& Ident, uint8_t Periodicity, int Interval)
{
    TRawBars R;
    THistoryParams P{};
    P.Periodicity = Periodicity;
    P.Interval = Interval;
    P.RangeKind = rkLastCount;
    P.Count = 1000000;
    TLocalFeed::Instance().Feed->RequestHistory(&R, Ident.c_str(), P);
    return R.Bars;
}

int Minute(TDateTime D) { return static_cast<int>(std::lround((D - std::floor(D)) * 1440)); }

// Groups the raw bars by calendar: weeks from Sunday, months, or slots of
// Interval minutes from midnight stamped with the slot's end (midnight at
// the latest); a group's date is its last bar's.
std::vector<TBar> Reference(const std::vector<THistoryData>& Raw, TChartPeriodicity P, int Interval)
{
    std::vector<TBar> Out;
    double Key = NAN;
    for (const THistoryData& R : Raw) {
        const double Day = std::floor(R.DateTime);
        int Y, M, D;
        DecodeDate(R.DateTime, Y, M, D);
        double K = Day;
        TDateTime Stamp = Day;
        if (P == cpWeekly)
            K = Day - (DayOfWeek(R.DateTime) - 1);
        else if (P == cpMonthly)
            K = Y * 12 + M;
        else if (P == cpIntraday) {
            K = Day * 10000 + Minute(R.DateTime) / Interval;
            const int End = std::min((Minute(R.DateTime) + Interval - 1) / Interval * Interval, 1440);
            Stamp = Day + End / 1440.0;
        }
        if (K == Key) {
            TBar& B = Out.back();
            B.Date = Stamp;
            const double High = R.High, Low = R.Low; // the record is packed
            B.High = std::max(B.High, High);
            B.Low = std::min(B.Low, Low);
            B.Close = R.Close;
            B.Volume += static_cast<double>(R.Volume);
        } else {
            Out.push_back({Stamp, R.Open, R.High, R.Low, R.Close, static_cast<double>(R.Volume)});
            Key = K;
        }
    }
    return Out;
}

// Ticks are bars of their own; equal times are spread 10 ms apart and a
// missing open is the tick's price.
std::vector<TBar> TickReference(const std::vector<THistoryData>& Raw)
{
    std::vector<TBar> Out;
    for (const THistoryData& R : Raw) {
        TDateTime Date = R.DateTime;
        if (!Out.empty() && Date <= Out.back().Date)
            Date = Out.back().Date + 1 / 8640000.0;
        Out.push_back({Date, R.Close, R.Close, R.Close, R.Close, static_cast<double>(R.Volume)});
    }
    return Out;
}

std::vector<TBar> Enumerate(TDataFeedChartDataSource& S, TChartPeriodicity P, int Interval, TDateTime From = -1)
{
    std::vector<TBar> Out;
    S.EnumBars(false, P, From,
        [&](TDateTime D, double O, double C, double H, double L, double V, double) {
            Out.push_back({D, O, H, L, C, V});
        },
        Interval);
    return Out;
}

void ExpectSameBars(const std::vector<TBar>& Got, const std::vector<TBar>& Want)
{
    ASSERT_EQ(Got.size(), Want.size());
    for (size_t I = 0; I < Got.size(); ++I) {
        SCOPED_TRACE(I);
        EXPECT_NEAR(Got[I].Date, Want[I].Date, 1e-8);
        EXPECT_DOUBLE_EQ(Got[I].Open, Want[I].Open);
        EXPECT_DOUBLE_EQ(Got[I].High, Want[I].High);
        EXPECT_DOUBLE_EQ(Got[I].Low, Want[I].Low);
        EXPECT_DOUBLE_EQ(Got[I].Close, Want[I].Close);
        EXPECT_DOUBLE_EQ(Got[I].Volume, Want[I].Volume);
        if (::testing::Test::HasFailure())
            return;
    }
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
        const std::vector<THistoryData> Raw = RawBars(Ident, C.RawPeriodicity, C.RawInterval);
        ASSERT_GT(Raw.size(), 20u);

        TDataFeedChartDataSource S;
        S.SetTimeZone(1000);
        S.RequestHistory(Feed.Provider(), Ident, false, 1000000, 0, 65535, C.Periodicity, C.RequestInterval, false);
        // The local feed answers inside the request.
        EXPECT_EQ(S.GetDataState(), 1);
        EXPECT_TRUE(S.GetSymbolFound());
        EXPECT_TRUE(S.Live());
        const std::vector<TBar> Want =
            C.Periodicity == cpTicks ? TickReference(Raw) : Reference(Raw, C.Periodicity, C.Interval);
        ExpectSameBars(Enumerate(S, C.Periodicity, C.Interval), Want);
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
    const std::vector<THistoryData> Raw = RawBars(Ident, hpDaily, 0);
    for (TChartPeriodicity P : {cpWeekly, cpMonthly}) {
        SCOPED_TRACE(P);
        TDataFeedChartDataSource S;
        S.SetTimeZone(1000);
        S.RequestHistory(Feed.Provider(), Ident, false, 1000000, 0, 65535, P, 0, false);
        const std::vector<TBar> All = Enumerate(S, P, 0);
        ASSERT_GT(All.size(), 10u);
        // A date in the middle of the sixth-last period, after its first bar.
        const TBar& Whole = All[All.size() - 6];
        const TDateTime From = std::floor(Whole.Date) - 1;
        const std::vector<TBar> Rebuilt = Enumerate(S, P, 0, From);
        ASSERT_EQ(Rebuilt.size(), 6u);
        ExpectSameBars(Rebuilt, std::vector<TBar>(All.end() - 6, All.end()));
    }
}
