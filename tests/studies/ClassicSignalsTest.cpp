// The buy and sell tests of the seven signal studies, with the fills of the
// trigger rule: a stop fills at the level or at the open past it.
#include "StudyFixture.h"
#include "indicators/studies/ClassicStudies.h"
#include "indicators/studies/IndicatorLines.h"
#include "indicators/studies/IndicatorParams.h"
#include "platform/ClassRegistry.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <initializer_list>

namespace {

// Prices in open, high, low, close order, the order in which the case tables write a bar. TFakeBar
// is filled in another one (open, close, high, low), so the two helpers below must swap the fields
// as they copy them.
struct TOHLC {
    double o, h, l, c;
};

// The date comes from the size before the push, so bar i has the date 40000 + i and no two bars of
// a case share one. The check of the event's date relies on that to tell the bars apart.
std::vector<TFakeBar> Bars(std::initializer_list<TOHLC> list, double volume = 1000)
{
    std::vector<TFakeBar> bars;
    for (const TOHLC& b : list)
        bars.push_back({40000.0 + static_cast<double>(bars.size()), b.o, b.c, b.h, b.l, volume});
    return bars;
}

// Flat bars around each close (open at the close, high and low 0.2 away).
std::vector<TFakeBar> Closes(std::initializer_list<double> closes, TOHLC last)
{
    std::vector<TFakeBar> bars;
    for (double c : closes)
        bars.push_back({40000.0 + static_cast<double>(bars.size()), c, c, c + 0.2, c - 0.2, 1000});
    // The last bar is given in full because it is the one tested: its open and range decide
    // whether a level is reached and at which price. After five closes it is bar 5, dated 40005.
    bars.push_back({40000.0 + static_cast<double>(bars.size()), last.o, last.c, last.h, last.l, 1000});
    return bars;
}

// A strategy stand-in: rules read its MaxBarsBack.
class TRuleOwner : public QObject, public IRuleHost {
public:
    using QObject::QObject;
    // The same 0 as the test sets on each study with SetMaxBarsBack, so a rule case and a plain
    // case work with equal figures.
    int RuleMaxBarsBack() const override { return 0; }
};

// The expected prices in the table are positive, so -1 cannot be mistaken for one of them.
constexpr double Level = -1; // the price is the study's main-line value at the signal bar

// The table fills the fields by position, so their order matters. Those after "fires" have
// defaults, and a case that must not fire can end there: the test compares no event for it.
struct TSignalCase {
    const char* name;
    const char* study;
    std::vector<std::pair<const char*, double>> params;
    std::vector<TFakeBar> bars; // the test runs on the last bar
    bool fires;
    TTradeEventType type = etBuy;
    // Also decides what a second call on the same bar must answer: true for ecAtPrice, false for
    // ecOnClose.
    uint8_t eventCase = ecAtPrice;
    // For ecAtPrice this is the last bar, where the level is reached. For ecOnClose it is the bar
    // before, whose close made the signal: the RSI cases have bars 0 to 6 and expect 5.
    int dateBar = 0; // the bar whose date the event carries
    double price = 0;
    bool rule = false; // a rule of a strategy
};

// The deviation of the band cases. Closes of 10, 10 and 7 have a mean of 9 and a variance of (1 +
// 1 + 4) / 3 = 2, so the bottom band lies at 9 - 1.414 = 7.586. Closes of 10, 10 and 13 put the
// top band at 11 + 1.414 = 12.414.
const double Sqrt2 = std::sqrt(2.0);

std::vector<TSignalCase> Cases()
{
    // The closes 10, 11, 12.5 give a one-bar momentum of 1 and then 1.5, and the signal bar's high
    // sets the stop at 13. A last bar with a high of 13.5 fills there, one opening at 13.2 fills
    // at 13.2, and one with a high of 12.9 does not fill.
    const auto upMomentum = [](TOHLC last) {
        return Bars({{10, 10.5, 9.5, 10}, {10, 11.5, 9.8, 11}, {11, 13, 10.9, 12.5}, last});
    };
    // The mirror image: closes 20, 19, 17.5 give -1 and then -1.5, with the stop at the low of 17.
    // An open of 17.6 lets the price fall to 17, while an open of 16.8 is already past it.
    const auto downMomentum = [](TOHLC last) {
        return Bars({{20, 20.5, 19.5, 20}, {20, 20.2, 18.5, 19}, {19, 19.1, 17, 17.5}, last});
    };
    const std::pair<const char*, double> bands[] = {{"Periods", 3}, {"Deviation Up", 1}, {"Deviation Down", -1}};
    // Adds NBars to the shared band settings. Only bar 4 closes outside its band: the three closes
    // before it are equal, so their band has no width and bar 3 lies on it. That is why NBars of 1
    // fires and 2 does not.
    auto with = [&](std::initializer_list<std::pair<const char*, double>> extra) {
        std::vector<std::pair<const char*, double>> p(std::begin(bands), std::end(bands));
        p.insert(p.end(), extra);
        return p;
    };
    // Mass index: a calm stretch, a range that widens and narrows again
    // (the index rises above "Setup" and falls below "Trigger" at bar 15),
    // closes falling by 0.5 (a buy) or rising (a sell); the last bar opens
    // Open away from the close of bar 15 and reaches Reach.
    auto bulge = [](double drift, double open, double reach) {
        std::vector<TFakeBar> bars;
        const double ranges[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 1, 0.5, 0.5, 0.5};
        double c = 50;
        for (double r : ranges) {
            // The drift is added before the bar is made, so bar 0 closes at 49.5 or 50.5 and bar
            // 15, after 16 steps, at 42 or 58.
            c += drift;
            bars.push_back({40000.0 + static_cast<double>(bars.size()), c, c, c + r / 2, c - r / 2, 1000});
        }
        // Date 40016 follows the 16 bars above. With a drift of -0.5 and an open of -0.3 the bar
        // opens at 41.7: a reach of 43 passes the level of 42.25, a reach of 42.2 stops just
        // short. With a drift of 0.5 it opens at 57.5, already below the level of 57.75, so the
        // fill is the open.
        bars.push_back({40016.0, c + open, c, std::max(c + open, reach), std::min(c + open, reach), 1000});
        return bars;
    };
    // While the ranges stay equal, each ratio of the average range to its own average is 1 and
    // three of them sum to 3. Only the wider bars can lift the index to a Setup of 3.2.
    const std::vector<std::pair<const char*, double>> mass = {
        {"Periods", 2}, {"Mass Sum", 3}, {"Setup", 3.2}, {"Trigger", 3.0}};
    // In the CCI cases a fast average of 1 is the CCI itself, so it crosses the slow one as soon
    // as the CCI turns. The first parabolic case has a last bar reaching from 15.4 to 30, so the
    // SAR is met without its value being written here. The last on-balance volume case repeats the
    // bars and settings of the first and differs only in having no rule owner.
    return {
        {"momentum rising above 0: a buy stop at the high, filled there",
         "TMomentum",
         {{"Periods", 1}},
         upMomentum({12.4, 13.5, 12, 13}),
         true,
         etBuy,
         ecAtPrice,
         3,
         13},
        {"momentum buy over a gap fills at the open",
         "TMomentum",
         {{"Periods", 1}},
         upMomentum({13.2, 13.5, 13, 13.4}),
         true,
         etBuy,
         ecAtPrice,
         3,
         13.2},
        {"momentum buy whose level is not reached",
         "TMomentum",
         {{"Periods", 1}},
         upMomentum({12.4, 12.9, 12, 12.5}),
         false},
        {"momentum falling below 0: a sell stop at the low",
         "TMomentum",
         {{"Periods", 1}},
         downMomentum({17.6, 18, 16.5, 17}),
         true,
         etSell,
         ecAtPrice,
         3,
         17},
        {"momentum sell below a gap fills at the open",
         "TMomentum",
         {{"Periods", 1}},
         downMomentum({16.8, 16.9, 16.5, 16.6}),
         true,
         etSell,
         ecAtPrice,
         3,
         16.8},
        {"close below the bottom band: a buy stop at the band", "TBollingerBands", with({{"NBars", 1}}),
         Closes({10, 10, 10, 10, 7}, {7.2, 7.7, 7.0, 7.5}), true, etBuy, ecAtPrice, 5, 9 - Sqrt2},
        {"an NBars of 0 needs one bar outside, as 1 does", "TBollingerBands", with({{"NBars", 0}}),
         Closes({10, 10, 10, 10, 7}, {7.2, 7.7, 7.0, 7.5}), true, etBuy, ecAtPrice, 5, 9 - Sqrt2},
        {"an NBars of 2 needs two bars outside", "TBollingerBands", with({{"NBars", 2}}),
         Closes({10, 10, 10, 10, 7}, {7.2, 7.7, 7.0, 7.5}), false},
        {"close above the top band: a sell stop at the band", "TBollingerBands", with({{"NBars", 1}}),
         Closes({10, 10, 10, 10, 13}, {12.8, 13.2, 12.3, 12.5}), true, etSell, ecAtPrice, 5, 11 + Sqrt2},
        {"band sell below a gap fills at the open", "TBollingerBands", with({{"NBars", 1}}),
         Closes({10, 10, 10, 10, 13}, {12.0, 12.2, 11.8, 12.0}), true, etSell, ecAtPrice, 5, 12.0},
        {"RSI crossing above the sell zone: a buy at the crossing bar's close",
         "TRelativeStrengthIndex",
         {{"Periods", 2}},
         Closes({10, 9, 8, 7, 6, 10}, {14, 14.2, 13.8, 14}),
         true,
         etBuy,
         ecOnClose,
         5,
         10},
        {"RSI crossing below the buy zone: a sell at the crossing bar's close",
         "TRelativeStrengthIndex",
         {{"Periods", 2}},
         Closes({10, 11, 12, 13, 14, 10}, {6, 6.2, 5.8, 6}),
         true,
         etSell,
         ecOnClose,
         5,
         10},
        {"CCI turning up: its fast average crosses above the slow one",
         "TCCI",
         {{"Periods", 3}, {"Fast", 1}, {"Slow", 2}},
         Closes({20, 19, 18, 17, 16, 17}, {17, 17.2, 16.8, 17}),
         true,
         etBuy,
         ecOnClose,
         5,
         17},
        {"CCI turning down: its fast average crosses below the slow one",
         "TCCI",
         {{"Periods", 3}, {"Fast", 1}, {"Slow", 2}},
         Closes({16, 17, 18, 19, 20, 19}, {19, 19.2, 18.8, 19}),
         true,
         etSell,
         ecOnClose,
         5,
         19},
        {"parabolic above the bar: a buy stop at the SAR",
         "TParabolic",
         {},
         Closes({20, 19.5, 19, 18.5, 18, 17.5, 17, 16.5, 16, 15.5}, {15.6, 30, 15.4, 29}),
         true,
         etBuy,
         ecAtPrice,
         10,
         Level},
        {"parabolic below the bar: a sell stop at the SAR, below a gap at the open",
         "TParabolic",
         {},
         Closes({10, 10.5, 11, 11.5, 12, 12.5, 13, 13.5, 14, 14.5}, {5, 5.2, 4.8, 5}),
         true,
         etSell,
         ecAtPrice,
         10,
         5},
        // Bar 15 closes at 42 (high 42.25) falling, or at 58 (low 57.75) rising.
        {"a mass-index bulge with a falling average: a buy stop at the high", "TMassIndex", mass, bulge(-0.5, -0.3, 43),
         true, etBuy, ecAtPrice, 16, 42.25},
        {"a mass-index bulge with a rising average: a sell stop at the low, below a gap at the open", "TMassIndex",
         mass, bulge(0.5, -0.5, 57), true, etSell, ecAtPrice, 16, 57.5},
        {"a mass-index bulge whose level is not reached", "TMassIndex", mass, bulge(-0.5, -0.3, 42.2), false},
        {"on-balance volume above its highs for Consec bars: a buy stop at the close",
         "TOnBalanceVolume",
         {{"Consec", 2}, {"High Length", 2}, {"Low Length", 2}},
         Closes({10, 11, 12, 13, 14}, {13.9, 14.5, 13.5, 14.2}),
         true,
         etBuy,
         ecAtPrice,
         5,
         14,
         true},
        {"on-balance volume below its lows: a sell stop, over a gap at the open",
         "TOnBalanceVolume",
         {{"Consec", 2}, {"High Length", 2}, {"Low Length", 2}},
         Closes({14, 13, 12, 11, 10}, {9.5, 9.7, 9.3, 9.6}),
         true,
         etSell,
         ecAtPrice,
         5,
         9.5,
         true},
        {"on-balance volume signals only as a strategy rule",
         "TOnBalanceVolume",
         {{"Consec", 2}, {"High Length", 2}, {"Low Length", 2}},
         Closes({10, 11, 12, 13, 14}, {13.9, 14.5, 13.5, 14.2}),
         false},
    };
}

// Each case gets its own chart and study, so no signal state passes from one case to the next.
// SCOPED_TRACE adds the case's name to a failure.
TEST(ClassicSignals, BuyAndSellTestsWithTheirFills)
{
    RegisterClassicStudies();
    for (const TSignalCase& t : Cases()) {
        SCOPED_TRACE(t.name);
        StudyChart c;
        c.Feed(t.bars);
        // Only rule cases get an owner. The others create the study directly under the chart, and
        // deleting the null owner at the end does nothing.
        auto* owner = t.rule ? new TRuleOwner(c.chart.get()) : nullptr;
        auto* s = qobject_cast<TChartIndicator*>(
            FindClass(t.study).Create(owner ? static_cast<QObject*>(owner) : c.chart.get()));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->IndicatorClass().SupportedEvents({}), etBuy | etSell);
        EXPECT_EQ(s->IndicatorClass().Visibility({}), pvIndicator | pvStrategy);
        s->SetMaxBarsBack(0);
        for (const auto& [name, value] : t.params)
            s->ParamByName(name)->SetNumber(value);
        // Both types are asked for, so the type in the event is the study's own choice.
        s->SetEventTypes(etBuy | etSell);
        s->SetSource(0, c.series);
        const int bar = static_cast<int>(t.bars.size()) - 1;
        TTradeEvent e;
        const bool fired = s->IsSignaled(bar, 0, e, 0);
        // Gathered before the check, so that a failure can print the whole main line.
        QStringList values;
        for (int i = 0; i <= bar; ++i)
            values << QString::number(s->MainLine()->GetValue(i), 'g', 6);
        ASSERT_EQ(fired, t.fires) << "main line: " << values.join(' ').toStdString();
        if (!fired) {
            // There is no event to compare. The study goes before the owner it was created under,
            // since a QObject deletes its children and the other order could delete it twice.
            delete s;
            delete owner;
            continue;
        }
        // The signal bar is the one before the tested bar: bar 9 in the parabolic case of eleven
        // bars.
        const double price = t.price == Level ? s->MainLine()->GetValue(bar - 1) : t.price;
        EXPECT_EQ(e.EventType, t.type);
        EXPECT_EQ(e.EventCase, t.eventCase);
        EXPECT_EQ(e.Date, c.series->GetDate(t.dateBar));
        // The expected band prices are worked out here by another route than the study's, so the
        // last digits may differ. The repeated answer below is compared exactly.
        EXPECT_NEAR(e.Price, price, 1e-9) << "main line: " << values.join(' ').toStdString();
        EXPECT_EQ(e.Source, s->GetName());
        // A price-level signal answers again on the same bar; a bar signal
        // reports once.
        TTradeEvent again;
        EXPECT_EQ(s->IsSignaled(bar, 0, again, 0), t.eventCase == ecAtPrice);
        if (t.eventCase == ecAtPrice) {
            EXPECT_EQ(again.EventType, t.type);
            EXPECT_EQ(again.Price, e.Price);
        }
        // Only the event types asked for are tested.
        s->SetSignalBar(-1);
        // Asks for the opposite type alone. The signal bar is reset first, because a signal that
        // reports once would otherwise be silent for that reason and prove nothing about the
        // types.
        s->SetEventTypes(t.type == etBuy ? TTradeEventTypes(etSell) : TTradeEventTypes(etBuy));
        EXPECT_FALSE(s->IsSignaled(bar, 0, again, 0));
        delete s;
        delete owner;
    }
}

} // namespace
