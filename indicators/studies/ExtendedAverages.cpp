/*
 * Computes moving averages and related lines over prices. Each study calculates into its own
 * arrays from bar Start onward and then passes them to Publish, which hands them to the chart
 * lines. The two- and three-line studies share TMethodAverageStudy: their constructors must set
 * FPrice and add their lines, after which the common DoCalculate serves them all. The envelope,
 * adaptive and weighted close studies read whole price bars instead and do nothing when the source
 * has none.
 */
#include "indicators/studies/ExtendedAverages.h"

#include "chart/SymbolDataList.h"
#include "indicators/IndicatorHelpers.h"

TMethodAverageStudy::TMethodAverageStudy(QObject* Owner) : TExtendedStudy(Owner)
{
    SetScalePosition(spRightSide);
    // The index of the chosen item goes unchanged to the average calculator, so the order of these
    // names must match its method numbers.
    FMethod = new TListIndicatorParam(
        this, "Method", "Method", true,
        {"Exponential", "Modified", "Simple", "Time Series", "Triangular", "Variable", "Volume Adjusted", "Weighted"},
        amSimple, pvIndicator);
}

// Ties a chart line to the parameter that sets its period. The order of the calls fixes the order
// of calculation.
void TMethodAverageStudy::AddLine(const char* Name, TColor Color, TIntIndicatorParam* Period)
{
    auto line = std::make_unique<TLine>();
    line->Line = ValueLine(Name, Name, Color);
    line->Period = Period;
    FLines.push_back(std::move(line));
}

void TMethodAverageStudy::DoCalculate(int Start)
{
    // Must live until the loop ends, because prices may refer to it.
    TDoubleArray scratch;
    const TDoubleArray& prices = Prices(FPrice, 0, scratch);
    const int count = BarCount();
    const TSymbolDataList* d = PriceData(0);
    // Takes the place of volume when the source is a plain line without price bars.
    const TDoubleArray none;
    for (const auto& l : FLines) {
        // Each line has its own calculator and values, as the periods differ. A false result skips
        // publishing for that line only, and the others still go ahead.
        if (l->Averages.Calculate(FMethod->ItemIndex(), prices, l->Values, Start, count, l->Period->Value(),
                                  d ? d->Volume : none))
            Publish(l->Line, l->Values, Start);
    }
}

TMA2Indicator::TMA2Indicator(QObject* Owner) : TMethodAverageStudy(Owner)
{
    NameAfterClass();
    auto* fast = IntParam("Fast Periods", 9);
    auto* slow = IntParam("Slow Periods", 18);
    FPrice = PriceParam("Price", "Price", 7, ptClose, pvIndicator | pvStrategy);
    // The fast line has to be added first: IsSignaled finds the two lines by position.
    AddLine("Line 1", clRed, fast);
    AddLine("Line 2", clBlue, slow);
}

bool TMA2Indicator::IsSignaled(int Bar, uint8_t, TTradeEvent& Event, int)
{
    const TDoubleArray& fast = qobject_cast<TEquiParamsIndicatorLine*>(GetLine(0))->Values();
    const TDoubleArray& slow = qobject_cast<TEquiParamsIndicatorLine*>(GetLine(1))->Values();
    const int count = BarCount();
    // Passes the two crossings as separate tests, fast above slow and then fast below slow. The
    // first test only rules out negative bars; count is given to the crossing tests as their
    // limit.
    return SignalOnClose(
        Bar, Event, [](int k) { return k >= 0; }, [&](int k) { return CrossAbove(fast, slow, count, k); },
        [&](int k) { return CrossBelow(fast, slow, count, k); });
}

TMA3Indicator::TMA3Indicator(QObject* Owner) : TMethodAverageStudy(Owner)
{
    NameAfterClass();
    auto* p1 = IntParam("Periods 1", 4);
    auto* p2 = IntParam("Periods 2", 9);
    auto* p3 = IntParam("Periods 3", 18);
    FPrice = PriceParam("Price", "Price", 7, ptClose);
    AddLine("Line 1", clRed, p1);
    AddLine("Line 2", clBlue, p2);
    AddLine("Line 3", clAqua, p3);
}

TMAPEIndicator::TMAPEIndicator(QObject* Owner) : TExtendedStudy(Owner)
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    SetScalePosition(spRightSide);
    FPeriods = IntParam("Periods", 9);
    FDisplace = IntParam("Displace", 0, 0);
    FAbove = new TDoubleIndicatorParam(this, "Percent Above", "Percent Above", true, 0.1, 0.1, 2147483647, 1, 0.5,
                                       pvIndicator | pvStrategy);
    FBelow = new TDoubleIndicatorParam(this, "Percent Below", "Percent Below", true, 0.1, 0.1, 2147483647, 1, 0.5,
                                       pvIndicator | pvStrategy);
    FTop = ValueLine("Top", "Top", clRed);
    FBottom = ValueLine("Bottom", "Bottom", clBlue);
}

void TMAPEIndicator::DoCalculate(int Start)
{
    const TSymbolDataList* d = PriceData(0);
    if (!d)
        return;
    // The envelope is written Displace bars back: those bars change too.
    const int from = std::max(0, Start - FDisplace->Value());
    FCalc.Calculate(d->High, d->Low, FTopValues, FBottomValues, Start, d->Count(), FPeriods->Value(),
                    FDisplace->Value(), FAbove->Value(), FBelow->Value());
    // Publishing begins at the earlier bar although the calculation was asked to begin at Start.
    // With Start 100 and Displace 5, bars 95 to 99 have changed as well; with Start 3 the first
    // bar is held at 0.
    Publish(FTop, FTopValues, from);
    Publish(FBottom, FBottomValues, from);
}

TMAAIndicator::TMAAIndicator(QObject* Owner) : TExtendedStudy(Owner)
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    SetScalePosition(spRightSide);
    FPrice = PriceParam("Price", "Price", 4, ptClose);
    FLength = IntParam("Vty Length", 21);
    FMult = IntParam("Vty Mult", 9);
    FHiLo = IntParam("Vty HiLo", 50);
    FFastColor = ColorParam("Fast Color", "Fast Color", clBlue, true);
    FSlowColor = ColorParam("Slow Color", "Slow Color", clRed, true);
    // This line type accepts a weight and a colour for each bar, which the calculation needs.
    FLine = new TVariableParamsIndicatorLine(this, "Moving Average Adaptive", DisplayName({}));
}

void TMAAIndicator::DoCalculate(int Start)
{
    const TSymbolDataList* d = PriceData(0);
    if (!d)
        return;
    TDoubleArray scratch;
    const TDoubleArray& prices = Prices(FPrice, 0, scratch);
    const int count = d->Count();
    // Fills three arrays in step: the average, a fast or slow mark and a width for each bar. The
    // chosen price is passed in addition to close, high and low.
    FCalc.Calculate(d->Close, d->High, d->Low, prices, FValues, FFast, FWidth, Start, count, FLength->Value(),
                    FMult->Value(), FHiLo->Value(), ChartPeriodicity());
    Publish(FLine, FValues, Start);
    // Runs after Publish and stops at the shorter of the series and the line, so no style is set
    // on a bar the line lacks.
    for (int i = std::max(Start, 0); i < std::min(count, FLine->Count()); ++i) {
        FLine->SetBarWeight(i, FWidth[static_cast<size_t>(i)]);
        // A negative mark leaves the bar's colour untouched, 0 gives the slow colour and a
        // positive mark the fast one. The weight is set in every case.
        if (FFast[static_cast<size_t>(i)] >= 0)
            FLine->SetBarColor(i, FFast[static_cast<size_t>(i)] ? FFastColor->Value() : FSlowColor->Value());
    }
}

TWCloseIndicator::TWCloseIndicator(QObject* Owner) : TExtendedStudy(Owner)
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    SetScalePosition(spRightSide);
    FPeriods = IntParam("Periods", 14);
    FClose = MainValueLine("Weighted Close", DisplayName({}), clRed);
    FAverage = ValueLine("Average", "Average", clBlue);
}

void TWCloseIndicator::DoCalculate(int Start)
{
    const TSymbolDataList* d = PriceData(0);
    if (!d)
        return;
    // One pass yields both the weighted close and its average, so the two lines cover the same
    // bars.
    FCalc.Calculate(d->High, d->Low, d->Close, FCloseValues, FAverageValues, Start, d->Count(), FPeriods->Value());
    Publish(FClose, FCloseValues, Start);
    Publish(FAverage, FAverageValues, Start);
}
