// Entry rules: crossovers reported on the close of the signal bar, and
// stop orders at levels the previous bar sets (breakouts, bands, pivots).
#include "chart/SymbolDataList.h"
#include "indicators/ArrayCalculators.h"
#include "indicators/DirectionalMovement.h"
#include "indicators/IndicatorHelpers.h"
#include "indicators/MovingAverages.h"
#include "indicators/Stochastics.h"
#include "indicators/TurningPoints.h"
#include "indicators/strategy/RuleParams.h"
#include "indicators/strategy/Rules.h"

// TStochCross ---------------------------------------------------------------------------

struct TStochCross::TState {
    // The state only reads through these pointers and does not delete them. The constructor must
    // set them before the first DoCalculate or Test.
    TIntIndicatorParam *Periods, *OverBought, *OverSold;
    TSlowStochOscImpl Calc;
    TDoubleArray K, D;
};

TStochCross::TStochCross(QObject* Owner) : TEntryRule(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->Periods = RuleInt(this, "Periods", 14, 1);
    F->OverBought = RuleInt(this, "Over Bought", 70, 1, "OverBought");
    F->OverSold = RuleInt(this, "Over Sold", 30, 1, "OverSold");
}
// Defined here and not in the header, because unique_ptr needs the complete TState to delete it.
TStochCross::~TStochCross() = default;
QString TStochCross::DisplayName(const QString&)
{
    return StudyText("Stochastic");
}

void TStochCross::DoCalculate(int Start)
{
    F->Calc.Calculate(Bars().High, Bars().Low, Bars().Close, F->K, F->D, Start, BarCount(), F->Periods->Value());
}

bool TStochCross::Test(TTradeEventType Type, int B, uint8_t, int, double&)
{
    const int p = B - 1, n = BarCount();
    const double k = Present(F->K, p), d = Present(F->D, p);
    // A cross compares bar p with the bar before it, so p must be at least 1.
    if (p < 1 || !AllValuesValid({k, d}))
        return false;
    // Both lines must still be under the level after the cross. With 30 as the level, K going from
    // 22 to 27 while D goes from 24 to 25 is a buy; the same cross with K ending at 31 is not.
    if (Type == etBuy)
        return CrossAbove(F->K, F->D, n, p) && k < F->OverSold->Value() && d < F->OverSold->Value();
    return CrossBelow(F->K, F->D, n, p) && k > F->OverBought->Value() && d > F->OverBought->Value();
}

// TVolEx --------------------------------------------------------------------------------

struct TVolEx::TState {
    TDoubleIndicatorParam* Mult;
    TSubArrayImpl Range;
    TMovingAverageSimpleImpl Average;
    TDoubleArray R, AR;
};

TVolEx::TVolEx(QObject* Owner) : TEntryRule(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->Mult = RuleDouble(this, "Mult", 1.2, 0.1, 1);
}
TVolEx::~TVolEx() = default;
QString TVolEx::DisplayName(const QString&)
{
    return StudyText("Volatility Expansion");
}

// Range must run first, because Average reads the column R it fills. The average spans a fixed 4
// bars; only the multiplier is a parameter.
void TVolEx::DoCalculate(int Start)
{
    F->Range.Calculate(Bars().High, Bars().Low, F->R, Start, BarCount());
    F->Average.Calculate(F->R, F->AR, Start, BarCount(), 4);
}

// The levels straddle the open: a buy stop above it, a sell stop below.
bool TVolEx::Test(TTradeEventType Type, int B, uint8_t, int, double& Level)
{
    // The average comes from the completed bar, but the open is that of bar B itself. A series
    // without opens therefore gives no signal.
    const double ar = Present(F->AR, B - 1), open = O(B);
    if (!AllValuesValid({ar, open}))
        return false;
    // With an open of 50, an average of 2 and a multiplier of 1.2, the buy stop is at 52.4 and the
    // sell stop at 47.6.
    Level = Type == etBuy ? open + F->Mult->Value() * ar : open - F->Mult->Value() * ar;
    return true;
}

// TChanBrkOut and TChanBrkOutIntraBar -------------------------------------------------------

namespace {
// The parameters, calculators and columns shared by both channel rules. HH follows the price
// chosen for buys and LL the one chosen for sells.
struct TChannel {
    TListIndicatorParam *LongPrice, *ShortPrice;
    TIntIndicatorParam* Periods;
    THighestImpl Highest;
    TLowestImpl Lowest;
    TDoubleArray HH, LL, Scratch;

    void Calculate(TChartIndicator& Rule, int Start)
    {
        // The parameter accepts 0, which is raised to a channel of one bar.
        const int n = Rule.BarCount(), periods = std::max(Periods->Value(), 1);
        // GetPrices may hand back Scratch itself, so Highest has to finish with its prices before
        // the next GetPrices call uses the same buffer.
        Highest.Calculate(Rule.GetPrices(TPriceType(LongPrice->ItemIndex()), 0, Start, Scratch), HH, Start, n, periods,
                          0);
        Lowest.Calculate(Rule.GetPrices(TPriceType(ShortPrice->ItemIndex()), 0, Start, Scratch), LL, Start, n, periods,
                         0);
    }
};
} // namespace

struct TChanBrkOut::TState : TChannel {
    TIntIndicatorParam* Consec;
};

TChanBrkOut::TChanBrkOut(QObject* Owner) : TEntryRule(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->Periods = RuleInt(this, "Periods", 10, 0);
    F->Consec = RuleInt(this, "Consec", 2, 0);
    F->LongPrice = RulePrice(this, "Long Price", ptHigh, "Long position price");
    F->ShortPrice = RulePrice(this, "Short Price", ptLow, "Short position price");
}
TChanBrkOut::~TChanBrkOut() = default;
QString TChanBrkOut::DisplayName(const QString&)
{
    return StudyText("Channel Breakout Entry");
}

void TChanBrkOut::DoCalculate(int Start)
{
    F->Calculate(*this, Start);
}

// The last Consec closes (at least one) each closed beyond the channel of
// the bars before them.
bool TChanBrkOut::Test(TTradeEventType Type, int B, uint8_t, int, double&)
{
    // The oldest band read is at p - consec, and this check keeps it at bar 1 or later. With
    // Consec 2, p must be at least 3, so the first bar that can signal is bar 4.
    const int p = B - 1, consec = std::max(F->Consec->Value(), 1);
    if (consec >= p)
        return false;
    for (int r = 0; r < consec; ++r) {
        const double c = C(p - r);
        // The band is taken one bar earlier than the close, so a bar is not measured against a
        // channel that contains it. For B = 20 and Consec 2, close 19 is compared with band 18 and
        // close 18 with band 17.
        const double band = Present(Type == etBuy ? F->HH : F->LL, p - r - 1);
        // The comparison is strict: a close equal to the band breaks the run, as does a missing
        // value.
        if (!AllValuesValid({c, band}) || !(Type == etBuy ? c > band : c < band))
            return false;
    }
    return true;
}

// Adds nothing to TChannel, but the header declares a nested TState for each rule class, so the
// type has to exist.
struct TChanBrkOutIntraBar::TState : TChannel {};

TChanBrkOutIntraBar::TChanBrkOutIntraBar(QObject* Owner) : TEntryRule(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->Periods = RuleInt(this, "Periods", 10, 0);
    // These two names differ from the ones TChanBrkOut uses for the same choices, where the longer
    // text is only the display name.
    F->LongPrice = RulePrice(this, "Long position price", ptHigh);
    F->ShortPrice = RulePrice(this, "Short position price", ptLow);
}
TChanBrkOutIntraBar::~TChanBrkOutIntraBar() = default;
QString TChanBrkOutIntraBar::DisplayName(const QString&)
{
    return StudyText("Channel Breakout Intrabar Entry");
}

void TChanBrkOutIntraBar::DoCalculate(int Start)
{
    F->Calculate(*this, Start);
}

// The level is the channel edge as of the previous bar, so bar B does not move the stop it is
// tested against. While the channel has no value the level is NaN and the rule stays silent.
bool TChanBrkOutIntraBar::Test(TTradeEventType Type, int B, uint8_t, int, double& Level)
{
    Level = Present(Type == etBuy ? F->HH : F->LL, B - 1);
    return !IsNan(Level);
}

// TKeltnerChan --------------------------------------------------------------------------

struct TKeltnerChan::TState {
    TIntIndicatorParam* Periods;
    TDoubleIndicatorParam* ATRs;
    TKeltnerChanImpl Upper, Lower;
    TMovingAverageSimpleImpl Mid;
    TDoubleArray U, W, M;
};

TKeltnerChan::TKeltnerChan(QObject* Owner) : TEntryRule(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->Periods = RuleInt(this, "Periods", 5, 1);
    // The last argument sets a minimum of 1, so the multiplier cannot reach 0 or turn negative;
    // DoCalculate relies on its sign to tell the two bands apart.
    F->ATRs = RuleDouble(this, "ATRs", 1.5, 0.5, 1, 1);
}
TKeltnerChan::~TKeltnerChan() = default;
QString TKeltnerChan::DisplayName(const QString&)
{
    return StudyText("Keltner channel");
}

void TKeltnerChan::DoCalculate(int Start)
{
    const TSymbolDataList& d = Bars();
    const int n = BarCount(), periods = F->Periods->Value();
    F->Upper.Calculate(d.Close, d.Close, d.High, d.Low, F->U, Start, n, periods, F->ATRs->Value());
    // The lower band comes from the same calculation with the multiplier negated. It has its own
    // calculator and column, apart from the upper band's.
    F->Lower.Calculate(d.Close, d.Close, d.High, d.Low, F->W, Start, n, periods, -F->ATRs->Value());
    F->Mid.Calculate(d.Close, F->M, Start, n, periods);
}

bool TKeltnerChan::Test(TTradeEventType Type, int B, uint8_t, int, double& Level)
{
    const int p = B - 1, n = BarCount();
    const double c = C(p), m = Present(F->M, p);
    if (p < 1 || !AllValuesValid({c, m}))
        return false;
    if (Type == etBuy) {
        // The cross happens on the completed bar, but the entry is a stop at that bar's high, so
        // bar B must still reach it. If bar 19 crosses above the band with a high of 52, the buy
        // stop for bar 20 is 52. Level is set even when the condition fails; IsSignaled ignores it
        // then.
        Level = H(p);
        return CrossAbove(Bars().Close, F->U, n, p) && c >= m;
    }
    Level = L(p);
    // Mirror of the buy: the close falls through the lower band, is not above the average, and the
    // stop lies at the bar's low.
    return CrossBelow(Bars().Close, F->W, n, p) && c <= m;
}

// TMASimpleCrossEntry -------------------------------------------------------------------

struct TMASimpleCrossEntry::TState {
    TIntIndicatorParam *Periods, *Consec;
    TListIndicatorParam* Price;
    TMovingAverageSimpleImpl Average;
    TDoubleArray A, Scratch;
};

TMASimpleCrossEntry::TMASimpleCrossEntry(QObject* Owner) : TEntryRule(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->Periods = RuleInt(this, "Periods", 9, 0);
    F->Consec = RuleInt(this, "Consec", 1, 0);
    F->Price = RulePrice(this, "Price", ptClose);
}
TMASimpleCrossEntry::~TMASimpleCrossEntry() = default;
QString TMASimpleCrossEntry::DisplayName(const QString&)
{
    return StudyText("Moving average simple cross entry");
}

void TMASimpleCrossEntry::DoCalculate(int Start)
{
    // Raises a Periods value of 0 to 1, which makes the average follow the price itself.
    F->Average.Calculate(GetPrices(TPriceType(F->Price->ItemIndex()), 0, Start, F->Scratch), F->A, Start, BarCount(),
                         std::max(F->Periods->Value(), 1));
}

// The last Consec prices (at least one) on the side of the average.
bool TMASimpleCrossEntry::Test(TTradeEventType Type, int B, uint8_t, int, double&)
{
    const int p = B - 1, consec = std::max(F->Consec->Value(), 1);
    // Bars p - consec + 1 to p are read, so the check also keeps the start index passed to
    // GetPrices from going negative.
    if (p < consec)
        return false;
    const TDoubleArray& price = GetPrices(TPriceType(F->Price->ItemIndex()), 0, p - consec, F->Scratch);
    for (int n = 0; n < consec; ++n) {
        const double v = Present(price, p - n), a = Present(F->A, p - n);
        // Only the side of the average is tested; no earlier bar on the other side is required, so
        // the condition can hold on many bars in a row. A price equal to its average counts for
        // neither side.
        if (!AllValuesValid({v, a}) || !(Type == etBuy ? v > a : v < a))
            return false;
    }
    return true;
}

// TMA3CrossEntry ------------------------------------------------------------------------

struct TMA3CrossEntry::TState {
    TIntIndicatorParam *Fast, *Medium, *Slow;
    TListIndicatorParam* Price;
    TMovingAverageSimpleImpl AF, AM, AS;
    // Inside this state F is the column of the fast average, so F->F in the methods below means
    // that column; S2 and S3 belong to the medium and slow ones.
    TDoubleArray F, S2, S3, Scratch;
};

TMA3CrossEntry::TMA3CrossEntry(QObject* Owner) : TEntryRule(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->Fast = RuleInt(this, "Fast length", 4, 0);
    F->Medium = RuleInt(this, "Medium length", 9, 0);
    F->Slow = RuleInt(this, "Slow length", 18, 0);
    F->Price = RulePrice(this, "Price", ptClose);
}
TMA3CrossEntry::~TMA3CrossEntry() = default;
QString TMA3CrossEntry::DisplayName(const QString&)
{
    return StudyText("MA 3 Lines Entry");
}

void TMA3CrossEntry::DoCalculate(int Start)
{
    // One price reference feeds all three averages, and it may refer to Scratch, so Scratch must
    // not be refilled between these calls.
    const TDoubleArray& price = GetPrices(TPriceType(F->Price->ItemIndex()), 0, Start, F->Scratch);
    const int n = BarCount();
    F->AF.Calculate(price, F->F, Start, n, std::max(F->Fast->Value(), 1));
    F->AM.Calculate(price, F->S2, Start, n, std::max(F->Medium->Value(), 1));
    F->AS.Calculate(price, F->S3, Start, n, std::max(F->Slow->Value(), 1));
}

bool TMA3CrossEntry::Test(TTradeEventType Type, int B, uint8_t, int, double&)
{
    const int p = B - 1;
    const double f = Present(F->F, p), m = Present(F->S2, p), s = Present(F->S3, p);
    const double f1 = Present(F->F, p - 1), m1 = Present(F->S2, p - 1), s1 = Present(F->S3, p - 1);
    // The reads above may already have used index -1, which Present turns into NaN.
    if (p < 1 || !AllValuesValid({f, m, s, f1, m1, s1}))
        return false;
    // Signals only on the bar where the order fast, medium, slow is newly reached. Values of 10,
    // 11, 9 followed by 12, 11, 10 are a buy. Equal values count as already in order, so 11, 11,
    // 10 followed by 12, 11, 10 are not.
    if (Type == etBuy)
        return !(f1 >= m1 && m1 >= s1) && f > m && m > s;
    return !(f1 <= m1 && m1 <= s1) && f < m && m < s;
}

// TPercentREntry ------------------------------------------------------------------------

struct TPercentREntry::TState {
    TIntIndicatorParam *Periods, *OverSold, *OverBought, *Trigger;
    TPercentRImpl PercentR;
    TMovingAverageSimpleImpl Average;
    TDoubleArray R, A;
};

// The level streamed as "OverSold" is shown as "OverBought" (90) and the
// other way round (10).
TPercentREntry::TPercentREntry(QObject* Owner) : TEntryRule(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->Periods = RuleInt(this, "Periods", 10, 0);
    // The fields follow the stream names, so F->OverSold holds the upper level, 90, and
    // F->OverBought the lower one, 10. Test compares accordingly.
    F->OverSold = RuleInt(this, "OverSold", 90, 0, "OverBought");
    F->OverBought = RuleInt(this, "OverBought", 10, 0, "OverSold");
    F->Trigger = RuleInt(this, "Trigger", 62, 0);
}
TPercentREntry::~TPercentREntry() = default;
QString TPercentREntry::DisplayName(const QString&)
{
    return StudyText("Percent R entry");
}

void TPercentREntry::DoCalculate(int Start)
{
    const TSymbolDataList& d = Bars();
    // One length serves both %R and the average of the closes, so changing Periods alters the
    // trend filter together with the oscillator.
    const int periods = std::max(F->Periods->Value(), 1);
    F->PercentR.Calculate(d.High, d.Low, d.Close, F->R, Start, BarCount(), periods);
    F->Average.Calculate(d.Close, F->A, Start, BarCount(), periods);
}

// With the average rising, a buy when %R crosses above the trigger or lies
// below the lower level (a dip in an uptrend); the mirror for a sell.
bool TPercentREntry::Test(TTradeEventType Type, int B, uint8_t, int, double&)
{
    const int p = B - 1, n = BarCount();
    const double r = Present(F->R, p), a = Present(F->A, p), a1 = Present(F->A, p - 1);
    if (p < 1 || !AllValuesValid({r, a, a1}))
        return false;
    const double trigger = F->Trigger->Value();
    // The level test needs no cross: with the average rising, %R at 8 is a buy on each such bar,
    // while a value of 70 buys only on the bar where it crosses above 62.
    if (Type == etBuy)
        return a > a1 && (CrossAbove(F->R, trigger, n, p) || r < F->OverBought->Value());
    return a < a1 && (CrossBelow(F->R, trigger, n, p) || r > F->OverSold->Value());
}

// TPPEntry ------------------------------------------------------------------------------

struct TPPEntry::TState {
    TIntIndicatorParam* Strength;
    TSwingHighImpl SwingHigh;
    TSwingLowImpl SwingLow;
    TDoubleArray SH, SL;
};

TPPEntry::TPPEntry(QObject* Owner) : TEntryRule(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    // The only parameter of these entry rules that is also visible outside the strategy editor.
    F->Strength = RuleInt(this, "Strength", 4, 0, nullptr, pvIndicator | pvStrategy);
}
TPPEntry::~TPPEntry() = default;
QString TPPEntry::DisplayName(const QString&)
{
    return StudyText("Pivot point entry");
}

void TPPEntry::DoCalculate(int Start)
{
    const int s = F->Strength->Value();
    F->SwingHigh.Calculate(Bars().High, F->SH, Start, BarCount(), s, LengthAtStrength(s), 1);
    F->SwingLow.Calculate(Bars().Low, F->SL, Start, BarCount(), s, LengthAtStrength(s), 1);
}

bool TPPEntry::Test(TTradeEventType Type, int B, uint8_t, int, double& Level)
{
    const int p = B - 1, s = F->Strength->Value();
    // Keeps the pivot bar p - s from lying before the first bar.
    if (p < s)
        return false;
    if (Type == etBuy) {
        // A swing high of strength s is confirmed only s bars later, so the level is read that far
        // back. With strength 4 and B = 20, p is 19 and the buy stop is the high of bar 15.
        Level = H(p - s);
        // The swing column serves only as a flag: a value at p means a pivot was found, and the
        // price itself comes from the bars.
        return !IsNan(Present(F->SH, p)) && !IsNan(Level);
    }
    Level = L(p - s);
    return !IsNan(Present(F->SL, p)) && !IsNan(Level);
}

// TVolatPercEntry -----------------------------------------------------------------------

struct TVolatPercEntry::TState {
    TDoubleIndicatorParam* Percent;
    TATRImpl Atr;
    TDoubleArray ATR;
};

TVolatPercEntry::TVolatPercEntry(QObject* Owner) : TEntryRule(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->Percent = RuleDouble(this, "Percent", 0.75, 0.1, 2);
}
TVolatPercEntry::~TVolatPercEntry() = default;
QString TVolatPercEntry::DisplayName(const QString&)
{
    return StudyText("Volatility percent entry");
}

void TVolatPercEntry::DoCalculate(int Start)
{
    // The range average uses a fixed length of 5; only the multiplier is adjustable.
    F->Atr.Calculate(Bars().High, Bars().Low, Bars().Close, F->ATR, Start, BarCount(), 5);
}

bool TVolatPercEntry::Test(TTradeEventType Type, int B, uint8_t, int, double& Level)
{
    const double c = C(B - 1), atr = Present(F->ATR, B - 1);
    if (!AllValuesValid({c, atr}))
        return false;
    // Percent is used as a plain factor, not divided by 100: with a close of 100, an ATR of 4 and
    // 0.75, the stops are at 103 and 97. They are centred on the previous close, so unlike TVolEx
    // this rule needs no open to set its levels.
    Level = Type == etBuy ? c + F->Percent->Value() * atr : c - F->Percent->Value() * atr;
    return true;
}
