#pragma once
// The pieces every study constructor and calculation uses: parameters and
// lines with the usual defaults, and copying a calculator's scratch output
// into a line.
#include "indicators/studies/ChartIndicator.h"
#include "indicators/studies/IndicatorLines.h"
#include "indicators/studies/IndicatorParams.h"

#include <utility>

constexpr TVisibilities pvBoth = pvIndicator | pvStrategy;
constexpr int MaxParamInt = 2147483647;
constexpr double MaxParamDouble = 2147483647;

// A translatable text of the studies.
QString StudyText(const char* Text);

// A "Price" list parameter with the first ItemCount of "Open", "High",
// "Low", "Close", "Volume", "Median", "MavTypical"; its ItemIndex is the
// price type.
TListIndicatorParam* AddPriceParam(TChartIndicator* Study, int ItemCount, TPriceType Default,
                                   TVisibilities Visibility = pvIndicator);
// Increment 1, MaxValue 2147483647, recalculating.
TIntIndicatorParam* AddIntParam(TChartIndicator* Study, const char* Name, int Value, int MinValue = 1,
                                TVisibilities Visibility = pvBoth, const char* DisplayName = nullptr);
// MinValue -2147483647 and MaxValue 2147483647 unless given.
TDoubleIndicatorParam* AddDoubleParam(TChartIndicator* Study, const char* Name, double Value, double Increment,
                                      int Digits, bool Recalculate = true, TVisibilities Visibility = pvBoth,
                                      const char* DisplayName = nullptr, double MinValue = -MaxParamDouble,
                                      double MaxValue = MaxParamDouble);
// "Deviation Up" (2, 0 .. 2147483647) and "Deviation Down" (-2, -2147483647 .. 0).
std::pair<TDoubleIndicatorParam*, TDoubleIndicatorParam*> AddDeviationParams(TChartIndicator* Study);
// The main value line, displayed under the class's display name.
TEquiParamsIndicatorLine* AddMainLine(TChartIndicator* Study, const char* Name, TColor Color,
                                      TChartIndicatorStyle Style, int Weight = 1);
TEquiParamsIndicatorLine* AddLine(TChartIndicator* Study, const char* Name, const char* DisplayName, TColor Color,
                                  TChartIndicatorStyle Style, int Weight = 1);
// A level bound to the double parameter of the same name when there is
// one, else fixed at Value.
THorizontalIndicatorLine* AddLevel(TChartIndicator* Study, const char* Name, TColor Color,
                                   TChartIndicatorStyle Style = cisSolidLine, int Weight = 1, double Value = 0);

// Line values [Start, BarCount) from Source (through the line's count).
void CopyToLine(const TDoubleArray& Source, TEquiParamsIndicatorLine* Line, int Start, int BarCount);
// Makes an overlay: drawn in its source's pane on the right scale.
void MakeOverlay(TChartIndicator* Study, bool ScreenScale = true);

class TSymbolDataList;
// The bars of source 0 when it is a price series, else nil.
const TSymbolDataList* SeriesBars(const TChartIndicator* Study);
