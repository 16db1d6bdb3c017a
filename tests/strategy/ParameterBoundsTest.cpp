// Every study and strategy rule with its whole-number parameters at the
// bounds its parameter dialog lets a user enter.
#include "../studies/StudyFixture.h"
#include "indicators/strategy/Rules.h"
#include "indicators/studies/ExtendedStudies.h"
#include "indicators/studies/IndicatorLines.h"
#include "indicators/studies/IndicatorParams.h"
#include "indicators/studies/IndicatorRegistry.h"

#include <gtest/gtest.h>

namespace {

// Each parameter alone at its least and its greatest value (the others at
// their defaults), then all of them at once: the calculation overflows
// nothing (the sanitized build stops at an overflow) and fills its lines for
// every bar, also where a tick runs the last bars again, and asking for its
// signals at every bar overflows nothing either.
TEST(ParameterBounds, EveryStudyAndRuleCalculatesAtTheBoundsOfItsParameters)
{
    RegisterAllStudies();
    RegisterStrategyRules();
    const int BarCount = 80;
    const std::vector<TFakeBar> bars = WalkBars(BarCount);
    for (const TChartIndicatorClass* cls : GetIndicatorClassList()) {
        const std::string name = cls->MetaObject->className();
        int params = 0;
        {
            StudyChart c;
            params = cls->CreateNamed(c.chart.get(), QString())->GetParamCount();
        }
        for (int only = 0; only <= params; ++only) {
            for (const bool greatest : {false, true}) {
                StudyChart c;
                c.Feed(bars);
                TChartIndicator* s = cls->CreateNamed(c.chart.get(), QString());
                s->SetSource(0, c.series);
                auto* p = only < params ? qobject_cast<TIntIndicatorParam*>(s->GetParam(only)) : nullptr;
                if (only < params && !p)
                    continue;
                const std::string why = name + (p ? " " + p->ParamName().toStdString() : std::string(" all")) +
                                        (greatest ? " greatest" : " least");
                SCOPED_TRACE(why);
                for (int i = 0; i < params; ++i)
                    if (auto* each = qobject_cast<TIntIndicatorParam*>(s->GetParam(i)); each && (!p || each == p))
                        each->SetValue(greatest ? each->MaxValue() : each->MinValue());
                c.Feed(bars);
                c.Feed(bars, BarCount - 3);
                for (int k = 0; k < s->GetLineCount(); ++k) {
                    if (auto* line = qobject_cast<TEquiParamsIndicatorLine*>(s->GetLine(k))) {
                        EXPECT_EQ(line->Count(), BarCount) << "line " << k;
                    }
                }
                for (int b = 0; b < BarCount; ++b)
                    for (const uint8_t side : {0, 1, 2}) {
                        TTradeEvent e;
                        s->IsSignaled(b, side, e, b % 7);
                    }
            }
        }
    }
}

} // namespace
