#pragma once
// Bars of the local feed's sample data grouped here, independently of the
// chart data source, to check the bars a chart shows.
#include "chartdata/DataFeedChartDataSource.h"
#include "tests/chartdata/ChartFeeds.h"
#include "tests/feedkit/NullListener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace sample {

struct TBar {
    TDateTime Date;
    double Open, High, Low, Close, Volume;
};

// The feed's raw bars of one identifier.
struct TRawBars : TNullListener {
    std::vector<THistoryData> Bars;
    void ReceiveHistory(IDataFeed*, const char*, const THistoryData& Data) override { Bars.push_back(Data); }
};

inline std::vector<THistoryData> RawBars(const std::string& Ident, uint8_t Periodicity, int Interval)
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

inline int Minute(TDateTime D)
{
    return static_cast<int>(std::lround((D - std::floor(D)) * 1440));
}

// Groups the raw bars by calendar: weeks from Sunday, months, or slots of
// Interval minutes from midnight stamped with the slot's end (midnight at
// the latest); a group's date is its last bar's.
inline std::vector<TBar> Reference(const std::vector<THistoryData>& Raw, TChartPeriodicity P, int Interval)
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
inline std::vector<TBar> TickReference(const std::vector<THistoryData>& Raw)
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

inline void ExpectSameBars(const std::vector<TBar>& Got, const std::vector<TBar>& Want)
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

} // namespace sample
