// Dates of a chart window in a display zone other than GMT: the range the
// chart asks for comes back unchanged, however often it asks again, and the
// bars shown are those of that range in the display zone; trading sessions
// in the exchange's time through its daylight saving.
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chartui/ChartForm.h"
#include "chartdata/DataFeedChartDataSource.h"
#include "tests/chartdata/ChartFeeds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace {

const TDateTime Dec1 = EncodeDate(2026, 12, 1);
const double Hour = 1.0 / 24;

// Hourly bars stamped every GMT hour from Dec 1 01:00 to Dec 5 00:00, or
// daily bars Dec 1 to 5.
std::vector<TDateTime> DecemberStamps(bool Daily)
{
    std::vector<TDateTime> Out;
    for (int K = 0; K < (Daily ? 5 : 96); ++K)
        Out.push_back(Daily ? Dec1 + K : Dec1 + (K + 1) * Hour);
    return Out;
}

} // namespace

TEST(ChartWindow, KeepsItsDateRangeInEveryDisplayZone)
{
    TestApplication();
    TStampsFeed Feed;
    struct {
        int Zone;
        double Offset; // hours east of GMT
        TChartPeriodicity Periodicity;
        int Interval;
    } Cases[] = {
        {1000, 0, cpIntraday, 60}, {260, 10, cpIntraday, 60}, {45, -5, cpIntraday, 60},
        {1000, 0, cpDaily, 0},     {260, 10, cpDaily, 0},     {45, -5, cpDaily, 0},
    };
    for (const auto& C : Cases) {
        const bool Daily = C.Periodicity == cpDaily;
        SCOPED_TRACE("zone " + std::to_string(C.Zone) + (Daily ? " daily" : " hourly"));
        // Each case is a session of its own: the last case's trade is gone.
        TChartDataBuffer::ForgetTrades();
        TfrmChart W;
        W.setAttribute(Qt::WA_DeleteOnClose, false);
        Feed.Stamps = DecemberStamps(Daily);
        W.Chart()->SetTimeZone(C.Zone);
        W.OpenSymbol(GUIDToString(Feed.Ident()), "XYZ", C.Periodicity, C.Interval);
        TMainChart* M = W.MainChart();
        TDataFeedChartDataSource* S = W.MainDataSource();
        // Half past midnight keeps every hourly stamp off the range's ends;
        // a daily range is whole days.
        const TDateTime First = Daily ? Dec1 + 1 : Dec1 + 1 + Hour / 2;
        const TDateTime Last = First + 7;
        // Hourly bars are shown at their GMT hour moved into the zone; days stay.
        std::vector<TDateTime> Expected;
        for (TDateTime D : Feed.Stamps) {
            const TDateTime Shown = Daily ? D : D + C.Offset * Hour;
            if (Shown >= First && Shown <= Last)
                Expected.push_back(Shown);
        }

        M->LoadHistory(false, false, 0, First, Last, C.Periodicity, C.Interval, M->Sessions());
        // Reloads, as a periodicity switch or a refresh makes them, ask again
        // with the dates the data source handed back.
        for (int Round = 0; Round < 4; ++Round) {
            SCOPED_TRACE("request " + std::to_string(Round + 1));
            if (Round > 0)
                M->RequestData(true);
            S->DrainNotices();
            EXPECT_EQ(M->LoadedFirst(), First);
            EXPECT_EQ(M->LoadedLast(), Last);
            EXPECT_EQ(S->GetDataFirstDate(), First);
            ASSERT_EQ(M->GetBarCount(), static_cast<int>(Expected.size()));
            EXPECT_NEAR(M->GetDate(0), Expected.front(), 1e-9);
            EXPECT_NEAR(M->GetDate(M->GetBarCount() - 1), Expected.back(), 1e-9);
        }

        // A trade after the last bar: a new hour, or the last day followed.
        const int Count = M->GetBarCount();
        Feed.DispatchTick("XYZ", Trade(Dec1 + 4 + Hour / 3, 99, 7));
        S->DrainNotices();
        EXPECT_EQ(M->LoadedFirst(), First);
        ASSERT_EQ(M->GetBarCount(), Daily ? Count : Count + 1);
        const int L = M->GetBarCount() - 1;
        EXPECT_NEAR(M->GetDate(L), Daily ? Dec1 + 4 : Dec1 + 4 + (1 + C.Offset) * Hour, 1e-9);
        EXPECT_EQ(M->GetValue(L, 3), 99) << "the close follows the trade";
        EXPECT_EQ(M->GetValue(L, 4), Daily ? 107 : 7);

        // Another display zone shows the same instants: the same hourly bars.
        W.Chart()->SetTimeZone(C.Zone == 1000 ? 45 : 1000);
        S->DrainNotices();
        EXPECT_EQ(M->GetBarCount(), Count + (Daily ? 0 : 1));
    }
}

// Sessions are kept in the exchange's time, which moves against GMT with
// daylight saving: a July day shows the same exchange hours as a January day.
TEST(DataFeedChartDataSource, SessionsFollowTheExchangesDaylightSaving)
{
    TestApplication();
    TStampsFeed Feed;
    Feed.Info.TimeZone = 35;       // the exchange keeps US Eastern time
    Feed.Info.Session1Start = 570; // 9:30
    Feed.Info.Session1End = 960;   // 16:00
    Feed.Info.Session1Days = 0x3E; // Monday to Friday
    Feed.Info.HistoryInterval = 60;
    // Two Mondays, GMT 5 hours ahead of the exchange in winter, 4 in summer.
    const TDateTime Winter = EncodeDate(2027, 1, 11), Summer = EncodeDate(2027, 7, 12);
    for (TDateTime Day : {Winter, Summer})
        for (int H = 1; H <= 24; ++H)
            Feed.Stamps.push_back(Day + H * Hour);

    TDataFeedChartDataSource S;
    S.SetTimeZone(1000);
    S.RequestHistory(GUIDToString(Feed.Ident()), "XYZ", false, 1000, 0, 65535, cpIntraday, 60, false);
    std::vector<int> WinterHours, SummerHours; // exchange hours of the bars shown
    S.EnumBars(
        false, cpIntraday, -1,
        [&](TDateTime D, double, double, double, double, double, double) {
            const bool IsWinter = D < Summer;
            const int GmtHour = static_cast<int>(std::lround((D - std::floor(D)) * 24));
            (IsWinter ? WinterHours : SummerHours).push_back(GmtHour - (IsWinter ? 5 : 4));
        },
        60);
    EXPECT_FALSE(WinterHours.empty());
    EXPECT_EQ(WinterHours.front(), 10) << "the bar of 9:00 to 10:00 holds the opening";
    EXPECT_EQ(SummerHours, WinterHours);
}

// A chart showing all of its symbol's bars moved to another display zone
// shows each bar once, at its time in the new zone.
TEST(ChartWindow, ChangingTheDisplayZoneMovesEveryBar)
{
    TestApplication();
    TStampsFeed Feed;
    Feed.Stamps = DecemberStamps(false);
    for (const auto& [From, To, Hours] :
         {std::tuple{1000, 260, 10}, std::tuple{45, 1000, 5}, std::tuple{260, 45, -15}}) {
        SCOPED_TRACE(std::to_string(From) + " to " + std::to_string(To));
        TfrmChart W;
        W.setAttribute(Qt::WA_DeleteOnClose, false);
        W.Chart()->SetTimeZone(From);
        W.OpenSymbol(GUIDToString(Feed.Ident()), "XYZ", cpIntraday, 60);
        W.MainDataSource()->DrainNotices();
        TMainChart* M = W.MainChart();
        std::vector<TDateTime> Before;
        for (int I = 0; I < M->GetBarCount(); ++I)
            Before.push_back(M->GetDate(I));
        ASSERT_EQ(Before.size(), Feed.Stamps.size());
        W.Chart()->SetTimeZone(To);
        W.MainDataSource()->DrainNotices();
        ASSERT_EQ(M->GetBarCount(), static_cast<int>(Before.size()));
        for (int I = 0; I < M->GetBarCount(); ++I)
            EXPECT_NEAR(M->GetDate(I), Before[I] + Hours * Hour, 1e-9) << I;
    }
}
