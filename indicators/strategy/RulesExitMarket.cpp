// Exit rules that follow the market: channel, swing and volatility stops, a
// key reversal, an exponential average, a parabolic trailing stop and a
// turn of the ADX.
#include "chart/SymbolDataList.h"
#include "indicators/ArrayCalculators.h"
#include "indicators/DirectionalMovement.h"
#include "indicators/IndicatorHelpers.h"
#include "indicators/MovingAverages.h"
#include "indicators/Oscillators.h"
#include "indicators/TurningPoints.h"
#include "indicators/strategy/RuleParams.h"
#include "indicators/strategy/Rules.h"

// TTrailingStop -------------------------------------------------------------------------

struct TTrailingStop::TState {
    // Periods is read again at each DoCalculate, while LL and HH keep one value per bar, so Test
    // merely looks up a bar.
    TIntIndicatorParam* Periods;
    TLowestImpl Lowest;
    THighestImpl Highest;
    TDoubleArray LL, HH;
};

TTrailingStop::TTrailingStop(QObject* Owner) : TExitRule(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->Periods = RuleInt(this, "Periods", 3, 1, nullptr, pvIndicator | pvStrategy);
}
// Defaulted here because TState is complete only in this source file, and deleting the object F
// holds needs the complete type.
TTrailingStop::~TTrailingStop() = default;
QString TTrailingStop::DisplayName(const QString&)
{
    return StudyText("Traling Stop Exit");
}

void TTrailingStop::DoCalculate(int Start)
{
    // A window of less than one bar has no extreme, so Periods is held at 1 or more.
    const int periods = std::max(F->Periods->Value(), 1);
    F->Lowest.Calculate(Bars().Low, F->LL, Start, BarCount(), periods, 0);
    F->Highest.Calculate(Bars().High, F->HH, Start, BarCount(), periods, 0);
}

bool TTrailingStop::Test(TTradeEventType Type, int B, uint8_t, int, double& Level)
{
    // A long position stops at the low channel, a short one at the high channel. The channel is
    // read at B - 1, so the extreme of bar B cannot move the level it is tested against. With
    // Periods 3 and lows of 12, 10 and 11 on the last three bars, the long stop stands at 10. A
    // missing value means no exit.
    Level = Present(Type == etExitLong ? F->LL : F->HH, B - 1);
    return !IsNan(Level);
}

// TATR ----------------------------------------------------------------------------------

struct TATR::TState {
    TIntIndicatorParam *Periods, *ATRs;
    TEquiParamsIndicatorLine* Line;
    TATRImpl Atr;
    // HSE serves long positions and LSE short ones. Test itself updates them, so they depend on
    // the earlier tests and cannot be read back from the indicator line.
    struct TMemory {
        double HSE = 0, LSE = 0;
    } Memory;
};

TATR::TATR(QObject* Owner) : TExitRule(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->Periods = RuleInt(this, "Periods", 10, 1);
    F->ATRs = RuleInt(this, "ATRs", 3, 1);
    F->Line = AddMainLine(this, "main", clRed, cisSolidLine);
}
TATR::~TATR() = default;
QString TATR::DisplayName(const QString&)
{
    return StudyText("Average True Range");
}

void TATR::DoCalculate(int Start)
{
    F->Atr.Calculate(Bars().High, Bars().Low, Bars().Close, F->Line->Values(), Start, BarCount(),
                     std::max(F->Periods->Value(), 1));
}

// A stop ATRs true ranges from the extreme since entry; the extreme starts
// afresh with each position.
bool TATR::Test(TTradeEventType Type, int B, uint8_t, int BarsSinceEntry, double& Level)
{
    const int p = B - 1;
    const double atr = F->Line->GetValue(p);
    const double extreme = Type == etExitLong ? H(p) : L(p);
    // Leaves before the memory is touched. A NaN stored as the first extreme would stay there,
    // because std::max and std::min return their first argument when the comparison fails.
    if (!AllValuesValid({atr, extreme}))
        return false;
    // The distance uses the latest ATR, so the stop can move either way although the extreme does
    // not retreat. With an extreme of 110, ATRs 3 and an ATR of 2 the long stop is 104; if the ATR
    // grows to 3, it becomes 101.
    const double d = F->ATRs->Value() * atr;
    auto& m = F->Memory;
    if (Type == etExitLong) {
        // At 0 and 1 bars since entry the extreme is overwritten instead of merged, which drops
        // what an earlier position left behind.
        m.HSE = BarsSinceEntry <= 1 ? extreme : std::max(m.HSE, extreme);
        Level = m.HSE - d;
    } else {
        m.LSE = BarsSinceEntry <= 1 ? extreme : std::min(m.LSE, extreme);
        Level = m.LSE + d;
    }
    return true;
}

HV_RULE_MEMORY(TATR)

// TADXMomentum --------------------------------------------------------------------------

struct TADXMomentum::TState {
    TIntIndicatorParam *Periods, *Sensitivity;
    TADXImpl Adx;
    TMomentumImpl Mom1, Mom2, Mom3;
    TMovingAverageSimpleImpl Avg1, Avg2;
    // Each array comes from the one before it: A is the ADX, M1 its one-bar momentum, M2 the
    // momentum of M1, S1 the four-bar average of M2, M3 the momentum of S1, and S2 the average of
    // M3.
    TDoubleArray A, M1, M2, S1, M3, S2;
};

TADXMomentum::TADXMomentum(QObject* Owner) : TExitRule(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->Periods = RuleInt(this, "Periods", 14, 1);
    F->Sensitivity = RuleInt(this, "Sensitivity", 1, 1);
}
TADXMomentum::~TADXMomentum() = default;
QString TADXMomentum::DisplayName(const QString&)
{
    return StudyText("ADX Momentum");
}

void TADXMomentum::DoCalculate(int Start)
{
    const int n = BarCount();
    // The order of these calls is fixed, as each reads the array the previous one filled. This
    // calculator takes the close first, unlike the ATR calculators, which take it last.
    F->Adx.Calculate(Bars().Close, Bars().High, Bars().Low, F->A, Start, n, std::max(F->Periods->Value(), 1));
    F->Mom1.Calculate(F->A, F->M1, Start, n, 1);
    F->Mom2.Calculate(F->M1, F->M2, Start, n, 1);
    F->Avg1.Calculate(F->M2, F->S1, Start, n, 4);
    F->Mom3.Calculate(F->S1, F->M3, Start, n, 1);
    F->Avg2.Calculate(F->M3, F->S2, Start, n, 4);
}

// The ADX losing momentum ends the position at the next open.
bool TADXMomentum::Test(TTradeEventType, int B, uint8_t, int, double&)
{
    const int p = B - 1;
    // All three series are checked whichever one is chosen, so Sensitivity changes the signal but
    // not the first bar that can give one. p must be at least 1 because the bar before it is
    // compared.
    if (p < 1 || !AllValuesValid({Present(F->S2, p), Present(F->S2, p - 1), Present(F->S1, p), Present(F->S1, p - 1),
                                  Present(F->M1, p), Present(F->M1, p - 1)}))
        return false;
    // A higher value selects a less smoothed series: 1 the twice averaged S2, 2 the once averaged
    // S1, 3 the plain momentum M1. Settings above 3 act as 3.
    const int s = std::clamp(F->Sensitivity->Value(), 1, 3);
    const TDoubleArray& v = s == 1 ? F->S2 : s == 2 ? F->S1 : F->M1;
    // One lower value is enough, whatever its sign: 0.4 after 0.5 exits, an unchanged value does
    // not. Type is not used, so long and short positions leave alike.
    return Present(v, p) < Present(v, p - 1);
}

// TEntryBarATRExit ----------------------------------------------------------------------

struct TEntryBarATRExit::TState {
    TIntIndicatorParam *Periods, *ATRs;
    TTrueRangeImpl Range;
    TMovingAverageSimpleImpl Average;
    TDoubleArray TR, ATR;
};

TEntryBarATRExit::TEntryBarATRExit(QObject* Owner) : TExitRule(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->Periods = RuleInt(this, "Periods", 5, 1);
    F->ATRs = RuleInt(this, "ATRs", 1, 1);
}
TEntryBarATRExit::~TEntryBarATRExit() = default;
QString TEntryBarATRExit::DisplayName(const QString&)
{
    return StudyText("EntryBar ATR exit");
}

void TEntryBarATRExit::DoCalculate(int Start)
{
    // TR has to be filled first, since the average over Periods bars is taken from it.
    F->Range.Calculate(Bars().Close, Bars().High, Bars().Low, F->TR, Start, BarCount());
    F->Average.Calculate(F->TR, F->ATR, Start, BarCount(), std::max(F->Periods->Value(), 1));
}

// The stop is measured from the previous close and keeps no memory, so it follows the close up and
// down from bar to bar. With a close of 50, an ATR of 1.5 and ATRs 2, the long level is 47 and the
// short one 53.
bool TEntryBarATRExit::Test(TTradeEventType Type, int B, uint8_t, int, double& Level)
{
    const double c = C(B - 1), atr = Present(F->ATR, B - 1);
    if (!AllValuesValid({c, atr}))
        return false;
    const double d = F->ATRs->Value() * atr;
    Level = Type == etExitLong ? c - d : c + d;
    return true;
}

// TKeyRevMajorExit ----------------------------------------------------------------------

struct TKeyRevMajorExit::TState {
    TIntIndicatorParam* Length;
    THighestImpl Highest;
    TLowestImpl Lowest;
    TDoubleArray HH, LL;
};

TKeyRevMajorExit::TKeyRevMajorExit(QObject* Owner) : TExitRule(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->Length = RuleInt(this, "Trend length", 8, 0);
}
TKeyRevMajorExit::~TKeyRevMajorExit() = default;
QString TKeyRevMajorExit::DisplayName(const QString&)
{
    return StudyText("Key reversal major exit");
}

void TKeyRevMajorExit::DoCalculate(int Start)
{
    // At a length of 1 the comparison in Test is with the single bar before.
    const int length = std::max(F->Length->Value(), 1);
    F->Highest.Calculate(Bars().High, F->HH, Start, BarCount(), length, 0);
    F->Lowest.Calculate(Bars().Low, F->LL, Start, BarCount(), length, 0);
}

bool TKeyRevMajorExit::Test(TTradeEventType Type, int B, uint8_t, int, double& Level)
{
    const int p = B - 1;
    if (p < 1)
        return false;
    if (Type == etExitLong) {
        // Level is written before the pattern is known, so it has a meaning only when the result
        // is true.
        Level = L(p);
        // The extreme is read at p - 1 because a window that included p could not be exceeded by
        // p's own high. With a highest high of 20 and a last close of 19, a bar that reaches 21
        // but closes at 18.5 is a reversal, and the long exit is placed at its low.
        return H(p) > Present(F->HH, p - 1) && C(p) < C(p - 1);
    }
    Level = H(p);
    return L(p) < Present(F->LL, p - 1) && C(p) > C(p - 1);
}

// TMAExpExit ----------------------------------------------------------------------------

struct TMAExpExit::TState {
    TListIndicatorParam* Price;
    TIntIndicatorParam* Periods;
    TMovingAverageExpImpl Average;
    TDoubleArray E, Scratch;
};

TMAExpExit::TMAExpExit(QObject* Owner) : TExitRule(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->Price = RulePrice(this, "Price", ptClose);
    F->Periods = RuleInt(this, "Periods", 5, 0);
}
TMAExpExit::~TMAExpExit() = default;
QString TMAExpExit::DisplayName(const QString&)
{
    return StudyText("Moving average exp exit");
}

void TMAExpExit::DoCalculate(int Start)
{
    F->Average.Calculate(GetPrices(TPriceType(F->Price->ItemIndex()), 0, Start, F->Scratch), F->E, Start, BarCount(),
                         std::max(F->Periods->Value(), 1));
}

bool TMAExpExit::Test(TTradeEventType, int B, uint8_t, int, double& Level)
{
    // Type is not looked at: both sides get the average of the previous bar as their level, and a
    // NaN gives no exit.
    Level = Present(F->E, B - 1);
    return !IsNan(Level);
}

// TParabolicTrailExit -------------------------------------------------------------------

struct TParabolicTrailExit::TState {
    TDoubleIndicatorParam *LongMultiplier, *ShortMultiplier, *LongAcceleration, *ShortAcceleration;
    TATRImpl Atr;
    TDoubleArray ATR;
    struct TMemory {
        // SAR is the stop and AF the share of the remaining distance it covers per step; both
        // serve whichever side is open. Each test moves the stop one step, so testing a bar twice
        // without putting the memory back would tighten it twice.
        double HSE = 0, LSE = 0, SAR = 0, AF = 0;
    } Memory;
};

TParabolicTrailExit::TParabolicTrailExit(QObject* Owner) : TExitRule(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->LongMultiplier = RuleDouble(this, "First bar multiplier long", 1.5, 0.5, 1);
    F->ShortMultiplier = RuleDouble(this, "First bar multiplier short", 3.0, 0.5, 1);
    F->LongAcceleration = RuleDouble(this, "Long acceleration", 0.02, 0.01, 2);
    F->ShortAcceleration = RuleDouble(this, "Short acceleration", 0.02, 0.01, 2);
}
TParabolicTrailExit::~TParabolicTrailExit() = default;
QString TParabolicTrailExit::DisplayName(const QString&)
{
    return StudyText("Parabolic trailing exit");
}

void TParabolicTrailExit::DoCalculate(int Start)
{
    F->Atr.Calculate(Bars().High, Bars().Low, Bars().Close, F->ATR, Start, BarCount(), 3);
}

// The stop starts a multiple of the true range beyond the bar before entry
// and closes in on the extreme since entry; the acceleration grows with
// each new extreme up to 0.2.
bool TParabolicTrailExit::Test(TTradeEventType Type, int B, uint8_t, int BarsSinceEntry, double& Level)
{
    const int p = B - 1;
    const double h = H(p), l = L(p), atr = Present(F->ATR, p);
    // Missing values skip the step and leave the memory as it was, so the stop goes on from its
    // last level.
    if (p < 0 || !AllValuesValid({h, l, atr}))
        return false;
    auto& m = F->Memory;
    if (Type == etExitLong) {
        const double accel = F->LongAcceleration->Value();
        if (BarsSinceEntry == 0) {
            // A previous low of 98, an ATR of 2 and a multiplier of 1.5 start the stop at 95.
            m.SAR = l - F->LongMultiplier->Value() * atr;
            m.AF = accel;
            m.HSE = h;
        } else {
            // Compared before HSE is raised; afterwards h could no longer exceed it.
            const bool newHigh = h > m.HSE;
            m.HSE = std::max(m.HSE, h);
            // Uses the new extreme but the old acceleration. From 95, with an extreme of 104 and
            // an AF of 0.02, the stop moves by 0.18 to 95.18; the raised AF counts from the next
            // step.
            m.SAR += (m.HSE - m.SAR) * m.AF;
            // The increase is cut so that AF ends at 0.2: from 0.19, an acceleration of 0.02 adds
            // just 0.01. An acceleration set above 0.2 is kept as it is, since this condition then
            // fails from the start.
            if (newHigh && m.AF < 0.2)
                m.AF += std::min(0.2 - m.AF, accel);
        }
        // Holds the long stop at or below the previous low. The lowered value is stored, so the
        // next step starts from it.
        m.SAR = std::min(m.SAR, l);
    } else {
        const double accel = F->ShortAcceleration->Value();
        if (BarsSinceEntry == 0) {
            // The mirror image for a short position: a previous high of 100, an ATR of 2 and a
            // multiplier of 3 start the stop at 106. A later low of 95 with an AF of 0.02 brings
            // it down by 0.22 to 105.78.
            m.SAR = h + F->ShortMultiplier->Value() * atr;
            m.AF = accel;
            m.LSE = l;
        } else {
            const bool newLow = l < m.LSE;
            m.LSE = std::min(m.LSE, l);
            m.SAR -= (m.SAR - m.LSE) * m.AF;
            if (newLow && m.AF < 0.2)
                m.AF += std::min(0.2 - m.AF, accel);
        }
        m.SAR = std::max(m.SAR, h);
    }
    Level = m.SAR;
    return true;
}

HV_RULE_MEMORY(TParabolicTrailExit)

// TSwingExit ----------------------------------------------------------------------------

struct TSwingExit::TState {
    TIntIndicatorParam* Strength;
    TSwingHighImpl SwingHigh;
    TSwingLowImpl SwingLow;
    TDoubleArray SH, SL;
};

TSwingExit::TSwingExit(QObject* Owner) : TExitRule(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->Strength = RuleInt(this, "Strength", 4, 0);
}
TSwingExit::~TSwingExit() = default;
QString TSwingExit::DisplayName(const QString&)
{
    return StudyText("Swing exit");
}

void TSwingExit::DoCalculate(int Start)
{
    const int s = F->Strength->Value();
    F->SwingHigh.Calculate(Bars().High, F->SH, Start, BarCount(), s, LengthAtStrength(s), 1);
    F->SwingLow.Calculate(Bars().Low, F->SL, Start, BarCount(), s, LengthAtStrength(s), 1);
}

bool TSwingExit::Test(TTradeEventType Type, int B, uint8_t, int, double& Level)
{
    // A long position is stopped at the swing low and a short one at the swing high. A level of 0
    // is treated like NaN, as no swing to use.
    Level = Present(Type == etExitLong ? F->SL : F->SH, B - 1);
    return !IsNan(Level) && Level != 0;
}

// TVolatPercExit ------------------------------------------------------------------------

struct TVolatPercExit::TState {
    TDoubleIndicatorParam* Percent;
    TATRImpl Atr;
    TDoubleArray ATR;
};

TVolatPercExit::TVolatPercExit(QObject* Owner) : TExitRule(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->Percent = RuleDouble(this, "Percent", 1.5, 0.5, 2);
}
TVolatPercExit::~TVolatPercExit() = default;
QString TVolatPercExit::DisplayName(const QString&)
{
    return StudyText("Volatility percent exit");
}

void TVolatPercExit::DoCalculate(int Start)
{
    F->Atr.Calculate(Bars().High, Bars().Low, Bars().Close, F->ATR, Start, BarCount(), 5);
}

// A protective stop: below the close for a long position, above for a short.
bool TVolatPercExit::Test(TTradeEventType Type, int B, uint8_t, int, double& Level)
{
    const double c = C(B - 1), atr = Present(F->ATR, B - 1);
    if (!AllValuesValid({c, atr}))
        return false;
    // Percent multiplies the ATR directly and is not divided by 100: 1.5 with an ATR of 2 gives 3,
    // so a close of 40 puts the levels at 37 and 43.
    const double d = F->Percent->Value() * atr;
    Level = Type == etExitLong ? c - d : c + d;
    return true;
}
