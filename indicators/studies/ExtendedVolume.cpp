/*
 * Builds the volume and breadth studies and runs their calculations. Each constructor creates the
 * parameters and lines; each DoCalculate collects source columns and parameter values, lets the
 * calculator member fill the study's arrays from Start on, and publishes those arrays to the
 * lines. Studies that need real bar columns ask for a price series and leave their lines untouched
 * when there is none. The two breadth studies pair their sources by date before reading any price.
 */
#include "indicators/studies/ExtendedVolume.h"

#include "chart/MainChart.h"
#include "chart/SymbolDataList.h"

TVolAvgIndicator::TVolAvgIndicator(QObject* Owner) : TExtendedStudy(Owner)
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    FLength = IntParam("Average Length", 50);
    FBreak = IntParam("Break Percent", 50);
    // Both colours ask for a recalculation because DoCalculate writes them into the single bars; a
    // mere repaint would show the old colour.
    FUpColor = ColorParam("Up Volume Color", "Up Volume Color", clBlue, true);
    FDownColor = ColorParam("Dn Volume Color", "Down Volume Color", clRed, true);
    FAverage = ValueLine("Volume Average", "Volume Average", clYellow);
    FVolume = new TVariableParamsIndicatorLine(this, "Volume", "Volume");
}

void TVolAvgIndicator::DoCalculate(int Start)
{
    const TSymbolDataList* d = PriceData(0);
    if (!d)
        return;
    FCalc.Calculate(d->Volume, d->Close, FAverageValues, FBars, FDirection, Start, d->Count(), FLength->Value());
    Publish(FAverage, FAverageValues, Start);
    Publish(FVolume, FBars, Start);
    for (int i = std::max(Start, 0); i < std::min(d->Count(), FVolume->Count()); ++i) {
        // Styles are kept per bar and new bars start with style 0, so the histogram style is set
        // again for the whole recalculated range.
        FVolume->SetBarStyle(i, cisHistogram);
        const int direction = FDirection[static_cast<size_t>(i)];
        // A direction of 0 writes no colour, and the bar keeps the one it holds.
        if (direction != 0)
            FVolume->SetBarColor(i, direction > 0 ? FUpColor->Value() : FDownColor->Value());
    }
}

void TVolAvgIndicator::GetValueRange(double& Min, double& Max, TDateTime FirstDate, TDateTime LastDate)
{
    TExtendedStudy::GetValueRange(Min, Max, FirstDate, LastDate);
    // The bars reach the pane's edges when they are alone on their axis.
    SetScaleMargin(-10);
}

TVolOscIndicator::TVolOscIndicator(QObject* Owner) : TExtendedStudy(Owner)
{
    NameAfterClass();
    FLine = MainValueLine("Volume Oscillator", DisplayName({}), clRed, cisHistogram);
    new THorizontalIndicatorLine(this, "Zero", "Zero", clBlue, cisSolidLine, 1, 0, "");
    FVolume = PriceParam("Volume", "Volume", 5, ptVolume);
    FFast = IntParam("Fast", 14);
    FSlow = IntParam("Slow", 34);
}

void TVolOscIndicator::DoCalculate(int Start)
{
    TDoubleArray scratch;
    // This study does not insist on a price series, so it takes the prices through the base and
    // the length from BarCount() instead of reading bar columns directly.
    const TDoubleArray& prices = Prices(FVolume, 0, scratch);
    FCalc.Calculate(prices, FValues, Start, BarCount(), FFast->Value(), FSlow->Value());
    Publish(FLine, FValues, Start);
}

TMFIndicator::TMFIndicator(QObject* Owner) : TExtendedStudy(Owner)
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    FPeriods = IntParam("Periods", 14);
    FLine = MainValueLine("Money Flow Index", DisplayName({}), clRed);
}

void TMFIndicator::DoCalculate(int Start)
{
    if (const TSymbolDataList* d = PriceData(0)) {
        // The order is open, close, low, high, volume. The columns share one type, so swapped
        // arguments would compile and silently give wrong values.
        FCalc.Calculate(d->Open, d->Close, d->Low, d->High, d->Volume, FValues, Start, d->Count(), FPeriods->Value());
        Publish(FLine, FValues, Start);
    }
}

TNVIIndicator::TNVIIndicator(QObject* Owner) : TExtendedStudy(Owner)
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    FPrice = PriceParam("Price", "Price", 4, ptClose);
    FLine = MainValueLine("Negative Volume Index", DisplayName({}), clRed);
}

void TNVIIndicator::DoCalculate(int Start)
{
    if (const TSymbolDataList* d = PriceData(0)) {
        // Declared outside the call because the price reference may point into it for as long as
        // the calculator runs.
        TDoubleArray scratch;
        FCalc.Calculate(Prices(FPrice, 0, scratch), d->Volume, FValues, Start, d->Count());
        Publish(FLine, FValues, Start);
    }
}

THPIIndicator::THPIIndicator(QObject* Owner) : TExtendedStudy(Owner)
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    // Made directly because IntParam holds whole numbers and LevelParam only repaints, while both
    // values here enter the calculation. Mult moves in steps of 1 from 1 and starts at 100;
    // Periods moves in steps of 0.1 from 0.1 and starts at 0.1.
    FMult = new TDoubleIndicatorParam(this, "Mult", "Mult", true, 1, 1, 2147483647, 0, 100, pvIndicator | pvStrategy);
    FPeriods = new TDoubleIndicatorParam(this, "Periods", "Periods", true, 0.1, 0.1, 2147483647, 1, 0.1,
                                         pvIndicator | pvStrategy);
    FLine = ValueLine("HPI", "HPI", clRed, cisHistogram);
}

void THPIIndicator::DoCalculate(int Start)
{
    if (const TSymbolDataList* d = PriceData(0)) {
        // An empty array tells the calculator that the source carries no open interest.
        const TDoubleArray none;
        FCalc.Calculate(d->HasOpenInterest() ? d->OpenInterest : none, d->High, d->Low, d->Volume, FValues, Start,
                        d->Count(), FMult->Value(), FPeriods->Value());
        Publish(FLine, FValues, Start);
    }
}

TArmsIndicator::TArmsIndicator(QObject* Owner) : TTwoSourceStudy(Owner)
{
    NameAfterClass();
    FAdvIssues = PriceParam("AdvIssues", "AdvIssues", 5, ptClose);
    FAdvVolume = PriceParam("AdvVolume", "AdvVolume", 5, ptVolume);
    FDecIssues = PriceParam("DecIssues", "DecIssues", 5, ptClose);
    FDecVolume = PriceParam("DecVolume", "DecVolume", 5, ptVolume);
    FLength = IntParam("AvgLenght", 4);
    // The two level parameters come before the level lines, which look them up by name while being
    // built. Overbought lies below oversold, 0.7 against 1.25, because a low Arms index goes with
    // strong buying.
    new TDoubleIndicatorParam(this, "Over Bought", "Over Bought", false, 0.1, -2147483647, 2147483647, 2, 0.7,
                              pvIndicator | pvStrategy);
    new TDoubleIndicatorParam(this, "Over Sold", "Over Sold", false, 0.1, -2147483647, 2147483647, 2, 1.25,
                              pvIndicator | pvStrategy);
    FLine = MainValueLine("Arms Index", DisplayName({}), clRed);
    FAverage = ValueLine("Average", "Average", clBlue);
    LevelLine("Over Bought", "Over Bought", clOlive, 0.7);
    LevelLine("Over Sold", "Over Sold", clOlive, 1.25);
}

void TArmsIndicator::DoCalculate(int Start)
{
    // Pair may move Start back, and every later step must use the moved value; otherwise bars that
    // have just found a partner would keep their old results.
    if (!Pair(Start))
        return;
    // Two scratch arrays, since both price references are in use at once and a shared one could be
    // overwritten by the second request.
    TDoubleArray s1, s2;
    const TDoubleArray& advIssues = Prices(FAdvIssues, 0, s1);
    const TDoubleArray& advVolume = Prices(FAdvVolume, 0, s2);
    Paired(TPriceType(FDecIssues->ItemIndex()), Start, FDecIssuesValues);
    Paired(TPriceType(FDecVolume->ItemIndex()), Start, FDecVolumeValues);
    const int count = BarCount();
    FCalc.Calculate(advIssues, advVolume, FDecIssuesValues, FDecVolumeValues, FValues, Start, count);
    // The average reads the raw array and not FLine, whose bars below MaxBarsBack are blanked to
    // NaN. It must follow the index calculation, which fills its input.
    FAverageCalc.Calculate(FValues, FAverageValues, Start, count, FLength->Value());
    Publish(FLine, FValues, Start);
    Publish(FAverage, FAverageValues, Start);
}

TMcCellOscIndicator::TMcCellOscIndicator(QObject* Owner) : TTwoSourceStudy(Owner)
{
    NameAfterClass();
    // The first price is read from source 0 as the advancing series, the second from source 1 as
    // the declining one.
    FPrice1 = PriceParam("Price 1", "Price 1", 4, ptClose);
    FPrice2 = PriceParam("Price 2", "Price 2", 4, ptClose);
    FLine = MainValueLine("Mc Cellan Oscillator", DisplayName({}), clRed, cisHistogram);
    FFast = IntParam("Fast Periods", 19);
    FSlow = IntParam("Slow Periods", 39);
}

void TMcCellOscIndicator::DoCalculate(int Start)
{
    if (!Pair(Start))
        return;
    TDoubleArray scratch;
    const TDoubleArray& advancing = Prices(FPrice1, 0, scratch);
    // The declining prices are laid onto the bars of source 0, so the calculator can walk both
    // arrays with one index.
    Paired(TPriceType(FPrice2->ItemIndex()), Start, FDeclining);
    FCalc.Calculate(advancing, FDeclining, FValues, Start, BarCount(), FFast->Value(), FSlow->Value());
    Publish(FLine, FValues, Start);
}
