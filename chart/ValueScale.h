#pragma once
// The vertical mapping of one value axis: values to pixel rows and back,
// linear or semi-logarithmic, with tick steps about three text heights
// apart. It knows nothing of panes, plotted objects or painting: the axis
// gathers its users' value range and hands it over, so the mapping can be
// computed and checked on its own.
//
// Invariants: Top() <= Bottom() for any rectangle taller than its margins;
// Max() is drawn at Top() and Min() at Bottom(); a semi-logarithmic scale
// maps Min() .. Max() onto log10(1 .. 10), so the lowest tenth of the range
// takes about a quarter of the rows. The steps always belong to the last fit
// that changed something.
#include "base/VdfTypes.h"

#include <QRect>
#include <vector>

// One tick of the scale: its value and row, and whether it is a labelled one.
struct TScaleTick {
    double Value;
    int Row;
    bool Major;
};

class TValueScale {
public:
    // Fits the scale to the rows of Rect (less the margins: the text height
    // and 10 pixels at the top, 10 at the bottom, ExtraSpace at both) and to
    // Low .. High; Low > High means no values (the scale becomes 0 .. 0). A
    // range too narrow to divide into ticks is widened. The steps are
    // recomputed when anything changed; true when something did. The major
    // step is one that LabelScale writes exactly (LabelStep), so no two
    // labels read alike.
    bool Fit(const QRect& Rect, int TextHeight, double Low, double High, int ExtraSpace, bool SemiLog,
             TPriceScale LabelScale = psAsIs);
    int ValueToY(double Value) const;
    // 0 while the scale is flat.
    double YToValue(int Y) const;
    // The value row Y stands for as a reader takes it: of the values drawn
    // on that row (within half a row of it), the one with the fewest
    // decimals, so a label's row reads the label's value.
    double RoundValueAt(int Y) const;
    // The ticks of an axis zone Rect (the rows of the last fit) from the
    // bottom up, each at ValueToY of its value, stopping at the zone's top
    // edge; the walk is bounded, so a step too small to matter ends it.
    std::vector<TScaleTick> Ticks(const QRect& Rect) const;
    // Labels are divided by 10 to this power when the whole part of Max is
    // wider than ZoneChars characters.
    int LabelPower(int ZoneChars) const;

    double Min() const { return FMin; }
    double Max() const { return FMax; }
    double MajorStep() const { return FMajorStep; }
    double MinorStep() const { return FMinorStep; }
    double PixelsPerUnit() const { return FPixelsPerUnit; }
    bool SemiLog() const { return FSemiLog; }
    // The rows of Max (top) and Min (bottom) of the last fit.
    int Top() const { return FTop; }
    int Bottom() const { return FBottom; }

private:
    void ComputeSteps(int TextHeight);
    // The distance of Value from the scale's base, in units of PixelsPerUnit.
    double Term(double Value) const;
    // YToValue of a row between pixel rows.
    double ValueAtRow(double Y) const;

    double FMax = 2;
    double FMin = -2;
    double FMajorStep = 0.5;
    double FMinorStep = 0.125;
    double FBase = -2;
    double FTopValue = 2;
    double FRange = 4;
    double FPixelsPerUnit = 0;
    QRect FPassedRect;
    int FTop = 0;
    int FBottom = 0;
    bool FSemiLog = false;
    TPriceScale FLabelScale = psAsIs;
};
