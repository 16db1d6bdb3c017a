// Exit rules measured from the position: bars held, the entry price, the
// best open profit reached and profitable closes. Amounts of money become
// price offsets divided by the point value.
#include "chart/SymbolDataList.h"
#include "indicators/DirectionalMovement.h"
#include "indicators/IndicatorHelpers.h"
#include "indicators/strategy/RuleParams.h"
#include "indicators/strategy/Rules.h"

namespace {
// Any event type other than etExitLong takes the short branch in the tests below.
bool Long(TTradeEventType Type)
{
    return Type == etExitLong;
}
} // namespace

// Supplies what the rules without indicator arrays share: the destructor, the display name and an
// empty DoCalculate, since their Test needs no values prepared per bar. It must follow the
// definition of the class's TState, because the defaulted destructor deletes a TState and needs
// the complete type.
#define HV_PLAIN_EXIT(Class, Title)                                                                                    \
    Class::~Class() = default;                                                                                         \
    QString Class::DisplayName(const QString&)                                                                         \
    {                                                                                                                  \
        return StudyText(Title);                                                                                       \
    }                                                                                                                  \
    void Class::DoCalculate(int)                                                                                       \
    {                                                                                                                  \
    }

// TFixedBarExit -------------------------------------------------------------------------

struct TFixedBarExit::TState {
    TIntIndicatorParam* Periods;
};
TFixedBarExit::TFixedBarExit(QObject* Owner) : TExitRule(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->Periods = RuleInt(this, "Periods", 5, 0);
}
HV_PLAIN_EXIT(TFixedBarExit, "Fixed Bar Exit")

bool TFixedBarExit::Test(TTradeEventType, int, uint8_t Side, int BarsSinceEntry, double&)
{
    // Equality makes this a signal for a single bar count: with Periods 5 it fires at 5 bars since
    // entry and not at 6. Side 0 means no position, so there is no entry to count from.
    return Side != 0 && BarsSinceEntry == F->Periods->Value();
}

// TMrktProfitExit -----------------------------------------------------------------------

struct TMrktProfitExit::TState {
    TIntIndicatorParam* Periods;
    TDoubleIndicatorParam* Profit;
    TATRImpl Atr;
    TDoubleArray ATR;
    struct TMemory {
        // HSE and TL are the extreme and the target of a long position, LSE and TS those of a
        // short one. The targets are set at entry and then kept, so later changes in volatility do
        // not move them.
        double HSE = 0, LSE = 0, TL = 0, TS = 0;
    } Memory;
};
TMrktProfitExit::TMrktProfitExit(QObject* Owner) : TExitRule(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->Periods = RuleInt(this, "Periods", 5, 0);
    F->Profit = RuleDouble(this, "ATR profit", 2.0, 0.5, 2);
}
TMrktProfitExit::~TMrktProfitExit() = default;
QString TMrktProfitExit::DisplayName(const QString&)
{
    return StudyText("Market defined profit target exit");
}
void TMrktProfitExit::DoCalculate(int Start)
{
    F->Atr.Calculate(Bars().High, Bars().Low, Bars().Close, F->ATR, Start, BarCount(), 5);
}

// A trade whose extreme has not reached its volatility target within
// Periods bars is stopped at the previous bar's far side.
bool TMrktProfitExit::Test(TTradeEventType Type, int B, uint8_t, int BarsSinceEntry, double& Level)
{
    // Without a strategy there is no entry price to build a target on.
    if (!Strategy())
        return false;
    const int p = B - 1;
    auto& m = F->Memory;
    const double e = EntryPrice(), atr = Present(F->ATR, p);
    if (Long(Type)) {
        if (BarsSinceEntry == 0) {
            m.HSE = H(p);
            // An entry at 100 with an ATR of 2 and a profit of 2.0 sets the target to 104. If the
            // ATR is NaN, so is the target, and the comparison with it stays false for the whole
            // trade.
            m.TL = e + F->Profit->Value() * atr;
        }
        // The extreme does not fall during a trade, so once it has reached the target the rule
        // stays silent until the next entry.
        m.HSE = std::max(m.HSE, H(p));
        Level = L(p);
        // With Periods 5 and a target of 104, a best high of 103.5 at the fifth bar gives the
        // exit; a high of exactly 104 counts as reached.
        return BarsSinceEntry >= F->Periods->Value() && m.HSE < m.TL;
    }
    if (BarsSinceEntry == 0) {
        m.LSE = L(p);
        // The short target lies below the entry, at 96 with the same numbers, and is compared with
        // the lowest low.
        m.TS = e - F->Profit->Value() * atr;
    }
    m.LSE = std::min(m.LSE, L(p));
    Level = H(p);
    return BarsSinceEntry >= F->Periods->Value() && m.LSE > m.TS;
}

HV_RULE_MEMORY(TMrktProfitExit)

// TPercentRiskExit ----------------------------------------------------------------------

struct TPercentRiskExit::TState {
    TDoubleIndicatorParam* Risk;
    TBooleanIndicatorParam* Basis;
};
TPercentRiskExit::TPercentRiskExit(QObject* Owner) : TExitRule(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->Risk = RuleDouble(this, "Percent risk", 0.2, 0.1, 2);
    F->Basis = RuleBool(this, "Position basis", true);
}
HV_PLAIN_EXIT(TPercentRiskExit, "Percent risk exit")

bool TPercentRiskExit::Test(TTradeEventType Type, int, uint8_t, int, double& Level)
{
    const double e = EntryPrice();
    // Percent risk is used as a fraction of the entry price: 0.2 at an entry of 100 puts the long
    // stop at 80 and the short one at 120. There is no condition to meet, so the level is reported
    // at each test.
    Level = Long(Type) ? e - F->Risk->Value() * e : e + F->Risk->Value() * e;
    return true;
}

// TProfitTargetExit ---------------------------------------------------------------------

struct TProfitTargetExit::TState {
    TDoubleIndicatorParam* Target;
    TBooleanIndicatorParam* Basis;
};
TProfitTargetExit::TProfitTargetExit(QObject* Owner) : TExitRule(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->Target = RuleDouble(this, "Target", 100.0, 1.0, 2);
    F->Basis = RuleBool(this, "Position basis", true);
}
HV_PLAIN_EXIT(TProfitTargetExit, "Profit target exit")

bool TProfitTargetExit::Test(TTradeEventType Type, int, uint8_t, int, double& Level)
{
    // Money divided by the point value gives a distance in price. A target of 100 at a point value
    // of 50 is 2, so an entry at 400 aims at 402 long or 398 short.
    const double offset = F->Target->Value() / PointValue();
    Level = Long(Type) ? EntryPrice() + offset : EntryPrice() - offset;
    return true;
}

// TProfitClosesExit ---------------------------------------------------------------------

struct TProfitClosesExit::TState {
    TIntIndicatorParam* Closes;
    struct TMemory {
        // N is the count so far and Q, below it, the entry price as it stood when counting began.
        // Test raises N, so a bar tested again without restoring the memory would be counted
        // twice.
        int N = 0;
        double Q = 0;
    } Memory;
};
TProfitClosesExit::TProfitClosesExit(QObject* Owner) : TExitRule(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->Closes = RuleInt(this, "MultCloses", 5, 0);
}
HV_PLAIN_EXIT(TProfitClosesExit, "Profitable closes exit")

// Counts the closes beyond the entry price; reports when the count reaches
// MultCloses.
bool TProfitClosesExit::Test(TTradeEventType Type, int B, uint8_t, int BarsSinceEntry, double&)
{
    auto& m = F->Memory;
    // Both values start again at entry; otherwise the count of the previous trade would carry
    // over.
    if (BarsSinceEntry == 0) {
        m.Q = EntryPrice();
        m.N = 0;
    }
    const double c = C(B - 1);
    // A missing close leaves the count alone.
    if (IsNan(c))
        return false;
    // The closes need not be consecutive: after a long entry at 100, closes of 101, 99 and 102
    // give a count of 2. A close equal to the entry price does not count. Testing for equality
    // makes the rule fire once per trade, and not at all when Closes is 0, as the count is already
    // 1 at the first comparison.
    if (Long(Type) ? c > m.Q : c < m.Q)
        return ++m.N == F->Closes->Value();
    return false;
}

HV_RULE_MEMORY(TProfitClosesExit)

// TRiskPDExit and TRiskPPExit -------------------------------------------------------------

struct TRiskPDExit::TState {
    TDoubleIndicatorParam *DollarRisk, *Risk;
    TBooleanIndicatorParam* Basis;
};
TRiskPDExit::TRiskPDExit(QObject* Owner) : TExitRule(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->DollarRisk = RuleDouble(this, "Dollar risk", 100.0, 0.5, 2);
    F->Risk = RuleDouble(this, "Percent risk", 0.1, 0.05, 2);
    F->Basis = RuleBool(this, "Position basis", true);
}
HV_PLAIN_EXIT(TRiskPDExit, "Risk %$ exit")

// Once the run-up reaches the dollar risk, a stop keeps all but Percent risk
// of it.
bool TRiskPDExit::Test(TTradeEventType Type, int, uint8_t, int, double& Level)
{
    const double r = Runup();
    // Both values are money here; the conversion to price comes with the level.
    if (r < F->DollarRisk->Value())
        return false;
    // A run-up of 300 with a Percent risk of 0.1 keeps 270. At a point value of 50 that is 5.4, so
    // an entry at 100 gives a stop at 105.4 for a long position and 94.6 for a short one. A
    // growing run-up pulls the stop further along.
    const double kept = (1 - F->Risk->Value()) * r / PointValue();
    Level = Long(Type) ? EntryPrice() + kept : EntryPrice() - kept;
    return true;
}

struct TRiskPPExit::TState {
    TDoubleIndicatorParam *Floor, *Risk;
    TBooleanIndicatorParam* Basis;
};
TRiskPPExit::TRiskPPExit(QObject* Owner) : TExitRule(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->Floor = RuleDouble(this, "Percent risk floor", 0.2, 0.05, 2);
    F->Risk = RuleDouble(this, "Percent risk", 0.1, 0.05, 2);
    F->Basis = RuleBool(this, "Position basis", true);
}
HV_PLAIN_EXIT(TRiskPPExit, "Risk %% exit")

// Once the run-up, in price, reaches the floor's share of the entry price,
// a stop keeps all but Percent risk of it.
bool TRiskPPExit::Test(TTradeEventType Type, int, uint8_t, int, double& Level)
{
    // The run-up is converted at once, because the floor is a share of the entry price and the two
    // must be compared in price.
    const double e = EntryPrice(), r = Runup() / PointValue();
    // The test for r <= 0 matters when the floor is 0: without it, a trade that has not yet shown
    // a profit would get a stop at its entry price.
    if (r <= 0 || r < F->Floor->Value() * e)
        return false;
    // With an entry at 100 and a floor of 0.2, a run-up of 20 just qualifies. A Percent risk of
    // 0.1 then keeps 18, which places the stop at 118 long or 82 short.
    const double kept = (1 - F->Risk->Value()) * r;
    Level = Long(Type) ? e + kept : e - kept;
    return true;
}

// TStopLossExit, TBreakEvenExit ---------------------------------------------------------

struct TStopLossExit::TState {
    TDoubleIndicatorParam* DollarRisk;
    TBooleanIndicatorParam* Basis;
};
TStopLossExit::TStopLossExit(QObject* Owner) : TExitRule(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->DollarRisk = RuleDouble(this, "Dollar risk", 500.0, 10.0, 2);
    F->Basis = RuleBool(this, "Position basis", true);
}
HV_PLAIN_EXIT(TStopLossExit, "Stop loss exit")

bool TStopLossExit::Test(TTradeEventType Type, int, uint8_t, int, double& Level)
{
    // A risk of 500 at a point value of 50 is 10 in price, set off from the entry against the
    // direction of the trade.
    const double offset = F->DollarRisk->Value() / PointValue();
    Level = Long(Type) ? EntryPrice() - offset : EntryPrice() + offset;
    return true;
}

struct TBreakEvenExit::TState {
    TIntIndicatorParam* Floor;
    TBooleanIndicatorParam* Basis;
};
TBreakEvenExit::TBreakEvenExit(QObject* Owner) : TExitRule(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->Floor = RuleInt(this, "BreakEven floor", 500, 0);
    F->Basis = RuleBool(this, "Position basis", true);
}
HV_PLAIN_EXIT(TBreakEvenExit, "BreakEven exit")

bool TBreakEvenExit::Test(TTradeEventType, int, uint8_t, int, double& Level)
{
    // Level is the entry price in either case; the result tells whether it applies yet. Run-up and
    // floor are compared directly as money, so no point value is needed.
    Level = EntryPrice();
    return Runup() >= F->Floor->Value();
}

// TEntryBarDollarRiskExit, TEntryBarRiskPointsExit --------------------------------------

struct TEntryBarDollarRiskExit::TState {
    TDoubleIndicatorParam* DollarRisk;
};
TEntryBarDollarRiskExit::TEntryBarDollarRiskExit(QObject* Owner) : TExitRule(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->DollarRisk = RuleDouble(this, "Dollar risk", 50.0, 10.0, 2);
}
HV_PLAIN_EXIT(TEntryBarDollarRiskExit, "Entry bar dollar risk exit")

bool TEntryBarDollarRiskExit::Test(TTradeEventType Type, int B, uint8_t, int, double& Level)
{
    // The distance is taken from the previous close, not from the entry, so the level moves with
    // each test. A risk of 50 at a point value of 50 is 1, and a close of 30 gives 29 long or 31
    // short.
    const double c = C(B - 1), offset = F->DollarRisk->Value() / PointValue();
    Level = Long(Type) ? c - offset : c + offset;
    // A NaN close has made Level NaN as well, so it must not be reported.
    return !IsNan(c);
}

struct TEntryBarRiskPointsExit::TState {
    TIntIndicatorParam* Points;
};
TEntryBarRiskPointsExit::TEntryBarRiskPointsExit(QObject* Owner) : TExitRule(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->Points = RuleInt(this, "Risk points", 5, 0);
}
HV_PLAIN_EXIT(TEntryBarRiskPointsExit, "Entry bar risk points exit")

// Risk points are whole points of price from the previous close.
bool TEntryBarRiskPointsExit::Test(TTradeEventType Type, int B, uint8_t, int, double& Level)
{
    const double c = C(B - 1);
    // The points are applied without dividing by the point value: 5 points from a close of 100.25
    // give 95.25 long or 105.25 short.
    Level = Long(Type) ? c - F->Points->Value() : c + F->Points->Value();
    return !IsNan(c);
}
