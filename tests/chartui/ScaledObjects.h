#pragma once
// A daily chart of studies and a strategy whose scales a chart stream must
// keep as they were set, and the check that a chart read back has them so.
#include "../chart/ChartFakes.h"

#include "indicators/strategy/Rules.h"
#include "indicators/strategy/Strategy.h"
#include "indicators/studies/ExtendedStudies.h"
#include "indicators/studies/PaintBars.h"
#include "indicators/studies/ShowMeStudies.h"

#include <gtest/gtest.h>
#include <vector>

// Sixty days from 1 April 2024, with every study and rule class registered.
inline std::vector<TDateTime> SixtyDaysOfStudies()
{
    RegisterAllStudies();
    RegisterStrategyRules();
    RegisterStrategyClass();
    std::vector<TDateTime> dates;
    for (int i = 0; i < 60; ++i)
        dates.push_back(EncodeDate(2024, 4, 1) + i);
    return dates;
}

// A daily chart of 500 x 300 with bars at these dates, their prices those of
// SeriesChart::Load times Scale.
inline void LoadDaily(SeriesChart& c, const std::vector<TDateTime>& dates, double scale = 1)
{
    c.chart->resize(500, 300);
    c.chart->SetPeriodicity(cpDaily);
    c.source->bars.clear();
    for (size_t i = 0; i < dates.size(); ++i)
        c.source->bars.push_back(
            {dates[i], scale * (10.0 + i), scale * (10.5 + i), scale * (11.0 + i), scale * (9.0 + i), 100});
    c.source->DoDataLoaded(-1);
}

// On series: a study of a manual range from 0 to 40 and one scaled over all
// data, each in a pane of its own, and an auto-scaled strategy with one rule
// over the prices.
inline void AddScaledObjects(TOrvelChart& chart, TMainChart* series)
{
    auto* manual = new TSM_PivotHigh(&chart);
    manual->SetSource(0, series);
    manual->SetWindow(chart.AddWindow(false));
    manual->SetScaleType(stManual);
    manual->SetScaleMin(0);
    manual->SetScaleMax(40);
    auto* allData = new TPB_MACross(&chart);
    allData->SetSource(0, series);
    allData->SetWindow(chart.AddWindow(false));
    allData->SetScaleType(stDataSeties);
    auto* strategy = new TStrategy(&chart);
    strategy->AddRule(*FindIndicatorClass("TChanBrkOutIntraBar"));
    strategy->SetSource(0, series);
    strategy->SetWindow(series->Window());
}

inline void ExpectScalesAsSet(TOrvelChart& chart)
{
    auto* manual = chart.findChild<TSM_PivotHigh*>(QString(), Qt::FindDirectChildrenOnly);
    auto* allData = chart.findChild<TPB_MACross*>(QString(), Qt::FindDirectChildrenOnly);
    auto* strategy = chart.findChild<TStrategy*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(manual && allData && strategy);
    EXPECT_EQ(manual->ScaleType(), stManual);
    EXPECT_EQ(manual->ScaleMin(), 0);
    EXPECT_EQ(manual->ScaleMax(), 40);
    EXPECT_EQ(allData->ScaleType(), stDataSeties);
    EXPECT_EQ(strategy->ScaleType(), stAsSource);
    EXPECT_EQ(strategy->ScalePosition(), spAsSource);
    ASSERT_EQ(strategy->GetRuleCount(), 1);
    EXPECT_STREQ(strategy->GetRule(0)->metaObject()->className(), "TChanBrkOutIntraBar");
}
