/*
 * Gives the extended studies short factories for parameters and lines, access to the price columns
 * of their sources, and the copy of finished results into lines. A constructor calls the
 * factories, which pass the study itself as owner; a calculation then fetches prices, computes
 * into its own arrays and ends with Publish. Studies over two series first call Pair, which fills
 * the pairing that Paired reads.
 */
#include "indicators/studies/ExtendedStudy.h"

#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chart/SymbolDataList.h"

TIntIndicatorParam* TExtendedStudy::IntParam(const char* Name, int Value, int MinValue, TVisibilities Visibility)
{
    return new TIntIndicatorParam(this, Name, Name, true, 1, MinValue, 2147483647, Value, Visibility);
}

TDoubleIndicatorParam* TExtendedStudy::LevelParam(const char* Name, const QString& DisplayName, double Value,
                                                  double Increment, int Digits)
{
    // The false is the recalculation flag: a level moves a drawn line and does not enter the
    // computed values.
    return new TDoubleIndicatorParam(this, Name, DisplayName, false, Increment, -2147483647, 2147483647, Digits, Value,
                                     pvIndicator | pvStrategy);
}

TListIndicatorParam* TExtendedStudy::PriceParam(const char* Name, const QString& DisplayName, int Items, int ItemIndex,
                                                TVisibilities Visibility)
{
    // The names must keep the order of TPriceType, because Prices casts the chosen index straight
    // to that type. Any count above 5 gives all seven names, so 6 does not give six.
    if (Items <= 4)
        return new TListIndicatorParam(this, Name, DisplayName, true, {"Open", "High", "Low", "Close"}, ItemIndex,
                                       Visibility);
    if (Items == 5)
        return new TListIndicatorParam(this, Name, DisplayName, true, {"Open", "High", "Low", "Close", "Volume"},
                                       ItemIndex, Visibility);
    return new TListIndicatorParam(this, Name, DisplayName, true,
                                   {"Open", "High", "Low", "Close", "Volume", "Median", "MavTypical"}, ItemIndex,
                                   Visibility);
}

TColorIndicatorParam* TExtendedStudy::ColorParam(const char* Name, const QString& DisplayName, TColor Value,
                                                 bool Recalculate, TVisibilities Visibility)
{
    return new TColorIndicatorParam(this, Name, DisplayName, Recalculate, Value, Visibility);
}

TEquiParamsIndicatorLine* TExtendedStudy::ValueLine(const QString& Name, const QString& DisplayName, TColor Color,
                                                    TChartIndicatorStyle Style, int Weight)
{
    return new TEquiParamsIndicatorLine(this, Name, DisplayName, Color, Style, Weight);
}

TEquiParamsIndicatorLine* TExtendedStudy::MainValueLine(const QString& Name, const QString& DisplayName, TColor Color,
                                                        TChartIndicatorStyle Style, int Weight)
{
    auto* line = ValueLine(Name, DisplayName, Color, Style, Weight);
    SetMainLine(line);
    return line;
}

THorizontalIndicatorLine* TExtendedStudy::LevelLine(const QString& Name, const QString& DisplayName, TColor Color,
                                                    double Value)
{
    // Name is passed a second time as the parameter to follow. The constructor of the line looks
    // it up at once and throws if it is not a double parameter, so create the parameter before the
    // line.
    return new THorizontalIndicatorLine(this, Name, DisplayName, Color, cisSolidLine, 1, Value, Name);
}

const TSymbolDataList* TExtendedStudy::PriceData(int Index) const
{
    // The kind is tested before the cast because static_cast checks nothing at run time.
    TCustomChartGraphics* source = GetSource(Index);
    return source && source->IsPriceSeries() ? &static_cast<TMainChart*>(source)->Data() : nullptr;
}

const TDoubleArray& TExtendedStudy::Prices(const TListIndicatorParam* Price, int Index, TDoubleArray& Scratch) const
{
    // The result may refer to Scratch, so the caller keeps Scratch alive and unchanged while
    // reading the prices.
    return GetPrices(TPriceType(Price->ItemIndex()), Index, 0, Scratch);
}

int TExtendedStudy::ChartPeriodicity() const
{
    return Chart() ? Chart()->Periodicity() : cpDaily;
}

void TExtendedStudy::Publish(TEquiParamsIndicatorLine* Line, const TDoubleArray& Values, int Start) const
{
    // The smallest of three lengths bounds the copy: with a line of 100 bars, 120 values and 98
    // source bars, the last bar written is 97.
    const int n = std::min({Line->Count(), static_cast<int>(Values.size()), BarCount()});
    for (int i = std::max(Start, 0); i < n; ++i)
        Line->SetValue(i, Values[static_cast<size_t>(i)]);
}

TTwoSourceStudy::TTwoSourceStudy(QObject* Owner) : TExtendedStudy(Owner)
{
    SetSourceSlots(2, skPriceSeries);
}

bool TTwoSourceStudy::Pair(int& Start)
{
    const TSymbolDataList* first = PriceData(0);
    const TSymbolDataList* second = PriceData(1);
    if (!first || !second)
        return false;
    // Start may count bars of either source, as the one that changed tells.
    // Read as a bar of the second, it names a date: the first's bars from
    // that date on are redone too, since they may have found a partner.
    if (Start > 0 && Start < second->Count()) {
        // For example, Start 50 falls to 47 if that date is bar 47 of the first series, and stays
        // 50 if it is bar 53.
        int bar = Start;
        first->FindDate(second->Dates[static_cast<size_t>(Start)], bar);
        Start = std::min(Start, bar);
    }
    FPairing.Calculate(first->Dates, second->Dates, FPairs, Start, first->Count(), second->Count());
    return true;
}

const TDoubleArray& TTwoSourceStudy::Paired(TPriceType Type, int Start, TDoubleArray& Dest) const
{
    TDoubleArray scratch;
    // Entries before Start are left from earlier runs, so callers pass a member array as Dest, not
    // a local one.
    TakePaired(FPairs, GetPrices(Type, 1, 0, scratch), Dest, Start, BarCount());
    return Dest;
}
