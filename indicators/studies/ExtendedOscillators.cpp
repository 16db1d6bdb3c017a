/*
 * Each constructor creates the parameters and lines, and each DoCalculate fetches prices, fills
 * member arrays from Start up to the bar count and publishes them. Studies that need high, low or
 * close take them from PriceData(0) and do nothing when it is null; the last three work on one
 * price chosen by the user and fetch it through Prices. The stochastics share their levels, lines
 * and publishing through a common base. MACD also answers signal queries from its published lines,
 * so a calculation has to come first.
 */
#include "indicators/studies/ExtendedOscillators.h"

#include "chart/SymbolDataList.h"

TMACDIndicator::TMACDIndicator(QObject* Owner) : TExtendedStudy(Owner)
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    FFast = IntParam("Fast MA", 12);
    FSlow = IntParam("Slow MA", 26);
    FSignal = IntParam("MACD MA", 9);
    FMACD = ValueLine("MACD", "MACD", clRed);
    FAverage = ValueLine("Avg MACD", "Avg MACD", clBlue);
    // Only the difference is drawn as a histogram; the other two lines keep the default style.
    FDifference = ValueLine("Difference", "Difference", clBlue, cisHistogram);
}

void TMACDIndicator::DoCalculate(int Start)
{
    const TSymbolDataList* d = PriceData(0);
    if (!d)
        return;
    // Outputs go in as MACD, average, difference and periods as fast, slow, signal. All are plain
    // arrays or integers, so a swapped pair would still compile.
    FCalc.Calculate(d->Close, FMACDValues, FAverageValues, FDifferenceValues, Start, d->Count(), FFast->Value(),
                    FSlow->Value(), FSignal->Value());
    Publish(FMACD, FMACDValues, Start);
    Publish(FAverage, FAverageValues, Start);
    Publish(FDifference, FDifferenceValues, Start);
}

bool TMACDIndicator::IsSignaled(int Bar, uint8_t, TTradeEvent& Event, int)
{
    const int count = BarCount();
    return SignalOnClose(
        Bar, Event, [](int k) { return k >= 1; },
        [&](int k) { return MACDBuyRule(FMACD->Values(), FAverage->Values(), count, k); },
        [&](int k) { return MACDSellRule(FMACD->Values(), FAverage->Values(), count, k); });
}

TCCIAverageIndicator::TCCIAverageIndicator(QObject* Owner) : TExtendedStudy(Owner)
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    FPeriods1 = IntParam("Periods 1", 20);
    FPeriods2 = IntParam("Periods 2", 10);
    // Each level exists twice, as a parameter here and as a line below, under the same name and
    // default. Change both together: 100 for Long, -100 for Short.
    LevelParam("Long", "Long", 100, 5, 0);
    LevelParam("Short", "Short", -100, 5, 0);
    FCCI = ValueLine("CCI", "CCI", clRed);
    FAverage = ValueLine("Average", "Average", clGreen);
    LevelLine("Long", "Long", clBlue, 100);
    LevelLine("Short", "Short", clBlue, -100);
}

void TCCIAverageIndicator::DoCalculate(int Start)
{
    const TSymbolDataList* d = PriceData(0);
    if (!d)
        return;
    FCalc.Calculate(d->High, d->Low, d->Close, FCCIValues, Start, d->Count(), FPeriods1->Value());
    // Must follow the CCI step, since it averages the FCCIValues just written. In the other order
    // it would use the previous run's values for the new bars.
    FAverageCalc.Calculate(FCCIValues, FAverageValues, Start, d->Count(), FPeriods2->Value());
    Publish(FCCI, FCCIValues, Start);
    Publish(FAverage, FAverageValues, Start);
}

TStochasticStudy::TStochasticStudy(QObject* Owner) : TExtendedStudy(Owner)
{
    SetSourceSlots(1, skPriceSeries);
}

// Creates FK and FD, which stay null until a derived constructor calls this, so the call must come
// before any PublishLines. DStyle affects only %D; %K keeps the default style.
void TStochasticStudy::AddLevelsAndLines(TChartIndicatorStyle DStyle)
{
    LevelParam("Over Sold", "OverSold", 20, 5, 0);
    LevelParam("Over Bought", "OverBought", 80, 5, 0);
    FK = ValueLine("%K", "%K", clRed);
    FD = ValueLine("%D", "%D", clBlue, DStyle);
    LevelLine("Over Bought", "OverBought", clNavy, 80);
    LevelLine("Over Sold", "OverSold", clNavy, 20);
}

// Call it after the calculator has filled FKValues and FDValues for the same Start.
void TStochasticStudy::PublishLines(int Start)
{
    Publish(FK, FKValues, Start);
    Publish(FD, FDValues, Start);
}

TStochOscStand::TStochOscStand(QObject* Owner) : TStochasticStudy(Owner)
{
    NameAfterClass();
    // The parameters are created as D, K, period, while the calculator below takes period, K, D.
    // All three default to 5, so a mix-up would not show until a user changes one.
    FDAdjust = IntParam("D Adjust", 5);
    FKAdjust = IntParam("K Adjust", 5);
    FPeriods = IntParam("Periods", 5);
    AddLevelsAndLines(cisDotLine);
}

void TStochOscStand::DoCalculate(int Start)
{
    if (const TSymbolDataList* d = PriceData(0)) {
        FCalc.Calculate(d->High, d->Low, d->Close, FKValues, FDValues, Start, d->Count(), FPeriods->Value(),
                        FKAdjust->Value(), FDAdjust->Value());
        PublishLines(Start);
    }
}

TStochOscSlow::TStochOscSlow(QObject* Owner) : TStochasticStudy(Owner)
{
    NameAfterClass();
    FPeriods = IntParam("Periods", 5);
    // The slow kind draws %D solid; the standard and fast kinds draw it dotted.
    AddLevelsAndLines(cisSolidLine);
}

void TStochOscSlow::DoCalculate(int Start)
{
    if (const TSymbolDataList* d = PriceData(0)) {
        FCalc.Calculate(d->High, d->Low, d->Close, FKValues, FDValues, Start, d->Count(), FPeriods->Value());
        PublishLines(Start);
    }
}

TStochOscFast::TStochOscFast(QObject* Owner) : TStochasticStudy(Owner)
{
    NameAfterClass();
    FPeriods = IntParam("Periods", 5);
    AddLevelsAndLines(cisDotLine);
}

void TStochOscFast::DoCalculate(int Start)
{
    if (const TSymbolDataList* d = PriceData(0)) {
        // Takes the same arguments as the slow kind, so the calculator type alone makes the values
        // differ.
        FCalc.Calculate(d->High, d->Low, d->Close, FKValues, FDValues, Start, d->Count(), FPeriods->Value());
        PublishLines(Start);
    }
}

TProjOscIndicator::TProjOscIndicator(QObject* Owner) : TExtendedStudy(Owner)
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    FPeriods = IntParam("Periods", 14);
    FSmooth = IntParam("Smooth", 3);
    FPO = ValueLine("PO", "PO", clRed);
    FSlowPO = ValueLine("SlowPO", "SlowPO", clAqua);
}

void TProjOscIndicator::DoCalculate(int Start)
{
    if (const TSymbolDataList* d = PriceData(0)) {
        // One pass fills both series; Smooth goes to the calculator, and no separate averaging
        // step follows as in CCI Average.
        FCalc.Calculate(d->High, d->Low, d->Close, FPOValues, FSlowPOValues, Start, d->Count(), FPeriods->Value(),
                        FSmooth->Value());
        Publish(FPO, FPOValues, Start);
        Publish(FSlowPO, FSlowPOValues, Start);
    }
}

TRMIIndicator::TRMIIndicator(QObject* Owner) : TPriceLineStudy(Owner)
{
    NameAfterClass();
    FPrice = PriceParam("Price", "Price", 5, ptClose);
    FPeriods = IntParam("Periods", 20);
    // The zone defaults, 40 and 70, are repeated in the level lines below and have to stay equal
    // to them.
    LevelParam("Buy Zone", "Buy Zone", 40, 0.1, 2);
    LevelParam("Sell Zone", "Sell Zone", 70, 0.1, 2);
    // DisplayName ignores its argument, so the empty string passed here has no effect on the
    // title.
    FLine = MainValueLine("Relative Momentum Index", DisplayName({}), clRed);
    LevelLine("Buy Zone", "Buy Zone", clBlue, 40);
    LevelLine("Sell Zone", "Sell Zone", clGreen, 70);
}

void TRMIIndicator::DoCalculate(int Start)
{
    // Prices receives scratch as storage and returns a reference that may point into it, so
    // scratch must live as long as prices is used.
    TDoubleArray scratch;
    const TDoubleArray& prices = Prices(FPrice, 0, scratch);
    FCalc.Calculate(prices, FValues, Start, BarCount(), FPeriods->Value());
    Publish(FLine, FValues, Start);
}

TPROCIndicator::TPROCIndicator(QObject* Owner) : TPriceLineStudy(Owner)
{
    NameAfterClass();
    FPrice = PriceParam("Price", "Price", 4, ptClose);
    FLine = MainValueLine("Price ROC", DisplayName({}), clRed);
    FPeriods = IntParam("Periods", 10);
}

void TPROCIndicator::DoCalculate(int Start)
{
    TDoubleArray scratch;
    const TDoubleArray& prices = Prices(FPrice, 0, scratch);
    // The range ends at BarCount() because this path has no TSymbolDataList to ask for a count.
    FCalc.Calculate(prices, FValues, Start, BarCount(), FPeriods->Value());
    Publish(FLine, FValues, Start);
}

TPerfIndicator::TPerfIndicator(QObject* Owner) : TPriceLineStudy(Owner)
{
    NameAfterClass();
    FPrice = PriceParam("Price", "Price", 4, ptClose);
    FLine = MainValueLine("Perfomance", DisplayName({}), clRed); // the line name is the stored key
    // The level is a constant 0 that DoCalculate does not write, so no pointer to the line is
    // kept.
    new THorizontalIndicatorLine(this, "Zero", "Zero", clBlue, cisSolidLine, 0, 0, "");
}

void TPerfIndicator::DoCalculate(int Start)
{
    TDoubleArray scratch;
    const TDoubleArray& prices = Prices(FPrice, 0, scratch);
    // There is no period to pass: price is this study's only parameter.
    FCalc.Calculate(prices, FValues, Start, BarCount());
    Publish(FLine, FValues, Start);
}
