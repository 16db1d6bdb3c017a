// Classic studies of volume and accumulation: volume, on-balance volume,
// Chaikin oscillator, accumulation/distribution, market facilitation,
// price-volume trend, ease of movement, Williams' accumulation/distribution
// and intraday intensity.
#include "chart/SymbolDataList.h"
#include "indicators/ArrayCalculators.h"
#include "indicators/VolumeCalculators.h"
#include "indicators/studies/ClassicStudies.h"
#include "indicators/studies/StudyHelpers.h"

#include <algorithm>

// Volume ------------------------------------------------------------------------------------

struct TVolumeIndicator::TState {
    // The state holds plain pointers to parameters and lines created with the study as first
    // argument. Destroying the state deletes none of them.
    TBooleanIndicatorParam* ZeroBased;
    TEquiParamsIndicatorLine* Line;
};

TVolumeIndicator::TVolumeIndicator(QObject* Owner) : TChartIndicator(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    // The single source is restricted to a price series, because DoCalculate and GetValue need
    // bars with volume and not just a line of values.
    SetSourceSlots(1, skPriceSeries);
    SetScaleMargin(-10);
    F->ZeroBased = new TBooleanIndicatorParam(this, "Zero Based", StudyText("Zero Based"), true, false, pvBoth);
    F->Line = AddMainLine(this, "Volume", clYellow, cisHistogram);
}

// Defaulted here and not in the header, because unique_ptr must see the complete TState to delete
// it. The same holds for the other destructors below.
TVolumeIndicator::~TVolumeIndicator() = default;

QString TVolumeIndicator::DisplayName(const QString&)
{
    return StudyText("Volume");
}

void TVolumeIndicator::DoCalculate(int Start)
{
    // When the source has no bars, nothing is copied and the line keeps what it had.
    if (const TSymbolDataList* d = SeriesBars(this))
        CopyToLine(d->Volume, F->Line, Start, BarCount());
}

// The base class works out the range first, then the lower end may be moved to zero. For volumes
// from 1200 to 5000 the zero-based range starts out as 0 to 5000, so bar heights compare in
// proportion.
void TVolumeIndicator::GetValueRange(double& Min, double& Max, TDateTime FirstDate, TDateTime LastDate)
{
    TChartIndicator::GetValueRange(Min, Max, FirstDate, LastDate);
    // A manual scale is left alone, otherwise the option would override the limits set by hand.
    if (F->ZeroBased->Value() && ScaleType() != stManual) {
        Min = 0;
        // Runs after Min has become 0, so the adjustment works on the final pair and not on the
        // range of the data.
        AdjustScaleRange(Min, Max);
    }
}

double TVolumeIndicator::GetValue(int Bar, uint8_t) const
{
    const TSymbolDataList* d = SeriesBars(this);
    // The checks come before the cast: a Bar of -1 would turn into a huge index. No series, a
    // negative bar or one past the end all give NaN.
    return d && Bar >= 0 && Bar < d->Count() ? d->Volume[static_cast<size_t>(Bar)] : NaN;
}

// On-balance volume -------------------------------------------------------------------------

struct TOnBalanceVolume::TState {
    // Consec is the number of bars in a row that must break out; the two lengths set the windows
    // of the lowest and highest bands.
    TIntIndicatorParam *Consec, *LowLength, *HighLength;
    TEquiParamsIndicatorLine* Line;
    TOnBalanceVolumeImpl Calc;
    // The signal series of a strategy rule.
    TLowestImpl LowestCalc;
    THighestImpl HighestCalc;
    // S is the line divided by 10000, with NaN in the warm-up bars. LL and HH hold the lowest and
    // highest S over the windows, so all three share one scale and may be compared directly.
    TDoubleArray S, LL, HH;
};

TOnBalanceVolume::TOnBalanceVolume(QObject* Owner) : TChartIndicator(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    // These three parameters feed only the signal and leave the drawn line unchanged, hence
    // pvStrategy.
    F->Consec = AddIntParam(this, "Consec", 3, 0, pvStrategy);
    F->LowLength = AddIntParam(this, "Low Length", 15, 0, pvStrategy, "Low length");
    F->HighLength = AddIntParam(this, "High Length", 15, 0, pvStrategy, "High length");
    F->Line = AddMainLine(this, "On Balance Volume", clRed, cisHistogram);
}

TOnBalanceVolume::~TOnBalanceVolume() = default;

QString TOnBalanceVolume::DisplayName(const QString&)
{
    return StudyText("On Balance Volume");
}

// Works in two stages. The line is always computed from close and volume; the signal series are
// derived from it only for a strategy rule, which spares a plain chart the extra work. Values
// before Start are kept from earlier calls.
void TOnBalanceVolume::DoCalculate(int Start)
{
    const TSymbolDataList* d = SeriesBars(this);
    if (!d)
        return;
    const int n = BarCount();
    // Writes straight into the line's own values, which the loop below reads back, so this call
    // has to come first.
    F->Calc.Calculate(d->Close, d->Volume, F->Line->Values(), Start, n);
    if (!IsStrategyRule())
        return;
    // The line as it will show: missing below MaxBarsBack.
    const int maxBarsBack = GetMaxBarsBack();
    // The array must reach n entries before the loop writes by index.
    GrowDoubleArray(F->S, n);
    for (int i = Start; i < n; ++i)
        F->S[static_cast<size_t>(i)] = i < maxBarsBack ? NaN : F->Line->Values()[static_cast<size_t>(i)] / 10000;
    // Both searches read S, so they must follow the loop that fills it. They start at the same
    // bar, since a changed S can only alter the bands from there on.
    F->LowestCalc.Calculate(F->S, F->LL, Start, n, F->LowLength->Value(), 0);
    F->HighestCalc.Calculate(F->S, F->HH, Start, n, F->HighLength->Value(), 0);
}

// Hands SignalAtPrice a test for bar k. The test returns true only after it has set both the event
// type and the price level.
bool TOnBalanceVolume::IsSignaled(int Bar, uint8_t, TTradeEvent& Event, int)
{
    return SignalAtPrice(Bar, Event, [this](int k, TTradeEventType& type, double& level) {
        const int consec = F->Consec->Value();
        // Takes the shortest of the four series, since the signal arrays may be empty or behind
        // the line until a calculation has filled them. Any k at or past that length is refused.
        const int n = std::min({F->Line->Count(), static_cast<int>(F->S.size()), static_cast<int>(F->HH.size()),
                                static_cast<int>(F->LL.size())});
        // The look-back needs k above Consec. With Consec 3, bar 4 reads S at 4, 3 and 2 and the
        // band at 3, 2 and 1; bar 3 is refused, so the band index never reaches below 1.
        if (!IsStrategyRule() || k <= consec || k >= n)
            return false;
        // S above the highest (below the lowest) of the bars before, on each of
        // the last Consec bars.
        auto beyond = [&](const TDoubleArray& band, bool above) {
            // Walks back from k and compares each bar with the band of the bar before it, so that
            // no bar is measured against an extreme it may have set itself. An S of 1.2 over a
            // previous high of 1.1 passes; a tie or a missing value ends the run.
            for (int j = k; j > k - consec; --j) {
                const double s = F->S[static_cast<size_t>(j)], b = band[static_cast<size_t>(j - 1)];
                if (IsNan(s) || IsNan(b) || (above ? !(s > b) : !(s < b)))
                    return false;
            }
            return true;
        };
        // Buy is tested first, and each side is evaluated only if the rule wants it.
        if (Wants(etBuy) && beyond(F->HH, true))
            type = etBuy;
        else if (Wants(etSell) && beyond(F->LL, false))
            type = etSell;
        else
            return false;
        // Reached only when one side holds; the signal is priced at the close of the same bar.
        level = BarPrice(k, ptClose);
        return true;
    });
}

// Chaikin oscillator and accumulation/distribution -----------------------------------------------

struct TChaikinOscilator::TState {
    TIntIndicatorParam *Fast, *Slow;
    TEquiParamsIndicatorLine* Line;
    TChaikinOscilatorImpl Calc;
};

TChaikinOscilator::TChaikinOscilator(QObject* Owner) : TChartIndicator(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    F->Fast = AddIntParam(this, "Fast Periods", 3);
    F->Slow = AddIntParam(this, "Slow Periods", 13);
    F->Line = AddMainLine(this, "Chaikin Oscilator", clRed, cisHistogram);
    // Marks where the oscillator changes sign.
    AddLevel(this, "Zero", clBlue);
}

TChaikinOscilator::~TChaikinOscilator() = default;

QString TChaikinOscilator::DisplayName(const QString&)
{
    return StudyText("Chaikin Oscillator");
}

void TChaikinOscilator::DoCalculate(int Start)
{
    // The arrays go in as open, close, low, high, volume. They share one type, so a swapped pair
    // would still compile, and the order differs between the calculators in this file.
    if (const TSymbolDataList* d = SeriesBars(this))
        F->Calc.Calculate(d->Open, d->Close, d->Low, d->High, d->Volume, F->Line->Values(), Start, BarCount(),
                          F->Fast->Value(), F->Slow->Value());
}

struct TAccumDist::TState {
    // Selects the series that weights each bar, in the place where the Chaikin oscillator passes
    // volume.
    TListIndicatorParam* Price;
    TEquiParamsIndicatorLine* Line;
    TAccumDistImpl Calc;
    // Working storage handed to GetPrices. The reference that comes back may point into it, so it
    // has to outlive the use of that reference.
    TDoubleArray Scratch;
};

TAccumDist::TAccumDist(QObject* Owner) : TChartIndicator(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    F->Price = AddPriceParam(this, 5, ptVolume);
    F->Line = AddMainLine(this, "Accumulation/Distribution", clRed, cisSolidLine);
}

TAccumDist::~TAccumDist() = default;

QString TAccumDist::DisplayName(const QString&)
{
    return StudyText("Accumulation/Distribution");
}

void TAccumDist::DoCalculate(int Start)
{
    const TSymbolDataList* d = SeriesBars(this);
    if (!d)
        return;
    // The list index is cast directly to TPriceType, so the order of the list items must follow
    // that enum.
    const TDoubleArray& weight = GetPrices(TPriceType(F->Price->ItemIndex()), 0, Start, F->Scratch);
    F->Calc.Calculate(d->Open, d->Close, d->Low, d->High, weight, F->Line->Values(), Start, BarCount());
}

// Market facilitation, price-volume trend, ease of movement, Williams' A/D ------------------------

struct TMFI::TState {
    // Has the same role as in accumulation/distribution: a selectable weight that starts as
    // volume.
    TListIndicatorParam* Price;
    TEquiParamsIndicatorLine* Line;
    TMFIImpl Calc;
    TDoubleArray Scratch;
};

TMFI::TMFI(QObject* Owner) : TChartIndicator(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    F->Price = AddPriceParam(this, 5, ptVolume);
    F->Line = AddMainLine(this, "MFI", clFuchsia, cisHistogram);
}

TMFI::~TMFI() = default;

QString TMFI::DisplayName(const QString&)
{
    return StudyText("MFI");
}

void TMFI::DoCalculate(int Start)
{
    const TSymbolDataList* d = SeriesBars(this);
    if (!d)
        return;
    const TDoubleArray& weight = GetPrices(TPriceType(F->Price->ItemIndex()), 0, Start, F->Scratch);
    // Takes low before high and then the weight; open and close are not needed.
    F->Calc.Calculate(d->Low, d->High, weight, F->Line->Values(), Start, BarCount());
}

struct TPriceVolumeTrend::TState {
    TEquiParamsIndicatorLine* Line;
    TPriceVolumeTrendImpl Calc;
};

TPriceVolumeTrend::TPriceVolumeTrend(QObject* Owner) : TChartIndicator(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    // The only object this study sets up beyond its source slot; there are no parameters to read
    // in DoCalculate.
    F->Line = AddMainLine(this, "Price Volume Trend", clRed, cisSolidLine);
}

TPriceVolumeTrend::~TPriceVolumeTrend() = default;

QString TPriceVolumeTrend::DisplayName(const QString&)
{
    return StudyText("Price Volume Trend");
}

void TPriceVolumeTrend::DoCalculate(int Start)
{
    if (const TSymbolDataList* d = SeriesBars(this))
        F->Calc.Calculate(d->Close, d->Volume, F->Line->Values(), Start, BarCount());
}

struct TEaseOfMovement::TState {
    TEquiParamsIndicatorLine* Line;
    TEaseOfMovementImpl Calc;
};

TEaseOfMovement::TEaseOfMovement(QObject* Owner) : TChartIndicator(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    F->Line = AddMainLine(this, "Ease Of Movement", clRed, cisHistogram);
    // Separates positive from negative movement in the histogram.
    AddLevel(this, "Zero", clBlue);
}

TEaseOfMovement::~TEaseOfMovement() = default;

QString TEaseOfMovement::DisplayName(const QString&)
{
    return StudyText("Ease of Movement");
}

void TEaseOfMovement::DoCalculate(int Start)
{
    // Passes low before high, as for MFI, but always the real volume, with no choice of weight.
    if (const TSymbolDataList* d = SeriesBars(this))
        F->Calc.Calculate(d->Low, d->High, d->Volume, F->Line->Values(), Start, BarCount());
}

struct TWilliamsAD::TState {
    TEquiParamsIndicatorLine* Line;
    TWilliamsADImpl Calc;
};

TWilliamsAD::TWilliamsAD(QObject* Owner) : TChartIndicator(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    F->Line = AddMainLine(this, "Williams' Acc/Dist", clRed, cisSolidLine);
    AddLevel(this, "Zero", clBlue);
}

TWilliamsAD::~TWilliamsAD() = default;

QString TWilliamsAD::DisplayName(const QString&)
{
    return StudyText("Williams' Acc/Dist");
}

void TWilliamsAD::DoCalculate(int Start)
{
    // Here the order is close, high, low, unlike the calls above.
    if (const TSymbolDataList* d = SeriesBars(this))
        F->Calc.Calculate(d->Close, d->High, d->Low, F->Line->Values(), Start, BarCount());
}

// Intraday intensity ----------------------------------------------------------------------------

struct TIntradayIntensityIndicator::TState {
    TEquiParamsIndicatorLine* Line;
    TDoubleArray Sum; // the running sum after each bar
};

TIntradayIntensityIndicator::TIntradayIntensityIndicator(QObject* Owner)
    : TChartIndicator(Owner), F(std::make_unique<TState>())
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    AddIntParam(this, "Periods", 20, 0);
    AddDeviationParams(this); // not read by the calculation
    // Built directly instead of through AddMainLine, because its shown text, "Top", differs from
    // its name. SetMainLine then has to be called separately.
    F->Line = new TEquiParamsIndicatorLine(this, "Intraday Intensity", StudyText("Top"), clRed, cisSolidLine, 1);
    SetMainLine(F->Line);
}

TIntradayIntensityIndicator::~TIntradayIntensityIndicator() = default;

QString TIntradayIntensityIndicator::DisplayName(const QString&)
{
    return QStringLiteral("Intraday Intensity");
}

void TIntradayIntensityIndicator::DoCalculate(int Start)
{
    // The running sum of every bar is kept, so that a tick resumes from the
    // bar before it. A bar whose high equals its low, or that lacks a price,
    // adds nothing and shows no value.
    const TSymbolDataList* d = SeriesBars(this);
    if (!d)
        return;
    const int n = BarCount();
    // Both arrays are grown before the loop, which writes them by index.
    GrowDoubleArray(F->Sum, n);
    TDoubleArray& values = F->Line->Values();
    GrowDoubleArray(values, n);
    // Resuming from the sum stored for the bar before Start means that a bar recalculated on each
    // tick is not added twice. A full run starts from 0.
    double sum = Start > 0 ? F->Sum[static_cast<size_t>(Start - 1)] : 0;
    for (int i = Start; i < n; ++i) {
        const size_t k = static_cast<size_t>(i);
        const double high = d->High[k], low = d->Low[k], close = d->Close[k];
        // A missing volume counts as 1, so the bar still contributes its price position.
        const double volume = IsNan(d->Volume[k]) ? 1 : d->Volume[k];
        const double range = high - low;
        // A zero range would divide by zero, and one NaN added to the sum would spoil every later
        // bar. A missing high or low shows up as a NaN range, so only the close needs its own
        // test.
        if (range != 0 && !IsNan(range) && !IsNan(close)) {
            // The quotient equals twice the close minus high minus low. With high 12, low 10,
            // close 11.5 and volume 100 it is (2.25 - 0.25) / 2 * 100, which adds 100; a close in
            // the middle of the bar adds 0.
            sum += ((close - low) * (close - low) - (high - close) * (high - close)) / range * volume;
            values[k] = sum;
        } else {
            values[k] = NaN;
        }
        // Stored for skipped bars too, so that a later call starting on the next bar finds a
        // number and not NaN.
        F->Sum[k] = sum;
    }
}
