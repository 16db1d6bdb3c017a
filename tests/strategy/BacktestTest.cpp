// The back-test on hand-made series: fills, costs, protective exits, the
// position side and point value, confirmation, MaxBarsBack, failures, the
// seasonal cycle, the report figures and streams.
#include "StrategyFixture.h"
#include "chart/MainChart.h"
#include "indicators/studies/ClassicStudies.h"
#include "platform/ComponentStream.h"
#include "platform/ExceptionHandler.h"
#include "platform/Stream.h"

#include <gtest/gtest.h>
#include <cmath>

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

namespace {

// Six flat bars at 100 (true range 2), then: bar 6 reaches the 101.5 buy
// stop of a volatility-percent entry, bars 7 and 8 follow.
std::vector<TFakeBar> EntrySeries(TOHLC Bar7, TOHLC Bar8)
{
    std::vector<TFakeBar> bars;
    for (int i = 0; i < 6; ++i)
        bars.push_back({40000.0 + i, 100, 100, 101, 99, 1000});
    for (const TOHLC& b : {TOHLC{100, 102, 99.5, 101}, Bar7, Bar8})
        bars.push_back({40000.0 + static_cast<double>(bars.size()), b.o, b.c, b.h, b.l, 1000});
    return bars;
}

TEST(Backtest, FillsBookedWithCommissionAndSlippageOnEveryFill)
{
    StrategyChart c;
    c.Add("TVolatPercEntry", etBuy);
    c.Add("TFixedBarExit", etExitLong | etExitShort, {{"Periods", 2}});
    c.strategy->FCommission = 5;
    c.strategy->FSlippage = 1;
    c.strategy->FSlippageType = svtPercent;
    c.Feed(EntrySeries({101, 103, 100.5, 102.5}, {102.5, 103, 102, 102.8}));
    const auto& events = c.strategy->TradeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].EventType, etBuy);
    EXPECT_EQ(events[0].Date, c.series->GetDate(6));
    EXPECT_EQ(events[0].Price, 101.5);
    EXPECT_EQ(events[1].EventType, etExitLong);
    EXPECT_EQ(events[1].Date, c.series->GetDate(7)); // on the close of the bar before the exit bar
    EXPECT_EQ(events[1].Price, 102.5);
    ASSERT_EQ(c.strategy->GetPositionCount(), 1);
    const TStrategyPosition& p = c.strategy->Positions()[0];
    // Costs: 5 + 1% of 101.5, and 5 + 1% of 102.5.
    EXPECT_NEAR(p.Costs, 6.015 + 6.025, 1e-9);
    EXPECT_NEAR(p.Profit, 1 - 12.04, 1e-9);
    EXPECT_TRUE(p.Closed);
    EXPECT_EQ(p.HighestHigh, 103);
    EXPECT_EQ(p.LowestLow, 99.5);
    EXPECT_EQ(p.Drawdown, -2);
    EXPECT_EQ(p.DrawdownDate, c.series->GetDate(6));
    EXPECT_EQ(p.Runup, 0);
    EXPECT_NEAR(p.EntryEfficiency, 1.5 / 3.5, 1e-12);
    EXPECT_NEAR(p.ExitEfficiency, 3 / 3.5, 1e-12);
    EXPECT_NEAR(p.TotalEfficiency, 1 / 3.5, 1e-12);
    EXPECT_NEAR(c.strategy->FAmount, -106.5, 1e-9);
    EXPECT_NEAR(c.strategy->GetNetProfit(0), -11.04, 1e-9);
}

// A position's highest and lowest price hold its fills: an entry on the
// close of the signal bar, booked at the next bar that gapped away from it,
// and an exit beyond the bars the position saw. So no efficiency goes beyond
// 100 % either way.
TEST(Backtest, EfficienciesStayWithinTheRangeOfThePositionsFills)
{
    StrategyChart c;
    c.Add("TMASimpleCrossEntry", etBuy | etSell, {{"Periods", 3}, {"Consec", 1}});
    c.Add("TFixedBarExit", etExitLong | etExitShort, {{"Periods", 2}});
    // A swing whose every bar opens 3 away from the close before it.
    std::vector<TFakeBar> bars;
    double close = 100;
    for (int i = 0; i < 80; ++i) {
        const double next = 100 + 12 * std::sin(i / 3.0);
        const double open = close + (next > close ? 3 : -3);
        bars.push_back({40000.0 + i, open, next, std::max(open, next) + 0.5, std::min(open, next) - 0.5, 1000});
        close = next;
    }
    c.Feed(bars);
    int closed = 0;
    for (const TStrategyPosition& p : c.strategy->Positions()) {
        if (!p.Closed)
            continue;
        ++closed;
        SCOPED_TRACE(testing::Message() << "position entered at " << p.EntryPrice << " on " << p.EntryDate);
        EXPECT_GE(p.HighestHigh, std::max(p.EntryPrice, p.ExitPrice));
        EXPECT_LE(p.LowestLow, std::min(p.EntryPrice, p.ExitPrice));
        for (double e : {p.EntryEfficiency, p.ExitEfficiency, p.TotalEfficiency}) {
            EXPECT_LE(e, 1);
            EXPECT_GE(e, -1);
        }
    }
    EXPECT_GT(closed, 3) << "the strategy trades";
}

TEST(Backtest, EachTradeTakesTheDefaultTradeAmount)
{
    // The entry at 101.5 and the exit at 102.5 of the fills test, with a
    // commission of 5 per fill and 1% slippage of what each fill is worth.
    const struct {
        const char* why;
        TDefaultTradeAmountType type;
        double amount;
        double shares;
    } cases[] = {
        {"no amount set: one unit", dtaFixedUnit, 0, 1},
        {"fixed unit 100", dtaFixedUnit, 100, 100},
        {"10150 in money at 101.5", dtaDollarsPerTrans, 10150, 100},
        {"5075 in money at 101.5", dtaDollarsPerTrans, 5075, 50},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.why);
        StrategyChart c;
        c.Add("TVolatPercEntry", etBuy);
        c.Add("TFixedBarExit", etExitLong | etExitShort, {{"Periods", 2}});
        c.strategy->FCommission = 5;
        c.strategy->FSlippage = 1;
        c.strategy->FSlippageType = svtPercent;
        c.strategy->FDefaultTradeAmountType = t.type;
        c.strategy->FDefaultTradeAmount = t.amount;
        c.Feed(EntrySeries({101, 103, 100.5, 102.5}, {102.5, 103, 102, 102.8}));
        ASSERT_EQ(c.strategy->GetPositionCount(), 1);
        const TStrategyPosition& p = c.strategy->Positions()[0];
        EXPECT_NEAR(p.Shares, t.shares, 1e-9);
        const double costs = 10 + (101.5 + 102.5) * t.shares / 100;
        EXPECT_NEAR(p.Costs, costs, 1e-9);
        EXPECT_NEAR(p.Profit, 1 * t.shares - costs, 1e-9);
        EXPECT_NEAR(p.Drawdown, -2 * t.shares, 1e-9);
        EXPECT_NEAR(c.strategy->FAmount, -(101.5 * t.shares + 5), 1e-9);
        EXPECT_NEAR(c.strategy->GetNetProfit(0), 1 * t.shares - costs, 1e-9);
    }
}

TEST(Backtest, ProtectiveExitsAtTheBarsClose)
{
    struct TCase {
        const char* name;
        bool stopLoss;
        TOHLC bar7, bar8;
        int exitBar;
        double exitPrice;
        const char* source;
    };
    const TCase cases[] = {
        {"stop loss of 3 in money: a close 4 below the entry",
         true,
         {101, 101.5, 97, 97.5},
         {97, 98, 96, 97},
         7,
         97.5,
         "Stop loss"},
        {"save profit 50%: the open profit falls below half its best",
         false,
         {101, 105.5, 101, 105},
         {105, 105, 102.5, 103},
         8,
         103,
         "Save profit"},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.name);
        StrategyChart c;
        c.Add("TVolatPercEntry", etBuy);
        c.strategy->FStopLossEnabled = t.stopLoss;
        c.strategy->FStopLoss = 3;
        c.strategy->FSaveProfitEnabled = !t.stopLoss;
        c.strategy->FSaveProfit = 50;
        c.Feed(EntrySeries(t.bar7, t.bar8));
        const auto& events = c.strategy->TradeEvents();
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events[1].EventType, etExitLong);
        EXPECT_EQ(events[1].Date, c.series->GetDate(t.exitBar));
        EXPECT_EQ(events[1].Price, t.exitPrice);
        EXPECT_EQ(events[1].Source, t.source);
        EXPECT_NEAR(c.strategy->Positions()[0].Profit, t.exitPrice - 101.5, 1e-9);
    }
}

TEST(Backtest, ShortThenReversedLongWithThePointValue)
{
    StrategyChart c;
    c.series->SetBigPointValue(50);
    c.Add("TVolatPercEntry", etBuy | etSell);
    // Bar 6 reaches the 98.5 sell stop; bar 7 the buy stop 98.2 + 0.75 x 2.1.
    std::vector<TFakeBar> bars = EntrySeries({98.5, 100, 98.3, 99.9}, {99.9, 100, 99.8, 99.9});
    bars[6] = {40006, 100, 98.2, 100.5, 98, 1000};
    bars.pop_back();
    c.Feed(bars);
    ASSERT_EQ(c.strategy->GetPositionCount(), 2);
    const TStrategyPosition& s = c.strategy->Positions()[0];
    EXPECT_EQ(s.Side, 2);
    EXPECT_EQ(s.EntryPrice, 98.5);
    EXPECT_NEAR(s.ExitPrice, 99.775, 1e-9);
    // A short closed higher than it opened loses, at 50 a point.
    EXPECT_NEAR(s.Profit, (98.5 - 99.775) * 50, 1e-9);
    const TStrategyPosition& l = c.strategy->Positions()[1];
    EXPECT_EQ(l.Side, 1);
    EXPECT_FALSE(l.Closed);
    EXPECT_NEAR(l.Profit, (99.9 - 99.775) * 50, 1e-9);
    EXPECT_NEAR(c.strategy->Figures().OpenPositionProfit(0), 6.25, 1e-9);
    EXPECT_EQ(c.strategy->Figures().TradeCount(0), 1);
}

TEST(Backtest, NoSignalIsTakenBeforeMaxBarsBack)
{
    StrategyChart c;
    c.strategy->FMaxBarsBack = 7;
    c.Add("TVolatPercEntry", etBuy);
    c.Feed(EntrySeries({101, 103, 100.5, 102.5}, {102.5, 103, 102, 102.8}));
    ASSERT_FALSE(c.strategy->TradeEvents().empty());
    EXPECT_EQ(c.strategy->TradeEvents()[0].Date, c.series->GetDate(7));
    EXPECT_NEAR(c.strategy->TradeEvents()[0].Price, 101 + 0.75 * 2.1, 1e-9);
    // A calculation asked from bar 1 changes nothing.
    const size_t events = c.strategy->TradeEvents().size();
    c.strategy->FMaxBarsBack = 0;
    c.strategy->Calculate(1);
    EXPECT_EQ(c.strategy->TradeEvents().size(), events);
}

// A signal on a bar that arrives live raises the strategy's alert, whose
// text names the chart's symbol.
TEST(Backtest, ALiveSignalsAlertNamesTheSymbol)
{
    StrategyChart c;
    c.strategy->SetGenerateAlert(true);
    c.Add("TChanBrkOutIntraBar", etBuy, {{"Periods", 3}});
    const std::vector<TFakeBar> falling = Bars({Flat(20), Flat(19), Flat(18), Flat(17), Flat(16)});
    c.Feed(falling);
    ASSERT_TRUE(c.strategy->TradeEvents().empty()) << "no breakout while the highs fall";
    std::vector<TCrossAlert> alerts;
    CrossAlertHandler = [&](const TCrossAlert& a, int kind) {
        if (kind == 1)
            alerts.push_back(a);
    };
    const TDateTime next = falling.back().date + 1;
    c.source->bars.push_back({next, 16, 25, 25, 16, 1000});
    c.source->DoDataLoaded(next);
    CrossAlertHandler = nullptr;
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].Text.toStdString(), "New Buy signal for TEST");
}

TEST(Backtest, ConfirmationWaitsForASecondDistinctRule)
{
    for (int percent : {0, 50}) {
        SCOPED_TRACE(percent);
        StrategyChart c;
        c.strategy->FConfirmationPercent = percent;
        // The intrabar breakout fires on every bar (each high equals the
        // last), the volatility entry on bar 6; two more buy rules never do.
        c.Add("TChanBrkOutIntraBar", etBuy, {{"Periods", 1}});
        c.Add("TVolatPercEntry", etBuy);
        c.Add("TMA3CrossEntry", etBuy);
        c.Add("TStochCross", etBuy);
        c.Feed(EntrySeries({101, 103, 100.5, 102.5}, {102.5, 103, 102, 102.8}));
        ASSERT_FALSE(c.strategy->TradeEvents().empty());
        const TTradeEvent& e = c.strategy->TradeEvents()[0];
        EXPECT_EQ(e.Date, c.series->GetDate(percent == 0 ? 1 : 6));
        EXPECT_EQ(e.Price, percent == 0 ? 101 : 101.5);
    }
}

TEST(Backtest, AnInvalidPriceStopsTheStrategyUntilItIsRecreated)
{
    StrategyChart c;
    c.Add("TVolatPercEntry", etBuy, {{"Percent", 0}});
    std::vector<TFakeBar> bars;
    for (int i = 0; i < 8; ++i)
        bars.push_back({40000.0 + i, 0, 0, 0, 0, 1000});
    // The series' notice cannot take the failure back: it goes to the
    // exception display.
    std::string shown;
    const TExceptionHandler saved = SetExceptionHandler([&](std::exception_ptr e) { shown = ExceptionMessage(e); });
    c.Feed(bars);
    SetExceptionHandler(saved);
    EXPECT_EQ(shown.rfind("Invalid price in strategy New strategy, signal Volatility percent entry", 0), 0u) << shown;
    EXPECT_NE(shown.find(", price 0"), std::string::npos) << shown;
    EXPECT_TRUE(c.strategy->Failed());
    const size_t events = c.strategy->TradeEvents().size();
    c.Feed(bars);
    EXPECT_EQ(c.strategy->TradeEvents().size(), events) << "no longer recalculates";
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    c.strategy->Paint(painter, image.rect(), 0, 0, 1e6, nullptr, nullptr);
    painter.end();
    int red = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            red += qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) < 80;
    EXPECT_GT(red, 20) << "\"Error in New strategy\" in red";
}

TEST(Backtest, FiguresOfHandMadePositions)
{
    TPositions positions;
    const double profits[] = {-50, 100, 30, 20, 10};
    for (size_t i = 0; i < 5; ++i) {
        TStrategyPosition p;
        p.Side = i % 2 ? 1 : 2;
        p.Closed = true;
        p.Profit = profits[i];
        p.EntryDate = 10 * i;
        p.ExitDate = 10 * i + 5;
        p.Drawdown = -profits[i] / 10 - 1;
        p.DrawdownDate = 10 * i + 1;
        p.Runup = profits[i] > 0 ? profits[i] * 1.5 : 0;
        p.RunupDate = 10 * i + 2;
        positions.push_back(p);
    }
    TStrategyPosition open;
    open.Side = 1;
    open.Profit = -5.00004;
    open.Drawdown = -20;
    open.DrawdownDate = 52;
    open.EntryDate = 50;
    positions.push_back(open);
    const TStrategyFigures f(positions);
    EXPECT_EQ(f.NetProfit(0), 110);
    EXPECT_EQ(f.NetProfit(1), 120); // positions 1 and 3
    EXPECT_EQ(f.GrossProfit(0), 160);
    EXPECT_EQ(f.GrossLoss(0), -50);
    EXPECT_EQ(f.TradeCount(0), 5); // the open position does not count
    EXPECT_EQ(f.TradeCountOfKind(1, 0), 4);
    EXPECT_EQ(f.LargestTrade(1, 0), 100);
    EXPECT_EQ(f.LargestTrade(2, 0), -50);
    EXPECT_EQ(f.AverageTrade(1, 0), 40);
    EXPECT_EQ(f.AverageTrade(0, 0), 22);
    EXPECT_EQ(f.MaxConsecutive(1, 0), 4); // after the loss
    EXPECT_EQ(f.MaxConsecutive(2, 0), 1);
    EXPECT_EQ(f.ProfitFactor(0), 3.2);
    EXPECT_EQ(f.PercentProfitable(0), 80);
    EXPECT_EQ(f.AverageTradeProfit(0), 22);
    EXPECT_EQ(f.AdjustedGrossProfit(0), 80); // (4 - 2) x 40
    EXPECT_EQ(f.AdjustedGrossLoss(0), -100); // (1 + 1) x -50
    EXPECT_EQ(f.OpenPositionProfit(0), -5);  // rounded to 4 decimals
    EXPECT_EQ(f.OpenPositionProfit(2), 0);   // a long one
    TDateTime date = -1;
    EXPECT_EQ(f.MaxDrawdown(0, 0, date), -20); // the open position counts
    EXPECT_EQ(date, 52);
    EXPECT_EQ(f.MaxRunup(0, date), 150);
    EXPECT_EQ(date, 12);
    EXPECT_EQ(f.StdDeviation(0, 0, 0), Round4(std::sqrt(11480.0 / 4)));
    int count = -1;
    EXPECT_EQ(f.OutlierProfit(0, count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_NEAR(f.TimeInMarketPercent(0, 60, true), (25 + 10) / 60.0 * 100, 1e-9);
    // Zero spans and empty sets divide by nothing.
    EXPECT_EQ(f.TimeInMarketPercent(40, 40, true), 0);
    const TPositions one{positions[1]};
    EXPECT_EQ(TStrategyFigures(one).StdDeviation(0, 0, 0), 0);
    EXPECT_EQ(TStrategyFigures(one).ProfitFactor(0), 0);
    EXPECT_EQ(TStrategyFigures(one).AdjustedGrossLoss(0), 0);
}

TEST(Backtest, ConsecutiveRunsCountWithinTheirSide)
{
    // Trades as side and profit, in order; the last one is still open.
    const std::vector<std::pair<int, double>> trades = {{1, 10}, {2, -5}, {1, 20}, {2, -7}, {1, 30},
                                                        {2, 4},  {1, -1}, {2, -2}, {1, 5}};
    TPositions positions;
    for (const auto& [side, profit] : trades) {
        TStrategyPosition p;
        p.Side = side;
        p.Profit = profit;
        p.Closed = positions.size() + 1 < trades.size();
        positions.push_back(p);
    }
    const TStrategyFigures f(positions);
    const struct {
        uint8_t kind, side;
        int expected;
    } cases[] = {
        {1, 0, 2},                       // all trades in order: 30 then 4
        {2, 0, 2},                       // -1 then -2
        {1, 1, 3},                       // long winners, the short trades between them do not count
        {2, 1, 1}, {1, 2, 1}, {2, 2, 2}, // the short losers on both sides of a long winner
    };
    for (const auto& t : cases)
        EXPECT_EQ(f.MaxConsecutive(t.kind, t.side), t.expected) << int(t.kind) << " " << int(t.side);
}

TEST(SeasonalCycle, MonthsMeasuredFromTheirFirstBarToTheNextMonthsFirstBar)
{
    TSymbolDataList d(TSymbolDataList::colAll);
    const auto add = [&](int y, int m, int day, double close) {
        d.Add(EncodeDate(y, m, day), close, close, close, close, 0, 0);
    };
    add(2019, 12, 2, 100);
    add(2020, 1, 2, 110);
    add(2020, 2, 3, 99);
    add(2020, 3, 2, 99); // no April bar: March and April are not measured in 2020
    for (int m = 5; m <= 11; ++m)
        add(2020, m, 1, 120);
    add(2020, 12, 1, 100);
    add(2021, 1, 4, 105);
    add(2021, 2, 1, 100);
    add(2021, 3, 1, 100); // the last bar's month is never measured
    TMervanCycleData cycle;
    BuildMervanCycleData(cycle, d);
    ASSERT_EQ(cycle.size(), 12u);
    EXPECT_NEAR(cycle[11].Change, 10 + 5, 1e-9); // December up to the next January
    EXPECT_EQ(cycle[11].Share, 100);
    EXPECT_NEAR(cycle[0].Change, -10 + (100 - 105) / 105.0 * 100, 1e-9);
    EXPECT_EQ(cycle[0].Share, 100);
    EXPECT_EQ(cycle[1].Change, 0); // one flat year: neither buys nor sells
    EXPECT_EQ(cycle[1].Share, 100);
    EXPECT_EQ(cycle[2].Share, 0);
    EXPECT_EQ(cycle[3].Share, 0);
    EXPECT_NEAR(cycle[10].Change, -100 / 6.0, 1e-9);
    EXPECT_EQ(FindPeriodStartBar(d, 13, 2019), 1);
    EXPECT_EQ(FindPeriodStartBar(d, 3, 2021), -1);
    double share = -1, change = -1;
    GetMervanCycleValues(cycle, share, change, EncodeDate(2022, 12, 20));
    EXPECT_NEAR(change, 15, 1e-9);

    // Less than one full month: twelve empty records.
    TSymbolDataList short_(TSymbolDataList::colAll);
    short_.Add(EncodeDate(2020, 1, 2), 1, 1, 1, 1, 0, 0);
    short_.Add(EncodeDate(2020, 1, 20), 2, 2, 2, 2, 0, 0);
    BuildMervanCycleData(cycle, short_);
    for (const TMervanCycleRecord& r : cycle)
        EXPECT_TRUE(r.Share == 0 && r.Change == 0);
}

TEST(SeasonalCycle, MajorityOfYearsNamesTheDirectionAndItsShare)
{
    // Three Januaries: +1%, +1%, -10%: most years rose, so the month buys
    // with what those years gained, at a share of 2 in 3.
    TSymbolDataList d(TSymbolDataList::colAll);
    const double jan[] = {100, 100, 100}, feb[] = {101, 101, 90};
    for (int y = 0; y < 3; ++y) {
        d.Add(EncodeDate(2018 + y, 1, 2), jan[y], 0, 0, 0, 0, 0);
        d.Add(EncodeDate(2018 + y, 2, 1), feb[y], 0, 0, 0, 0, 0);
    }
    d.Add(EncodeDate(2021, 3, 1), 1, 0, 0, 0, 0, 0);
    TMervanCycleData cycle;
    BuildMervanCycleData(cycle, d);
    EXPECT_NEAR(cycle[0].Change, 2, 1e-9);
    EXPECT_NEAR(cycle[0].Share, 200 / 3.0, 1e-9);
}

// A month that starts at a close of 0 has no percent change: it counts as
// flat instead of filling the month's figures with infinities.
TEST(SeasonalCycle, AMonthStartingAtZeroCountsAsFlat)
{
    TSymbolDataList d(TSymbolDataList::colAll);
    d.Add(EncodeDate(2019, 1, 2), 0, 0, 0, 0, 0, 0);
    d.Add(EncodeDate(2019, 2, 1), 10, 0, 0, 0, 0, 0);
    d.Add(EncodeDate(2019, 3, 1), 12, 0, 0, 0, 0, 0);
    d.Add(EncodeDate(2019, 4, 1), 12, 0, 0, 0, 0, 0);
    EXPECT_EQ(PeriodPercentChange(d, 0, 1), 0);
    TMervanCycleData cycle;
    BuildMervanCycleData(cycle, d);
    EXPECT_EQ(cycle[0].Change, 0);
    EXPECT_EQ(cycle[0].Share, 100);
    EXPECT_NEAR(cycle[1].Change, 20, 1e-9);
}

TEST(StrategyStream, RulesRoundTripAndOnlyRuleClassesAreRead)
{
    StrategyChart c;
    c.Add("TStopLossExit", etExitLong | etExitShort, {{"Dollar risk", 250}});
    c.Add("TChanBrkOut", etBuy, {{"Periods", 20}});
    c.strategy->SetStrategyName("Breakout");
    c.strategy->FCommission = 7.5;
    TStrategy copy(c.chart.get());
    copy.Assign(*c.strategy);
    ASSERT_EQ(copy.GetRuleCount(), 2);
    EXPECT_STREQ(copy.GetRule(0)->metaObject()->className(), "TStopLossExit");
    EXPECT_EQ(copy.GetRule(0)->ParamByName("Dollar risk")->Number(), 250);
    EXPECT_EQ(copy.GetRule(1)->EventTypes(), TTradeEventTypes(etBuy));
    EXPECT_EQ(copy.StrategyName(), "Breakout");
    EXPECT_EQ(copy.FCommission, 7.5);

    // A study that is not offered as a rule cannot be read into a strategy.
    RegisterClassicStudies();
    const TChartIndicatorClass* study = nullptr;
    for (const TChartIndicatorClass* cls : GetIndicatorClassList())
        if (!study && cls->SupportedEvents({}) == TTradeEventTypes())
            study = cls;
    ASSERT_NE(study, nullptr);
    c.strategy->AddRule(*study);
    TStrategy other(c.chart.get());
    EXPECT_THROW(other.Assign(*c.strategy), EReadError);
}

// The bytes of a stream without the property Name (a float or a short
// text), as a writer that left it out wrote them.
std::string WithoutProperty(std::string bytes, const std::string& name)
{
    const std::string key = char(name.size()) + name;
    const size_t at = bytes.find(key);
    if (at == std::string::npos)
        return bytes;
    const size_t value = at + key.size();
    const size_t end = value + (uint8_t(bytes[value]) == vaExtended ? 11 : 2 + uint8_t(bytes[value + 1]));
    return bytes.erase(at, end - at);
}

TStrategy& ReadInto(TStrategy& strategy, const std::string& bytes)
{
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    stream.SetPosition(0);
    TReader(stream).ReadRootComponent(&strategy);
    return strategy;
}

std::string BytesOf(TStrategy& strategy)
{
    TMemoryStream stream;
    strategy.WriteToStream(stream);
    return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.GetSize()));
}

// Settings that start other than 0 or empty keep a 0 or an empty name
// through a stream and through Assign, so a back-test runs the same after
// its workspace is reopened; a stream written without them still reads the
// constructor's values.
TEST(StrategyStream, ZeroAndEmptySettingsComeBackAsSaved)
{
    TStrategy saved(nullptr);
    saved.FMervanCycleCriticalIndex = 0;
    saved.FInitialAmount = 0;
    saved.SetStrategyName("");
    const std::string bytes = BytesOf(saved);
    TStrategy fresh(nullptr), held(nullptr);
    held.FCommission = 7.5;
    held.FMervanCycleCriticalIndex = 20;
    held.FInitialAmount = 5000;
    held.Assign(saved);
    ReadInto(fresh, bytes);
    for (const TStrategy* s : {&fresh, &held}) {
        SCOPED_TRACE(s == &held ? "assigned" : "read");
        EXPECT_EQ(s->FMervanCycleCriticalIndex, 0);
        EXPECT_EQ(s->FInitialAmount, 0);
        EXPECT_EQ(s->FStrategyName, "");
    }
    EXPECT_EQ(held.FCommission, 0) << "a commission of 0 is assigned over 7.5";

    std::string before = bytes;
    for (const char* name : {"MervanCycleCriticalIndex", "InitialAmount", "StrategyName"})
        before = WithoutProperty(before, name);
    ASSERT_LT(before.size(), bytes.size());
    TStrategy old(nullptr);
    ReadInto(old, before);
    EXPECT_EQ(old.FMervanCycleCriticalIndex, 55);
    EXPECT_EQ(old.FInitialAmount, 100000);
    EXPECT_EQ(old.FStrategyName, "New strategy");
}

} // namespace
