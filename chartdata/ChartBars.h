#pragma once
// Bar arithmetic of the chart data source: the stamp of the bar a date falls
// in, the comparison of two dates' periods, and trading-session windows.
#include "chart/ChartTypes.h"
#include "platform/DateTime.h"

// The stamp of the bar that holds Date. Intraday bars are stamped with the
// end of their interval, counted in whole intervals from midnight (the last
// slot of a day that the interval does not divide ends at midnight); daily to
// yearly bars with the day; ticks keep their date.
TDateTime RoundBarDate(TChartPeriodicity Periodicity, int Interval, TDateTime Date);

// -1, 0 or 1 as the period of A lies before, on or after the period of B.
// Ticks compare their indexes: every tick is a period of its own.
int ComparePeriods(int IndexA, int IndexB, TChartPeriodicity Periodicity, TDateTime DateA, TDateTime DateB,
    int Interval);

// The start of the period that Date lies in, for rebuilding bars from Date:
// the Sunday of its week, the first of its month; -1 (everything) for
// quarters and years; Date itself otherwise.
TDateTime AlignPeriodStart(TChartPeriodicity Periodicity, TDateTime Date);

// Minute M of the day inside the session Start..Finish (minutes); equal
// bounds accept every minute, Start > Finish wraps over midnight.
bool InSessionWindow(int M, int Start, int Finish);
