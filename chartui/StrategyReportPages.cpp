/*
 * Turns a strategy's positions, per-bar records and price series into the text rows of its
 * back-test report. ReportInputOf collects pointers to that data, and TStrategyReportPages builds
 * its trade figures from the positions once, so that its page methods can read both without
 * changing them. The yearly, monthly, weekly and daily pages share PeriodPage, which formats what
 * BuildPeriods gets by marking closed positions to each bar's close. Settings rows come straight
 * from the strategy and its rules. Because the input holds pointers, the strategy and its price
 * series must stay alive and unchanged while pages are built from it.
 */
#include "chartui/StrategyReportPages.h"

#include "chart/ChartDataSource.h"
#include "chart/ChartRoutines.h"
#include "chart/MainChart.h"
#include "indicators/studies/IndicatorParams.h"
#include "platform/Numeric.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

// "N/A" stands for a quotient that has no divisor or for data that is absent; the dash below marks
// a figure the page does not work out, including the exit figures of an open trade.
const QString NotAvailable = QStringLiteral("N/A");
const QString NotComputed = QString(QChar(0x2014));

QString Percent(double Value)
{
    // Value is already in percent, so callers multiply fractions by 100 first: 0.125 has to arrive
    // as 12.5 to read "12.50%".
    return QString::asprintf("%3.2f%%", Value);
}

QString Ratio(double Value)
{
    return QString::asprintf("%3.2f", Value);
}

QString Integer(int Value)
{
    return QString::number(Value);
}

// A value shown as the grid shows a bare floating-point number, to 12
// significant digits so that binary noise stays out of sight.
QString Plain(double Value)
{
    // 0.1 + 0.2 shows as 0.3 here. The 'g' format also drops trailing zeros and changes to
    // exponent notation for very large or very small values.
    return QString::number(Value, 'g', 12);
}

// Dividend / Divisor through Format, "N/A" when the divisor is 0.
template <class F> QString Divided(double Dividend, double Divisor, F Format, double Scale = 1)
{
    // The test is for exactly 0, so a NaN divisor still reaches Format. Scale is applied after the
    // division: 50 / 200 with a Scale of 100 gives 25 for Percent.
    return Divisor == 0 ? NotAvailable : Format(Dividend / Divisor * Scale);
}

QString Span(const char* Format, double Plus, double Minus)
{
    // The formats pad the first number on the left and the second on the right, so trimming the
    // ends removes both paddings. With "%12.4f/%-12.4f", 1.5 and -0.5 become "1.5000/-0.5000".
    return QString::asprintf(Format, Plus, Minus).trimmed();
}

QString DateSeparator()
{
    // The separator is the first character of the locale's short date pattern that is not a
    // letter: "dd.MM.yyyy" gives a full stop. A pattern made of letters alone falls back to the
    // slash.
    const QString f = QLocale().dateFormat(QLocale::ShortFormat);
    for (QChar c : f)
        if (!c.isLetter())
            return QString(c);
    return QStringLiteral("/");
}

QString DateText(TDateTime Date, const QString& Separator)
{
    // The separator goes inside single quotes so that toString copies it literally instead of
    // reading it as part of the pattern. One arg call replaces both %1 marks.
    return DateTimeToQDateTime(Date).toString(QStringLiteral("dd'%1'MM'%1'yyyy").arg(Separator));
}

QString ShortDate(TDateTime Date)
{
    return QLocale().toString(DateTimeToQDateTime(Date).date(), QLocale::ShortFormat);
}

// The leading number is the row's level: 0 for a section title, 1 for a heading inside a section
// and 2 for a line of figures.
TReportRow Section(const QString& Caption)
{
    return {0, {Caption}};
}

TReportRow Heading(const QString& Caption)
{
    return {1, {Caption}};
}

// The right-hand pair may be left out; its two cells are then empty, so the row still has four
// cells like its neighbours.
TReportRow Row(const QString& LeftCaption, const QString& LeftValue, const QString& RightCaption = {},
               const QString& RightValue = {})
{
    return {2, {LeftCaption, LeftValue, RightCaption, RightValue}};
}

TReportRow Empty()
{
    return {2, {QString(), QString(), QString(), QString()}};
}

bool IsSet(double Value)
{
    // NaN means "nothing added yet", which keeps a period without any win or loss apart from one
    // whose sum happens to be 0.
    return !std::isnan(Value);
}

void AddTo(double& Sum, double Value)
{
    // The first real value replaces the NaN, because NaN plus a number would stay NaN. A NaN Value
    // leaves Sum as it was, so sums that are unset can be merged without a check by the caller.
    if (IsSet(Value))
        Sum = IsSet(Sum) ? Sum + Value : Value;
}

// Whether a cell shows a number other than about 0.
bool ShowsFigure(const QString& Cell)
{
    // Money pads its text and Percent adds a sign, so both are stripped before parsing. Text that
    // does not parse, such as "N/A", leaves ok false and counts as no figure.
    bool ok = false;
    const double v = QLocale().toDouble(Cell.trimmed().remove(u'%'), &ok);
    return ok && std::fabs(v) > 0.00001;
}

} // namespace

// Maps a date to the first day of its period, with the time of day removed. Two dates lie in the
// same period exactly when their results are equal, which is how BuildPeriods detects a change of
// period.
TDateTime GetPeriodStart(TReportPeriod Kind, TDateTime Date)
{
    const TDateTime day = DateOf(Date);
    int y, m, d;
    switch (Kind) {
    case rpDaily: return day;
    // With DayOfWeek counting from Sunday as 1, Monday is 2 and stays put, and Friday is 6 and
    // goes back 4 days. Sunday gives -1 and so moves forward one day, into the week that starts on
    // the Monday after it.
    case rpWeekly: return day - (DayOfWeek(day) - 2);
    case rpMonthly: DecodeDate(day, y, m, d); return EncodeDate(y, m, 1);
    case rpYearly: DecodeDate(day, y, m, d); return EncodeDate(y, 1, 1);
    }
    return day;
}

TDateTime GetNextPeriodStart(TReportPeriod Kind, TDateTime PeriodStart)
{
    // The argument is first taken back to its own period start, so any date inside the period
    // works: 15 March with rpMonthly gives 1 April.
    const TDateTime start = GetPeriodStart(Kind, PeriodStart);
    int y, m, d;
    DecodeDate(start, y, m, d);
    switch (Kind) {
    case rpDaily: return start + 1;
    case rpWeekly: return start + 7;
    // December has to roll over to January of the next year, since month 13 is no valid date.
    case rpMonthly: return m == 12 ? EncodeDate(y + 1, 1, 1) : EncodeDate(y, m + 1, 1);
    case rpYearly: return EncodeDate(y + 1, 1, 1);
    }
    return start + 1;
}

QString MonthLabel(TDateTime PeriodStart)
{
    int y, m, d;
    DecodeDate(PeriodStart, y, m, d);
    // Two-digit year: 2023 gives 23 and 1998 gives 98. The remainder taken below keeps years from
    // 2100 on at two digits, so 2105 gives 105 and then "05".
    const int yy = y >= 2000 ? y - 2000 : y - 1900;
    return QString::asprintf("%02d", m) + DateSeparator() + QString::asprintf("%02d", yy % 100);
}

// Fills the input with pointers into the strategy and its price series, copying no arrays. The
// static empty arrays stand in when there is no price series, so Dates and Closes can be
// dereferenced without a null check and simply have size 0.
TReportInput ReportInputOf(const TStrategy& Strategy)
{
    static const TDateTimeArray NoDates;
    static const TDoubleArray NoValues;
    TReportInput in;
    in.Positions = &Strategy.Positions();
    in.BarsData = &Strategy.BarsData();
    const TMainChart* series = Strategy.PriceSeries();
    in.Dates = series ? &series->Data().Dates : &NoDates;
    in.Closes = series ? &series->Data().Close : &NoValues;
    in.PriceScale = Strategy.GetPriceScale();
    in.InitialAmount = Strategy.FInitialAmount;
    in.PercentInMarket = Strategy.GetTimeInMarketPercent();
    return in;
}

// Input.Positions is dereferenced here, so it must not be null.
TStrategyReportPages::TStrategyReportPages(const TReportInput& Input) : FIn(Input), FFigures(*Input.Positions)
{
}

QString TStrategyReportPages::Money(double Value) const
{
    // The price scale picks the number of decimals. The text is right-aligned to 12 characters:
    // 12.5 under ps100th becomes "12.50" with seven spaces before it, so code that parses such a
    // cell has to trim it.
    switch (FIn.PriceScale) {
    case psAsIs: return QString::asprintf("%12.0f", Value);
    case ps10th: return QString::asprintf("%12.1f", Value);
    case ps100th: return QString::asprintf("%12.2f", Value);
    case ps1000th: return QString::asprintf("%12.3f", Value);
    case ps100000th: return QString::asprintf("%12.6f", Value);
    default: return QString::asprintf("%12.4f", Value);
    }
}

TReportRows TStrategyReportPages::Summary() const
{
    static const char* const Titles[] = {"Performance Summary: All Trades ", "Performance Summary: Long Trades ",
                                         "Performance Summary: Short Trades "};
    const TStrategyFigures& f = FFigures;
    TReportRows rows;
    // MaxDrawdown hands back a date through this variable. The summary shows only the amount, so
    // the date is not read.
    TDateTime date = 0;
    // s selects the trades throughout the figure calls: 0 for all, 1 for long and 2 for short, in
    // the order of Titles. In AverageTrade, LargestTrade and similar calls the first argument is 1
    // for winners and 2 for losers.
    for (uint8_t s = 0; s < 3; ++s) {
        const double aw = f.AverageTrade(1, s), al = f.AverageTrade(2, s);
        rows.push_back(Section(QString::fromLatin1(Titles[s])));
        rows.push_back(Empty());
        rows.push_back(
            Row("Total Net Profit", Money(f.NetProfit(s)), "Open position P/L", Money(f.OpenPositionProfit(s))));
        rows.push_back(Row("Gross loss", Money(f.GrossLoss(s)), "Gross profit", Money(f.GrossProfit(s))));
        rows.push_back(Empty());
        rows.push_back(
            Row("Total # of trades", Integer(f.TradeCount(s)), "Percent profitable", Percent(f.PercentProfitable(s))));
        rows.push_back(Row("Number winning trades", Integer(f.TradeCountOfKind(1, s)), "Number losing trades",
                           Integer(f.TradeCountOfKind(2, s))));
        rows.push_back(Empty());
        rows.push_back(Row("Largest winning trade", Money(f.LargestTrade(1, s)), "Largest losing trade",
                           Money(f.LargestTrade(2, s))));
        rows.push_back(Row("Average winning trade", Money(aw), "Average losing trade", Money(al)));
        // The absolute value keeps the ratio positive when the average loss is negative: 300
        // against -150 shows 2.00. Without losing trades the average is expected to serve as the
        // divisor, and a 0 there shows "N/A".
        rows.push_back(Row("Ratio avg win/avg loss", Divided(aw, std::fabs(al), Ratio), "Avg trade (win & loss)",
                           Money(f.AverageTradeProfit(s))));
        rows.push_back(Empty());
        rows.push_back(Row("Max consec winners", Integer(f.MaxConsecutive(1, s)), "Max consec losers",
                           Integer(f.MaxConsecutive(2, s))));
        rows.push_back(Row("Profit factor", Divided(f.GrossProfit(s), std::fabs(f.GrossLoss(s)), Ratio),
                           "Max intraday drawdown", Money(f.MaxDrawdown(s, 0, date))));
        // Separates the three blocks; the last one gets no blank row after it.
        if (s < 2)
            rows.push_back(Empty());
    }
    return rows;
}

// Each position gives two rows of eight cells, the entry above the exit, in the order of the
// positions. An open position keeps its place in the numbering but adds nothing to the running
// total.
TReportRows TStrategyReportPages::Trades() const
{
    TReportRows rows;
    // The running total adds each closed trade's profit as shown, to 4
    // decimals in fixed point, so it carries no binary noise and equals the
    // sum of the profits above it.
    int64_t cp = 0;
    const TPositions& positions = *FIn.Positions;
    for (size_t i = 0; i < positions.size(); ++i) {
        const TStrategyPosition& p = positions[i];
        const bool open = p.ExitDate == 0;
        // Profit in ten-thousandths: 12.34567 becomes 123457 and is shown from 12.3457. The exit
        // row prints this same rounded value, which is what makes the column add up to the total
        // beside it.
        const int64_t profit = Round(p.Profit * 10000);
        if (!open)
            cp += profit;
        TReportRow first{2, QStringList(8, QString())};
        first.Cells[0] = QString::number(i + 1);
        // The dash goes in first, so that cells skipped by the conditions below still show
        // something. Cell 7 of the entry row stays blank.
        for (int c = 1; c <= 6; ++c)
            first.Cells[c] = NotComputed;
        first.Cells[1] = DateText(p.EntryDate, QStringLiteral("."));
        first.Cells[2] = Money(p.EntryPrice);
        // The units the trade bought; the percent is of what they cost.
        const double shares = p.Shares > 0 ? p.Shares : 1;
        if (p.Shares > 0)
            first.Cells[3] = Plain(p.Shares);
        // Return on the cost of the trade: a profit of 50 on 5 units bought at 100 is 50 / 500, or
        // 10.00%. Without a unit count the trade is taken as one unit, and an entry price of 0
        // gives 0 instead of a division by zero.
        if (!open)
            first.Cells[4] = Percent(p.EntryPrice == 0 ? 0 : p.Profit / (p.EntryPrice * shares) * 100);
        first.Cells[5] = Money(p.Runup);
        if (!open)
            first.Cells[6] = Percent(p.EntryEfficiency * 100);
        TReportRow second{2, QStringList(8, QString())};
        second.Cells[0] = open ? QStringLiteral("Open") : p.Side == 1 ? QStringLiteral("Buy") : QStringLiteral("Sell");
        second.Cells[1] = open ? QStringLiteral("Open") : DateText(p.ExitDate, QStringLiteral("."));
        // Same scheme as in the entry row: an open trade keeps the dash in each cell that needs an
        // exit.
        for (int c = 2; c <= 7; ++c)
            second.Cells[c] = NotComputed;
        if (!open) {
            second.Cells[2] = Money(p.ExitPrice);
            second.Cells[3] = Money(profit / 10000.0);
            second.Cells[4] = Money(cp / 10000.0);
            second.Cells[6] = Percent(p.ExitEfficiency * 100);
            second.Cells[7] = Percent(p.TotalEfficiency * 100);
        }
        // Drawdown, like the run-up in the entry row, is shown for open trades too, so it stands
        // outside the condition.
        second.Cells[5] = Money(p.Drawdown);
        rows.push_back(std::move(first));
        rows.push_back(std::move(second));
    }
    return rows;
}

TReportRows TStrategyReportPages::Analysis() const
{
    const TStrategyFigures& f = FFigures;
    const TPositions& positions = *FIn.Positions;
    int count = 0;
    const double np = f.NetProfit(0), gp = f.GrossProfit(0), gl = f.GrossLoss(0);
    // Both parts are rounded to 4 decimals before they are added, so the adjusted net profit is
    // the sum of the rounded parts and not a separately rounded figure.
    const double agp = Round4(f.AdjustedGrossProfit(0)), agl = Round4(f.AdjustedGrossLoss(0));
    const double anp = agp + agl; // the adjusted gross loss is negative
    TDateTime date = 0;
    // Only the size of the drawdown matters where it serves as a divisor below; the Drawdown block
    // further down asks again for the signed value and its date.
    const double mdd = std::fabs(f.MaxDrawdown(0, 0, date));
    const double ad = f.AverageOfField(2, 0);
    const double ll = std::fabs(f.LargestTrade(2, 0));
    const double outliers = f.OutlierProfit(0, count);
    // The "select" net profit is the net profit without the outlier trades of either kind.
    const double snp = np - outliers;
    const double pim = FIn.PercentInMarket;
    const double opp = f.OpenPositionProfit(0);
    const double aw = f.AverageTrade(1, 0), al = f.AverageTrade(2, 0);

    TReportRows rows;
    rows.push_back(Section("Strategy analysis"));
    rows.push_back(Row("Net Profit", Money(np), "Open position P/L", Plain(opp)));
    rows.push_back(Row("Gross profit", Money(gp), "Interest earned", Plain(0)));
    rows.push_back(Row("Gross loss", Money(gl), "Commission paid", Plain(0)));
    rows.push_back(
        Row("Percent profitable", Percent(f.PercentProfitable(0)), "Profit factor", Divided(gp, std::fabs(gl), Ratio)));
    rows.push_back(Row("Ratio avg win/avg loss", Divided(aw, std::fabs(al), Ratio), "Adjusted profit factor",
                       Divided(agp, std::fabs(agl), Ratio)));
    rows.push_back(Row("Annual rate of return", NotComputed, "Sharpe ratio", NotComputed));
    rows.push_back(Row("Return on initial capital", Divided(np, FIn.InitialAmount, Percent, 100),
                       "Return retracemetn ratio", NotComputed));
    rows.push_back(Row("Return on max drawdown", Divided(np, mdd, Percent, 100), "K-Ratio", NotComputed));
    // Select net profit over average drawdown times the percentage of time in the market. For 900,
    // -30 and 50 that is 900 / (30 * 50) * 100 = 60. A drawdown or market time of 0 makes the
    // divisor 0 and shows "N/A".
    rows.push_back(Row("Buy/Hold return", NotComputed, "RINA index",
                       Divided(
                           snp, std::fabs(ad) * pim, [this](double v) { return Money(v); }, 100)));
    const QString cr =
        positions.empty() ? Percent(0) : Divided(std::fabs(positions.front().EntryPrice), np + opp, Percent, 100);
    rows.push_back(Row("Cumulative return", cr, "Percent in the market", Percent(pim)));
    int n = 0;
    rows.push_back(Row("Adjusted net profit", Money(anp), "Select net profit", Money(snp)));
    rows.push_back(Row("Adjusted gross profit", Money(agp), "Select gross profit", Money(gp - f.OutlierProfit(1, n))));
    rows.push_back(Row("Adjusted gross lost", Money(agl), "Select gross lost", Money(gl + f.OutlierProfit(2, n))));

    // In StdDeviation and AverageOfField the first argument names the field: the calls here use 0
    // for the trade's profit, 1 for run-up, 2 for drawdown and 3 to 5 for the efficiencies.
    const double at = f.AverageTrade(0, 0), sd = f.StdDeviation(0, 0, 0);
    rows.push_back(Section("Total trade analysis"));
    rows.push_back(Row("Number of total trades", Integer(f.TradeCount(0))));
    rows.push_back(Row("Average trade", Plain(at), "Avg trade \u00b1 STDEV", Span("%12.4f/%-12.4f", at + sd, at - sd)));
    rows.push_back(Row("Std. deviation", Plain(sd), "Coefficient of variation", Divided(sd, at, Percent, 100)));
    const QString sep = DateSeparator();
    {
        const double ar = f.AverageOfField(1, 0), sr = f.StdDeviation(1, 0, 0);
        TDateTime at_ = 0;
        // MaxRunup fills at_, so it needs a statement of its own before the row is built. Called
        // inside Row's argument list it could run after DateText, as C++ does not fix the order in
        // which arguments are evaluated.
        const double maxRunup = f.MaxRunup(0, at_);
        rows.push_back(Heading("Run-up"));
        rows.push_back(Row("Maximum run-up", Plain(maxRunup), "Max. Run-up date", DateText(at_, sep)));
        rows.push_back(
            Row("Average run-up", Money(ar), "Avg run-up \u00b1 STDEV", Span("%12.4f/%-12.4f", ar + sr, ar - sr)));
        rows.push_back(Row("Std. deviation", Plain(sr), "Coefficient of variation", Divided(sr, ar, Percent, 100)));
    }
    {
        const double sdd = f.StdDeviation(2, 0, 0);
        TDateTime at_ = 0;
        // As with the run-up, the call must finish before at_ is formatted.
        const double maxDrawdown = f.MaxDrawdown(0, 0, at_);
        rows.push_back(Heading("Drawdown"));
        rows.push_back(Row("Maximum drawdown", Plain(maxDrawdown), "Max. Drawdown date", DateText(at_, sep)));
        rows.push_back(Row("Average drawdown", Money(ad), "Avg drawdown \u00b1 STDEV",
                           Span("%12.4f/%-12.4f", ad + sdd, ad - sdd)));
        rows.push_back(
            Row("Std. deviation", Plain(sdd), "Coefficient of variation", Divided(sdd, std::fabs(ad), Percent, 100)));
    }
    rows.push_back(Heading("Reward/Risk ratios"));
    rows.push_back(
        Row("Net profit/Largest loss", Divided(np, ll, Ratio), "Net profit/Max drawdown", Divided(np, mdd, Ratio)));
    rows.push_back(Row("Adj net profit/Largest loss", Divided(anp, ll, Ratio), "Adj net profit/Max drawdown",
                       Divided(anp, mdd, Ratio)));
    rows.push_back(Heading("Outlier trades"));
    static const char* const OutlierCaptions[][2] = {{"Posintive outliers (count)", "Posintive outliers (amount)"},
                                                     {"Negative outliers (count)", "Negative outliers (amount)"},
                                                     {"Total outliers (count)", "Total outliers (amount)"}};
    // In the order of OutlierCaptions: winners, losers, then both together. Changing one table
    // means changing the other.
    static const uint8_t OutlierKinds[] = {1, 2, 0};
    for (int k = 0; k < 3; ++k) {
        int c = 0;
        // c receives the number of outliers and must be set before Integer(c) reads it, so the
        // call is kept out of the Row arguments.
        const double amount = f.OutlierProfit(OutlierKinds[k], c);
        rows.push_back(Row(OutlierCaptions[k][0], Integer(c), OutlierCaptions[k][1], Plain(Round4(amount))));
    }

    rows.push_back(Section("Efficiency analysis"));
    static const struct {
        const char* Heading;
        const char* Average;
        const char* Span;
        uint8_t Field;
    } Efficiencies[] = {{"Total efficiency", "Average total efficiency", "Avg total eff. \u00b1 STDEV", 5},
                        {"Entry efficiency", "Average entry efficiency", "Avg entry eff. \u00b1 STDEV", 3},
                        {"Exit efficiency", "Average exit efficiency", "Avg exit eff. \u00b1 STDEV", 4}};
    for (const auto& e : Efficiencies) {
        const double a = f.AverageOfField(e.Field, 0), d = f.StdDeviation(e.Field, 0, 0);
        rows.push_back(Heading(e.Heading));
        // Efficiencies are fractions and become percentages here: an average of 0.6 with a
        // deviation of 0.1 shows 60.00% and the span "70.00%/50.00%".
        rows.push_back(Row(e.Average, Percent(a * 100), QString::fromUtf8(e.Span),
                           Span("%3.2f%%/%-3.2f%%", (a + d) * 100, (a - d) * 100)));
        rows.push_back(
            Row("Std. deviation", Percent(d * 100), "Coefficient of variation", Divided(d, a, Percent, 100)));
    }
    return rows;
}

TReportRows TStrategyReportPages::WinLoss() const
{
    const TStrategyFigures& f = FFigures;
    // The last argument of StdDeviation limits it to winners (1) or losers (2), to match the
    // average it is paired with.
    const double aw = f.AverageTrade(1, 0), sw = f.StdDeviation(0, 0, 1);
    const double al = f.AverageTrade(2, 0), sl = f.StdDeviation(0, 0, 2);
    const double np = f.NetProfit(0);
    const auto money = [this](double v) { return Money(v); };
    // Losses are negative, so their quotients can be too; the losing section shows the size alone,
    // -50 as "50.00%".
    const auto absPercent = [](double v) { return Percent(std::fabs(v)); };
    TReportRows rows;
    rows.push_back(Section("Winning trade analysis"));
    rows.push_back(Row("Number of winning trades", Integer(f.TradeCountOfKind(1, 0))));
    rows.push_back(Row("Average winning trade", money(aw), "Avg winning trade \u00b1 STDEV",
                       Span("%3.2f/%-3.2f", aw + sw, aw - sw)));
    rows.push_back(Row("Std. deviation", money(sw), "Coefficient of variation", Divided(sw, aw, Percent, 100)));
    const double largest = f.LargestTrade(1, 0);
    rows.push_back(Row("Largest profit", money(largest), "% of net profit", Divided(largest, np, Percent, 100)));
    rows.push_back(Section("Losing trade analysis"));
    rows.push_back(Row("Number of losing trades", Integer(f.TradeCountOfKind(2, 0))));
    rows.push_back(Row("Average losing trade", money(al), "Avg losing trade \u00b1 STDEV",
                       Span("%3.2f/%-3.2f", al + sl, al - sl)));
    rows.push_back(Row("Std. deviation", money(sl), "Coefficient of variation", Divided(sl, al, absPercent, 100)));
    const double loss = f.LargestTrade(2, 0);
    rows.push_back(Row("Largest loss", money(loss), "% of net profit", Divided(loss, np, absPercent, 100)));
    return rows;
}

// Profit per unit if the position were closed at this bar's close: with an average price of 100
// and a close of 97, a long position stands at -3 and any other at 3. The number of units plays no
// part. Bar is not checked here, so the caller must keep it within Closes.
double TStrategyReportPages::Mark(const TStrategyPosition& P, int Bar) const
{
    const double close = (*FIn.Closes)[static_cast<size_t>(Bar)];
    return P.Side == 1 ? close - P.AveragePrice : P.AveragePrice - close;
}

// Walks the bar records in order and splits each closed position's profit over the periods it was
// held in. acc collects the current period, closeSegment books the win or loss of one position
// within it, and append stores a copy. The result runs from oldest to newest, and it is empty when
// there are no positions or no bar records.
TPeriodResults TStrategyReportPages::BuildPeriods(TReportPeriod Kind) const
{
    TPeriodResults periods;
    const TPositions& positions = *FIn.Positions;
    const std::vector<TStrategyBarData>& items = *FIn.BarsData;
    // A bar number indexes both arrays, so the shorter one sets the limit.
    const size_t bars = std::min(FIn.Dates->size(), FIn.Closes->size());
    if (positions.empty() || items.empty())
        return periods;

    // Closed positions' entry and exit days, sorted, so that the trades of
    // a period are counted by two binary searches.
    std::vector<TDateTime> entries, exits;
    for (const TStrategyPosition& p : positions)
        if (p.Closed) {
            entries.push_back(DateOf(p.EntryDate));
            exits.push_back(DateOf(p.ExitDate));
        }
    std::sort(entries.begin(), entries.end());
    std::sort(exits.begin(), exits.end());

    TPeriodResult acc;
    const auto reset = [&acc](TDateTime start) {
        acc = TPeriodResult{};
        acc.PeriodStart = start;
        // The gross sums start unset, not at 0, so that a period without losses can show "N/A" as
        // its profit factor.
        acc.GrossProfit = acc.GrossLoss = NaN;
    };
    const auto append = [&](TDateTime start) {
        acc.PeriodStart = start;
        const TDateTime last = GetNextPeriodStart(Kind, start) - 1;
        // A closed position overlaps [start, last] when it entered by last
        // and left on or after start; one that left before start also
        // entered before it.
        const auto entered = std::upper_bound(entries.begin(), entries.end(), last) - entries.begin();
        const auto leftBefore = std::lower_bound(exits.begin(), exits.end(), start) - exits.begin();
        // With trades held on days 1-2, 3-9 and 8-10, the period of days 3 to 7 has two entries by
        // its last day and one exit before its first, which leaves one trade. A trade that spans
        // several periods is counted in each of them.
        acc.TradeCount = static_cast<int>(entered - leftBefore);
        periods.push_back(acc);
    };

    // A negative position number turns into a huge value in this cast, so the one comparison below
    // rejects it as well.
    const size_t firstPosition = static_cast<size_t>(items.front().Position);
    if (firstPosition >= positions.size())
        return periods;
    // The first period is that of the position's entry date, which may be earlier than that of its
    // first bar record.
    TDateTime current = GetPeriodStart(Kind, positions[firstPosition].EntryDate);
    reset(current);
    double mark = 0, base = 0; // the position's last mark; its mark when the segment began
    // Books what the position made since base. If its marks are 2 and 5 in one period and 4 in the
    // next, the first segment is a win of 5 and the second a loss of 1, so one trade can win in
    // one period and lose in another. A result of exactly 0 counts as neither.
    const auto closeSegment = [&] {
        const double r = mark - base;
        if (r > 0) {
            ++acc.WinCount;
            AddTo(acc.GrossProfit, r);
        } else if (r < 0) {
            ++acc.LossCount;
            AddTo(acc.GrossLoss, r);
        }
        base = mark;
    };
    for (size_t i = 0; i < items.size(); ++i) {
        const TStrategyBarData& item = items[i];
        // The walk stops at the first record that points outside the data, and likewise at the
        // first of a position that is not closed. Records after it are not looked at; what was
        // collected so far is still stored after the loop.
        if (item.Position < 0 || static_cast<size_t>(item.Position) >= positions.size() || item.Bar < 0 ||
            static_cast<size_t>(item.Bar) >= bars)
            break;
        const TStrategyPosition& p = positions[static_cast<size_t>(item.Position)];
        if (!p.Closed)
            break;
        const TDateTime day = DateOf((*FIn.Dates)[static_cast<size_t>(item.Bar)]);
        const TDateTime dayPeriod = GetPeriodStart(Kind, day);
        const bool newPosition = i > 0 && items[i - 1].Position != item.Position;
        const bool newPeriod = dayPeriod != current;
        // This has to come before append, which copies acc, and before mark and base are cleared
        // for a new position. Otherwise the segment would be lost or booked in the wrong period.
        if (newPosition || newPeriod)
            closeSegment();
        if (newPeriod) {
            append(current);
            // Periods between two positions get entries of their own: from a trade in March to the
            // next in June, April and May are added without profit. A gap inside one held
            // position, such as a weekend on the daily page, adds none.
            if (newPosition) {
                // The period that just ended is already stored, so filling starts with the one
                // after it.
                current = GetNextPeriodStart(Kind, current);
                while (current < dayPeriod) {
                    reset(current);
                    append(current);
                    current = GetNextPeriodStart(Kind, current);
                }
            }
            current = dayPeriod;
            reset(current);
        }
        // A new position is measured from its own average price. Keeping the old mark would charge
        // it with the previous position's profit.
        if (newPosition)
            mark = base = 0;
        const double m = Mark(p, item.Bar);
        // Only the change since the last mark is added: marks of 2, 5 and 4 add 2, 3 and -1, which
        // sum to the final 4 however the periods cut them.
        acc.NetProfit += m - mark;
        mark = m;
    }
    // The loop stores a period when the next one begins, so the last one is still pending here.
    closeSegment();
    append(current);
    return periods;
}

// Builds the sections of one period page: calendar-month averages for rpMonthly, then single
// periods, then rolling totals. The averages use the whole history, while the other two sections
// are limited to the latest DisplayPeriods periods.
TReportRows TStrategyReportPages::PeriodPage(TReportPeriod Kind) const
{
    const TPeriodResults periods = BuildPeriods(Kind);
    const auto label = [Kind](TDateTime start) {
        int y, m, d;
        DecodeDate(start, y, m, d);
        switch (Kind) {
        case rpYearly: return QString::number(y);
        case rpMonthly: return MonthLabel(start);
        default: return ShortDate(start);
        }
    };
    // No losses means no divisor and gives "N/A"; losses without any profit give 0.00. A profit of
    // 300 against a loss of -150 gives 2.00.
    const auto factor = [](double gp, double gl) {
        if (!IsSet(gl) || gl == 0)
            return NotAvailable;
        return QString::asprintf("%12.2f", IsSet(gp) ? std::fabs(gp / gl) : 0.0);
    };
    const auto cells = [&](const QString& period, double net, double gp, double gl, const QString& trades, double count,
                           double wins) {
        // The percentage is of the fixed ReportCapital, not of the strategy's own initial amount:
        // with a capital of 100000, a net of 500 would read 0.50%.
        return TReportRow{2,
                          {period, Money(net), Percent(net / ReportCapital * 100), factor(gp, gl), trades,
                           count == 0 ? NotAvailable : Percent(wins / count * 100)}};
    };
    // Drops a row in which no cell parses as a number other than about 0, which keeps out idle
    // periods.
    const auto keep = [](TReportRows& rows, TReportRow&& row) {
        if (std::any_of(row.Cells.begin(), row.Cells.end(), ShowsFigure))
            rows.push_back(std::move(row));
    };

    // Indexed by Kind, so the rows must follow the numeric order of TReportPeriod.
    static const char* const Titles[][2] = {{"Daily Period Analysis:", "Daily Rollling Period Analysis:"},
                                            {"Weekly Period Analysis:", "Weekly Rollling Period Analysis:"},
                                            {"Monthly Period Analysis:", "Monthly Rollling Period Analysis:"},
                                            {"Annual Period Analysis:", "Annual Rollling Period Analysis:"}};
    const size_t n = periods.size();
    const size_t shown = std::min(n, static_cast<size_t>(DisplayPeriods));
    TReportRows rows;

    if (Kind == rpMonthly) {
        rows.push_back(Section("Monthly Average Analysis:"));
        struct {
            double Net = 0, Trades = 0, Wins = 0, Gp = NaN, Gl = NaN;
            int Count = 0;
        } months[12];
        // Groups the periods by calendar month across the years; Count is how many such months the
        // history holds.
        for (const TPeriodResult& p : periods) {
            int y, m, d;
            DecodeDate(p.PeriodStart, y, m, d);
            auto& a = months[m - 1];
            a.Net += p.NetProfit;
            a.Trades += p.TradeCount;
            a.Wins += p.WinCount;
            AddTo(a.Gp, p.GrossProfit);
            AddTo(a.Gl, p.GrossLoss);
            ++a.Count;
        }
        for (int m = 0; m < 12; ++m) {
            const auto& a = months[m];
            if (a.Count == 0)
                continue;
            // Net profit, trades and wins are averaged, so two Januaries with 100 and 300 show
            // 200. The gross sums are passed on undivided, as dividing both by Count would not
            // change their ratio.
            const double trades = a.Trades / a.Count;
            keep(rows, cells(QLocale().monthName(m + 1), a.Net / a.Count, a.Gp, a.Gl, QString::asprintf("%.2f", trades),
                             trades, a.Wins / a.Count));
        }
    }

    // Newest first: the period rows are inserted at the top.
    rows.push_back(Section(QString::fromLatin1(Titles[Kind][0])));
    for (size_t k = 0; k < shown; ++k) {
        // shown is at most n, so this unsigned index cannot wrap below 0.
        const TPeriodResult& p = periods[n - 1 - k];
        keep(rows, cells(label(p.PeriodStart), p.NetProfit, p.GrossProfit, p.GrossLoss, Integer(p.TradeCount),
                         p.TradeCount, p.WinCount));
    }

    rows.push_back(Section(QString::fromLatin1(Titles[Kind][1])));
    // Running totals from the newest period backwards: nets of 10, -4 and 6, newest first, give
    // rows of 10, 6 and 12. Trade counts are added as they are, so a trade held across two periods
    // counts twice.
    double net = 0, trades = 0, wins = 0, gp = NaN, gl = NaN;
    for (size_t k = 0; k < shown; ++k) {
        const TPeriodResult& p = periods[n - 1 - k];
        net += p.NetProfit;
        trades += p.TradeCount;
        wins += p.WinCount;
        AddTo(gp, p.GrossProfit);
        AddTo(gl, p.GrossLoss);
        const QString newest = label(periods[n - 1].PeriodStart);
        // The first row covers just the newest period and needs no range; later ones run from the
        // older period to the newest.
        const QString period = k == 0 ? newest : label(p.PeriodStart) + QStringLiteral(" - ") + newest;
        // The totals are updated before keep decides, so a row that is dropped still counts in the
        // ones after it.
        keep(rows, cells(period, net, gp, gl, QString::asprintf("%.0f", trades), trades, wins));
    }
    return rows;
}

// Lists the settings of the strategy and then the inputs of each of its rules. Without a price
// series, symbol, description and compression stay empty and both dates read "N/A".
TReportRows SettingsPage(const TStrategy& Strategy)
{
    TReportRows rows;
    rows.push_back(Section("Settings:"));
    const auto row = [](const QString& name, const QString& value) { return TReportRow{2, {name, value}}; };
    // The same constant that the period pages take their percentages of.
    rows.push_back(row("Initial Capital", QString::asprintf("%12.2f", TStrategyReportPages::ReportCapital)));
    rows.push_back(row("Commission", QString::asprintf("%12.2f", Strategy.FCommission)));
    rows.push_back(row("Slippage", QString::asprintf("%12.2f", Strategy.FSlippage)));
    rows.push_back(row("Interest Rate", Percent(Strategy.FInterestRate)));
    const TMainChart* series = Strategy.PriceSeries();
    QString symbol, description, compression, first = NotAvailable, last = NotAvailable;
    if (series) {
        symbol = series->SymbolName();
        if (series->DataSource())
            description = QString::fromStdString(series->DataSource()->GetDescription());
        compression = PeriodicityToText(series->Periodicity());
        const TDateTimeArray& dates = series->Data().Dates;
        // Dates of 0 are skipped from both ends. If the forward search finds a date, the backward
        // one must find one too, so a single check below covers both.
        const auto firstDate = std::find_if(dates.begin(), dates.end(), [](TDateTime d) { return d != 0; });
        const auto lastDate = std::find_if(dates.rbegin(), dates.rend(), [](TDateTime d) { return d != 0; });
        if (firstDate != dates.end()) {
            first = ShortDate(*firstDate);
            last = ShortDate(*lastDate);
        }
    }
    rows.push_back(row("Symbol", symbol));
    rows.push_back(row("Description", description));
    rows.push_back(row("Compression", compression));
    rows.push_back(row("Start Date", first));
    rows.push_back(row("End Date", last));
    rows.push_back(row("Display Periods", QString::number(TStrategyReportPages::DisplayPeriods)));
    rows.push_back(row("Number of Standard Deviations", QStringLiteral("1")));
    rows.push_back(row({}, {}));
    rows.push_back(Section("Strategy inputs:"));
    for (int r = 0; r < Strategy.GetRuleCount(); ++r) {
        const TChartIndicator* rule = Strategy.GetRule(r);
        rows.push_back(Heading(rule->GetName()));
        for (int i = 0; i < rule->GetParamCount(); ++i) {
            const TCustomIndicatorParam* p = rule->GetParam(i);
            // Parameters without the pvStrategy flag are left out of the report.
            if (!p->Visibility().testFlag(pvStrategy))
                continue;
            QString value;
            // qobject_cast gives null when the type does not fit, so the first matching branch
            // supplies the text. A parameter of any other type gets no row; a new type needs a
            // branch of its own here to appear.
            if (auto* b = qobject_cast<const TBooleanIndicatorParam*>(p))
                value = b->Value() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            else if (auto* n = qobject_cast<const TIntIndicatorParam*>(p))
                value = QString::number(n->Value());
            else if (auto* d = qobject_cast<const TDoubleIndicatorParam*>(p))
                value = QString::number(d->Value(), 'f', d->Digits());
            else if (auto* l = qobject_cast<const TListIndicatorParam*>(p))
                value = l->ValueText(); // the item chosen, such as the price field
            else
                continue;
            rows.push_back(row(p->DisplayName(), value));
        }
    }
    return rows;
}
