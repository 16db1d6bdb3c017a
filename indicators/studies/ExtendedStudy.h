#pragma once
// The common frame of the extended studies: parameters and lines made with
// the conventions of the set, and the price columns of the sources.
//
// Each study computes into arrays of its own and then publishes bars
// [Start, BarCount) to its lines. The frame blanks line values below
// MaxBarsBack after a full run; the private arrays keep the values a later
// run reads as history (a moving sum leaving its window, an average of
// another line, a zig-zag segment), so that an incremental run gives the
// values of a full one.
#include "indicators/DatePairing.h"
#include "indicators/studies/ChartIndicator.h"
#include "indicators/studies/IndicatorLines.h"
#include "indicators/studies/IndicatorParams.h"

class TSymbolDataList;

class TExtendedStudy : public TChartIndicator {
public:
    using TChartIndicator::TChartIndicator;

protected:
    // An integer parameter: Increment 1, MinValue 1 unless given, no upper
    // bound, recalculating, offered in both kinds of dialog.
    TIntIndicatorParam* IntParam(const char* Name, int Value, int MinValue = 1,
                                 TVisibilities Visibility = pvIndicator | pvStrategy);
    // A level: a double parameter that only repaints.
    TDoubleIndicatorParam* LevelParam(const char* Name, const QString& DisplayName, double Value, double Increment,
                                      int Digits);
    // A "Price" list of the first Items price types.
    TListIndicatorParam* PriceParam(const char* Name, const QString& DisplayName, int Items, int ItemIndex,
                                    TVisibilities Visibility = pvIndicator);
    TColorIndicatorParam* ColorParam(const char* Name, const QString& DisplayName, TColor Value, bool Recalculate,
                                     TVisibilities Visibility = pvIndicator);
    TEquiParamsIndicatorLine* ValueLine(const QString& Name, const QString& DisplayName, TColor Color,
                                        TChartIndicatorStyle Style = cisSolidLine, int Weight = 1);
    // A value line that is the study's main line, shown under the class's
    // display name (a constructor passes it: the class is not known yet in
    // the base's code).
    TEquiParamsIndicatorLine* MainValueLine(const QString& Name, const QString& DisplayName, TColor Color,
                                            TChartIndicatorStyle Style = cisSolidLine, int Weight = 1);
    // A level line that follows the parameter of its own name.
    THorizontalIndicatorLine* LevelLine(const QString& Name, const QString& DisplayName, TColor Color, double Value);

    // The bar columns of source Index when it is a price series, else null.
    const TSymbolDataList* PriceData(int Index) const;
    // The chosen prices of source Index (the whole source).
    const TDoubleArray& Prices(const TListIndicatorParam* Price, int Index, TDoubleArray& Scratch) const;
    // The chart's periodicity (daily without a chart).
    int ChartPeriodicity() const;

    // Line := Values for bars [Start, BarCount) of source 0, through the
    // line's value setter (NaN below MaxBarsBack).
    void Publish(TEquiParamsIndicatorLine* Line, const TDoubleArray& Values, int Start) const;

    // The signal on the close of the completed bar k = Bar - 1: when Guard(k)
    // holds, the buy rule and then the sell rule are tried until one holds;
    // a detection is reported once per bar, at the date and close of k.
    template <class Guard, class Buy, class Sell>
    bool SignalOnClose(int Bar, TTradeEvent& Event, Guard&& GuardRule, Buy&& BuyRule, Sell&& SellRule)
    {
        SetSignalBar(Bar);
        const int k = Bar - 1;
        if (!GuardRule(k))
            return false;
        if ((EventTypes() & etBuy) && !SignalDetected() && BuyRule(k))
            DetectSignal(etBuy);
        if ((EventTypes() & etSell) && !SignalDetected() && SellRule(k))
            DetectSignal(etSell);
        return ReportOnClose(k, Event);
    }
};

// A study over two price series: the second is read through a pairing of
// its bars with the first's by date.
class TTwoSourceStudy : public TExtendedStudy {
public:
    explicit TTwoSourceStudy(QObject* Owner);

protected:
    // Pairs the bars of source 1 with those of source 0 from Start, which it
    // may move back; false when either source is not a price series.
    bool Pair(int& Start);
    // The prices of source 1 on the bars of source 0 (missing where a bar
    // has no partner), from Start.
    const TDoubleArray& Paired(TPriceType Type, int Start, TDoubleArray& Dest) const;

private:
    TDatePairing FPairing;
    TIntArray FPairs;
};
