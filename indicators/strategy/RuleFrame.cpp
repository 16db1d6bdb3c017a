// The frame every strategy rule reports through, and their registration.
#include "chart/MainChart.h"
#include "indicators/strategy/Rules.h"
#include "indicators/studies/IndicatorRegistry.h"
#include "platform/Numeric.h"

#include <cmath>
#include <mutex>

namespace {

// A stop or limit level that the bar reached, kept until both sides are tested: Level is what the
// rule asked for, Fill the price FillAtLevel gave.
struct TCandidate {
    TTradeEventType Type;
    double Level;
    double Fill;
};

// Bounded by Count, not by the column's own size, so Column must hold at least Count values. NaN
// outside the bars lets a rule look back past the first bar and reject the result.
double At(const TDoubleArray& Column, int Count, int I)
{
    return I >= 0 && I < Count ? Column[static_cast<size_t>(I)] : NaN;
}

} // namespace

TStrategyRule::TStrategyRule(QObject* Owner) : TChartIndicator(Owner)
{
    SetSourceSlots(1, skPriceSeries);
}

// Needs a price series. IsSignaled returns before it calls Test when there is none.
const TSymbolDataList& TStrategyRule::Bars() const
{
    return PriceSeries()->Data();
}

// NaN on all bars when the series has no opens, so a rule built on the open must check for it.
double TStrategyRule::O(int I) const
{
    const TSymbolDataList& d = Bars();
    return d.HasOpen() ? At(d.Open, d.Count(), I) : NaN;
}

double TStrategyRule::H(int I) const
{
    return At(Bars().High, Bars().Count(), I);
}

double TStrategyRule::L(int I) const
{
    return At(Bars().Low, Bars().Count(), I);
}

double TStrategyRule::C(int I) const
{
    return At(Bars().Close, Bars().Count(), I);
}

double TStrategyRule::EntryPrice() const
{
    const IRuleHost* host = Strategy();
    return host ? host->GetEntryPrice(0, 0) : 0;
}

double TStrategyRule::Runup() const
{
    const IRuleHost* host = Strategy();
    return host ? host->GetPositionRunup(0, 0) : 0;
}

// Falls back to 1 when the host gives zero, a negative value or NaN, so money amounts can be
// divided by it.
double TStrategyRule::PointValue() const
{
    const IRuleHost* host = Strategy();
    const double v = host ? host->RulePointValue() : 1;
    return v > 0 ? v : 1;
}

// Test decides whether a type holds; this method picks the type, the dating bar and the price.
// Close and open rules return from inside the loop, while level rules are collected and compared
// after it.
bool TStrategyRule::IsSignaled(int Bar, uint8_t PositionSide, TTradeEvent& Event, int BarsSinceEntry)
{
    SetSignalBar(Bar);
    // Bar 0 is refused because rules judge the bar before the current one. The two signal flags
    // are read only after SetSignalBar has been given this bar.
    if (SignalReported() || SignalDetected() || Bar < 1 || !PriceSeries() || Bar >= BarCount())
        return false;
    TTradeEventType order[2];
    int types = 0;
    if (IsExitRule()) {
        // Only the exit of the open position is looked at.
        if (PositionSide == 1)
            order[types++] = etExitLong;
        else if (PositionSide == 2)
            order[types++] = etExitShort;
    } else {
        // The order decides the outcome: a close or open rule reports the first type that holds,
        // and of two levels equally far from the open the first one tested wins.
        order[types++] = SellFirst() ? etSell : etBuy;
        order[types++] = SellFirst() ? etBuy : etSell;
    }
    // Two slots are enough, since at most two types are tested. With the open at 100, a buy level
    // of 103 and a sell level of 98, both reached, the distances are 3 and 2 and the sell is
    // chosen. A NaN open keeps the first candidate.
    TCandidate candidates[2];
    int found = 0;
    const double open = O(Bar);
    for (int t = 0; t < types; ++t) {
        const TTradeEventType type = order[t];
        // Reset for each type, so the buy level cannot carry over into the sell test.
        double level = NaN;
        if (!Selected(type) || !Test(type, Bar, PositionSide, BarsSinceEntry, level))
            continue;
        const uint8_t c = CaseOf(type);
        if (c == ecOnClose || c == ecAtOpen) {
            DetectSignal(type);
            // For Bar 20 a close rule is dated at bar 19 and an open rule at bar 20. A refusal
            // here ends the call; the second type is not tried.
            if (!ReportOnClose(c == ecOnClose ? Bar - 1 : Bar, Event))
                return false;
            if (c == ecAtOpen) {
                // Must follow ReportOnClose, which takes the event as a rule on the close; these
                // lines replace its price and case.
                Event.Price = open;
                Event.EventCase = ecAtOpen;
            }
            return true;
        }
        double fill;
        // A level the bar does not reach is dropped here, so Test returning true is not yet a
        // signal for a stop or limit rule.
        if (FillAtLevel(type, c, open, H(Bar), L(Bar), level, fill))
            candidates[found++] = {type, level, fill};
    }
    if (found == 0)
        return false;
    // Both entry levels reached: the one nearer the open came first.
    const TCandidate& chosen =
        found == 2 && !IsNan(open) && std::fabs(candidates[1].Level - open) < std::fabs(candidates[0].Level - open)
            ? candidates[1]
            : candidates[0];
    DetectSignal(chosen.Type);
    double price = chosen.Fill;
    TriggerAtPrice(chosen.Type, CaseOf(chosen.Type), price, chosen.Level);
    Event.Date = GetDate(Bar);
    Event.EventType = chosen.Type;
    Event.EventCase = CaseOf(chosen.Type);
    Event.Price = price;
    Event.Source = GetName();
    return true;
}

// May be called repeatedly: call_once runs the registration a single time, and a concurrent caller
// waits until it is done. If the registration throws, the next call tries again.
void RegisterStrategyRules()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterIndicators("", {&IndicatorClassOf<TTrailingStop>(),
                                &IndicatorClassOf<TATR>(),
                                &IndicatorClassOf<TADXMomentum>(),
                                &IndicatorClassOf<TStochCross>(),
                                &IndicatorClassOf<TVolEx>(),
                                &IndicatorClassOf<TChanBrkOut>(),
                                &IndicatorClassOf<TEntryBarATRExit>(),
                                &IndicatorClassOf<TFixedBarExit>(),
                                &IndicatorClassOf<TMASimpleCrossEntry>(),
                                &IndicatorClassOf<TMAExpExit>(),
                                &IndicatorClassOf<TMA3CrossEntry>(),
                                &IndicatorClassOf<TMrktProfitExit>(),
                                &IndicatorClassOf<TParabolicTrailExit>(),
                                &IndicatorClassOf<TKeltnerChan>(),
                                &IndicatorClassOf<TPercentRiskExit>(),
                                &IndicatorClassOf<TPercentREntry>(),
                                &IndicatorClassOf<TPPEntry>(),
                                &IndicatorClassOf<TProfitTargetExit>(),
                                &IndicatorClassOf<TProfitClosesExit>(),
                                &IndicatorClassOf<TKeyRevMajorExit>(),
                                &IndicatorClassOf<TRiskPDExit>(),
                                &IndicatorClassOf<TRiskPPExit>(),
                                &IndicatorClassOf<TStopLossExit>(),
                                &IndicatorClassOf<TSwingExit>(),
                                &IndicatorClassOf<TVolatPercEntry>(),
                                &IndicatorClassOf<TVolatPercExit>(),
                                &IndicatorClassOf<TBreakEvenExit>(),
                                &IndicatorClassOf<TChanBrkOutIntraBar>(),
                                &IndicatorClassOf<TEntryBarDollarRiskExit>(),
                                &IndicatorClassOf<TEntryBarRiskPointsExit>()});
    });
}
