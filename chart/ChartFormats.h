#pragma once
// The chart styles of a price series and the conversions of the four styles
// that do not plot one bar per period: Kagi lines, point-and-figure columns,
// three-line-break lines and groups of Renko bricks. A conversion walks the
// bars once and decides for each whether it stays (it becomes the bar of a
// new format item) or is merged away; after the merged bars are removed,
// bar k belongs to item k.
#include "chart/ChartTypes.h"

#include <cstdint>
#include <vector>

class TSymbolDataList;

// The conversion a style selects, and whether it lays bars out by volume.
TChartFormat FormatOfStyle(TChartStyle Style);
bool StyleIsEquivolume(TChartStyle Style);

// One converted column, line, break line or group of bricks.
struct TChartFormatItem {
    double Start = 0;
    double End = 0;
    // Kagi: the thickness the line starts with.
    bool Thick = false;
    // Boxes (point and figure) or bricks (Renko); 0 otherwise.
    int Count = 0;
    // Kagi: where the line changes thickness; End when it does not.
    double SwitchPrice = 0;
    int BarCount = 1;
};
using TChartFormatItems = std::vector<TChartFormatItem>;

struct TChartFormatParams {
    TKagiMethod KagiMethod = kmPercent;
    double KagiReversalAmount = 3;
    double PointAndFigureBox = 1;
    int PointAndFigureReversalAmount = 3;
    int ThreeLineBreakLines = 3;
    double RenkoBox = 2;
};

// A point-and-figure or Renko box: 0 (no conversion) or a finite size of at
// least MinBox. Anything else (negative, NaN, infinite, or so small that the
// count of boxes in a move means nothing) is refused where a box is set.
constexpr double MinBox = 1e-8;
bool ValidBox(double Box);
// The most boxes or bricks one item counts; a move of more boxes is cut to it.
constexpr int MaxBoxCount = 1'000'000'000;

// Converts Data by Format into Items; Stays gets one flag per bar (true:
// the bar is kept for a new item). Data is not changed. lfNormal and an
// empty list give no items.
void ConvertBars(const TSymbolDataList& Data, TChartFormat Format, const TChartFormatParams& Params,
                 TChartFormatItems& Items, std::vector<bool>& Stays);
