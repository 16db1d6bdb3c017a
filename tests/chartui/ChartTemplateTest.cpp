// A chart template with real studies, a strategy with its rules and drawing
// tools, saved from one symbol's chart and applied to another's.
#include "../chart/ChartFakes.h"

#include "chart/TrendLine.h"
#include "indicators/strategy/Rules.h"
#include "indicators/strategy/Strategy.h"
#include "indicators/studies/ExtendedStudies.h"
#include "indicators/studies/IndicatorParams.h"
#include "indicators/studies/IndicatorRegistry.h"
#include "indicators/studies/PaintBars.h"
#include "indicators/studies/ShowMeStudies.h"
#include "platform/Stream.h"

#include <gtest/gtest.h>

TEST(ChartTemplateStudies, StudiesAStrategyAndToolsComeBackOnAnotherSymbol)
{
    RegisterAllStudies();
    RegisterStrategyRules();
    RegisterStrategyClass();
    std::vector<TDateTime> dates;
    for (int i = 0; i < 60; ++i)
        dates.push_back(EncodeDate(2024, 4, 1) + i);
    SeriesChart a;
    a.chart->resize(500, 300);
    a.chart->SetPeriodicity(cpDaily);
    a.Load(dates);
    a.series->SelectSymbol("FAKE", "FIRST", false);
    auto* pivots = new TSM_PivotHigh(a.chart.get());
    pivots->SetSource(0, a.series);
    pivots->SetWindow(a.series->Window());
    pivots->ParamByName("RStren")->SetNumber(3);
    auto* cross = new TPB_MACross(a.chart.get());
    cross->SetSource(0, a.series);
    cross->SetWindow(a.series->Window());
    cross->ParamByName("Bullish color")->SetNumber(0x00FF00);
    auto* strategy = new TStrategy(a.chart.get());
    strategy->SetStrategyName("Breakout");
    strategy->FCommission = 2;
    strategy->AddRule(*FindIndicatorClass("TChanBrkOutIntraBar"));
    strategy->SetSource(0, a.series);
    strategy->SetWindow(a.series->Window());
    auto* line = new TTrendLine(a.chart.get());
    line->SetNodeDate(0, dates[5]);
    line->SetNodeValue(0, 15);
    line->SetNodeDate(1, dates[30]);
    line->SetNodeValue(1, 40);
    line->SetSnapToPrice(true);
    line->SetSource(a.series);
    TMemoryStream stream;
    a.chart->SaveTemplate(stream);

    SeriesChart b;
    b.chart->resize(500, 300);
    b.chart->SetPeriodicity(cpDaily);
    b.Load(dates);
    b.series->SelectSymbol("FAKE", "SECOND", false);
    stream.SetPosition(0);
    b.chart->LoadTemplate(stream);
    TMainChart* main = b.chart->MainChart();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->Symbol(), "SECOND");
    b.Load(dates);

    auto* readPivots = b.chart->findChild<TSM_PivotHigh*>(QString(), Qt::FindDirectChildrenOnly);
    auto* readCross = b.chart->findChild<TPB_MACross*>(QString(), Qt::FindDirectChildrenOnly);
    auto* readStrategy = b.chart->findChild<TStrategy*>(QString(), Qt::FindDirectChildrenOnly);
    auto* readLine = b.chart->findChild<TTrendLine*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(readPivots && readCross && readStrategy && readLine);
    EXPECT_EQ(readPivots->ParamByName("RStren")->Number(), 3);
    EXPECT_EQ(readCross->ParamByName("Bullish color")->Number(), 0x00FF00);
    EXPECT_EQ(readStrategy->StrategyName(), "Breakout");
    EXPECT_EQ(readStrategy->FCommission, 2);
    ASSERT_EQ(readStrategy->GetRuleCount(), 1);
    EXPECT_STREQ(readStrategy->GetRule(0)->metaObject()->className(), "TChanBrkOutIntraBar");
    for (TCustomChartGraphics* g : std::initializer_list<TCustomChartGraphics*>{readPivots, readCross, readStrategy})
        EXPECT_EQ(g->GetSource(0), main) << g->metaObject()->className();
    EXPECT_EQ(readLine->Source(), main);
    EXPECT_EQ(readLine->GetNodeDate(1), dates[30]);
}
