// Every rule family on small hand-made series: which bar reports, the event
// type, the fill kind and price, by position side, with gaps.
#include "StrategyFixture.h"
#include "indicators/DirectionalMovement.h"
#include "indicators/MovingAverages.h"
#include "indicators/Oscillators.h"
#include "indicators/Stochastics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

// The rows of Cases fill these members by position, so their order is part of the table. A row
// that expects no event ends at fires; the members after it keep their defaults and are not
// compared.
struct TRuleCase {
    const char* name;
    const char* rule;
    std::vector<std::pair<const char*, double>> params;
    std::vector<TFakeBar> bars; // the rule is asked at the last bar
    uint8_t side = 1;           // the open position: 0 flat, 1 long, 2 short
    // Passed to the rule as it stands and not checked against the bars: the stop loss rows have
    // two bars and still say 3.
    int since = 3;              // bars since the entry
    // The position as the rule sees it through the host. The run-up is in money, not points: 200
    // at a point value of 10 is 20 points. Rows that have no use for a value give 0, or 1 for the
    // point value.
    double entry = 0, runup = 0, pointValue = 1;
    bool fires = true;
    TTradeEventType type = etExitLong;
    // The kind of fill is checked apart from the price, because a stop and a limit can fill at the
    // same number: ecAtPrice for stops, ecAtLimit for the profit target, ecOnClose for rules that
    // act on a close.
    uint8_t eventCase = ecAtPrice;
    // Rules filling on a close are asked one bar later, so their rows name the bar before the
    // last: 3 in a series of five bars.
    int dateBar = -1; // -1: the last bar
    double price = 0;
};

// Returns Count + 1 bars, a day apart. Each flat bar spans Price - 1 to Price + 1 and closes at
// Price, so its true range is 2 and an average over them is 2 for whatever period. The rows rely
// on this to have levels that can be worked out by hand.
std::vector<TFakeBar> FlatThen(int Count, double Price, TOHLC Last)
{
    std::vector<TFakeBar> bars;
    for (int i = 0; i < Count; ++i)
        bars.push_back({40000.0 + i, Price, Price, Price + 1, Price - 1, 1000});
    // TFakeBar takes the close before the high and the low, while the rows write open, high, low,
    // close; hence the changed order here.
    bars.push_back({40000.0 + Count, Last.o, Last.c, Last.h, Last.l, 1000});
    return bars;
}

// A level comes from the bars before the last one, and the last bar decides whether and where it
// fills. With a stop at 1200 - 500 = 700, a low of 700 is enough and fills at 700, while an open
// of 650 is already past it and fills at 650. At a point value of 50 the same 500 dollars are 10
// points, which puts the stop at 1190.
std::vector<TRuleCase> Cases()
{
    // Shared by the stop loss rows, so that they differ only in bars, side and point value.
    const auto stopLoss = std::vector<std::pair<const char*, double>>{{"Dollar risk", 500}};
    // Behind the volatility rows stands the true range of 2 from FlatThen. The entry levels are
    // 100 + 0.75 * 2 = 101.5 and 100 - 1.5 = 98.5. When a bar reaches both, an open of 101 is 0.5
    // from the buy and 2.5 from the sell, so the buy fills; an open of 99 turns that round. The
    // exits use 1.5 * 2 = 3 points, giving 97 for a long and 103 for a short position, and the
    // expansion entry 100 + 1.2 * 2 = 102.4.
    return {
        {"stop loss: a low reaching the level fills at it", "TStopLossExit", stopLoss,
         Bars({Flat(1000), {800, 820, 700, 750}}), 1, 3, 1200, 0, 1, true, etExitLong, ecAtPrice, -1, 700},
        {"stop loss: an open gapped below the level fills at the open", "TStopLossExit", stopLoss,
         Bars({Flat(1000), {650, 680, 600, 640}}), 1, 3, 1200, 0, 1, true, etExitLong, ecAtPrice, -1, 650},
        {"stop loss: dollars are divided by the point value", "TStopLossExit", stopLoss,
         Bars({Flat(1200), {1195, 1196, 1185, 1190}}), 1, 3, 1200, 0, 50, true, etExitLong, ecAtPrice, -1, 1190},
        {"stop loss: a short position's stop lies above the entry", "TStopLossExit", stopLoss,
         Bars({Flat(1600), {1650, 1710, 1640, 1700}}), 2, 3, 1200, 0, 1, true, etExitShort, ecAtPrice, -1, 1700},
        {"stop loss: flat, no exit is looked at", "TStopLossExit", stopLoss, Bars({Flat(1000), {800, 820, 700, 750}}),
         0, 3, 1200, 0, 1, false},
        {"profit target: a limit filled at the level",
         "TProfitTargetExit",
         {{"Target", 100}},
         Bars({Flat(1250), {1260, 1300, 1255, 1290}}),
         1,
         3,
         1200,
         0,
         1,
         true,
         etExitLong,
         ecAtLimit,
         -1,
         1300},
        {"profit target: an open gapped through the limit fills at the open",
         "TProfitTargetExit",
         {{"Target", 100}},
         Bars({Flat(1250), {1310, 1320, 1305, 1315}}),
         1,
         3,
         1200,
         0,
         1,
         true,
         etExitLong,
         ecAtLimit,
         -1,
         1310},
        {"profit target: short, the low reaches entry - target",
         "TProfitTargetExit",
         {{"Target", 100}},
         Bars({Flat(1150), {1120, 1130, 1090, 1100}}),
         2,
         3,
         1200,
         0,
         1,
         true,
         etExitShort,
         ecAtLimit,
         -1,
         1100},
        {"break-even: no stop before the run-up reaches the floor",
         "TBreakEvenExit",
         {{"BreakEven floor", 500}},
         Bars({Flat(1210), {1205, 1210, 1190, 1195}}),
         1,
         3,
         1200,
         400,
         1,
         false},
        {"break-even: afterwards the stop is the entry price",
         "TBreakEvenExit",
         {{"BreakEven floor", 500}},
         Bars({Flat(1210), {1205, 1210, 1190, 1195}}),
         1,
         3,
         1200,
         600,
         1,
         true,
         etExitLong,
         ecAtPrice,
         -1,
         1200},
        {"percent risk: 0.2 of the entry below it",
         "TPercentRiskExit",
         {},
         Bars({Flat(90), {85, 86, 79, 80}}),
         1,
         3,
         100,
         0,
         1,
         true,
         etExitLong,
         ecAtPrice,
         -1,
         80},
        {"fixed bar: on the close of the bar Periods bars after the entry",
         "TFixedBarExit",
         {{"Periods", 5}},
         Bars({Flat(10), Flat(11), {11, 12, 10, 11.5}}),
         1,
         5,
         0,
         0,
         1,
         true,
         etExitLong,
         ecOnClose,
         1,
         11},
        {"fixed bar: a bar earlier nothing",
         "TFixedBarExit",
         {{"Periods", 5}},
         Bars({Flat(10), Flat(11), {11, 12, 10, 11.5}}),
         1,
         4,
         0,
         0,
         1,
         false},
        {"fixed bar: a short position gets an exit short",
         "TFixedBarExit",
         {{"Periods", 5}},
         Bars({Flat(10), Flat(11), {11, 12, 10, 11.5}}),
         2,
         5,
         0,
         0,
         1,
         true,
         etExitShort,
         ecOnClose,
         1,
         11},
        {"entry-bar dollar risk: dollars over the point value below the close",
         "TEntryBarDollarRiskExit",
         {{"Dollar risk", 50}},
         Bars({Flat(100), {99, 99.5, 94, 95}}),
         1,
         3,
         0,
         0,
         10,
         true,
         etExitLong,
         ecAtPrice,
         -1,
         95},
        {"entry-bar risk points: short, points above the close",
         "TEntryBarRiskPointsExit",
         {{"Risk points", 5}},
         Bars({Flat(100), {101, 106, 100, 104}}),
         2,
         3,
         0,
         0,
         1,
         true,
         etExitShort,
         ecAtPrice,
         -1,
         105},
        {"trailing stop: the low touching the 3-bar lowest low exits there",
         "TTrailingStop",
         {{"Periods", 3}},
         Bars({{10, 11, 9, 10}, {10, 12, 9.5, 11}, {11, 13, 10, 12}, {12, 12.5, 8.9, 9}}),
         1,
         3,
         0,
         0,
         1,
         true,
         etExitLong,
         ecAtPrice,
         -1,
         9},
        {"volatility percent entry: buy stop 0.75 ATR above a close of 100",
         "TVolatPercEntry",
         {},
         FlatThen(6, 100, {100, 102, 99.5, 101}),
         0,
         3,
         0,
         0,
         1,
         true,
         etBuy,
         ecAtPrice,
         -1,
         101.5},
        {"two-sided entry: both levels reached, the buy nearer the open fills",
         "TVolatPercEntry",
         {},
         FlatThen(6, 100, {101, 102, 98, 100}),
         0,
         3,
         0,
         0,
         1,
         true,
         etBuy,
         ecAtPrice,
         -1,
         101.5},
        {"two-sided entry: both levels reached, the sell nearer the open fills",
         "TVolatPercEntry",
         {},
         FlatThen(6, 100, {99, 102, 98, 100}),
         0,
         3,
         0,
         0,
         1,
         true,
         etSell,
         ecAtPrice,
         -1,
         98.5},
        {"two-sided entry: a gap over the buy stop fills at the open",
         "TVolatPercEntry",
         {},
         FlatThen(6, 100, {103, 104, 102.5, 103}),
         0,
         3,
         0,
         0,
         1,
         true,
         etBuy,
         ecAtPrice,
         -1,
         103},
        {"channel breakout: two closes above the channel buy on the second close",
         "TChanBrkOut",
         {{"Periods", 2}, {"Consec", 2}},
         Bars({Flat(10), Flat(10), {10, 11.6, 10, 11.5}, {11.5, 12.2, 11.4, 12}, Flat(12)}),
         0,
         3,
         0,
         0,
         1,
         true,
         etBuy,
         ecOnClose,
         3,
         12},
        {"channel breakout: one close above is not enough",
         "TChanBrkOut",
         {{"Periods", 2}, {"Consec", 2}},
         Bars({Flat(10), Flat(10), Flat(10), {10, 11.6, 10, 11.5}, Flat(12)}),
         0,
         3,
         0,
         0,
         1,
         false},
        {"pivot entry: a confirmed swing high becomes the buy stop",
         "TPPEntry",
         {{"Strength", 1}},
         Bars({{10, 10.5, 9.5, 10}, {10, 12, 9.8, 11}, {11, 11.5, 10.5, 11}, {11, 12.5, 10.9, 12.2}}),
         0,
         3,
         0,
         0,
         1,
         true,
         etBuy,
         ecAtPrice,
         -1,
         12},
        {"key reversal: a new high closing lower stops at its low",
         "TKeyRevMajorExit",
         {{"Trend length", 2}},
         Bars({Flat(10), Flat(10), {10, 11.5, 9.6, 9.8}, {9.7, 9.9, 9.5, 9.6}}),
         1,
         3,
         0,
         0,
         1,
         true,
         etExitLong,
         ecAtPrice,
         -1,
         9.6},
        {"exponential average exit: a gap below the level fills at the open",
         "TMAExpExit",
         {{"Periods", 1}},
         Bars({Flat(10), {9.9, 10, 9.8, 9.85}}),
         1,
         3,
         0,
         0,
         1,
         true,
         etExitLong,
         ecAtPrice,
         -1,
         9.9},
        {"parabolic: on the entry bar the stop starts 1.5 ATR below the low",
         "TParabolicTrailExit",
         {},
         FlatThen(4, 100, {97, 97.5, 95, 96}),
         1,
         0,
         0,
         0,
         1,
         true,
         etExitLong,
         ecAtPrice,
         -1,
         96},
        {"risk %$: the stop keeps all but 10% of the run-up, in points",
         "TRiskPDExit",
         {},
         Bars({Flat(120), {119, 121, 117, 118}}),
         1,
         3,
         100,
         200,
         10,
         true,
         etExitLong,
         ecAtPrice,
         -1,
         118},
        {"volatility expansion: the buy stop 1.2 average ranges above the open",
         "TVolEx",
         {},
         FlatThen(5, 100, {100, 103, 99, 102}),
         0,
         3,
         0,
         0,
         1,
         true,
         etBuy,
         ecAtPrice,
         -1,
         102.4},
        {"simple average cross: a close above the 3-bar average buys on that close",
         "TMASimpleCrossEntry",
         {{"Periods", 3}, {"Consec", 1}},
         Bars({Flat(10), Flat(10), Flat(10), Flat(11), Flat(11)}),
         0,
         3,
         0,
         0,
         1,
         true,
         etBuy,
         ecOnClose,
         3,
         11},
        {"three averages: entering the buy order buys on the close",
         "TMA3CrossEntry",
         {{"Fast length", 1}, {"Medium length", 2}, {"Slow length", 3}},
         Bars({Flat(12), Flat(10), Flat(9), Flat(13), Flat(13)}),
         0,
         3,
         0,
         0,
         1,
         true,
         etBuy,
         ecOnClose,
         3,
         13},
        {"three averages: already in buy order on the bar before, no new buy",
         "TMA3CrossEntry",
         {{"Fast length", 1}, {"Medium length", 2}, {"Slow length", 3}},
         Bars({Flat(8), Flat(9), Flat(10), Flat(11), Flat(12), Flat(12)}),
         0,
         3,
         0,
         0,
         1,
         false},
        {"entry-bar ATR: a stop one true range below the close",
         "TEntryBarATRExit",
         {{"Periods", 1}, {"ATRs", 1}},
         FlatThen(3, 100, {99, 99.5, 97, 98}),
         1,
         3,
         0,
         0,
         1,
         true,
         etExitLong,
         ecAtPrice,
         -1,
         98},
        {"volatility percent exit: long, 1.5 ATR below the close",
         "TVolatPercExit",
         {},
         FlatThen(6, 100, {98, 99, 96.5, 97}),
         1,
         3,
         0,
         0,
         1,
         true,
         etExitLong,
         ecAtPrice,
         -1,
         97},
        {"volatility percent exit: short, 1.5 ATR above the close",
         "TVolatPercExit",
         {},
         FlatThen(6, 100, {102, 103.5, 101, 103}),
         2,
         3,
         0,
         0,
         1,
         true,
         etExitShort,
         ecAtPrice,
         -1,
         103},
        {"ATR exit: ATRs true ranges below the high since entry",
         "TATR",
         {{"Periods", 1}, {"ATRs", 1}},
         FlatThen(3, 100, {100, 100.5, 98.5, 99}),
         1,
         1,
         0,
         0,
         1,
         true,
         etExitLong,
         ecAtPrice,
         -1,
         99},
        {"swing exit: the confirmed swing low is the stop for the next bar",
         "TSwingExit",
         {{"Strength", 1}},
         Bars({{11, 11.5, 10.5, 11}, {10.5, 11, 10, 10.5}, {9, 9.5, 8, 9}, {9, 10, 9, 9.5}, {8.5, 9, 7.9, 8}}),
         1,
         3,
         0,
         0,
         1,
         true,
         etExitLong,
         ecAtPrice,
         -1,
         8},
        {"risk %%: a run-up past the floor's share of the entry keeps 90% of it",
         "TRiskPPExit",
         {},
         Bars({Flat(120), {123, 124, 122, 122.5}}),
         1,
         3,
         100,
         25,
         1,
         true,
         etExitLong,
         ecAtPrice,
         -1,
         122.5},
        {"risk %%: below the floor no stop",
         "TRiskPPExit",
         {},
         Bars({Flat(120), {123, 124, 122, 122.5}}),
         1,
         3,
         100,
         15,
         1,
         false},
        {"Keltner channel: a close crossing the upper band sets a buy stop at that bar's high",
         "TKeltnerChan",
         {{"Periods", 3}, {"ATRs", 1}},
         Bars({Flat(10, 0.2),
               Flat(10, 0.2),
               Flat(10, 0.2),
               Flat(10, 0.2),
               {11, 11.1, 10.9, 11},
               {11, 11.5, 10.9, 11.3}}),
         0,
         3,
         0,
         0,
         1,
         true,
         etBuy,
         ecAtPrice,
         -1,
         11.1},
        {"Keltner channel: a bar whose high stays below the buy stop reports nothing",
         "TKeltnerChan",
         {{"Periods", 3}, {"ATRs", 1}},
         Bars({Flat(10, 0.2),
               Flat(10, 0.2),
               Flat(10, 0.2),
               Flat(10, 0.2),
               {11, 11.1, 10.9, 11},
               {11, 11.05, 10.95, 11}}),
         0,
         3,
         0,
         0,
         1,
         false},
        {"percent R: crossing above the trigger with the average rising buys on that close",
         "TPercentREntry",
         {{"Periods", 2}},
         Bars({Flat(10), Flat(10), Flat(10), {10, 11.5, 9.5, 11.2}, Flat(11)}),
         0,
         3,
         0,
         0,
         1,
         true,
         etBuy,
         ecOnClose,
         3,
         11.2},
        {"percent R: crossing below the trigger with the average falling sells on that close",
         "TPercentREntry",
         {{"Periods", 2}},
         Bars({Flat(10), Flat(10), {10, 11, 9, 10.8}, {10.5, 10.6, 8.5, 8.8}, Flat(9)}),
         0,
         3,
         0,
         0,
         1,
         true,
         etSell,
         ecOnClose,
         3,
         8.8},
        {"percent R: a cross above the trigger with the average falling is no buy",
         "TPercentREntry",
         {{"Periods", 2}},
         Bars({Flat(10, 0.2), Flat(10, 0.2), Flat(10, 0.2), {9, 9.6, 7, 9.5}, Flat(9.5)}),
         0,
         3,
         0,
         0,
         1,
         false},
        {"risk %$: no stop below the dollar risk",
         "TRiskPDExit",
         {},
         Bars({Flat(120), {119, 121, 117, 118}}),
         1,
         3,
         100,
         90,
         10,
         false},
    };
}

// Builds a rule that has already calculated over the bars in the chart's series, so callers feed
// the chart first. The caller owns the result and has to let it go before the host and the chart;
// the tests do so by declaring it after them.
TChartIndicator* MakeRule(StudyChart& c, TFakeHost& host, const char* Class,
                          const std::vector<std::pair<const char*, double>>& Params)
{
    TChartIndicator* rule = RuleClass(Class).CreateNamed(&host, QString());
    SetParams(*rule, Params);
    // Switches on every event the class supports, so a rule that can both buy and sell is free to
    // report either, and the bars alone decide which.
    rule->SetEventTypes(rule->IndicatorClass().SupportedEvents({}));
    rule->SetSource(0, c.series);
    // Takes the rule off the series' list of dependents again, so that it is driven from here and
    // not by the series.
    c.series->RemoveDependent(rule);
    // The one full calculation, from bar 0. It comes last because it needs the parameters and the
    // source set above.
    rule->DataChanged(0);
    return rule;
}

TEST(StrategyRules, ReportTheirEventsAtTheExpectedBarsAndPrices)
{
    // Each row gets its own chart, host and rule, as a rule remembers what it has reported and
    // would carry that into the next row.
    for (const TRuleCase& t : Cases()) {
        SCOPED_TRACE(t.name);
        StudyChart c;
        c.Feed(t.bars);
        TFakeHost host(c.chart.get());
        // The rule learns the entry, the run-up and the point value from the host and not from
        // IsSignaled, which is given only the side and the bars since the entry. They are set
        // before MakeRule because that already calculates.
        host.entry = t.entry;
        host.runup = t.runup;
        host.pointValue = t.pointValue;
        std::unique_ptr<TChartIndicator> rule(MakeRule(c, host, t.rule, t.params));
        const int bar = static_cast<int>(t.bars.size()) - 1;
        TTradeEvent e;
        // Compared with fires, so rows that expect silence are checked too. A mismatch ends the
        // whole test and leaves the later rows unrun.
        ASSERT_EQ(rule->IsSignaled(bar, t.side, e, t.since), t.fires);
        if (!t.fires)
            continue;
        EXPECT_EQ(e.EventType, t.type);
        EXPECT_EQ(e.EventCase, t.eventCase);
        EXPECT_EQ(e.Date, c.series->GetDate(t.dateBar < 0 ? bar : t.dateBar));
        // Levels such as 100 + 1.2 * 2 need not come out as the very double written in the table,
        // so a small tolerance is allowed.
        EXPECT_NEAR(e.Price, t.price, 1e-9);
        // The event carries the name of the rule that raised it.
        EXPECT_EQ(e.Source, rule->GetName());
        // Reported once per bar.
        TTradeEvent again;
        EXPECT_FALSE(rule->IsSignaled(bar, t.side, again, t.since));
    }
}

TEST(StrategyRules, ProfitableClosesCountClosesBeyondTheEntryWhereverTheyFall)
{
    // Closes 101, 99, 102: the second close above 100 reports, on its bar.
    StudyChart c;
    // Asking at bar b is about the close of bar b - 1, so the series needs one bar more than the
    // last close of interest. The calls below run through the bars in order with the count since
    // the entry growing by one, as a back-test would.
    c.Feed(Bars({Flat(100), Flat(101), Flat(99), Flat(102), Flat(103), Flat(104)}));
    TFakeHost host(c.chart.get());
    host.entry = 100;
    std::unique_ptr<TChartIndicator> rule(MakeRule(c, host, "TProfitClosesExit", {{"MultCloses", 2}}));
    TTradeEvent e;
    EXPECT_FALSE(rule->IsSignaled(1, 1, e, 0)); // close 100 at entry
    EXPECT_FALSE(rule->IsSignaled(2, 1, e, 1)); // 101: one
    EXPECT_FALSE(rule->IsSignaled(3, 1, e, 2)); // 99
    ASSERT_TRUE(rule->IsSignaled(4, 1, e, 3));  // 102: two
    // Asked at bar 4, but dated and priced by bar 3, whose close completed the count.
    EXPECT_EQ(e.Date, c.series->GetDate(3));
    EXPECT_EQ(e.Price, 102);
    // By now 101, 102 and 103 lie above the entry, three closes for a MultCloses of 2. The report
    // belongs to the close that reaches the number and is not repeated while the count stays above
    // it.
    EXPECT_FALSE(rule->IsSignaled(5, 1, e, 4)); // later closes do not report again
}

TEST(StrategyRules, MarketProfitExitStopsATradeThatMissesItsVolatilityTarget)
{
    // Entry 100 with an average true range of 2: the long target is 104.
    // Bar 7's high is the extreme; bar 8 is asked with Periods bars passed.
    const struct {
        const char* why;
        TOHLC bar7;
        bool fires;
    } cases[] = {
        {"the extreme stays below the target: a stop at the previous low", Flat(102), true},
        {"the extreme reached the target: no stop", {102, 104.5, 101, 104}, false},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.why);
        StudyChart c;
        // Every bar before bar 7 has a true range of 2, the step from 100 to 101 included, so the
        // average is 2 whichever of them it covers. With an ATR profit of 2 the target is 100 + 2
        // * 2 = 104.
        c.Feed(Bars({Flat(100),
                     Flat(100),
                     Flat(100),
                     Flat(100),
                     Flat(100),
                     Flat(100),
                     Flat(101),
                     t.bar7,
                     {101.5, 102, 100.5, 101}}));
        TFakeHost host(c.chart.get());
        host.entry = 100;
        std::unique_ptr<TChartIndicator> rule(
            MakeRule(c, host, "TMrktProfitExit", {{"Periods", 2}, {"ATR profit", 2}}));
        TTradeEvent e;
        // This call cannot be dropped although it reports nothing: without it the rule would have
        // no target when bar 8 is asked.
        EXPECT_FALSE(rule->IsSignaled(6, 1, e, 0)); // the entry bar sets the target
        EXPECT_FALSE(rule->IsSignaled(7, 1, e, 1)); // fewer than Periods bars
        ASSERT_EQ(rule->IsSignaled(8, 1, e, 2), t.fires);
        if (!t.fires)
            continue;
        EXPECT_EQ(e.EventType, etExitLong);
        EXPECT_EQ(e.EventCase, ecAtPrice);
        EXPECT_EQ(e.Date, c.series->GetDate(8));
        // Bar 8 opens at 101.5, above the stop, so the fill is the stop itself and not the open.
        EXPECT_EQ(e.Price, t.bar7.l);
    }
}

// The high, low and close columns of bars.
struct TColumns {
    // One array per column, indexed by bar number, as the indicator calculations take them. The
    // tests below use them to work out the expected signals outside the rule.
    TDoubleArray H, L, C;
    explicit TColumns(const std::vector<TFakeBar>& Bars)
    {
        for (const TFakeBar& b : Bars) {
            H.push_back(b.high);
            L.push_back(b.low);
            C.push_back(b.close);
        }
    }
};

bool Present(const TDoubleArray& A, int I)
{
    return I >= 0 && I < int(A.size()) && !std::isnan(A[size_t(I)]);
}

TEST(StrategyRules, StochasticCrossesBuyAndSellOnlyWithBothLinesBeyondTheirLevel)
{
    const std::vector<TFakeBar> bars = WalkBars(200);
    const TColumns col(bars);
    const int n = int(bars.size()), periods = 5;
    TDoubleArray k, d;
    // The same slow stochastic the rule is expected to use, with the same period, so the crosses
    // are known before a rule is asked.
    TSlowStochOscImpl().Calculate(col.H, col.L, col.C, k, d, 0, n, periods);
    // The first crosses either way with the lines at least 1 apart, so that
    // a whole level lies between them.
    int up = -1, down = -1;
    for (int p = 1; p < n; ++p) {
        const size_t i = size_t(p);
        // Keeps a bar only if a whole number lies above the lower line and not above the higher
        // one. Lines at 20.2 and 23.6 pass, with 23 between them; 41.2 and 41.9 do not. Without
        // such a number the second and fourth cases could not put a level between the lines.
        if (!Present(k, p) || !Present(d, p) || !Present(k, p - 1) || !Present(d, p - 1) ||
            std::floor(std::max(k[i], d[i])) <= std::min(k[i], d[i]))
            continue;
        // A cross needs the lines equal or the other way round on the bar before. Staying below 99
        // keeps the level in the first case, floor + 1, at 99 or less.
        if (up < 0 && k[i - 1] <= d[i - 1] && k[i] > d[i] && std::max(k[i], d[i]) < 99)
            up = p;
        // The mirror image. A lower line above 2 keeps the level in the third case, ceil - 1, at 2
        // or more.
        if (down < 0 && k[i - 1] >= d[i - 1] && k[i] < d[i] && std::min(k[i], d[i]) > 2)
            down = p;
    }
    // If the walk holds no suitable cross, the test stops here and does not go on to index with
    // -1.
    ASSERT_GT(up, 0);
    ASSERT_GT(down, 0);
    const auto hi = [&](int p) { return std::max(k[size_t(p)], d[size_t(p)]); };
    const auto lo = [&](int p) { return std::min(k[size_t(p)], d[size_t(p)]); };
    const struct {
        const char* why;
        int p;
        double overSold, overBought;
        bool fires;
        TTradeEventType type;
    } cases[] = {
        {"a cross above with both lines below the over-sold level buys", up, std::floor(hi(up)) + 1, 100, true, etBuy},
        {"a cross above with one line at or above the level is no buy", up, std::floor(hi(up)), 100, false, etBuy},
        {"a cross below with both lines above the over-bought level sells", down, 1, std::ceil(lo(down)) - 1, true,
         etSell},
        {"a cross below with one line at or below the level is no sell", down, 1, std::ceil(lo(down)), false, etSell},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.why);
        StudyChart c;
        c.Feed(bars);
        TFakeHost host(c.chart.get());
        std::unique_ptr<TChartIndicator> rule(MakeRule(
            c, host, "TStochCross", {{"Periods", periods}, {"Over Sold", t.overSold}, {"Over Bought", t.overBought}}));
        TTradeEvent e;
        // The cross is complete only at the close of bar t.p, so the rule is asked on the next
        // bar, with no position open.
        ASSERT_EQ(rule->IsSignaled(t.p + 1, 0, e, 0), t.fires);
        if (!t.fires)
            continue;
        EXPECT_EQ(e.EventType, t.type);
        EXPECT_EQ(e.EventCase, ecOnClose);
        EXPECT_EQ(e.Date, c.series->GetDate(t.p));
        EXPECT_EQ(e.Price, bars[size_t(t.p)].close);
    }
}

TEST(StrategyRules, AdxMomentumExitsAtTheNextOpenWhenTheChosenSeriesFalls)
{
    const std::vector<TFakeBar> bars = WalkBars(150);
    const TColumns col(bars);
    const int n = int(bars.size()), periods = 5;
    // The ADX, its first and second differences, and their smoothings.
    TDoubleArray a, m1, m2, s1, m3, s2;
    // Rebuilds the chain step by step: m1 is the change of the ADX, m2 the change of m1, s1 the
    // 4-bar average of m2, m3 the change of s1, and s2 the 4-bar average of m3. Each step loses
    // some bars at the start, so s2 begins last.
    TADXImpl().Calculate(col.C, col.H, col.L, a, 0, n, periods);
    TMomentumImpl().Calculate(a, m1, 0, n, 1);
    TMomentumImpl().Calculate(m1, m2, 0, n, 1);
    TMovingAverageSimpleImpl().Calculate(m2, s1, 0, n, 4);
    TMomentumImpl().Calculate(s1, m3, 0, n, 1);
    TMovingAverageSimpleImpl().Calculate(m3, s2, 0, n, 4);
    // Indexed by the sensitivity itself, so entries 0 and 2 stay empty.
    std::set<int> exits[4]; // by sensitivity
    for (int sensitivity : {1, 3}) {
        SCOPED_TRACE(sensitivity);
        // Sensitivity 1 watches the twice smoothed series, 3 the plain change of the ADX.
        const TDoubleArray& v = sensitivity == 1 ? s2 : m1;
        StudyChart c;
        c.Feed(bars);
        TFakeHost host(c.chart.get());
        std::unique_ptr<TChartIndicator> rule(
            MakeRule(c, host, "TADXMomentum", {{"Periods", periods}, {"Sensitivity", sensitivity}}));
        for (int b = 1; b < n; ++b) {
            // The decision rests on the finished bar before b, and the exit then fills at b's
            // open.
            const int p = b - 1;
            bool present = p > 0;
            // All three series need values on both bars, whichever one is watched. At sensitivity
            // 3 this holds exits back until s2 has begun, although m1 has values sooner.
            for (const TDoubleArray* x : {&s2, &s1, &m1})
                present = present && Present(*x, p) && Present(*x, p - 1);
            const bool falls = present && v[size_t(p)] < v[size_t(p - 1)];
            // Odd bars are asked as long and even ones as short. A fall ends either position, so
            // the side changes the event type and not the bar.
            const uint8_t side = b % 2 ? 1 : 2; // either position
            TTradeEvent e;
            // Every bar is asked, so an exit too many fails as surely as a missing one.
            ASSERT_EQ(rule->IsSignaled(b, side, e, 3), falls) << "bar " << b;
            if (!falls)
                continue;
            exits[sensitivity].insert(b);
            EXPECT_EQ(e.EventType, side == 1 ? etExitLong : etExitShort);
            EXPECT_EQ(e.EventCase, ecAtOpen);
            EXPECT_EQ(e.Date, c.series->GetDate(b));
            EXPECT_EQ(e.Price, bars[size_t(b)].open);
        }
        TTradeEvent e;
        EXPECT_FALSE(rule->IsSignaled(n - 1, 0, e, 0)) << "flat: nothing to exit";
    }
    // Without exits at both settings the comparison below would say little.
    EXPECT_FALSE(exits[1].empty());
    EXPECT_FALSE(exits[3].empty());
    EXPECT_NE(exits[1], exits[3]) << "the smoothed series turns at other bars than the ADX itself";
}

TEST(StrategyRules, AreRegisteredInTheEditorOrderAsStrategyOnlyClasses)
{
    RegisterStrategyRules();
    const TIndicatorClassList rules = ListIndicatorClasses(pvStrategy);
    QStringList names;
    for (const TChartIndicatorClass* c : rules)
        names << c->MetaObject->className();
    // Other strategy classes may stand before or after the block, so its start is looked up. A
    // missing name gives -1 and stops the test.
    const int first = static_cast<int>(names.indexOf("TTrailingStop"));
    ASSERT_GE(first, 0);
    const QStringList expected{"TTrailingStop",
                               "TATR",
                               "TADXMomentum",
                               "TStochCross",
                               "TVolEx",
                               "TChanBrkOut",
                               "TEntryBarATRExit",
                               "TFixedBarExit",
                               "TMASimpleCrossEntry",
                               "TMAExpExit",
                               "TMA3CrossEntry",
                               "TMrktProfitExit",
                               "TParabolicTrailExit",
                               "TKeltnerChan",
                               "TPercentRiskExit",
                               "TPercentREntry",
                               "TPPEntry",
                               "TProfitTargetExit",
                               "TProfitClosesExit",
                               "TKeyRevMajorExit",
                               "TRiskPDExit",
                               "TRiskPPExit",
                               "TStopLossExit",
                               "TSwingExit",
                               "TVolatPercEntry",
                               "TVolatPercExit",
                               "TBreakEvenExit",
                               "TChanBrkOutIntraBar",
                               "TEntryBarDollarRiskExit",
                               "TEntryBarRiskPointsExit"};
    // The 30 names have to follow one another without a gap. A rule added among them changes both
    // this list and the number 30.
    EXPECT_EQ(names.mid(first, 30), expected);
    for (const QString& n : expected) {
        const TChartIndicatorClass* c = FindIndicatorClass(n.toStdString());
        // TATR is the one exception: it is offered as an indicator too, the other 29 only to
        // strategies.
        EXPECT_EQ(c->Visibility({}), n == "TATR" ? pvIndicator | pvStrategy : TVisibilities(pvStrategy))
            << n.toStdString();
        EXPECT_FALSE(c->DisplayName({}).isEmpty());
    }
    // Both percent signs belong to the name. This is a plain string and not a format in which %%
    // would stand for one.
    EXPECT_EQ(FindIndicatorClass("TRiskPPExit")->DisplayName({}), "Risk %% exit");
}

} // namespace
