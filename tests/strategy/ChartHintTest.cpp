// The crosshair hint of a chart with studies and strategies on its price
// series: after the bar's prices, the study's lines but its levels, and
// each strategy's name, its rules' lines and its trade at that bar.
#include "StrategyFixture.h"

#include "chart/OrvelChart.h"
#include "chart/PriceText.h"
#include "indicators/studies/ClassicStudies.h"
#include "indicators/studies/ExtendedStudies.h"
#include "indicators/studies/IndicatorLines.h"

#include <algorithm>
#include <gtest/gtest.h>

TEST(ChartHint, StudyLinesAndTheStrategysTradeAtTheBarUnderTheCrosshair)
{
    StrategyChart c;
    c.strategy->SetStrategyName("Breakout");
    c.Add("TChanBrkOut", etBuy | etSell, {{"Periods", 20}});
    RegisterClassicStudies();
    auto* study = new TStochastic(c.chart.get());
    study->SetSource(0, c.series);
    c.Feed(WalkBars(300));
    const std::vector<TTradeEvent>& events = c.strategy->TradeEvents();
    ASSERT_GT(events.size(), 2u);
    const TTradeEvent trade = events[1];
    ASSERT_FALSE(trade.Source.isEmpty());
    const TPriceScale scale = c.series->GetPriceScale();
    const auto hint = [&](TDateTime date) {
        QString text;
        c.chart->GetHintText(text, 0, date);
        return text.split(QStringLiteral("\r\n"));
    };
    // Every price of a bar's lines with the most decimals its prices show.
    const auto digits = [&](int bar) {
        int most = 0;
        for (uint8_t kind : {0, 1, 2, 3})
            most = std::max(most, PriceDigits(scale, c.series->GetValue(bar, kind)));
        return most;
    };
    const auto studyLines = [&](int bar) {
        QStringList lines;
        for (const char* name : {"%K", "%D"})
            lines << QStringLiteral("   %1: %2")
                         .arg(name, PriceTextFixed(scale, study->FindLine(name)->GetValue(bar), digits(bar)));
        return lines;
    };

    int bar = 0;
    ASSERT_TRUE(c.series->Data().FindDate(trade.Date, bar));
    QStringList lines = hint(trade.Date);
    const qsizetype close = lines.indexOf(QStringLiteral("   C: ") +
                                          PriceTextFixed(scale, c.series->Data().Close[size_t(bar)], digits(bar)));
    ASSERT_GE(close, 0) << lines.join('|').toStdString();
    // After the volume line, in the order of the series' dependents: the
    // study's lines but its levels, and the trade's three lines.
    const QStringList after = lines.mid(close + 2);
    const QStringList tradeLines{"   Breakout",
                                 "      " + TStrategy::EventTypeName(trade.EventType) + ": " + trade.Source,
                                 "      Price: " + PriceTextFixed(scale, trade.Price, digits(bar))};
    EXPECT_EQ(after.size(), 5) << after.join('|').toStdString();
    for (const QString& line : studyLines(bar))
        EXPECT_TRUE(after.contains(line)) << line.toStdString() << " in " << after.join('|').toStdString();
    const qsizetype name = after.indexOf(tradeLines[0]);
    EXPECT_EQ(after.mid(name, 3).join('|'), tradeLines.join('|'));

    // A bar without a trade: the strategy's name and the study's lines.
    int quiet = bar + 1;
    while (!c.strategy->IsEmptyBar(quiet))
        ++quiet;
    lines = hint(c.series->Data().Dates[size_t(quiet)]);
    EXPECT_EQ(lines.mid(lines.size() - 3).join('|'), (QStringList{"   Breakout"} + studyLines(quiet)).join('|'));
}

// Two strategies on one series: each is listed at every bar, a trade or
// none, with its rules' lines (a moving-average rule's two averages) under
// the rule's name.
TEST(ChartHint, EveryStrategyIsListedWithItsRulesLinesAtEveryBar)
{
    RegisterExtendedStudies();
    StrategyChart c;
    c.strategy->SetStrategyName("Cross");
    TChartIndicator* averages = c.Add("TMA2Indicator", etBuy | etSell);
    auto* breakout = new TStrategy(c.chart.get());
    breakout->SetStrategyName("Breakout");
    breakout->FMaxBarsBack = 0;
    breakout->SetSource(0, c.series);
    breakout->AddRule(RuleClass("TChanBrkOut"))->SetEventTypes(etBuy | etSell);
    c.Feed(WalkBars(300));
    ASSERT_FALSE(c.strategy->TradeEvents().empty());
    const TPriceScale scale = c.series->GetPriceScale();
    // The blocks of the strategies at a bar: Cross with its averages, then
    // Breakout, whose rule draws no line; each with its trade there.
    const auto blocks = [&](int bar) {
        int digits = 0;
        for (uint8_t kind : {0, 1, 2, 3})
            digits = std::max(digits, PriceDigits(scale, c.series->GetValue(bar, kind)));
        QStringList want;
        for (TStrategy* s : {c.strategy, breakout}) {
            want << "   " + s->GetName();
            if (s == c.strategy) {
                want << "      " + averages->GetName();
                for (int i = 0; i < 2; ++i)
                    want << QStringLiteral("         %1: %2")
                                .arg(averages->GetLine(i)->LineName(),
                                     PriceTextFixed(scale, averages->GetLine(i)->GetValue(bar), digits));
            }
            TTradeEvent e;
            if (s->FindEventAtDate(c.series->GetDate(bar), e))
                want << "      " + TStrategy::EventTypeName(e.EventType) + ": " + e.Source
                     << "      Price: " + PriceTextFixed(scale, e.Price, digits);
        }
        return want;
    };
    int trade = 0;
    ASSERT_TRUE(c.series->Data().FindDate(c.strategy->TradeEvents().front().Date, trade));
    int quiet = 60;
    while (!c.strategy->IsEmptyBar(quiet) || !breakout->IsEmptyBar(quiet))
        ++quiet;
    for (const auto& [why, bar] : {std::pair{"a bar where neither trades", quiet}, {"Cross's first trade", trade}}) {
        SCOPED_TRACE(why);
        QString text;
        c.chart->GetHintText(text, 0, c.series->GetDate(bar));
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        const QStringList want = blocks(bar);
        ASSERT_GE(lines.size(), want.size());
        EXPECT_EQ(lines.mid(lines.size() - want.size()).join('|'), want.join('|'));
    }
}
