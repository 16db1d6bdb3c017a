// Classic studies of averages, bands and volatility: moving average,
// Bollinger bands, band width, price channel, typical price, time series
// forecast, parabolic SAR, volatility, Chaikin's volatility, ulcer index and
// mass index.
#include "chart/SymbolDataList.h"
#include "indicators/ArrayCalculators.h"
#include "indicators/ExtendedStudyCalcs.h"
#include "indicators/IndicatorHelpers.h"
#include "indicators/MovingAverages.h"
#include "indicators/Oscillators.h"
#include "indicators/ParabolicSar.h"
#include "indicators/Regression.h"
#include "indicators/Volatility.h"
#include "indicators/studies/ClassicStudies.h"
#include "indicators/studies/StudyHelpers.h"

#include <algorithm>
#include <tuple>

// Moving average ----------------------------------------------------------------------------

struct TMovingAverage::TState {
    // The parameter and line pointers in each TState do not own their objects: every one is
    // created with the study as owner. The calculators and arrays beside them are held by value
    // and live as long as the study.
    TListIndicatorParam* Method;
    TIntIndicatorParam* Periods;
    TListIndicatorParam* Price;
    TEquiParamsIndicatorLine* Line;
    TMovingAverageExpImpl Expotential, Modified;
    TMovingAverageSimpleImpl Simple;
    TMovingAverageTriangularImpl Triangular;
    TMovingAverageWeightedImpl Weighted;
    TMovingAverageVolumeAdjustedImpl VolumeAdjusted;
    // GetPrices fills this only from the requested bar on, so the array has to survive between
    // calls: a partial calculation still finds the earlier median or typical prices here.
    TDoubleArray Scratch;
};

// No SetSourceSlots call here: the prices come through GetPrices, which also accepts another
// indicator's main line, so an average of an indicator is possible.
TMovingAverage::TMovingAverage(QObject* Owner) : TChartIndicator(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    SetScalePosition(spRightSide);
    // DoCalculate switches on the item index against the am constants, so the order of these names
    // must stay in step with them. Inserting or sorting an entry would select a different
    // calculation.
    F->Method = new TListIndicatorParam(
        this, "Method", StudyText("Method"), true,
        {"Exponential", "Modified", "Simple", "Time Series", "Triangular", "Variable", "Volume Adjusted", "Weighted"},
        amSimple, pvIndicator);
    F->Periods = AddIntParam(this, "Periods", 9);
    F->Price = AddPriceParam(this, 7, ptClose);
    F->Line = AddMainLine(this, "Mov Avg", clRed, cisSolidLine);
}

// Defined here, where TState is complete, because unique_ptr needs the full type to delete it. The
// same holds for the other destructors below.
TMovingAverage::~TMovingAverage() = default;

QString TMovingAverage::DisplayName(const QString&)
{
    return StudyText("Mov Avg 1 Line");
}

void TMovingAverage::DoCalculate(int Start)
{
    // The reference points either at a column of the price series or at F->Scratch, depending on
    // the price type, so it must be treated as read-only input.
    const TDoubleArray& price = GetPrices(TPriceType(F->Price->ItemIndex()), 0, Start, F->Scratch);
    const int n = BarCount(), period = F->Periods->Value();
    TDoubleArray& dest = F->Line->Values();
    switch (F->Method->ItemIndex()) {
    case amExponential: F->Expotential.Calculate(price, dest, Start, n, period); break;
    case amModified: F->Modified.Calculate(price, dest, Start, n, period); break;
    case amTriangular: F->Triangular.Calculate(price, dest, Start, n, period); break;
    case amWeighted: F->Weighted.Calculate(price, dest, Start, n, period); break;
    // This method needs volumes as well as prices. When SeriesBars yields no bars, the case leaves
    // the if without a break and runs on into the simple average.
    case amVolumeAdjusted:
        if (const TSymbolDataList* d = SeriesBars(this)) {
            F->VolumeAdjusted.Calculate(price, dest, Start, n, period, d->Volume);
            break;
        }
        [[fallthrough]];
    // Takes the simple method and also every list entry without a case above, so the line is
    // written from Start on whichever entry is chosen.
    default: F->Simple.Calculate(price, dest, Start, n, period); break;
    }
}

// Bollinger bands ---------------------------------------------------------------------------

struct TBollingerBands::TState {
    TListIndicatorParam* Price;
    // NBars plays no part in the bands themselves; only IsSignaled reads it, as the number of
    // consecutive closes required outside a band.
    TIntIndicatorParam *Periods, *Shift, *NBars;
    TDoubleIndicatorParam *Up, *Down;
    TEquiParamsIndicatorLine *Top, *Bottom;
    TBollingerBandImpl TopCalc, BottomCalc;
    TDoubleArray Scratch;
};

TBollingerBands::TBollingerBands(QObject* Owner) : TChartIndicator(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    MakeOverlay(this);
    F->Price = AddPriceParam(this, 4, ptClose);
    F->Periods = AddIntParam(this, "Periods", 9, 0);
    // The pair is unpacked in the order upper, lower. DoCalculate hands each value to its own band
    // as it stands, so the sign of the lower deviation has to come from the parameter.
    std::tie(F->Up, F->Down) = AddDeviationParams(this);
    F->Shift = AddIntParam(this, "Horizontal Shift", 0, -MaxParamInt);
    F->NBars = AddIntParam(this, "NBars", 0, 0, pvStrategy);
    F->Top = AddMainLine(this, "Top", clRed, cisSolidLine);
    F->Bottom = AddLine(this, "Bottom", "Bottom", clRed, cisSolidLine);
}

TBollingerBands::~TBollingerBands() = default;

QString TBollingerBands::DisplayName(const QString&)
{
    return StudyText("Bollinger Bands");
}

// Both bands use the same prices, period and shift and differ only in the deviation and the
// calculator object. The shift is passed on unclamped, negative values included.
void TBollingerBands::DoCalculate(int Start)
{
    const TDoubleArray& price = GetPrices(TPriceType(F->Price->ItemIndex()), 0, Start, F->Scratch);
    const int n = BarCount(), period = F->Periods->Value(), shift = F->Shift->Value();
    F->TopCalc.Calculate(price, F->Top->Values(), Start, n, F->Up->Value(), period, shift);
    F->BottomCalc.Calculate(price, F->Bottom->Values(), Start, n, F->Down->Value(), period, shift);
}

// Works on the last completed bar k = Bar - 1 and proposes an order level for Bar. Once a
// detection is stored for Bar, SignalAtPrice does not run the rule again and only tests the fill.
bool TBollingerBands::IsSignaled(int Bar, uint8_t, TTradeEvent& Event, int)
{
    return SignalAtPrice(Bar, Event, [this](int k, TTradeEventType& type, double& level) {
        // "NBars" of 0 needs one bar outside the band, as 1 does.
        const int bars = std::max(F->NBars->Value(), 1);
        // The run of closes covers bars k - bars + 1 to k, so its first index must not be
        // negative. With NBars 3 the earliest bar that can pass is k = 2, which reads bars 0, 1
        // and 2.
        if (k < bars - 1)
            return false;
        // True when each of the last "bars" closes lies strictly beyond the band value of its own
        // bar. With NBars 2, closes of 103 and 104 against top values of 102 and 103 pass; a close
        // equal to the band fails.
        auto outside = [&](TEquiParamsIndicatorLine* band, bool above) {
            for (int j = k; j > k - bars; --j) {
                // The comparison uses the close even when the bands are built on another price
                // type. BarPrice gives NaN unless source 0 is a price series, so bands over
                // another indicator are drawn but give no signal.
                const double close = BarPrice(j, ptClose), b = band->GetValue(j);
                if (IsNan(close) || IsNan(b) || (above ? !(b < close) : !(b > close)))
                    return false;
            }
            return !IsNan(band->GetValue(k));
        };
        // The sell side is tested first and wins if both sides should hold, which takes bands
        // whose deviations are set so that they cross.
        if (Wants(etSell) && outside(F->Top, true)) {
            type = etSell;
            // The level is the band value of the completed bar k, not of Bar, so it is fixed
            // before Bar's own prices are looked at.
            level = F->Top->GetValue(k);
            return true;
        }
        if (Wants(etBuy) && outside(F->Bottom, false)) {
            type = etBuy;
            level = F->Bottom->GetValue(k);
            return true;
        }
        return false;
    });
}

// Band width --------------------------------------------------------------------------------

struct TBandWidthIndicator::TState {
    TListIndicatorParam* Price;
    TIntIndicatorParam* Periods;
    TDoubleIndicatorParam *Up, *Down;
    TEquiParamsIndicatorLine* Line;
    TBollingerBandImpl A, B, C;
    // Working bands that are not lines of the study: they are neither drawn nor blanked below
    // MaxBarsBack. Only the width derived from them is shown.
    TDoubleArray Scratch, Upper, Lower, Middle;
};

TBandWidthIndicator::TBandWidthIndicator(QObject* Owner) : TChartIndicator(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->Price = AddPriceParam(this, 4, ptClose);
    F->Periods = AddIntParam(this, "Periods", 20, 0);
    std::tie(F->Up, F->Down) = AddDeviationParams(this);
    F->Line = new TEquiParamsIndicatorLine(this, "BandWidth", StudyText("Top"), clRed, cisSolidLine, 1);
    // Needed because the line is made with its constructor and not with AddMainLine. An indicator
    // that takes this study as its source reads the main line.
    SetMainLine(F->Line);
}

TBandWidthIndicator::~TBandWidthIndicator() = default;

QString TBandWidthIndicator::DisplayName(const QString&)
{
    return QStringLiteral("BandWidth");
}

void TBandWidthIndicator::DoCalculate(int Start)
{
    const TDoubleArray& price = GetPrices(TPriceType(F->Price->ItemIndex()), 0, Start, F->Scratch);
    const int n = BarCount(), period = F->Periods->Value();
    const double up = F->Up->Value(), down = F->Down->Value();
    F->A.Calculate(price, F->Upper, Start, n, up, period, 0);
    F->B.Calculate(price, F->Lower, Start, n, down, period, 0);
    // The middle band uses the mean of the two deviations: with 2 and -2 it is 0, with 3 and -1 it
    // is 1. Unequal deviations therefore move the divisor away from the plain average.
    F->C.Calculate(price, F->Middle, Start, n, (up + down) / 2, period, 0);
    TDoubleArray& width = F->Line->Values();
    // The loop below writes by index, so the line must hold n values before it starts.
    GrowDoubleArray(width, n);
    for (int i = Start; i < n; ++i) {
        const size_t k = static_cast<size_t>(i);
        const double middle = F->Middle[k];
        // The width is a percentage of the middle band: upper 54, lower 46 and middle 50 give 8 /
        // 50 * 100 = 16. A middle of 0 gives NaN instead of a division by zero, and a NaN middle
        // carries through to the result.
        width[k] = middle != 0 ? (F->Upper[k] - F->Lower[k]) / middle * 100 : NaN;
    }
}

// Price channel -----------------------------------------------------------------------------

struct TPriceChannel::TState {
    TIntIndicatorParam *Periods, *Shift;
    TEquiParamsIndicatorLine *Bottom, *Top;
    THighestImpl TopCalc;
    TLowestImpl BottomCalc;
};

TPriceChannel::TPriceChannel(QObject* Owner) : TChartIndicator(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    // The channel reads the High and Low columns directly, which only a price series has, so the
    // slot is limited to that kind of source.
    SetSourceSlots(1, skPriceSeries);
    MakeOverlay(this);
    AddPriceParam(this, 4, ptClose);
    F->Periods = AddIntParam(this, "Periods", 9, 0);
    F->Shift = AddIntParam(this, "Horizontal Shift", 0, 0);
    // The lower edge is the main line, so a study placed on this one follows the channel's bottom,
    // not its top.
    F->Bottom = AddMainLine(this, "Bottom", clBlue, cisSolidLine);
    F->Top = AddLine(this, "Top", "Top", clRed, cisSolidLine);
}

TPriceChannel::~TPriceChannel() = default;

QString TPriceChannel::DisplayName(const QString&)
{
    return StudyText("Price Channel");
}

void TPriceChannel::DoCalculate(int Start)
{
    // The channel of each bar ends "Horizontal Shift" bars before it: it
    // never reads a later bar.
    const TSymbolDataList* d = SeriesBars(this);
    if (!d)
        return;
    // The clamp keeps the window from ending after the bar being calculated. With a shift of 2,
    // the window for bar 20 ends at bar 18.
    const int n = BarCount(), period = F->Periods->Value(), shift = std::max(F->Shift->Value(), 0);
    F->TopCalc.Calculate(d->High, F->Top->Values(), Start, n, period, shift);
    F->BottomCalc.Calculate(d->Low, F->Bottom->Values(), Start, n, period, shift);
}

// Typical price and time series forecast ------------------------------------------------------

struct TTypicalPrice::TState {
    TIntIndicatorParam* Periods;
    TEquiParamsIndicatorLine *Line, *Average;
    TMovingAverageSimpleImpl Calc;
    // Holds the typical price of every bar calculated so far. It is a member because the average
    // may look back before Start, to values that a partial calculation does not fill again.
    TDoubleArray Typical;
};

TTypicalPrice::TTypicalPrice(QObject* Owner) : TChartIndicator(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    MakeOverlay(this);
    F->Periods = AddIntParam(this, "Periods", 14);
    F->Line = AddMainLine(this, "Typical Price", clRed, cisSolidLine);
    F->Average = AddLine(this, "Mov Avg", "Mov Avg 1 Line", clBlue, cisSolidLine);
}

TTypicalPrice::~TTypicalPrice() = default;

QString TTypicalPrice::DisplayName(const QString&)
{
    return StudyText("Typical Price");
}

void TTypicalPrice::DoCalculate(int Start)
{
    const int n = BarCount();
    // The typical price has no column of its own, so for a price series GetPrices fills F->Typical
    // from Start on and returns it. The line and its average are then both made from that one
    // array.
    const TDoubleArray& typical = GetPrices(ptMavTypical, 0, Start, F->Typical);
    CopyToLine(typical, F->Line, Start, n);
    F->Calc.Calculate(typical, F->Average->Values(), Start, n, F->Periods->Value());
}

struct TTimeSeriesForecast::TState {
    TIntIndicatorParam* Periods;
    TDoubleIndicatorParam* BarsPlus;
    TEquiParamsIndicatorLine* Line;
    TLinearRegValueImpl Calc;
};

TTimeSeriesForecast::TTimeSeriesForecast(QObject* Owner) : TChartIndicator(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    F->Periods = AddIntParam(this, "Periods", 5);
    F->BarsPlus = AddDoubleParam(this, "Bars Plus", 7, 1, 2);
    F->Line = AddMainLine(this, "Time Series Forecast", clRed, cisSolidLine);
}

TTimeSeriesForecast::~TTimeSeriesForecast() = default;

QString TTimeSeriesForecast::DisplayName(const QString&)
{
    return StudyText("Time Series Forecast");
}

// Evaluates a linear regression of the close over "Periods" bars, with "Bars Plus" as the position
// asked for. That parameter is a double, so it need not be a whole number of bars.
void TTimeSeriesForecast::DoCalculate(int Start)
{
    if (const TSymbolDataList* d = SeriesBars(this))
        F->Calc.Calculate(d->Close, F->Line->Values(), Start, BarCount(), F->BarsPlus->Value(), F->Periods->Value());
}

// Parabolic SAR -----------------------------------------------------------------------------

struct TParabolic::TState {
    TDoubleIndicatorParam *Step, *Maximum;
    TEquiParamsIndicatorLine* Line;
    // Carries state from one calculation to the next, so each study needs its own instance, and it
    // must see the same price series that its line was built from.
    TParabolicImpl Calc;
};

TParabolic::TParabolic(QObject* Owner) : TChartIndicator(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    MakeOverlay(this);
    // In the parabolic SAR the acceleration factor starts at the step, grows by it with each new
    // extreme and stops at the maximum. With 0.02 and 0.2 the cap is reached after nine increases.
    F->Step = AddDoubleParam(this, "Step", 0.02, 0.01, 2);
    F->Maximum = AddDoubleParam(this, "Maximum", 0.2, 0.01, 2);
    F->Line = AddMainLine(this, "Parabolic SAR", clRed, cisPoints, 5);
}

TParabolic::~TParabolic() = default;

QString TParabolic::DisplayName(const QString&)
{
    return StudyText("Parabolic SAR");
}

void TParabolic::DoCalculate(int Start)
{
    // The calculator resumes from its state at Start; the result equals a
    // run from bar 0.
    if (const TSymbolDataList* d = SeriesBars(this))
        F->Calc.Calculate(d->Low, d->High, d->Close, F->Line->Values(), Start, BarCount(), F->Step->Value(),
                          F->Maximum->Value());
}

bool TParabolic::IsSignaled(int Bar, uint8_t, TTradeEvent& Event, int)
{
    return SignalAtPrice(Bar, Event, [this](int k, TTradeEventType& type, double& level) {
        // Any NaN ends the test without a signal. That covers bars whose SAR was blanked below
        // MaxBarsBack.
        const double high = BarPrice(k, ptHigh), low = BarPrice(k, ptLow), sar = F->Line->GetValue(k);
        if (IsNan(high) || IsNan(low) || IsNan(sar))
            return false;
        // A SAR at or above the high proposes a buy, one at or below the low a sell. Both can hold
        // only when high, low and SAR are equal, and then a wanted buy wins.
        if (Wants(etBuy) && high <= sar)
            type = etBuy;
        else if (Wants(etSell) && low >= sar)
            type = etSell;
        else
            return false;
        // The completed bar's SAR becomes the order level for the next bar. With a high of 101 and
        // a SAR of 103 the buy level is 103; handled as a stop, it fills at 103 if the next bar
        // opens at 102 and reaches 104, or at 105 if it opens there.
        level = sar;
        return true;
    });
}

// Volatility --------------------------------------------------------------------------------

struct TVolatility::TState {
    TIntIndicatorParam* Periods;
    TEquiParamsIndicatorLine* Line;
    TVolatilityImpl Calc;
};

TVolatility::TVolatility(QObject* Owner) : TChartIndicator(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    F->Periods = AddIntParam(this, "Periods", 10);
    F->Line = AddMainLine(this, "Volatility", clRed, cisSolidLine);
}

TVolatility::~TVolatility() = default;

QString TVolatility::DisplayName(const QString&)
{
    return StudyText("Volatility");
}

// The columns go in as close, high, low, while TParabolic passes low, high, close and
// TVolatilityChaikins high, low. All of them have the same type, so the compiler does not notice a
// swap.
void TVolatility::DoCalculate(int Start)
{
    if (const TSymbolDataList* d = SeriesBars(this))
        F->Calc.Calculate(d->Close, d->High, d->Low, F->Line->Values(), Start, BarCount(), F->Periods->Value());
}

struct TVolatilityChaikins::TState {
    // Both default to 10, so exchanging them in the Calculate call would change nothing until a
    // user sets them apart.
    TIntIndicatorParam *Periods1, *Periods2;
    TEquiParamsIndicatorLine* Line;
    TVolatilityChaikinsImpl Calc;
};

TVolatilityChaikins::TVolatilityChaikins(QObject* Owner) : TChartIndicator(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    F->Periods1 = AddIntParam(this, "Periods 1", 10);
    F->Periods2 = AddIntParam(this, "Periods 2", 10);
    F->Line = AddMainLine(this, "Volatility Chaikin's", clRed, cisSolidLine);
    // Chaikin's volatility is a rate of change and takes either sign; this level parts a widening
    // range from a narrowing one.
    AddLevel(this, "Zero", clBlue);
}

TVolatilityChaikins::~TVolatilityChaikins() = default;

QString TVolatilityChaikins::DisplayName(const QString&)
{
    return StudyText("Volatility (Chaikin's)");
}

void TVolatilityChaikins::DoCalculate(int Start)
{
    if (const TSymbolDataList* d = SeriesBars(this))
        F->Calc.Calculate(d->High, d->Low, F->Line->Values(), Start, BarCount(), F->Periods1->Value(),
                          F->Periods2->Value());
}

// Ulcer index -------------------------------------------------------------------------------

struct TUlcerIndex::TState {
    TIntIndicatorParam* Periods;
    TListIndicatorParam* Price;
    TEquiParamsIndicatorLine* Line;
    TUlcerIndexImpl Calc;
    TDoubleArray Scratch;
};

// Like the moving average, this study reads its input only through GetPrices and leaves the source
// slots unrestricted.
TUlcerIndex::TUlcerIndex(QObject* Owner) : TChartIndicator(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    F->Periods = AddIntParam(this, "Periods", 20);
    F->Price = AddPriceParam(this, 4, ptClose);
    // The level line created below carries the same name. DoCalculate does not read this
    // parameter, so the index values do not depend on it.
    AddDoubleParam(this, "Safety Level", 5, 1, 2);
    F->Line = AddMainLine(this, "Ulcer Index", clBlue, cisHistogram, 2);
    AddLevel(this, "Safety Level", clYellow, cisSolidLine, 2);
}

TUlcerIndex::~TUlcerIndex() = default;

QString TUlcerIndex::DisplayName(const QString&)
{
    return StudyText("Ulcer Index");
}

void TUlcerIndex::DoCalculate(int Start)
{
    const TDoubleArray& price = GetPrices(TPriceType(F->Price->ItemIndex()), 0, Start, F->Scratch);
    F->Calc.Calculate(price, F->Line->Values(), Start, BarCount(), F->Periods->Value());
}

// Mass index --------------------------------------------------------------------------------

struct TMassIndex::TState {
    TDoubleIndicatorParam *Setup, *Trigger;
    TIntIndicatorParam *MassSum, *Periods;
    TEquiParamsIndicatorLine* Line;
    TMassIndexImpl Calc;
    // Smooths the close for the trend test in IsSignaled; the mass index itself is calculated by
    // Calc from the highs and lows.
    TMovingAverageExpImpl AverageCalc;
    TDoubleArray Average; // the exponential average of the close
};

TMassIndex::TMassIndex(QObject* Owner) : TChartIndicator(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    F->Setup = AddDoubleParam(this, "Setup", 27, 0.5, 2);
    F->Trigger = AddDoubleParam(this, "Trigger", 26.5, 0.5, 2);
    F->MassSum = AddIntParam(this, "Mass Sum", 25, -MaxParamInt, pvBoth, "Mass sum");
    F->Periods = AddIntParam(this, "Periods", 9, 0);
    F->Line = AddMainLine(this, "Mass Index", clRed, cisSolidLine);
    AddLevel(this, "Setup", clBlue);
    AddLevel(this, "Trigger", clBlue);
}

TMassIndex::~TMassIndex() = default;

QString TMassIndex::DisplayName(const QString&)
{
    return StudyText("Mass Index");
}

void TMassIndex::DoCalculate(int Start)
{
    const TSymbolDataList* d = SeriesBars(this);
    if (!d)
        return;
    const int n = BarCount();
    F->Calc.Calculate(d->Low, d->High, F->Line->Values(), Start, n, F->Periods->Value(), F->MassSum->Value());
    // Run over the same bars as the index, because IsSignaled reads both at the same positions.
    // "Periods" drives both calculations, so changing it also changes which direction a signal
    // takes. The average is not a line, so the frame does not blank its early values.
    F->AverageCalc.Calculate(d->Close, F->Average, Start, n, F->Periods->Value());
}

bool TMassIndex::IsSignaled(int Bar, uint8_t, TTradeEvent& Event, int)
{
    // A reversal bulge: the index rose above "Setup" and, without falling
    // below "Trigger" in between, now falls below "Trigger". A falling
    // average makes it a buy, a rising one a sell.
    return SignalAtPrice(Bar, Event, [this](int k, TTradeEventType& type, double& level) {
        // The line and the average are separate arrays, so the shorter one sets the limit. Before
        // the first calculation the average is empty, count is 0 and no bar can signal.
        const int count = std::min<int>(F->Line->Count(), static_cast<int>(F->Average.size()));
        // Bar k - 1 is read as well, for the direction of the average, so bar 0 cannot signal.
        if (k < 1 || k >= count)
            return false;
        const double now = F->Average[static_cast<size_t>(k)], before = F->Average[static_cast<size_t>(k - 1)];
        const double setup = F->Setup->Value(), trigger = F->Trigger->Value();
        // The crossing is tested before the scan below, so the walk back through the bars happens
        // only on a bar where the index has just dropped through the trigger.
        if (IsNan(now) || IsNan(before) || !CrossBelow(F->Line->Values(), trigger, count, k))
            return false;
        bool bulge = false;
        // Walks back from the bar before the crossing until it finds a value above the setup, or
        // stops at a NaN or a value below the trigger. With 27 and 26.5, the run 26.2, 26.8, 27.3,
        // 26.7, 26.4 signals at 26.4; with a peak of 26.9 the walk ends at 26.2 without a bulge.
        for (int j = k - 1; j >= 0 && !bulge; --j) {
            const double mass = F->Line->GetValue(j);
            if (IsNan(mass) || mass < trigger)
                break;
            // Strictly above: a peak of exactly 27 with the default setup does not count, whereas
            // a value equal to the trigger keeps the walk going.
            bulge = mass > setup;
        }
        if (!bulge)
            return false;
        // The average's direction alone picks the side. An unchanged average gives no signal, and
        // a falling one with only sells wanted gives none either.
        if (Wants(etBuy) && now < before) {
            type = etBuy;
            // The buy level is the high of the crossing bar and the sell level its low. Handled as
            // a stop, the order fills only if the next bar reaches that extreme.
            level = BarPrice(k, ptHigh);
        } else if (Wants(etSell) && now > before) {
            type = etSell;
            level = BarPrice(k, ptLow);
        } else {
            return false;
        }
        return true;
    });
}
