/*
 * Constructors set up one price-series source, the parameters and the lines; DoCalculate then
 * takes high, low and close from PriceData(0), runs a calculator into member arrays and publishes
 * them. Without price data a calculation returns and leaves the lines as they were. The DMI study
 * also keeps a difference series that IsSignaled reads, so its signals reflect the latest
 * calculation. The plus and minus movement studies ignore Start and work from bar 0.
 */
#include "indicators/studies/ExtendedDirectional.h"

#include "chart/SymbolDataList.h"

TDMIIndicator::TDMIIndicator(QObject* Owner) : TExtendedStudy(Owner)
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    FPeriods = IntParam("Periods", 14, 0);
    // Distance and Min Difference carry pvStrategy and are read only in IsSignaled, so changing
    // them does not alter the drawn lines.
    FDistance = IntParam("Distance", 3, 0, pvStrategy);
    FMinDifference =
        new TDoubleIndicatorParam(this, "Min Difference", "Min Difference", true, 1, 0, 1.7e308, 1, 0, pvStrategy);
    FPlus = ValueLine("DM+", "DM+", clRed);
    FMinus = ValueLine("DM-", "DM-", clBlue);
    FADX = ValueLine("ADX", "ADX", clTeal);
}

void TDMIIndicator::DoCalculate(int Start)
{
    const TSymbolDataList* d = PriceData(0);
    if (!d)
        return;
    // FDiff is filled in the same pass as the three lines but is not published; it exists for the
    // signal rules.
    FCalc.Calculate(d->Close, d->High, d->Low, FPlusValues, FMinusValues, FADXValues, FDiff, Start, d->Count(),
                    FPeriods->Value());
    Publish(FPlus, FPlusValues, Start);
    Publish(FMinus, FMinusValues, Start);
    Publish(FADX, FADXValues, Start);
}

bool TDMIIndicator::IsSignaled(int Bar, uint8_t, TTradeEvent& Event, int)
{
    const int distance = FDistance->Value();
    const double minDifference = FMinDifference->Value();
    // The tests work on the index k they are handed, not on Bar. They capture locals by reference,
    // so they are valid only during this call.
    return SignalOnClose(
        Bar, Event, [&](int k) { return DMISignalGuard(FDiff, k, distance); },
        [&](int k) { return DMIBuyRule(FDiff, k, distance, minDifference); },
        [&](int k) { return DMISellRule(FDiff, k, distance, minDifference); });
}

// NameAfterClass is left to the derived constructors, because the object's dynamic type is still
// this base while this body runs.
TDirectionalLineStudy::TDirectionalLineStudy(QObject* Owner, const char* LineName, int Periods, TColor Color, bool Main)
    : TExtendedStudy(Owner)
{
    SetSourceSlots(1, skPriceSeries);
    FPeriods = IntParam("Periods", Periods);
    FLine = ValueLine(LineName, LineName, Color);
    if (Main)
        SetMainLine(FLine);
}

// One body serves three classes whose FCalc types differ but accept the same arguments. A class
// that uses it must name its calculator FCalc.
#define HV_DIRECTIONAL_CALCULATE(Class)                                                                                \
    void Class::DoCalculate(int Start)                                                                                 \
    {                                                                                                                  \
        if (const TSymbolDataList* d = PriceData(0)) {                                                                 \
            FCalc.Calculate(d->Close, d->High, d->Low, FValues, Start, d->Count(), FPeriods->Value());                 \
            Publish(FLine, FValues, Start);                                                                            \
        }                                                                                                              \
    }
HV_DIRECTIONAL_CALCULATE(TDXIndicator)
HV_DIRECTIONAL_CALCULATE(TADXIndicator)
HV_DIRECTIONAL_CALCULATE(TADXClassicIndicator)
#undef HV_DIRECTIONAL_CALCULATE

TADXRatingIndicator::TADXRatingIndicator(QObject* Owner) : TDirectionalLineStudy(Owner, "ADX", 14, clRed, false)
{
    NameAfterClass();
    FRating = ValueLine("ADXR", "ADXR", clBlue);
}

void TADXRatingIndicator::DoCalculate(int Start)
{
    const TSymbolDataList* d = PriceData(0);
    if (!d)
        return;
    FADX.Calculate(d->Close, d->High, d->Low, FValues, Start, d->Count(), FPeriods->Value());
    // The rating calculator works from the prices, not from the ADX values in FValues, so both
    // calculators must get the same range and period.
    FCalc.Calculate(d->Close, d->High, d->Low, FRatingValues, Start, d->Count(), FPeriods->Value());
    Publish(FLine, FValues, Start);
    Publish(FRating, FRatingValues, Start);
}

void TPlusDirectionalMovementIndicator::DoCalculate(int)
{
    const TSymbolDataList* d = PriceData(0);
    // Too few bars for one period leave the line untouched: with the default of 15, 14 bars return
    // here and 15 are calculated.
    if (!d || d->Count() < FPeriods->Value())
        return;
    // The calculator is a temporary, so no state carries over between calls and the range has to
    // start at 0.
    TDMIPlusImpl().Calculate(d->Close, d->High, d->Low, FValues, 0, d->Count(), FPeriods->Value());
    Publish(FLine, FValues, 0);
}

void TMinusDirectionalMovementIndicator::DoCalculate(int)
{
    const TSymbolDataList* d = PriceData(0);
    // Same minimum as in the plus study: the bar count must reach the period.
    if (!d || d->Count() < FPeriods->Value())
        return;
    TDMIMinImpl().Calculate(d->Close, d->High, d->Low, FValues, 0, d->Count(), FPeriods->Value());
    Publish(FLine, FValues, 0);
}
