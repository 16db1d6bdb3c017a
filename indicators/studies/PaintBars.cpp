#include "indicators/studies/PaintBars.h"

#include "chart/SymbolDataList.h"

namespace {

constexpr int MomentumSmoothing = 10;

} // namespace

// %R -------------------------------------------------------------------------------------------

TPB_PercRLX::TPB_PercRLX(QObject* Owner) : TPaintBar(Owner, DisplayName({}), clFuchsia)
{
    NameAfterClass();
    FPeriod = IntParam("Period", 10);
    FValue = IntParam("Value", 20);
}

void TPB_PercRLX::DoCalculate(int Start)
{
    const TSymbolDataList* d = Bars();
    if (!d)
        return;
    FPercentR.Calculate(d->High, d->Low, d->Close, FR, Start, BarCount(), FPeriod->Value());
    const double value = FValue->Value();
    PaintBars(Start, [&](int i) { return FR[static_cast<size_t>(i)] < value; });
}

TPB_PercRUX::TPB_PercRUX(QObject* Owner) : TPaintBar(Owner, DisplayName({}), clBlue)
{
    NameAfterClass();
    FPeriod = IntParam("Period", 10);
    FValue = IntParam("Value", 20);
}

void TPB_PercRUX::DoCalculate(int Start)
{
    const TSymbolDataList* d = Bars();
    if (!d)
        return;
    FPercentR.Calculate(d->High, d->Low, d->Close, FR, Start, BarCount(), FPeriod->Value());
    const double value = FValue->Value();
    PaintBars(Start, [&](int i) { return FR[static_cast<size_t>(i)] > value; });
}

// Averages of close and open -------------------------------------------------------------------

TPB_AvgLoCompare::TPB_AvgLoCompare(QObject* Owner) : TPaintBar(Owner, DisplayName({}), clFuchsia)
{
    NameAfterClass();
    FValue = IntParam("Value", 5);
}

void TPB_AvgLoCompare::DoCalculate(int Start)
{
    FCloseAverage.Calculate(Column(ptClose), FAC, Start, BarCount(), FValue->Value());
    FOpenAverage.Calculate(Column(ptOpen), FAO, Start, BarCount(), FValue->Value());
    PaintBars(Start, [&](int i) { return FAO[static_cast<size_t>(i)] > FAC[static_cast<size_t>(i)]; });
}

TPB_AvgUpCompare::TPB_AvgUpCompare(QObject* Owner) : TPaintBar(Owner, DisplayName({}), clBlue)
{
    NameAfterClass();
    FValue = IntParam("Value", 5);
}

void TPB_AvgUpCompare::DoCalculate(int Start)
{
    FCloseAverage.Calculate(Column(ptClose), FAC, Start, BarCount(), FValue->Value());
    FOpenAverage.Calculate(Column(ptOpen), FAO, Start, BarCount(), FValue->Value());
    PaintBars(Start, [&](int i) { return FAC[static_cast<size_t>(i)] > FAO[static_cast<size_t>(i)]; });
}

// Calendar -------------------------------------------------------------------------------------

TPB_DayOfWeek::TPB_DayOfWeek(QObject* Owner) : TPaintBar(Owner, DisplayName({}), clYellow)
{
    NameAfterClass();
    FDay = new TListIndicatorParam(this, "Period", StudyText("Period"), true,
                                   {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}, 1,
                                   pvIndicator);
}

void TPB_DayOfWeek::DoCalculate(int Start)
{
    const TSymbolDataList* d = Bars();
    if (!d)
        return;
    const int day = FDay->ItemIndex() + 1;
    PaintBars(Start, [&](int i) {
        const TDateTime date = d->Dates[static_cast<size_t>(i)];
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
    PaintBars(Start, [&](int i) { return StartsPeriod(FPeriod, i); });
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
    PaintBars(Start, [&](int i) { return i > 0 && FE[static_cast<size_t>(i - 1)] == 1; });
}

// Momentum -------------------------------------------------------------------------------------

TPB_MomIncr::TPB_MomIncr(QObject* Owner) : TPaintBar(Owner, DisplayName({}), clRed)
{
    NameAfterClass();
    FPeriod = IntParam("Period", 5);
    FPrice = PriceChoice("Price", ptClose);
}

void TPB_MomIncr::DoCalculate(int Start)
{
    FMomentum.Calculate(Column(FPrice), FM, Start, BarCount(), FPeriod->Value());
    FAverage.Calculate(FM, FS, Start, BarCount(), MomentumSmoothing);
    PaintBars(Start, [&](int i) { return i > 0 && FS[static_cast<size_t>(i)] > FS[static_cast<size_t>(i - 1)]; });
}

TPB_MomDecr::TPB_MomDecr(QObject* Owner) : TPaintBar(Owner, DisplayName({}), clRed)
{
    NameAfterClass();
    FPeriod = IntParam("Period", 5);
    FPrice = PriceChoice("Price", ptClose);
}

void TPB_MomDecr::DoCalculate(int Start)
{
    FMomentum.Calculate(Column(FPrice), FM, Start, BarCount(), FPeriod->Value());
    FAverage.Calculate(FM, FS, Start, BarCount(), MomentumSmoothing);
    PaintBars(Start, [&](int i) { return i > 0 && FS[static_cast<size_t>(i)] < FS[static_cast<size_t>(i - 1)]; });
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
        Colour = fast > slow ? bullish : bearish;
        return i > 0 && !IsNan(fast) && !IsNan(slow);
    });
}

TPB_PriceGAvg::TPB_PriceGAvg(QObject* Owner) : TPaintBar(Owner, DisplayName({}), clRed)
{
    NameAfterClass();
    FPeriod = IntParam("Period", 10);
    FPrice = PriceChoice("Price", ptClose);
}

void TPB_PriceGAvg::DoCalculate(int Start)
{
    const TDoubleArray& prices = Column(FPrice);
    FAverage.Calculate(prices, FA, Start, BarCount(), FPeriod->Value());
    PaintBars(Start, [&](int i) { return prices[static_cast<size_t>(i)] > FA[static_cast<size_t>(i)]; });
}

TPB_PriceLAvg::TPB_PriceLAvg(QObject* Owner) : TPaintBar(Owner, DisplayName({}), clBlue)
{
    NameAfterClass();
    FPeriod = IntParam("Period", 10);
    FPrice = PriceChoice("Price", ptClose);
}

void TPB_PriceLAvg::DoCalculate(int Start)
{
    const TDoubleArray& prices = Column(FPrice);
    FAverage.Calculate(prices, FA, Start, BarCount(), FPeriod->Value());
    PaintBars(Start, [&](int i) { return prices[static_cast<size_t>(i)] < FA[static_cast<size_t>(i)]; });
}

// Percent moves --------------------------------------------------------------------------------

TPB_PcntIncr::TPB_PcntIncr(QObject* Owner) : TPaintBar(Owner, DisplayName({}), clBlue)
{
    NameAfterClass();
    FPeriod = IntParam("Period", 25);
    FPrice = PriceChoice("Price", ptClose);
    FPercent = DoubleParam("Percent raise", 0.2, 0, 0.1, 2);
}

void TPB_PcntIncr::DoCalculate(int Start)
{
    const TDoubleArray& prices = Column(FPrice);
    const int period = FPeriod->Value();
    const double factor = 1 + FPercent->Value();
    PaintBars(Start, [&](int i) {
        return i >= period && prices[static_cast<size_t>(i)] >= factor * prices[static_cast<size_t>(i - period)];
    });
}

TPB_PcntDecr::TPB_PcntDecr(QObject* Owner) : TPaintBar(Owner, DisplayName({}), clRed)
{
    NameAfterClass();
    FPeriod = IntParam("Period", 25);
    FPrice = PriceChoice("Price", ptClose);
    FPercent = DoubleParam("Percent down", 0.2, 0, 0.1, 2);
}

void TPB_PcntDecr::DoCalculate(int Start)
{
    const TDoubleArray& prices = Column(FPrice);
    const int period = FPeriod->Value();
    const double divisor = 1 + FPercent->Value();
    PaintBars(Start, [&](int i) {
        return i >= period && divisor != 0 &&
               prices[static_cast<size_t>(i)] <= prices[static_cast<size_t>(i - period)] / divisor;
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
        if (k < lower) {
            Colour = lowColour;
            return true;
        }
        Colour = highColour;
        return k > upper;
    });
}
