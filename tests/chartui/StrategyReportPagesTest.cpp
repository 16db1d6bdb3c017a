// The report's grid pages against an independent computation of every
// figure (tests/chartui/data/report_reference.py), and the period analysis
// of a small hand-made back-test.
#include "chart/OrvelChart.h"
#include "chartui/StrategyReportPages.h"
#include "indicators/strategy/Rules.h"
#include "indicators/studies/IndicatorParams.h"
#include "indicators/studies/IndicatorRegistry.h"
#include "tests/WidgetApp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

// Month names in the pages depend on the default locale, so tests that compare them pin US English
// for their scope. The destructor goes back to the system locale, not to whatever default was set
// before.
struct TLocaleGuard {
    TLocaleGuard() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~TLocaleGuard() { QLocale::setDefault(QLocale::system()); }
};

// Builds one position, side 1 for a long and 2 for a short. An exit of 0 makes it an open one
// despite the function's name. The run-up and drawdown dates are fixed at one and two days after
// the entry, and Shares keeps its default.
TStrategyPosition Closed(int side, TDateTime entry, TDateTime exit, double entryPrice, double exitPrice, double profit,
                         double runup, double drawdown, double eff1, double eff2, double eff3)
{
    TStrategyPosition p;
    p.Side = side;
    p.EntryDate = entry;
    p.ExitDate = exit;
    p.EntryPrice = p.AveragePrice = entryPrice;
    p.ExitPrice = exitPrice;
    p.Closed = exit != 0;
    p.Profit = profit;
    p.Runup = runup;
    p.RunupDate = entry + 1;
    p.Drawdown = drawdown;
    p.DrawdownDate = entry + 2;
    p.EntryEfficiency = eff1;
    p.ExitEfficiency = eff2;
    p.TotalEfficiency = eff3;
    return p;
}

// The figures as (caption, value) in page order: summary, analysis, win/loss.
std::vector<std::pair<QString, QString>> Figures(const TStrategyReportPages& pages)
{
    std::vector<std::pair<QString, QString>> figures;
    // Only level 2 rows carry figures; other levels are skipped. Their cells alternate caption and
    // value, several pairs to a row, and a pair with an empty caption is padding. The bound c + 1
    // keeps a lone last cell from being read as a caption without a value.
    for (const TReportRows& rows : {pages.Summary(), pages.Analysis(), pages.WinLoss()})
        for (const TReportRow& r : rows)
            if (r.Level == 2)
                for (int c = 0; c + 1 < r.Cells.size(); c += 2)
                    if (!r.Cells[c].isEmpty())
                        figures.emplace_back(r.Cells[c], r.Cells[c + 1]);
    return figures;
}

// Sends the positions as JSON to the script's standard input and reads back one figure per line,
// caption and value separated by a tab. The order of the lines has to match that of Figures, since
// the caller compares index by index.
std::vector<std::pair<QString, QString>> Reference(const TPositions& positions, double pim, double initial)
{
    QJsonArray list;
    for (const TStrategyPosition& p : positions)
        list.append(QJsonObject{{"side", p.Side},
                                {"closed", p.Closed},
                                {"profit", p.Profit},
                                {"runup", p.Runup},
                                {"drawdown", p.Drawdown},
                                {"entryEff", p.EntryEfficiency},
                                {"exitEff", p.ExitEfficiency},
                                {"totalEff", p.TotalEfficiency},
                                {"entryPrice", p.EntryPrice},
                                {"runupDate", p.RunupDate},
                                {"drawdownDate", p.DrawdownDate}});
    QProcess python;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The output is decoded as UTF-8 below, so the script must write it whatever the locale of the
    // environment is.
    env.insert("PYTHONIOENCODING", "utf-8");
    python.setProcessEnvironment(env);
    python.start("/usr/bin/python3", {HV_TEST_DATA_DIR "/report_reference.py"}); // Debian's, with numpy
    python.write(
        QJsonDocument(QJsonObject{{"positions", list}, {"percentInMarket", pim}, {"initialAmount", initial}}).toJson());
    // Marks the end of the input; a script that reads up to the end would otherwise wait until the
    // timeout.
    python.closeWriteChannel();
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void.
    // After a failure the figures come back short or empty and the caller's size check stops the
    // test.
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    std::vector<std::pair<QString, QString>> figures;
    for (const QString& line : QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        // Splits at the first tab only.
        const int tab = line.indexOf(u'\t');
        figures.emplace_back(line.left(tab), line.mid(tab + 1));
    }
    return figures;
}

// Six closed trades and an open one, in time order and without overlap. The closed profits are
// 200, -100, 0, 350, -75 and 200, so there are wins, losses and a break-even trade, with both
// sides represented. The drawdown of -90.12345 has more decimals than money shows and so exercises
// rounding.
TPositions MixedTrades()
{
    const TDateTime d = EncodeDate(2005, 1, 3);
    return {Closed(1, d, d + 7, 10, 12, 200, 250, -50, 0.5, 0.8, 0.4),
            Closed(2, d + 9, d + 30, 12, 13, -100, 30, -150, 0.2, 0.3, -0.5),
            Closed(1, d + 35, d + 42, 13, 13, 0, 40, -60, 0.1, 0.4, 0),
            Closed(1, d + 57, d + 71, 13, 16.5, 350, 400, -20, 0.7, 0.9, 0.6),
            Closed(2, d + 76, d + 89, 16.5, 17.25, -75, 10, -90.12345, 0.3, 0.1, -0.4),
            Closed(1, d + 91, d + 127, 17, 19, 200, 220, -10, 0.6, 0.6, 0.3),
            Closed(1, d + 129, 0, 19, 0, 30, 35, -5, 0, 0, 0)};
}

} // namespace

TEST(StrategyReportPages, EveryFigureMatchesTheIndependentComputation)
{
    TLocaleGuard locale;
    const struct {
        const char* Why;
        TPositions Positions;
    } cases[] = {
        {"mixed sides, a zero-profit trade counted as winning, an open position", MixedTrades()},
        {"one winning long trade: no loss to divide by", {Closed(1, 40000, 40003, 50, 51, 100, 120, -3, 1, 1, 1)}},
        {"no positions: zeros and N/A", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        // Bars, dates and closes stay empty: the figures compared here need only the positions and
        // the percent in market, which is passed in as 42.5. The input holds pointers, so these
        // locals have to outlive the pages built from it.
        const std::vector<TStrategyBarData> items;
        const TDateTimeArray dates;
        const TDoubleArray closes;
        TReportInput in{&c.Positions, &items, &dates, &closes, ps100th, 100000, 42.5};
        const auto ours = Figures(TStrategyReportPages(in));
        const auto reference = Reference(c.Positions, in.PercentInMarket, in.InitialAmount);
        // The loop indexes both lists by the size of ours, so a difference in length has to stop
        // the test here.
        ASSERT_EQ(ours.size(), reference.size());
        for (size_t i = 0; i < ours.size(); ++i) {
            EXPECT_EQ(ours[i].first, reference[i].first) << i;
            EXPECT_EQ(ours[i].second, reference[i].second) << ours[i].first.toStdString();
        }
    }
}

TEST(StrategyReportPages, MoneyFollowsThePriceScaleAndTradesListTheOpenPosition)
{
    const TPositions positions = MixedTrades();
    const std::vector<TStrategyBarData> items;
    const TDateTimeArray dates;
    const TDoubleArray closes;
    // Every text is padded on the left to 12 characters. The scale sets the decimals: 1234.5678
    // becomes 1235 with none, 1234.57 with two, and 1234.567800 with six.
    const struct {
        TPriceScale Scale;
        const char* Text;
    } scales[] = {{psAsIs, "        1235"},   {ps10th, "      1234.6"},     {ps100th, "     1234.57"},
                  {ps1000th, "    1234.568"}, {ps100000th, " 1234.567800"}, {ps32nd, "   1234.5678"}};
    for (const auto& s : scales) {
        TReportInput in{&positions, &items, &dates, &closes, s.Scale, 100000, 0};
        EXPECT_EQ(TStrategyReportPages(in).Money(1234.5678), QString::fromLatin1(s.Text));
    }
    TReportInput in{&positions, &items, &dates, &closes, ps100th, 100000, 0};
    const TReportRows trades = TStrategyReportPages(in).Trades();
    // Position i has its entry in row 2 * i and its exit in row 2 * i + 1.
    ASSERT_EQ(trades.size(), positions.size() * 2);
    // The entry row of the first trade: without a share count the cell shows a dash and the
    // percent is taken of the price alone, 200 / 10 = 2000.00%. The 50.00% is the entry efficiency
    // of 0.5.
    EXPECT_EQ(trades[0].Cells,
              (QStringList{"1", "03.01.2005", "       10.00", "\u2014", "2000.00%", "      250.00", "50.00%", ""}));
    // The exit row of the second trade: its loss of 100 after the first profit of 200 leaves a
    // running total of 100.00.
    EXPECT_EQ(trades[3].Cells, (QStringList{"Sell", "02.02.2005", "       13.00", "     -100.00", "      100.00",
                                            "     -150.00", "30.00%", "-50.00%"}))
        << "the running total, run-up and drawdown are money";
    // The exit row of the last position, which has no exit yet.
    const TReportRow& open = trades.back();
    EXPECT_EQ(open.Cells.mid(0, 2), (QStringList{"Open", "Open"}));
    EXPECT_EQ(open.Cells[3], QString(QChar(0x2014))) << "no profit for an open position";
    EXPECT_EQ(open.Cells[5], "       -5.00") << "its drawdown is shown";
    // A trade of 100 units lists them, and its percent is of what they cost.
    TPositions hundred{Closed(1, 40000, 40003, 10, 12, 200, 250, -50, 0.5, 0.8, 0.4)};
    // The cost is now 100 * 10 = 1000, so the same profit of 200 makes 20.00%.
    hundred[0].Shares = 100;
    TReportInput units{&hundred, &items, &dates, &closes, ps100th, 100000, 0};
    const TReportRows row = TStrategyReportPages(units).Trades();
    EXPECT_EQ(row[0].Cells[3], "100");
    EXPECT_EQ(row[0].Cells[4], "20.00%");
}

// Profits on a tie of the fourth decimal, and with binary noise: each
// running total is the one before it plus the profit shown beside it.
TEST(StrategyReportPages, TheRunningTotalIsTheSumOfTheProfitsShown)
{
    const TDateTime d = EncodeDate(2005, 1, 3);
    TPositions positions;
    // The values sit where rounding each profit and rounding the unrounded sum can disagree. The
    // last one, 0.00001, shows as zero at four decimals and must leave the running total
    // unchanged.
    for (double profit : {25.00025, 0.00015, -175.00005, 0.1 + 0.2, -174.99995, 1e-5})
        positions.push_back(Closed(1, d, d + 1, 10, 11, profit, 0, 0, 0, 0, 0));
    const std::vector<TStrategyBarData> items;
    const TDateTimeArray dates;
    const TDoubleArray closes;
    for (TPriceScale scale : {ps10000th, ps100th}) {
        SCOPED_TRACE(int(scale));
        TReportInput in{&positions, &items, &dates, &closes, scale, 100000, 0};
        const TStrategyReportPages pages(in);
        const TReportRows trades = pages.Trades();
        ASSERT_EQ(trades.size(), positions.size() * 2);
        const int decimals = scale == ps100th ? 2 : 4;
        // Turns a cell into whole ten-thousandths, 0.3000 into 3000, so that the sums are compared
        // as integers, free of binary noise.
        const auto units = [&](const QString& cell) { return std::llround(cell.trimmed().toDouble() * 10000); };
        int64_t total = 0;
        for (size_t i = 0; i < positions.size(); ++i) {
            // The exit row, with the profit in cell 3 and the running total in cell 4.
            const QStringList& cells = trades[2 * i + 1].Cells;
            EXPECT_EQ(cells[4].size(), 12) << "money's width";
            EXPECT_EQ(cells[4].trimmed().section('.', 1).size(), decimals) << cells[4].toStdString();
            // The sum is checked at four decimals, the resolution of units; at two decimals only
            // the width and the number of decimals are.
            if (decimals == 4) {
                total += units(cells[3]);
                EXPECT_EQ(units(cells[4]), total)
                    << "trade " << i + 1 << ": " << cells[3].toStdString() << " beside " << cells[4].toStdString();
            }
        }
    }
}

TEST(StrategyReportPages, PeriodStartsAndTheirSuccessors)
{
    // Dates count days, with the time as the fraction: sunday + 0.5 is noon on 30 January. A week
    // runs from Sunday to Saturday but is named by its Monday, so a Sunday's period start lies
    // after the date itself: 30 January gives the 31st, while Saturday the 29th gives the 24th.
    const TDateTime sunday = EncodeDate(2005, 1, 30), monday = EncodeDate(2005, 1, 31);
    const struct {
        const char* Why;
        TReportPeriod Kind;
        TDateTime Date, Start, Next;
    } cases[] = {
        {"a Sunday belongs to the week of the next Monday", rpWeekly, sunday + 0.5, monday, monday + 7},
        {"a Saturday to the week before", rpWeekly, sunday - 1, monday - 7, monday},
        {"days drop the time", rpDaily, sunday + 0.75, sunday, sunday + 1},
        {"December rolls into the next year", rpMonthly, EncodeDate(2005, 12, 31), EncodeDate(2005, 12, 1),
         EncodeDate(2006, 1, 1)},
        {"years start on 1 January", rpYearly, EncodeDate(1999, 7, 4), EncodeDate(1999, 1, 1), EncodeDate(2000, 1, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(GetPeriodStart(c.Kind, c.Date), c.Start);
        // The successor is taken from a period's start, not from a date within it.
        EXPECT_EQ(GetNextPeriodStart(c.Kind, c.Start), c.Next);
    }
    TLocaleGuard locale;
    EXPECT_EQ(MonthLabel(EncodeDate(2005, 12, 1)), "12/05");
    EXPECT_EQ(MonthLabel(EncodeDate(1998, 3, 1)), "03/98");
}

// A long held from late January into February (marks 1, 2, -1, 0), then a
// short in April (marks 1, 2): each month gets its own segment.
struct TPeriodFixture {
    TPositions Positions;
    std::vector<TStrategyBarData> Items;
    TDateTimeArray Dates;
    TDoubleArray Closes;

    TPeriodFixture()
    {
        const TDateTime days[] = {EncodeDate(2005, 1, 28), EncodeDate(2005, 1, 31), EncodeDate(2005, 2, 1),
                                  EncodeDate(2005, 2, 2),  EncodeDate(2005, 4, 4),  EncodeDate(2005, 4, 5)};
        // Against an entry at 10, the long's closes 11, 12, 9, 10 give the marks 1, 2, -1, 0, and
        // the short's 9 and 8 give 1 and 2.
        const double closes[] = {11, 12, 9, 10, 9, 8};
        for (int i = 0; i < 6; ++i) {
            Dates.push_back(days[i] + 0.5);
            Closes.push_back(closes[i]);
            // The second value ties bars 0 to 3 to the first position and bars 4 and 5 to the
            // second.
            Items.push_back({i, i < 4 ? 0 : 1, 0});
        }
        // The profits, 0 and 2, equal the last mark of each position, so the period results add up
        // to them.
        Positions = {Closed(1, days[0], days[3], 10, 10, 0, 2, -1, 0, 0, 0),
                     Closed(2, days[4], days[5], 10, 8, 2, 2, 0, 0, 0, 0)};
    }
    // The result points into this fixture, which must stay alive as long as pages built from it
    // are in use.
    TReportInput Input() const { return {&Positions, &Items, &Dates, &Closes, ps100th, 100000, 0}; }
};

TEST(StrategyReportPages, PeriodsSplitPositionsAtPeriodBounds)
{
    const TPeriodFixture f;
    const TStrategyReportPages pages(f.Input());

    const TPeriodResults months = pages.BuildPeriods(rpMonthly);
    ASSERT_EQ(months.size(), 4u) << "January, February, an empty March, April";
    // A segment earns the change of the mark within its month. The long stands at 2 at the end of
    // January, so January gets 2; it ends at 0, so February gets 0 - 2 = -2. The short adds 2 in
    // April. A month without winning or losing segments has NaN, not zero, as its gross profit or
    // loss.
    const struct {
        int Month;
        double Net, Gross, Loss;
        int Trades, Wins, Losses;
    } expected[] = {
        {1, 2, 2, NaN, 1, 1, 0}, {2, -2, NaN, -2, 1, 0, 1}, {3, 0, NaN, NaN, 0, 0, 0}, {4, 2, 2, NaN, 1, 1, 0}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const TPeriodResult& p = months[i];
        EXPECT_EQ(p.PeriodStart, EncodeDate(2005, expected[i].Month, 1));
        EXPECT_DOUBLE_EQ(p.NetProfit, expected[i].Net);
        // NaN never equals itself, so an expected NaN needs its own test.
        EXPECT_TRUE(std::isnan(expected[i].Gross) ? std::isnan(p.GrossProfit) : p.GrossProfit == expected[i].Gross);
        EXPECT_TRUE(std::isnan(expected[i].Loss) ? std::isnan(p.GrossLoss) : p.GrossLoss == expected[i].Loss);
        EXPECT_EQ(p.TradeCount, expected[i].Trades);
        EXPECT_EQ(p.WinCount, expected[i].Wins);
        EXPECT_EQ(p.LossCount, expected[i].Losses);
    }

    const TPeriodResults years = pages.BuildPeriods(rpYearly);
    ASSERT_EQ(years.size(), 1u);
    EXPECT_DOUBLE_EQ(years[0].NetProfit, 2);
    EXPECT_EQ(years[0].TradeCount, 2);
    EXPECT_EQ(years[0].WinCount, 1) << "the long ends where it began within the year";

    const TPeriodResults days = pages.BuildPeriods(rpDaily);
    // The long gives four days, the gap from 3 February to 3 April sixty, and the short two. The
    // weekend of 29 and 30 January lies inside the long without bars and makes no periods, so
    // index 2 is 1 February, where the mark falls from 2 to -1.
    ASSERT_EQ(days.size(), 66u) << "the days between the positions are empty periods";
    EXPECT_DOUBLE_EQ(days[2].NetProfit, -3);
    EXPECT_DOUBLE_EQ(days[2].GrossLoss, -3);
    const TPeriodResults weeks = pages.BuildPeriods(rpWeekly);
    ASSERT_FALSE(weeks.empty());
    // 28 January is a Friday, so the first week holds just that bar with its mark of 1; the next
    // bar, on Monday, opens a new week.
    EXPECT_EQ(weeks[0].PeriodStart, EncodeDate(2005, 1, 24));
    EXPECT_DOUBLE_EQ(weeks[0].NetProfit, 1);
}

TEST(StrategyReportPages, PeriodPagesShowNewestFirstAndDropEmptyRows)
{
    TLocaleGuard locale;
    const TPeriodFixture f;
    const TReportRows rows = TStrategyReportPages(f.Input()).PeriodPage(rpMonthly);
    QStringList lines;
    for (const TReportRow& r : rows)
        lines << r.Cells.join(u'|');
    // March has no trades and is left out of the first two sections. The rolling section runs from
    // each month to the last one: from February, -2 + 0 + 2 = 0 with one win in two trades; from
    // January, gains of 4 against losses of 2 give the ratio 2.00. The long counts once in January
    // and once in February, hence three trades and 66.67%.
    const QStringList expected = {
        "Monthly Average Analysis:",
        "January|        2.00|2.00%|N/A|1.00|100.00%",
        "February|       -2.00|-2.00%|        0.00|1.00|0.00%",
        "April|        2.00|2.00%|N/A|1.00|100.00%",
        "Monthly Period Analysis:",
        "04/05|        2.00|2.00%|N/A|1|100.00%",
        "02/05|       -2.00|-2.00%|        0.00|1|0.00%",
        "01/05|        2.00|2.00%|N/A|1|100.00%",
        "Monthly Rollling Period Analysis:",
        "04/05|        2.00|2.00%|N/A|1|100.00%",
        "03/05 - 04/05|        2.00|2.00%|N/A|1|100.00%",
        "02/05 - 04/05|        0.00|0.00%|        1.00|2|50.00%",
        "01/05 - 04/05|        2.00|2.00%|        2.00|3|66.67%",
    };
    EXPECT_EQ(lines, expected);
}

TEST(StrategyReportPages, SettingsNameTheChosenPriceField)
{
    WidgetTestApp();
    // The rules have to be registered before FindIndicatorClass looks one up, as its result is
    // dereferenced straight away.
    RegisterStrategyRules();
    TOrvelChart chart;
    TStrategy strategy(&chart);
    TChartIndicator* rule = strategy.AddRule(*FindIndicatorClass("TMASimpleCrossEntry"));
    // The parameter is stored as a number, but the settings page has to show the name of the price
    // field, here High for 1.
    rule->ParamByName("Price")->SetNumber(1);
    const TReportRows rows = SettingsPage(strategy);
    // The check for empty cells comes before Cells[0] is read, since a row may have none.
    const auto price = std::find_if(rows.begin(), rows.end(), [](const TReportRow& r) {
        return r.Level == 2 && !r.Cells.isEmpty() && r.Cells[0] == "Price";
    });
    // Stops the test before the end iterator could be dereferenced.
    ASSERT_NE(price, rows.end());
    EXPECT_EQ(price->Cells[1], "High");
}
