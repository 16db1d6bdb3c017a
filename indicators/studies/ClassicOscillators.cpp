// Classic studies of momentum and oscillation: momentum, price oscillator,
// rate of change, RSI, stochastic, swing indices, CCI, detrended price
// oscillator, TRIX, ultimate oscillator and Williams' %R.
#include "chart/SymbolDataList.h"
#include "indicators/IndicatorHelpers.h"
#include "indicators/MovingAverages.h"
#include "indicators/Oscillators.h"
#include "indicators/Stochastics.h"
#include "indicators/SwingIndex.h"
#include "indicators/studies/ClassicStudies.h"
#include "indicators/studies/IncrementalRsi.h"
#include "indicators/studies/StudyHelpers.h"

#include <algorithm>

// Momentum ----------------------------------------------------------------------------------

struct TMomentum::TState {
    // The pointers are null after make_unique value-initialises the struct, and the constructor
    // body fills them in. DoCalculate and IsSignaled dereference them without a check, so a
    // pointer added here needs its Add call in the constructor.
    TIntIndicatorParam* Periods;
    TListIndicatorParam* Price;
    TEquiParamsIndicatorLine* Line;
    // Kept as a member because DoCalculate can be asked to resume at a bar other than the first.
    // Anything the calculator carries from one call to the next has to outlive the call.
    TMomentumImpl Calc;
    TDoubleArray Scratch;
};

TMomentum::TMomentum(QObject* Owner) : TChartIndicator(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->Periods = AddIntParam(this, "Periods", 10);
    F->Price = AddPriceParam(this, 4, ptClose);
    F->Line = AddMainLine(this, "Momentum", clWhite, cisHistogram);
}

// Defaulted here and not in the class definition because destroying the owned state needs the
// complete TState, which is defined in this source file.
TMomentum::~TMomentum() = default;

QString TMomentum::DisplayName(const QString&)
{
    return StudyText("Momentum");
}

void TMomentum::DoCalculate(int Start)
{
    // The selected list position is cast straight to TPriceType, so the order of the choices must
    // match the enumerator values. Scratch is a member, so the returned reference stays valid
    // through the next line even if it refers to that buffer.
    const TDoubleArray& price = GetPrices(TPriceType(F->Price->ItemIndex()), 0, Start, F->Scratch);
    F->Calc.Calculate(price, F->Line->Values(), Start, BarCount(), F->Periods->Value());
}

// The lambda judges a single bar k and reports through its reference arguments: type and level are
// filled in before it returns true, and left alone when it returns false.
bool TMomentum::IsSignaled(int Bar, uint8_t, TTradeEvent& Event, int)
{
    return SignalAtPrice(Bar, Event, [this](int k, TTradeEventType& type, double& level) {
        const double now = F->Line->GetValue(k), before = F->Line->GetValue(k - 1);
        if (k <= 0 || IsNan(now) || IsNan(before))
            return false;
        // Momentum must be positive and not falling. Going from 2 to 3 buys, and so does 3 to 3,
        // but 3 to 2 doesn't. Exactly 0 gives neither a buy nor a sell. The level is the high of
        // bar k.
        if (Wants(etBuy) && now > 0 && now >= before) {
            type = etBuy;
            level = BarPrice(k, ptHigh);
            return true;
        }
        // Mirror image of the buy: -2 to -3 sells at the bar's low, while -3 to -2 gives no signal
        // because momentum is already recovering.
        if (Wants(etSell) && now < 0 && now <= before) {
            type = etSell;
            level = BarPrice(k, ptLow);
            return true;
        }
        return false;
    });
}

// Price oscillator --------------------------------------------------------------------------

struct TPriceOscilator::TState {
    TIntIndicatorParam *Fast, *Slow;
    TListIndicatorParam* Price;
    TEquiParamsIndicatorLine* Line;
    TPriceOscilatorImpl Calc;
    TDoubleArray Scratch;
};

TPriceOscilator::TPriceOscilator(QObject* Owner) : TChartIndicator(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->Fast = AddIntParam(this, "Fast Periods", 5);
    F->Slow = AddIntParam(this, "Slow Periods", 35);
    F->Price = AddPriceParam(this, 4, ptHigh);
    F->Line = AddMainLine(this, "Price Oscilator", clWhite, cisHistogram);
}

TPriceOscilator::~TPriceOscilator() = default;

QString TPriceOscilator::DisplayName(const QString&)
{
    return StudyText("Price Oscillator");
}

void TPriceOscilator::DoCalculate(int Start)
{
    const TDoubleArray& price = GetPrices(TPriceType(F->Price->ItemIndex()), 0, Start, F->Scratch);
    // Both periods are plain integers, so the compiler won't notice if they are swapped: fast goes
    // first, then slow. They are passed on as set, with no comparison between them here.
    F->Calc.Calculate(price, F->Line->Values(), Start, BarCount(), F->Fast->Value(), F->Slow->Value());
}

// Rate of change ----------------------------------------------------------------------------

struct TRateOfChange::TState {
    TIntIndicatorParam* Periods;
    TListIndicatorParam* Price;
    TEquiParamsIndicatorLine* Line;
    // Belongs to one study instance, so two copies on a chart with different periods don't disturb
    // each other's running state.
    TRateOfChangeImpl Calc;
    TDoubleArray Scratch;
};

TRateOfChange::TRateOfChange(QObject* Owner) : TChartIndicator(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->Periods = AddIntParam(this, "Periods", 10);
    F->Price = AddPriceParam(this, 4, ptClose);
    F->Line = AddMainLine(this, "Rate Of Change", MakeColor(0xCCFFCC), cisHistogram);
}

TRateOfChange::~TRateOfChange() = default;

QString TRateOfChange::DisplayName(const QString&)
{
    return StudyText("Rate of Change");
}

void TRateOfChange::DoCalculate(int Start)
{
    const TDoubleArray& price = GetPrices(TPriceType(F->Price->ItemIndex()), 0, Start, F->Scratch);
    F->Calc.Calculate(price, F->Line->Values(), Start, BarCount(), F->Periods->Value());
}

// RSI ---------------------------------------------------------------------------------------

struct TRelativeStrengthIndex::TState {
    TIntIndicatorParam* Periods;
    TListIndicatorParam* Price;
    // Kept, unlike the zone parameters of the stochastic, because IsSignaled compares the line
    // with their current values.
    TDoubleIndicatorParam *BuyZone, *SellZone;
    TEquiParamsIndicatorLine* Line;
    TIncrementalRSI Calc; // the RSI calculator's values, a tick in constant time
    TDoubleArray Scratch;
};

TRelativeStrengthIndex::TRelativeStrengthIndex(QObject* Owner) : TChartIndicator(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->Periods = AddIntParam(this, "Periods", 14);
    F->Price = AddPriceParam(this, 4, ptClose, pvBoth);
    F->BuyZone = AddDoubleParam(this, "Buy Zone", 30, 5, 0, false);
    F->SellZone = AddDoubleParam(this, "Sell Zone", 70, 5, 0, false);
    F->Line = AddMainLine(this, "RSI", clRed, cisSolidLine);
    // A level is given just a name and a colour, no value. The name repeats that of the parameter
    // above, so rename the two together.
    AddLevel(this, "Buy Zone", clBlue);
    AddLevel(this, "Sell Zone", clBlue);
}

TRelativeStrengthIndex::~TRelativeStrengthIndex() = default;

QString TRelativeStrengthIndex::DisplayName(const QString&)
{
    return StudyText("RSI");
}

void TRelativeStrengthIndex::DoCalculate(int Start)
{
    // As a strategy rule the study works on closes whatever the Price parameter says, so a rule
    // and a chart study with the same periods can differ when the chart uses another price.
    const TPriceType type = IsStrategyRule() ? ptClose : TPriceType(F->Price->ItemIndex());
    const TDoubleArray& price = GetPrices(type, 0, Start, F->Scratch);
    F->Calc.Calculate(price, F->Line->Values(), Start, BarCount(), F->Periods->Value());
}

// Trades in the direction of the move. An upward cross of SellZone buys and a downward cross of
// BuyZone sells, so with the defaults RSI going from 68 to 72 is a buy and from 32 to 28 a sell.
// Coming back out of a zone, say from 72 to 68, gives nothing.
bool TRelativeStrengthIndex::IsSignaled(int Bar, uint8_t, TTradeEvent& Event, int)
{
    return SignalOnClose(Bar, Event, [this](int k, TTradeEventType& type) {
        const TDoubleArray& rsi = F->Line->Values();
        const int count = F->Line->Count();
        // Wants comes first, so the cross test is skipped for a side that isn't requested.
        if (Wants(etBuy) && CrossAbove(rsi, F->SellZone->Value(), count, k)) {
            type = etBuy;
            return true;
        }
        if (Wants(etSell) && CrossBelow(rsi, F->BuyZone->Value(), count, k)) {
            type = etSell;
            return true;
        }
        return false;
    });
}

// Stochastic --------------------------------------------------------------------------------

struct TStochastic::TState {
    TIntIndicatorParam *DAdjust, *KAdjust, *Periods;
    TEquiParamsIndicatorLine *K, *D;
    TStochasticImpl KCalc;
    TMovingAverageSimpleImpl DCalc;
    TDoubleArray KValues; // %K before the frame blanks the first bars
};

TStochastic::TStochastic(QObject* Owner) : TChartIndicator(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    // Studies that need several columns of a bar ask for one price-series source and read it
    // through SeriesBars. Those with a Price parameter get a single column from GetPrices and
    // don't make this call.
    SetSourceSlots(1, skPriceSeries);
    F->DAdjust = AddIntParam(this, "D Adjust", 5);
    F->KAdjust = AddIntParam(this, "K Adjust", 5);
    F->Periods = AddIntParam(this, "Periods", 14);
    // The returned parameter isn't stored because the calculation below doesn't depend on it;
    // changing this threshold leaves %K and %D as they are.
    AddDoubleParam(this, "Over Sold", 20, 5, 0, false, pvBoth, "OverSold");
    AddDoubleParam(this, "Over Bought", 80, 5, 0, false, pvBoth, "OverBought");
    F->K = AddMainLine(this, "%K", clRed, cisSolidLine);
    F->D = AddLine(this, "%D", "%D", clBlue, cisDotLine);
    AddLevel(this, "Over Bought", clNavy);
    AddLevel(this, "Over Sold", clNavy);
}

TStochastic::~TStochastic() = default;

QString TStochastic::DisplayName(const QString&)
{
    return StudyText("Stochastic");
}

void TStochastic::DoCalculate(int Start)
{
    // Without bars the method leaves before touching anything, so both lines and KValues keep what
    // they held.
    const TSymbolDataList* d = SeriesBars(this);
    if (!d)
        return;
    const int n = BarCount();
    // The columns go in as close, low, high. Argument order differs between the calculators in
    // this file, so check it before copying a call from one study to another.
    F->KCalc.Calculate(d->Close, d->Low, d->High, F->KValues, Start, n, F->KAdjust->Value(), F->Periods->Value());
    CopyToLine(F->KValues, F->K, Start, n);
    // %D averages KValues and not the %K line, whose first bars may be blanked. This has to follow
    // the %K calculation. With a D Adjust of 5, %K values of 40, 50, 60, 70 and 80 give a %D of
    // 60.
    F->DCalc.Calculate(F->KValues, F->D->Values(), Start, n, F->DAdjust->Value());
}

// Swing indices -----------------------------------------------------------------------------

struct TSwingIndex::TState {
    TEquiParamsIndicatorLine* Line;
    TSwingIndexImpl Calc;
};

TSwingIndex::TSwingIndex(QObject* Owner) : TChartIndicator(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    F->Line = AddMainLine(this, "Swing Index", clRed, cisHistogram);
}

TSwingIndex::~TSwingIndex() = default;

QString TSwingIndex::DisplayName(const QString&)
{
    return StudyText("Swing Index");
}

void TSwingIndex::DoCalculate(int Start)
{
    // The order here is open, close, low, high, not the usual open, high, low, close. With no bars
    // the line is left untouched.
    if (const TSymbolDataList* d = SeriesBars(this))
        F->Calc.Calculate(d->Open, d->Close, d->Low, d->High, F->Line->Values(), Start, BarCount());
}

struct TAccumSwingIndex::TState {
    TEquiParamsIndicatorLine* Line;
    TAccumSwingIndexImpl Calc;
};

TAccumSwingIndex::TAccumSwingIndex(QObject* Owner) : TChartIndicator(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    F->Line = AddMainLine(this, "Acc/Swing Index", clRed, cisSolidLine);
}

TAccumSwingIndex::~TAccumSwingIndex() = default;

QString TAccumSwingIndex::DisplayName(const QString&)
{
    return StudyText("Acc/Swing Index");
}

// Works from the raw bars with its own calculator, so it needs no TSwingIndex study on the chart.
void TAccumSwingIndex::DoCalculate(int Start)
{
    if (const TSymbolDataList* d = SeriesBars(this))
        F->Calc.Calculate(d->Open, d->Close, d->Low, d->High, F->Line->Values(), Start, BarCount());
}

// CCI ---------------------------------------------------------------------------------------

struct TCCI::TState {
    TIntIndicatorParam *Periods, *Fast, *Slow;
    TEquiParamsIndicatorLine* Line;
    IndMath::TCCIImpl Calc;
    TMovingAverageSimpleImpl FastCalc, SlowCalc;
    // Values holds the CCI before it is copied to the line. The two averages are not drawn; they
    // exist for IsSignaled.
    TDoubleArray Values, FastAverage, SlowAverage;
};

TCCI::TCCI(QObject* Owner) : TChartIndicator(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    F->Periods = AddIntParam(this, "Periods", 20);
    // The visibility flags follow the use: Long and Short belong to the drawn levels and are
    // marked pvIndicator, while Fast and Slow feed the signal averages and are marked pvStrategy.
    AddDoubleParam(this, "Long", 100, 10, 0, true, pvIndicator);
    AddDoubleParam(this, "Short", -100, 10, 0, true, pvIndicator);
    F->Fast = AddIntParam(this, "Fast", 10, 0, pvStrategy);
    F->Slow = AddIntParam(this, "Slow", 20, 0, pvStrategy);
    F->Line = AddMainLine(this, "CCI Standart", clRed, cisSolidLine);
    AddLevel(this, "Long", clBlue);
    AddLevel(this, "Short", clBlue);
}

TCCI::~TCCI() = default;

QString TCCI::DisplayName(const QString&)
{
    return StudyText("CCI Standard");
}

void TCCI::DoCalculate(int Start)
{
    const TSymbolDataList* d = SeriesBars(this);
    if (!d)
        return;
    const int n = BarCount();
    F->Calc.Calculate(d->Close, d->Low, d->High, F->Values, Start, n, F->Periods->Value());
    CopyToLine(F->Values, F->Line, Start, n);
    // Both averages read Values, so the CCI must be brought up to date first. All stages get the
    // same Start and bar count, which keeps their indexes aligned bar for bar.
    F->FastCalc.Calculate(F->Values, F->FastAverage, Start, n, F->Fast->Value());
    F->SlowCalc.Calculate(F->Values, F->SlowAverage, Start, n, F->Slow->Value());
}

bool TCCI::IsSignaled(int Bar, uint8_t, TTradeEvent& Event, int)
{
    return SignalOnClose(Bar, Event, [this](int k, TTradeEventType& type) {
        // The line and the averages are separate arrays and may differ in length, so the cross
        // test is limited to the shorter of line and fast average. With 500 line values and 480
        // fast ones, count is 480; a slow average of 470 then means no signal.
        const int count = std::min<int>(F->Line->Count(), static_cast<int>(F->FastAverage.size()));
        if (count > static_cast<int>(F->SlowAverage.size()))
            return false;
        // A buy is the fast average of the CCI overtaking the slow one, for example 90 to 105
        // against 95 to 100. The Long and Short levels play no part.
        if (Wants(etBuy) && CrossAbove(F->FastAverage, F->SlowAverage, count, k)) {
            type = etBuy;
            return true;
        }
        if (Wants(etSell) && CrossBelow(F->FastAverage, F->SlowAverage, count, k)) {
            type = etSell;
            return true;
        }
        return false;
    });
}

// Detrended price oscillator and TRIX --------------------------------------------------------

struct TDetrendedPriceOscillator::TState {
    TIntIndicatorParam* Periods;
    TListIndicatorParam* Price;
    TEquiParamsIndicatorLine* Line;
    TDetrendedPriceOscillatorImpl Calc;
    TDoubleArray Scratch;
};

TDetrendedPriceOscillator::TDetrendedPriceOscillator(QObject* Owner)
    : TChartIndicator(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->Periods = AddIntParam(this, "Periods", 14);
    F->Price = AddPriceParam(this, 4, ptClose);
    F->Line = AddMainLine(this, "Detrended Price Oscillator", clRed, cisSolidLine);
    // No parameter stands behind this level, unlike the RSI zones.
    AddLevel(this, "Zero", clYellow);
}

TDetrendedPriceOscillator::~TDetrendedPriceOscillator() = default;

QString TDetrendedPriceOscillator::DisplayName(const QString&)
{
    return StudyText("Detrended Price Oscillator");
}

void TDetrendedPriceOscillator::DoCalculate(int Start)
{
    const TDoubleArray& price = GetPrices(TPriceType(F->Price->ItemIndex()), 0, Start, F->Scratch);
    F->Calc.Calculate(price, F->Line->Values(), Start, BarCount(), F->Periods->Value());
}

struct TTRIX::TState {
    TIntIndicatorParam* Periods;
    TListIndicatorParam* Price;
    TEquiParamsIndicatorLine* Line;
    TTRIXImpl Calc;
    TDoubleArray Scratch;
};

TTRIX::TTRIX(QObject* Owner) : TChartIndicator(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->Periods = AddIntParam(this, "Periods", 18);
    F->Price = AddPriceParam(this, 4, ptClose);
    F->Line = AddMainLine(this, "TRIX", clRed, cisSolidLine);
    AddLevel(this, "Zero", clOlive);
}

TTRIX::~TTRIX() = default;

QString TTRIX::DisplayName(const QString&)
{
    return StudyText("TRIX");
}

void TTRIX::DoCalculate(int Start)
{
    // Start goes to both the price fetch and the calculator, so the prices are prepared from the
    // same bar at which the calculation resumes.
    const TDoubleArray& price = GetPrices(TPriceType(F->Price->ItemIndex()), 0, Start, F->Scratch);
    F->Calc.Calculate(price, F->Line->Values(), Start, BarCount(), F->Periods->Value());
}

// Ultimate oscillator and Williams' %R --------------------------------------------------------

struct TUltimateOsctilator::TState {
    TIntIndicatorParam *Periods1, *Periods2, *Periods3;
    TEquiParamsIndicatorLine* Line;
    TUltimateOsctilatorImpl Calc;
};

TUltimateOsctilator::TUltimateOsctilator(QObject* Owner) : TChartIndicator(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    F->Periods1 = AddIntParam(this, "Periods 1", 7);
    F->Periods2 = AddIntParam(this, "Periods 2", 14);
    F->Periods3 = AddIntParam(this, "Periods 3", 28);
    F->Line = AddMainLine(this, "Ultimate Osctilator", clRed, cisSolidLine);
}

TUltimateOsctilator::~TUltimateOsctilator() = default;

QString TUltimateOsctilator::DisplayName(const QString&)
{
    return StudyText("Ultimate Oscillator");
}

void TUltimateOsctilator::DoCalculate(int Start)
{
    // High comes before low here, the reverse of the stochastic and CCI calls. The three periods
    // are passed in their numbered order, with no sorting.
    if (const TSymbolDataList* d = SeriesBars(this))
        F->Calc.Calculate(d->Close, d->High, d->Low, F->Line->Values(), Start, BarCount(), F->Periods1->Value(),
                          F->Periods2->Value(), F->Periods3->Value());
}

struct TWilliamsR::TState {
    TIntIndicatorParam* Periods;
    TEquiParamsIndicatorLine* Line;
    TWilliamsRImpl Calc;
};

TWilliamsR::TWilliamsR(QObject* Owner) : TChartIndicator(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    F->Periods = AddIntParam(this, "Periods", 14);
    // %R runs from 0 down to -100, so the overbought threshold is the one nearer zero. A close of
    // 108 in a range of 100 to 110 lies 2 below the high, which is -20.
    AddDoubleParam(this, "Over Bought", -20, 5, 0, false);
    AddDoubleParam(this, "Over Sold", -80, 5, 0, false);
    F->Line = AddMainLine(this, "Williams' %R", clRed, cisSolidLine);
    AddLevel(this, "Over Bought", clBlue);
    AddLevel(this, "Over Sold", clBlue);
}

TWilliamsR::~TWilliamsR() = default;

QString TWilliamsR::DisplayName(const QString&)
{
    return StudyText("Williams' %R");
}

void TWilliamsR::DoCalculate(int Start)
{
    // Takes close, high, low, like the ultimate oscillator. If there are no bars, the earlier line
    // values stay in place.
    if (const TSymbolDataList* d = SeriesBars(this))
        F->Calc.Calculate(d->Close, d->High, d->Low, F->Line->Values(), Start, BarCount(), F->Periods->Value());
}
