/*
 * Builds the parameters and lines of a study and hands back raw pointers for the study to keep.
 * Constructors call the Add functions, in an order that matters where a line looks up a parameter
 * or reads the study's name; calculations then use SeriesBars for input and CopyToLine for output.
 */
#include "indicators/studies/StudyHelpers.h"

#include "chart/MainChart.h"

#include <QCoreApplication>
#include <algorithm>

// Text is itself the lookup key in the "Indicators" context, and Qt returns it unchanged when no
// translation is found.
QString StudyText(const char* Text)
{
    return QCoreApplication::translate("Indicators", Text);
}

TListIndicatorParam* AddPriceParam(TChartIndicator* Study, int ItemCount, TPriceType Default, TVisibilities Visibility)
{
    static const char* const names[] = {"Open", "High", "Low", "Close", "Volume", "Median", "MavTypical"};
    QStringList items;
    // The clamp keeps the index inside names: 0 still gives "Open", and 9 gives all seven.
    for (int i = 0; i < std::clamp(ItemCount, 1, 7); ++i)
        items << QString::fromLatin1(names[i]);
    return new TListIndicatorParam(Study, "Price", StudyText("Price"), true, items, Default, Visibility);
}

TIntIndicatorParam* AddIntParam(TChartIndicator* Study, const char* Name, int Value, int MinValue,
                                TVisibilities Visibility, const char* DisplayName)
{
    return new TIntIndicatorParam(Study, Name, StudyText(DisplayName ? DisplayName : Name), true, 1, MinValue,
                                  MaxParamInt, Value, Visibility);
}

TDoubleIndicatorParam* AddDoubleParam(TChartIndicator* Study, const char* Name, double Value, double Increment,
                                      int Digits, bool Recalculate, TVisibilities Visibility, const char* DisplayName,
                                      double MinValue, double MaxValue)
{
    return new TDoubleIndicatorParam(Study, Name, StudyText(DisplayName ? DisplayName : Name), Recalculate, Increment,
                                     MinValue, MaxValue, Digits, Value, Visibility);
}

std::pair<TDoubleIndicatorParam*, TDoubleIndicatorParam*> AddDeviationParams(TChartIndicator* Study)
{
    // A braced list is evaluated left to right, so the up parameter is created before the down
    // one. The limits keep the first from going below 0 and the second from going above it.
    return {AddDoubleParam(Study, "Deviation Up", 2, 1, 2, true, pvBoth, nullptr, 0, MaxParamDouble),
            AddDoubleParam(Study, "Deviation Down", -2, 1, 2, true, pvBoth, nullptr, -MaxParamDouble, 0)};
}

TEquiParamsIndicatorLine* AddMainLine(TChartIndicator* Study, const char* Name, TColor Color,
                                      TChartIndicatorStyle Style, int Weight)
{
    // The title is read from the study here, so its name must be set before this call.
    auto* line = new TEquiParamsIndicatorLine(Study, Name, Study->GetName(), Color, Style, Weight);
    Study->SetMainLine(line);
    return line;
}

TEquiParamsIndicatorLine* AddLine(TChartIndicator* Study, const char* Name, const char* DisplayName, TColor Color,
                                  TChartIndicatorStyle Style, int Weight)
{
    return new TEquiParamsIndicatorLine(Study, Name, StudyText(DisplayName), Color, Style, Weight);
}

THorizontalIndicatorLine* AddLevel(TChartIndicator* Study, const char* Name, TColor Color, TChartIndicatorStyle Style,
                                   int Weight, double Value)
{
    // The parameter must already exist, since the lookup happens once, here. One of another type
    // fails the cast and leaves the level unbound.
    const bool bound = qobject_cast<TDoubleIndicatorParam*>(Study->FindParam(Name)) != nullptr;
    return new THorizontalIndicatorLine(Study, Name, StudyText(Name), Color, Style, Weight, Value,
                                        bound ? QString::fromLatin1(Name) : QString());
}

void CopyToLine(const TDoubleArray& Source, TEquiParamsIndicatorLine* Line, int Start, int BarCount)
{
    TDoubleArray& values = Line->Values();
    // The line is not resized, so its count must be set first. With BarCount 100, a line of 100, a
    // Source of 80 and Start 75, values 75 to 79 are copied.
    const int end = std::min({BarCount, Line->Count(), static_cast<int>(Source.size())});
    // Without this test a Start at or past the end would give std::copy a reversed range.
    if (Start < end)
        std::copy(Source.begin() + Start, Source.begin() + end, values.begin() + Start);
}

void MakeOverlay(TChartIndicator* Study, bool ScreenScale)
{
    Study->SetScalePosition(spRightSide);
    if (ScreenScale)
        Study->SetScaleType(stScreen);
}

const TSymbolDataList* SeriesBars(const TChartIndicator* Study)
{
    const TMainChart* series = Study->PriceSeries();
    return series ? &series->Data() : nullptr;
}
