// Bar stamps, period comparison and session windows of the chart data source.
#include "chartdata/ChartBars.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TDateTime At(int Y, int M, int D, int H = 0, int Min = 0) { return EncodeDate(Y, M, D) + EncodeTime(H, Min, 0, 0); }

} // namespace

TEST(ChartBars, IntradayStampsFallOnIntervalEnds)
{
    const TDateTime Day = EncodeDate(2024, 3, 4);
    struct {
        int Interval;
        TDateTime Date;
        TDateTime Stamp;
    } Cases[] = {
        // Intervals that divide a day: the stamps of the division by slots a day.
        {5, At(2024, 3, 4, 9, 30), At(2024, 3, 4, 9, 30)}, // a boundary keeps its value
        {5, At(2024, 3, 4, 9, 31), At(2024, 3, 4, 9, 35)},
        {5, At(2024, 3, 4, 9, 34), At(2024, 3, 4, 9, 35)},
        {60, At(2024, 3, 4, 23, 1), Day + 1},
        {1, At(2024, 3, 4, 9, 31), At(2024, 3, 4, 9, 31)},
        // Intervals that do not: whole intervals from midnight, the last slot
        // ending at midnight.
        {7, At(2024, 3, 4, 0, 1), At(2024, 3, 4, 0, 7)},
        {7, At(2024, 3, 4, 0, 7), At(2024, 3, 4, 0, 7)},
        {7, At(2024, 3, 4, 0, 8), At(2024, 3, 4, 0, 14)},
        {7, At(2024, 3, 4, 23, 58), Day + 1}, // 1435 .. 1442 is cut at midnight
        {100, At(2024, 3, 4, 9, 30), At(2024, 3, 4, 10, 0)}, // 570 -> 600
        {100, At(2024, 3, 4, 23, 30), Day + 1},              // 1410 -> 1440, not 1500
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Interval);
        EXPECT_NEAR(RoundBarDate(cpIntraday, C.Interval, C.Date), C.Stamp, 1e-9);
    }
    // Where the interval divides a day the stamp is the division's exactly.
    for (int Interval : {1, 2, 3, 5, 10, 15, 30, 60, 120, 240, 1440})
        for (int Minute = 0; Minute < 1440; Minute += 7) {
            const TDateTime D = Day + Minute / 1440.0 + 1e-7;
            const int N = 1440 / Interval;
            EXPECT_EQ(RoundBarDate(cpIntraday, Interval, D), std::trunc(D * N + 0.9999) / N);
        }
    EXPECT_EQ(RoundBarDate(cpTicks, 0, Day + 0.123), Day + 0.123);
    EXPECT_EQ(RoundBarDate(cpIntraday, 0, Day + 0.123), Day + 0.123);
    EXPECT_EQ(RoundBarDate(cpWeekly, 0, Day + 0.75), Day);
}

TEST(ChartBars, PeriodsCompare)
{
    struct {
        TChartPeriodicity P;
        int Interval;
        TDateTime A, B;
        int Result;
    } Cases[] = {
        {cpDaily, 0, At(2024, 3, 4, 9), At(2024, 3, 4, 17), 0},
        {cpDaily, 0, At(2024, 3, 4), At(2024, 3, 5), -1},
        {cpWeekly, 0, At(2024, 3, 3), At(2024, 3, 9), 0}, // Sunday and Saturday of one week
        {cpWeekly, 0, At(2024, 3, 9), At(2024, 3, 10), -1},
        {cpMonthly, 0, At(2024, 3, 31), At(2024, 4, 1), -1},
        {cpQuarterly, 0, At(2024, 1, 5), At(2024, 3, 31), 0},
        {cpQuarterly, 0, At(2024, 4, 1), At(2024, 3, 31), 1},
        {cpYearly, 0, At(2024, 1, 1), At(2024, 12, 31), 0},
        {cpIntraday, 5, At(2024, 3, 4, 9, 30), At(2024, 3, 4, 9, 34), 0},
        {cpIntraday, 5, At(2024, 3, 4, 9, 34), At(2024, 3, 4, 9, 35), -1},
        {cpIntraday, 7, At(2024, 3, 4, 9, 34), At(2024, 3, 4, 9, 40), 0}, // 574 .. 580: slot 82
        {cpIntraday, 0, At(2024, 3, 4, 9, 34), At(2024, 3, 4, 9, 35), -1},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.P);
        EXPECT_EQ(ComparePeriods(0, 0, C.P, C.A, C.B, C.Interval), C.Result);
    }
    EXPECT_EQ(ComparePeriods(3, 4, cpTicks, 1, 1, 0), -1); // every tick is its own period
}

TEST(ChartBars, RebuiltWeeksAndMonthsStartAtTheirFirstDay)
{
    EXPECT_EQ(AlignPeriodStart(cpWeekly, At(2024, 3, 6, 12)), At(2024, 3, 3)); // Wednesday -> Sunday
    EXPECT_EQ(AlignPeriodStart(cpWeekly, At(2024, 3, 3)), At(2024, 3, 3));
    EXPECT_EQ(AlignPeriodStart(cpWeekly, At(2024, 3, 9)), At(2024, 3, 3)); // Saturday
    EXPECT_EQ(AlignPeriodStart(cpMonthly, At(2024, 3, 20)), At(2024, 3, 1));
    EXPECT_EQ(AlignPeriodStart(cpQuarterly, At(2024, 3, 20)), -1);
    EXPECT_EQ(AlignPeriodStart(cpDaily, At(2024, 3, 20, 5)), At(2024, 3, 20, 5));
}

TEST(ChartBars, SessionWindows)
{
    struct {
        int M, Start, Finish;
        bool In;
    } Cases[] = {
        {1200, 1080, 300, true}, {200, 1080, 300, true}, {600, 1080, 300, false},
        {600, 570, 960, true},   {570, 570, 960, false}, {777, 100, 100, true},
        // A whole-day session: ticks within half a minute of midnight stay.
        {0, 0, 1440, true},      {1440, 0, 1440, true},  {720, 0, 1440, true},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(InSessionWindow(C.M, C.Start, C.Finish), C.In) << C.M << " " << C.Start << " " << C.Finish;
}
