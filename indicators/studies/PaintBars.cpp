/*
 * Marks the bars of a chart that meet a condition, such as a %R level, two compared averages, a
 * calendar date, a percent move or a stochastic zone. Constructors create the parameters;
 * DoCalculate reads them, computes any series it needs from Start to the bar count, then hands
 * PaintBars or PaintColoured a test for a single bar. The series must be filled before that,
 * because the test reads them by bar index. A test given to PaintColoured also chooses the colour.
 */
#include "indicators/studies/PaintBars.h"

#include "chart/SymbolDataList.h"

namespace {

// The averaging length is not a parameter: it stays 10 whatever momentum period is chosen.
constexpr int MomentumSmoothing = 10;

} // namespace

// %R -------------------------------------------------------------------------------------------

TPercentRPaintBar::TPercentRPaintBar(QObject* Owner, const QString& Title, TColor Color, bool Below)
    : TPaintBar(Owner, Title, Color), FBelow(Below)
{
    FPeriod = IntParam("Period", 10);
    FValue = IntParam("Value", 20);
}

void TPercentRPaintBar::DoCalculate(int Start)
{
    const TSymbolDataList* d = Bars();
    if (!d)
        return;
    FPercentR.Calculate(d->High, d->Low, d->Close, FR, Start, BarCount(), FPeriod->Value());
    const double value = FValue->Value();
    const bool below = FBelow;
    PaintBars(Start, [&](int i) {
        const double r = FR[static_cast<size_t>(i)];
        // Both tests are strict: with the default level of 20, a %R of exactly 20 does not count.
        // NaN compares false either way, so a bar without a value does not count either.
        return below ? r < value : r > value;
    });
}

// Averages of close and open -------------------------------------------------------------------

TAverageComparePaintBar::TAverageComparePaintBar(QObject* Owner, const QString& Title, TColor Color, bool CloseAbove)
    : TPaintBar(Owner, Title, Color), FCloseAbove(CloseAbove)
{
    FValue = IntParam("Value", 5);
}

void TAverageComparePaintBar::DoCalculate(int Start)
{
    FCloseAverage.Calculate(Column(ptClose), FAC, Start, BarCount(), FValue->Value());
    FOpenAverage.Calculate(Column(ptOpen), FAO, Start, BarCount(), FValue->Value());
    const bool closeAbove = FCloseAbove;
    PaintBars(Start, [&](int i) {
        const double close = FAC[static_cast<size_t>(i)], open = FAO[static_cast<size_t>(i)];
        // Equal averages satisfy neither direction, and a NaN in either one makes the test false.
        return closeAbove ? close > open : open > close;
    });
}

// Calendar -------------------------------------------------------------------------------------

TPB_DayOfWeek::TPB_DayOfWeek(QObject* Owner) : TPaintBar(Owner, DisplayName({}), clYellow)
{
    NameAfterClass();
    // The order of the names matters, because DoCalculate turns the position into a day number.
    // The default position 1 is Monday.
    FDay = new TListIndicatorParam(this, "Period", StudyText("Period"), true,
                                   {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}, 1,
                                   pvIndicator);
}

void TPB_DayOfWeek::DoCalculate(int Start)
{
    const TSymbolDataList* d = Bars();
    if (!d)
        return;
    // List positions start at 0, while the day numbers compared below start at 1 for Sunday:
    // Monday is position 1 and day 2.
    const int day = FDay->ItemIndex() + 1;
    PaintBars(Start, [&](int i) {
        const TDateTime date = d->Dates[static_cast<size_t>(i)];
        // A NaN date is rejected before DayOfWeek is asked about it.
        return !IsNan(date) && DayOfWeek(date) == day;
    });
}

TPB_FBOfPeriod::TPB_FBOfPeriod(QObject* Owner) : TPaintBar(Owner, DisplayName({}), clBlue)
{
    NameAfterClass();
    FPeriod = PeriodChoice();
}

void TPB_FBOfPeriod::DoCalculate(int Start)
{
    TPeriodStarts starts = PeriodStarts(FPeriod);
    // Bar 0 has no bar before it, so it is never marked as the start of a period, and starts is
    // not called for it.
    PaintBars(Start, [&](int i) { return i > 0 && starts(i); });
}

TPB_Expiration::TPB_Expiration(QObject* Owner) : TPaintBar(Owner, DisplayName({}), clRed)
{
    NameAfterClass();
}

void TPB_Expiration::DoCalculate(int Start)
{
    const TSymbolDataList* d = Bars();
    if (!d)
        return;
    // Bar i - 1 is read: its day count is computed again with bar i.
    FDays.Calculate(d->Dates, FE, std::max(Start - 1, 0), BarCount(), 1);
    // The mark falls on the bar after the one whose count is 1: with counts 3, 2, 1 at bars 4, 5,
    // 6, bar 7 is painted. Testing i first keeps bar 0 from reading index -1.
    PaintBars(Start, [&](int i) { return i > 0 && FE[static_cast<size_t>(i - 1)] == 1; });
}

// Momentum -------------------------------------------------------------------------------------

TMomentumPaintBar::TMomentumPaintBar(QObject* Owner, const QString& Title, bool Rising)
    : TPaintBar(Owner, Title, clRed), FRising(Rising)
{
    FPeriod = IntParam("Period", 5);
    FPrice = PriceChoice("Price", ptClose);
}

void TMomentumPaintBar::DoCalculate(int Start)
{
    FMomentum.Calculate(Column(FPrice), FM, Start, BarCount(), FPeriod->Value());
    // Averages the momentum written by the call above, so the two calls cannot change places.
    FAverage.Calculate(FM, FS, Start, BarCount(), MomentumSmoothing);
    const bool rising = FRising;
    PaintBars(Start, [&](int i) {
        if (i == 0)
            return false;
        // In a partial run the first bar compares with the average at Start - 1, which lies
        // outside this run's range and must still be there from an earlier one.
        const double now = FS[static_cast<size_t>(i)], before = FS[static_cast<size_t>(i - 1)];
        return rising ? now > before : now < before;
    });
}

// Moving averages ------------------------------------------------------------------------------

TPB_MACross::TPB_MACross(QObject* Owner) : TPaintBar(Owner, DisplayName({}), clRed, true)
{
    NameAfterClass();
    // Selection marks spaced like those of a study with a curve.
    SetMarkEveryBar(false);
    FFast = IntParam("Fast length", 9);
    FSlow = IntParam("Slow length", 18);
    FPrice = PriceChoice("Price", ptClose);
    FBullish = ColorChoice("Bullish color", clBlue, "Bullish color");
    FBearish = ColorChoice("Bearish color", clRed, "Bearish color");
}

void TPB_MACross::DoCalculate(int Start)
{
    const TDoubleArray& prices = Column(FPrice);
    FFastAverage.Calculate(prices, FF, Start, BarCount(), FFast->Value());
    FSlowAverage.Calculate(prices, FW, Start, BarCount(), FSlow->Value());
    const TColor bullish = FBullish->Value(), bearish = FBearish->Value();
    PaintColoured(Start, [&](int i, TColor& Colour) {
        const double fast = FF[static_cast<size_t>(i)], slow = FW[static_cast<size_t>(i)];
        // Equal averages take the bearish colour. So would a NaN, since it compares false, which
        // is why the return tests both averages explicitly.
        Colour = fast > slow ? bullish : bearish;
        return i > 0 && !IsNan(fast) && !IsNan(slow);
    });
}

TPriceAveragePaintBar::TPriceAveragePaintBar(QObject* Owner, const QString& Title, TColor Color, bool Above)
    : TPaintBar(Owner, Title, Color), FAbove(Above)
{
    FPeriod = IntParam("Period", 10);
    FPrice = PriceChoice("Price", ptClose);
}

void TPriceAveragePaintBar::DoCalculate(int Start)
{
    const TDoubleArray& prices = Column(FPrice);
    FAverage.Calculate(prices, FA, Start, BarCount(), FPeriod->Value());
    const bool above = FAbove;
    PaintBars(Start, [&](int i) {
        const double p = prices[static_cast<size_t>(i)], a = FA[static_cast<size_t>(i)];
        // A price equal to its average counts in neither direction, and NaN fails both
        // comparisons.
        return above ? p > a : p < a;
    });
}

// Percent moves --------------------------------------------------------------------------------

TPercentMovePaintBar::TPercentMovePaintBar(QObject* Owner, const QString& Title, TColor Color, bool Up)
    : TPaintBar(Owner, Title, Color), FUp(Up)
{
    FPeriod = IntParam("Period", 25);
    FPrice = PriceChoice("Price", ptClose);
    FPercent = DoubleParam(Up ? "Percent raise" : "Percent down", 0.2, 0, 1.7e308, 0.1, 2);
}

void TPercentMovePaintBar::DoCalculate(int Start)
{
    const TDoubleArray& prices = Column(FPrice);
    const int period = FPeriod->Value();
    // The parameter is a fraction: 0.2 stands for 20 percent and gives a factor of 1.2.
    const double factor = 1 + FPercent->Value();
    const bool up = FUp;
    PaintBars(Start, [&](int i) {
        // The first bars have no price that far back: i - period would be a negative index.
        if (i < period)
            return false;
        const double now = prices[static_cast<size_t>(i)], then = prices[static_cast<size_t>(i - period)];
        // With a factor of 1.2, a rise from 100 counts from 120 upwards. The fall divides instead
        // of subtracting, so it mirrors the rise: 120 must drop to 100, and 100 to about 83.33
        // rather than 80. The zero test guards the division.
        return up ? now >= factor * then : factor != 0 && now <= then / factor;
    });
}

// Stochastic zones -----------------------------------------------------------------------------

TPB_StochKZones::TPB_StochKZones(QObject* Owner) : TPaintBar(Owner, DisplayName({}), clRed, true)
{
    NameAfterClass();
    FPeriod = IntParam("Period", 14);
    FOverBought = IntParam("OverBought", 20);
    FOverSold = IntParam("OverSold", 80);
    FHigh = PriceChoice("High", ptHigh);
    FLow = PriceChoice("Low", ptLow);
    FClose = PriceChoice("Close", ptClose);
    FOverBoughtColor = ColorChoice("OverBought Color", clRed, "Overbought color");
    FOverSoldColor = ColorChoice("OverSold Color", clBlue, "Oversold color");
}

void TPB_StochKZones::DoCalculate(int Start)
{
    FStochastic.Calculate(Column(FHigh), Column(FLow), Column(FClose), FK, FD, Start, BarCount(), FPeriod->Value());
    const double lower = FOverBought->Value(), upper = FOverSold->Value();
    const TColor lowColour = FOverBoughtColor->Value(), highColour = FOverSoldColor->Value();
    PaintColoured(Start, [&](int i, TColor& Colour) {
        const double k = FK[static_cast<size_t>(i)];
        // The lower limit is tested first, so it wins if the limits are set to overlap. With the
        // defaults, values of exactly 20 and 80 are not marked, and neither is NaN, which fails
        // both comparisons.
        if (k < lower) {
            Colour = lowColour;
            return true;
        }
        Colour = highColour;
        return k > upper;
    });
}
