/*
 * The three studies here write their lines in different ways. Zig Zag recalculates from Start but
 * then compares the whole line and writes only the bars that changed, as earlier segments can
 * move. The pivot study ignores Start and fills every bar with five constant levels. Comparative
 * strength first pairs its two sources, then combines their closes and publishes from Start.
 */
#include "indicators/studies/ExtendedStructure.h"

#include "chart/SymbolDataList.h"

TZigZagIndicator::TZigZagIndicator(QObject* Owner) : TExtendedStudy(Owner)
{
    NameAfterClass();
    SetScalePosition(spRightSide);
    FPrice = PriceParam("Price", "Price", 4, ptClose);
    // The order of the items matters: DoCalculate tests for index 1, "Percent", which is also the
    // default. Inserting an item before it would change the meaning of the amount.
    FType = new TListIndicatorParam(this, "Type", "Type", true, {"Points", "Percent"}, 1, pvIndicator);
    FAmount = new TDoubleIndicatorParam(this, "Reversal Amount", "Reversal Amount", true, 0.1, 0, 2147483647, 2, 5,
                                        pvIndicator | pvStrategy);
    FLine = MainValueLine("Zig Zag", DisplayName({}), clYellow);
}

void TZigZagIndicator::DoCalculate(int Start)
{
    TDoubleArray scratch;
    FCalc.Calculate(Prices(FPrice, 0, scratch), FValues, Start, BarCount(), FAmount->Value(), FType->ItemIndex() == 1);
    // A calculation redraws the provisional segments back to the last fixed
    // pivot, which may lie before Start: every bar whose value moved is
    // written.
    const int n = std::min({FLine->Count(), BarCount(), static_cast<int>(FValues.size())});
    const TDoubleArray& shown = FLine->Values();
    // n is the smallest of the three sizes, so neither array is read past its end. With 100 values
    // in the line and 101 bars calculated, the loop stops after index 99.
    for (int i = 0; i < n; ++i) {
        const double v = FValues[static_cast<size_t>(i)], w = shown[static_cast<size_t>(i)];
        // NaN differs from everything, itself included, so the second test is needed to skip bars
        // that are empty on both sides. A change between NaN and a number is still written.
        if (v != w && !(IsNan(v) && IsNan(w)))
            FLine->SetValue(i, v);
    }
}

TPivotPointIndicator::TPivotPointIndicator(QObject* Owner) : TExtendedStudy(Owner)
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    FLevels[0] = ValueLine("Red", "Red", clRed);
    FLevels[1] = ValueLine("Blue", "Blue", clBlue);
    FLevels[2] = ValueLine("Green", "Green", clGreen);
    FLevels[3] = ValueLine("Yellow", "Yellow", clYellow);
    FLevels[4] = ValueLine("Yellow2", "Yellow2", clYellow);
}

void TPivotPointIndicator::DoCalculate(int)
{
    const int count = BarCount();
    TCustomChartGraphics* source = GetSource(0);
    // The levels need a bar before the last, so one bar or none draws nothing.
    if (count <= 1 || !source)
        return;
    // With 10 bars this reads bar 8, as bar 9 may still be forming. Value indexes 1, 2 and 3 are
    // its high, low and close.
    const TPivotLevels p =
        PivotLevels(source->GetValue(count - 2, 1), source->GetValue(count - 2, 2), source->GetValue(count - 2, 3));
    // This order fixes the colours: pivot red, R1 blue, S1 green, and R2 and S2 both yellow.
    const double levels[] = {p.Pivot, p.R1, p.S1, p.R2, p.S2};
    for (int k = 0; k < 5; ++k)
        for (int i = 0; i < count; ++i)
            FLevels[k]->SetValue(i, levels[k]);
}

TComparativeRelativeStrengthIndicator::TComparativeRelativeStrengthIndicator(QObject* Owner) : TTwoSourceStudy(Owner)
{
    NameAfterClass();
    // "Color" and "Style" are stored with the study; the line is drawn as
    // any other and always compares the closes.
    ColorParam("Color", "Color", MakeColor(52479), false);
    // CompareSeries receives the item's index, not its text, so the order of the signs must match
    // what it expects. The default, 0, is "-".
    FOperation = new TListIndicatorParam(this, "Operation", "Operation", true, {"-", "/", "+", "*"}, 0, pvIndicator);
    new TListIndicatorParam(this, "Style", "Style", true,
                            {"Line on Close", "Line on Open", "Line on High", "Line on Low"}, 0, pvIndicator);
    FLine = MainValueLine("Line", DisplayName({}), clBlue, cisSolidLine, 0);
    FLine->SetEditable(false);
}

void TComparativeRelativeStrengthIndicator::DoCalculate(int Start)
{
    if (!Pair(Start))
        return;
    // Has to run before CompareSeries, which reads FOther against the closes of the first source.
    Paired(ptClose, Start, FOther);
    CompareSeries(PriceData(0)->Close, FOther, FValues, Start, BarCount(), FOperation->ItemIndex());
    Publish(FLine, FValues, Start);
}
