#pragma once
// Small hand-made series on a chart, strategies over them, and a stand-in
// for the strategy that rules are asked through directly.
#include "../studies/StudyFixture.h"
#include "indicators/strategy/Rules.h"
#include "indicators/studies/IndicatorParams.h"
#include "indicators/studies/IndicatorRegistry.h"

#include <initializer_list>

struct TOHLC {
    double o, h, l, c;
};

// Daily bars from day 40000 on.
inline std::vector<TFakeBar> Bars(std::initializer_list<TOHLC> list)
{
    std::vector<TFakeBar> bars;
    for (const TOHLC& b : list)
        bars.push_back({40000.0 + static_cast<double>(bars.size()), b.o, b.c, b.h, b.l, 1000});
    return bars;
}

// A flat bar: open and close at Price, high and low Range/2 away.
inline TOHLC Flat(double Price, double Range = 2)
{
    return {Price, Price + Range / 2, Price - Range / 2, Price};
}

// What a strategy tells its rules about the position.
class TFakeHost : public QObject, public IRuleHost {
public:
    using QObject::QObject;
    int RuleMaxBarsBack() const override { return 0; }
    double GetEntryPrice(int, int) const override { return entry; }
    double GetPositionRunup(int, int) const override { return runup; }
    double RulePointValue() const override { return pointValue; }
    double entry = 0, runup = 0, pointValue = 1;
};

inline const TChartIndicatorClass& RuleClass(const char* Name)
{
    RegisterStrategyRules();
    const TChartIndicatorClass* cls = FindIndicatorClass(Name);
    if (!cls)
        throw Exception(std::string("no rule class ") + Name);
    return *cls;
}

inline void SetParams(TChartIndicator& Rule, const std::vector<std::pair<const char*, double>>& Params)
{
    for (const auto& [name, value] : Params)
        Rule.ParamByName(name)->SetNumber(value);
}

// A strategy on the chart's price series, with MaxBarsBack 0.
struct StrategyChart : StudyChart {
    TStrategy* strategy = nullptr;

    StrategyChart()
    {
        RegisterStrategyRules();
        strategy = new TStrategy(chart.get());
        strategy->FMaxBarsBack = 0;
        strategy->SetSource(0, series);
    }

    TChartIndicator* Add(const char* Class, TTradeEventTypes Types,
                         const std::vector<std::pair<const char*, double>>& Params = {})
    {
        TChartIndicator* rule = strategy->AddRule(RuleClass(Class));
        rule->SetEventTypes(Types);
        SetParams(*rule, Params);
        return rule;
    }
};
