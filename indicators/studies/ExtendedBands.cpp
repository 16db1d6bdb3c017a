/*
 * Computes price channels, projection bands and volatility measures, each calculated into private
 * arrays from bar Start and then published to its lines. The studies differ mainly in where their
 * input comes from. The Keltner channel reads the chart's main series, the projection and Vol Ex
 * studies read the price bars of the first source, and the standard deviation accepts a chosen
 * price. Implied volatility needs two sources, which must be paired before any values are read.
 */
#include "indicators/studies/ExtendedBands.h"

#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chart/SymbolDataList.h"

TKeltnerChannelIndicator::TKeltnerChannelIndicator(QObject* Owner) : TExtendedStudy(Owner)
{
    NameAfterClass();
    FLength = IntParam("Length", 20);
    FConst = new TDoubleIndicatorParam(this, "Const", "Const", true, 0.1, 0.1, 10, 1, 1.5, pvIndicator | pvStrategy);
    // This list has its own order, matched by the array in DoCalculate and not by TPriceType.
    // Index 1, Close, is the initial choice.
    FPrice = new TListIndicatorParam(this, "Price", "Price", true, {"Open", "Close", "High", "Low"}, 1, pvIndicator);
    FMid = ValueLine("MidLine", "MidLine", clRed);
    FUpper = ValueLine("UpperBand", "UpperBand", clRed);
    FLower = ValueLine("LowerBand", "LowerBand", clAqua);
}

void TKeltnerChannelIndicator::DoCalculate(int Start)
{
    // The channel follows the chart's main price series, whatever the source.
    TMainChart* main = Chart() ? Chart()->MainChart() : nullptr;
    // Without a chart or a main series there is nothing to follow, and the lines stay as they
    // were.
    if (!main)
        return;
    const TSymbolDataList& d = main->Data();
    const TDoubleArray* price[] = {&d.Open, &d.Close, &d.High, &d.Low};
    const int choice = FPrice->ItemIndex();
    // An index outside 0 to 3, such as -1 for no selection, falls back to the close instead of
    // reading past the array.
    const TDoubleArray& p = choice >= 0 && choice < 4 ? *price[choice] : d.Close;
    // The chosen price is passed first, while high, low and close go in whatever the choice. The
    // length comes from the main series, not from BarCount, because that series need not be the
    // study's source.
    FCalc.Calculate(p, d.High, d.Low, d.Close, FMidValues, FUpperValues, FLowerValues, Start, d.Count(),
                    FLength->Value(), FConst->Value());
    Publish(FMid, FMidValues, Start);
    Publish(FUpper, FUpperValues, Start);
    Publish(FLower, FLowerValues, Start);
}

TProjBandsIndicator::TProjBandsIndicator(QObject* Owner) : TExtendedStudy(Owner)
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    FPeriods = IntParam("Periods", 14);
    FTop = ValueLine("Top", "Top", clRed);
    FBottom = ValueLine("Bottom", "Bottom", clAqua);
}

void TProjBandsIndicator::DoCalculate(int Start)
{
    if (const TSymbolDataList* d = PriceData(0)) {
        // The bottom array comes before the top one here, although the lines are created and
        // published top first. Swapping the two would exchange the bands.
        FCalc.Calculate(d->High, d->Low, FBottomValues, FTopValues, Start, d->Count(), FPeriods->Value());
        Publish(FTop, FTopValues, Start);
        Publish(FBottom, FBottomValues, Start);
    }
}

TProjBandwithIndicator::TProjBandwithIndicator(QObject* Owner) : TExtendedStudy(Owner)
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    FPeriods = IntParam("Periods", 14);
    FLine = MainValueLine("Projection Bandwith", DisplayName({}), clRed); // the line name is the stored key
}

void TProjBandwithIndicator::DoCalculate(int Start)
{
    if (const TSymbolDataList* d = PriceData(0)) {
        // Takes the same highs, lows and period as the bands but returns a single series, so it
        // does not need the other study on the chart.
        FCalc.Calculate(d->High, d->Low, FValues, Start, d->Count(), FPeriods->Value());
        Publish(FLine, FValues, Start);
    }
}

TStdDevIndicator::TStdDevIndicator(QObject* Owner) : TExtendedStudy(Owner)
{
    NameAfterClass();
    // No source slot is restricted to a price series here, and the calculation goes through Prices
    // and BarCount, not through price bars.
    FPrice = PriceParam("Price", "Price", 4, ptClose);
    FLine = MainValueLine("Standard Deviation", DisplayName({}), clRed);
    FPeriods = IntParam("Periods", 5);
}

void TStdDevIndicator::DoCalculate(int Start)
{
    TDoubleArray scratch;
    // The scratch array outlives this call, so the price reference stays valid while the
    // calculator reads it.
    FCalc.Calculate(Prices(FPrice, 0, scratch), FValues, Start, BarCount(), FPeriods->Value());
    Publish(FLine, FValues, Start);
}

TVolatExValIndicator::TVolatExValIndicator(QObject* Owner) : TExtendedStudy(Owner)
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    // Stored and streamed; the volatility reads the close, high and low.
    PriceParam("Price", "Price", 5, ptClose);
    FPeriods = IntParam("Periods", 30);
    FLine = MainValueLine("Volatility Vol Ex", DisplayName({}), clRed);
}

void TVolatExValIndicator::DoCalculate(int Start)
{
    if (const TSymbolDataList* d = PriceData(0)) {
        // The chart's periodicity is passed along with the period, so the result can depend on the
        // bar length as well as on the number of bars.
        FCalc.Calculate(d->Close, d->High, d->Low, FValues, Start, d->Count(), FPeriods->Value(), ChartPeriodicity());
        Publish(FLine, FValues, Start);
    }
}

TImplVolatIndicator::TImplVolatIndicator(QObject* Owner) : TTwoSourceStudy(Owner)
{
    NameAfterClass();
    FOptPrice = PriceParam("Opt Price", "OptPrice", 4, ptClose);
    FPrice = PriceParam("Price", "Price", 4, ptClose);
    // The item index is passed on as the calculation type, so new entries must not change the
    // position of existing ones.
    FType = new TListIndicatorParam(this, "Calculation Type", "Calculation Type", true,
                                    {"Future", "Future Option", "Stock", "Stock Option", "Index", "Currency Option",
                                     "Mutual Funds", "Money Market Funds", "Index Option", "Cash"},
                                    0, pvIndicator);
    FStrike = new TDoubleIndicatorParam(this, "Strike", "Strike", true, 0.1, -2147483647, 2147483647, 4, 0,
                                        pvIndicator | pvStrategy);
    FRate = new TDoubleIndicatorParam(this, "Rate", "Rate", true, 0.1, -2147483647, 2147483647, 4, 0,
                                      pvIndicator | pvStrategy);
    FMonth = new TIntIndicatorParam(this, "Expiration Month", "Expiration Month", true, 1, 1, 2147483647, 0,
                                    pvIndicator | pvStrategy);
    FYear = new TIntIndicatorParam(this, "Expiration Year", "Expiration Year", true, 1, 1, 2147483647, 0,
                                   pvIndicator | pvStrategy);
    FLine = MainValueLine("Implied Volatility", DisplayName({}), clRed);
}

void TImplVolatIndicator::DoCalculate(int Start)
{
    // Everything below depends on this step. If the two sources cannot be paired, the method
    // leaves before any value is read or published.
    if (!Pair(Start))
        return;
    TDoubleArray scratch;
    const TDoubleArray& option = Prices(FOptPrice, 0, scratch);
    // Fills FUnderlying with the chosen price for the paired bars, so that it can be read next to
    // the option price by the same index.
    Paired(TPriceType(FPrice->ItemIndex()), Start, FUnderlying);
    // Option price, underlying price and dates must all refer to the same bar at each index; the
    // dates are those of the first source, as is the option price.
    FCalc.Calculate(option, FUnderlying, PriceData(0)->Dates, FValues, Start, BarCount(), FMonth->Value(),
                    FYear->Value(), false, FType->ItemIndex(), FStrike->Value(), FRate->Value());
    Publish(FLine, FValues, Start);
}
