#pragma once
// The texts of the back-test report's grid pages (summary, trades,
// analysis, win/loss, the period pages and settings) and the period
// analysis the period graphs share, computed from a strategy's positions,
// its per-bar items and its price series' dates and closes.
//
// Every division guarded by the report shows "N/A" when its divisor is 0;
// loss and drawdown divisors are taken as magnitudes, so a ratio against a
// loss keeps the sign of its dividend.
#include "base/VdfTypes.h"
#include "chart/StrategyReport.h"
#include "indicators/strategy/Strategy.h"

#include <QStringList>
#include <vector>

// One row of a report grid. Level 0 is a section (a top-level row), 1 a
// sub-heading inside a section, 2 a plain row under the nearest heading.
struct TReportRow {
    int Level = 2;
    QStringList Cells;
};
using TReportRows = std::vector<TReportRow>;

// One period of the period analysis; the gross figures are NaN while no
// winning (losing) segment fell into the period.
struct TPeriodResult {
    TDateTime PeriodStart = 0;
    double NetProfit = 0;
    double GrossProfit = 0;
    double GrossLoss = 0;
    int TradeCount = 0, WinCount = 0, LossCount = 0;
};
using TPeriodResults = std::vector<TPeriodResult>;

enum TReportPeriod { rpDaily, rpWeekly, rpMonthly, rpYearly };

// Weeks start on Monday; a Sunday belongs to the week of the next day.
TDateTime GetPeriodStart(TReportPeriod Kind, TDateTime Date);
TDateTime GetNextPeriodStart(TReportPeriod Kind, TDateTime PeriodStart);

// What the report reads of a strategy. The arrays are borrowed: they must
// outlive the object.
struct TReportInput {
    const TPositions* Positions = nullptr;
    const std::vector<TStrategyBarData>* BarsData = nullptr;
    const TDateTimeArray* Dates = nullptr;
    const TDoubleArray* Closes = nullptr;
    TPriceScale PriceScale = psAsIs;
    double InitialAmount = 100;
    double PercentInMarket = 0;
};

// The input of a strategy (empty arrays when it has no price series).
TReportInput ReportInputOf(const TStrategy& Strategy);

class TStrategyReportPages {
public:
    explicit TStrategyReportPages(const TReportInput& Input);

    // "%12.Nf" with N by the price scale.
    QString Money(double Value) const;

    TReportRows Summary() const;
    // Two rows per position, eight cells each.
    TReportRows Trades() const;
    TReportRows Analysis() const;
    TReportRows WinLoss() const;
    TPeriodResults BuildPeriods(TReportPeriod Kind) const;
    // Six cells a row: period, net profit, % gain, profit factor, trades,
    // % profitable.
    TReportRows PeriodPage(TReportPeriod Kind) const;

    static constexpr int DisplayPeriods = 10000;
    static constexpr double ReportCapital = 100.0;

private:
    double Mark(const TStrategyPosition& P, int Bar) const;

    TReportInput FIn;
    TStrategyFigures FFigures;
};

// The "Settings" page: the report constants, the price series and the
// strategy's rules with their strategy parameters.
TReportRows SettingsPage(const TStrategy& Strategy);

// The label of a monthly period: month and year as two digits each around
// the locale's date separator.
QString MonthLabel(TDateTime PeriodStart);
